/*
 * Builds the question from the hub's shared head and button row, and turns the dialog's result
 * into a plain bool for a coroutine caller. The confirm button accepts, Cancel rejects, and the
 * awaiting function reads acceptance alone as a yes.
 */
#include "delete_blueprint_dialog.h"

#include "core/locale/app_strings.h"
#include "core/locale/locale_provider.h"
#include "core/theme/app_colors.h"
#include "features/cards/widgets/hub_dialog_frame.h"
#include "widgets/show_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

DeleteBlueprintDialog::DeleteBlueprintDialog(LocaleProvider& locale, const QString& blueprintName, QWidget* parent)
    : QDialog(parent)
{
    const AppStrings s = AppStrings::of(locale);
    QVBoxLayout* column = setUpHubDialog(this, locale,
                                         {QStringLiteral("cb_delete_dialog"), s.cbDelTitle(), QStringLiteral("warning"),
                                          AppColors::danger, 26, QStringLiteral("cb_delete_title")});
    column->setSpacing(14);
    auto* body = new QLabel(s.cbDelBody(blueprintName));
    body->setObjectName(QStringLiteral("cb_delete_body"));
    body->setProperty("role", QStringLiteral("bodyMedium"));
    // The body contains the blueprint's name; as plain text, tags in a name are shown as
    // characters and not read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    column->addWidget(body);

    QPushButton* remove = hubDialogButton(QStringLiteral("cb_delete_confirm"), s.bkDelete(), "designerDanger");
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    column->addLayout(hubDialogButtons(this, QStringLiteral("cb_delete_cancel"), s.cancel(), remove));
}

// The name is taken by value so that the coroutine frame holds its own copy and not a reference to
// a caller's temporary.
QCoro::Task<bool> showDeleteBlueprintDialog(QWidget* parent, LocaleProvider& locale, QString blueprintName)
{
    auto* dialog = new DeleteBlueprintDialog(locale, blueprintName, parent);
    const std::optional<bool> answer = co_await showDialog<bool, DeleteBlueprintDialog>(
        dialog, [](DeleteBlueprintDialog&, int result) -> std::optional<bool> { return result == QDialog::Accepted; });
    // An answer that never came counts as a refusal, so nothing is deleted on it.
    co_return answer.value_or(false);
}

}  // namespace kiv
