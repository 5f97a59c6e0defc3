/*
 * Asks the server for this installation's device id and stores it, either at once with a zero
 * position or, through requestWithUpdate, after the shared location service answers.
 * requestWithUpdate uses a cached fix straight away; otherwise it registers four notification
 * observers, each of which sends one request through send and then removes this object's
 * observers, so a later notification sends nothing more. send posts the device type and the two
 * coordinate texts; handleReply parses the JSON reply, saves the id in DeviceServerId on success
 * and otherwise hands the delegate an error built from the reply's status. The fix, refused and
 * disabled paths also store the position in user defaults.
 */
#include "core/DeviceIdService.h"

#include <string>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/NSDictionary+request.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "core/ZolSimpleLocation.h"
#include "corelocation/Location.h"
#include "foundation/Format.h"
#include "foundation/NotificationCenter.h"

namespace {

constexpr const char* kReplyLabel = "get_deviceid";
constexpr const char* kDeviceIdKey = "device_id";
constexpr const char* kDeniedCoordinate = "0";

std::string coordinateText(double degrees)
{
    // The sign is always written and seven decimals kept: 31.2304 gives "+31.2304000", and 0 gives
    // "+0.0000000".
    return ns::format("%+.7f", degrees);
}

// The reply's id as stored: a number is kept as its decimal text, as every request sends it;
// anything else is no id.
std::optional<std::string> idText(const ns::Value& id)
{
    if (const std::string* text = id.ifString())
        return *text;
    if (id.isNumber())
        return id.description();
    return std::nullopt;
}

void storePosition(const std::string& latitude, const std::string& longitude)
{
    Utility::setUD(DeviceIdService::kLatitudeKey, latitude);
    Utility::setUD(DeviceIdService::kLongitudeKey, longitude);
}

} // namespace

DeviceIdService::DeviceIdService(std::weak_ptr<DeviceIdServiceDelegate> delegate)
    : m_delegate(std::move(delegate))
{}

DeviceIdService::~DeviceIdService()
{
    stopObserving();
}

void DeviceIdService::request()
{
    getNoLocation();
}

void DeviceIdService::requestWithUpdate()
{
    const auto& location = ZolSimpleLocation::shareLocation();
    // A cached fix is sent at once; no observers are added and nothing is stored in user defaults.
    if (const auto& cached = location->cachedLocation()) {
        requestWithCoordinate(cached->coordinate());
        return;
    }

    auto& center = ns::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    // The handlers capture this without a reference; each handler, and the destructor, removes the
    // observers again.
    center.addObserver(self, ZolSimpleLocation::kCoordinateIsGotNotification, nullptr,
                       [this](const ns::Notification&) { getLocation(); });
    center.addObserver(self, ZolSimpleLocation::kCoordinateTimeoutNotification, nullptr,
                       [this](const ns::Notification&) { getNoLocation(); });
    center.addObserver(self, ZolSimpleLocation::kCoordinateDeniedNotification, nullptr,
                       [this](const ns::Notification&) { getDeniedLocation(); });
    center.addObserver(self, ZolSimpleLocation::kCoordinateNotEnabledNotification, nullptr,
                       [this](const ns::Notification&) { locationNotEnabled(); });
    // The observers are registered before the request, so an answer posted during
    // requestCoordinate still finds them.
    location->requestCoordinate();
}

void DeviceIdService::getLocation()
{
    const auto& cached = ZolSimpleLocation::shareLocation()->cachedLocation();
    // The cache may still be empty when the notification arrives; the zero coordinate is then sent
    // and "+0.0000000" stored for both.
    cl::Coordinate2D coordinate = cached ? cached->coordinate() : cl::Coordinate2D();
    requestWithCoordinate(coordinate);
    storePosition(coordinateText(coordinate.latitude), coordinateText(coordinate.longitude));
    // Observing stops after the first answer, so only one of the four notifications leads to a
    // request.
    stopObserving();
}

void DeviceIdService::getDeniedLocation()
{
    requestWithCoordinate(cl::Coordinate2D());
    // "0" is stored, although "+0.0000000" is what was sent.
    storePosition(kDeniedCoordinate, kDeniedCoordinate);
    stopObserving();
}

void DeviceIdService::locationNotEnabled()
{
    requestWithCoordinate();
    storePosition(kNotEnabled, kNotEnabled);
    stopObserving();
}

void DeviceIdService::getNoLocation()
{
    // Nothing is stored, so any position saved earlier in user defaults stays.
    requestWithCoordinate(cl::Coordinate2D());
    stopObserving();
}

void DeviceIdService::requestWithCoordinate(const cl::Coordinate2D& coordinate)
{
    send(coordinateText(coordinate.latitude), coordinateText(coordinate.longitude));
}

void DeviceIdService::requestWithCoordinate()
{
    send(kNotEnabled, kNotEnabled);
}

void DeviceIdService::send(std::string latitude, std::string longitude)
{
    // The strings are moved into the block, which postPath calls to add these three values to the
    // request's parameters.
    auto appendParameters = [latitude = std::move(latitude),
                             longitude = std::move(longitude)](ns::Dictionary& parameters) {
        parameters.set("device_type", Utility::deviceTypeCode());
        parameters.set(kLatitudeKey, latitude);
        parameters.set(kLongitudeKey, longitude);
    };
    // The callbacks keep the service until the reply has been handled: the caller need not.
    auto self = shared_from_this();
    ZolHTTPClient::instance()->postPath(
        kPath, appendParameters,
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            // The transport succeeded; the reply may still be a refusal, which handleReply sorts
            // out.
            self->handleReply(responseObject);
        },
        [self](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
            if (auto delegate = self->delegate())
                delegate->deviceIdRequestFail(error);
        });
}

void DeviceIdService::handleReply(const ns::Value& responseObject)
{
    Utility::printResponse(responseObject, kReplyLabel);
    ns::Value reply;
    // A response that is not data leaves reply empty, so dictionary is null and the
    // unreadable-reply error follows.
    if (const ns::Data* bytes = responseObject.ifData())
        reply = nsdata_jsonparsing::JSONValue(*bytes);
    const ns::Dictionary* dictionary = reply.ifDictionary();

    if (dictionary && request::requestSucceed(*dictionary)) {
        auto deviceId = DeviceServerId::getFromSystem();
        // A reply id that is neither text nor number hands setValue none.
        deviceId.setValue(idText(dictionary->get(kDeviceIdKey)));
        deviceId.saveToSystem();
        if (auto delegate = m_delegate.lock())
            delegate->deviceIdSaved();
        return;
    }

    // A screen waiting on the id (the login's spinner) must hear of a refusal, or it waits for
    // ever.
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // A null dictionary or a missing status both give kUnreadableReplyCode (-1).
    std::optional<int64_t> status = dictionary ? request::status(*dictionary) : std::nullopt;
    if (!status) {
        delegate->deviceIdRequestFail(ns::Error::withDescription(
            kErrorDomain, kUnreadableReplyCode,
            ns::format("the reply to %s is not a JSON object with a status", kPath)));
        return;
    }
    // The status becomes the error's code and is also kept under kStatusErrorKey: a reply with
    // status 3 gives code 3 and "status" 3.
    ns::Dictionary userInfo{
        {ns::kLocalizedDescriptionKey, ns::format("the server answered %s with status %lld", kPath,
                                                  static_cast<long long>(*status))},
        {kStatusErrorKey, *status}};
    delegate->deviceIdRequestFail(ns::Error(kErrorDomain, *status, std::move(userInfo)));
}

void DeviceIdService::stopObserving()
{
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}
