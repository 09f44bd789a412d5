#pragma once
// One field of an insert type: absent (the insert leaves the column to its default, an update
// leaves the stored value) or present with a value. A nullable column uses Value<std::optional<T>>,
// so "present with null" is spelled `= std::nullopt`.

#include <concepts>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kiv {

template <typename T>
class Value {
public:
    using value_type = T;

    Value() = default;
    template <typename U>
        requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
    Value(U&& value) : m_present(true), m_value(std::forward<U>(value))
    {
    }

    static Value absent() { return Value(); }

    bool present() const { return m_present; }
    const T& value() const
    {
        if (!m_present)
            throw std::logic_error("Value is absent");
        return m_value;
    }

    bool operator==(const Value& other) const = default;

private:
    bool m_present = false;
    T m_value{};
};

}  // namespace kiv
