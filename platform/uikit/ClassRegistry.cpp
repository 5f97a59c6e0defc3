#include "uikit/ClassRegistry.h"

#include <map>
#include <mutex>

#include "foundation/NoDestructor.h"

namespace ui {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
};

Registry& registry()
{
    static ns::NoDestructor<Registry> instance;
    return *instance;
}

} // namespace

void ClassRegistry::registerClass(std::string name, Factory factory)
{
    std::lock_guard lock(registry().mutex);
    registry().factories[std::move(name)] = std::move(factory);
}

bool ClassRegistry::classExists(std::string_view name)
{
    std::lock_guard lock(registry().mutex);
    return registry().factories.find(name) != registry().factories.end();
}

std::shared_ptr<ns::Object> ClassRegistry::make(std::string_view name)
{
    Factory factory;
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().factories.find(name);
        if (found == registry().factories.end())
            return nullptr;
        factory = found->second;
    }
    // Made outside the lock: a constructor may itself look classes up.
    return factory ? factory() : nullptr;
}

std::vector<std::string> ClassRegistry::classNames()
{
    std::lock_guard lock(registry().mutex);
    std::vector<std::string> names;
    for (const auto& [name, factory] : registry().factories)
        names.push_back(name);
    return names;
}

} // namespace ui
