/*
 * Keeps the process-wide class table. Descriptions, often registered during static initialisation,
 * become class and metaclass pairs on first lookup: the superclass is made first, each builder
 * runs, and only then is the class published. classOf maps an object to its class through its
 * runtime record or its className(), and makes an implicit subclass for names nobody described.
 * Each Class guards its methods, properties, protocols and factory with its own reader/writer
 * mutex, and Method reads and swaps its implementation under its owner's mutex. ensureInitialized
 * runs +initialize once per class, superclasses first, across threads.
 */
#include "runtime/Class.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/ObjectRecord.h"
#include "runtime/Protocol.h"

namespace rt {

namespace detail {
// RootClasses.cpp: NSObject, NSProxy and the protocol NSObject.
void describeRootClasses();
// FoundationClasses.cpp: NSCache, NSURLConnection and their delegates' protocols.
void describeFoundationClasses();
} // namespace detail

// MARK: The class table

class ClassRegistry {
public:
    // A function-local static is made on first use, so descriptions registered from other files'
    // static initialisers find it ready.
    static ClassRegistry& shared()
    {
        static ns::NoDestructor<ClassRegistry> instance;
        return *instance;
    }

    void addDescription(std::string name, ClassOptions options, detail::CppType type,
                        Class::Factory factory, std::function<void(Class&)> build)
    {
        std::lock_guard lock(m_descriptionMutex);
        // Repeated descriptions of one name merge. The first non-empty C++ type, superclass and
        // factory win, while every builder is appended and all of them run when the class is made.
        auto [found, inserted] = m_descriptions.try_emplace(name);
        Description& description = found->second;
        if (inserted) {
            description.name = name;
            description.options = std::move(options);
            description.type = type;
        } else {
            if (!description.type.type)
                description.type = type;
            if (!description.options.superclass)
                description.options.superclass = std::move(options.superclass);
        }
        if (factory && !description.factory)
            description.factory = std::move(factory);
        if (build)
            description.builders.push_back(std::move(build));
    }

    Class* find(std::string_view name)
    {
        // Only the published table is read here; classes still being built are not visible.
        std::shared_lock lock(m_tableMutex);
        auto found = m_classes.find(name);
        return found == m_classes.end() ? nullptr : found->second.get();
    }

    /// The class `name`, made from its description when needed; null when nobody described it.
    Class* lookup(std::string_view name)
    {
        // Root and Foundation classes are described on the first lookup or listing rather than at
        // start-up.
        ensureBuiltins();
        if (Class* cls = find(name))
            return cls;
        // The lookup without a lock is a fast path. makeLocked checks again under the build mutex,
        // so two threads asking for the same new class build it once.
        std::lock_guard build(m_buildMutex);
        return makeLocked(name);
    }

    /// The class for an object whose class name nobody described: one of that name below the
    /// nearest described class the object is an instance of.
    Class* implicitClass(const std::string& name, const ns::Object& object)
    {
        std::lock_guard build(m_buildMutex);
        // Another thread may have described or built the name since the caller's lookup failed.
        if (Class* cls = makeLocked(name))
            return cls;
        std::vector<Description> typed = typedDescriptions();
        const Description* nearest = nullptr;
        for (const auto& candidate : typed) {
            if (!candidate.type.isInstance(object))
                continue;
            // Prefers the most derived match: an object that is an instance of both a described A
            // and a described subclass B of A gets B as superclass.
            if (!nearest || derives(candidate.type, nearest->type))
                nearest = &candidate;
        }
        Class* superclass = makeLocked(nearest ? nearest->name : std::string("NSObject"));
        // An implicit class has no builders and no factory, so createInstance answers null for it.
        auto pair = makePair(name, superclass);
        publish(pair);
        return pair.get();
    }

    std::vector<std::string> names()
    {
        ensureBuiltins();
        std::set<std::string> all;
        {
            std::lock_guard lock(m_descriptionMutex);
            for (const auto& [name, description] : m_descriptions)
                all.insert(name);
        }
        std::shared_lock lock(m_tableMutex);
        for (const auto& [name, cls] : m_classes)
            all.insert(name);
        return {all.begin(), all.end()};
    }

private:
    struct Description {
        std::string name;
        ClassOptions options;
        detail::CppType type;
        Class::Factory factory;
        std::vector<std::function<void(Class&)>> builders;
    };

