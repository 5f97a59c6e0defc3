/*
 * Builds the block-based URL connection API on the connection's dynamic delegate. The constructors
 * fetch the dynamic delegate for the connection protocol, store the success block in its
 * handlers(), and install the failure block as the implementation of connection:didFailWithError:.
 * Only then do they call the platform initialiser with that delegate, so the blocks are in place
 * before any callback. The block accessors read and write the same handlers() keys through the
 * connection's dynamic delegate. Each free function also has a selector on NSURLConnection, and
 * bu_startConnectionWithRequest sends its selector to the class object, so the C++ and runtime
 * paths share one body.
 */
#include "BlockUtils/UIKit/NSURLConnection+BlockUtils.h"

#include "BlockUtils/DynamicDelegate/NSObject+BDBlockDelegate.h"
#include "BlockUtils/DynamicDelegate/NSObject+BDDynamicDelegate.h"
#include "BlockUtils/UIKit/BDDynamicURLConnectionDelegateBase.h"
#include "BlockUtils/UIKit/LoadEntries.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "foundation/Value.h"
#include "runtime/Class.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace blockutils {

namespace {

using Base = BDDynamicURLConnectionDelegateBase;
using RequestRef = std::shared_ptr<ns::URLRequest>;

const rt::Selector kAlloc("alloc");
// The platform initialiser. startImmediately is false on the init paths and true only on the start
// path.
const rt::Selector kInit("initWithRequest:delegate:startImmediately:");
// Sent to a fresh alloc by the class method "bu_connectionWithRequest:", so the instance method
// registered below does the work.
const rt::Selector kInitWithRequest("bu_initWithRequest:");
// The failure block is installed as this method's implementation on the dynamic delegate, not kept
// in handlers().
const rt::Selector kDidFailWithError("connection:didFailWithError:");

// The protocol the constructors serve: the platform's, or the library's own where the runtime
// has none of that name.
rt::Protocol* connectionProtocol()
{
    // The platform protocol wins when the runtime knows it. Otherwise the library's informal one
    // is used.
    if (rt::Protocol* platform = rt::getProtocol("NSURLConnectionDelegate"))
        return platform;
    return rt::getProtocol("BUURLConnectionInformalDelegate");
}

std::shared_ptr<BDDynamicDelegate> constructorDelegate(const rt::Id& connection)
{
    // Constructors ask by protocol before the initialiser receives the delegate. The accessors
    // below look it up without a protocol.
    return bddynamicdelegate::bu_dynamicDelegateForProtocol(connection, connectionProtocol());
}

BDDynamicDelegate& accessorDelegate(ns::URLConnection& connection)
{
    // Precondition: the connection already has a dynamic delegate, since the result is
    // dereferenced directly.
    return *bddynamicdelegate::bu_dynamicDelegate(rt::idOf(connection));
}

ns::URLConnection& connectionOf(const rt::Id& self)
{
    // A reference dynamic_cast throws std::bad_cast when self is not a URLConnection.
    return dynamic_cast<ns::URLConnection&>(*self);
}

ns::URLRequest requestOf(const RequestRef& request)
{
    // A null request becomes a default-constructed URLRequest.
    return request ? *request : ns::URLRequest();
}

// The platform initialiser with the connection's dynamic delegate, after the blocks are in place.
std::shared_ptr<ns::URLConnection> initialise(const std::shared_ptr<ns::URLConnection>& connection,
                                              const ns::URLRequest& request,
                                              const std::shared_ptr<BDDynamicDelegate>& delegate,
                                              bool startImmediately)
{
    // The request is copied into a new shared object, and the dynamic delegate itself is passed as
    // the connection's delegate.
    auto made = rt::msgSend<rt::Id>(connection, kInit, std::make_shared<ns::URLRequest>(request),
                                    rt::Id(delegate), startImmediately);
    // Null when the initialiser returns nothing or something other than a URLConnection.
    return std::dynamic_pointer_cast<ns::URLConnection>(made);
}

const bool kDescribed = rt::describe<ns::URLConnection>(
    "NSURLConnection", [](rt::ClassBuilder<ns::URLConnection>& cls) {
        cls.classMethod("bu_connectionWithRequest:",
                        [](const rt::Id& self, const RequestRef& request) {
                            // Equivalent to alloc followed by "bu_initWithRequest:", both
                            // dispatched through the runtime, so the connection is not started.
                            return rt::msgSend<rt::Id>(rt::msgSend<rt::Id>(self, kAlloc),
                                                       kInitWithRequest, request);
                        });
        cls.classMethod(
            "bu_startConnectionWithRequest:successHandler:failureHandler:",
            [](const rt::Id& self, const RequestRef& request, const rt::BlockRef& success,
               const rt::BlockRef& failure) {
                auto connection =
                    std::dynamic_pointer_cast<ns::URLConnection>(rt::msgSend<rt::Id>(self, kAlloc));
                // A failed alloc, or one that is not a URLConnection, yields nil.
                if (!connection)
                    return rt::Id();
                auto delegate = constructorDelegate(connection);
                // A null success block removes that key instead of storing one.
                Base::setHandlerBlock(*delegate, Base::kSuccessKey, success);
                // Only a non-null failure block is installed. With none, nothing is set for that
                // selector here.
                if (failure)
                    delegate->implementMethod(kDidFailWithError, failure);
                // Starts at once (true), unlike the init paths.
                return rt::Id(initialise(connection, requestOf(request), delegate, true));
            });
        cls.method("bu_initWithRequest:", [](const rt::Id& self, const RequestRef& request) {
            // A receiver that is not a URLConnection casts to null, which bu_initWithRequest turns
            // into nil.
            auto connection = std::dynamic_pointer_cast<ns::URLConnection>(self);
            return rt::Id(bu_initWithRequest(connection, requestOf(request)));
        });
        cls.method("bu_initWithRequest:completionHandler:",
                   [](const rt::Id& self, const RequestRef& request, const rt::BlockRef& handler) {
                       auto connection = std::dynamic_pointer_cast<ns::URLConnection>(self);
                       return rt::Id(bu_initWithRequest(connection, requestOf(request), handler));
                   });
        cls.method("bu_startWithCompletionBlock:",
                   [](const rt::Id& self, const rt::BlockRef& block) {
                       bu_startWithCompletionBlock(connectionOf(self), block);
                   });
        // These accessors forward to the free functions below, which share the base class's
        // handlers() keys.
        cls.method("bu_successBlock",
                   [](const rt::Id& self) { return bu_successBlock(connectionOf(self)); });
        cls.method("bu_setSuccessBlock:", [](const rt::Id& self, const rt::BlockRef& block) {
            bu_setSuccessBlock(connectionOf(self), block);
        });
        cls.method("bu_uploadBlock",
                   [](const rt::Id& self) { return bu_uploadBlock(connectionOf(self)); });
        cls.method("bu_setUploadBlock:", [](const rt::Id& self, const rt::BlockRef& block) {
            bu_setUploadBlock(connectionOf(self), block);
        });
        cls.method("bu_downloadBlock",
                   [](const rt::Id& self) { return bu_downloadBlock(connectionOf(self)); });
        cls.method("bu_setDownloadBlock:", [](const rt::Id& self, const rt::BlockRef& block) {
            bu_setDownloadBlock(connectionOf(self), block);
        });
    });

} // namespace

