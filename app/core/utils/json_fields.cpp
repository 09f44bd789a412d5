/*
 * Reads typed members out of a JSON object and writes optional values back. Each read starts at
 * member(), which treats absent and null alike; the optional readers then check the type and throw
 * through wrongType(). colour() builds on integer() and date() on string(), so they inherit those
 * checks. The required readers call their optional counterpart and turn an empty result into
 * missing().
 */
#include "json_fields.h"

#include <string>

namespace kiv {

namespace {

using Json = JsonFields::Json;

// The pointer refers into `object` and holds only while that stays alive and unchanged. On a value
// that is not an object, find() yields end(), so every member seems absent; requireObject() is
// what tells the two cases apart.
const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw JsonFormatError(std::string("\"") + key + "\" is not " + expected);
}

// Being noreturn, it lets the required readers end on this call without a return statement.
[[noreturn]] void missing(const char* key)
{
    throw JsonFormatError(std::string("\"") + key + "\" is missing");
}

}  // namespace

void JsonFields::requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        throw JsonFormatError(std::string(what) + " is not a JSON object");
}

std::optional<QString> JsonFields::string(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<std::int64_t> JsonFields::integer(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    // The parser stores integers without a minus sign as unsigned, so most values take this branch
    // and negative ones go on to the signed read.
    if (v->is_number_unsigned())
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    if (!v->is_number_integer())
        wrongType(key, "an integer");
    return v->get<std::int64_t>();
}

std::optional<double> JsonFields::number(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongType(key, "a number");
    return v->get<double>();
}

std::optional<bool> JsonFields::boolean(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongType(key, "true or false");
    return v->get<bool>();
}

std::optional<std::uint32_t> JsonFields::colour(const Json& object, const char* key)
{
    const auto v = integer(object, key);
    if (!v)
        return std::nullopt;
    // Also accepts a colour saved as a signed 32-bit number: -16777216 becomes 0xFF000000. Going
    // through the unsigned type keeps the bit pattern.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v) & 0xFFFFFFFFu);
}

QString JsonFields::requiredString(const Json& object, const char* key)
{
    if (auto v = string(object, key))
        return *v;
    missing(key);
}

std::int64_t JsonFields::requiredInteger(const Json& object, const char* key)
{
    if (auto v = integer(object, key))
        return *v;
    missing(key);
}

std::uint32_t JsonFields::requiredColour(const Json& object, const char* key)
{
    if (auto v = colour(object, key))
        return *v;
    missing(key);
}

std::optional<DartDateTime> JsonFields::date(const Json& object, const char* key)
{
    const auto text = string(object, key);
    if (!text)
        return std::nullopt;
    // Absent and malformed differ: no text returned nothing above, while a text that does not
    // parse throws.
    auto parsed = DartDateTime::parse(*text);
    if (!parsed)
        wrongType(key, "an ISO 8601 date");
    return parsed;
}

DartDateTime JsonFields::requiredDate(const Json& object, const char* key)
{
    if (auto v = date(object, key))
        return *v;
    missing(key);
}

Json JsonFields::parseArray(const QString& text, const char* what)
{
    // With exceptions switched off, broken text comes back as a discarded value, so bad syntax and
    // a wrong top-level type end in the same JsonFormatError.
    Json list = Json::parse(text.toStdString(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        throw JsonFormatError(std::string(what) + " is not a JSON array");
    return list;
}

Json JsonFields::stringOrNull(const std::optional<QString>& value)
{
    // Both branches are spelled out as Json because the conditional operator needs one common
    // type.
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json JsonFields::dateOrNull(const std::optional<DartDateTime>& value)
{
    // Writes the form that date() reads back, with microseconds and the UTC mark kept.
    return value ? Json(value->toIso8601String().toStdString()) : Json(nullptr);
}

}  // namespace kiv
