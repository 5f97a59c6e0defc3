/*
 * Keeps one process-wide table of factories by class name and one of class names by C++ type, both
 * behind a single mutex. registerClass and recordClassName fill them; make, classExists, nameOf
 * and classNames read them. A name registered with an empty Factory counts as existing but makes
 * nothing.
 */
#include "uikit/ClassRegistry.h"

#include <map>
#include <mutex>
#include <typeindex>

#include "foundation/NoDestructor.h"

namespace ui {

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent comparator lets find take a string_view directly, without first building a
    // std::string.
    std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
    std::map<std::type_index, std::string> namesByType;
};

Registry& registry()
{
    // Built on first use, so registrations run from other files' static initializers find the
    // table ready whatever their order; NoDestructor keeps it from being destroyed at exit.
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

void ClassRegistry::recordClassName(const std::type_info& type, const char* name)
{
    std::lock_guard lock(registry().mutex);
    registry().namesByType[std::type_index(type)] = name;
}

std::string ClassRegistry::nameOf(const std::type_info& type)
{
    std::lock_guard lock(registry().mutex);
    auto found = registry().namesByType.find(std::type_index(type));
    // A type that never went through recordClassName answers an empty string.
    return found == registry().namesByType.end() ? std::string() : found->second;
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
