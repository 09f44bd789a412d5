#pragma once
// Decides what the home route shows: a loading page until the owner-password check and the users
// have loaded, the first-run set-up while no system user exists, the owner unlock page while an
// owner password is set (or the secure store cannot be read) and the console is locked, and the
// home screen otherwise. On the way home it makes the owner (else the first user) the active user
// in place of the guest, after the current frame, and starts the update check once in its life.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kiv {

class OwnerAuthService;
class RbacProvider;

class FirstRunGuard : public QWidget {
    Q_OBJECT
public:
    enum class Page { loading, initialSetup, ownerUnlock, home };

    struct Pages {
        std::function<QWidget*()> initialSetup;
        std::function<QWidget*()> ownerUnlock;
        std::function<QWidget*()> home;
    };

    // `ownerAuth` tells when the console is unlocked.
    FirstRunGuard(RbacProvider& rbac, OwnerAuthService& ownerAuth, Pages pages, std::function<void()> updateCheck,
                  QWidget* parent = nullptr);

    Page page() const { return m_page; }
    QWidget* pageWidget() const { return m_pageWidget; }

private:
    QCoro::Task<void> check();
    void refresh();
    Page choosePage() const;
    void showPage(Page page);
    void fixUpGuest();

    RbacProvider& m_rbac;
    Pages m_pages;
    std::function<void()> m_updateCheck;
    // Unknown until the first check has answered.
    std::optional<bool> m_passwordConfigured;
    int m_checksStarted = 0;
    bool m_updateCheckScheduled = false;
    Page m_page = Page::loading;
    QPointer<QWidget> m_pageWidget;
};

}  // namespace kiv
