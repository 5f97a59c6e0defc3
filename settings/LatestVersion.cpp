#include "settings/LatestVersion.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"

namespace settings {

namespace {

constexpr const char* kVersionKey = "version";

} // namespace

std::string installedVersion()
{
    return ns::Bundle::mainBundle()
        ->objectForInfoDictionaryKey(ns::kBundleVersionKey)
        .stringValue();
}

bool isLatestVersion(std::string_view serverVersion)
{
    if (serverVersion == zol::localize(kVersionNotFound))
        return true;
    return !zol::isNewerVersionThan(serverVersion, installedVersion());
}

void requestLatestVersion(std::optional<std::string> traceLabel,
                          std::function<void(bool isLatest)> done)
{
    ZolHTTPClient::instance()->postPath(
        kLatestVersionPath, [](ns::Dictionary&) {},
        [traceLabel = std::move(traceLabel), done = std::move(done)](
            const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            if (traceLabel)
                Utility::printResponse(responseObject, *traceLabel);
            const ns::Data* bytes = responseObject.ifData();
            const ns::Value reply = bytes ? nsdata_jsonparsing::JSONValue(*bytes) : ns::Value();
            const ns::Dictionary* fields = reply.ifDictionary();
            const ns::Value version =
                fields ? fields->get(zol::localize(kVersionKey)) : ns::Value();
            // A version sent as a number reads as its text.
            if (!version.ifString() && !version.isNumber()) {
                ns::log("version check: the reply names no version");
                return;
            }
            if (done)
                done(isLatestVersion(version.stringValue()));
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}

} // namespace settings
