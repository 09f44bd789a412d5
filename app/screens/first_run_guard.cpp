/*
 * Switches the home route between loading, set-up, unlock and home pages. Two sources drive it:
 * changes in the users holder call refresh() directly, while lock changes first run the
 * asynchronous password check() and then refresh(). refresh() lets choosePage() decide from the
 * current state and showPage() swap the widget. Once home is reached it also queues the guest
 * replacement and the one update check, both from the event loop so that the page swap finishes
 * first.
 */
#include "first_run_guard.h"

#include "core/security/rbac_session.h"
#include "core/theme/app_colors.h"
#include "core/utils/detach.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/accounts/services/owner_auth_service.h"
#include "widgets/busy_spinner.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {
QWidget* loadingPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("first_run_loading"));
    page->setProperty("role", QStringLiteral("darkPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(page);
    column->addWidget(new BusySpinner(AppColors::accentBlue, 4, page), 0, Qt::AlignCenter);
    return page;
}
}  // namespace

FirstRunGuard::FirstRunGuard(RbacProvider& rbac, OwnerAuthService& ownerAuth, Pages pages, std::function<void()> updateCheck,
                             QWidget* parent)
    : QWidget(parent), m_rbac(rbac), m_pages(std::move(pages)), m_updateCheck(std::move(updateCheck))
{
    setObjectName(QStringLiteral("first_run_guard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Matches the initial value of m_page, so refreshes that still choose the loading page keep
    // this widget.
    m_pageWidget = loadingPage();
    layout->addWidget(m_pageWidget);

    connect(&m_rbac, &RbacProvider::changed, this, &FirstRunGuard::refresh);
    connect(&ownerAuth, &OwnerAuthService::sessionUnlockedChanged, this,
            [this] { detach(check()); });
    detach(check());
}

QCoro::Task<void> FirstRunGuard::check()
{
    // The guard can be destroyed while the coroutine waits, so this pointer must be tested before
    // any member is touched again.
    QPointer<FirstRunGuard> self = this;
    // Each check takes the next number. If a second one starts while the first waits, the first
    // wakes with 1 against a counter of 2 and drops its answer, so an older result cannot
    // overwrite a newer one.
    const int started = ++m_checksStarted;
    // Demo mode keeps the lock too: it runs on the real database and the real owner password.
    const bool configured = co_await OwnerAuthService::isPasswordConfigured();
    if (!self || started != m_checksStarted)
        co_return;  // gone, or a newer check is under way
    m_passwordConfigured = configured;
    refresh();
}

FirstRunGuard::Page FirstRunGuard::choosePage() const
{
    // Tests whether an answer exists, not whether it is true: a known "no password" moves on. The
    // dereference further down relies on this test.
    if (!m_passwordConfigured || m_rbac.isLoading())
        return Page::loading;
    if (m_rbac.requiresFirstRunSetup())
        return Page::initialSetup;
    if (*m_passwordConfigured && !OwnerAuthService::sessionUnlocked())
        return Page::ownerUnlock;
    return Page::home;
}

void FirstRunGuard::refresh()
{
    showPage(choosePage());
    if (m_page != Page::home)
        return;
    if (!m_rbac.systemUsers().empty() && m_rbac.activeUser().id == RbacSession::kGuestId)
        QTimer::singleShot(0, this, &FirstRunGuard::fixUpGuest);
    if (!m_updateCheckScheduled) {
        // Set before the timer fires, so further refreshes on the home page do not queue a second
        // check.
        m_updateCheckScheduled = true;
        QTimer::singleShot(0, this, [this] {
            if (m_updateCheck)
                m_updateCheck();
        });
    }
}

void FirstRunGuard::showPage(Page page)
{
    if (page == m_page && m_pageWidget)
        return;
    // The new page is built before the old one is removed.
    QWidget* next = nullptr;
    switch (page) {
    case Page::loading:
        next = loadingPage();
        break;
    case Page::initialSetup:
        next = m_pages.initialSetup();
        break;
    case Page::ownerUnlock:
        next = m_pages.ownerUnlock();
        break;
    case Page::home:
        next = m_pages.home();
        break;
    }
    if (m_pageWidget) {
        layout()->removeWidget(m_pageWidget);
        m_pageWidget->hide();
        // Deferred because the change may have been set off by a control inside the old page,
        // which is still handling its event.
        m_pageWidget->deleteLater();
    }
    m_page = page;
    m_pageWidget = next;
    layout()->addWidget(next);
}

void FirstRunGuard::fixUpGuest()
{
    if (m_rbac.activeUser().id != RbacSession::kGuestId)
        return;  // someone signed in meanwhile
    const std::vector<SystemUser> users = m_rbac.systemUsers();
    if (users.empty())
        return;
    // The queued call may run more than once; the guest test above makes later runs harmless after
    // a user has been set.
    auto owner = std::find_if(users.begin(), users.end(),
                              [](const SystemUser& u) { return u.role.id == SystemRole::kOwnerId; });
    // Pages that follow the users holder (the home page's bell and banner) see the new user.
    m_rbac.setActiveUser(owner != users.end() ? *owner : users.front());
}

}  // namespace kiv
