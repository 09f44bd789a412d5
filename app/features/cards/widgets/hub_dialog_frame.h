#pragma once
// The frame the cards hub's small dialogs share: modal and white, in the language's direction,
// a head of an icon in its colour beside the title, and at the foot Cancel before the main
// button. Each dialog puts its own rows between the head and the buttons.

#include <QColor>
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace kiv {

class LocaleProvider;

struct HubDialogHead {
    QString key;  // the dialog's object name
    QString title;
    QString icon;
    QColor iconColour;
    int iconSize = 24;
    QString titleKey;  // none: the title label has no key
};

// Sets the dialog up and answers its column, the head already in it.
QVBoxLayout* setUpHubDialog(QDialog* dialog, const LocaleProvider& locale, const HubDialogHead& head);

// A compact dialog button in a variant, with an icon in white when one is named.
QPushButton* hubDialogButton(const QString& key, const QString& text, const char* variant, const QString& icon = {});

// Cancel (rejects the dialog) and the main button at the end of a row; the caller connects the
// main button.
QHBoxLayout* hubDialogButtons(QDialog* dialog, const QString& cancelKey, const QString& cancelText, QPushButton* main);

}  // namespace kiv
