#pragma once
// The shops registry screen alone in a window over the real holders: the registry holder on
// the test's own database (15 June 2026 at noon on the fake clock), the users holder, the
// settings holder, a navigator, the database's watched queries. The sale, free cards and
// settings hooks record their calls; cards are written straight into the cards table.

#include "clients_fixture.h"

#include "core/data/local/finance_database.h"
#include "core/data/local/tables/vouchers_table.h"
#include "core/locale/app_strings.h"
#include "core/theme/app_colors.h"
#include "core/locale/locale_provider.h"
#include "features/accounts/data/rbac_provider.h"
#include "features/clients_registry/models/shop_table_model.h"
#include "features/clients_registry/screens/clients_screen.h"
#include "features/clients_registry/widgets/global_inventory_stream_cell.h"
#include "features/clients_registry/widgets/inventory_box.h"
#include "features/clients_registry/widgets/shop_table_delegates.h"
#include "widgets/unified_top_action_bar.h"
#include "providers/settings_provider.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"
#include "widgets/navigator.h"
#include "widgets/premium_responsive_table.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace kiv::test {

class ClientsScreenFixture : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
        rbac = std::make_unique<RbacProvider>();
        ASSERT_TRUE(waitUntil([&] { return !rbac->isLoading(); }));
        rbac->setActiveUser(userWith(SystemRole::kOwnerId));
        settings = std::make_unique<SettingsProvider>();
    }

    void TearDown() override
    {
        closeScreen();
        settle();
        settings.reset();
        rbac.reset();
        FloatingMessages::setPresenter({});
        ClientsFixture::TearDown();
    }

    // The screen, shown at that size, once its shops and both queries delivered.
    ClientsScreen& screen(QSize size = {1280, 900})
    {
        if (!m_screen) {
            registry();
            ClientsScreenHooks hooks;
            hooks.openSaleDialog = [this](QWidget*, const Shop& shop, std::vector<CardInventorySummary> types) {
                QStringList names;
                for (const CardInventorySummary& t : types)
                    names << t.cardType + QLatin1Char('=') + QString::number(t.price);
                saleCalls.push_back({shop.id, names});
            };
            hooks.openFreeCardsDialog = [this](QWidget*, std::vector<CardInventorySummary> types) {
                freeCardsCalls.push_back(int(types.size()));
            };
            hooks.openSettingsDialog = [this](QWidget*) { ++settingsCalls; };
            m_window = std::make_unique<QWidget>();
            m_window->resize(size);
            m_screen = std::make_unique<ClientsScreen>(
                ClientsScreenServices{registry(), *rbac, *settings, locale, navigator, db(), pick}, std::move(hooks), m_window.get());
            // In a window of that size from the start, as the navigator holds its pages.
            auto* frame = new QVBoxLayout(m_window.get());
            frame->setContentsMargins(0, 0, 0, 0);
            frame->addWidget(m_screen.get());
            m_window->show();
            EXPECT_TRUE(waitUntil([&] { return m_screen->inventoryPanel()->deliveries() >= 1 && holdingsDelivered(); }));
            settle();
            // The header bar is arranged once shown; a window that grew for its first
            // arrangement goes back to its size, as the device preview's frame would hold it.
            m_window->resize(size);
            settle();
        }
        return *m_screen;
    }

    // The screen closes (its window stays until the next screen).
    void closeScreen() { m_screen.reset(); }

    bool holdingsDelivered() { return m_screen->holdingsDeliveries() >= 1; }

    // Cards of a profile: status 0 in stock, 1 with the shop, 2 used; `shop` for status 1.
    std::vector<std::int64_t> addCards(const QString& profile, int count, std::int64_t status = 0,
                                       std::optional<QString> shop = std::nullopt)
    {
        std::vector<VouchersCompanion> cards;
        for (int i = 0; i < count; ++i) {
            VouchersCompanion c = VouchersCompanion::insert(QStringLiteral("b-") + profile,
                                                            QStringLiteral("%1-%2-%3").arg(profile).arg(status).arg(m_serial++),
                                                            QStringLiteral("h"), profile);
            c.status = status;
            c.assignedShopId = shop;
            c.sequenceNumber = m_serial;
            cards.push_back(c);
        }
        return sync(db().run([cards](DbSession& s) {
            std::vector<std::int64_t> ids;
            for (const VouchersCompanion& c : cards)
                ids.push_back(s.insert(c));
            return ids;
        }));
    }

    QStringList rowKeys() { return m_screen->model().keys(); }
    QString cell(const QString& shopId, int column)
    {
        const ShopTableModel& model = m_screen->model();
        return model.index(model.rowOf(shopId), column).data().toString();
    }
    QAbstractButton* action(const char* key) { return findByKey<QAbstractButton>(m_screen->header(), QString::fromLatin1(key)); }

    // Clicks the row's Transact button as a person would.
    void clickTransact(const QString& shopId)
    {
        QTableView* view = m_screen->table()->view();
        const QModelIndex index = m_screen->model().index(m_screen->model().rowOf(shopId), ShopTableModel::action);
        view->scrollTo(index);
        const QRect button = m_screen->transactDelegate()->actionRect(index, QStringLiteral("transact"));
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    }

    LocaleProvider locale;
    Navigator navigator;
    std::unique_ptr<RbacProvider> rbac;
    std::unique_ptr<SettingsProvider> settings;
    CardPicker pick;  // none: the database's
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ClientsScreen> m_screen;
    std::vector<FloatingMessage> messages;
    std::vector<std::pair<QString, QStringList>> saleCalls;
    std::vector<int> freeCardsCalls;
    int settingsCalls = 0;
    int m_serial = 1;
};

}  // namespace kiv::test
