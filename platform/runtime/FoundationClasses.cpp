// The foundation classes as the runtime sees them: NSCache and NSURLConnection with their
// delegate protocols, and the classes of the objects their delegates are handed.
//
// NSCache keeps its delegate in its method table: "setDelegate:" stores the object and makes a
// router the cache's C++ delegate; the router sends "cache:willEvictObject:" by msgSend once
// the delegate responds. A C++ delegate given to Cache::setDelegate is wrapped in an object that
// stands for it and assigned through "setDelegate:", so a replaced setter sees it.
//
// NSURLConnection has no delegate property: its initialiser takes the delegate, which a router
// (the connection's C++ delegate, owned by the connection) reaches message by message.

#include "foundation/Cache.h"
#include "foundation/Error.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLCache.h"
#include "foundation/URLConnection.h"
#include "foundation/URLProtectionSpace.h"
#include "foundation/URLRequest.h"
#include "foundation/URLResponse.h"
#include "runtime/Associations.h"
#include "runtime/ClassDefinition.h"
#include "runtime/DelegateSlot.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"

namespace rt {

namespace {

// Only the address of this constant matters: it is the association key under which a cache's
// router, or a connection's router, is kept on that object.
const char kRouterKey = 0;

// MARK: NSCache

const Selector& willEvictSelector()
{
    // A function-local static, so the selector is built once, on first use, and its initialisation
    // is thread-safe even when the first evictions come from several threads.
    static const Selector selector("cache:willEvictObject:");
    return selector;
}

// The cache's C++ delegate once the runtime holds its delegate: sends the evictions on.
class CacheRouter final : public ns::Object, public ns::CacheDelegate {
public:
    // The delegate is loaded from the weak slot on every eviction, so one that has gone, or that
    // does not answer respondsToSelector:, gets nothing. The cache goes out as idOf(cache), an
    // owning handle when the cache is owned by a shared_ptr.
    void willEvictObject(ns::Cache& cache, const ns::Value& object) override
    {
        sendIfResponds(slot.get(), willEvictSelector(), idOf(cache), object);
    }
    std::string className() const override { return "QVCacheRouter"; }

    // Holds the runtime delegate weakly, and owns the adapter made when a C++ delegate was set
    // through Cache::setDelegate.
    DelegateSlot slot;
};

// Stands for a C++ delegate given to Cache::setDelegate.
class CacheDelegateAdapter final : public DelegateAdapter<ns::CacheDelegate> {
public:
    using DelegateAdapter::DelegateAdapter;
    // Registered below as "cache:willEvictObject:", so the router's message lands here. It does
    // nothing when the wrapped C++ delegate has expired or the cache argument is null.
    void willEvictObject(const std::shared_ptr<ns::Cache>& cache, const ns::Value& object)
    {
        if (auto delegate = target(); delegate && cache)
            delegate->willEvictObject(*cache, object);
    }
    std::string className() const override { return "QVCacheDelegateAdapter"; }
};

// The router of a cache, made and associated on first use (a cache is used from any thread).
std::shared_ptr<CacheRouter> routerOf(ns::Cache& cache)
{
    // One lock for every cache makes the lookup and the attach a single step, so two threads
    // asking at once end up sharing one router rather than each attaching its own.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto router = getAssociatedObject(cache, &kRouterKey).asObjectOf<CacheRouter>())
        return router;
    auto router = std::make_shared<CacheRouter>();
    // The Retain policy makes the cache own its router. That keeps the weak_ptr handed to
    // Cache::storeDelegate valid for as long as the cache lives.
    setAssociatedObject(cache, &kRouterKey, ns::Value(router), AssociationPolicy::Retain);
    return router;
}

// The "delegate" getter. Asking it attaches a router if the cache had none, and it reads null once
// the weakly held delegate has gone.
Id cacheDelegate(ns::Cache& cache)
{
    return routerOf(cache)->slot.get();
}

// The "setDelegate:" implementation. The router becomes the cache's C++ delegate only for a
// non-null delegate; for nil the cache's C++ delegate is cleared, so evictions stop calling out
// altogether.
void setCacheDelegate(ns::Cache& cache, const Id& delegate)
{
    auto router = routerOf(cache);
    router->slot.set(delegate);
    cache.storeDelegate(delegate ? std::weak_ptr<ns::CacheDelegate>(router)
                                 : std::weak_ptr<ns::CacheDelegate>());
}

// Installed as the cache's delegate routing. Trace of a C++ delegate D: an adapter wrapping D is
// sent as "setDelegate:", setCacheDelegate stores the adapter weakly and makes the router the C++
// delegate, and an eviction then goes router, msgSend, adapter, D. An empty or expired D sends nil
// instead.
void routeCacheDelegate(ns::Cache& cache, std::weak_ptr<ns::CacheDelegate> delegate)
{
    Id adapter;
    if (!delegate.expired())
        adapter = std::make_shared<CacheDelegateAdapter>(std::move(delegate));
    static const Selector kSetDelegate("setDelegate:");
    // The slot owns the adapter, because the setter stores it only weakly; assignAdapter also
    // drops any adapter kept before. Going through msgSend lets a replaced or exchanged
    // "setDelegate:" see the adapter.
    routerOf(cache)->slot.assignAdapter(idOf(cache), kSetDelegate, adapter);
}

// MARK: NSURLConnection

// The C++ delegate of a connection made with a runtime delegate.
class ConnectionRouter final : public ns::Object, public ns::URLConnectionDelegate {
public:
    using Connection = std::shared_ptr<ns::URLConnection>;

