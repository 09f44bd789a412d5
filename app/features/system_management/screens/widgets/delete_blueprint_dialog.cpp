/*
 * Asks for confirmation before a blueprint is deleted and reports the answer as a bool; the
 * deletion itself is left to the caller. The constructor builds the whole dialog and ties its two
 * buttons to reject and accept. showDeleteBlueprintDialog creates it, waits for it to finish and
 * turns the dialog result into true or false.
 */
#include "delete_blueprint_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/show_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

DeleteBlueprintDialog::DeleteBlueprintDialog(LocaleProvider& locale, const QString& blueprintName, QWidget* parent)
    : QDialog(parent)
{
    const AppStrings s = AppStrings::of(locale);
    setObjectName(QStringLiteral("cb_delete_dialog"));
    setProperty("role", QStringLiteral("approvals"));
    // A dialog is a window and does not inherit the layout direction of its parent widget, so it
    // is set here; the labels and buttons inside then follow it.
    setLayoutDirection(locale.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(s.cbDelTitle());
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning"), AppColors::danger).pixmap(26, 26));
    head->addWidget(icon);
    auto* title = new QLabel(s.cbDelTitle());
    title->setObjectName(QStringLiteral("cb_delete_title"));
    title->setProperty("role", QStringLiteral("titleLarge"));
    head->addWidget(title, 1);
    // The icon and title have no parent widget until this call; nesting the row in the dialog's
    // layout makes them the dialog's children, which it deletes with itself.
    column->addLayout(head);
    auto* body = new QLabel(s.cbDelBody(blueprintName));
    body->setObjectName(QStringLiteral("cb_delete_body"));
    body->setProperty("role", QStringLiteral("bodyMedium"));
    // The blueprint's name is part of this text. With QLabel's automatic format a name holding
    // markup such as <b> could be rendered as rich text; plain text shows it as typed.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("cb_delete_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    cancel->setProperty("density", QStringLiteral("compact"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* remove = new QPushButton(s.bkDelete());
    remove->setObjectName(QStringLiteral("cb_delete_confirm"));
    remove->setProperty("variant", QStringLiteral("designerDanger"));
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
}

// The name is taken by value so that the coroutine keeps its own copy across the wait.
QCoro::Task<bool> showDeleteBlueprintDialog(QWidget* parent, LocaleProvider& locale, QString blueprintName)
{
    auto* dialog = new DeleteBlueprintDialog(locale, blueprintName, parent);
    const std::optional<bool> answer = co_await showDialog<bool, DeleteBlueprintDialog>(
        dialog, [](DeleteBlueprintDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // No answer counts as no, so true comes back only after the confirm button's accept.
    co_return answer.value_or(false);
}

}  // namespace kiv
