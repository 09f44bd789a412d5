/*
 * Builds two read-only modal dialogs that explain a row of the User Monitor table: one for a
 * failed login, one for a session that could not be classed. Each constructor first calls
 * buildFrame, which sets the window up and hands back the layout of its scrolling body, then fills
 * that layout from top to bottom with facts, notes and explanatory sections. The texts are read
 * from the locale provider once, during construction. The two coroutines at the end open the
 * dialogs and finish when the user closes them, with no result to act on.
 */
#include "network_ops_detail_dialogs.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/kiv_formatters.h"
#include "features/system_management/utils/network_ops_elements.h"
#include "widgets/show_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

// The frame of both dialogs: title row, scrolling 440 px content, the "Understood" button.
struct DialogFrame {
    // Borrowed pointer: the layout belongs to the body widget inside the dialog's scroll area, so
    // it is valid as long as the dialog is.
    QVBoxLayout* content;
};

// Makes an unparented label, which gets its owner when a layout that sits on a widget takes it in.
// Plain text is forced because QLabel otherwise guesses the format, and a typed user name such as
// "<b>x</b>" would be rendered as markup instead of shown as it is.
QLabel* label(const QString& text, const QString& role, bool wrap = true)
{
    auto* l = new QLabel(text);
    l->setProperty("role", role);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    return l;
}

// Must run before any content is added: it sets the reading direction and puts the body inside the
// dialog, and addRows later reads that direction back through the content layout.
DialogFrame buildFrame(QDialog& dialog, LocaleProvider& locale, const QString& icon, const QColor& accent,
                       const QString& title, const QString& subtitle, const QString& buttonVariant)
{
    const AppStrings s = AppStrings::of(locale);
    dialog.setModal(true);
    dialog.setWindowTitle(title);
    dialog.setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(20, 18, 20, 14);
    auto* head = new QHBoxLayout;
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(MaterialIcons::icon(icon, accent).pixmap(26, 26));
    head->addWidget(iconLabel, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    QLabel* t = label(title, QStringLiteral("titleMedium"));
    t->setObjectName(QStringLiteral("nops_dialog_title"));
    titles->addWidget(t);
    titles->addWidget(label(subtitle, QStringLiteral("captionMuted")));
    head->addLayout(titles, 1);
    column->addLayout(head);

    auto* body = new QWidget;
    body->setFixedWidth(440);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 8, 0, 8);
    content->setSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 16 px more than the fixed body width, which leaves room for a vertical scroll bar; the
    // horizontal bar is off, so content hidden by a narrower view could not be scrolled to.
    scroll->setMinimumWidth(456);
    scroll->setMinimumHeight(320);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(s.nopsUnderstood());
    ok->setObjectName(QStringLiteral("nops_dialog_ok"));
    ok->setProperty("variant", buttonVariant);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    return {content};
}

