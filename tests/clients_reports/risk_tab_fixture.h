#pragma once
// The Risk & Alerts tab alone in a window over the registry holder (a database of the test's
// own, written through the real repository; 15 June 2026 at noon, the owner signed in).

#include "clients_registry/clients_fixture.h"

#include "core/locale/locale_provider.h"
#include "features/clients_registry/models/inactivity_alerts_model.h"
#include "features/clients_registry/models/risk_table_model.h"
#include "features/clients_registry/screens/tabs/clients_risk_alerts_tab.h"
#include "features/clients_registry/widgets/risk_alerts/inactivity_alerts_panel.h"
#include "features/clients_registry/widgets/risk_alerts/risk_performance_table.h"
#include "features/clients_registry/widgets/risk_alerts/risk_summary_card.h"
#include "support/screen_helpers.h"
#include "widgets/floating_message.h"

#include <QComboBox>
#include <QTableView>

namespace kiv::test {

class RiskTabFixture : public ClientsFixture {
protected:
    void SetUp() override
    {
        ClientsFixture::SetUp();
        FloatingMessages::setPresenter([this](const FloatingMessage& m) { messages.push_back(m); });
    }

    void TearDown() override
    {
        m_tab.reset();
        FloatingMessages::setPresenter({});
        ClientsFixture::TearDown();
    }

    // The tab, shown at that size, after its first refresh.
    ClientsRiskAlertsTab& tab(QSize size = {1280, 900})
    {
        if (!m_tab) {
            registry();
            m_tab = std::make_unique<ClientsRiskAlertsTab>(registry(), locale);
            m_tab->resize(size);
            m_tab->show();
            EXPECT_TRUE(waitUntil([&] { return m_tab->refreshCount() >= 1; }));
        }
        return *m_tab;
    }

    // Waits for the refresh that follows a change of the registry.
    void waitForRefresh(int after)
    {
        EXPECT_TRUE(waitUntil([&] { return m_tab->refreshCount() > after; }));
        settle();
    }

    // A shop as the registry lists it; `lastSeenDaysAgo` below 0: it never traded.
    void putShop(const QString& id, const QString& zone, const QString& address = QStringLiteral("Main St"),
                 int lastSeenDaysAgo = -1)
    {
        std::optional<QDateTime> last;
        if (lastSeenDaysAgo >= 0)
            last = at(2026, 6, 15).addDays(-lastSeenDaysAgo);
        sync(clients().saveShop(Shop({.id = id,
                                      .name = QStringLiteral("Shop ") + id,
                                      .address = address,
                                      .location = zone,
                                      .ownerName = QStringLiteral("Owner"),
                                      .ownerPhone = QStringLiteral("0555"),
                                      .lastTransactionDate = last})));
        if (m_registry)
            EXPECT_TRUE(waitUntil([&] { return findShop(id).has_value(); }));
    }

    QComboBox* filter(const char* key) { return findByKey<QComboBox>(m_tab.get(), QString::fromLatin1(key)); }

    // Picks the filter's entry of that value (a null value: its first, "all" entry).
    void pick(const char* key, const QVariant& value)
    {
        QComboBox* box = filter(key);
        const int index = value.isNull() ? 0 : box->findData(value);
        ASSERT_GE(index, 0) << key;
        box->setCurrentIndex(index);
    }

    QStringList rowKeys() { return m_tab->table()->model().keys(); }
    QString cell(int row, int column)
    {
        const RiskTableModel& model = m_tab->table()->model();
        return model.data(model.index(row, column)).toString();
    }
    QStringList entries(const char* key)
    {
        QStringList texts;
        QComboBox* box = filter(key);
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    QStringList cardNumbers()
    {
        QStringList numbers;
        for (int i = 0; i < 6; ++i)
            numbers << m_tab->summaryCard(i)->numberText();
        return numbers;
    }

    LocaleProvider locale;
    std::unique_ptr<ClientsRiskAlertsTab> m_tab;
    std::vector<FloatingMessage> messages;
};

}  // namespace kiv::test
