/*
 * Keeps the process-wide table that maps an archived class name to the factory that makes its
 * objects and to its registered ancestor names. Registration writes under an exclusive lock, while
 * lookups share the lock. codingClassChain turns a name into the chain an archive records, always
 * ending in the root class name.
 */
#include "foundation/Coding.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "foundation/NoDestructor.h"

namespace ns {

namespace {

constexpr const char* kRootClassName = "NSObject";

struct Registration {
    CodingFactory factory;
    std::vector<std::string> superclassNames;
};

// A shared_mutex lets many lookups run at once while registration takes it exclusively. The
// transparent std::less<> lets find() take a string_view without building a std::string.
struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, Registration, std::less<>> classes;
};

Registry& registry()
{
    // A function-local static is created on first use, thread-safely, so registering during
    // start-up does not depend on the order of static initialisation.
    static NoDestructor<Registry> instance;
    return *instance;
}

} // namespace

void registerCodingClass(std::string className, CodingFactory factory,
                         std::vector<std::string> superclassNames)
{
    auto& classes = registry();
    std::unique_lock lock(classes.mutex);
    classes.classes.insert_or_assign(std::move(className),
                                     Registration{std::move(factory), std::move(superclassNames)});
}

CodingFactory codingFactoryForClassName(std::string_view className)
{
    auto& classes = registry();
    std::shared_lock lock(classes.mutex);
    auto found = classes.classes.find(className);
    return found == classes.classes.end() ? CodingFactory() : found->second.factory;
}

// Example: "Message" registered with {"Base", "NSObject"} gives {"Message", "Base", "NSObject"}.
// The root name is dropped from the registered list and appended once at the end, so "NSObject"
// alone gives {"NSObject"}.
std::vector<std::string> codingClassChain(std::string_view className)
{
    std::vector<std::string> chain{std::string(className)};
    {
        auto& classes = registry();
        std::shared_lock lock(classes.mutex);
        if (auto found = classes.classes.find(className); found != classes.classes.end()) {
            for (const std::string& superclass : found->second.superclassNames) {
                if (superclass != kRootClassName)
                    chain.push_back(superclass);
            }
        }
    }
    if (className != kRootClassName)
        chain.emplace_back(kRootClassName);
    return chain;
}

} // namespace ns
