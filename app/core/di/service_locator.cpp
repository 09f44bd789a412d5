#include "service_locator.h"

namespace kiv {

void ServiceLocator::put(std::type_index key, Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_entries[key] = std::move(entry);
}

std::shared_ptr<void> ServiceLocator::resolve(std::type_index key)
{
    // Recursive: a factory resolves its own dependencies through the locator while it runs.
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        throw std::logic_error(std::string("ServiceLocator: nothing registered for ") + key.name());
    if (!it->second.instance) {
        auto factory = it->second.factory;
        std::shared_ptr<void> built = factory();
        // The factory may have registered things itself: look the entry up again.
        it = m_entries.find(key);
        if (it == m_entries.end())
            return built;
        if (!it->second.instance)
            it->second.instance = std::move(built);
    }
    return it->second.instance;
}

void ServiceLocator::reset()
{
    decltype(m_entries) old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_entries);
    }
    // Instances are destroyed outside the lock: their destructors may use the locator.
}

ServiceLocator& getIt()
{
    static ServiceLocator locator;
    return locator;
}

}  // namespace kiv
