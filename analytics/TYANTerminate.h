#pragma once

// A session-end record ("terminate"): the session's length, the pages viewed during it and the
// last known position.

#include <cstdint>
#include <memory>
#include <string>

#include "analytics/TYANBaseEvent.h"

class TYANTerminate : public TYANBaseEvent {
public:
    TYANTerminate() = default;
    /// A record stamped now with `duration` seconds and no page views.
    static std::shared_ptr<TYANTerminate> initWithDuration(double duration);

    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    /// One (page name, seconds) list per page view.
    ns::Array& pageViews() { return m_pageViews; }
    const ns::Array& pageViews() const { return m_pageViews; }
    void setPageViews(ns::Array pageViews) { m_pageViews = std::move(pageViews); }
    double latitude() const { return m_latitude; }
    void setLatitude(double latitude) { m_latitude = latitude; }
    double longitude() const { return m_longitude; }
    void setLongitude(double longitude) { m_longitude = longitude; }
    /// When the position was taken, milliseconds since 1970; 0 when none.
    int64_t gps_time() const { return m_gpsTime; }
    void setGps_time(int64_t time) { m_gpsTime = time; }

    /// Latitude and longitude both non-zero and a position time.
    bool hasGPSInfo() const;

    ns::Dictionary attributes() const override;
    void outputTYLog() const override;

    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

    std::string className() const override { return "TYANTerminate"; }

private:
    double m_duration = 0;
    ns::Array m_pageViews;
    double m_latitude = 0;
    double m_longitude = 0;
    int64_t m_gpsTime = 0;
};
