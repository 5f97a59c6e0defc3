/*
 * Sends two POST requests through the shared HTTP client and acts on their JSON replies when they
 * succeed. requestFor4thTab reads "status", and applyPermission adds or removes the portal tab (a
 * WebViewController) on the shared tab bar handler and records the choice under "showWebView".
 * requesetForBadge reads "gift_id", and applyGift clears the badge or adds it, comparing the gift
 * with the last one stored in LastGiftQestion. A reply that is not data, not a JSON object, or
 * lacks the key does nothing, and failed requests are ignored.
 */
#include "app/WebviewSwitchService.h"

#include <cstdint>
#include <memory>
#include <string>

#include "Libs/Json/NSData+NSData_JsonParsing.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "core/ZolHTTPClient.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "settings/WebViewController.h"

namespace {

constexpr const char* kShowWebViewKey = "showWebView";
constexpr const char* kStatusKey = "status";
constexpr const char* kGiftIdKey = "gift_id";
constexpr size_t kPortalTab = 2;
constexpr int64_t kNoGift = -1;

// The reply's member as an integer; none when the reply is not a JSON object holding it.
std::optional<int64_t> replyInteger(const ns::Value& responseObject, const char* key)
{
    // Only a reply that arrives as raw bytes is parsed; any other value gives nothing.
    const ns::Data* bytes = responseObject.ifData();
    if (!bytes)
        return std::nullopt;
    ns::Value reply = nsdata_jsonparsing::JSONValue(*bytes);
    const ns::Dictionary* dictionary = reply.ifDictionary();
    const ns::Value* member = dictionary ? dictionary->find(key) : nullptr;
    if (!member)
        return std::nullopt;
    return member->integerValue();
}

bool isPortal(const std::shared_ptr<TabbarNavigationController>& tab)
{
    // A tab counts as the portal when its first controller is a WebViewController, whatever its
    // index.
    return tab && !tab->viewControllers().empty() &&
           std::dynamic_pointer_cast<WebViewController>(tab->viewControllers().front());
}

void applyPermission(int64_t status)
{
    auto handler = TabbarHandler::sharedTabbarHandler();
    const auto& tabs = handler->navigationControllers();
    if (status == 1) {
        // Any tab already holding the portal ends the call, so a repeated status 1 adds no second
        // tab and leaves the stored default as it is.
        for (const auto& tab : tabs) {
            if (isPortal(tab))
                return;
        }
        handler->appendController(
            std::make_shared<TabbarNavigationController>(WebViewController::controllerInstance()),
            kPortalTab);
        Utility::setUD(kShowWebViewKey, true);
    } else if (status == 0) {
        Utility::setUD(kShowWebViewKey, false);
        // Only the portal goes: the tab at that index may hold another screen. A shell showing
        // the portal moves to the home tab before the tab goes.
        if (tabs.size() > kPortalTab && isPortal(tabs[kPortalTab])) {
            if (handler->currentIndex() == kPortalTab)
                handler->touchDownAtItemAtIndex(0);
            handler->removeControllerAtIndex(kPortalTab);
        }
        handler->reloadTabbar();
    }
}

void applyGift(int64_t gift)
{
    auto handler = TabbarHandler::sharedTabbarHandler();
    if (gift == kNoGift) {
        handler->removeBadge();
        return;
    }
    std::optional<std::string> lastGift = LastGiftQestion::getFromSystem().value();
    // A stored gift that is missing, or differs once read as an integer, leaves this gift unseen.
    const bool seen = lastGift && ns::Value(*lastGift).integerValue() == gift;
    // An existing badge is left alone, so the portal hears of a gift only when the badge is first
    // added.
    if (seen || handler->badgeImageView())
        return;
    handler->addBadge();
    const auto& tabs = handler->navigationControllers();
    if (tabs.empty())
        return;
    // The gift id reaches the portal page, as text, only when that page is on top of the last tab.
    if (auto portal =
            std::dynamic_pointer_cast<WebViewController>(tabs.back()->topViewController()))
        portal->setGiftIdShowing(std::to_string(gift));
}

} // namespace

void WebviewSwitchService::requestFor4thTab()
{
    ZolHTTPClient::instance()->postPath(
        kAuthPath, [](ns::Dictionary&) {},
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            if (auto status = replyInteger(responseObject, kStatusKey))
                applyPermission(*status);
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}

void WebviewSwitchService::requesetForBadge()
{
    ZolHTTPClient::instance()->postPath(
        kBadgePath, [](ns::Dictionary&) {},
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& responseObject) {
            if (auto gift = replyInteger(responseObject, kGiftIdKey))
                applyGift(*gift);
        },
        [](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error&) {});
}
