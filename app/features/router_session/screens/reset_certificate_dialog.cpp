/*
 * Builds a small modal question with a cancel and a reset button, and wraps it in a coroutine that
 * yields a plain bool. The buttons only end the dialog through reject() and accept(); the reset
 * itself is left to whoever awaits showResetCertificateDialog().
 */
#include "reset_certificate_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/show_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

ResetCertificateDialog::ResetCertificateDialog(const AppStrings& strings, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("reset_ssl_dialog"));
    setProperty("role", QStringLiteral("confirmDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(strings.rnetRcResetSslTitle());
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("gpp_maybe"), AppColors::warning).pixmap(28, 28));
    auto* title = new QLabel(strings.rnetRcResetSslTitle(), this);
    title->setObjectName(QStringLiteral("reset_ssl_title"));
    title->setProperty("role", QStringLiteral("titleLarge"));
    auto* body = new QLabel(strings.rnetRcResetSslBody(), this);
    body->setObjectName(QStringLiteral("reset_ssl_body"));
    body->setProperty("role", QStringLiteral("bodyMedium"));
    // With the dialog held between 360 and 480 pixels wide, a long text has to grow downwards over
    // several lines.
    body->setWordWrap(true);

    auto* cancel = new QPushButton(strings.cancel(), this);
    cancel->setObjectName(QStringLiteral("reset_ssl_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    cancel->setProperty("density", QStringLiteral("compact"));
    auto* reset = new QPushButton(strings.reset(), this);
    reset->setObjectName(QStringLiteral("reset_ssl_confirm"));
    reset->setProperty("variant", QStringLiteral("warning"));
    reset->setProperty("density", QStringLiteral("compact"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(icon);
    head->addWidget(title, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(reset);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    column->addLayout(head);
    column->addWidget(body);
    column->addLayout(buttons);
    setMinimumWidth(360);
    setMaximumWidth(480);
}

// The strings are taken by value because a coroutine keeps its own copy of such a parameter while
// suspended; a reference to a caller's temporary could dangle by then.
QCoro::Task<bool> showResetCertificateDialog(QWidget* parent, AppStrings strings)
{
    auto* dialog = new ResetCertificateDialog(strings, parent);
    // The lambda turns the dialog's result code into the answer: QDialog::Accepted gives true and
    // any other code false. An empty optional, meaning no answer came back, also ends as false
    // below.
    const std::optional<bool> answer = co_await showDialog<bool, ResetCertificateDialog>(
        dialog, [](ResetCertificateDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    co_return answer.value_or(false);
}

}  // namespace kiv
