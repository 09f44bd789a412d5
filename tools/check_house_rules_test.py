#!/usr/bin/env python3
"""The house-rules check on small planted trees: each break is found and named, the exceptions
list silences only its own file and rule, and a stale or colour exception fails."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_house_rules as rules  # noqa: E402

CLEAN = {
    "app/core/theme/app_colors.h": 'inline const QColor surface{0xFF, 0xFF, 0xFF};\n',
    "app/core/domain/voucher.h": "struct Voucher {};\n",
    "app/features/cards/card_store.h": '#include "core/domain/voucher.h"\n',
    "app/providers/voucher_provider.cpp": (
        '#include "features/cards/card_store.h"\n'
        "void VoucherProvider::reload() { emit changed(); Q_EMIT this->changed(); }\n"
        "QCoro::Task<> VoucherProvider::load() { auto* self = this; Q_EMIT self->changed(); }\n"),
    "app/widgets/badge.cpp": (
        '#include "core/theme/app_colors.h"\n'
        "void Badge::paint() { p.setBrush(AppColors::primary); p.fillRect(r, QColor::fromRgba(card.color)); }\n"
        '// A comment may say QColor("#123456") or Qt::white.\n'
        "Toast* Toast::instance() { return rootToast(); }\n"),
    "app/screens/home_screen.cpp": (
        '#include "providers/voucher_provider.h"\n#include "widgets/badge.h"\n'
        "void HomeScreen::build() { QCoreApplication::instance(); auto id = RbacSession::kGuestId; }\n"),
}


class HouseRulesTest(unittest.TestCase):
    def tree(self, files, exceptions=""):
        root = tempfile.mkdtemp()
        for rel, text in {**CLEAN, **files}.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        # Includes resolve against real files: give each included header a body.
        for rel in ("app/providers/voucher_provider.h", "app/widgets/badge.h", "app/screens/access_screen.h"):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "a").close()
        listed = os.path.join(root, "exceptions.txt")
        with open(listed, "w", encoding="utf-8") as f:
            f.write(exceptions)
        return rules.check(root, listed)

    def test_clean_tree_keeps_the_rules(self):
        lines, ok = self.tree({})
        self.assertEqual(lines, [])
        self.assertTrue(ok)

    def test_planted_breaks_are_named(self):
        cases = [
            ("upward include", "app/core/services/router_service.h",
             '#include "features/cards/card_store.h"\n#include "providers/voucher_provider.h"\n',
             "app/core/services/router_service.h:1: [upward-include] core includes features"),
            ("provider below a screen", "app/features/cards/card_model.cpp",
             '#include "screens/access_screen.h"\n', "[upward-include] features includes screens"),
            ("shared widget includes a screen", "app/widgets/badge_row.cpp",
             '#include "screens/access_screen.h"\n', "[upward-include] shared widgets includes screens"),
            ("getIt in a screen", "app/screens/router_screen.cpp",
             "void f() { auto v = getIt().getShared<CredentialVault>(); }\n",
             "app/screens/router_screen.cpp:1: [locator] getIt()"),
            ("instance in a dialog", "app/features/cards/dialogs/sell_dialog.cpp",
             "void f() { connect(&ApprovalService::instance(), &ApprovalService::changed, this, g); }\n",
             "[locator] ApprovalService::instance()"),
            ("static session read", "app/widgets/bell.cpp", "bool f() { return RbacSession::isOwner(); }\n",
             "[locator] RbacSession::isOwner"),
            ("foreign changed", "app/screens/first_run.cpp", "void f() { Q_EMIT m_rbac.changed(); }\n",
             "[foreign-changed] m_rbac.changed()"),
            ("hex colour in a widget", "app/widgets/chip.cpp", 'const QColor kInk = QColor("#123456");\n',
             "app/widgets/chip.cpp:1: [colour] QColor(\""),
            ("numeric colour", "app/screens/pane.cpp", "p.fillRect(r, QColor(0, 0, 0, 20));\n", "[colour] QColor("),
            ("brace colour", "app/screens/pane.cpp", "const QColor kTrack{0xE5, 0xE7, 0xEB};\n", "[colour] QColor kTrack{"),
            ("argb literal", "app/screens/pane.cpp", "const QColor c = QColor::fromRgba(0xFF800020);\n",
             "[colour] QColor::fromRgba(0"),
            ("named colour", "app/screens/pane.cpp", "p.setPen(Qt::white);\n", "[colour] Qt::white"),
            ("style text", "app/widgets/error_view.cpp", 'w->setStyleSheet(QStringLiteral("color: #DC2626;"));\n',
             "[colour] #DC2626"),
            ("rgba in style text", "app/widgets/error_view.cpp", 'w->setStyleSheet("background: rgba(0,0,0,9);");\n',
             "[colour] rgba("),
        ]
        for name, rel, text, expected in cases:
            with self.subTest(name):
                lines, ok = self.tree({rel: text})
                self.assertFalse(ok)
                self.assertTrue(any(expected in line for line in lines), lines)

    def test_colours_in_core_and_theme_are_allowed(self):
        lines, ok = self.tree({"app/core/printing/sheet.cpp": "p.setPen(QColor(0, 0, 0));\n"})
        self.assertTrue(ok, lines)

    def test_exceptions_list_silences_only_its_file_and_rule(self):
        planted = {"app/screens/router_screen.cpp": "void f() { getIt(); }\n",
                   "app/screens/bell.cpp": "void f() { getIt(); }\n"}
        lines, ok = self.tree(planted, "# known\napp/screens/router_screen.cpp locator\n")
        self.assertFalse(ok)
        self.assertEqual([line for line in lines if "router_screen" in line], [])
        self.assertTrue(any(line.startswith("app/screens/bell.cpp:1: [locator]") for line in lines), lines)

    def test_stale_and_forbidden_exceptions_fail(self):
        lines, ok = self.tree({}, "app/screens/home_screen.cpp locator\napp/widgets/badge.cpp colour\n"
                                  "app/core/services/router_service.h upward-include\napp/widgets/badge.cpp\n")
        self.assertFalse(ok)
        self.assertTrue(any("no longer breaks 'locator'" in line for line in lines), lines)
        self.assertTrue(any("colour rule takes no exceptions" in line for line in lines), lines)
        self.assertTrue(any("upward-include rule takes no exceptions" in line for line in lines), lines)
        self.assertTrue(any("expected '<path> <rule>'" in line for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
