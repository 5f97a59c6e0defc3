#pragma once

// What a location manager tells its delegate, always on the main thread: new fixes (the most
// recent last), failures (kErrorDomain codes: kErrorLocationUnknown while it keeps trying,
// kErrorDenied when access is refused) and changes of the app's authorisation. Every method is
// optional.

#include <vector>

#include "corelocation/AuthorizationStatus.h"
#include "corelocation/Location.h"

namespace ns {
class Error;
}

namespace cl {

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;

    virtual void didUpdateLocations(LocationManager&, const std::vector<Location>& locations)
    {
        (void)locations;
    }
    virtual void didFailWithError(LocationManager&, const ns::Error& error) { (void)error; }
    virtual void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status)
    {
        (void)status;
    }
};

} // namespace cl