std::shared_ptr<ns::URLConnection> bu_connectionWithRequest(const ns::URLRequest& request)
{
    // Not started: bu_initWithRequest passes false to the initialiser.
    return bu_initWithRequest(ns::URLConnection::alloc(), request);
}

std::shared_ptr<ns::URLConnection> bu_startConnectionWithRequest(const ns::URLRequest& request,
                                                                 const rt::BlockRef& successHandler,
                                                                 const rt::BlockRef& failureHandler)
{
    // Going through the class object runs the registered class method, so this entry point and the
    // selector behave alike.
    rt::Id classObject = rt::getClass("NSURLConnection")->object();
    auto made = rt::msgSend<rt::Id>(
        classObject, rt::Selector("bu_startConnectionWithRequest:successHandler:failureHandler:"),
        std::make_shared<ns::URLRequest>(request), successHandler, failureHandler);
    // Null when the class method returns nil.
    return std::dynamic_pointer_cast<ns::URLConnection>(made);
}

std::shared_ptr<ns::URLConnection>
bu_initWithRequest(const std::shared_ptr<ns::URLConnection>& connection,
                   const ns::URLRequest& request, const rt::BlockRef& completionHandler)
{
    // A null connection, such as a failed alloc, gives null without touching the runtime.
    if (!connection)
        return nullptr;
    auto delegate = constructorDelegate(connection);
    // A null handler is not passed on, so it leaves any success block already stored in place
    // rather than removing it.
    if (completionHandler)
        Base::setHandlerBlock(*delegate, Base::kSuccessKey, completionHandler);
    return initialise(connection, request, delegate, false);
}

