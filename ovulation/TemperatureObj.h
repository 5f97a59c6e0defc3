#pragma once

// The temperature of the basal temperature screen, as two texts: degrees Celsius (what is saved)
// and the same in degrees Fahrenheit.

#include <string>

#include "foundation/Object.h"

class TemperatureObj : public ns::Object {
public:
    const std::string& temperature_C() const { return m_celsius; }
    void setTemperature_C(std::string celsius) { m_celsius = std::move(celsius); }
    const std::string& temperature_F() const { return m_fahrenheit; }
    void setTemperature_F(std::string fahrenheit) { m_fahrenheit = std::move(fahrenheit); }

    std::string className() const override { return "TemperatureObj"; }

private:
    std::string m_celsius;
    std::string m_fahrenheit;
};
