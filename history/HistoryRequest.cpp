#include "history/HistoryRequest.h"

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/Utility.h"

namespace history {

void post(std::weak_ptr<const void> owner, const std::string& path,
          const ZolHTTPClient::AppendBlock& parameters, const std::string& traceLabel,
          ReplyBlock onReply, FailureBlock onFailure)
{
    ZolHTTPClient::instance()->postPath(
        path, parameters,
        [owner, traceLabel, onReply = std::move(onReply)](
            const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            if (owner.expired())
                return;
            Utility::printResponse(responseObject, traceLabel);
            ns::Value reply;
            if (const ns::Data* bytes = responseObject.ifData())
                reply = nsdata_jsonparsing::JSONValue(*bytes);
            if (onReply)
                onReply(reply);
        },
        [owner, onFailure = std::move(onFailure)](const std::shared_ptr<NKHTTPRequestOperation>&,
                                                  const ns::Error& error) {
            if (!owner.expired() && onFailure)
                onFailure(error);
        });
}

} // namespace history
