#pragma once

// The feedback screen, "反馈": the first time it comes on screen it pops up a panel of four
// feedback topics over itself; a topic reports its usage event (the fourth has none) and opens
// the feedback chat in the same stack. Leaving the chat, or the back item, takes the stack back.
// No screen of the app opens it; it is made by class name ("FeedbackController") and pushed. The
// chat reaches it through the class runtime ("dialogBoxBackToSomeView:"), and so do the panel's
// buttons ("onButtonClicked:"). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolViewController.h"
#include "runtime/Id.h"

namespace ui {
class Button;
} // namespace ui

class AdaptiveShadowActionSheet;
class ZolPopUpSubViewController;

class FeedbackController : public ZolViewController {
    UI_CLASS(FeedbackController)

    /// The topics by button tag, and their usage events (none for the last).
    static constexpr int kTopicCount = 4;
    static constexpr const char* kTopics[kTopicCount] = {"发现程序错误", "修改数据", "程序使用疑问",
                                                         "联系Pelloquin"};
    static constexpr const char* kTopicEvents[kTopicCount] = {"GSFBProgramError", "GSFBModifyData",
                                                              "GSFBSuggestion", nullptr};

    FeedbackController();
    explicit FeedbackController(std::optional<std::string> nibName);
    ~FeedbackController() override;

    /// Title, background, back item; the panel not shown yet.
    void viewDidLoad() override;
    /// Pops the topic panel up over the screen, the first time only.
    void viewDidAppear(bool animated) override;
    /// The tab bar back, and the screen popped.
    void backToPreScreen() override;
    /// The chat was left: the tab bar back, and the stack popped to its root.
    void dialogBoxBackToSomeView(const rt::Id& sender);
    /// A topic: its event, the panel closed, the chat pushed.
    void onButtonClicked(ui::Button& button);

    bool isClosingPop() const { return m_isClosingPop; }
    void setIsClosingPop(bool closing) { m_isClosingPop = closing; }
    /// The pop-up holding the panel while it shows.
    const std::shared_ptr<ZolPopUpSubViewController>& popUp() const { return m_popUp; }
    const std::shared_ptr<AdaptiveShadowActionSheet>& topicSheet() const { return m_topicSheet; }

private:
    std::shared_ptr<FeedbackController> self() const;

    bool m_isClosingPop = false;
    std::shared_ptr<AdaptiveShadowActionSheet> m_topicSheet;
    std::shared_ptr<ZolPopUpSubViewController> m_popUp;
};
