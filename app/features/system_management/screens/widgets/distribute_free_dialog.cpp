/*
 * Asks the operator to confirm giving a card away for free, showing which card it is and a
 * warning. The dialog only collects the decision: nothing here changes the card or its stock,
 * which is up to the caller. The constructor lays out heading, card details, warning and buttons
 * from top to bottom, and the two buttons end the dialog through reject or accept.
 * showDistributeFreeDialog runs it and hands the result back as a bool.
 */
#include "distribute_free_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "features/system_management/screens/widgets/info_row.h"
#include "widgets/show_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

// The card is read only while the dialog is being built, for its username and profile name. No
// reference to it is kept, so later changes to the card do not show in an open dialog.
DistributeFreeDialog::DistributeFreeDialog(LocaleProvider& locale, const Voucher& card, QWidget* parent) : QDialog(parent)
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("crd_promo_dialog"));
    setProperty("role", QStringLiteral("approvals"));
    // Set on the dialog itself because a window does not inherit its parent's direction; the child
    // widgets pick it up from here and mirror their rows.
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.crdCrDistributeTitle());
    setModal(true);
    setMinimumWidth(340);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("card_giftcard"), AppColors::amber).pixmap(24, 24));
    head->addWidget(icon);
    auto* title = new QLabel(s.crdCrDistributeTitle());
    title->setProperty("role", QStringLiteral("titleLarge"));
    head->addWidget(title, 1);
    column->addLayout(head);

    column->addWidget(new InfoRow(s.crdCrCardId(), card.username));
    column->addWidget(new InfoRow(s.crdCrProfile(), card.profileName));

    auto* warning = new QFrame;
    warning->setObjectName(QStringLiteral("crd_promo_warning"));
    warning->setProperty("role", QStringLiteral("deskWarning"));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(12, 10, 12, 10);
    warningRow->setSpacing(8);
    auto* info = new QLabel;
    info->setPixmap(MaterialIcons::icon(QStringLiteral("info"), AppColors::amber).pixmap(18, 18));
    // The warning text may wrap onto several lines; aligned to the top, the icon stays beside the
    // first one instead of moving to the middle.
    warningRow->addWidget(info, 0, Qt::AlignTop);
    auto* text = new QLabel(s.crdCrPromoWarning());
    text->setProperty("role", QStringLiteral("deskWarningText"));
    text->setWordWrap(true);
    // The stretch gives the text all the width the icon leaves, so it wraps as late as possible.
    warningRow->addWidget(text, 1);
    column->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("crd_promo_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    cancel->setProperty("density", QStringLiteral("compact"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* ok = new QPushButton(MaterialIcons::icon(QStringLiteral("card_giftcard"), AppColors::white),
                               s.crdCrDistributeTitle());
    ok->setObjectName(QStringLiteral("crd_promo_confirm"));
    ok->setProperty("variant", QStringLiteral("amber"));
    ok->setProperty("density", QStringLiteral("compact"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

// Takes the card by value: the coroutine owns its copy, whatever the caller does with the original
// during the wait.
QCoro::Task<bool> showDistributeFreeDialog(QWidget* parent, LocaleProvider& locale, Voucher card)
{
    auto* dialog = new DistributeFreeDialog(locale, card, parent);
    // Anything but Accepted, such as Cancel or the Escape key, maps to false.
    const std::optional<bool> answer = co_await showDialog<bool, DistributeFreeDialog>(
        dialog, [](DistributeFreeDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // An empty answer is treated as a refusal, so a card is never given away without a click on
    // confirm.
    co_return answer.value_or(false);
}

}  // namespace kiv
