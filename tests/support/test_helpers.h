#pragma once
// Small helpers shared by the tests.

#include <QCoro/QCoroTask>
#include <QMutex>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace kiv::test {

// Runs a coroutine to its end on a nested event loop and returns its value (or rethrows).
// QCoro's waitFor alone never returns when the coroutine throws, so the error is carried out here.
template <typename T>
T sync(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<void> t, std::exception_ptr& e) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
                e = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> t, std::optional<T>& r, std::exception_ptr& e) -> QCoro::Task<void> {
            try {
                r.emplace(co_await std::move(t));
            } catch (...) {
                e = std::current_exception();
            }
        }(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Captures the debug log lines while it lives. Its constructor and destructor live in
// test_helpers.cpp, so that this header, which most tests include, does not pull in the debug log.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& text) const
    {
        const QStringList all = lines();
        for (const QString& l : all)
            if (l.contains(text))
                return true;
        return false;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    std::function<void(const QString& line)> m_previous;
};

}  // namespace kiv::test