    void ensureBuiltins()
    {
        // call_once runs the built-in descriptions exactly once, even when threads race on their
        // first lookup.
        std::call_once(m_builtins, [] {
            detail::describeRootClasses();
            detail::describeFoundationClasses();
        });
    }

    static bool derives(const detail::CppType& derived, const detail::CppType& base)
    {
        return derived.type == base.type || base.catchesPointer(derived.throwPointer);
    }

    std::vector<Description> typedDescriptions()
    {
        // The descriptions are copied under the lock so that callers can scan them, and call
        // makeLocked, without holding m_descriptionMutex.
        std::lock_guard lock(m_descriptionMutex);
        std::vector<Description> typed;
        for (const auto& [name, description] : m_descriptions) {
            if (description.type.type)
                typed.push_back(description);
        }
        return typed;
    }

    // The name of the nearest described C++ base class of `description`'s type.
    std::string nearestBase(const Description& description)
    {
        std::vector<Description> typed = typedDescriptions();
        const Description* nearest = nullptr;
        for (const auto& candidate : typed) {
            // Skips the description itself and any other description of the same C++ type, so a
            // class never takes an alias of its own type as superclass.
            if (candidate.name == description.name || candidate.type.type == description.type.type)
                continue;
            if (!derives(description.type, candidate.type))
                continue;
            if (!nearest || derives(candidate.type, nearest->type))
                nearest = &candidate;
        }
        return nearest ? nearest->name : std::string("NSObject");
    }

    // Called with m_buildMutex held (recursively: building a class may make others).
    Class* makeLocked(std::string_view name)
    {
        if (Class* cls = find(name))
            return cls;
        // A class under construction is answered from m_building. A builder that looks up its own
        // class, or a superclass chain that comes back to it, then gets the unfinished class
        // instead of recursing without end.
        if (auto building = m_building.find(std::string(name)); building != m_building.end())
            return building->second.get();
        Description description;
        {
            std::lock_guard lock(m_descriptionMutex);
            auto found = m_descriptions.find(std::string(name));
            if (found == m_descriptions.end())
                return nullptr;
            // The copy lets builders run, and register more descriptions, without
            // m_descriptionMutex held.
            description = found->second;
        }
        Class* superclass = nullptr;
        // Three cases: an explicitly named superclass, the nearest described C++ base of the type,
        // or else NSObject, except for NSObject itself.
        if (description.options.superclass) {
            // An explicit empty superclass name makes a root class with no superclass.
            if (!description.options.superclass->empty()) {
                superclass = makeLocked(*description.options.superclass);
                if (!superclass)
                    throw ns::Exception("NSInternalInconsistencyException",
                                        "class " + description.name + " names unknown superclass " +
                                            *description.options.superclass);
            }
        } else if (description.type.type) {
            std::string base = nearestBase(description);
            if (base != description.name)
                superclass = makeLocked(base);
        } else if (description.name != "NSObject") {
            superclass = makeLocked("NSObject");
        }
        auto pair = makePair(description.name, superclass);
        pair->setFactory(description.factory);
        // Registered in m_building before any builder runs, so nested lookups from builders find
        // it.
        m_building[description.name] = pair;
        try {
            for (const auto& build : description.builders)
                build(*pair);
        } catch (...) {
            // If a builder throws, nothing is published; a later lookup starts again from the
            // description.
            m_building.erase(description.name);
            throw;
        }
        m_building.erase(description.name);
        // Publication comes only after every builder finished. Other threads that miss in find
        // wait on m_buildMutex and then find the finished class.
        publish(pair);
        return pair.get();
    }

