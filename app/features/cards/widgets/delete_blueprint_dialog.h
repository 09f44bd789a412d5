#pragma once
// Asks before a blueprint is deleted: its name, and that cards already on the router stay.
// Closing it any other way than with "Delete" counts as Cancel.

#include <QCoro/QCoroTask>
#include <QDialog>

namespace kiv {

class LocaleProvider;

class DeleteBlueprintDialog : public QDialog {
    Q_OBJECT
public:
    DeleteBlueprintDialog(LocaleProvider& locale, const QString& blueprintName, QWidget* parent = nullptr);
};

// True only when the user chose "Delete".
QCoro::Task<bool> showDeleteBlueprintDialog(QWidget* parent, LocaleProvider& locale, QString blueprintName);

}  // namespace kiv
