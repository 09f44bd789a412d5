/*
 * Turns named fields of a JSON object into Qt and C++ values, or throws an error that names the
 * field. The constructor checks once that the payload is an object. Readers of required fields go
 * through field(), then check the JSON type before they convert; flagOrFalse() does its own lookup
 * because absence is a valid answer there. Whole numbers, whether single, in a list or in a map,
 * share one template for the range check. The object keeps only a reference, so the payload must
 * outlive it.
 */
#include "approval_payload.h"

#include <cmath>
#include <limits>
#include <string>

namespace kiv {

namespace {

[[noreturn]] void fail(const std::string& name, const char* what)
{
    throw ApprovalPayloadError("Payload field \"" + name + "\" " + what);
}

// A whole JSON number within [lo, hi]; `name` names the field in the error.
template <typename T>
T wholeNumber(const nlohmann::ordered_json& value, const std::string& name)
{
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    // Unsigned comes first because is_number_integer() is also true for unsigned values: 2^63 read
    // as int64 would turn negative and pass the range check below.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(hi))
            fail(name, "is out of range.");
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < static_cast<std::int64_t>(lo) || v > static_cast<std::int64_t>(hi))
            fail(name, "is out of range.");
        return static_cast<T>(v);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // A fraction is refused, not rounded: 3.0 gives 3, while 3.5 fails.
        if (!std::isfinite(v) || std::trunc(v) != v)
            fail(name, "must be a whole number.");
        // hi + 1 as a double is 2^63 for int64 (which does not fit) and exact for int.
        if (v < static_cast<double>(lo) || v >= static_cast<double>(hi) + 1.0)
            fail(name, "is out of range.");
        // Casting a double that does not fit the integer type is undefined behaviour, so the cast
        // must stay behind the range check.
        return static_cast<T>(v);
    }
    fail(name, "must be a whole number.");
}

}  // namespace

ApprovalPayload::ApprovalPayload(const Json& payload) : m_payload(payload)
{
    if (!m_payload.is_object())
        throw ApprovalPayloadError("The request's payload is not an object.");
}

// Returns a reference into the payload, not a copy. Null counts as missing, so the callers' type
// checks never meet it.
const ApprovalPayload::Json& ApprovalPayload::field(const char* key) const
{
    const auto it = m_payload.find(key);
    if (it == m_payload.end() || it->is_null())
        fail(key, "is missing.");
    return *it;
}

QString ApprovalPayload::text(const char* key) const
{
    const Json& v = field(key);
    if (!v.is_string())
        fail(key, "must be a text.");
    return QString::fromStdString(v.get<std::string>());
}

std::int64_t ApprovalPayload::integer(const char* key) const { return wholeNumber<std::int64_t>(field(key), key); }

double ApprovalPayload::amount(const char* key) const
{
    const Json& v = field(key);
    if (!v.is_number())
        fail(key, "must be a number.");
    const double d = v.get<double>();
    if (!std::isfinite(d))
        fail(key, "must be a finite number.");
    return d;
}

bool ApprovalPayload::flagOrFalse(const char* key) const
{
    const auto it = m_payload.find(key);
    if (it == m_payload.end() || it->is_null())
        return false;
    // A value that is present must be a real boolean; 0, 1 or the text "true" is not converted.
    if (!it->is_boolean())
        fail(key, "must be true or false.");
    return it->get<bool>();
}

std::vector<std::int64_t> ApprovalPayload::integers(const char* key) const
{
    const Json& v = field(key);
    if (!v.is_array())
        fail(key, "must be a list.");
    std::vector<std::int64_t> out;
    out.reserve(v.size());
    // The index becomes part of the name, so a bad second entry of "ids" is reported as "ids[1]".
    for (std::size_t i = 0; i < v.size(); ++i)
        out.push_back(wholeNumber<std::int64_t>(v[i], std::string(key) + "[" + std::to_string(i) + "]"));
    return out;
}

CardBreakdown ApprovalPayload::counts(const char* key) const
{
    const Json& v = field(key);
    if (!v.is_object())
        fail(key, "must be a map of card profiles to counts.");
    CardBreakdown out;
    // ordered_json iterates in insertion order, which keeps the pairs in the payload's order.
    for (const auto& [profile, count] : v.items())
        out.emplace_back(QString::fromStdString(profile),
                         wholeNumber<int>(count, std::string(key) + "." + profile));
    return out;
}

}  // namespace kiv
