#pragma once
// The quota watchdog's kick log as the watchdog log panel lists it: the entries of one kind (or
// all), newest first, keyed by the entry itself so that a replaced entry (a block turned
// unblocked) changes its row in place. Follows the watchdog's changed().

#include "core/models/keyed_rows_model.h"
#include "core/services/watchdog_kick.h"

#include <QPointer>

#include <QStringList>

#include <vector>

namespace kiv {

class QuotaWatchdogService;

class WatchdogLogModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { timestamp, eventType, username, deviceMac, detail, action, columnCount_ };

    explicit WatchdogLogModel(QuotaWatchdogService& watchdog, QObject* parent = nullptr);

    // "" for every kind; else the kind compared exactly.
    void setKindFilter(const QString& kind);
    const QString& kindFilter() const { return m_kind; }
    int totalEntries() const { return m_total; }
    WatchdogKickRef entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The column headings in the current language.
    void setHeaders(QStringList headers);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static bool passes(const WatchdogKick& entry, const QString& kind) { return kind.isEmpty() || entry.reason == kind; }

signals:
    void changed();

private:
    QStringList m_headers;
    void reload();

    QPointer<QuotaWatchdogService> m_watchdog;
    QString m_kind;
    std::vector<WatchdogKickRef> m_rows;
    int m_total = 0;
};

}  // namespace kiv
