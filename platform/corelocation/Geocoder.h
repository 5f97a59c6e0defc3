#pragma once

// The reverse geocoder: finds the address of a position (from the addresses LocationProvider
// knows) and hands it to a completion on the main run loop; kErrorGeocodeFoundNoResult when none
// lies near, kErrorGeocodeCanceled when the request is cancelled. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "corelocation/Location.h"
#include "corelocation/Placemark.h"
#include "foundation/Object.h"

namespace ns {
class Error;
}

namespace cl {

class Geocoder : public ns::Object, public std::enable_shared_from_this<Geocoder> {
    struct Key {};

public:
    /// Receives the addresses found (none on failure) and the error, if any.
    using CompletionHandler = std::function<void(const std::vector<Placemark>& placemarks,
                                                 const std::optional<ns::Error>& error)>;

    static std::shared_ptr<Geocoder> make();
    explicit Geocoder(Key) {}

    /// Looks up the address of `location`; `completion` runs once, on the main run loop (also
    /// when the geocoder is released before).
    void reverseGeocodeLocation(const Location& location, CompletionHandler completion);
    /// Ends every pending request with kErrorGeocodeCanceled.
    void cancelGeocode();
    /// Whether a request is pending.
    bool isGeocoding() const;

    std::string className() const override { return "CLGeocoder"; }

private:
    struct Request;
    static void complete(std::shared_ptr<Request> request, std::vector<Placemark> placemarks,
                         std::optional<ns::Error> error);

    // Requests whose completion has not run; a request's completion is emptied when it runs.
    std::vector<std::shared_ptr<Request>> m_requests;
};

} // namespace cl
