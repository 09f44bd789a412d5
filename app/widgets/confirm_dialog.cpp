/*
 * Builds a modal two-button question and turns its outcome into an awaited bool. The buttons do no
 * more than call QDialog's reject and accept, and showConfirmDialog translates the result code
 * afterwards. A dialog that ends without an answer counts as a no, so a caller goes on only after
 * an explicit accept.
 */
#include "confirm_dialog.h"

#include "show_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& cancel, const QString& confirm,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirm_dialog"));
    setModal(true);
    setWindowTitle(title);
    // Qt does not hand a parent's layout direction down to child windows, so a right-to-left
    // parent would otherwise get a left-to-right dialog.
    if (parent)
        setLayoutDirection(parent->layoutDirection());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("confirm_dialog_title"));
    heading->setProperty("role", QStringLiteral("titleMedium"));
    // Plain text keeps a "<" or "&" in a name visible instead of having it read as markup.
    heading->setTextFormat(Qt::PlainText);
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("confirm_dialog_text"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(cancel);
    m_cancel->setObjectName(QStringLiteral("confirm_dialog_cancel"));
    m_cancel->setProperty("variant", QStringLiteral("text"));
    m_confirm = new QPushButton(confirm);
    m_confirm->setObjectName(QStringLiteral("confirm_dialog_confirm"));
    // Enter answers yes unless another button takes the key.
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    setMinimumWidth(320);
}

// The strings are taken by value because the coroutine frame must own them.
QCoro::Task<bool> showConfirmDialog(QWidget* parent, QString title, QString text, QString cancel, QString confirm)
{
    auto* dialog = new ConfirmDialog(title, text, cancel, confirm, parent);
    const std::optional<bool> answer = co_await showDialog<bool, ConfirmDialog>(
        dialog, [](ConfirmDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace kiv
