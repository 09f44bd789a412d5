/*
 * Builds the hotspot sheet's two entry forms and the coroutines that show them. The file-local
 * helpers give both dialogs the same frame: window setup, heading, labelled fields, a hidden error
 * line and the button row. Save checks the field text through HotspotEntryRules, then either shows
 * a refusal and keeps the dialog open or accepts. After closing, the show functions turn an
 * accepted dialog into an input struct and anything else into nullopt.
 */
#include "hotspot_entry_dialogs.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/system_management/utils/hotspot_entry_rules.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr int kDialogWidth = 360;

// One labelled one-line field with a leading icon.
QLineEdit* dField(QVBoxLayout* column, const QString& key, const QString& label, const QString& icon)
{
    // The caption's object name comes from the field's key: "hs_domain" gives "hs_domain_label".
    auto* caption = roleLabel("labelMedium", key + QStringLiteral("_label"));
    caption->setText(label);
    column->addWidget(caption);
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    edit->addAction(MaterialIcons::icon(icon, AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    column->addWidget(edit);
    return edit;
}

// Starts hidden, and that hidden flag is what both refusal() methods read as "nothing refused".
QLabel* errorLabel(const QString& key)
{
    auto* l = roleLabel("fieldError", key);
    l->hide();
    return l;
}

// Both constructors call this before frame(), which builds the heading's name from the dialog's
// object name.
void setUp(QDialog* dialog, const QString& key, const AppStrings& strings, const QString& title)
{
    setUpFormDialog(dialog, key);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(kDialogWidth);
    dialog->setLayoutDirection(strings.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
}

QVBoxLayout* frame(QDialog* dialog, const QString& title)
{
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(8);
    auto* heading = roleLabel("titleMedium", dialog->objectName() + QStringLiteral("_title"));
    heading->setText(title);
    column->addWidget(heading);
    return column;
}

// `save` is handed back through the reference and left unconnected, since each dialog runs its own
// checks on it. Cancel needs no check and is wired to reject here.
void addButtons(QDialog* dialog, QVBoxLayout* column, const AppStrings& strings, QPushButton*& save,
                const QString& key)
{
    auto* cancel = textButton(key + QStringLiteral("_cancel"));
    cancel->setText(strings.s(QStringLiteral("Cancel"), QStringLiteral("إلغاء")));
    save = mainButton(key + QStringLiteral("_save"));
    save->setText(strings.s(QStringLiteral("Save"), QStringLiteral("حفظ")));
    // As the default button, Save also answers Enter in a field, so the keyboard path passes the
    // same checks as a click.
    save->setDefault(true);
    save->setAutoDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addSpacing(8);
    column->addLayout(dialogButtonRow({cancel, save}));
}

// Shows the reason, then puts the focus on the field with its text selected, so that typing
// replaces the refused value at once.
void refuse(QLabel* error, QLineEdit* field, const QString& text)
{
    error->setText(text);
    error->show();
    field->setFocus();
    field->selectAll();
}

}  // namespace

HotspotDomainDialog::HotspotDomainDialog(const AppStrings& strings, QWidget* parent)
    : QDialog(parent), m_strings(strings)
{
    setUp(this, QStringLiteral("hs_domain_dialog"), strings, strings.rnetHsAddWalledTitle());
    QVBoxLayout* column = frame(this, strings.rnetHsAddWalledTitle());
    m_domain = dField(column, QStringLiteral("hs_domain"), strings.rnetHsDomainLabel(), QStringLiteral("language"));
    m_note = dField(column, QStringLiteral("hs_domain_note"), strings.rnetHsNoteLabel(), QStringLiteral("edit"));
    m_error = errorLabel(QStringLiteral("hs_domain_error"));
    column->addWidget(m_error);
    addButtons(this, column, strings, m_save, QStringLiteral("hs_domain"));
    connect(m_save, &QPushButton::clicked, this, &HotspotDomainDialog::save);
    m_domain->setFocus();
}

// Only trims, it does not validate. showAddWalledDialog reads it after Accepted, which the Save
// button grants once the domain has passed.
WalledGardenInput HotspotDomainDialog::input() const { return {m_domain->text().trimmed(), m_note->text().trimmed()}; }

// isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
// while the dialog is not on screen. A refusal can thus be read from a dialog that was never
// shown.
QString HotspotDomainDialog::refusal() const { return m_error->isHidden() ? QString() : m_error->text(); }

void HotspotDomainDialog::save()
{
    // Only the domain is checked; the note may be anything, also empty.
    if (!HotspotEntryRules::acceptsDomain(m_domain->text())) {
        refuse(m_error, m_domain,
               m_strings.s(QStringLiteral("Enter a domain. An empty domain or a lone \"*\" would open every site "
                                          "before login."),
                           QStringLiteral("أدخل نطاقاً. النطاق الفارغ أو \"*\" وحدها تفتح كل المواقع قبل تسجيل الدخول.")));
        return;
    }
    accept();
}

HotspotRuleDialog::HotspotRuleDialog(const AppStrings& strings, const std::optional<HotspotEntry>& from, QWidget* parent)
    : QDialog(parent), m_strings(strings)
{
    const QString title = from ? strings.rnetHsEditBypassTitle() : strings.rnetHsAddBypassTitle();
    setUp(this, QStringLiteral("hs_rule_dialog"), strings, title);
    QVBoxLayout* column = frame(this, title);
    m_mac = dField(column, QStringLiteral("hs_rule_mac"), strings.rnetHsMacLabel(), QStringLiteral("lan"));
    m_alias = dField(column, QStringLiteral("hs_rule_alias"), strings.rnetHsAliasLabel(), QStringLiteral("router"));
    m_ip = dField(column, QStringLiteral("hs_rule_ip"), strings.rnetHsStaticIpLabel(), QStringLiteral("dns"));
    // Addresses read left to right in both languages.
    m_mac->setLayoutDirection(Qt::LeftToRight);
    m_ip->setLayoutDirection(Qt::LeftToRight);
    // An edit starts from the row's values as they are stored; a new rule leaves the three fields
    // empty.
    if (from) {
        m_mac->setText(from->macAddress);
        m_alias->setText(from->comment);
        m_ip->setText(from->address);
    }
    m_error = errorLabel(QStringLiteral("hs_rule_error"));
    column->addWidget(m_error);
    addButtons(this, column, strings, m_save, QStringLiteral("hs_rule"));
    connect(m_save, &QPushButton::clicked, this, &HotspotRuleDialog::save);
    m_mac->setFocus();
}

BypassRuleInput HotspotRuleDialog::input() const
{
    // The fallback to the trimmed raw text matters only when this is called before a successful
    // save(), because save() refuses a MAC address that cannot be normalised.
    return {HotspotEntryRules::normalisedMac(m_mac->text()).value_or(m_mac->text().trimmed()), m_alias->text().trimmed(),
            m_ip->text().trimmed()};
}

QString HotspotRuleDialog::refusal() const { return m_error->isHidden() ? QString() : m_error->text(); }

void HotspotRuleDialog::save()
{
    // The checks run in field order and stop at the first failure, so one refusal is shown at a
    // time: with both addresses wrong, the MAC address is named first. The alias is not checked.
    if (!HotspotEntryRules::normalisedMac(m_mac->text())) {
        refuse(m_error, m_mac,
               m_strings.s(QStringLiteral("Enter the MAC address as six pairs of hex digits (AA:BB:CC:DD:EE:FF)."),
                           QStringLiteral("أدخل عنوان MAC كستة أزواج من الأرقام الست عشرية (AA:BB:CC:DD:EE:FF).")));
        return;
    }
    if (!HotspotEntryRules::acceptsStaticIp(m_ip->text())) {
        refuse(m_error, m_ip,
               m_strings.s(QStringLiteral("Enter the static IP as four numbers from 0 to 255 (10.0.0.20), or leave it "
                                          "empty."),
                           QStringLiteral("أدخل IP الثابت كأربعة أرقام من 0 إلى 255 (10.0.0.20)، أو اتركه فارغاً.")));
        return;
    }
    accept();
}

// `strings` comes by value because a coroutine keeps its own copy of value parameters across the
// wait, while a reference could outlive what it points to.
QCoro::Task<std::optional<WalledGardenInput>> showAddWalledDialog(QWidget* parent, AppStrings strings)
{
    auto* dialog = new HotspotDomainDialog(strings, parent);
    co_return co_await showDialog<WalledGardenInput>(
        dialog, std::function<std::optional<WalledGardenInput>(HotspotDomainDialog&, int)>(
                    [](HotspotDomainDialog& d, int result) -> std::optional<WalledGardenInput> {
                        // Cancel and other ways of closing end here, so the caller sees nullopt
                        // and not an empty input.
                        if (result != QDialog::Accepted)
                            return std::nullopt;
                        return d.input();
                    }));
}

// `from` is a copy too, so the row may change or vanish in the sheet while the dialog is open.
QCoro::Task<std::optional<BypassRuleInput>> showBindingDialog(QWidget* parent, AppStrings strings,
                                                             std::optional<HotspotEntry> from)
{
    auto* dialog = new HotspotRuleDialog(strings, from, parent);
    co_return co_await showDialog<BypassRuleInput>(
        dialog, std::function<std::optional<BypassRuleInput>(HotspotRuleDialog&, int)>(
                    [](HotspotRuleDialog& d, int result) -> std::optional<BypassRuleInput> {
                        if (result != QDialog::Accepted)
                            return std::nullopt;
                        // The fields are read out by value while the dialog still exists; the
                        // answer does not depend on it afterwards.
                        return d.input();
                    }));
}

}  // namespace kiv
