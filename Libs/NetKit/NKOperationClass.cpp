/*
 * Keeps a process-wide registry of operation classes and answers questions by walking each class's
 * superclass chain. define() makes a class once per name under the registry mutex. The references
 * it hands out stay valid because classes are never removed. A request filter comes from the
 * nearest class that has one. Status-code and content-type rules come from the nearest class
 * holding its own setting, and they are read and changed under one mutex shared by all classes.
 */
#include "Libs/NetKit/NKOperationClass.h"

#include <deque>
#include <map>

#include "Libs/NetKit/NKURLConnectionOperation.h"
#include "foundation/NoDestructor.h"

namespace {

struct ClassRegistry {
    std::mutex mutex;
    // Classes live for the whole process; operations and clients keep plain references to them.
    std::deque<std::unique_ptr<NKOperationClass>> classes;
    // std::less<> lets classNamed look up a string_view without building a std::string.
    std::map<std::string, const NKOperationClass*, std::less<>> byName;
};

ClassRegistry& registry()
{
    static ns::NoDestructor<ClassRegistry> instance;
    return *instance;
}

} // namespace

const NKOperationClass& NKOperationClass::define(Definition definition)
{
    auto& classes = registry();
    std::lock_guard lock(classes.mutex);
    // A repeated name returns the first class; the new definition, with its factory, filter and
    // sets, is dropped.
    if (auto found = classes.byName.find(definition.name); found != classes.byName.end())
        return *found->second;
    // The name is copied before the definition is moved into the constructor, which takes its
    // name.
    std::string name = definition.name;
    classes.classes.push_back(std::make_unique<NKOperationClass>(std::move(definition)));
    const NKOperationClass* made = classes.classes.back().get();
    classes.byName.emplace(std::move(name), made);
    return *made;
}

const NKOperationClass* NKOperationClass::classNamed(std::string_view name)
{
    auto& classes = registry();
    std::lock_guard lock(classes.mutex);
    auto found = classes.byName.find(name);
    return found == classes.byName.end() ? nullptr : found->second;
}

NKOperationClass::NKOperationClass(Definition definition)
    : m_name(std::move(definition.name)), m_superclass(definition.superclass),
      m_make(std::move(definition.make)),
      m_canProcessRequest(std::move(definition.canProcessRequest)),
      m_statusCodes(std::move(definition.acceptableStatusCodes)),
      m_contentTypes(std::move(definition.acceptableContentTypes))
{}

bool NKOperationClass::isSubclassOfClass(const NKOperationClass& other) const
{
    // The walk starts at this class itself, so every class counts as a subclass of itself.
    for (const NKOperationClass* walk = this; walk; walk = walk->m_superclass) {
        if (walk == &other)
            return true;
    }
    return false;
}

std::shared_ptr<NKURLConnectionOperation>
NKOperationClass::make(const ns::URLRequest& request) const
{
    return m_make ? m_make(request) : nullptr;
}

bool NKOperationClass::canProcessRequest(const ns::URLRequest& request) const
{
    for (const NKOperationClass* walk = this; walk; walk = walk->m_superclass) {
        // The nearest filter wins and is called with *this, not with the class that defined it, so
        // an inherited rule can tell which subclass is asking.
        if (walk->m_canProcessRequest)
            return walk->m_canProcessRequest(*this, request);
    }
    return false;
}

std::mutex& NKOperationClass::setsMutex()
{
    static ns::NoDestructor<std::mutex> mutex;
    return *mutex;
}

namespace {

// The nearest class's own value of a per-class setting (under the sets mutex).
template <class Value, class Member>
std::optional<Value> inherited(const NKOperationClass* start, Member member)
{
    for (const NKOperationClass* walk = start; walk; walk = walk->superclass()) {
        // `own` is the outer optional: a class with its own setting stops the walk even when that
        // setting is "any" (inner none), and then none is returned.
        if (const auto& own = member(*walk))
            return *own;
    }
    return std::nullopt;
}

} // namespace

std::optional<NKOperationClass::StatusCodes> NKOperationClass::acceptableStatusCodes() const
{
    std::lock_guard lock(setsMutex());
    return inherited<StatusCodes>(
        this, [](const NKOperationClass& c) -> const auto& { return c.m_statusCodes; });
}

void NKOperationClass::addAcceptableStatusCodes(const StatusCodes& codes) const
{
    std::lock_guard lock(setsMutex());
    // Example: the superclass has {200} and this class has no setting of its own; adding {201}
    // gives this class its own {200, 201} while the superclass keeps {200}. If the nearest setting
    // is "any", the result is just `codes`.
    StatusCodes grown =
        inherited<StatusCodes>(
            this, [](const NKOperationClass& c) -> const auto& { return c.m_statusCodes; })
            .value_or(StatusCodes());
    grown.insert(codes.begin(), codes.end());
    m_statusCodes = std::optional<StatusCodes>(std::move(grown));
}

bool NKOperationClass::acceptsStatusCode(int code) const
{
    std::lock_guard lock(setsMutex());
    for (const NKOperationClass* walk = this; walk; walk = walk->superclass()) {
        if (const auto& own = walk->m_statusCodes)
            return !*own || (*own)->contains(code);
    }
    // No class in the chain has a setting, so any code is accepted.
    return true;
}

bool NKOperationClass::acceptsContentType(const std::string& type) const
{
    std::lock_guard lock(setsMutex());
    for (const NKOperationClass* walk = this; walk; walk = walk->superclass()) {
        if (const auto& own = walk->m_contentTypes)
            return !*own || (*own)->contains(type);
    }
    return true;
}

std::optional<NKOperationClass::ContentTypes> NKOperationClass::acceptableContentTypes() const
{
    std::lock_guard lock(setsMutex());
    return inherited<ContentTypes>(
        this, [](const NKOperationClass& c) -> const auto& { return c.m_contentTypes; });
}

void NKOperationClass::addAcceptableContentTypes(const ContentTypes& types) const
{
    std::lock_guard lock(setsMutex());
    // As with status codes: the nearest set plus `types` becomes this class's own, and
    // superclasses are left unchanged.
    ContentTypes grown =
        inherited<ContentTypes>(
            this, [](const NKOperationClass& c) -> const auto& { return c.m_contentTypes; })
            .value_or(ContentTypes());
    grown.insert(types.begin(), types.end());
    m_contentTypes = std::optional<ContentTypes>(std::move(grown));
}