// The bordered box of label/value rows; values read left to right (PINs, addresses).
void addRows(QVBoxLayout* content, const std::vector<std::pair<QString, QString>>& rows)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("nops_dialog_rows"));
    box->setProperty("role", QStringLiteral("nopsRows"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 110);
    int r = 0;
    for (const auto& [name, value] : rows) {
        QLabel* n = label(name, QStringLiteral("captionMuted"), false);
        n->setFixedWidth(110);
        QLabel* v = label(value, QStringLiteral("bodyMedium"));
        // The suffix is the row's position, counted from 0, so reordering the list a dialog passes
        // in also changes which value a name such as nops_dialog_value_0 finds.
        v->setObjectName(QStringLiteral("nops_dialog_value_%1").arg(r));
        // PINs, addresses and profiles in a monospaced face, left to right; the dialog's own
        // words as they read.
        const bool words = std::any_of(value.begin(), value.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
        // One Arabic letter anywhere is enough to count as words. A MAC such as
        // "AA:BB:CC:00:11:22" has none and gets the monospaced branch, and so do an empty value
        // and a placeholder in Latin letters.
        if (!words) {
            QFont mono = v->font();
            mono.setStyleHint(QFont::Monospace);
            mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
            v->setFont(mono);
            v->setLayoutDirection(Qt::LeftToRight);
            // The side is taken from the body, since the label itself has just been made left to
            // right. In a right-to-left dialog the value thus sits at the right, next to its name,
            // while its characters still run left to right.
            v->setAlignment((content->parentWidget()->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                            Qt::AlignVCenter);
        }
        // Lets the user select a PIN or an address with the mouse to copy it.
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(n, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    }
    content->addWidget(box);
}

// Adds an icon and a wrapping text in a frame of their own; role goes into the frame's "role"
// property and name becomes its object name.
void addNote(QVBoxLayout* content, const QString& icon, const QColor& color, const QString& text, const QString& role,
             const QString& name)
{
    auto* row = new QFrame;
    row->setObjectName(name);
    row->setProperty("role", role);
    auto* h = new QHBoxLayout(row);
    auto* i = new QLabel;
    i->setPixmap(MaterialIcons::icon(icon, color).pixmap(18, 18));
    h->addWidget(i, 0, Qt::AlignTop);
    h->addWidget(label(text, QStringLiteral("bodyMedium")), 1);
    content->addWidget(row);
}

void addSection(QVBoxLayout* content, const QString& title, const QString& text)
{
    content->addWidget(label(title, QStringLiteral("titleSmall")));
    content->addWidget(label(text, QStringLiteral("bodyMedium")));
}

}  // namespace

// Shows one failed login. An empty user name is replaced by the "unknown" text, while the access
// point is shown as it comes. The attempt count appears twice, as a short value in the rows (5
// gives "5×") and as a full sentence below them.
FailedAuthDialog::FailedAuthDialog(const NetworkOpsFailedAuth& row, LocaleProvider& locale, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("failed_auth_dialog"));
    const AppStrings s = AppStrings::of(locale);
    const DialogFrame f = buildFrame(*this, locale, QStringLiteral("error"), AppColors::danger, s.nopsFaTitle(),
                                     s.nopsFaSubtitle(), QStringLiteral("accent"));
    addRows(f.content, {{s.nopsFaRowCard(), row.user.isEmpty() ? s.nopsStatusUnknown() : row.user},
                        {s.nopsFaRowAp(), row.modem},
                        {s.nopsFaRowLast(), KivFormatters::fmtTs(row.lastAttempt)},
                        {s.nopsFaRowAttempts(), QString::number(row.attempts) + QStringLiteral("×")},
                        {s.nopsUsRowClass(), s.nopsFaClassValue()}});
    QLabel* line = label(s.nopsFaAttemptsLine(row.attempts), QStringLiteral("dangerText"));
    line->setObjectName(QStringLiteral("nops_fa_attempts_line"));
    f.content->addWidget(line);
    // The limit for the extra warning lives in NetworkOpsElements; below it the dialog goes
    // straight on to the explanations.
    if (NetworkOpsElements::failedAuthWarns(row.attempts))
        addNote(f.content, QStringLiteral("warning"), AppColors::danger, s.nopsFaHighAttempts(), QStringLiteral("nopsWarnBox"),
                QStringLiteral("nops_fa_high_attempts"));
    addSection(f.content, s.nopsFaWhyTitle(), s.nopsFaWhyBody());
    addSection(f.content, s.nopsFaActionsTitle(), s.nopsFaActionsBody());
    // The body is stretched to fill the scroll area, at least 320 px high, so this takes up the
    // spare height and keeps short content together at the top.
    f.content->addStretch(1);
}

// Shows one unclassified session. Empty user name, MAC and router profile each get their own
// placeholder text; IP and access point name are passed through unchanged. The uptime is the one
// held in the row when the dialog was built and does not count on while it is open.
UnknownSessionDialog::UnknownSessionDialog(const NetworkOpsSession& row, LocaleProvider& locale, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("unknown_session_dialog"));
    const AppStrings s = AppStrings::of(locale);
    const DialogFrame f = buildFrame(*this, locale, QStringLiteral("help"), AppColors::warning, s.nopsUsTitle(),
                                     s.nopsUsSubtitle(), QStringLiteral("amber"));
    addRows(f.content, {{s.nopsUsRowPin(), row.username.isEmpty() ? s.nopsUsEmpty() : row.username},
                        {s.nopsUsRowIp(), row.ip},
                        {s.nopsUsRowMac(), row.mac.isEmpty() ? s.nopsUsNotCaptured() : row.mac},
                        {s.nopsUsRowAp(), row.apName},
                        {s.nopsUsRowUptime(), NetworkOpsElements::unknownSessionUptime(s, row.uptimeSeconds)},
                        {s.nopsUsRowProfile(), row.routerProfile.isEmpty() ? s.nopsUsNone() : row.routerProfile},
                        {s.nopsUsRowClass(), s.nopsUsClassValue()}});
    addSection(f.content, s.nopsUsWhyTitle(), s.nopsUsWhyBody());
    addSection(f.content, s.nopsUsCausesTitle(), s.nopsUsCausesBody());
    addNote(f.content, QStringLiteral("lightbulb"), AppColors::warningStrong, s.nopsUsTip(), QStringLiteral("nopsTip"),
            QStringLiteral("nops_us_tip"));
    f.content->addStretch(1);
}

// The row is taken by value because the coroutine can outlive the caller's copy: the table's lists
// may be replaced while the dialog is still open.
QCoro::Task<void> showFailedAuthDialog(QWidget* parent, NetworkOpsFailedAuth row, LocaleProvider& locale)
{
    // Any way of closing, the button or Esc, maps to true, so the wait ends in each case and the
    // value is dropped.
    co_await showDialog<bool, FailedAuthDialog>(new FailedAuthDialog(row, locale, parent),
                                                [](FailedAuthDialog&, int) -> std::optional<bool> { return true; });
}

// Same pattern as showFailedAuthDialog: its own copy of the session, and a return that means just
// that the dialog was closed.
QCoro::Task<void> showUnknownSessionDialog(QWidget* parent, NetworkOpsSession row, LocaleProvider& locale)
{
    co_await showDialog<bool, UnknownSessionDialog>(new UnknownSessionDialog(row, locale, parent),
                                                    [](UnknownSessionDialog&, int) -> std::optional<bool> { return true; });
}

}  // namespace kiv
