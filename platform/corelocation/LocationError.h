#pragma once

// The errors of the location services: their domain and codes, with the platform's values.

namespace cl {

inline constexpr const char* kErrorDomain = "kCLErrorDomain";

enum ErrorCode : int {
    /// No position yet; the manager keeps trying.
    kErrorLocationUnknown = 0,
    /// The user refused access to the location services (or they are switched off).
    kErrorDenied = 1,
    /// The network the lookup needs was not available.
    kErrorNetwork = 2,
    /// Reverse geocoding found no address.
    kErrorGeocodeFoundNoResult = 8,
    /// The geocoding request was cancelled.
    kErrorGeocodeCanceled = 10,
};

} // namespace cl
