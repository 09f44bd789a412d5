/*
 * Builds a panel that lists what a reset wipes and runs that reset for the owner. A press goes
 * through doReset(), which awaits two dialogs in turn, and then wipe(), which awaits the reset
 * itself and reports the outcome in a floating message. The m_wiping flag links the two: it blocks
 * a second run, and refreshButton() turns it into the button's text, icon, spinner and enabled
 * state. Both coroutines can outlive the panel, so they look at a QPointer after an await before
 * they touch a member.
 */
#include "clean_slate_panel.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/cleaner_colors.h"
#include "core/theme/color_mix.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/cards/data/voucher_provider.h"
#include "features/clients_registry/data/clients_provider.h"
#include "features/system_management/screens/cleaner_dialogs.h"
#include "features/system_management/utils/router_cleaner_rules.h"
#include "widgets/busy_spinner.h"
#include "widgets/floating_message.h"
#include "widgets/notice_banner.h"
#include "widgets/toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace kiv {

namespace {

// The order must match the texts array in applyTexts(), because icon and text are paired by index
// alone: the first icon gets cfgCWipeShops(), the last cfgCWipeAudit(). A new row needs an entry
// in both places.
const char* const kWipeIcons[] = {"storefront", "people", "credit_card_off", "receipt_long",
                                  "receipt",    "account_balance", "credit_score", "history"};

// Arabic letters join within a word, and extra spacing would pull them apart, so Arabic gets 0.
double titleSpacing(const LocaleProvider& locale) { return AppStrings::of(locale).isArabic() ? 0.0 : 0.5; }

}  // namespace

CleanSlatePanel::CleanSlatePanel(RbacProvider& rbac, VoucherProvider& vouchers, ClientsProvider& clients,
                                 LocaleProvider& locale, QWidget* parent)
    : QWidget(parent), m_rbac(rbac), m_vouchers(vouchers), m_clients(clients), m_locale(locale)
{
    setObjectName(QStringLiteral("clean_slate_panel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new CleanerPanel(QStringLiteral("warning"),
                               {AppColors::cleanerSlatePanel, AppColors::danger, 1.5, withAlpha(AppColors::danger, 0.11),
                                withAlpha(AppColors::danger, 0.27), AppColors::dangerOutlineStrong, titleSpacing(locale)});
    outer->addWidget(m_panel);
    QVBoxLayout* body = m_panel->body();

    m_lead = new QLabel;
    m_lead->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::css(AppColors::onDarkSurface)));
    body->addWidget(m_lead);
    auto* rows = new QWidget;
    m_grid = new QGridLayout(rows);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(8);
    for (const char* icon : kWipeIcons) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("clean_slate_wipe_row"));
        row->setStyleSheet(QStringLiteral("#clean_slate_wipe_row { background: %1; border-radius: 8px; }")
                               .arg(AppColors::css(withAlpha(AppColors::danger, 0.12))));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(8);
        auto* iconLabel = new QLabel;
        iconLabel->setPixmap(MaterialIcons::icon(QString::fromLatin1(icon), AppColors::dangerOutlineStrong).pixmap(16, 16));
        auto* text = new QLabel;
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::onDarkSurface)));
        line->addWidget(iconLabel, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        // The row is kept for placeRows() to move about the grid, the label for applyTexts() to
        // fill. The row itself has no place in the grid until the constructor's last step.
        m_rows.emplace_back(row, text);
    }
    body->addWidget(rows);

    m_preserved = new NoticeBanner;
    m_preserved->setObjectName(QStringLiteral("clean_slate_preserved"));
    body->addWidget(m_preserved);
    m_ownerNote = new NoticeBanner;
    m_ownerNote->setObjectName(QStringLiteral("clean_slate_owner_note"));
    body->addWidget(m_ownerNote);

    m_button = new QPushButton;
    m_button->setObjectName(QStringLiteral("clean_slate_reset"));
    m_button->setMinimumHeight(48);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                           " font-weight: 700; } QPushButton:disabled { background: %3; color: %4; }")
                                .arg(AppColors::css(AppColors::dangerStrong), AppColors::css(AppColors::onAccent), AppColors::css(AppColors::darkOutline),
                                     AppColors::css(AppColors::onDarkMuted)));
    // The spinner is a child of the button and in no layout, so its place is fixed by hand: at the
    // button's minimum height of 48, an 18 pixel spinner at y = 15 leaves 15 pixels above and
    // below.
    m_spinner = new BusySpinner(AppColors::onAccent, 2, m_button);
    m_spinner->setFixedSize(18, 18);
    m_spinner->move(16, 15);
    m_spinner->hide();
    body->addWidget(m_button);
    // A clicked handler cannot await, so the coroutine is started and detached.
    connect(m_button, &QPushButton::clicked, this, [this] { detach(doReset()); });

    connect(&m_rbac, &RbacProvider::changed, this, &CleanSlatePanel::refreshButton);
    connect(&m_vouchers, &VoucherProvider::changed, this, &CleanSlatePanel::refreshButton);
    connect(&m_locale, &LocaleProvider::changed, this, &CleanSlatePanel::applyTexts);
    applyTexts();
    // Forced, so that the rows enter the grid whatever column count the initial width gives.
    placeRows(true);
}

