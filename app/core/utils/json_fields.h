#pragma once
// Typed reads of the members of a stored JSON object. A member that is absent or null reads as
// nothing; a member of another type fails the read with JsonFormatError, so a damaged record is
// refused as a whole instead of being half read.

#include "dart_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kiv {

class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonFields {
public:
    using Json = nlohmann::ordered_json;

    // Fails unless the value is an object.
    static void requireObject(const Json& value, const char* what);

    static std::optional<QString> string(const Json& object, const char* key);
    // Integers only: a real number such as 8.0 is of another type.
    static std::optional<std::int64_t> integer(const Json& object, const char* key);
    // An integer or a real number.
    static std::optional<double> number(const Json& object, const char* key);
    static std::optional<bool> boolean(const Json& object, const char* key);
    // An ARGB colour stored as an integer; the low 32 bits count.
    static std::optional<std::uint32_t> colour(const Json& object, const char* key);

    static QString requiredString(const Json& object, const char* key);
    static std::int64_t requiredInteger(const Json& object, const char* key);
    static std::uint32_t requiredColour(const Json& object, const char* key);
    // An ISO 8601 text (DartDateTime::parse); a text that does not parse fails the read.
    static std::optional<DartDateTime> date(const Json& object, const char* key);
    static DartDateTime requiredDate(const Json& object, const char* key);

    // A stored list: fails unless the text is a JSON array.
    static Json parseArray(const QString& text, const char* what);

    // A stored list of records (T::fromJson, T::toJson): an empty text is an empty list; a
    // damaged text or record fails the read as a whole.
    template <typename T>
    static std::vector<T> readList(const QString& text, const char* what)
    {
        std::vector<T> out;
        if (text.isEmpty())
            return out;
        for (const Json& item : parseArray(text, what))
            out.push_back(T::fromJson(item));
        return out;
    }
    template <typename T>
    static QString writeList(const std::vector<T>& items)
    {
        Json list = Json::array();
        for (const T& item : items)
            list.push_back(item.toJson());
        return QString::fromStdString(list.dump());
    }

    static Json stringOrNull(const std::optional<QString>& value);
    // The ISO 8601 text, or null.
    static Json dateOrNull(const std::optional<DartDateTime>& value);
};

}  // namespace kiv
