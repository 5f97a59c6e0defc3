#pragma once

// The automation API for the composers: the person's answer to the composer on screen (sent,
// cancelled, failed with an error, or for mail saved), reaching its delegate as the person's
// taps would. Main thread only.

#include <memory>
#include <optional>

#include "messageui/MailComposeViewController.h"
#include "messageui/MessageComposeViewController.h"
#include "uikit/Automation.h"

namespace mf::testing {

/// The composer presented at the top of the key window, or null.
std::shared_ptr<MessageComposeViewController> visibleMessageComposer();
std::shared_ptr<MailComposeViewController> visibleMailComposer();

/// The person finishes the text message on screen with `result`.
ui::testing::Result answerMessageComposer(MessageComposeResult result);
/// The person finishes the mail on screen with `result`; a failure carries `error` (or the
/// send failure when none is given).
ui::testing::Result answerMailComposer(MailComposeResult result,
                                       std::optional<ns::Error> error = std::nullopt);

} // namespace mf::testing
