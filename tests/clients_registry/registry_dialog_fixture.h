#pragma once
// The free cards and registry settings dialogs over the real holders: the registry holder on the
// test's own database, the users holder, a window to open them on, floating messages recorded.

#include "clients_fixture.h"

#include "core/data/local/finance_database.h"
#include "core/locale/locale_provider.h"
#include "features/accounts/data/approval_service.h"
#include "features/accounts/data/rbac_provider.h"
#include "local_data/card_store_helpers.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"

#include <QApplication>
#include <QDialog>

namespace kiv::test {

class RegistryDialogFixture : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
        rbac->setActiveUser(userWith(SystemRole::kOwnerId));
        window = std::make_unique<QWidget>();
        window->resize(1280, 900);
        window->show();
    }

    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                top->deleteLater();
        settle();
        window.reset();
        settle();
        rbac.reset();
        FloatingMessages::setPresenter({});
        ClientsFixture::TearDown();
    }

    // Cards "<prefix>1"… of one type in stock (or as given), numbered 1…n; their ids.
    std::vector<std::int64_t> cards(const QString& prefix, int n, const QString& type, CardSpec base = {})
    {
        base.batchId = prefix;
        base.profileName = type;
        addCards(db(), cardRun(prefix, n, base));
        std::vector<std::int64_t> ids;
        for (const QString& id : rowTexts(db(), QStringLiteral("SELECT id FROM vouchers WHERE batch_id = ? ORDER BY sequence_number"), {prefix}))
            ids.push_back(id.toLongLong());
        return ids;
    }

    // The open dialog of that key, if any.
    template <typename D>
    D* openDialog(const QString& key)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == key && top->isVisible())
                if (auto* d = qobject_cast<D*>(top))
                    return d;
        return nullptr;
    }

    QStringList messageTexts() { return messageTextsOf(messages); }

    LocaleProvider locale;
    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<QWidget> window;
    std::vector<FloatingMessage> messages;
};

}  // namespace kiv::test
