#pragma once
// The process-wide registry of services keyed by type. A lazy singleton is built by its factory
// at the first lookup and kept; an eager singleton is handed over at registration. Lookups
// return shared ownership, so an instance that is unregistered (the demo-mode gateway swap)
// stays alive for whoever still holds it.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace kiv {

class ServiceLocator {
public:
    template <typename T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> factory)
    {
        Entry entry;
        entry.factory = [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); };
        put(typeid(T), std::move(entry));
    }

    template <typename T>
    void registerSingleton(std::shared_ptr<T> instance)
    {
        Entry entry;
        entry.instance = std::move(instance);
        put(typeid(T), std::move(entry));
    }

    template <typename T>
    bool isRegistered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.count(typeid(T)) > 0;
    }

    template <typename T>
    void unregister()
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(typeid(T));
    }

    // The instance registered for T, built now when it is a lazy singleton not built yet.
    // Throws std::logic_error when T is not registered (a mistake of the caller).
    template <typename T>
    std::shared_ptr<T> getShared()
    {
        return std::static_pointer_cast<T>(resolve(typeid(T)));
    }

    template <typename T>
    T& get()
    {
        return *getShared<T>();
    }

    // Whether a lazy singleton has been built yet (tests use it to check laziness).
    template <typename T>
    bool isBuilt() const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(typeid(T));
        return it != m_entries.end() && it->second.instance != nullptr;
    }

    // Drops every registration (between tests).
    void reset();

private:
    struct Entry {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
    };

    void put(std::type_index key, Entry entry);
    std::shared_ptr<void> resolve(std::type_index key);

    mutable std::recursive_mutex m_mutex;
    std::unordered_map<std::type_index, Entry> m_entries;
};

// The global locator.
ServiceLocator& getIt();

}  // namespace kiv
