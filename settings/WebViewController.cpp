/*
 * Shows the server's portal page in a web view and keeps one screen for the whole process.
 * sharedWebViewController makes that screen once under a mutex, and a per-test reset drops it
 * under the same mutex. viewDidLoad builds the web view and calls loadWebRequest, which posts the
 * form-encoded fields of portalRequestBody to portalURL. It also starts asyncGetTitle, a separate
 * request for the same path whose <title> becomes the navigation title. webViewDidFinishLoad sets
 * the title again from the loaded page. Each appearance applies the base's loading again, clears
 * both badges and stores m_giftIdShowing as the last gift seen.
 */
#include "settings/WebViewController.h"

#include <cmath>
#include <mutex>

#include "Libs/NetKit/NKQueryStringPair.h"
#include "core/BrimolaSetting.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "foundation/Bundle.h"
#include "foundation/Data.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "foundation/TimeZone.h"
#include "framework/TabbarHandler.h"

namespace {

// Divisor that turns secondsFromGMT into hours, for example -18000 / 3600 = -5.
constexpr double kSecondsPerHour = 3600;
constexpr const char* kTitleOpen = "<title>";
constexpr const char* kTitleClose = "</title>";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// The mutex guards only the lazy creation and the reset of instance; the screen itself is used on
// the main thread.
struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<WebViewController> instance;
};

SharedInstance& shared()
{
    static ns::NoDestructor<SharedInstance> state;
    return *state;
}

// Each test starts without the instance an earlier test made.
[[maybe_unused]] const bool g_resetRegistered = (ns::testing::registerPerTestReset([] {
                                                     // The reset takes the same lock as creation, so it
                                                     // cannot interleave with a sharedWebViewController
                                                     // call.
                                                     auto& state = shared();
                                                     std::lock_guard lock(state.mutex);
                                                     state.instance.reset();
                                                 }),
                                                 true);

// An empty optional leaves the key out of the body; an empty string is still sent as a field.
void setIfPresent(ns::Dictionary& fields, const char* key, const std::optional<std::string>& value)
{
    if (value)
        fields.set(key, *value);
}

std::string portalURL()
{
    // With no server URL the result is only the path "/clientportal/menstruation_portal/".
    return BrimolaSetting::sharedSetting()->serverUrl().value_or(std::string()) +
           WebViewController::kPortalPath;
}

// The text between the first "<title>" and the "</title>" after it.
std::optional<std::string> titleOf(std::string_view page)
{
    // Example: for "<html><title>Hi</title>", open is 6, start is 6 + 7 = 13, close is 15, and
    // substr(13, 2) gives "Hi".
    const size_t open = page.find(kTitleOpen);
    if (open == std::string_view::npos)
        return std::nullopt;
    const size_t start = open + std::string_view(kTitleOpen).size();
    // The search starts after the open tag, so a "</title>" that comes before it is not taken as
    // the end.
    const size_t close = page.find(kTitleClose, start);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(page.substr(start, close - start));
}

} // namespace

WebViewController::WebViewController(Key) {}

std::shared_ptr<WebViewController> WebViewController::sharedWebViewController()
{
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    // Only the first call creates the screen; because this is done under the lock, concurrent
    // first calls still share one instance.
    if (!state.instance)
        state.instance = std::make_shared<WebViewController>(Key());
    return state.instance;
}

std::shared_ptr<WebViewController> WebViewController::controllerInstance()
{
    return sharedWebViewController();
}

void WebViewController::viewDidLoad()
{
    // Cleared before anything loads, so a title from an earlier load is not shown until a new one
    // arrives.
    setNavigationTitle("");
    ZolViewController::viewDidLoad();
    ns::log("screenshot -once WebViewController.png");
    // A web view left from an earlier load is taken out first, so the view never holds two.
    if (m_webview)
        m_webview->removeFromSuperview();
    m_webview = std::make_shared<ui::WebView>(
        ui::Rect(0, 0, 320, static_cast<double>(Utility::viewHeight()) - kBarsHeight));
    view()->addSubview(m_webview);
    loadWebRequest();
}

