/*
 * Builds a modal form over a list of templates and runs one generation at a time through a
 * callback. The default button starts run(), which copies the choice, calls the callback and locks
 * the form with setGenerating() if the answer has to be waited for. m_generating is the lock that
 * run() and reject() both respect. When the outcome comes, the form is unlocked first, then the
 * text is shown, and the dialog closes if the outcome says so.
 */
#include "online_generation_dialog.h"

#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/detach.h"
#include "features/vending/screens/online_vending_message.h"
#include "features/vending/widgets/online_card_frame.h"
#include "widgets/busy_spinner.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace kiv {

// The two button texts are kept as members because setGenerating() swaps them later, when the
// strings passed in here may be gone.
OnlineGenerationDialog::OnlineGenerationDialog(std::vector<CardTemplate> templates, const AppStrings& s, Generate generate,
                                               QWidget* parent)
    : QDialog(parent), m_list(std::move(templates)), m_run(std::move(generate)), m_batchText(s.ovGdBatch()),
      m_generatingText(s.ovGdGenerating())
{
    setObjectName(QStringLiteral("ov_generation_dialog"));
    setWindowTitle(s.ovGdTitle());
    setModal(true);
    setLayoutDirection(s.isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    QWidget* tile = onlineIconTile(QStringLiteral("bolt"), AppColors::cardsAccent, 0.0, 36, 8);
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }").arg(AppColors::cardsAccentContainer.name()));
    heading->addWidget(tile);
    auto* title = new QLabel(s.ovGdTitle());
    title->setObjectName(QStringLiteral("ov_gd_title"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; font-weight: 700; color: %1; }").arg(AppColors::onSurface.name()));
    heading->addWidget(title, 1);
    column->addLayout(heading);
    const QString bold = QStringLiteral("QLabel { font-size: 13px; font-weight: 700; color: %1; }").arg(AppColors::onSurface.name());
    auto* selectLabel = new QLabel(s.ovGdSelect());
    selectLabel->setWordWrap(true);
    selectLabel->setStyleSheet(bold);
    m_templates = new QComboBox;
    m_templates->setObjectName(QStringLiteral("ov_gd_template"));
    // Entries are added in the order of m_list and must stay so: run() uses the box's index
    // directly as an index into the list.
    for (const CardTemplate& t : m_list)
        m_templates->addItem(t.cardName + QStringLiteral(" (") + QString::number(t.dataLimit) + t.dataUnit + QLatin1Char(')'), t.id);
    // Without templates the index is -1, and run() then returns before it calls anything.
    m_templates->setCurrentIndex(m_list.empty() ? -1 : 0);
    selectLabel->setBuddy(m_templates);
    auto* qtyLabel = new QLabel(s.ovGdQtyLabel());
    qtyLabel->setWordWrap(true);
    qtyLabel->setStyleSheet(bold);
    m_quantity = new QLineEdit(QStringLiteral("100"));
    m_quantity->setObjectName(QStringLiteral("ov_gd_quantity"));
    m_quantity->setPlaceholderText(s.ovGdQtyField());
    m_quantity->setAccessibleName(s.ovGdQtyField());
    // Only a hint for on-screen keyboards; other text can still be typed. The field is passed on
    // as it stands and the callback judges it.
    m_quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    m_quantity->setLayoutDirection(Qt::LeftToRight);
    m_quantity->addAction(MaterialIcons::icon(QStringLiteral("numbers"), AppColors::onSurfaceMuted), QLineEdit::LeadingPosition);
    qtyLabel->setBuddy(m_quantity);
    column->addWidget(selectLabel);
    column->addWidget(m_templates);
    column->addWidget(qtyLabel);
    column->addWidget(m_quantity);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(s.cancel());
    m_cancel->setObjectName(QStringLiteral("ov_gd_cancel"));
    // Buttons in a dialog are auto-default by themselves; without this, Enter with the focus on
    // Cancel would press it.
    m_cancel->setAutoDefault(false);
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_generate = new QPushButton(m_batchText);
    m_generate->setObjectName(QStringLiteral("ov_gd_generate"));
    m_generate->setDefault(true);
    m_generate->setIcon(MaterialIcons::icon(QStringLiteral("upload"), AppColors::onAccent));
    m_generate->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                             " padding: 8px 16px; font-weight: 600; }"
                                             " QPushButton:disabled { background: %3; }")
                                  .arg(AppColors::cardsAccent.name(), AppColors::onAccent.name(), AppColors::cardsAccentHover.name()));
    // A layout inside the button places the ring at its leading edge. It does not move the
    // button's own text or icon, so setGenerating() removes the icon while the ring shows.
    auto* inButton = new QHBoxLayout(m_generate);
    inButton->setContentsMargins(10, 0, 10, 0);
    m_spinner = new BusySpinner(AppColors::onAccent, 2);
    m_spinner->setFixedSize(16, 16);
    m_spinner->hide();
    inButton->addWidget(m_spinner, 0, Qt::AlignLeading | Qt::AlignVCenter);
    inButton->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_generate);
    column->addLayout(buttons);
    // The width is the parent window's less 32, held between 280 and 468: a window of 400 gives
    // 368, one of 250 gives 280 and one of 600 gives 468. Without a parent it is 468.
    setFixedWidth(std::min(468, parent ? std::max(parent->window()->width() - 32, 280) : 468));
    setTabOrder(m_templates, m_quantity);
    setTabOrder(m_quantity, m_cancel);
    setTabOrder(m_cancel, m_generate);
    connect(m_cancel, &QPushButton::clicked, this, &OnlineGenerationDialog::reject);
    // A slot cannot wait for a coroutine, so the task is detached and run() itself guards against
    // the dialog's end.
    connect(m_generate, &QPushButton::clicked, this, [this] { detach(run()); });
    m_quantity->setFocus();
}