    std::optional<ns::URLRequest>
    connectionWillSendRequest(const Connection& connection, const ns::URLRequest& request,
                              const std::shared_ptr<const ns::URLResponse>& redirect) override
    {
        static const Selector selector("connection:willSendRequest:redirectResponse:");
        // The request is copied into a shared object, since the message takes an object argument.
        auto answer = askIfResponds<Id>(slot.get(), selector, connection,
                                        std::make_shared<ns::URLRequest>(request), redirect);
        // An empty optional means the delegate did not answer, so the redirect goes on with the
        // request unchanged.
        if (!answer)
            return request;
        auto next = std::dynamic_pointer_cast<ns::URLRequest>(*answer);
        // A nil answer, or any object that is not a request, comes back as nullopt.
        return next ? std::optional<ns::URLRequest>(*next) : std::nullopt;
    }
    // A delegate that asks about protection spaces answers challenges the older way (the pair
    // of messages); one that only has the newer message gets every challenge through it. With
    // neither, or when the delegate declines the space, the connection settles the challenge
    // itself, so a load never waits for an answer nobody gives.
    bool
    connectionCanAuthenticateAgainstProtectionSpace(const Connection& connection,
                                                    const ns::URLProtectionSpace& space) override
    {
        // Trace: a delegate that has only the newer message gets no answer from this ask, responds
        // to willSendRequestForAuthenticationChallenge, and so this returns true. A delegate with
        // neither message gets false.
        if (auto answer = askIfResponds<bool>(slot.get(), canAuthenticateSelector(), connection,
                                              std::make_shared<ns::URLProtectionSpace>(space)))
            return *answer;
        return respondsToSelector(slot.get(), willSendForChallengeSelector());
    }
    void connectionDidReceiveAuthenticationChallenge(
        const Connection& connection,
        const std::shared_ptr<ns::URLAuthenticationChallenge>& challenge) override
    {
        static const Selector didReceive("connection:didReceiveAuthenticationChallenge:");
        Id delegate = slot.get();
        // The choice turns on canAuthenticate alone. A delegate that has that method but lacks
        // didReceiveAuthenticationChallenge gets neither message, even if it has the newer one,
        // and falls through to the default.
        bool sent =
            respondsToSelector(delegate, canAuthenticateSelector())
                ? sendIfResponds(delegate, didReceive, connection, challenge)
                : sendIfResponds(delegate, willSendForChallengeSelector(), connection, challenge);
        if (!sent)
            URLConnectionDelegate::connectionDidReceiveAuthenticationChallenge(connection,
                                                                               challenge);
    }
    void connectionDidSendBodyData(const Connection& connection, int64_t written,
                                   int64_t totalWritten, int64_t totalExpected) override
    {
        static const Selector selector(
            "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:");
        // The three byte counts go out as 64-bit integers, matching the "qqq" of the protocol
        // entry.
        sendIfResponds(slot.get(), selector, connection, written, totalWritten, totalExpected);
    }
    void
    connectionDidReceiveResponse(const Connection& connection,
                                 const std::shared_ptr<const ns::URLResponse>& response) override
    {
        static const Selector selector("connection:didReceiveResponse:");
        sendIfResponds(slot.get(), selector, connection, response);
    }
    void connectionDidReceiveData(const Connection& connection, const ns::Data& data) override
    {
        static const Selector selector("connection:didReceiveData:");
        sendIfResponds(slot.get(), selector, connection, data);
    }
    std::shared_ptr<const ns::CachedURLResponse>
    connectionWillCacheResponse(const Connection& connection,
                                const std::shared_ptr<const ns::CachedURLResponse>& cached) override
    {
        static const Selector selector("connection:willCacheResponse:");
        auto answer = askIfResponds<Id>(slot.get(), selector, connection, cached);
        // No answer keeps the proposed cached response.
        if (!answer)
            return cached;
        // A nil answer, or one that is not a cached response, hands the connection null.
        return std::dynamic_pointer_cast<const ns::CachedURLResponse>(*answer);
    }
    void connectionDidFinishLoading(const Connection& connection) override
    {
        static const Selector selector("connectionDidFinishLoading:");
        sendIfResponds(slot.get(), selector, connection);
    }
    void connectionDidFailWithError(const Connection& connection, const ns::Error& error) override
    {
        static const Selector selector("connection:didFailWithError:");
        // The error is copied into a shared object, since the message takes an object argument.
        sendIfResponds(slot.get(), selector, connection, std::make_shared<ns::Error>(error));
    }

