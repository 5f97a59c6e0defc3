#pragma once

// WRHTTPRequestDelegate is what a request tells its caller (and its queue): that it started, its
// response headers, redirects, its end. Every method is optional. Calls arrive on the main
// thread. Which methods a delegate answers is part of its contract (respondsTo): answering some
// of them changes what the request does (one that takes the body as it arrives keeps the request
// from storing it, one that confirms redirects makes the request wait for its word, one that
// supplies credentials is asked for them), so a delegate declares those it implements.

namespace ns {
class Data;
class Dictionary;
class URL;
} // namespace ns

class WRHTTPRequest;

class WRHTTPRequestDelegate {
public:
    /// The delegate's methods, as a request asks whether they are answered.
    enum class Method {
        RequestStarted,
        DidReceiveResponseHeaders,
        WillRedirectToURL,
        RequestFinished,
        RequestFailed,
        RequestRedirected,
        DidReceiveData,
        AuthenticationNeeded,
        ProxyAuthenticationNeeded,
    };

    virtual ~WRHTTPRequestDelegate() = default;

    /// Whether this delegate answers `method`. By default the plain notices are answered
    /// (started, headers, finished, failed, redirected) and the four that change the request's
    /// course are not; a delegate that implements one of those says so here. A queue forwards
    /// the question to its own delegate.
    virtual bool respondsTo(Method method) const
    {
        switch (method) {
        case Method::RequestStarted:
        case Method::DidReceiveResponseHeaders:
        case Method::RequestFinished:
        case Method::RequestFailed:
        case Method::RequestRedirected: return true;
        default: return false;
        }
    }

    /// requestStarted: — each time the request starts a connection (again for a retry).
    virtual void requestStarted(WRHTTPRequest& request) { (void)request; }
    /// request:didReceiveResponseHeaders:
    virtual void requestDidReceiveResponseHeaders(WRHTTPRequest& request,
                                                  const ns::Dictionary& responseHeaders)
    {
        (void)request;
        (void)responseHeaders;
    }
    /// request:willRedirectToURL: — the request waits until redirectToURL() is called.
    virtual void requestWillRedirectToURL(WRHTTPRequest& request, const ns::URL& newURL)
    {
        (void)request;
        (void)newURL;
    }
    /// requestFinished:
    virtual void requestFinished(WRHTTPRequest& request) { (void)request; }
    /// requestFailed: — the request's error() says why.
    virtual void requestFailed(WRHTTPRequest& request) { (void)request; }
    /// requestRedirected:
    virtual void requestRedirected(WRHTTPRequest& request) { (void)request; }
    /// request:didReceiveData: — the body as it arrives; the request keeps none of it.
    virtual void requestDidReceiveData(WRHTTPRequest& request, const ns::Data& data)
    {
        (void)request;
        (void)data;
    }
    /// authenticationNeededForRequest:
    virtual void authenticationNeededForRequest(WRHTTPRequest& request) { (void)request; }
    /// proxyAuthenticationNeededForRequest:
    virtual void proxyAuthenticationNeededForRequest(WRHTTPRequest& request) { (void)request; }
};
