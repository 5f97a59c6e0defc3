/*
 * Answers reverse geocoding from the placemarks LocationProvider holds, and always does so through
 * a task posted to the main run loop. Each lookup becomes a shared Request that stays in
 * m_requests until its completion runs. Running the completion empties it, which marks the request
 * done. cancelGeocode moves each pending completion into a fresh request that carries the cancel
 * error, so the lookup's own posted answer later finds nothing to call.
 */
#include "corelocation/Geocoder.h"

#include <algorithm>

#include "corelocation/LocationError.h"
#include "corelocation/LocationProvider.h"
#include "foundation/Error.h"
#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"

namespace cl {

// The completion is the request's only state, and an empty completion means the request has
// finished.
struct Geocoder::Request {
    CompletionHandler completion;
};

// Runs the completion on the main loop. The request (not the geocoder) travels with the task, so
// it completes even when its geocoder is released first.
void Geocoder::complete(std::shared_ptr<Request> request, std::vector<Placemark> placemarks,
                        std::optional<ns::Error> error)
{
    ns::RunLoop::main()->perform([request = std::move(request), placemarks = std::move(placemarks),
                                  error = std::move(error)] {
        // The completion is moved out and cleared before it is called. Inside the handler,
        // isGeocoding no longer counts this request, and any other task for the same request calls
        // nothing.
        auto completion = std::move(request->completion);
        request->completion = nullptr;
        if (completion)
            completion(placemarks, error);
    });
}

std::shared_ptr<Geocoder> Geocoder::make()
{
    return std::make_shared<Geocoder>(Key{});
}

void Geocoder::reverseGeocodeLocation(const Location& location, CompletionHandler completion)
{
    ns::assertMainThread();
    // Finished requests are pruned here so the list does not grow with every lookup.
    std::erase_if(m_requests, [](const auto& request) { return !request->completion; });
    auto request = std::make_shared<Request>();
    request->completion = std::move(completion);
    m_requests.push_back(request);
    // A placemark found at once is still posted, so the completion never runs inside this call.
    if (auto placemark = LocationProvider::placemarkNear(location.coordinate()))
        complete(request, {*placemark}, std::nullopt);
    else
        complete(request, {},
                 ns::Error::withDescription(kErrorDomain, kErrorGeocodeFoundNoResult,
                                            "No address was found for the location"));
}

void Geocoder::cancelGeocode()
{
    ns::assertMainThread();
    for (const auto& request : m_requests) {
        if (!request->completion)
            continue;
        // The answer already on its way is dropped; the cancellation takes its place.
        auto cancelled = std::make_shared<Request>();
        // The original request is emptied, so its answer, which is already queued, becomes a
        // no-op.
        cancelled->completion = std::move(request->completion);
        request->completion = nullptr;
        complete(cancelled, {},
                 ns::Error::withDescription(kErrorDomain, kErrorGeocodeCanceled,
                                            "The geocoding request was cancelled"));
    }
    // Clearing makes isGeocoding false right away, even though the cancellation tasks have not run
    // yet.
    m_requests.clear();
}

bool Geocoder::isGeocoding() const
{
    return std::any_of(m_requests.begin(), m_requests.end(),
                       [](const auto& request) { return request->completion != nullptr; });
}

} // namespace cl