    std::string className() const override { return "QVURLConnectionRouter"; }

    // Holds the delegate given to the initialiser weakly; nothing here sets an adapter on it.
    DelegateSlot slot;

private:
    // Shared by both challenge methods. Built once and returned by value.
    static Selector willSendForChallengeSelector()
    {
        static const Selector selector("connection:willSendRequestForAuthenticationChallenge:");
        return selector;
    }
    static Selector canAuthenticateSelector()
    {
        static const Selector selector("connection:canAuthenticateAgainstProtectionSpace:");
        return selector;
    }
};

// Backs "connectionWithRequest:delegate:" and both initialisers. Each call makes a fresh router. A
// null request is replaced by a default-constructed one. The connection is returned as the
// initialiser's result.
Id initConnection(const std::shared_ptr<ns::URLConnection>& connection,
                  const std::shared_ptr<ns::URLRequest>& request, const Id& delegate, bool start)
{
    auto router = std::make_shared<ConnectionRouter>();
    router->slot.set(delegate);
    // The connection owns its router; the router holds the delegate weakly.
    setAssociatedObject(*connection, &kRouterKey, ns::Value(router), AssociationPolicy::Retain);
    connection->initWithRequest(request ? *request : ns::URLRequest(), router,
                                start ? ns::StartImmediately::Yes : ns::StartImmediately::No);
    return connection;
}

// Method type texts: "v" is void, "B" is bool, "@" an object, ":" the selector and "q" a 64-bit
// integer. So "B@:@@" is a bool method taking two objects. Every method is optional, and the data
// delegate adopts the plain delegate protocol, so it has its methods too.
void describeProtocols()
{
    describeProtocol("NSCacheDelegate", [](ProtocolBuilder& protocol) {
        protocol.adopts("NSObject").optional("cache:willEvictObject:", "v@:@@");
    });
    describeProtocol("NSURLConnectionDelegate", [](ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("connection:didFailWithError:", "v@:@@")
            .optional("connectionShouldUseCredentialStorage:", "B@:@")
            .optional("connection:willSendRequestForAuthenticationChallenge:", "v@:@@")
            .optional("connection:canAuthenticateAgainstProtectionSpace:", "B@:@@")
            .optional("connection:didReceiveAuthenticationChallenge:", "v@:@@")
            .optional("connection:didCancelAuthenticationChallenge:", "v@:@@");
    });
    describeProtocol("NSURLConnectionDataDelegate", [](ProtocolBuilder& protocol) {
        protocol.adopts("NSURLConnectionDelegate")
            .optional("connection:willSendRequest:redirectResponse:", "@@:@@@")
            .optional("connection:didReceiveResponse:", "v@:@@")
            .optional("connection:didReceiveData:", "v@:@@")
            .optional("connection:needNewBodyStream:", "@@:@@")
            .optional("connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:",
                      "v@:@qqq")
            .optional("connection:willCacheResponse:", "@@:@@")
            .optional("connectionDidFinishLoading:", "v@:@");
    });
}

} // namespace

namespace detail {

void describeFoundationClasses()
{
    // Runs before any class is described, so NSCacheDelegate is already described by the time the
    // adapter class conforms to it.
    describeProtocols();
    describe<ns::Cache>("NSCache", [](ClassBuilder<ns::Cache>& cache) {
        // The attributes read: an object conforming to NSCacheDelegate, held weakly (W), nonatomic
        // (N). This matches the weak slot behind the accessors.
        cache.cls().addProperty("delegate", "T@\"<NSCacheDelegate>\",W,N");
        cache.method("delegate", [](ns::Cache& self) { return cacheDelegate(self); });
        cache.method("setDelegate:",
                     [](ns::Cache& self, const Id& delegate) { setCacheDelegate(self, delegate); });
    });
    describe<CacheDelegateAdapter>(
        "QVCacheDelegateAdapter", [](ClassBuilder<CacheDelegateAdapter>& adapter) {
            // The method's type text follows from the member function's C++ signature.
            adapter.method<&CacheDelegateAdapter::willEvictObject>("cache:willEvictObject:");
            adapter.conformsTo("NSCacheDelegate");
        });
    // Installed after "setDelegate:" exists, since routeCacheDelegate sends it.
    ns::Cache::setDelegateRouting(&routeCacheDelegate);

    describe<ns::URLConnection>("NSURLConnection", [](ClassBuilder<ns::URLConnection>& connection) {
        // Hands back an uninitialised connection; the init methods below then pass it to
        // initConnection.
        connection.classMethod("alloc", [](const Id&) -> Id { return ns::URLConnection::alloc(); });
        connection.classMethod(
            "connectionWithRequest:delegate:",
            [](const Id&, const std::shared_ptr<ns::URLRequest>& request, const Id& delegate) {
                // The convenience constructor allocates, initialises and starts in one message.
                return initConnection(ns::URLConnection::alloc(), request, delegate, true);
            });
        connection.method(
            "initWithRequest:delegate:startImmediately:",
            [](const std::shared_ptr<ns::URLConnection>& self,
               const std::shared_ptr<ns::URLRequest>& request, const Id& delegate,
               bool start) { return initConnection(self, request, delegate, start); });
        connection.method("initWithRequest:delegate:",
                          [](const std::shared_ptr<ns::URLConnection>& self,
                             const std::shared_ptr<ns::URLRequest>& request, const Id& delegate) {
                              return initConnection(self, request, delegate, true);
                          });
        connection.method("start", [](ns::URLConnection& self) { self.start(); });
        connection.method("cancel", [](ns::URLConnection& self) { self.cancel(); });
        connection.method("originalRequest", [](ns::URLConnection& self) {
            // The original request is copied into a shared object so it can be returned as one.
            return std::make_shared<ns::URLRequest>(self.originalRequest());
        });
    });
    // These classes are described without methods of their own. They are the classes of the
    // requests, responses, errors, protection spaces and challenges that the delegate messages
    // carry.
    describe<ns::URLRequest>("NSURLRequest");
    describe<ns::MutableURLRequest>("NSMutableURLRequest");
    describe<ns::URLResponse>("NSURLResponse");
    describe<ns::HTTPURLResponse>("NSHTTPURLResponse");
    describe<ns::CachedURLResponse>("NSCachedURLResponse");
    describe<ns::Error>("NSError");
    describe<ns::URLProtectionSpace>("NSURLProtectionSpace");
    describe<ns::URLAuthenticationChallenge>("NSURLAuthenticationChallenge");
}

} // namespace detail

} // namespace rt
