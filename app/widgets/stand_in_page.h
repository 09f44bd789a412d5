#pragma once
// What a route shows until its page is built: the page's title in the current language, a line
// saying it is not built yet and its route. Inside the console it carries the navigation rail,
// so that Back and Home lead out of it.

#include "widgets/nav_pillar.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace kiv {

class AppStrings;
class LocaleProvider;
class Navigator;

class StandInPage : public QWidget {
    Q_OBJECT
public:
    using TitleOf = std::function<QString(const AppStrings&)>;
    // A button to a built page that the finished page will offer too.
    struct Link {
        QString key;
        TitleOf label;
        QString route;
    };

    // A bare stand-in (tests' placeholder pages): the page name, no rail.
    StandInPage(const QString& pageName, const QString& route, QWidget* parent = nullptr);
    // The console's stand-in: the rail, and the title in the current language.
    StandInPage(const QString& pageName, const QString& route, Navigator& navigator, LocaleProvider& locale,
                TitleOf title, std::optional<NavPillar> pillar, std::vector<Link> links = {}, QWidget* parent = nullptr);
    QString pageName() const { return m_pageName; }

private:
    QWidget* buildBody(const QString& route);
    void applyTexts();

    QString m_pageName;
    LocaleProvider* m_locale = nullptr;
    TitleOf m_titleOf;
    QLabel* m_title = nullptr;
    QLabel* m_notBuilt = nullptr;
    std::vector<std::pair<class QPushButton*, TitleOf>> m_links;
};

}  // namespace kiv
