#pragma once

// Small delegating classes for the dynamic delegate tests. A gadget keeps its delegate in the
// runtime's way (a property "delegate" whose setter and getter are methods of its class) and
// sends it "gadgetDidChange:" and "gadgetShouldGlow:" of the protocol "QVGadgetDelegate" only
// when it responds. One C++ type serves several runtime classes (its name is given at
// construction), so each test can change a class of its own. A bare gadget has no delegate
// accessors at all; a listener implements the protocol's methods and one it does not declare.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ClassDefinition.h"
#include "runtime/DelegateSlot.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace blockutils::testing {

inline const rt::Selector kDidChange("gadgetDidChange:");
inline const rt::Selector kShouldGlow("gadgetShouldGlow:");
/// A class method of the protocol.
inline const rt::Selector kGadgetsWanted("gadgetsWanted");
/// A message the listener implements that the protocol does not declare.
inline const rt::Selector kUndeclared("gadgetWasDropped:");

class Gadget : public ns::Object, public std::enable_shared_from_this<Gadget> {
public:
    explicit Gadget(std::string runtimeName = "QVGadget") : m_runtimeName(std::move(runtimeName)) {}

    rt::Id delegateObject() const { return m_delegate.get(); }
    void setDelegateObject(const rt::Id& delegate)
    {
        ++setterCalls;
        m_delegate.set(delegate);
    }
    /// Tells the delegate of a change, as the platform's classes do.
    bool change() { return rt::sendIfResponds(m_delegate.get(), kDidChange, rt::idOf(*this)); }
    std::optional<bool> shouldGlow()
    {
        return rt::askIfResponds<bool>(m_delegate.get(), kShouldGlow, rt::idOf(*this));
    }

    std::string className() const override { return m_runtimeName; }

    /// How often the class's own setter stored a delegate.
    int setterCalls = 0;

private:
    std::string m_runtimeName;
    rt::DelegateSlot m_delegate;
};

/// A gadget without delegate accessors.
class BareGadget : public ns::Object, public std::enable_shared_from_this<BareGadget> {
public:
    explicit BareGadget(std::string runtimeName = "QVBareGadget")
        : m_runtimeName(std::move(runtimeName))
    {}
    std::string className() const override { return m_runtimeName; }

private:
    std::string m_runtimeName;
};

class GadgetListener : public ns::Object, public std::enable_shared_from_this<GadgetListener> {
public:
    void didChange(const rt::Id&) { heard.push_back("changed"); }
    bool shouldGlow(const rt::Id&)
    {
        heard.push_back("asked");
        return glows;
    }
    void wasDropped(const rt::Id&) { heard.push_back("dropped"); }

    std::string className() const override { return "QVGadgetListener"; }

    std::vector<std::string> heard;
    bool glows = true;
};

/// Whether a described gadget class gets delegate accessors of its own.
enum class OwnAccessors { No, Yes };

/// Describes a runtime class `name` below `superclass` for gadget objects of that name, with its
/// own "delegate" property, setter and getter when asked.
inline void describeGadgetClass(const std::string& name, const std::string& superclass,
                                OwnAccessors accessors = OwnAccessors::No)
{
    rt::ClassOptions options;
    options.superclass = superclass;
    std::function<void(rt::Class&)> build;
    if (accessors == OwnAccessors::Yes) {
        build = [](rt::Class& cls) {
            rt::ClassBuilder<Gadget> gadget(cls);
            gadget.property<&Gadget::delegateObject, &Gadget::setDelegateObject>("delegate",
                                                                                 "T@,W,N");
        };
    }
    rt::describeWithoutType(name, options, std::move(build));
}

inline const bool kGadgetsDescribed = [] {
    rt::describeProtocol("QVGadgetDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional(kDidChange.name(), "v@:@")
            .optional(kShouldGlow.name(), "B@:@")
            .optionalClassMethod(kGadgetsWanted.name(), "q@:");
    });
    rt::describe<Gadget>("QVGadget", [](rt::ClassBuilder<Gadget>& gadget) {
        gadget.property<&Gadget::delegateObject, &Gadget::setDelegateObject>(
            "delegate", "T@\"<QVGadgetDelegate>\",W,N");
    });
    rt::describe<BareGadget>("QVBareGadget");
    rt::describe<GadgetListener>("QVGadgetListener", [](rt::ClassBuilder<GadgetListener>& cls) {
        cls.method<&GadgetListener::didChange>(kDidChange.name());
        cls.method<&GadgetListener::shouldGlow>(kShouldGlow.name());
        cls.method<&GadgetListener::wasDropped>(kUndeclared.name());
        cls.conformsTo("QVGadgetDelegate");
    });
    return true;
}();

} // namespace blockutils::testing
