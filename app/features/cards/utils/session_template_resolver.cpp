/*
 * Matches a live session to its stored card and card template, and turns a template's limits into
 * megabytes and seconds. The caller first builds the two lower-cased lookup tables, then passes
 * them in with the session; the resolver tries weaker and weaker matches and keeps the first
 * template found. Nothing is kept between calls, so a table shows later changes to templates or
 * cards only once it is built again.
 */
#include "session_template_resolver.h"

#include "core/utils/dart_format.h"

namespace kiv {

namespace {

// Blanks, hyphens and underscores do not count in a loose match.
QString reduced(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('_'))
            out.append(c);
    return out;
}

std::optional<CardTemplate> lookUp(const TemplateByName& templates, const QString& key)
{
    return templates.value(key);
}

}  // namespace

// Keys are lower-cased here, so a lookup has to lower-case its side too.
TemplateByName buildTemplateByName(const std::vector<CardTemplate>& templates)
{
    TemplateByName byName;
    for (const CardTemplate& t : templates)
        byName.set(t.cardName.toLower(), t);
    return byName;
}

// Status and sale type are fixed values, not read from the row, so the result says nothing about a
// sale. The batch id fills both the profile id and the batch name.
Voucher voucherFromRecord(const VoucherRecord& row)
{
    Voucher v;
    v.id = QString::number(row.id);
    v.username = row.username;
    v.password = row.hashedPin;
    v.profileId = row.batchId;
    v.profileName = row.profileName;
    v.createdAt = DartDateTime::fromQDateTime(row.generatedAt);
    v.status = VoucherStatus::available;
    v.batchName = row.batchId;
    v.saleType = SaleType::none;
    v.price = row.price;
    v.provisioningEngine = row.provisioningEngine;
    v.sequenceNumber = row.sequenceNumber;
    return v;
}

VoucherByUsername buildVoucherByUsername(const std::vector<VoucherRecord>& rows)
{
    VoucherByUsername byName;
    byName.reserve(qsizetype(rows.size()));
    for (const VoucherRecord& row : rows)
        byName.insert(row.username.toLower(), voucherFromRecord(row));
    return byName;
}

SessionTemplateResolution resolveSessionTemplate(const ActiveSession& session, const TemplateByName& templates,
                                                 const VoucherByUsername& vouchers)
{
    SessionTemplateResolution result;
    const QString profile = session.profile.value_or(QString()).toLower();
    // The two generic names skip only this exact match; they still reach the loose comparison
    // below if the card gives no template.
    if (!profile.isEmpty() && profile != QStringLiteral("hotspot1") && profile != QStringLiteral("default"))
        result.cardTemplate = lookUp(templates, profile);
    // Looked up even when the template is already known, because the result carries the card as
    // well.
    if (const auto it = vouchers.constFind(session.username.toLower()); it != vouchers.constEnd())
        result.voucher = *it;
    if (!result.cardTemplate && result.voucher)
        result.cardTemplate = lookUp(templates, result.voucher->profileName.toLower());
    if (!result.cardTemplate && !profile.isEmpty()) {
        const QString p = reduced(profile);
        // Template order decides between several loose matches. Profile "gold-1gb" reduces to
        // "gold1gb" and matches a card named "Gold 1GB Plus", reduced to "gold1gbplus", since
        // either may be a prefix of the other.
        for (const auto& [key, t] : templates) {
            const QString k = reduced(key);
            if (k == p || k.startsWith(p) || p.startsWith(k)) {
                result.cardTemplate = t;
                break;
            }
        }
    }
    return result;
}

// Case is ignored but only plurals are recognised; "Hours" has no branch and takes the fallback.
std::int64_t secondsPerTimeUnit(const QString& unit)
{
    const QString u = unit.toLower();
    if (u == QStringLiteral("minutes"))
        return 60;
    if (u == QStringLiteral("days"))
        return 86'400;
    if (u == QStringLiteral("weeks"))
        return 604'800;
    if (u == QStringLiteral("months"))
        return 2'592'000;
    return 3'600;
}

// A limit below 1 reads as unlimited in the label, while its numeric field keeps the converted
// zero or negative value. With 5 GB, 1 Days and 24 Hours the label ends in "5GB / 1Days · valid
// 24Hours" and the fields hold 5120 MB and twice 86,400 seconds.
TemplateLimits computeLimitsFromTemplate(const CardTemplate& t)
{
    const QString data = t.dataLimit < 1 ? QStringLiteral("Unlimited Data") : QString::number(t.dataLimit) + t.dataUnit;
    const QString time =
        t.activePeriod < 1 ? QStringLiteral("Unlimited Time") : QString::number(t.activePeriod) + t.activePeriodUnit;
    const QString validity =
        t.totalValidity < 1 ? QStringLiteral("Unlimited") : QString::number(t.totalValidity) + t.validityUnit;

    TemplateLimits limits;
    limits.label = t.cardName + QStringLiteral(" · ") + data + QStringLiteral(" / ") + time + QStringLiteral(" · valid ") + validity;
    const QString unit = t.dataUnit.toUpper();
    const double amount = double(t.dataLimit);
    if (unit == QStringLiteral("KB"))
        limits.dataLimitMb = amount / 1024.0;
    else if (unit == QStringLiteral("GB"))
        limits.dataLimitMb = amount * 1024.0;
    else if (unit == QStringLiteral("TB"))
        limits.dataLimitMb = amount * 1'048'576.0;
    else
        limits.dataLimitMb = amount;
    limits.activePeriodSeconds = t.activePeriod * secondsPerTimeUnit(t.activePeriodUnit);
    limits.validitySeconds = t.totalValidity * secondsPerTimeUnit(t.validityUnit);
    return limits;
}

}  // namespace kiv
