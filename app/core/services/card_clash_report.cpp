#include "card_clash_report.h"

#include <QStringList>

namespace kiv {

QString CardClashReport::text() const
{
    QStringList numbers;
    for (std::int64_t p : positions)
        numbers << QString::number(p);
    return QStringLiteral("%1 cards clash with users already on the router (batch %2, position%3 %4)")
        .arg(positions.size())
        .arg(batchId, positions.size() == 1 ? QString() : QStringLiteral("s"), numbers.join(QStringLiteral(", ")));
}

}  // namespace kiv
