#pragma once

// How the registration screens ask whether an e-mail address or a phone number is still free:
// a spinner while the server is asked, then the answer (a bare "yes" means free); a request that
// cannot reach the server ends in the screens' common message instead. Main thread only.

#include <functional>
#include <memory>

class ZolViewController;

namespace ui {
class View;
} // namespace ui

namespace account {

struct Request;

/// "网络出错、联网失败，无法提交数据" for 2 s in 15 points on the view (the screen's own when
/// null).
void showSubmitFailure(ZolViewController& screen, ui::View* onView = nullptr);

/// Sends the check with a spinner on the screen; the spinner goes with the answer, which
/// `answered` gets while the screen lives. A network failure shows showSubmitFailure instead.
void checkAvailability(const std::shared_ptr<ZolViewController>& screen, const Request& request,
                       std::function<void(ZolViewController& screen, bool free)> answered);

} // namespace account
