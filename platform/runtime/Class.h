#pragma once

// Runtime classes. Every ns::Object has one (rt::classOf): the class registered under its
// className(), with a superclass, a method table, properties and adopted protocols. Classes are
// objects too: class methods live in the table of the class's metaclass, and a class object can
// be messaged, carry associations and be observed like any object.
//
// C++ classes join with rt::describe (ClassDefinition.h) or the UI_CLASS macro; their
// superclass is the nearest described C++ base class (NSObject when there is none). An object
// whose class name nobody described gets a class of that name below the nearest described
// class it is an instance of.
//
// Method tables can be changed at any time and from any thread: methods added, implementations
// replaced or exchanged. An implementation (Imp) takes the receiver and the invocation that
// carries the message's arguments and takes its result.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/Object.h"
#include "runtime/Id.h"
#include "runtime/MethodSignature.h"
#include "runtime/Selector.h"

namespace rt {

class Class;
class Invocation;
class Protocol;

/// What runs a method: called with the receiver and the invocation that holds the arguments;
/// it stores the result, if any, in the invocation.
using ImpFunction = std::function<void(const Id& self, Invocation& invocation)>;
using Imp = std::shared_ptr<const ImpFunction>;

/// An implementation made from a function.
Imp makeImp(ImpFunction function);
/// The message-forwarding entry: a method whose implementation it is forwards its messages
/// (methodSignatureForSelector:, then forwardInvocation:). It never counts as an implementation.
const Imp& forwardingImp();

/// One entry of a method table. Owned by its class; lives as long as the process.
class Method {
public:
    Method(Class& owner, Selector name, Imp implementation, std::string types);

    Selector name() const { return m_name; }
    const std::string& typeEncoding() const { return m_types; }
    /// The signature of m_types, made on first use.
    MethodSignatureRef signature() const;
    Imp implementation() const;
    /// Installs `implementation`; answers the one it replaced (method_setImplementation).
    Imp setImplementation(Imp implementation);

private:
    friend class Class;
    friend class ClassSnapshot;
    friend void exchangeImplementations(Method& first, Method& second);

    Class& m_owner;
    Selector m_name;
    std::string m_types;
    Imp m_implementation;
    mutable MethodSignatureRef m_signature;
};

/// Swaps the implementations of two methods (method_exchangeImplementations).
void exchangeImplementations(Method& first, Method& second);

/// A declared property: a name and its attribute text ("T@,C,N,D,GisOn,SsetOn:,V_on").
class Property {
public:
    Property(std::string name, std::string attributes);

    const std::string& name() const { return m_name; }
    const std::string& attributes() const { return m_attributes; }
    /// The value of the attribute `code` ("" for a flag such as "D"); none when absent.
    std::optional<std::string> attribute(char code) const;
    bool isDynamic() const { return attribute('D').has_value(); }
    bool isCopy() const { return attribute('C').has_value(); }
    bool isWeak() const { return attribute('W').has_value(); }
    bool isReadOnly() const { return attribute('R').has_value(); }
    /// The getter: the "G" attribute, else the name.
    Selector getter() const;
    /// The setter: the "S" attribute, else "set" + the name with its first letter raised + ":".
    Selector setter() const;

private:
    std::string m_name;
    std::string m_attributes;
};

/// The setter name a key gets by default: "delegate" gives "setDelegate:".
std::string defaultSetterName(std::string_view key);

class Class : public ns::Object {
    struct Key {};

public:
    using Factory = std::function<Id()>;

    Class(Key, std::string name, Class* superclass, bool isMeta);
    ~Class() override;

    const std::string& name() const { return m_name; }
    Class* superclass() const { return m_superclass; }
    bool isMetaClass() const { return m_isMeta; }
    /// The class of this class object (its metaclass); for a metaclass, the root metaclass.
    Class* metaClass() const { return m_meta; }
    /// For a metaclass, the class it describes; else this class.
    Class* instanceClass() const { return m_instanceClass; }
    /// The class object as a handle (classes live as long as the process).
    Id object() const;
    /// Whether this class is `other` or inherits from it.
    bool isSubclassOf(const Class* other) const;

    /// The method for `selector` here or in a superclass (class_getInstanceMethod).
    Method* instanceMethod(Selector selector) const;
    /// The class method for `selector` (class_getClassMethod).
    Method* classMethod(Selector selector) const { return m_meta->instanceMethod(selector); }
    /// The method for `selector` in this class's own table only.
    Method* ownMethod(Selector selector) const;
    /// What a message `selector` to an instance runs: the method's implementation, or the
    /// forwarding entry when there is none (class_getMethodImplementation).
    Imp methodImplementation(Selector selector) const;
    /// Whether instances have a method for `selector` that is not the forwarding entry.
    bool respondsToSelector(Selector selector) const;
    /// Adds a method to this class's own table; false when the table has one of that name.
    bool addMethod(Selector selector, Imp implementation, std::string types);
    /// Sets the implementation of this class's own method, adding the method when missing;
    /// answers the implementation replaced (null when the method was added).
    Imp replaceMethod(Selector selector, Imp implementation, std::string types);
    /// This class's own methods.
    std::vector<Method*> methods() const;

    /// The property `name` here or in a superclass (class_getProperty).
    const Property* property(std::string_view name) const;
    /// Adds a property to this class; false when it has one of that name.
    bool addProperty(std::string name, std::string attributes);
    /// This class's own properties, in the order added.
    std::vector<const Property*> properties() const;

    /// Adds an adopted protocol; false when it is adopted already.
    bool addProtocol(Protocol* protocol);
    /// Whether this class or a superclass adopts `protocol` or a protocol that adopts it.
    bool conformsToProtocol(const Protocol* protocol) const;
    std::vector<Protocol*> protocols() const;

    /// A new instance (made by the class's factory); null for a class nobody can make.
    Id createInstance() const;
    void setFactory(Factory factory);

    /// Sends +initialize to the class unless it has been sent: superclasses first, once per
    /// class; other threads wait until it has run. Every message to the class or its
    /// instances does this first.
    void ensureInitialized();
    bool isInitialized() const;

    std::string className() const override { return m_name; }
    std::string description() const override { return m_name; }

private:
    friend class ClassRegistry;
    friend class ClassSnapshot;
    friend void exchangeImplementations(Method& first, Method& second);
    friend class Method;

    std::string m_name;
    Class* m_superclass;
    Class* m_meta = nullptr;
    Class* m_instanceClass = nullptr;
    bool m_isMeta;
    std::weak_ptr<Class> m_self;

    mutable std::shared_mutex m_mutex;
    std::unordered_map<Selector, std::unique_ptr<Method>> m_methods;
    std::vector<std::unique_ptr<Property>> m_properties;
    std::vector<Protocol*> m_protocols;
    Factory m_factory;

    enum class InitState { None, Running, Done };
    std::atomic<bool> m_initialized{false};
    std::mutex m_initMutex;
    std::condition_variable m_initDone;
    InitState m_initState = InitState::None;
    std::thread::id m_initializer;
};

/// The class named `name`, or null (objc_getClass).
Class* getClass(std::string_view name);
/// The runtime class of `object` (object_getClass): for a class object, its metaclass.
Class* classOf(const ns::Object& object);
/// The names of the classes known so far (described or seen), sorted.
std::vector<std::string> classNames();

} // namespace rt
