/*
 * Shows a spinner, sends an availability request and hands the reply back to the screen that
 * asked. Both reply handlers hold the screen only weakly, so a screen closed before the reply gets
 * nothing. A reply dismisses the spinner and passes isFree's verdict to `answered`; a failure
 * dismisses it and shows the shared submit-failure message instead.
 */
#include "account/AvailabilityCheck.h"

#include "account/AccountReplies.h"
#include "account/AccountRequests.h"
#include "core/NSString+Zol.h"
#include "framework/ZolViewController.h"

namespace account {

namespace {

constexpr const char* kSubmitFailure = "网络出错、联网失败，无法提交数据";
constexpr double kMessageSeconds = 2;
constexpr int32_t kMessageFontSize = 15;

} // namespace

void showSubmitFailure(ZolViewController& screen, ui::View* onView)
{
    screen.showMessage(zol::localize(kSubmitFailure), kMessageSeconds,
                       onView ? onView : screen.view().get(), kMessageFontSize);
}

void checkAvailability(const std::shared_ptr<ZolViewController>& screen, const Request& request,
                       std::function<void(ZolViewController& screen, bool free)> answered)
{
    screen->showMessageWithSpinner(std::string_view());
    std::weak_ptr<ZolViewController> weak = screen;
    send(
        request,
        [weak, answered = std::move(answered)](const ns::Value& body) {
            auto shown = weak.lock();
            if (!shown)
                return;
            shown->dismissHud();
            // An empty callback still dismisses the spinner; only the answer is dropped.
            if (answered)
                answered(*shown, isFree(body));
        },
        [weak](const ns::Error&) {
            auto shown = weak.lock();
            if (!shown)
                return;
            shown->dismissHud();
            showSubmitFailure(*shown);
        });
}

} // namespace account
