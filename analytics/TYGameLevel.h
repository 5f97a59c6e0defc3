#pragma once

// The play-time record of one game level: when its current stretch of play began, the play
// time banked in earlier stretches, and whether it is being played. Kept in memory only: its
// keyed coding writes nothing and decodes to no object, so no level survives a launch.

#include <memory>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Object.h"

class TYGameLevel : public ns::Object, public ns::Coding {
public:
    /// `du` 0, `ts` now, running.
    TYGameLevel();
    static std::shared_ptr<TYGameLevel> levelWithName(std::string name);

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    /// When the current stretch began, seconds since 1970.
    double ts() const { return m_ts; }
    void setTs(double ts) { m_ts = ts; }
    /// Play time of earlier stretches, seconds.
    double du() const { return m_du; }
    void setDu(double du) { m_du = du; }
    bool running() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;
    std::string className() const override { return "TYGameLevel"; }

private:
    std::string m_name;
    double m_ts;
    double m_du = 0;
    bool m_running = true;
};