// Asks isHidden() rather than isVisible(), which would also be false while the panel itself is not
// yet on screen.
bool CleanSlatePanel::ownerNoteShown() const { return !m_ownerNote->isHidden(); }

// Sets the panel's texts again in the current language, at construction and on each locale change.
// It ends with refreshButton(), since the button's text depends on the language as well as on the
// state.
void CleanSlatePanel::applyTexts()
{
    const AppStrings s = AppStrings::of(m_locale);
    m_panel->setTexts(s.cfgCSlateTitle(), s.cfgCSlateSub());
    m_panel->setLetterSpacing(titleSpacing(m_locale));
    m_lead->setText(s.cfgCWipesLead());
    const QString texts[] = {s.cfgCWipeShops(), s.cfgCWipeClients(), s.cfgCWipeVouchers(), s.cfgCWipeLedger(),
                             s.cfgCWipeShopTx(), s.cfgCWipeAr(),     s.cfgCWipeB2b(),      s.cfgCWipeAudit()};
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].second->setText(texts[i]);
    m_preserved->setNotice(AppColors::success, QStringLiteral("shield"), s.cfgCPreserved());
    m_ownerNote->setNotice(AppColors::warning, QStringLiteral("lock"), s.cfgCOwnerOnlyNote());
    refreshButton();
}

// Derives the button, the spinner and the owner note afresh from the role and m_wiping, so it can
// be called at any time and in any order. Whoever changes m_wiping must call it afterwards.
void CleanSlatePanel::refreshButton()
{
    const AppStrings s = AppStrings::of(m_locale);
    const bool owner = m_rbac.isOwner();
    m_ownerNote->setVisible(!owner);
    m_button->setEnabled(owner && !m_wiping);
    m_button->setText(m_wiping ? s.cfgCWiping() : s.cfgCResetBtn());
    // The icon is taken away during a wipe, as the spinner then shows at the left of the button.
    m_button->setIcon(m_wiping ? QIcon() : MaterialIcons::icon(QStringLiteral("restart_alt"), AppColors::onAccent));
    m_spinner->setVisible(m_wiping);
}

void CleanSlatePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRows();
}

// Lays the rows out from left to right, then down. Without force it returns early while the column
// count stays the same, so that a resize does not rebuild the grid at each step.
void CleanSlatePanel::placeRows(bool force)
{
    const int columns = RouterCleanerRules::wipeColumns(width());
    if (!force && columns == m_columns)
        return;
    m_columns = columns;
    // removeWidget() only takes the row out of the layout; the widget lives on and is added again
    // below.
    for (const auto& [row, text] : m_rows)
        m_grid->removeWidget(row);
    // With 2 columns, row 5 lands in grid row 5 / 2 = 2 and column 5 % 2 = 1; with 1 column it
    // lands in grid row 5, column 0.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_grid->addWidget(m_rows[i].first, int(i) / columns, int(i) % columns);
    // Both stretches are set each time, because a grid keeps the stretch of a column that has
    // become empty: going from 2 columns to 1 must put the second back to 0, or it would go on
    // taking half the width.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

QCoro::Task<void> CleanSlatePanel::doReset()
{
    // The owner is checked before the first dialog, so a direct call by someone else opens
    // nothing.
    if (m_wiping || !m_rbac.isOwner())
        co_return;
    QPointer<CleanSlatePanel> self(this);
    const bool first = co_await showNuclearResetDialog(this, m_locale);
    if (!self || !first)
        co_return;
    const bool second = co_await showResetConfirmDialog(this, m_locale);
    if (!self || !second)
        co_return;
    co_await wipe();
}

QCoro::Task<void> CleanSlatePanel::wipe()
{
    // Checked again here, since wipe() is public and another run may have begun while the dialogs
    // of this one were open.
    if (m_wiping)
        co_return;
    QPointer<CleanSlatePanel> self(this);
    // The provider is watched separately from the panel, because the zones are cleared after the
    // await even if the panel is gone by then.
    QPointer<ClientsProvider> clients(&m_clients);
    // Taken before the await, so the closing message is in the language the wipe began in.
    const AppStrings s = AppStrings::of(m_locale);
    m_wiping = true;
    refreshButton();
    // Holds the error text past the catch block; empty means that the reset and the clearing of
    // the zones both went through.
    std::optional<QString> failure;
    try {
        co_await m_rbac.resetForTesting(m_vouchers);
        // The zones go even when the panel has gone meanwhile: a stale list would be saved again.
        if (clients)
            clients->clearCustomLocations();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // From here on members are used, so a panel that has gone ends the run without a message.
    if (!self)
        co_return;
    m_wiping = false;
    refreshButton();
    if (failure)
        FloatingMessages::show({s.cfgCResetFailed(*failure), Toast::errorColor(), Toast::kDuration, QStringLiteral("error")});
    else
        FloatingMessages::show({s.cfgCResetOk(), Toast::successColor(), std::chrono::milliseconds(5000), QStringLiteral("check_circle")});
}

}  // namespace kiv
