/*
 * Finds the composer presented at the top of the key window and finishes it with a chosen result,
 * as the person's answer would. topComposer goes from the key window's root controller to the
 * controller presented on top of it, then casts that to the wanted composer type. The answer
 * functions then call finishWithResult on it. They report a failed Result when no such composer is
 * shown or when it has already finished.
 */
#include "messageui/ComposerAutomation.h"

#include "uikit/Window.h"

namespace mf::testing {

namespace {

template <class Composer> std::shared_ptr<Composer> topComposer()
{
    auto window = ui::testing::keyWindow();
    // With no key window, or a window without a root controller, there is nothing to search, so
    // the result is null.
    if (!window || !window->rootViewController())
        return nullptr;
    // The cast yields null when the top controller is not a composer of this type, such as the
    // other kind of composer or the root itself.
    return std::dynamic_pointer_cast<Composer>(
        window->rootViewController()->topPresentedViewController());
}

} // namespace

std::shared_ptr<MessageComposeViewController> visibleMessageComposer()
{
    return topComposer<MessageComposeViewController>();
}

std::shared_ptr<MailComposeViewController> visibleMailComposer()
{
    return topComposer<MailComposeViewController>();
}

ui::testing::Result answerMessageComposer(MessageComposeResult result)
{
    auto composer = visibleMessageComposer();
    if (!composer)
        return ui::testing::Result::failure("no message composer is shown");
    if (!composer->finishWithResult(result))
        return ui::testing::Result::failure("the message composer has already finished");
    return ui::testing::Result::success();
}

ui::testing::Result answerMailComposer(MailComposeResult result, std::optional<ns::Error> error)
{
    auto composer = visibleMailComposer();
    if (!composer)
        return ui::testing::Result::failure("no mail composer is shown");
    // A Failed result that comes without an error gets the send failure filled in by
    // finishWithResult.
    if (!composer->finishWithResult(result, std::move(error)))
        return ui::testing::Result::failure("the mail composer has already finished");
    return ui::testing::Result::success();
}

} // namespace mf::testing
