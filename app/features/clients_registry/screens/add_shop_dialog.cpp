/*
 * Shows the form for a new shop and stores the entries through the clients provider. The
 * constructor builds the widgets without texts, and applyTexts() fills them in, then again on each
 * language change. Save, from the button or the Enter key, goes through save() into the coroutine
 * runSave(), which checks the name, waits for the provider and then closes the dialog or reports
 * the failure. The dialog may be closed or deleted during that wait, so what follows it first
 * checks that the dialog is still there.
 */
#include "add_shop_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/observability/debug_log.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "core/utils/state_error.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/clients_registry/utils/opening_balance_text.h"
#include "widgets/floating_message.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

const QString kTag = QStringLiteral("AddShopDialog");

// A value inside an Arabic sentence keeps its own direction.
QString isolated(const QString& text, bool rtl) { return rtl ? QChar(0x2068) + text + QChar(0x2069) : text; }

}  // namespace

AddShopDialog::AddShopDialog(ClientsProvider& clients, LocaleProvider& locale, QWidget* parent)
    : QDialog(parent), m_clients(clients), m_locale(locale)
{
    setUpFormDialog(this, QStringLiteral("add_shop_dialog"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);
    m_title = roleLabel("titleLarge", QStringLiteral("add_shop_title"));
    column->addWidget(m_title);
    column->addSpacing(8);

    // One routine for every text field: its label above it.
    auto field = [&](const QString& key, QLabel*& label, bool phone) {
        // label is a reference to the member, which is set here and used by applyTexts() later.
        label = roleLabel("labelMedium", key + QStringLiteral("_label"));
        auto* edit = new QLineEdit;
        edit->setObjectName(key);
        if (phone) {
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            // A phone number reads left to right, also when the dialog is laid out right to left.
            edit->setLayoutDirection(Qt::LeftToRight);
        }
        column->addWidget(label);
        column->addWidget(edit);
        label->setBuddy(edit);
        return edit;
    };
    m_name = field(QStringLiteral("add_shop_name"), m_nameLabel, false);
    m_nameError = roleLabel("fieldError", QStringLiteral("add_shop_name_error"));
    m_nameError->hide();
    column->addWidget(m_nameError);
    m_address = field(QStringLiteral("add_shop_address"), m_addressLabel, false);
    m_owner = field(QStringLiteral("add_shop_owner"), m_ownerLabel, false);
    m_phone = field(QStringLiteral("add_shop_phone"), m_phoneLabel, true);
    m_balance = field(QStringLiteral("add_shop_balance"), m_balanceLabel, false);
    m_balance->setText(QStringLiteral("0"));
    m_balance->setPlaceholderText(QStringLiteral("0"));
    m_balance->setLayoutDirection(Qt::LeftToRight);
    m_balance->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_balance->addAction(MaterialIcons::icon(QStringLiteral("account_balance_wallet"), AppColors::onSurfaceMuted),
                         QLineEdit::LeadingPosition);

    // Decided once, when the dialog opens. Without custom zones the zone widgets stay null, and
    // runSave() tests this flag before it touches the combo box.
    m_zoneShown = !m_clients.customLocations().isEmpty();
    if (m_zoneShown) {
        m_zoneLabel = roleLabel("labelMedium", QStringLiteral("add_shop_zone_label"));
        m_zone = new QComboBox;
        m_zone->setObjectName(QStringLiteral("add_shop_zone"));
        for (const QString& zone : m_clients.availableLocations())
            m_zone->addItem(zone, zone);
        // Starts with nothing chosen, so a shop saved without touching the box gets kNoLocation
        // and not the first zone in the list.
        m_zone->setCurrentIndex(-1);
        m_zoneLabel->setBuddy(m_zone);
        column->addWidget(m_zoneLabel);
        column->addWidget(m_zone);
    }
    column->addSpacing(12);

    m_cancel = textButton(QStringLiteral("add_shop_cancel"));
    m_saveButton = mainButton(QStringLiteral("add_shop_save"));
    column->addLayout(dialogButtonRow({m_cancel, m_saveButton}));

    // textEdited fires for the user's typing and not for setText(), so a name error goes away at
    // the next keystroke.
    connect(m_name, &QLineEdit::textEdited, this, [this] { setNameError({}); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &AddShopDialog::save);
    // Enter in any field saves.
    for (QLineEdit* edit : {m_name, m_address, m_owner, m_phone, m_balance})
        connect(edit, &QLineEdit::returnPressed, this, &AddShopDialog::save);
    // QDialog clicks an auto-default button on Enter. Left on, one key press could reach a button
    // as well as the field's own returnPressed connection.
    m_saveButton->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(&m_locale, &LocaleProvider::changed, this, &AddShopDialog::applyTexts);
    // Needs all labels and buttons to exist, so it comes after they are built and before the size
    // hint is read.
    applyTexts();
    if (parent)
        resize(std::min(460, parent->window()->width() - 16), sizeHint().height());
    m_name->setFocus();
}

void AddShopDialog::applyTexts()
{
    const AppStrings& s = AppStrings::of(m_locale);
    setLayoutDirection(m_locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.addNewShop());
    m_title->setText(s.addNewShop());
    m_nameLabel->setText(s.shopNameRequired());
    m_addressLabel->setText(s.shopAddress());
    m_ownerLabel->setText(s.ownerName());
    m_phoneLabel->setText(s.ownerPhone());
    m_balanceLabel->setText(s.openingBalance());
    if (m_zoneLabel)
        m_zoneLabel->setText(s.zone());
    m_cancel->setText(s.cancel());
    // Passes the current saving state, so a language change during a save keeps the button busy.
    setButtonBusy(m_saveButton, m_saving, s.saveShop());
}

// Asks isHidden() and not isVisible(), which would also be false while the dialog itself is not on
// screen.
QString AddShopDialog::nameError() const { return m_nameError->isHidden() ? QString() : m_nameError->text(); }

void AddShopDialog::setNameError(const QString& error)
{
    m_nameError->setText(error);
    m_nameError->setVisible(!error.isEmpty());
    m_name->setProperty("error", !error.isEmpty());
    // A style sheet rule on a dynamic property is not evaluated again by itself; unpolish and
    // polish make the new "error" value show.
    m_name->style()->unpolish(m_name);
    m_name->style()->polish(m_name);
}

void AddShopDialog::save()
{
    // The disabled button does not stop Enter in a field, so the flag is what keeps a second save
    // from starting.
    if (m_saving)
        return;
    detach(runSave());
}

QCoro::Task<void> AddShopDialog::runSave()
{
    const AppStrings& s = AppStrings::of(m_locale);
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setNameError(s.shopNameIsRequired());
        co_return;
    }
    const QString lowered = name.toLower();
    // Both sides are trimmed and lower-cased: " Corner Shop" is taken when "corner shop" exists.
    // The check runs before the busy state is set, so a refused name leaves the form ready for
    // another try.
    for (const Shop& shop : *m_clients.shops())
        if (shop.name.trimmed().toLower() == lowered) {
            setNameError(s.shopNameDuplicate());
            co_return;
        }
    // Set before the first wait, so that save() finds it when the event loop runs again.
    m_saving = true;
    setButtonBusy(m_saveButton, true, s.saveShop());
    m_saveButton->setEnabled(false);

    QString zone = ClientsProvider::kNoLocation;
    if (m_zoneShown && m_zone->currentIndex() >= 0)
        zone = m_zone->currentData().toString();
    const double balance = openingBalanceFromText(m_balance->text());
    // Becomes null when the dialog is deleted during the wait. The name and the direction are held
    // in locals for the same reason.
    QPointer<AddShopDialog> self = this;
    ClientsProvider& clients = m_clients;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    try {
        co_await clients.addShop(m_address->text().trimmed(), zone, name, balance, m_owner->text().trimmed(),
                                 m_phone->text().trimmed());
    } catch (...) {
        const QString error = exceptionText(std::current_exception());
        logLine(kTag, QStringLiteral("❌ addShop FAILED: ") + error);
        // Must come before any member is used. A dialog that was closed but not yet deleted also
        // stops here.
        if (!self || !self->isVisible())
            co_return;
        // The entries stay in the fields, so the user can save again after the message.
        m_saving = false;
        m_saveButton->setEnabled(true);
        setButtonBusy(m_saveButton, false, AppStrings::of(m_locale).saveShop());
        FloatingMessages::show({AppStrings::of(m_locale).failedToSaveShop() + QStringLiteral(": ") + error, AppColors::danger,
                                std::chrono::milliseconds(4000), QStringLiteral("error")});
        co_return;
    }
    // Uses a local and no member, so a stored shop is logged even when the dialog is gone.
    logLine(kTag, QStringLiteral("✅ Shop saved successfully: ") + name);
    if (!self || !self->isVisible())
        co_return;
    // Built before accept(), so nothing after the dialog closes reads from it.
    const QString added = QStringLiteral("\"") + isolated(name, rtl) + QStringLiteral("\" ") + AppStrings::of(m_locale).shopAddedSuccess();
    accept();
    FloatingMessages::show({added, AppColors::success, std::chrono::milliseconds(3000), QStringLiteral("check_circle")});
}

QCoro::Task<std::optional<bool>> showAddShopDialog(QWidget* parent, ClientsProvider& clients, LocaleProvider& locale)
{
    auto* dialog = new AddShopDialog(clients, locale, parent);
    // Cancel and Escape give false, not an empty result.
    co_return co_await showDialog<bool, AddShopDialog>(
        dialog, [](AddShopDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
}

}  // namespace kiv
