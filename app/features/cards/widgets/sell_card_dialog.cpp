/*
 * Asks for a sale price and gives it back to an awaiting caller. showSellCardDialog creates the
 * dialog and suspends until it ends; meanwhile the confirm button and Return in the field both
 * lead to confirm(). That method has CardSalesDeskRules check the text, then either stores the
 * price and accepts, or turns the helper line into an error and leaves the dialog open.
 */
#include "sell_card_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/utils/card_sales_desk_rules.h"
#include "features/cards/widgets/hub_dialog_frame.h"
#include "features/cards/widgets/info_row.h"
#include "widgets/show_dialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kiv {

namespace {

constexpr QColor kSellGreen = AppColors::deskSold;

}  // namespace

// Only the language flag is kept, not the provider, so the messages of confirm() stay in the
// language the dialog was opened in.
SellCardDialog::SellCardDialog(LocaleProvider& locale, const Voucher& card, std::int64_t offeredPrice, QWidget* parent)
    : QDialog(parent), m_arabic(locale.isRTL())
{
    const AppStrings s = AppStrings::of(locale);
    QVBoxLayout* column =
        setUpHubDialog(this, locale, {QStringLiteral("crd_sell_dialog"), s.crdCrSellTitle(), QStringLiteral("sell"), kSellGreen});
    setMinimumWidth(340);

    column->addWidget(new InfoRow(s.crdCrCardId(), card.username));
    column->addWidget(new InfoRow(s.crdCrProfile(), card.profileName));
    column->addWidget(new InfoRow(s.crdCrBatch(), card.batchName));

    auto* caption = new QLabel(s.crdCrSalePrice());
    caption->setProperty("role", QStringLiteral("labelMedium"));
    column->addWidget(caption);
    // The offered price is an integer, so the field starts without a decimal part.
    m_field = new QLineEdit(QString::number(offeredPrice));
    m_field->setObjectName(QStringLiteral("crd_sale_price"));
    m_field->setProperty("density", QStringLiteral("compact"));
    // This is only a hint for on-screen keyboards and does not restrict what is typed; the check
    // happens in confirm().
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Keeps the number and its icon in left-to-right order in an Arabic dialog too.
    m_field->setLayoutDirection(Qt::LeftToRight);
    m_field->addAction(MaterialIcons::icon(QStringLiteral("payments"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    connect(m_field, &QLineEdit::returnPressed, this, &SellCardDialog::confirm);
    column->addWidget(m_field);
    m_helper = new QLabel(s.crdCrWholeOnlyHelper());
    m_helper->setObjectName(QStringLiteral("crd_sale_price_helper"));
    m_helper->setProperty("role", QStringLiteral("captionMuted"));
    m_helper->setWordWrap(true);
    column->addWidget(m_helper);

    QPushButton* ok = hubDialogButton(QStringLiteral("crd_sell_confirm"), s.confirmSale(), "success", QStringLiteral("check"));
    connect(ok, &QPushButton::clicked, this, &SellCardDialog::confirm);
    column->addLayout(hubDialogButtons(this, QStringLiteral("crd_sell_cancel"), s.cancel(), ok));
}

void SellCardDialog::confirm()
{
    const CardSalesDeskRules::SalePrice checked = CardSalesDeskRules::checkSalePrice(m_field->text());
    const AppStrings s(m_arabic ? QStringLiteral("ar") : QStringLiteral("en"));
    // The helper line has two messages: one for text that is invalid as a price, and one about
    // decimals for the other error.
    if (checked.error) {
        m_helper->setText(*checked.error == SalePriceError::invalid ? s.crdCrInvalidPrice() : s.crdCrNoDecimals());
        m_helper->setProperty("role", QStringLiteral("dangerText"));
        // A style sheet does not notice a changed property by itself; unpolishing and polishing
        // again makes it apply the new role.
        m_helper->style()->unpolish(m_helper);
        m_helper->style()->polish(m_helper);
        return;
    }
    // Must come before accept(), because the price is read from the dialog once it has ended as
    // accepted.
    m_price = checked.price;
    accept();
}

// The card is taken by value, so the coroutine holds its own copy and does not depend on the
// caller's.
QCoro::Task<std::optional<double>> showSellCardDialog(QWidget* parent, LocaleProvider& locale, Voucher card,
                                                      std::int64_t offeredPrice)
{
    auto* dialog = new SellCardDialog(locale, card, offeredPrice, parent);
    // The outer optional belongs to showDialog, the inner one is the price. A dialog that ends
    // without being accepted gives a filled outer optional around an empty inner one.
    const std::optional<std::optional<double>> answer = co_await showDialog<std::optional<double>, SellCardDialog>(
        dialog, [](SellCardDialog& d, int result) -> std::optional<std::optional<double>> {
            return result == QDialog::Accepted ? d.price() : std::nullopt;
        });
    // Flattens both layers: an empty outer optional and an empty inner one each reach the caller
    // as no price.
    co_return answer.value_or(std::nullopt);
}

}  // namespace kiv
