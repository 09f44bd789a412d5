/*
 * Puts two InfoRow lines and a framed warning between the hub's shared head and button row, and
 * hands the choice back as a bool. The dialog itself changes no card: accepting it is just the
 * answer, and acting on it is left to the caller that awaits it.
 */
#include "distribute_free_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/cards/widgets/hub_dialog_frame.h"
#include "features/cards/widgets/info_row.h"
#include "widgets/show_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

DistributeFreeDialog::DistributeFreeDialog(LocaleProvider& locale, const Voucher& card, QWidget* parent) : QDialog(parent)
{
    const AppStrings s = AppStrings::of(locale);
    QVBoxLayout* column = setUpHubDialog(
        this, locale, {QStringLiteral("crd_promo_dialog"), s.crdCrDistributeTitle(), QStringLiteral("card_giftcard"), AppColors::warning});
    // Gives the wrapping texts a usable width: 340 less the column's side margins of 24 each
    // leaves about 292 px, of which an InfoRow keeps 70 for its label and about 222 for the value.
    setMinimumWidth(340);

    column->addWidget(new InfoRow(s.crdCrCardId(), card.username));
    column->addWidget(new InfoRow(s.crdCrProfile(), card.profileName));

    auto* warning = new QFrame;
    warning->setObjectName(QStringLiteral("crd_promo_warning"));
    warning->setProperty("role", QStringLiteral("deskWarning"));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(12, 10, 12, 10);
    warningRow->setSpacing(8);
    auto* info = new QLabel;
    info->setPixmap(MaterialIcons::icon(QStringLiteral("info"), AppColors::warning).pixmap(18, 18));
    // Held to the top so that the icon stays beside the first line when the warning wraps.
    warningRow->addWidget(info, 0, Qt::AlignTop);
    auto* text = new QLabel(s.crdCrPromoWarning());
    text->setProperty("role", QStringLiteral("deskWarningText"));
    text->setWordWrap(true);
    warningRow->addWidget(text, 1);
    column->addWidget(warning);

    QPushButton* ok = hubDialogButton(QStringLiteral("crd_promo_confirm"), s.crdCrDistributeTitle(), "amber",
                                      QStringLiteral("card_giftcard"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addLayout(hubDialogButtons(this, QStringLiteral("crd_promo_cancel"), s.cancel(), ok));
}

// The card is a copy in the coroutine frame, so the caller's list may change or reload while the
// dialog is open.
QCoro::Task<bool> showDistributeFreeDialog(QWidget* parent, LocaleProvider& locale, Voucher card)
{
    auto* dialog = new DistributeFreeDialog(locale, card, parent);
    // Any result but Accepted becomes false, and so does a dialog that ends without an answer.
    const std::optional<bool> answer = co_await showDialog<bool, DistributeFreeDialog>(
        dialog, [](DistributeFreeDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace kiv
