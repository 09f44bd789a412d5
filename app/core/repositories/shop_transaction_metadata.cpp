/*
 * Turns the metadata fields of a transaction into JSON text and back. Both writers end in one
 * function, which adds the keys to an ordered object so that they come out in that order; they
 * differ only in how empty per-type counts are treated. Reading starts from the defaults and
 * overwrites a field only when the text holds a usable value for it, so bad input costs single
 * fields and not the whole transaction. Amounts are rounded when written, not when read.
 */
#include "shop_transaction_metadata.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kiv {

namespace {

using Json = nlohmann::ordered_json;

// Drops the fraction toward zero and clamps to the 64-bit range: 3.9 gives 3, -3.9 gives -3 and
// 1e30 gives the largest value.
std::int64_t countFromNumber(const Json& value)
{
    // Integers stay off the double path, which would lose digits above 2^53. Only an unsigned
    // value can be too large here, so only that one is clamped.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(value.get<std::uint64_t>(),
                                                                                   std::numeric_limits<std::int64_t>::max()))
                                          : value.get<std::int64_t>();
    const double d = std::trunc(value.get<double>());
    // The limit is 2^63, one more than the largest int64. Casting a double outside the range is
    // undefined, so both ends are tested before the cast.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

Json countsObject(const CardCounts& counts)
{
    // Starts as an object, so that empty counts are written as {} and not as null.
    Json object = Json::object();
    for (const auto& [key, count] : counts)
        object[std::to_string(key)] = count;
    return object;
}

Json countsObject(const KivCounts& counts)
{
    Json object = Json::object();
    for (const auto& [key, count] : counts)
        object[key.toStdString()] = count;
    return object;
}

Json amountOrNull(const std::optional<double>& amount)
{
    return amount ? Json(roundToCents(*amount)) : Json(nullptr);
}

QString write(const ShopTransactionMetadata& m, bool kivCountsWhenEmpty)
{
    Json object = Json::object();
    object["cardCounts"] = countsObject(m.cardCounts);
    // Proposed counts that are given but empty are still written, as {}, and so read back as
    // different from no proposal.
    if (m.proposedCardCounts)
        object["proposedCardCounts"] = countsObject(*m.proposedCardCounts);
    object["proposedTotalAmount"] = amountOrNull(m.proposedTotalAmount);
    object["proposedAmountReceived"] = amountOrNull(m.proposedAmountReceived);
    object["adjustmentStatus"] = m.adjustmentStatus.toStdString();
    if (m.kivCounts && (kivCountsWhenEmpty || !m.kivCounts->empty()))
        object["kivCounts"] = countsObject(*m.kivCounts);
    if (m.proposedKivCounts)
        object["proposedKivCounts"] = countsObject(*m.proposedKivCounts);
    return QString::fromStdString(object.dump());
}

// A decimal integer key ("500", "-1"); nothing for any other text.
std::optional<std::int64_t> integerKey(const std::string& key)
{
    // Blanks around the digits are accepted; "5.5" or a number beyond 64 bits leaves ok false.
    bool ok = false;
    const std::int64_t value = QString::fromStdString(key).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Reads one member; `present` is false when it is absent or null.
struct Member {
    // Points into the parsed object, so it is valid only while that object lives.
    const Json* value = nullptr;
    bool present() const { return value && !value->is_null(); }
};

Member member(const Json& object, const char* key)
{
    auto it = object.find(key);
    return Member{it == object.end() ? nullptr : &*it};
}

// Entries with a key that is no integer or a value that is no number are skipped.
CardCounts readCardCounts(const Json& object)
{
    // Skipped entries are not reported as malformed: {"500":2,"x":1} simply gives 500 → 2.
    CardCounts counts;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto key = integerKey(it.key());
        if (key && it.value().is_number())
            counts.set(*key, countFromNumber(it.value()));
    }
    return counts;
}

// Every value must be a number; nothing when one is not.
std::optional<KivCounts> readKivCounts(const Json& object)
{
    // One bad value rejects the whole map, so {"Gold":3,"Silver":"2"} gives nothing. An empty
    // object gives empty counts, not nothing.
    KivCounts counts;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().is_number())
            return std::nullopt;
        counts.set(QString::fromStdString(it.key()), countFromNumber(it.value()));
    }
    return counts;
}

}  // namespace

double roundToCents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

// Takes the amounts over as they are; rounding waits until the text is written.
ShopTransactionMetadata ShopTransactionMetadata::of(const ShopTransaction& t)
{
    ShopTransactionMetadata m;
    m.cardCounts = t.cardCounts;
    m.proposedCardCounts = t.proposedCardCounts;
    m.proposedTotalAmount = t.proposedTotalAmount;
    m.proposedAmountReceived = t.proposedAmountReceived;
    m.adjustmentStatus = t.adjustmentStatus;
    m.kivCounts = t.kivCounts;
    m.proposedKivCounts = t.proposedKivCounts;
    return m;
}

// Empty kivCounts are left out here, so they read back as absent.
QString ShopTransactionMetadata::toJsonText() const
{
    return write(*this, false);
}

// With 500 → 3 and an empty map the text is
// {"cardCounts":{"500":3},"proposedTotalAmount":null,"proposedAmountReceived":null,"adjustmentStatus":"none","kivCounts":{}}.
QString ShopTransactionMetadata::forCardMove(const CardCounts& cardCounts, const std::optional<KivCounts>& kivCounts)
{
    ShopTransactionMetadata m;
    m.cardCounts = cardCounts;
    m.kivCounts = kivCounts;
    return write(m, true);
}

ShopTransactionMetadata ShopTransactionMetadata::fromJsonText(const QString& text, QStringList* malformed)
{
    ShopTransactionMetadata m;
    // With exceptions turned off, text that does not parse gives a discarded value instead of a
    // throw.
    const Json object = Json::parse(text.toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return m;
    const auto note = [malformed](const char* key) {
        if (malformed)
            malformed->append(QString::fromLatin1(key));
    };

    if (const Member v = member(object, "cardCounts"); v.present()) {
        if (v.value->is_object())
            m.cardCounts = readCardCounts(*v.value);
        else
            note("cardCounts");
    }
    if (const Member v = member(object, "proposedCardCounts"); v.present()) {
        if (v.value->is_object())
            m.proposedCardCounts = readCardCounts(*v.value);
        else
            note("proposedCardCounts");
    }
    // The pairs point at the fields of m, so one body fills both. A null leaves the field empty
    // without a note.
    for (auto [key, field] : {std::pair{"proposedTotalAmount", &m.proposedTotalAmount},
                              std::pair{"proposedAmountReceived", &m.proposedAmountReceived}}) {
        if (const Member v = member(object, key); v.present()) {
            if (v.value->is_number())
                *field = v.value->get<double>();
            else
                note(key);
        }
    }
    if (const Member v = member(object, "adjustmentStatus"); v.present()) {
        if (v.value->is_string())
            m.adjustmentStatus = QString::fromStdString(v.value->get<std::string>());
        else
            note("adjustmentStatus");
    }
    for (auto [key, field] : {std::pair{"kivCounts", &m.kivCounts}, std::pair{"proposedKivCounts", &m.proposedKivCounts}}) {
        if (const Member v = member(object, key); v.present()) {
            // A value that is no object and a map with a bad value end alike: the field stays
            // empty and its key is noted.
            std::optional<KivCounts> counts = v.value->is_object() ? readKivCounts(*v.value) : std::nullopt;
            if (counts)
                *field = std::move(counts);
            else
                note(key);
        }
    }
    return m;
}

}  // namespace kiv
