/*
 * Shows a cost and a threshold for one card and hands both to a callback as typed, without
 * checking them itself. save() lets one request through at a time and waits for its outcome. A
 * refusal shows its text and leaves the fields open for correction, while an outcome marked done
 * closes the dialog. An exception is held back just long enough to release the lock and then
 * passed on.
 */
#include "online_pricing_dialog.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/vending/screens/online_vending_message.h"
#include "features/vending/utils/online_vending_rules.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace kiv {

OnlinePricingDialog::OnlinePricingDialog(const QString& cardName, double price, std::int64_t threshold, const AppStrings& s,
                                         Save onSave, QWidget* parent)
    : QDialog(parent), m_save(std::move(onSave))
{
    setObjectName(QStringLiteral("ov_pricing_dialog"));
    setWindowTitle(s.ovEdTitle(cardName));
    setModal(true);
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto* title = new QLabel(s.ovEdTitle(cardName));
    title->setObjectName(QStringLiteral("ov_pricing_title"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; color: %1; }").arg(AppColors::onSurface.name()));
    column->addWidget(title);
    auto* costLabel = new QLabel(s.ovEdCost());
    // The field starts with the price as costFieldText() writes it, so the text the callback
    // receives for an untouched field is that form of the price.
    m_cost = new QLineEdit(OnlineVendingRules::costFieldText(price));
    m_cost->setObjectName(QStringLiteral("ov_pricing_cost"));
    m_cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    costLabel->setBuddy(m_cost);
    auto* help = new QLabel(s.ovEdCostHelp());
    help->setObjectName(QStringLiteral("ov_pricing_help"));
    help->setWordWrap(true);
    help->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; }").arg(AppColors::onSurfaceMuted.name()));
    auto* lowLabel = new QLabel(s.ovEdLow());
    m_threshold = new QLineEdit(QString::number(threshold));
    m_threshold->setObjectName(QStringLiteral("ov_pricing_threshold"));
    m_threshold->setInputMethodHints(Qt::ImhDigitsOnly);
    lowLabel->setBuddy(m_threshold);
    // Numbers keep their left-to-right order in the fields even when the dialog itself is laid out
    // for Arabic.
    for (QLineEdit* field : {m_cost, m_threshold})
        field->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(costLabel);
    column->addWidget(m_cost);
    column->addWidget(help);
    column->addWidget(lowLabel);
    column->addWidget(m_threshold);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(s.cancel());
    m_cancel->setObjectName(QStringLiteral("ov_pricing_cancel"));
    // Keeps Enter for Save: with the focus on Cancel, an auto-default button would take the key.
    m_cancel->setAutoDefault(false);
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_saveButton = new QPushButton(s.ovEdSave());
    m_saveButton->setObjectName(QStringLiteral("ov_pricing_save"));
    m_saveButton->setDefault(true);
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                               " padding: 8px 16px; font-weight: 600; }")
                                    .arg(AppColors::cardsAccent.name(), AppColors::onAccent.name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    // At most 468 wide, otherwise 32 less than the parent's window but not below 280: a window of
    // 480 gives 448.
    setFixedWidth(std::min(468, parent ? std::max(parent->window()->width() - 32, 280) : 468));
    setTabOrder(m_cost, m_threshold);
    setTabOrder(m_threshold, m_cancel);
    setTabOrder(m_cancel, m_saveButton);
    // Cancel stays usable while a save is waiting. It closes the dialog but does not stop the
    // write, so save() must expect the dialog to be gone when it resumes.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { detach(this->save()); });
    m_cost->setFocus();
}

QCoro::Task<void> OnlinePricingDialog::save()
{
    // A second click or Enter during the wait would otherwise start the same write again.
    if (m_saving)
        co_return;
    m_saving = true;
    QPointer<OnlinePricingDialog> self = this;
    Save save = m_save;  // outlives the dialog
    OnlineVendingTabState::Outcome outcome;
    std::exception_ptr error;
    try {
        // Both texts are read before the wait begins, so typing during the save does not alter
        // what is stored.
        outcome = co_await save(m_cost->text(), m_threshold->text());
    } catch (...) {
        // Kept instead of handled here, so that the lock is released on the same path for success
        // and failure.
        error = std::current_exception();
    }
    // Must come before the rethrow below; otherwise a failed save would leave the flag set and
    // each later press of Save would do nothing.
    if (self)
        self->m_saving = false;
    // A database failure goes on to the error handler; the dialog stays open.
    if (error)
        std::rethrow_exception(error);
    // Stands after the rethrow on purpose: a failure is reported even if the dialog was closed
    // meanwhile, whereas an ordinary outcome is then dropped.
    if (!self)
        co_return;
    showOnlineVendingOutcome(outcome);
    // A colliding price comes back with a text and done unset, so the dialog stays; a stored one
    // comes back with done set and closes it.
    if (outcome.done)
        accept();
}

}  // namespace kiv
