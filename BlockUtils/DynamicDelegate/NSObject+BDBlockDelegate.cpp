/*
 * Records, for each class and protocol, the selectors of the delegate property that carries a
 * dynamic delegate, and rewires that class's setter and getter so the object's proxy sits in the
 * property while the delegate the application assigns becomes the proxy's real delegate. The
 * records live in a map table associated with the class object and are looked up through the
 * superclass chain; the setter block captures its own copy. bu_linkProtocol adds block properties
 * whose accessors read and write the proxy's block table, using the record to install the proxy
 * first. It needs the protocol registered beforehand, or the accessors get no record and the proxy
 * is never installed as the delegate. The same functions are described to the runtime as NSObject
 * class and instance methods.
 */
#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"

#include <cctype>
#include <cstdio>
#include <type_traits>

#include "BlockUtils/DynamicDelegate/BDDynamicDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "foundation/Exception.h"
#include "foundation/Format.h"
#include "runtime/AssertionHandler.h"
#include "runtime/Associations.h"
#include "runtime/Block.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace bdblockdelegate {

namespace {

// The table copies recordSize() bytes into its own storage, so a member that is not trivially
// copyable would be copied wrongly; this stops the build instead.
static_assert(std::is_trivially_copyable_v<BDDelegateInfo>, "records are copied in as bytes");

constexpr const char* kSourceFile = "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate";
constexpr const char* kLinkFunction = "+[NSObject(BDBlockDelegate) bu_linkProtocol:methods:]";
constexpr const char* kLookupFunction = "+[NSObject(BDBlockDelegate) bu_delegateInfoForProtocol:]";
// Type encodings for added methods: the setter returns void and takes self, a selector and one
// object; the getter returns an object from self and a selector.
constexpr const char* kSetterTypes = "v@:@";
constexpr const char* kGetterTypes = "@@:";

// Protocols by identity, not retained; records copied in as structures.
constexpr ns::PointerFunctions::Options kRecordKeyOptions =
    ns::PointerFunctions::kOpaqueMemory | ns::PointerFunctions::kObjectPointerPersonality;
// Values are copied in, with recordSize() giving their length, so the table owns its own copy of
// each record and later changes to a shared record never reach the table unless the record is
// stored again.
constexpr ns::PointerFunctions::Options kRecordValueOptions =
    ns::PointerFunctions::kCopyIn | ns::PointerFunctions::kStructPersonality |
    ns::PointerFunctions::kMallocMemory;
static_assert(kRecordKeyOptions == 514 && kRecordValueOptions == 66563);

// The association key of a class's record table: the selector of its accessor.
const void* recordTableKey()
{
    // Selector names are interned, so every call yields the same pointer, which serves as a unique
    // association key.
    static const rt::Selector selector("bu_delegateInfoByProtocol:");
    return selector.name();
}

// All values in the table are one BDDelegateInfo, so the item is not examined.
size_t recordSize(const void*)
{
    return sizeof(BDDelegateInfo);
}

std::string describeRecord(const void* item)
{
    const auto* record = static_cast<const BDDelegateInfo*>(item);
    // Selector names that together exceed the buffer are truncated by snprintf rather than
    // overflowing it.
    char text[512];
    std::snprintf(text, sizeof text, "(setter: %s, getter: %s)", record->setter.name(),
                  record->getter.name());
    return text;
}

ns::MapTable::Item protocolKey(rt::Protocol* protocol)
{
    // With object-pointer personality the key is compared by the protocol object's identity.
    return ns::Value(protocol->object());
}

const BDDelegateInfo* recordIn(const ns::MapTable& table, rt::Protocol* protocol)
{
    // Null when the protocol has no entry in this table.
    return static_cast<const BDDelegateInfo*>(table.objectForKey(protocolKey(protocol)).pointer());
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A selector name from a prefix, a name and a suffix: the name's first letter is raised after a
// prefix.
rt::Selector selectorNamed(const std::string& prefix, const std::string& name,
                           const std::string& suffix)
{
    // Examples: ("set", "delegate", ":") gives "setDelegate:"; ("bd_", "setDelegate:", "") gives
    // "bd_SetDelegate:"; ("", "delegate", "") leaves the first letter alone and gives "delegate".
    // An empty name gives prefix plus suffix.
    std::string text = prefix;
    if (!name.empty()) {
        char first = name.front();
        if (!prefix.empty())
            first = static_cast<char>(std::toupper(static_cast<unsigned char>(first)));
        text += first;
        text += name.substr(1);
    }
    return rt::Selector(text + suffix);
}

// The protocol a dynamic delegate of `object` serves for registrations of `protocol`: the one
// named after the object's own class when there is one of that kind, so a subclass with a
// protocol of its own gets a proxy for it.
rt::Protocol* bd_protocolForObject(const rt::Id& object, rt::Protocol* protocol)
{
    const std::string& name = protocol->name();
    rt::Class* cls = bddynamicdelegate::bd_receiverClass(*object);
    rt::Protocol* own = nullptr;
    // The suffix of the registered protocol chooses which kind of class protocol to look for; a
    // protocol ending in neither is used as given.
    if (endsWith(name, "Delegate"))
        own = bddynamicdelegate::bd_findClassProtocol(cls, "Delegate");
    else if (endsWith(name, "DataSource"))
        own = bddynamicdelegate::bd_findClassProtocol(cls, "DataSource");
    return own ? own : protocol;
}

// The object's dynamic delegate, installed as its delegate through the previous setter unless
// the delegate is a dynamic delegate already.
std::shared_ptr<BDDynamicDelegate> bd_installedDynamicDelegate(const rt::Id& object,
                                                               rt::Protocol* protocol,
                                                               const BDDelegateInfo* record)
{
    auto proxy = bddynamicdelegate::bu_dynamicDelegateForProtocol(
        object, bd_protocolForObject(object, protocol));
    // Without a complete record, the proxy is returned but never stored in the object's delegate
    // property.
    if (!proxy || !record || record->setter.isNull() || record->getter.isNull())
        return proxy;
    // Reads the property's current value through the recorded getter.
    rt::Id current = rt::msgSend<rt::Id>(object, record->getter);
    // Judged by the runtime class: asked, a proxy would answer for its real delegate.
    if (current && rt::isKindOfClass(*current, rt::getClass("BDDynamicDelegate")))
        return proxy;
    // The previous setter stores the proxy without passing through the swizzled setter, so the
    // real delegate is left untouched. The setter itself is used only when the record has no kept
    // name.
    rt::Selector previousSetter = record->bd_setter.isNull() ? record->setter : record->bd_setter;
    // A class that had no setter keeps none under the kept name: nothing can store the proxy.
    if (rt::classOf(*object)->respondsToSelector(previousSetter))
        rt::msgSend(object, previousSetter, rt::Id(proxy));
    return proxy;
}

// The setter holds its record itself: the class's record table is only an association of the
// class object, which removing the class's associations frees.
rt::Imp swizzledDelegateSetter(rt::Protocol* protocol, std::shared_ptr<const BDDelegateInfo> record)
{
    auto block = rt::makeBlock(
        [protocol, record = std::move(record)](const rt::Id& object, const rt::Id& delegate) {
            static const rt::Selector kIsEqual("isEqual:");
            // Install the proxy first, then record what was assigned, so the property ends up
            // holding the proxy and the argument is kept weakly as the real delegate; a null
            // argument clears the real delegate.
            auto proxy = bd_installedDynamicDelegate(object, protocol, record.get());
            if (!proxy)
                return;
            rt::Id realDelegate = delegate;
            // The proxy never becomes its own real delegate.
            if (realDelegate && rt::msgSend<bool>(rt::Id(proxy), kIsEqual, realDelegate))
                realDelegate = nullptr;
            proxy->setRealDelegate(realDelegate);
        });
    return rt::implementationWithBlock(block);
}

rt::Imp proxyGetter(rt::Protocol* protocol)
{
    // Added only for classes that answer no getter: returns the object's proxy, making one when
    // needed.
    auto block = rt::makeBlock([protocol](const rt::Id& object) -> rt::Id {
        return bddynamicdelegate::bu_dynamicDelegateForProtocol(
            object, bd_protocolForObject(object, protocol));
    });
    return rt::implementationWithBlock(block);
}

// The implementation an inherited setter has: the nearest superclass's own method that is not
// the forwarding entry.
rt::Imp inheritedImplementation(const rt::Class& cls, rt::Selector selector)
{
    // Starts at the superclass and skips entries whose implementation is the forwarding entry,
    // because moving that under bd_ would keep no real setter; null when no ancestor has one.
    for (rt::Class* each = cls.superclass(); each; each = each->superclass()) {
        rt::Method* method = each->ownMethod(selector);
        if (method && method->implementation() != rt::forwardingImp())
            return method->implementation();
    }
    return nullptr;
}

// Whether `table` holds, for a protocol other than `protocol`, a registration of `setter`.
rt::Protocol* protocolRegisteredFor(const ns::MapTable& table, rt::Selector setter,
                                    rt::Protocol* protocol)
{
    // Linear scan over every registered protocol; the key is turned back into the protocol it was
    // stored from in protocolKey().
    for (const auto& key : table.keys()) {
        auto* other = static_cast<rt::Protocol*>(
            const_cast<ns::Object*>(static_cast<const ns::Object*>(key.pointer())));
        if (other == protocol)
            continue;
        const BDDelegateInfo* record = recordIn(table, other);
        if (record && record->setter == setter)
            return other;
    }
    return nullptr;
}

rt::Class* classOfObject(const rt::Id& self)
{
    return dynamic_cast<rt::Class*>(self.get());
}

rt::Protocol* protocolOf(const rt::Id& protocol)
{
    return dynamic_cast<rt::Protocol*>(protocol.get());
}

// Runs during static initialisation, making these functions answer runtime messages sent to
// NSObject and its subclasses.
const bool kDescribed = rt::describe<ns::Object>("NSObject", [](rt::ClassBuilder<ns::Object>& cls) {
    cls.classMethod("bu_registerDynamicDelegate",
                    [](const rt::Id& self) { bu_registerDynamicDelegate(*classOfObject(self)); });
    cls.classMethod("bu_registerDynamicDataSource",
                    [](const rt::Id& self) { bu_registerDynamicDataSource(*classOfObject(self)); });
    cls.classMethod("bu_registerDynamicDelegateNamed:",
                    [](const rt::Id& self, const std::string& delegateName) {
                        bu_registerDynamicDelegateNamed(*classOfObject(self), delegateName);
                    });
    cls.classMethod("bu_registerDynamicDataSourceNamed:",
                    [](const rt::Id& self, const std::string& dataSourceName) {
                        bu_registerDynamicDataSourceNamed(*classOfObject(self), dataSourceName);
                    });
    cls.classMethod(
        "bu_registerDynamicDelegateNamed:forProtocol:",
        [](const rt::Id& self, const std::string& delegateName, const rt::Id& protocol) {
            bu_registerDynamicDelegateNamed(*classOfObject(self), delegateName,
                                            protocolOf(protocol));
        });
    cls.classMethod("bu_linkDelegateMethods:",
                    [](const rt::Id& self, const ns::Dictionary& dictionary) {
                        bu_linkDelegateMethods(*classOfObject(self), dictionary);
                    });
    cls.classMethod("bu_linkDataSourceMethods:",
                    [](const rt::Id& self, const ns::Dictionary& dictionary) {
                        bu_linkDataSourceMethods(*classOfObject(self), dictionary);
                    });
    cls.classMethod("bu_linkProtocol:methods:",
                    [](const rt::Id& self, const rt::Id& protocol, const ns::Dictionary& methods) {
                        bu_linkProtocol(*classOfObject(self), protocolOf(protocol), methods);
                    });
    cls.method("bu_ensuredDynamicDelegate",
               [](const rt::Id& self) -> rt::Id { return bu_ensuredDynamicDelegate(self); });
    cls.method("bu_ensuredDynamicDelegateForProtocol:",
               [](const rt::Id& self, const rt::Id& protocol) -> rt::Id {
                   return bu_ensuredDynamicDelegateForProtocol(self, protocolOf(protocol));
               });
});

} // namespace

void bu_registerDynamicDelegate(rt::Class& cls)
{
    bu_registerDynamicDelegateNamed(cls, "delegate");
}

void bu_registerDynamicDataSource(rt::Class& cls)
{
    bu_registerDynamicDataSourceNamed(cls, "dataSource");
}

void bu_registerDynamicDelegateNamed(rt::Class& cls, const std::string& delegateName)
{
    // Nothing is registered when the class has no protocol of that kind.
    if (rt::Protocol* protocol = bddynamicdelegate::bd_classProtocol(&cls, "Delegate", "delegate"))
        bu_registerDynamicDelegateNamed(cls, delegateName, protocol);
}

void bu_registerDynamicDataSourceNamed(rt::Class& cls, const std::string& dataSourceName)
{
    if (rt::Protocol* protocol =
            bddynamicdelegate::bd_classProtocol(&cls, "DataSource", "data source"))
        bu_registerDynamicDelegateNamed(cls, dataSourceName, protocol);
}

void bu_registerDynamicDelegateNamed(rt::Class& cls, const std::string& delegateName,
                                     rt::Protocol* forProtocol)
{
    if (!forProtocol)
        return;
    ns::MapTable table = *bu_delegateInfoByProtocol(cls, true);
    // A second registration for the same protocol does nothing, even under another property name.
    if (table.objectForKey(protocolKey(forProtocol)))
        return;

    // A declared property supplies its own accessor names; otherwise they are derived, e.g.
    // "delegate" gives setter setDelegate:, kept name bd_SetDelegate: and getter delegate.
    const rt::Property* property = cls.property(delegateName);
    BDDelegateInfo info;
    info.setter = property ? property->setter() : selectorNamed("set", delegateName, ":");
    info.bd_setter = selectorNamed("bd_", info.setter.name(), "");
    info.getter = property ? property->getter() : selectorNamed("", delegateName, "");

    // The kept name of a delegate registered for another protocol is taken: refuse before the
    // class changes.
    if (rt::Protocol* registered = protocolRegisteredFor(table, info.setter, forProtocol)) {
        static const rt::Selector kRegister("bu_registerDynamicDelegateNamed:forProtocol:");
        rt::assertionFailure(
            kRegister, cls.object(), kSourceFile, __LINE__,
            ns::format("Delegate \"%@\" of class %s is registered for protocol %@ already; it "
                       "cannot serve protocol %@ too",
                       ns::Value(delegateName), ns::Value(cls.name()),
                       ns::Value(registered->name()), ns::Value(forProtocol->name())));
        return;
    }

    // The record is made once, shared by the swizzled setter; the table keeps a copy.
    auto record = std::make_shared<BDDelegateInfo>(info);
    // Stored before the class is touched, so a later registration under the same setter for
    // another protocol is refused by the check above.
    table.setObject(static_cast<const void*>(record.get()), protocolKey(forProtocol));

    rt::Imp setter = swizzledDelegateSetter(forProtocol, record);
    bool swapped = false;
    // Class without its own setter: the swizzled setter is added, and any inherited one is kept
    // under the bd_ name; with none inherited there is nothing to keep, so this still counts as
    // done. Class with its own setter: the swizzled setter is added under the bd_ name and the two
    // are exchanged, which fails when that name exists already.
    if (!cls.ownMethod(record->setter)) {
        cls.addMethod(record->setter, setter, kSetterTypes);
        if (rt::Imp inherited = inheritedImplementation(cls, record->setter))
            swapped = cls.addMethod(record->bd_setter, inherited, kSetterTypes);
        else
            swapped = true;
    } else if (cls.addMethod(record->bd_setter, setter, kSetterTypes)) {
        rt::exchangeImplementations(*cls.ownMethod(record->setter),
                                    *cls.ownMethod(record->bd_setter));
        swapped = true;
    }

    // On failure the shared record and the table's copy are both emptied: the entry still blocks
    // re-registration, lookups skip it because its getter is null, and bd_installedDynamicDelegate
    // returns before installing anything.
    if (!swapped) {
        *record = BDDelegateInfo{};
        table.setObject(static_cast<const void*>(record.get()), protocolKey(forProtocol));
        return;
    }
    // Also checks inherited getters, so an existing getter is never replaced.
    if (!cls.respondsToSelector(record->getter))
        cls.addMethod(record->getter, proxyGetter(forProtocol), kGetterTypes);
}

void bu_linkDelegateMethods(rt::Class& cls, const ns::Dictionary& dictionary)
{
    if (rt::Protocol* protocol = bddynamicdelegate::bd_classProtocol(&cls, "Delegate", "delegate"))
        bu_linkProtocol(cls, protocol, dictionary);
}

void bu_linkDataSourceMethods(rt::Class& cls, const ns::Dictionary& dictionary)
{
    if (rt::Protocol* protocol =
            bddynamicdelegate::bd_classProtocol(&cls, "DataSource", "data source"))
        bu_linkProtocol(cls, protocol, dictionary);
}

void bu_linkProtocol(rt::Class& cls, rt::Protocol* protocol, const ns::Dictionary& methods)
{
    if (!protocol)
        return;
    // Each entry maps a property name to the protocol method its block implements, e.g. "onTap" to
    // "view:didTap:"; each failing entry is reported to the assertion handler and skipped, and the
    // rest are still linked.
    for (const auto& [propertyName, methodName] : methods) {
        ns::Value name(propertyName);
        ns::Value className(cls.name());
        const rt::Property* property = cls.property(propertyName);
        if (!property) {
            rt::functionAssertionFailure(
                kLinkFunction, kSourceFile, 252,
                ns::format("Property \"%@\" does not exist on class %s", name, className));
            continue;
        }
        if (!property->isDynamic()) {
            rt::functionAssertionFailure(
                kLinkFunction, kSourceFile, 255,
                ns::format("Property \"%@\" on class %s must be backed with \"@dynamic\"", name,
                           className));
            continue;
        }
        if (!property->isCopy()) {
            rt::functionAssertionFailure(
                kLinkFunction, kSourceFile, 259,
                ns::format("Property \"%@\" on class %s must be defined with the \"copy\" "
                           "attribute",
                           name, className));
            continue;
        }
        rt::Selector method(methodName.stringValue());
        rt::Selector getter = property->getter();
        rt::Selector setter = property->setter();
        // Accessors that exist are never replaced.
        if (cls.respondsToSelector(setter) || cls.respondsToSelector(getter))
            continue;

        // A copy: the record found lives in a table the accessors must not depend on.
        const std::optional<BDDelegateInfo> record = bu_delegateInfoForProtocol(cls, protocol);

        // Returns the block the proxy holds for the method, or null when there is no proxy or no
        // block.
        auto getterBlock = rt::makeBlock([protocol, record, method](const rt::Id& object) {
            auto proxy = bd_installedDynamicDelegate(object, protocol, record ? &*record : nullptr);
            return rt::Id(proxy ? proxy->blockImplementationForMethod(method) : nullptr);
        });
        if (!cls.addMethod(getter, rt::implementationWithBlock(getterBlock), kGetterTypes)) {
            rt::functionAssertionFailure(
                kLinkFunction, kSourceFile, 276,
                ns::format("Could not implement getter for \"%@\" property.", name));
            continue;
        }

        // Captured by copy under its own name: clang 14 cannot capture a structured binding.
        auto setterBlock =
            rt::makeBlock([protocol, record, method, propertyName = std::string(propertyName)](
                              const rt::Id& object, const rt::Id& value) {
                // A null value keeps a null block, which implementMethod() treats as removing the
                // method's entry; a value that is not a block raises.
                auto block = std::dynamic_pointer_cast<rt::Block>(value);
                if (value && !block)
                    throw ns::Exception("NSInvalidArgumentException",
                                        "the block property \"" + propertyName +
                                            "\" takes a block, not " + value->description());
                auto proxy =
                    bd_installedDynamicDelegate(object, protocol, record ? &*record : nullptr);
                // implementMethod() may still raise if the block does not fit the protocol's
                // declared types.
                if (proxy)
                    proxy->implementMethod(method, block);
            });
        if (!cls.addMethod(setter, rt::implementationWithBlock(setterBlock), kSetterTypes)) {
            rt::functionAssertionFailure(
                kLinkFunction, kSourceFile, 285,
                ns::format("Could not implement setter for \"%@\" property.", name));
        }
    }
}

std::optional<ns::MapTable> bu_delegateInfoByProtocol(rt::Class& cls, bool createIfNeeded)
{
    // Associated with the class object itself, so each class has its own table and inherits none.
    ns::Value stored = rt::getAssociatedObject(cls, recordTableKey());
    if (stored.isMapTable())
        return stored.asMapTable();
    if (!createIfNeeded)
        return std::nullopt;
    ns::PointerFunctions keys(kRecordKeyOptions);
    ns::PointerFunctions values(kRecordValueOptions);
    values.setSizeFunction(&recordSize);
    values.setDescriptionFunction(&describeRecord);
    // Retained by the association, so the table lives as long as the class's associations do.
    ns::MapTable table(keys, values, 0);
    rt::setAssociatedObject(cls, recordTableKey(), ns::Value(table),
                            rt::AssociationPolicy::RetainNonatomic);
    return table;
}

std::optional<BDDelegateInfo> bu_delegateInfoForProtocol(rt::Class& cls, rt::Protocol* protocol)
{
    rt::Class* root = rt::getClass("NSObject");
    // Walks from the class up to, but not including, NSObject; the first record with a getter
    // wins, so a subclass's registration shadows its superclass's and emptied records are passed
    // over.
    for (rt::Class* each = &cls; protocol && each && each != root; each = each->superclass()) {
        auto table = bu_delegateInfoByProtocol(*each, false);
        if (!table)
            continue;
        const BDDelegateInfo* record = recordIn(*table, protocol);
        if (record && !record->getter.isNull())
            return *record;
    }
    // Reached when nothing is registered or the protocol is null: reported to the assertion
    // handler, then no record is returned.
    rt::functionAssertionFailure(
        kLookupFunction, kSourceFile, 231,
        ns::format("Class %@ not assigned dynamic delegate for protocol %@", ns::Value(cls.name()),
                   ns::Value(protocol ? protocol->name() : std::string("(null)"))));
    return std::nullopt;
}

std::shared_ptr<BDDynamicDelegate> bu_ensuredDynamicDelegate(const rt::Id& object)
{
    // Null for a null object or for a class with no Delegate protocol.
    if (!object)
        return nullptr;
    rt::Protocol* protocol = bddynamicdelegate::bd_classProtocol(
        bddynamicdelegate::bd_receiverClass(*object), "Delegate", "delegate");
    return protocol ? bu_ensuredDynamicDelegateForProtocol(object, protocol) : nullptr;
}

std::shared_ptr<BDDynamicDelegate> bu_ensuredDynamicDelegateForProtocol(const rt::Id& object,
                                                                        rt::Protocol* protocol)
{
    if (!object || !protocol)
        return nullptr;
    // Without a record, an assertion is reported and the proxy is returned without being installed
    // in the property.
    const std::optional<BDDelegateInfo> record =
        bu_delegateInfoForProtocol(*bddynamicdelegate::bd_receiverClass(*object), protocol);
    return bd_installedDynamicDelegate(object, protocol, record ? &*record : nullptr);
}

} // namespace bdblockdelegate
