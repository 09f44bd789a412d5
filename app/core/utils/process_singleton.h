#pragma once
// The one object of a process-wide service, created on first use; tests drop it so that the
// next test starts with a fresh one.

#include <memory>

namespace kiv {

template <typename T>
class ProcessSingleton {
public:
    static T& instance()
    {
        std::unique_ptr<T>& object = slot();
        if (!object)
            object.reset(new T);
        return *object;
    }
    static void reset() { slot().reset(); }

private:
    static std::unique_ptr<T>& slot()
    {
        static std::unique_ptr<T> object;
        return object;
    }
};

}  // namespace kiv
