#pragma once
// The root view's page stack over a QStackedWidget.
//
// How to add a page:
//  1. Write the screen as a QWidget in app/screens (or a feature's screens folder): it takes the
//     holders it reads through its constructor, sets the design's widget keys as object names, and
//     puts every text in one applyTexts(), called once at the end of the constructor and again on
//     LocaleProvider::changed (see AccessDeniedScreen).
//  2. Give its route a factory in MyApp's route table (screens/app_route_table.cpp), in place of
//     the stand-in that names the route until then.
//  3. Open it with Navigator::pushNamed, or AppRouter::guardedPush when the route needs a
//     permission. A page is created when pushed and destroyed when popped.

#include "core/routing/route_navigator.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

namespace kiv {

class ErrorHandler;

class Navigator : public QStackedWidget, public RouteNavigator {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    // A page whose building throws becomes the error view; `errors` hears of it too (none: the
    // crash log alone).
    explicit Navigator(ErrorHandler* errors = nullptr, QWidget* parent = nullptr);
    ~Navigator() override;

    void setRoutes(QHash<QString, PageFactory> routes);
    // Consulted before every named push: answers the route to push instead (the root view sends
    // a route the active user may not open to "/access_denied").
    using RouteGuard = std::function<QString(const QString& route)>;
    void setGuard(RouteGuard guard) { m_guard = std::move(guard); }
    bool hasRoute(const QString& route) const { return m_routes.contains(route); }

    // A route that is not in the table pushes nothing and is logged.
    void pushNamed(const QString& route) override;
    // A page that is not in the route table (its name may stay empty).
    void push(QWidget* page, const QString& name = {});
    // Removes every page, then pushes the route.
    void pushNamedAndRemoveAll(const QString& route);
    // Replaces the top page by the route.
    void replaceNamed(const QString& route);
    // Removes the top page unless it is the only one; false when nothing was removed.
    bool pop();
    bool canPop() const { return count() > 1; }

    // The route name of the page on top; empty for an unnamed page or none.
    QString currentName() const;
    QStringList names() const;
    int depth() const { return count(); }

Q_SIGNALS:
    void pagesChanged();

private:
    QWidget* build(const QString& route);
    // Builds the route, then removes that many pages from the top and pushes it.
    void replaceTop(const QString& route, int pagesToRemove);
    void removePage(QWidget* page);

    ErrorHandler* m_errors;
    QHash<QString, PageFactory> m_routes;
    RouteGuard m_guard;
};

}  // namespace kiv
