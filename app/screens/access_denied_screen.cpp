/*
 * Builds a centred notice page with a lock icon, a title, a message and one button that leads to
 * the home route. The constructor creates the widgets without texts, then connects the language
 * signal and calls applyTexts(), which fills them in. That order matters, because applyTexts()
 * uses the label and button pointers unchecked.
 */
#include "access_denied_screen.h"

#include "core/locale/locale_provider.h"
#include "core/routing/app_routes.h"
#include "core/theme/app_colors.h"
#include "core/theme/material_icons.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

AccessDeniedScreen::AccessDeniedScreen(LocaleProvider& locale, Navigator& navigator, QWidget* parent)
    : QWidget(parent), m_locale(locale), m_navigator(navigator)
{
    setObjectName(QStringLiteral("access_denied_screen"));
    setProperty("role", QStringLiteral("darkPage"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    auto* lock = new QLabel(this);
    lock->setObjectName(QStringLiteral("access_denied_icon"));
    lock->setPixmap(MaterialIcons::icon(QStringLiteral("lock"), AppColors::dangerAccent).pixmap(80, 80));
    lock->setAlignment(Qt::AlignCenter);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("access_denied_title"));
    m_title->setProperty("role", QStringLiteral("noticeTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    // Only the letter spacing is set on this font; Qt resolves the other attributes from the
    // inherited font.
    QFont spaced;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_title->setFont(spaced);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("access_denied_message"));
    m_message->setProperty("role", QStringLiteral("noticeBody"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);

    m_returnHome = new QPushButton(this);
    m_returnHome->setObjectName(QStringLiteral("return_home_button"));
    m_returnHome->setProperty("variant", QStringLiteral("accent"));
    m_returnHome->setIcon(MaterialIcons::icon(QStringLiteral("home"), AppColors::onAccent));
    m_returnHome->setIconSize(QSize(20, 20));
    connect(m_returnHome, &QPushButton::clicked, this, &AccessDeniedScreen::returnHome);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // With no default spacing, the gaps are exactly the 24, 12 and 32 pixels added below; the
    // stretches at both ends centre the group vertically.
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(lock);
    column->addSpacing(24);
    column->addWidget(m_title);
    column->addSpacing(12);
    column->addWidget(m_message);
    column->addSpacing(32);
    // The alignment keeps the button at its own width instead of filling the column.
    column->addWidget(m_returnHome, 0, Qt::AlignHCenter);
    column->addStretch();

    // With this page as the receiver, Qt drops the connection when the page is destroyed.
    connect(&m_locale, &LocaleProvider::changed, this, &AccessDeniedScreen::applyTexts);
    applyTexts();
}

void AccessDeniedScreen::applyTexts()
{
    // This page's texts exist in English only; a page with table texts reads them here through
    // AppStrings::of(m_locale).
    m_title->setText(QStringLiteral("ACCESS DENIED"));
    m_message->setText(QStringLiteral("You do not have permission to access this area.\n"
                                      "Contact your Super Admin to request access."));
    m_returnHome->setText(QStringLiteral("Return Home"));
}

void AccessDeniedScreen::returnHome() { m_navigator.pushNamedAndRemoveAll(routes::home); }

}  // namespace kiv