std::string WebViewController::portalRequestBody()
{
    ns::Dictionary fields;
    setIfPresent(fields, "push_id", PushIdSave::getFromSystem().value());
    setIfPresent(fields, "mac", Utility::getDeviceMAC());
    setIfPresent(fields, "token", BrimolaToken::getFromSystem().value());
    fields.set("time_zone", ns::TimeZone::defaultTimeZone().name());
    setIfPresent(fields, "device_id", DeviceServerId::getFromSystem().value());
    setIfPresent(fields, "app_type", BrimolaSetting::sharedSetting()->appType());
    const ns::Value version =
        ns::Bundle::mainBundle()->objectForInfoDictionaryKey(ns::kBundleVersionKey);
    if (const std::string* text = version.ifString())
        fields.set("version", *text);
    if (std::string language = zol::currentLanguage(); !language.empty())
        fields.set("language", std::move(language));
    // Truncated toward zero: +5:30 gives 5.5 and sends "5", while -3:30 gives -3.5 and sends "-3".
    const double hours = ns::TimeZone::defaultTimeZone().secondsFromGMT() / kSecondsPerHour;
    fields.set("timezone_offset", ns::format("%d", static_cast<int>(std::trunc(hours))));
    return QueryStringFromParameters(fields, NKStringEncoding::UTF8);
}

void WebViewController::loadWebRequest()
{
    ui::WebRequest request(portalURL(), "POST");
    request.headers["Content-Type"] = kFormContentType;
    request.body = ns::Data::fromString(portalRequestBody());
    // The delegate is passed as a weak pointer, so the web view does not keep the screen alive.
    std::weak_ptr<ui::WebViewDelegate> delegate =
        std::static_pointer_cast<WebViewController>(sharedController());
    m_webview->setDelegate(delegate);
    m_webview->loadRequest(request);
    // This runs alongside the page load, so either this reply or webViewDidFinishLoad may set the
    // title last.
    asyncGetTitle();
}

void WebViewController::asyncGetTitle()
{
    std::weak_ptr<WebViewController> weak =
        std::static_pointer_cast<WebViewController>(sharedController());
    ZolHTTPClient::instance()->postPath(
        kPortalPath, [](ns::Dictionary&) {},
        [weak](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            auto screen = weak.lock();
            const ns::Data* bytes = responseObject.ifData();
            // If the screen is gone, or the reply is not raw bytes, the title is left as it is;
            // the failure handler also changes nothing.
            if (!screen || !bytes)
                return;
            const std::string_view page(reinterpret_cast<const char*>(bytes->bytes()),
                                        bytes->length());
            if (auto title = titleOf(page))
                screen->setNavigationTitle(*title);
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}

void WebViewController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // The base's loading again: the skin's navigation bar and background are applied anew.
    ZolViewController::viewDidLoad();
    TabbarHandler::sharedTabbarHandler()->removeBadgeIn(kPortalTab);
}

void WebViewController::viewDidAppear(bool animated)
{
    ZolViewController::viewDidAppear(animated);
    TabbarHandler::sharedTabbarHandler()->removeBadge();
    LastGiftQestion lastGift = LastGiftQestion::getFromSystem();
    lastGift.setValue(m_giftIdShowing);
    lastGift.saveToSystem();
}

void WebViewController::webViewDidFinishLoad(ui::WebView& webView)
{
    // Overwrites the title with whatever "document.title" returns, even when it is empty.
    setNavigationTitle(webView.stringByEvaluatingJavaScriptFromString("document.title"));
}

void WebViewController::viewDidUnload()
{
    // The web view is dropped here; the next viewDidLoad builds a new one.
    m_webview.reset();
    ZolViewController::viewDidUnload();
}
