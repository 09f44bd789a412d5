/*
 * Checks a rate limit text and builds the limitation body from it; the builder runs the check
 * first, so a malformed rate throws before any field is written and both halves of the later split
 * exist.
 */
#include "mikrotik_radius_calculator.h"

#include <QRegularExpression>

#include <stdexcept>

namespace kiv {

QString MikroTikRadiusCalculator::validateRateLimit(const QString& rateLimit)
{
    // The numbers have no upper bound and may be zero: "0/0" passes, while "10M" and "10M / 5M" do
    // not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+[kMG]?/[0-9]+[kMG]?$"));
    const QString trimmed = rateLimit.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw std::invalid_argument((QStringLiteral("Invalid MikroTik rate-limit format: \"") + rateLimit +
                                     QStringLiteral("\". Expected format: \"10M/5M\" (download/upload in kbit, "
                                                    "Mbit or Gbit)."))
                                        .toStdString());
    return trimmed;
}

RouterRow MikroTikRadiusCalculator::buildUserManagerLimitationPayload(std::int64_t downloadLimit, const QString& name,
                                                                      const QString& rateLimit,
                                                                      std::optional<std::int64_t> uptimeLimitSeconds,
                                                                      std::int64_t uploadLimit)
{
    const QString checked = validateRateLimit(rateLimit);
    RouterRow body = RouterRow::object();
    body["name"] = name.toStdString();
    // "10M/5M" gives tx "10M" and rx "5M": the router sends what the user downloads.
    body["rate-limit-tx"] = checked.section(QLatin1Char('/'), 0, 0).toStdString();
    body["rate-limit-rx"] = checked.section(QLatin1Char('/'), 1, 1).toStdString();
    if (downloadLimit > 0)
        body["download-limit"] = std::to_string(downloadLimit);
    if (uploadLimit > 0)
        body["upload-limit"] = std::to_string(uploadLimit);
    // A given 0 is still written, as "0s", unlike the two volume limits above.
    if (uptimeLimitSeconds)
        body["uptime-limit"] = std::to_string(*uptimeLimitSeconds) + "s";
    return body;
}

}  // namespace kiv
