#pragma once

// Protocols: named lists of method descriptions (selector and type text), each required or
// optional, for instances or for the class, and the protocols a protocol adopts. Described by
// name (normally from a static initialiser) and made on first lookup:
//
//     const bool kDescribed = rt::describeProtocol("QVLampDelegate", [](rt::ProtocolBuilder& p) {
//         p.adopts("NSObject");
//         p.optional("lampDidTurnOn:", "v@:@");
//     });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"
#include "runtime/Id.h"
#include "runtime/Selector.h"

namespace rt {

struct MethodDescription {
    Selector name;
    std::string types;
};

class Protocol : public ns::Object {
    struct Key {};

public:
    Protocol(Key, std::string name);

    const std::string& name() const { return m_name; }
    /// The protocol object as a handle (protocols live as long as the process).
    Id object() const;
    /// The description of `selector` of the kind asked, here or in an adopted protocol
    /// (protocol_getMethodDescription); none when it is not declared so.
    std::optional<MethodDescription> methodDescription(Selector selector, bool isRequired,
                                                       bool isInstanceMethod) const;
    /// This protocol's own descriptions of one kind, in the order declared.
    std::vector<MethodDescription> methodDescriptions(bool isRequired, bool isInstanceMethod) const;
    const std::vector<Protocol*>& adoptedProtocols() const { return m_adopted; }
    /// Whether this protocol is `other` or adopts it, directly or not
    /// (protocol_conformsToProtocol).
    bool conformsTo(const Protocol* other) const;

    std::string className() const override { return "Protocol"; }
    std::string description() const override { return "<Protocol: " + m_name + ">"; }

private:
    friend class ProtocolBuilder;
    friend Protocol* makeProtocol(const std::string& name);

    struct Entry {
        MethodDescription description;
        bool isRequired;
        bool isInstanceMethod;
    };

    std::string m_name;
    std::vector<Entry> m_entries;
    std::vector<Protocol*> m_adopted;
    std::weak_ptr<Protocol> m_self;
};

class ProtocolBuilder {
public:
    explicit ProtocolBuilder(Protocol& protocol) : m_protocol(protocol) {}
    /// Adopts the described protocol `name`.
    ProtocolBuilder& adopts(std::string_view name);
    ProtocolBuilder& required(std::string_view selector, std::string types);
    ProtocolBuilder& optional(std::string_view selector, std::string types);
    ProtocolBuilder& requiredClassMethod(std::string_view selector, std::string types);
    ProtocolBuilder& optionalClassMethod(std::string_view selector, std::string types);

private:
    ProtocolBuilder& add(std::string_view selector, std::string types, bool isRequired,
                         bool isInstanceMethod);

    Protocol& m_protocol;
};

/// Registers the protocol `name`; answers true, for use in a static initialiser.
bool describeProtocol(std::string name, std::function<void(ProtocolBuilder&)> build);
/// The protocol named `name`, or null (objc_getProtocol).
Protocol* getProtocol(std::string_view name);

} // namespace rt
