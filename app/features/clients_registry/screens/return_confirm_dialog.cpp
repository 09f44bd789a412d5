/*
 * Asks for confirmation of a return and tells apart three outcomes: dismissed, confirmed without
 * amounts and confirmed with them. The constructor turns the figures into label texts once and
 * keeps none of them, so the dialog shows the state at opening and does not follow later changes
 * of money or language. The checkbox drives the visibility of the amounts block, and its state is
 * read back by showReturnConfirmDialog when the dialog ends.
 */
#include "return_confirm_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/utils/dart_format.h"
#include "widgets/form_parts.h"
#include "widgets/show_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kiv {

namespace {

QString fixed2(double v) { return DartFormat::toStringAsFixed(v, 2); }

}  // namespace

ReturnConfirmDialog::ReturnConfirmDialog(LocaleProvider& locale, ReturnConfirmFigures f, QWidget* parent) : QDialog(parent)
{
    setUpFormDialog(this, QStringLiteral("return_confirm"));
    const AppStrings s = AppStrings::of(locale);
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.returnConfirmTitle());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* scroll = new QScrollArea;
    // The body scrolls while the buttons sit outside it in the outer column, so a low window cuts
    // into the text and not into Cancel and Confirm.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 6);
    column->setSpacing(10);
    auto* title = roleLabel("titleMedium", QStringLiteral("return_confirm_title"));
    title->setText(s.returnConfirmTitle());
    column->addWidget(title);
    auto* text = roleLabel("bodyMedium", QStringLiteral("return_confirm_body"));
    text->setText(s.returnConfirmBody());
    column->addWidget(text);

    // Label at the start, bold value at the end.
    auto line = [](QGridLayout* grid, int row, const QString& key, const QString& label, const QString& value, const char* role) {
        // The caption's object name is the value's plus "_label". The loop over the amounts below
        // tells captions from values by that ending, so the two must change together.
        auto* l = roleLabel("bodyMedium", key + QStringLiteral("_label"));
        l->setText(label);
        auto* v = roleLabel(role, key);
        v->setText(value);
        v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        grid->addWidget(l, row, 0);
        grid->addWidget(v, row, 1);
    };
    auto* facts = new QGridLayout;
    line(facts, 0, QStringLiteral("return_confirm_shop"), s.selectShopToReturnFrom(), f.shopName, "titleSmall");
    line(facts, 1, QStringLiteral("return_confirm_cards"), s.returnCardsCountLabel(), QString::number(f.cardCount), "titleSmall");
    column->addLayout(facts);
    auto* divider = new QFrame;
    divider->setProperty("role", QStringLiteral("divider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    m_include = new QCheckBox(s.returnIncludeAmounts());
    m_include->setObjectName(QStringLiteral("return_include_amounts"));
    column->addWidget(m_include);
    auto* help = roleLabel("fieldHelper", QStringLiteral("return_include_help"));
    help->setText(s.returnIncludeAmountsHelp());
    column->addWidget(help);

    m_amounts = new QWidget;
    m_amounts->setObjectName(QStringLiteral("return_amounts"));
    auto* money = new QGridLayout(m_amounts);
    money->setContentsMargins(0, 0, 0, 0);
    // The credit lowers the due, but the part paid back in cash does not. With a due of 100, a
    // value of 30 and 10 refunded, the due falls by 20 to 80. With a value of 120 and no cash it
    // becomes -20, which is shown as it is, without a floor at zero.
    const double newDue = f.due - (f.value - f.cash);
    line(money, 0, QStringLiteral("return_credit"), s.returnCreditLabel(), fixed2(f.value), "titleSmall");
    line(money, 1, QStringLiteral("return_cash"), s.returnCashRefundLabel(), fixed2(f.cash), "titleSmall");
    // A due still above zero after the return takes the danger role; zero or less takes the
    // success role.
    line(money, 2, QStringLiteral("return_due"), s.returnDueLabel(), fixed2(f.due) + QStringLiteral("  →  ") + fixed2(newDue),
         newDue > 0 ? "dangerText" : "successText");
    // Values stay left to right in a right-to-left language too, so that the due line keeps the
    // old amount before the arrow and the new one after it. The labels can be found here because
    // the grid is m_amounts' own layout and made them its children.
    for (QLabel* value : m_amounts->findChildren<QLabel*>())
        if (!value->objectName().endsWith(QStringLiteral("_label")))
            value->setLayoutDirection(Qt::LeftToRight);
    // The box starts unticked and toggled fires on a change alone, so the first hidden state has
    // to be set by hand.
    m_amounts->hide();
    column->addWidget(m_amounts);
    column->addStretch(1);

    auto* cancel = textButton(QStringLiteral("return_confirm_cancel"));
    cancel->setText(s.cancel());
    auto* confirm = mainButton(QStringLiteral("return_confirm_ok"));
    confirm->setText(s.returnConfirmAction());
    // Keeps Enter from pressing Cancel when it has the focus; Confirm is the dialog's default
    // button.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    auto* buttons = dialogButtonRow({cancel, confirm});
    buttons->setContentsMargins(20, 0, 20, 0);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_include, &QCheckBox::toggled, m_amounts, &QWidget::setVisible);
    if (parent) {
        const QSize window = parent->window()->size();
        // In a 1024 × 500 window this gives 460 × 484.
        resize(std::min(460, window.width() - 16), std::min(window.height() - 16, 520));
    }
    confirm->setFocus();
}

QCoro::Task<std::optional<bool>> showReturnConfirmDialog(QWidget* parent, LocaleProvider& locale, ReturnConfirmFigures figures)
{
    auto* dialog = new ReturnConfirmDialog(locale, std::move(figures), parent);
    co_return co_await showDialog<bool, ReturnConfirmDialog>(dialog, [](ReturnConfirmDialog& d, int result) -> std::optional<bool> {
        if (result != QDialog::Accepted)
            return std::nullopt;
        // False is an answer too: the return is confirmed without the amounts. Callers must check
        // that a value is present before reading it, since none means do not go on.
        return d.includeAmounts()->isChecked();
    });
}

}  // namespace kiv
