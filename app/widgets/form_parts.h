#pragma once
// The small pieces the forms and dialogs are built of: a label in a stylesheet role, an icon as
// a label, the dialog frame, and the button row of a dialog (the second action, then the main one
// at the end).

#include <QColor>
#include <QString>

#include <initializer_list>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kiv {

// Word-wrapped, with the key as its object name when one is given.
QLabel* roleLabel(const char* role, const QString& key = {});
QLabel* iconLabel(const QString& name, const QColor& colour, int size);
// Modal, white, with the key as its object name.
void setUpFormDialog(QDialog* dialog, const QString& key);
// A flat text button and the dialog's main button.
QPushButton* textButton(const QString& key);
QPushButton* mainButton(const QString& key);
// A small button of a list entry in a style sheet variant ("success", "dangerOutlined", ...).
QPushButton* compactButton(const QString& key, const char* variant);
// The buttons at the end of the row, in the order given.
QHBoxLayout* dialogButtonRow(std::initializer_list<QPushButton*> buttons);
// While busy, a small turning circle in the button's middle in place of its text, the button
// keeping the width it has with the text; otherwise the text.
void setButtonBusy(QPushButton* button, bool busy, const QString& text);

}  // namespace kiv
