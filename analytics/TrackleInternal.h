#pragma once

// The analytics client's record store: the session id every record is stamped with, the
// embedding framework's wrapper strings, and workEvent(), where the main thread acts on the
// recording requests that TYWorkDispatch queued. One shared instance, made on first use; all
// record work happens on the main thread.

#include <memory>
#include <mutex>
#include <string>

#include "foundation/Object.h"

class TYDispatchEvent;

class TrackleInternal : public ns::Object, public std::enable_shared_from_this<TrackleInternal> {
    struct Key {};

public:
    static std::shared_ptr<TrackleInternal> sharedInstance();
    /// Takes the first session's id.
    explicit TrackleInternal(Key);

    /// The running session's id: 32 upper-case hexadecimal digits.
    std::string sessionID() const;
    void setSessionID(std::string sessionID);
    std::string wrapperType() const;
    void setWrapperType(std::string wrapperType);
    std::string wrapperVersion() const;
    void setWrapperVersion(std::string wrapperVersion);

    /// Acts on one queued request, on the main thread; an unknown type only logs a warning.
    void workEvent(const TYDispatchEvent& event);

    std::string className() const override { return "TrackleInternal"; }

private:
    mutable std::mutex m_textMutex;
    std::string m_sessionID;
    std::string m_wrapperType;
    std::string m_wrapperVersion;
};