    std::shared_ptr<Class> makePair(const std::string& name, Class* superclass)
    {
        auto cls = std::make_shared<Class>(Class::Key{}, name, superclass, false);
        // The metaclass's superclass is the superclass's metaclass, and the root metaclass's
        // superclass is the root class itself. For example, Foo's metaclass sits below NSObject's
        // metaclass, which sits below NSObject.
        auto meta = std::make_shared<Class>(Class::Key{}, name,
                                            superclass ? superclass->metaClass() : cls.get(), true);
        cls->m_self = cls;
        meta->m_self = meta;
        cls->m_meta = meta.get();
        cls->m_instanceClass = cls.get();
        meta->m_instanceClass = cls.get();
        // Every metaclass is an instance of the root metaclass, which is its own class.
        meta->m_meta = superclass ? superclass->metaClass()->metaClass() : meta.get();
        for (Class* each : {cls.get(), meta.get()}) {
            ns::RuntimeRecord& record = detail::recordOf(*each);
            record.fixedIsa = true;
            // The class object's isa is its metaclass and the metaclass's isa is the root
            // metaclass. fixedIsa makes classOf answer these directly instead of looking up the
            // name.
            record.isa.store(each->m_isMeta ? each->m_meta : meta.get());
        }
        detail::noteOwner(cls);
        detail::noteOwner(meta);
        // Metaclasses share their class's name and are not kept in m_classes; m_self is only weak,
        // so this vector is what keeps each metaclass alive.
        m_metaclasses.push_back(meta);
        return cls;
    }

    void publish(const std::shared_ptr<Class>& cls)
    {
        std::unique_lock lock(m_tableMutex);
        m_classes[cls->name()] = cls;
    }

    std::once_flag m_builtins;
    std::mutex m_descriptionMutex;
    std::map<std::string, Description, std::less<>> m_descriptions;
    std::recursive_mutex m_buildMutex;
    std::map<std::string, std::shared_ptr<Class>, std::less<>> m_building;
    std::shared_mutex m_tableMutex;
    std::map<std::string, std::shared_ptr<Class>, std::less<>> m_classes;
    std::vector<std::shared_ptr<Class>> m_metaclasses;
};

namespace detail {

bool registerDescription(std::string name, ClassOptions options, CppType type,
                         std::function<Id()> factory, std::function<void(Class&)> build)
{
    ClassRegistry::shared().addDescription(std::move(name), std::move(options), type,
                                           std::move(factory), std::move(build));
    return true;
}

} // namespace detail

bool describeWithoutType(std::string name, ClassOptions options, std::function<void(Class&)> build)
{
    // A class described without a superclass sits below NSObject, unlike the typed path, which
    // searches C++ bases.
    if (!options.superclass && name != "NSObject")
        options.superclass = "NSObject";
    return detail::registerDescription(std::move(name), std::move(options), {}, {},
                                       std::move(build));
}

Class* getClass(std::string_view name)
{
    return ClassRegistry::shared().lookup(name);
}

Class* classOf(const ns::Object& object)
{
    ns::RuntimeRecord* record = object.runtimeRecord();
    // The stored isa is trusted only when it is fixed or during deallocation. Otherwise the name
    // is looked up on every call and the answer stored for those cases.
    if (record && (record->fixedIsa || record->deallocating.load()))
        return record->isa.load();
    std::string name = object.className();
    Class* cls = ClassRegistry::shared().lookup(name);
    // A name that has no description gets an implicit class, made once and then published, so
    // later lookups find it directly.
    if (!cls)
        cls = ClassRegistry::shared().implicitClass(name, object);
    if (record)
        record->isa.store(cls);
    return cls;
}

std::vector<std::string> classNames()
{
    return ClassRegistry::shared().names();
}

// MARK: Implementations

Imp makeImp(ImpFunction function)
{
    return std::make_shared<const ImpFunction>(std::move(function));
}

const Imp& forwardingImp()
{
    // This implementation serves as a sentinel compared by identity, so respondsToSelector and
    // dispatch can tell "no method" apart from any real one.
    static ns::NoDestructor<Imp> forwarding(makeImp([](const Id&, Invocation&) {
        // Never run: a message whose method has this entry is forwarded instead.
    }));
    return *forwarding;
}

// MARK: Method

Method::Method(Class& owner, Selector name, Imp implementation, std::string types)
    : m_owner(owner), m_name(name), m_types(std::move(types)),
      m_implementation(std::move(implementation))
{}

MethodSignatureRef Method::signature() const
{
    {
        // Parsing happens outside the lock. If two threads race, the first signature stored wins
        // and both return it.
        std::shared_lock lock(m_owner.m_mutex);
        if (m_signature)
            return m_signature;
    }
    auto made = MethodSignature::make(m_types);
    std::unique_lock lock(m_owner.m_mutex);
    if (!m_signature)
        m_signature = made;
    return m_signature;
}

Imp Method::implementation() const
{
    std::shared_lock lock(m_owner.m_mutex);
    return m_implementation;
}

Imp Method::setImplementation(Imp implementation)
{
    std::unique_lock lock(m_owner.m_mutex);
    // After the swap, `implementation` holds the previous one, which is what the caller receives.
    std::swap(m_implementation, implementation);
    return implementation;
}

void exchangeImplementations(Method& first, Method& second)
{
    // Both methods of one class share a mutex, which is locked only once.
    if (&first.m_owner == &second.m_owner) {
        std::unique_lock lock(first.m_owner.m_mutex);
        std::swap(first.m_implementation, second.m_implementation);
        return;
    }
    // scoped_lock takes both class mutexes with deadlock avoidance, whatever order the callers
    // pass the methods in.
    std::scoped_lock lock(first.m_owner.m_mutex, second.m_owner.m_mutex);
    std::swap(first.m_implementation, second.m_implementation);
}

// MARK: Property

Property::Property(std::string name, std::string attributes)
    : m_name(std::move(name)), m_attributes(std::move(attributes))
{}

std::optional<std::string> Property::attribute(char code) const
{
    // Attributes are comma-separated items, each led by its code; for "Ti,GisOn,V_on",
    // attribute('G') answers "isOn". The first item with the code wins.
    std::string_view rest = m_attributes;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        if (!item.empty() && item.front() == code)
            return std::string(item.substr(1));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

Selector Property::getter() const
{
    auto custom = attribute('G');
    // A present but empty G or S attribute falls back to the default name.
    return Selector(custom && !custom->empty() ? *custom : m_name);
}

Selector Property::setter() const
{
    auto custom = attribute('S');
    return Selector(custom && !custom->empty() ? *custom : defaultSetterName(m_name));
}

std::string defaultSetterName(std::string_view key)
{
    // For example, "name" gives "setName:", and an empty key gives "set:".
    std::string name = "set";
    if (!key.empty()) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(key.front())));
        name += key.substr(1);
    }
    return name + ":";
}

