/*
 * Builds the labels, buttons and rows shared by forms and dialogs, styling them through dynamic
 * properties that a style sheet can select on. The widgets and the button row are returned without
 * a parent, so the caller has to place them in a layout or own them. setButtonBusy() also manages
 * a spinner, created as a child of the button and found again by its object name.
 */
#include "form_parts.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/busy_spinner.h"
#include "widgets/wrapping_label.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kiv {

namespace {
// The circle of a busy button, kept in the button's middle as it resizes.
class ButtonSpinner : public BusySpinner {
public:
    explicit ButtonSpinner(QPushButton* button) : BusySpinner(AppColors::onAccent, 2, button)
    {
        // setButtonBusy() looks the spinner up by this name, so the button's object name must not
        // change once the spinner exists.
        setObjectName(button->objectName() + QStringLiteral("_spinner"));
        setFixedSize(18, 18);
        // Mouse events over the circle go to the button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        // The spinner is not in a layout, so it watches the button's resize events to stay
        // centred.
        button->installEventFilter(this);
    }
    void centre()
    {
        const QWidget* button = parentWidget();
        move((button->width() - width()) / 2, (button->height() - height()) / 2);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            centre();
        return BusySpinner::eventFilter(watched, event);
    }
};
}  // namespace

QLabel* roleLabel(const char* role, const QString& key)
{
    auto* l = new WrappingLabel;
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(true);
    if (!key.isEmpty())
        l->setObjectName(key);
    return l;
}

QLabel* iconLabel(const QString& name, const QColor& colour, int size)
{
    auto* l = new QLabel;
    l->setPixmap(MaterialIcons::icon(name, colour).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

void setUpFormDialog(QDialog* dialog, const QString& key)
{
    dialog->setObjectName(key);
    dialog->setProperty("role", QStringLiteral("accessDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setModal(true);
}

QPushButton* textButton(const QString& key)
{
    auto* b = new QPushButton;
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("text"));
    return b;
}

QPushButton* mainButton(const QString& key)
{
    auto* b = new QPushButton;
    b->setObjectName(key);
    b->setProperty("variant", QStringLiteral("dialog"));
    return b;
}

QPushButton* compactButton(const QString& key, const char* variant)
{
    auto* b = new QPushButton;
    b->setObjectName(key);
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setProperty("density", QStringLiteral("compact"));
    return b;
}

QHBoxLayout* dialogButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes the buttons to the end.
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

void setButtonBusy(QPushButton* button, bool busy, const QString& text)
{
    // The search is for BusySpinner because ButtonSpinner has no meta-object of its own. The cast
    // relies on the name: a direct child with it must have been made by the ButtonSpinner
    // constructor.
    auto* spinner = static_cast<ButtonSpinner*>(
        button->findChild<BusySpinner*>(button->objectName() + QStringLiteral("_spinner"), Qt::FindDirectChildrenOnly));
    if (!spinner) {
        // A button that was never busy gets its text and no spinner.
        if (!busy) {
            button->setText(text);
            return;
        }
        spinner = new ButtonSpinner(button);
    }
    button->setText(text);
    // The visible text is removed while busy, so the accessible name carries it for screen
    // readers.
    button->setAccessibleName(busy ? text : QString());
    if (busy) {
        // Measured while the text is still set; clearing the text first would let the button
        // shrink.
        button->setMinimumWidth(button->sizeHint().width());
        button->setText(QString());
        spinner->centre();
    } else {
        button->setMinimumWidth(0);
    }
    spinner->setVisible(busy);
}

}  // namespace kiv
