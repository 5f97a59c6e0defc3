/*
 * Declares a Thermostat and a Listener as runtime classes, plus the delegate protocol that links
 * them, so tests can send selectors between the two. A Thermostat keeps its delegate in a
 * DelegateSlot and reaches it only through sendIfResponds and askIfResponds, so a delegate that
 * lacks a method is skipped. A Listener answers both selectors and records each call in `heard`.
 * The protocol and the three classes are described with the runtime in the initialiser of
 * kThermostatDescribed.
 */
#pragma once

// A small class with a protocol of its own, for the runtime's tests: a thermostat that tells its
// delegate ("QVThermostatDelegate") when it reaches a temperature and asks it whether to heat,
// and a listener that implements the protocol and records what it hears.

#include <memory>
#include <string>
#include <vector>

#include "runtime/ClassDefinition.h"
#include "runtime/DelegateSlot.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace rt::testing {

// A plain structure of four doubles, given a type encoding below so that coveredArea can be
// described as a runtime method.
struct Area {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// These selectors match the two optional protocol methods described below; reach sends the first
// and shouldHeat asks the second.
inline const Selector kDidReach("thermostat:didReachTemperature:");
inline const Selector kShouldHeat("thermostatShouldHeat:");

class Thermostat : public ns::Object, public std::enable_shared_from_this<Thermostat> {
public:
    double temperature() const { return m_temperature; }
    void setTemperature(double temperature) { m_temperature = temperature; }
    Id delegateObject() const { return m_delegate.get(); }
    void setDelegateObject(const Id& delegate) { m_delegate.set(delegate); }
    /// Tells the delegate, when it responds.
    void reach(double temperature)
    {
        m_temperature = temperature;
        // The temperature is stored before the delegate hears of it, so a delegate that reads
        // temperature sees the new value. The arguments are the thermostat itself and then the
        // temperature, matching "v@:@d".
        sendIfResponds(m_delegate.get(), kDidReach, idOf(*this), temperature);
    }
    bool shouldHeat()
    {
        // When there is no delegate, or it does not respond, no value comes back and the
        // thermostat defaults to heating.
        return askIfResponds<bool>(m_delegate.get(), kShouldHeat, idOf(*this)).value_or(true);
    }
    /// The area it covers, grown by `margin` (a method returning a structure).
    Area coveredArea(double margin) const
    {
        // The fixed 10 by 8 area grows by the margin on every side. A margin of 1 gives origin
        // (-1, -1) and size 12 by 10.
        return Area{-margin, -margin, 10 + 2 * margin, 8 + 2 * margin};
    }

    std::string className() const override { return "QVThermostat"; }

private:
    double m_temperature = 20;
    DelegateSlot m_delegate;
};

// Differs from Thermostat only in its runtime class name.
class SmartThermostat : public Thermostat {
public:
    std::string className() const override { return "QVSmartThermostat"; }
};

class Listener : public ns::Object, public std::enable_shared_from_this<Listener> {
public:
    void didReach(const std::shared_ptr<Thermostat>& thermostat, double temperature)
    {
        // The temperature is truncated toward zero, so 21.7 is heard as "reached 21".
        heard.push_back("reached " + std::to_string(static_cast<int>(temperature)));
        lastThermostat = thermostat;
    }
    bool shouldHeat(const Id&)
    {
        heard.push_back("asked");
        // `answer` starts false, so unless a test sets it, the listener tells the thermostat not
        // to heat.
        return answer;
    }

    std::string className() const override { return "QVListener"; }

    std::vector<std::string> heard;
    std::shared_ptr<Thermostat> lastThermostat;
    bool answer = false;
};

} // namespace rt::testing

// The runtime's text for Area: the structure name, then one d for each of its four double fields.
template <> struct rt::TypeEncoding<rt::testing::Area> {
    static std::string text() { return "{Area=dddd}"; }
};

namespace rt::testing {

// The protocol is described first, before QVListener declares that it conforms to it.
inline const bool kThermostatDescribed = [] {
    describeProtocol("QVThermostatDelegate", [](ProtocolBuilder& protocol) {
        protocol.adopts("NSObject");
        protocol.optional("thermostat:didReachTemperature:", "v@:@d");
        protocol.optional("thermostatShouldHeat:", "B@:@");
    });
    describe<Thermostat>("QVThermostat", [](ClassBuilder<Thermostat>& thermostat) {
        // These are property attribute strings: "Td,N" is a nonatomic double, and the delegate is
        // a weak, nonatomic object of the delegate protocol.
        thermostat.property<&Thermostat::temperature, &Thermostat::setTemperature>("temperature",
                                                                                   "Td,N");
        thermostat.property<&Thermostat::delegateObject, &Thermostat::setDelegateObject>(
            "delegate", "T@\"<QVThermostatDelegate>\",W,N");
        thermostat.method<&Thermostat::reach>("reach:");
        thermostat.method<&Thermostat::coveredArea>("coveredAreaWithMargin:");
    });
    describe<SmartThermostat>("QVSmartThermostat");
    describe<Listener>("QVListener", [](ClassBuilder<Listener>& listener) {
        listener.method<&Listener::didReach>("thermostat:didReachTemperature:");
        listener.method<&Listener::shouldHeat>("thermostatShouldHeat:");
        listener.conformsTo("QVThermostatDelegate");
    });
    return true;
}();

} // namespace rt::testing