void bu_startWithCompletionBlock(ns::URLConnection& connection, const rt::BlockRef& block)
{
    // The block is stored before "start" is sent, so it is in place before any callback can read
    // it.
    bu_setSuccessBlock(connection, block);
    rt::msgSend(rt::idOf(connection), rt::Selector("start"));
}

rt::BlockRef bu_successBlock(ns::URLConnection& connection)
{
    return Base::handlerBlock(accessorDelegate(connection), Base::kSuccessKey);
}

void bu_setSuccessBlock(ns::URLConnection& connection, const rt::BlockRef& block)
{
    // A null block removes the entry.
    Base::setHandlerBlock(accessorDelegate(connection), Base::kSuccessKey, block);
}

rt::BlockRef bu_uploadBlock(ns::URLConnection& connection)
{
    return Base::handlerBlock(accessorDelegate(connection), Base::kUploadKey);
}

void bu_setUploadBlock(ns::URLConnection& connection, const rt::BlockRef& block)
{
    Base::setHandlerBlock(accessorDelegate(connection), Base::kUploadKey, block);
}

rt::BlockRef bu_downloadBlock(ns::URLConnection& connection)
{
    return Base::handlerBlock(accessorDelegate(connection), Base::kDownloadKey);
}

void bu_setDownloadBlock(ns::URLConnection& connection, const rt::BlockRef& block)
{
    Base::setHandlerBlock(accessorDelegate(connection), Base::kDownloadKey, block);
}

} // namespace blockutils

// From start-up on, a connection's "delegate" property goes through its dynamic delegate, and
// two block properties stand for the response and the failure.
void blockutils::loadNSURLConnection(rt::Class& cls)
{
    // Declared weak, nonatomic and dynamic, the property that the dynamic delegate registration
    // below takes over.
    cls.addProperty("delegate", "T@,W,N,D");
    cls.addProperty("bu_responseBlock", "T@?,C,N,D,Sbu_setResponseBlock:");
    cls.addProperty("bu_failureBlock", "T@?,C,N,D,Sbu_setFailureBlock:");
    // These three lack the dynamic flag, because their accessors are this class's own methods,
    // described above.
    cls.addProperty("bu_successBlock", "T@?,C,N,Sbu_setSuccessBlock:");
    cls.addProperty("bu_uploadBlock", "T@?,C,N,Sbu_setUploadBlock:");
    cls.addProperty("bu_downloadBlock", "T@?,C,N,Sbu_setDownloadBlock:");
    bdblockdelegate::bu_registerDynamicDelegate(cls);
    // Only the response and failure blocks are linked to protocol methods. Success, upload and
    // download live in handlers() under the base class keys.
    bdblockdelegate::bu_linkDelegateMethods(
        cls, ns::Dictionary{
                 {"bu_responseBlock", "connection:didReceiveResponse:"},
                 {"bu_failureBlock", "connection:didFailWithError:"},
             });
}
