/*
 * Keeps three per-connection values as associated objects on an NSURLConnection: the body received
 * so far, the last response, and a byte count. The body sits inside a ResponseBody wrapper, so
 * appending and clearing change that one buffer without re-associating, and clearing keeps an
 * empty body rather than removing it. The same getters and setters are also registered as runtime
 * methods of NSURLConnection, which turn an absent body or response into an empty Value and back.
 */
#include "BlockUtils/UIKit/NSURLConnection+BlockUtilsPrivate.h"

#include <cstdint>

#include "foundation/Data.h"
#include "foundation/URLConnection.h"
#include "foundation/URLResponse.h"
#include "foundation/Value.h"
#include "runtime/Associations.h"
#include "runtime/ClassDefinition.h"

namespace blockutils {

namespace {

// Each association is told apart by the address of its own constant, so the three keys must stay
// separate objects.
const char kResponseDataKey = 0;
const char kResponseKey = 0;
const char kResponseLengthKey = 0;

// The kept body: one mutable buffer that grows chunk by chunk in place.
class ResponseBody final : public ns::Object {
public:
    explicit ResponseBody(ns::Data bytes) : data(std::move(bytes)) {}
    std::string className() const override { return "QVURLConnectionResponseBody"; }
    // Mutated in place by append and clear, so every holder of this wrapper sees the growing body.
    ns::Data data;
};

// Null when no body wrapper is associated; bu_responseData and the append and clear paths all
// treat null as "no body kept".
std::shared_ptr<ResponseBody> bodyOf(const ns::URLConnection& connection)
{
    return rt::getAssociatedObject(connection, &kResponseDataKey).asObjectOf<ResponseBody>();
}

const bool kDescribed = rt::describe<ns::URLConnection>(
    "NSURLConnection", [](rt::ClassBuilder<ns::URLConnection>& cls) {
        cls.method("bu_responseData", [](ns::URLConnection& self) {
            auto data = bu_responseData(self);
            // An absent body crosses into the runtime as an empty Value.
            return data ? ns::Value(std::move(*data)) : ns::Value();
        });
        cls.method("bu_setResponseData:", [](ns::URLConnection& self, const ns::Value& data) {
            // Any Value that is not data, including an empty one, removes the kept body.
            bu_setResponseData(self, data.isData() ? std::optional<ns::Data>(data.asData())
                                                   : std::nullopt);
        });
        cls.method("bu_response", [](ns::URLConnection& self) {
            // The runtime method returns a mutable pointer, so constness is cast away only at this
            // boundary.
            return std::const_pointer_cast<ns::URLResponse>(bu_response(self));
        });
        cls.method("bu_setResponse:",
                   [](ns::URLConnection& self, const std::shared_ptr<ns::URLResponse>& response) {
                       bu_setResponse(self, response);
                   });
        cls.method("bu_responseLength",
                   [](ns::URLConnection& self) { return bu_responseLength(self); });
        cls.method("bu_setResponseLength:", [](ns::URLConnection& self, unsigned long length) {
            bu_setResponseLength(self, length);
        });
    });

} // namespace

std::optional<ns::Data> bu_responseData(const ns::URLConnection& connection)
{
    if (auto body = bodyOf(connection))
        return body->data;
    return std::nullopt;
}

void bu_setResponseData(ns::URLConnection& connection, const std::optional<ns::Data>& data)
{
    // A new wrapper is made on every set, so later appends grow this wrapper; nullopt stores an
    // empty Value and drops the association.
    rt::setAssociatedObject(connection, &kResponseDataKey,
                            data ? ns::Value(std::make_shared<ResponseBody>(*data)) : ns::Value(),
                            rt::AssociationPolicy::RetainNonatomic);
}

void bu_appendResponseData(ns::URLConnection& connection, const ns::Data& chunk)
{
    // The associated wrapper is shared, so appending to it needs no new association.
    if (auto body = bodyOf(connection)) {
        body->data.append(chunk);
        return;
    }
    // With no body yet, the first chunk becomes the whole body; for example, chunks of 3 and then
    // 5 bytes leave a body of 8 bytes.
    bu_setResponseData(connection, chunk);
}

void bu_clearResponseData(ns::URLConnection& connection)
{
    // Without a body nothing is created, so a clear never starts one.
    if (auto body = bodyOf(connection))
        body->data.setLength(0);
}

std::shared_ptr<const ns::URLResponse> bu_response(const ns::URLConnection& connection)
{
    return rt::getAssociatedObject(connection, &kResponseKey).asObjectOf<ns::URLResponse>();
}

void bu_setResponse(ns::URLConnection& connection, std::shared_ptr<const ns::URLResponse> response)
{
    rt::setAssociatedObject(
        connection, &kResponseKey,
        response ? ns::Value(std::const_pointer_cast<ns::URLResponse>(std::move(response)))
                 : ns::Value(),
        rt::AssociationPolicy::RetainNonatomic);
}

unsigned long bu_responseLength(const ns::URLConnection& connection)
{
    // Stored as 64 bits; the cast back narrows wherever unsigned long is smaller.
    return static_cast<unsigned long>(
        rt::getAssociatedObject(connection, &kResponseLengthKey).unsignedLongLongValue());
}

void bu_setResponseLength(ns::URLConnection& connection, unsigned long length)
{
    rt::setAssociatedObject(connection, &kResponseLengthKey,
                            ns::Value(static_cast<uint64_t>(length)),
                            rt::AssociationPolicy::RetainNonatomic);
}

} // namespace blockutils