// MARK: Class

Class::Class(Key, std::string name, Class* superclass, bool isMeta)
    : m_name(std::move(name)), m_superclass(superclass), m_isMeta(isMeta)
{}

Class::~Class() = default;

Id Class::object() const
{
    return m_self.lock();
}

bool Class::isSubclassOf(const Class* other) const
{
    // A class counts as a subclass of itself.
    for (const Class* cls = this; cls; cls = cls->m_superclass) {
        if (cls == other)
            return true;
    }
    return false;
}

Method* Class::ownMethod(Selector selector) const
{
    std::shared_lock lock(m_mutex);
    auto found = m_methods.find(selector);
    return found == m_methods.end() ? nullptr : found->second.get();
}

Method* Class::instanceMethod(Selector selector) const
{
    // The search runs from this class upward and stops at the first match, so an override shadows
    // its superclass's method.
    for (const Class* cls = this; cls; cls = cls->m_superclass) {
        if (Method* method = cls->ownMethod(selector))
            return method;
    }
    return nullptr;
}

Imp Class::methodImplementation(Selector selector) const
{
    Method* method = instanceMethod(selector);
    Imp implementation = method ? method->implementation() : nullptr;
    // A missing method and a method whose implementation is null both answer the forwarding
    // sentinel.
    return implementation ? implementation : forwardingImp();
}

bool Class::respondsToSelector(Selector selector) const
{
    return methodImplementation(selector) != forwardingImp();
}

bool Class::addMethod(Selector selector, Imp implementation, std::string types)
{
    std::unique_lock lock(m_mutex);
    // addMethod never replaces; it fails only when this class itself has the selector, since
    // superclass methods are not checked.
    if (m_methods.count(selector))
        return false;
    m_methods.emplace(selector, std::make_unique<Method>(*this, selector, std::move(implementation),
                                                         std::move(types)));
    return true;
}

Imp Class::replaceMethod(Selector selector, Imp implementation, std::string types)
{
    {
        std::unique_lock lock(m_mutex);
        auto found = m_methods.find(selector);
        if (found != m_methods.end()) {
            // An existing method keeps its types and answers its old implementation; a new method
            // answers null.
            std::swap(found->second->m_implementation, implementation);
            return implementation;
        }
        m_methods.emplace(
            selector,
            std::make_unique<Method>(*this, selector, std::move(implementation), std::move(types)));
    }
    return nullptr;
}

