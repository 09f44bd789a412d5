#pragma once
// The page a user lands on when the route guard refuses a route ("/access_denied"). It is the
// pattern every screen follows:
//  - holders come through the constructor (here the language holder and the navigator);
//  - widgets are built once, with the design's keys as object names;
//  - every text is set in applyTexts(), called at the end of the constructor and on each
//    LocaleProvider::changed, so an open page switches language in place and keeps its state;
//  - looks come from roles (the "role" property) styled by AppTheme, never from colours here.

#include <QWidget>

class QLabel;
class QPushButton;

namespace kiv {

class LocaleProvider;
class Navigator;

class AccessDeniedScreen : public QWidget {
    Q_OBJECT
public:
    AccessDeniedScreen(LocaleProvider& locale, Navigator& navigator, QWidget* parent = nullptr);

private:
    void applyTexts();
    void returnHome();

    LocaleProvider& m_locale;
    Navigator& m_navigator;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_returnHome;
};

}  // namespace kiv
