#pragma once
// The rows of the live session monitor's table: the session rows of the page shown, then the
// failed-login rows. Keyed by session id ("failed:" + user for a failed login), so a refresh is
// applied as a diff. Each session row's uptime ticks on from the seconds of the last refresh:
// advanceUptime() adds a second to every row and tells the view about the uptime column only;
// a refresh that brings new seconds for a session starts its count anew.

#include "core/models/keyed_rows_model.h"
#include "features/system_management/utils/network_ops_rows.h"

#include <QHash>

#include <optional>
#include <QStringList>

#include <vector>

namespace kiv {

class NetworkOpsSessionModel : public KeyedRowsModel {
    Q_OBJECT
public:
    enum Column { status, serialPin, ip, mac, ap, uptime, cardType, usage, speed, action, columnCount_ };
    // The shown uptime in seconds (session rows); the failed login's attempts (failed rows).
    static constexpr int UptimeRole = Qt::UserRole + 10;
    static constexpr int IsFailedRole = Qt::UserRole + 11;

    struct Row {
        QString key;
        std::optional<NetworkOpsSession> session;
        std::optional<NetworkOpsFailedAuth> failed;
        bool operator==(const Row&) const = default;
    };

    explicit NetworkOpsSessionModel(QObject* parent = nullptr);

    void setRows(const std::vector<NetworkOpsSession>& sessions, const std::vector<NetworkOpsFailedAuth>& failed);
    void advanceUptime();

    const NetworkOpsSession* sessionAt(int row) const;
    const NetworkOpsFailedAuth* failedAt(int row) const;
    std::int64_t shownUptime(int row) const;
    int sessionRows() const { return m_sessionRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The column headings in the current language.
    void setHeaders(QStringList headers);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    std::vector<Row> m_rows;
    int m_sessionRows = 0;
    // Per session id: the seconds of its last refresh and the seconds counted since.
    struct Tick {
        std::int64_t seconds = 0;
        std::int64_t counted = 0;
    };
    QHash<QString, Tick> m_ticks;
};

}  // namespace kiv
