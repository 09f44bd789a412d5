/*
 * Keeps the shown or hidden state in the line edit's echo mode alone, so isShown and setShown
 * share one source. A click on the eye flips it and then emits shownToggled; calling setShown
 * directly emits nothing.
 */
#include "password_field.h"

#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"

#include <QAction>

namespace kiv {

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_eye = addAction(MaterialIcons::icon(QStringLiteral("visibility"), AppColors::onSurfaceMuted), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("password_eye"));
    connect(m_eye, &QAction::triggered, this, [this] {
        setShown(!isShown());
        Q_EMIT shownToggled(isShown());
    });
}

void PasswordField::setShown(bool shown)
{
    setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // The icon stands for what the next click does, so it is the opposite of the current state.
    m_eye->setIcon(MaterialIcons::icon(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                       AppColors::onSurfaceMuted));
}

}  // namespace kiv
