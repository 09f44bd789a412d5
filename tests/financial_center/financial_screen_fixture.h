#pragma once
// The financial centre over the real holders: the money fixture's database and clock (15 June
// 2026 at noon), the registry holder, a started RBAC holder, the language holder, a fresh
// approval service and the floating messages recorded. Users are signed in through the RBAC
// holder, which tells the screens.

#include "clients_registry/clients_fixture.h"

#include "core/locale/locale_provider.h"
#include "core/preview/device_preview.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/financial_center/screens/financial_screen.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

namespace kiv::test {

class FinancialScreenFixture : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        ApprovalService::resetForTests();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }, 10000));
        signIn(userWith(SystemRole::kOwnerId));
    }
    void TearDown() override
    {
        screen.reset();
        host.reset();
        DevicePreview::resetForTests();
        settle();
        FloatingMessages::setPresenter({});
        RbacSession::setDelegateUsername(std::nullopt);
        rbac.reset();
        ClientsFixture::TearDown();
    }

    // The user through the holder; a delegate's name makes it a delegate session.
    void signIn(SystemUser user, std::optional<QString> delegate = std::nullopt)
    {
        RbacSession::setDelegateUsername(std::move(delegate));
        rbac->setActiveUser(std::move(user));
    }
    static SystemUser delegateWith(std::initializer_list<SystemPermission> permissions)
    {
        PermissionSet set;
        for (SystemPermission p : permissions)
            set.insert(p);
        SystemUser u = userWith(QStringLiteral("delegate"), set);
        u.displayName = QStringLiteral("Sara");
        return u;
    }

    // The screen at 1280 × 800, shown, its holders loaded and its first refresh done.
    FinancialScreen* open(FinancialUiUtils::Step sync = {})
    {
        provider();
        registry();
        screen = std::make_unique<FinancialScreen>(FinancialScreen::Services{
            provider(), registry(), *rbac, locale, ApprovalService::instance(), navigator, std::move(sync),
            [this] {
                ++analyticsPushed;
                return new QWidget;
            }});
        screen->resize(1280, 800);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->refreshesDone() == 1; }));
        settle();
        EXPECT_TRUE(waitUntil([&] { return !screen->isRecomputing(); }));
        return screen.get();
    }

    // The visible dialog of this type, if any.
    template <typename D>
    D* openDialog() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(top); d && d->isVisible())
                return d;
        if (screen)
            for (D* d : screen->findChildren<D*>())
                if (d->isVisible())
                    return d;
        return nullptr;
    }
    QStringList messageTexts() const { return messageTextsOf(messages); }

    LocaleProvider locale;
    Navigator navigator;
    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<FinancialScreen> screen;
    std::unique_ptr<QWidget> host;
    std::vector<FloatingMessage> messages;
    int analyticsPushed = 0;
};

}  // namespace kiv::test