std::vector<Method*> Class::methods() const
{
    std::shared_lock lock(m_mutex);
    std::vector<Method*> all;
    for (const auto& [selector, method] : m_methods)
        all.push_back(method.get());
    return all;
}

const Property* Class::property(std::string_view name) const
{
    for (const Class* cls = this; cls; cls = cls->m_superclass) {
        // Each class is locked in turn while its own list is searched, never the whole chain at
        // once.
        std::shared_lock lock(cls->m_mutex);
        for (const auto& property : cls->m_properties) {
            if (property->name() == name)
                return property.get();
        }
    }
    return nullptr;
}

bool Class::addProperty(std::string name, std::string attributes)
{
    std::unique_lock lock(m_mutex);
    // A name already on this class makes addProperty fail; superclasses are not checked.
    for (const auto& property : m_properties) {
        if (property->name() == name)
            return false;
    }
    m_properties.push_back(std::make_unique<Property>(std::move(name), std::move(attributes)));
    return true;
}

std::vector<const Property*> Class::properties() const
{
    std::shared_lock lock(m_mutex);
    std::vector<const Property*> all;
    for (const auto& property : m_properties)
        all.push_back(property.get());
    return all;
}

bool Class::addProtocol(Protocol* protocol)
{
    std::unique_lock lock(m_mutex);
    // A null protocol or one already adopted answers false and adds nothing.
    if (!protocol ||
        std::find(m_protocols.begin(), m_protocols.end(), protocol) != m_protocols.end())
        return false;
    m_protocols.push_back(protocol);
    return true;
}

bool Class::conformsToProtocol(const Protocol* protocol) const
{
    if (!protocol)
        return false;
    // The search covers protocols adopted by superclasses as well, asking each adopted protocol
    // whether it conforms.
    for (const Class* cls = this; cls; cls = cls->m_superclass) {
        std::shared_lock lock(cls->m_mutex);
        for (const Protocol* adopted : cls->m_protocols) {
            if (adopted->conformsTo(protocol))
                return true;
        }
    }
    return false;
}

std::vector<Protocol*> Class::protocols() const
{
    std::shared_lock lock(m_mutex);
    return m_protocols;
}

Id Class::createInstance() const
{
    Factory factory;
    {
        std::shared_lock lock(m_mutex);
        // The factory is copied under the lock and called outside it, so the factory can use the
        // class without blocking on m_mutex.
        factory = m_factory;
    }
    if (!factory)
        return nullptr;
    Id instance = factory();
    detail::noteOwner(instance);
    return instance;
}

void Class::setFactory(Factory factory)
{
    std::unique_lock lock(m_mutex);
    m_factory = std::move(factory);
}

bool Class::isInitialized() const
{
    // A metaclass reads its instance class's flag, so a class and its metaclass always agree.
    return m_instanceClass->m_initialized.load(std::memory_order_acquire);
}

void Class::ensureInitialized()
{
    if (m_isMeta) {
        // Messaging the metaclass initialises its instance class instead.
        m_instanceClass->ensureInitialized();
        return;
    }
    // The acquire load pairs with the release store in finish, so a thread that sees true also
    // sees everything +initialize wrote.
    if (m_initialized.load(std::memory_order_acquire))
        return;
    {
        std::unique_lock lock(m_initMutex);
        // The thread that runs +initialize may message the class meanwhile.
        if (m_initState == InitState::Running && m_initializer == std::this_thread::get_id())
            return;
        // Other threads block until the running thread finishes; when the wait ends with Done,
        // they return without running it again.
        m_initDone.wait(lock, [this] { return m_initState != InitState::Running; });
        if (m_initState == InitState::Done)
            return;
        m_initState = InitState::Running;
        m_initializer = std::this_thread::get_id();
    }
    auto finish = [this] {
        std::lock_guard lock(m_initMutex);
        m_initState = InitState::Done;
        m_initialized.store(true, std::memory_order_release);
        m_initDone.notify_all();
    };
    try {
        // Superclasses initialise first, so a subclass's +initialize runs only after its
        // superclass's.
        if (m_superclass)
            m_superclass->ensureInitialized();
        static const Selector kInitialize("initialize");
        msgSend(object(), kInitialize);
    } catch (...) {
        // A class whose +initialize raised counts as initialised, so nobody waits for ever.
        finish();
        throw;
    }
    finish();
}

} // namespace rt