// Cancel, Escape and the window's close button all arrive here, so this one check holds the dialog
// open during a run. accept() takes another way and is not held back.
void OnlineGenerationDialog::reject()
{
    if (m_generating)
        return;
    QDialog::reject();
}

// Moves the lock and everything that shows it together. Calling it with the value already set is
// harmless, and run() relies on that when the answer came at once.
void OnlineGenerationDialog::setGenerating(bool on)
{
    m_generating = on;
    m_cancel->setEnabled(!on);
    m_generate->setEnabled(!on);
    m_templates->setEnabled(!on);
    m_quantity->setEnabled(!on);
    m_spinner->setVisible(on);
    m_generate->setText(on ? m_generatingText : m_batchText);
    m_generate->setIcon(on ? QIcon() : MaterialIcons::icon(QStringLiteral("upload"), AppColors::onAccent));
}

QCoro::Task<void> OnlineGenerationDialog::run()
{
    const int index = m_templates->currentIndex();
    // The index is checked for -1 before the cast: as std::size_t it would become a huge number.
    if (m_generating || index < 0 || std::size_t(index) >= m_list.size())
        co_return;
    // A copy, like the quantity, so that the callback works on values that do not depend on the
    // dialog.
    const CardTemplate chosen = m_list[std::size_t(index)];
    const QString quantity = m_quantity->text();
    QPointer<OnlineGenerationDialog> self = this;
    Generate generate = m_run;  // outlives the dialog
    // The state answers at once for a quantity it refuses; the ring shows only for a run.
    auto pending = generate(chosen, quantity);
    // The callback has already run up to its first real wait. If the task is ready by now, as for
    // a refused quantity, the form is never locked and does not flicker.
    if (self && !pending.isReady())
        setGenerating(true);
    const OnlineVendingTabState::Outcome outcome = co_await std::move(pending);
    // After the wait the dialog may be gone, and then there is no form left to unlock; the outcome
    // is dropped without a text.
    if (!self)
        co_return;
    setGenerating(false);
    showOnlineVendingOutcome(outcome);
    if (outcome.done)
        accept();
}

}  // namespace kiv
