/*
 * Runs one web-page authorisation at a time on a single shared handler. beginWapAuth ends any
 * earlier run, stores the request and app id, draws a random uid, presents the web screen and
 * schedules the mobile-check page. The page's callback then reaches handleWapOAuthOpenUrl, which
 * loads the address it names with the scope, state and the same uid. endWapAuth, the cancel button
 * and onCancelOAuthWebView take the screen away, and m_running gates the callback.
 */
#include "chatnest/WapAuthHandler.h"

#include <chrono>

#include "chatnest/CXApi.h"
#include "chatnest/CXUIWebViewControll.h"
#include "chatnest/NSString+CXApiNSStringURLArgumentsAdditions.h"
#include "chatnest/SendAuthReq.h"
#include "dispatch/Queue.h"
#include "dispatch/Time.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "security/Random.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

using cxapinsstringurlargumentsadditions::cxApi_stringByEscapingForURLArgument;

namespace {

constexpr const char* kCallback = "://wapoauth";
constexpr const char* kUrlParameter = "url";
// The page waits for the presentation to be under way.
constexpr std::chrono::milliseconds kLoadDelay(100);
// "uid" values run from 0 to 2^31 - 1.
constexpr uint32_t kUidBound = 0x80000000u;

// Runs at static initialisation and registers a per-test reset of the shared handler.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset(
        [] { WapAuthHandler::shareWapAuthHandlerInstance()->reset(); });
    return true;
}();

} // namespace

const std::shared_ptr<WapAuthHandler>& WapAuthHandler::shareWapAuthHandlerInstance()
{
    (void)kRegisteredReset;
    // The handler is made on the first call and never destroyed, so the returned reference stays
    // valid.
    static ns::NoDestructor<std::shared_ptr<WapAuthHandler>> handler(
        std::make_shared<WapAuthHandler>());
    return *handler;
}

bool WapAuthHandler::beginWapAuth(const std::shared_ptr<SendAuthReq>& req,
                                  const std::shared_ptr<ui::ViewController>& currentVC,
                                  const std::string& appId)
{
    // Dismissing the earlier screen leaves m_webViewController null, so the next lines make a
    // fresh screen.
    endWapAuth();
    m_running = true;
    // The uid is drawn once per run; both the mobile-check URL and the callback load carry it.
    m_timeStamp = sec::randomUniform(kUidBound);
    m_sendAuthReq = req;
    m_appId = appId;
    auto screen = getWebViewController();
    // With no currentVC the screen is still made and kept, only not presented.
    if (currentVC)
        currentVC->presentViewController(std::make_shared<ui::NavigationController>(screen), true);
    std::weak_ptr<WapAuthHandler> weakSelf = weak_from_this();
    dispatch::after(
        dispatch::time(dispatch::kTimeNow, std::chrono::nanoseconds(kLoadDelay).count()),
        dispatch::mainQueue(), [weakSelf] {
            // The closure holds no strong reference. If the run ended within the delay, the screen
            // is null and nothing loads.
            auto self = weakSelf.lock();
            if (self && self->m_webViewController)
                self->m_webViewController->refresh(self->getMobileCheckUrl());
        });
    return true;
}

bool WapAuthHandler::handleWapOAuthOpenUrl(const ns::URL& url)
{
    if (!m_running || !url.absoluteString().starts_with(m_appId + kCallback))
        return false;
    auto params = parseURLParams(url.query());
    auto address = params.find(kUrlParameter);
    if (address == params.end() || address->second.empty())
        return false;
    std::string scope = m_sendAuthReq ? m_sendAuthReq->scope().value_or("") : "";
    std::string state = m_sendAuthReq ? m_sendAuthReq->state().value_or("") : "";
    getWebViewController()->refresh(address->second +
                                    "scope=" + cxApi_stringByEscapingForURLArgument(scope) +
                                    "&state=" + cxApi_stringByEscapingForURLArgument(state) +
                                    "&uid=" + std::to_string(m_timeStamp));
    return true;
}

bool WapAuthHandler::endWapAuth()
{
    if (!m_running)
        return false;
    m_running = false;
    dismissWebScreen();
    return true;
}

void WapAuthHandler::onCancelOAuthWebView()
{
    // Unlike endWapAuth, this clears the state whether or not a run is on.
    m_running = false;
    dismissWebScreen();
}

void WapAuthHandler::dismissWebScreen()
{
    // The member is cleared before dismissing, so a second call finds nothing to dismiss.
    if (auto screen = std::exchange(m_webViewController, nullptr))
        screen->dismissViewControllerAnimated(true);
}

std::string WapAuthHandler::getMobileCheckUrl() const
{
    return std::string(kMobileCheckUrl) + "?appid=" + m_appId +
           "&uid=" + std::to_string(m_timeStamp);
}

std::shared_ptr<CXUIWebViewControll> WapAuthHandler::getWebViewController()
{
    if (m_webViewController)
        return m_webViewController;
    auto screen = std::make_shared<CXUIWebViewControll>();
    std::weak_ptr<WapAuthHandler> weakSelf = weak_from_this();
    screen->navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withTitle(
        kCancelTitle, ui::BarButtonItemStyle::Bordered, [weakSelf](ui::BarButtonItem&) {
            if (auto self = weakSelf.lock())
                self->endWapAuth();
        }));
    m_webViewController = screen;
    return screen;
}

std::map<std::string, std::string>
WapAuthHandler::parseURLParams(const std::optional<std::string>& query) const
{
    return CXApi::parseURLParams(query);
}

void WapAuthHandler::reset()
{
    // The screen is dropped without being dismissed.
    m_webViewController.reset();
    m_appId.clear();
    m_timeStamp = 0;
    m_sendAuthReq.reset();
    m_running = false;
}
