/*
 * Keeps a process-wide table of protocol descriptions and built protocols. describeProtocol stores
 * builder functions by name. getProtocol builds a protocol on its first lookup by running those
 * functions with a ProtocolBuilder, which adds method entries and resolves adopted protocols
 * through getProtocol again. Built protocols stay in a table that is never destroyed, so the raw
 * pointers handed out keep pointing at them.
 */
#include "runtime/Protocol.h"

#include <map>
#include <mutex>

#include "foundation/Exception.h"
#include "foundation/NoDestructor.h"
#include "runtime/ClassDefinition.h"
#include "runtime/ObjectRecord.h"

namespace rt {

namespace {

struct ProtocolTable {
    // Recursive because getProtocol holds it while the builders run, and adopts calls getProtocol
    // again on the same thread.
    std::recursive_mutex mutex;
    // Several descriptions of one name accumulate and all run in registration order; std::less<>
    // lets a string_view find a key without building a string.
    std::map<std::string, std::vector<std::function<void(ProtocolBuilder&)>>, std::less<>>
        descriptions;
    std::map<std::string, std::shared_ptr<Protocol>, std::less<>> protocols;
};

ProtocolTable& table()
{
    // Made on first call, so describeProtocol from any static initialiser finds it whatever the
    // initialisation order.
    static ns::NoDestructor<ProtocolTable> instance;
    return *instance;
}

const bool kProtocolClass = [] {
    describeWithoutType("Protocol", {}, {});
    return true;
}();

} // namespace

Protocol* makeProtocol(const std::string& name)
{
    auto& protocols = table();
    auto made = std::make_shared<Protocol>(Protocol::Key{}, name);
    // Lets object() hand out a handle that shares ownership with the table's shared_ptr.
    made->m_self = made;
    detail::noteOwner(made);
    // Listed before it is built, so that a protocol adopting it while it is built finds it.
    protocols.protocols[name] = made;
    ProtocolBuilder builder(*made);
    // Builders run in the order they were described; empty functions are skipped.
    for (const auto& build : protocols.descriptions[name]) {
        if (build)
            build(builder);
    }
    return made.get();
}

Protocol::Protocol(Key, std::string name) : m_name(std::move(name)) {}

Id Protocol::object() const
{
    return m_self.lock();
}

std::optional<MethodDescription> Protocol::methodDescription(Selector selector, bool isRequired,
                                                             bool isInstanceMethod) const
{
    // The first matching entry wins, so a later duplicate is never returned. Adopted protocols are
    // then searched depth-first in adoption order: isEqual: asked of a protocol adopting NSObject
    // comes back with types "B@:@".
    for (const auto& entry : m_entries) {
        if (entry.description.name == selector && entry.isRequired == isRequired &&
            entry.isInstanceMethod == isInstanceMethod)
            return entry.description;
    }
    for (const Protocol* adopted : m_adopted) {
        if (auto found = adopted->methodDescription(selector, isRequired, isInstanceMethod))
            return found;
    }
    return std::nullopt;
}

std::vector<MethodDescription> Protocol::methodDescriptions(bool isRequired,
                                                            bool isInstanceMethod) const
{
    std::vector<MethodDescription> descriptions;
    // Only this protocol's own entries; those of adopted protocols are not included.
    for (const auto& entry : m_entries) {
        if (entry.isRequired == isRequired && entry.isInstanceMethod == isInstanceMethod)
            descriptions.push_back(entry.description);
    }
    return descriptions;
}

bool Protocol::conformsTo(const Protocol* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    for (const Protocol* adopted : m_adopted) {
        // Recurses through adopted protocols, so conformance is transitive.
        if (adopted->conformsTo(other))
            return true;
    }
    return false;
}

ProtocolBuilder& ProtocolBuilder::adopts(std::string_view name)
{
    Protocol* adopted = getProtocol(name);
    if (!adopted)
        throw ns::Exception("NSInvalidArgumentException", "protocol " + m_protocol.name() +
                                                              " adopts unknown protocol " +
                                                              std::string(name));
    // Resolved at build time, so the adopted protocol must already be described when this one is
    // first looked up.
    m_protocol.m_adopted.push_back(adopted);
    return *this;
}

ProtocolBuilder& ProtocolBuilder::add(std::string_view selector, std::string types, bool isRequired,
                                      bool isInstanceMethod)
{
    // Duplicates are kept; methodDescription answers the first.
    m_protocol.m_entries.push_back(
        {MethodDescription{Selector(selector), std::move(types)}, isRequired, isInstanceMethod});
    return *this;
}

ProtocolBuilder& ProtocolBuilder::required(std::string_view selector, std::string types)
{
    return add(selector, std::move(types), true, true);
}

ProtocolBuilder& ProtocolBuilder::optional(std::string_view selector, std::string types)
{
    return add(selector, std::move(types), false, true);
}

ProtocolBuilder& ProtocolBuilder::requiredClassMethod(std::string_view selector, std::string types)
{
    return add(selector, std::move(types), true, false);
}

ProtocolBuilder& ProtocolBuilder::optionalClassMethod(std::string_view selector, std::string types)
{
    return add(selector, std::move(types), false, false);
}

bool describeProtocol(std::string name, std::function<void(ProtocolBuilder&)> build)
{
    auto& protocols = table();
    std::lock_guard lock(protocols.mutex);
    // A description added after the protocol was built is never applied, because getProtocol
    // returns the built one first.
    protocols.descriptions[std::move(name)].push_back(std::move(build));
    return true;
}

Protocol* getProtocol(std::string_view name)
{
    auto& protocols = table();
    std::lock_guard lock(protocols.mutex);
    if (auto found = protocols.protocols.find(name); found != protocols.protocols.end())
        return found->second.get();
    auto described = protocols.descriptions.find(name);
    if (described == protocols.descriptions.end())
        return nullptr;
    // Passes the map's own key, a std::string, because makeProtocol takes one and name is only a
    // view.
    return makeProtocol(described->first);
}

namespace detail {

void adoptProtocolNamed(Class& cls, std::string_view name)
{
    Protocol* protocol = getProtocol(name);
    // Building on demand means the name only has to be described, not yet built.
    if (!protocol)
        throw ns::Exception("NSInvalidArgumentException", "class " + cls.name() +
                                                              " adopts unknown protocol " +
                                                              std::string(name));
    cls.addProtocol(protocol);
}

} // namespace detail

} // namespace rt
