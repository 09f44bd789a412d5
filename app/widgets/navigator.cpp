/*
 * Keeps pages as a stack in which the last widget is the top one. Named pushes and replacements go
 * through build(), which applies the guard and runs the route's factory, and then through push(),
 * which shows the page. Each page carries its route name as a dynamic property, so names are read
 * back from the widgets themselves.
 */
#include "navigator.h"

#include "core/observability/debug_log.h"
#include "widgets/kiv_error_view.h"

namespace kiv {

namespace {
const char* const kRouteProperty = "kivRoute";
}  // namespace

Navigator::Navigator(ErrorHandler* errors, QWidget* parent) : QStackedWidget(parent), m_errors(errors)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator() = default;

void Navigator::setRoutes(QHash<QString, PageFactory> routes) { m_routes = std::move(routes); }

QWidget* Navigator::build(const QString& requested)
{
    // The guard's answer is looked up as it stands, not guarded again, and is the name the page
    // then carries.
    const QString route = m_guard ? m_guard(requested) : requested;
    const auto factory = m_routes.constFind(route);
    if (factory == m_routes.constEnd()) {
        logLine(QStringLiteral("Navigator"), QStringLiteral("no route named %1").arg(route));
        return nullptr;
    }
    QWidget* page = buildOrErrorView(*factory, m_errors);
    page->setProperty(kRouteProperty, route);
    return page;
}

void Navigator::pushNamed(const QString& route)
{
    if (QWidget* page = build(route))
        push(page);
}

void Navigator::push(QWidget* page, const QString& name)
{
    if (!page)
        return;
    // An empty name leaves in place the one build() has set.
    if (!name.isEmpty())
        page->setProperty(kRouteProperty, name);
    setCurrentIndex(addWidget(page));
    emit pagesChanged();
}

void Navigator::pushNamedAndRemoveAll(const QString& route) { replaceTop(route, count()); }

void Navigator::replaceNamed(const QString& route) { replaceTop(route, 1); }

void Navigator::replaceTop(const QString& route, int pagesToRemove)
{
    QWidget* page = build(route);
    if (!page)
        return;
    // Building came first, so an unknown route leaves the stack as it was. With three pages and
    // one to remove, index 2 goes and the new page takes it.
    for (int i = 0; i < pagesToRemove && count() > 0; ++i)
        removePage(widget(count() - 1));
    push(page);
}

bool Navigator::pop()
{
    if (!canPop())
        return false;
    removePage(widget(count() - 1));
    setCurrentIndex(count() - 1);
    emit pagesChanged();
    return true;
}

void Navigator::removePage(QWidget* page)
{
    // removeWidget() leaves the page a child of the stack, so it still has to be deleted.
    removeWidget(page);
    // Later: a page may be popped from its own button's handler.
    page->hide();
    page->deleteLater();
}

QString Navigator::currentName() const
{
    const QWidget* page = currentWidget();
    return page ? page->property(kRouteProperty).toString() : QString();
}

QStringList Navigator::names() const
{
    // Bottom page first; an unnamed page gives an empty string.
    QStringList result;
    for (int i = 0; i < count(); ++i)
        result << widget(i)->property(kRouteProperty).toString();
    return result;
}

}  // namespace kiv
