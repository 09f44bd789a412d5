#pragma once
// A query that reads again, on the database thread, whenever one of the tables it reads is
// updated, and delivers each result by signal on the UI thread. The first run starts with the
// object and is always delivered later through the event loop, never inside the constructor.
// A rolled-back transaction announces nothing, so it causes no delivery.
//
//     auto* shops = new WatchedQuery<std::vector<ShopRecord>>(db, {"shops"}, [](DbSession& s) {
//         return s.select<ShopRecord>("SELECT * FROM shops WHERE is_archived = 0 ORDER BY name");
//     }, this);
//     shops->onResult(this, [this](const std::vector<ShopRecord>& rows) { show(rows); });

#include "db_session.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv {

class AppDatabase;

class WatchedQueryBase : public QObject {
    Q_OBJECT
public:
    ~WatchedQueryBase() override;

    const QSet<QString>& tables() const { return m_tables; }
    // False once the database is closed.
    bool isActive() const { return m_active; }

signals:
    // A new result is ready (read it from the derived class).
    void resultReady();
    void failed(const QString& message);

protected:
    WatchedQueryBase(AppDatabase& db, QSet<QString> tables, QObject* parent);

    // One run: the job for the database thread and what to do with its result on this thread.
    struct Run {
        DbJob job;
        std::function<void()> deliver;
    };
    virtual Run prepareRun() = 0;

private:
    void onTablesUpdated(const QSet<QString>& tables);
    void runNow();

    QPointer<AppDatabase> m_db;
    QSet<QString> m_tables;
    bool m_active = true;
    bool m_running = false;
    bool m_dirty = false;
};

template <typename T>
class WatchedQuery : public WatchedQueryBase {
public:
    using Query = std::function<T(DbSession&)>;

    WatchedQuery(AppDatabase& db, QSet<QString> tables, Query query, QObject* parent = nullptr)
        : WatchedQueryBase(db, std::move(tables), parent), m_query(std::make_shared<Query>(std::move(query)))
    {
    }

    // The last result delivered, none before the first.
    const std::optional<T>& latest() const { return m_latest; }

    // Calls `fn(result)` on every delivery while `receiver` lives.
    template <typename Fn>
    QMetaObject::Connection onResult(QObject* receiver, Fn fn)
    {
        return QObject::connect(this, &WatchedQueryBase::resultReady, receiver,
                                [this, fn = std::move(fn)] { fn(*m_latest); });
    }

protected:
    Run prepareRun() override
    {
        auto slot = std::make_shared<std::optional<T>>();
        return Run{[query = m_query, slot](DbSession& s) { slot->emplace((*query)(s)); },
                   [this, slot] {
                       m_latest = std::move(*slot);
                       emit resultReady();
                   }};
    }

private:
    std::shared_ptr<Query> m_query;
    std::optional<T> m_latest;
};

// Each row of `rows` mapped to an item; `map` answers an item, or an optional item where a row
// may be left out.
template <typename T, typename Rows, typename Map>
std::vector<T> mapRows(const Rows& rows, const Map& map)
{
    std::vector<T> items;
    if constexpr (requires { rows.size(); })
        items.reserve(rows.size());
    for (const auto& row : rows) {
        if constexpr (std::is_constructible_v<bool, decltype(map(row))>) {
            if (auto item = map(row))
                items.push_back(std::move(*item));
        } else {
            items.push_back(map(row));
        }
    }
    return items;
}

// A watched read of rows (`rows(DbSession&)` answers a list) mapped item by item on the database
// thread (see mapRows).
template <typename T, typename Rows, typename Map>
WatchedQuery<std::vector<T>>* watchMapped(AppDatabase& db, QSet<QString> tables, Rows rows, Map map, QObject* parent)
{
    return new WatchedQuery<std::vector<T>>(
        db, std::move(tables), [rows, map](DbSession& s) { return mapRows<T>(rows(s), map); }, parent);
}

}  // namespace kiv
