/*
 * Shows the feedback screen, which on its first appearance lays a pop-up of four topics over
 * itself. A topic tap records its usage event, closes the pop-up and pushes the chat from
 * makeFeedbackChat, with this screen as the chat's delegate. The runtime description maps the
 * chat's leave message and the sheet's button action onto member functions, since both reach the
 * screen only by selector. m_isClosingPop is reset when the view loads and limits the pop-up to
 * one showing per loaded view.
 */
#include "settings/FeedbackController.h"

#include <vector>

#include "core/NSString+Zol.h"
#include "foundation/Log.h"
#include "framework/UITableViewEx.h"
#include "framework/ZolPopUpSubViewController.h"
#include "home/HomeAnalytics.h"
#include "runtime/ClassDefinition.h"
#include "settings/AdaptiveShadowActionSheet.h"
#include "settings/FeedbackChat.h"
#include "settings/SettingsNavigation.h"
#include "uikit/Button.h"
#include "uikit/NavigationController.h"

namespace {

// The chat and the panel's buttons reach the screen through the class runtime.
[[maybe_unused]] const bool g_described = rt::describe<FeedbackController>(
    "FeedbackController", [](rt::ClassBuilder<FeedbackController>& screen) {
        screen.method("dialogBoxBackToSomeView:", [](FeedbackController& self, rt::Id sender) {
            self.dialogBoxBackToSomeView(sender);
        });
        screen.method(AdaptiveShadowActionSheet::kButtonAction,
                      [](FeedbackController& self, rt::Id sender) {
                          // Senders that are not buttons are ignored.
                          if (auto button = std::dynamic_pointer_cast<ui::Button>(sender))
                              self.onButtonClicked(*button);
                      });
    });

} // namespace

FeedbackController::FeedbackController() : FeedbackController(std::nullopt) {}

FeedbackController::FeedbackController(std::optional<std::string> nibName)
    : ZolViewController(std::move(nibName))
{}

FeedbackController::~FeedbackController() = default;

std::shared_ptr<FeedbackController> FeedbackController::self() const
{
    return std::static_pointer_cast<FeedbackController>(sharedController());
}

void FeedbackController::viewDidLoad()
{
    setNavigationTitle(zol::localize("反馈"));
    if (const auto background = UITableViewEx::skinBackgroundColor())
        view()->setBackgroundColor(*background);
    setupBackBarButtonItem();
    // Reset here, so a view that is loaded again shows the topic panel once more on its next
    // appearance.
    m_isClosingPop = false;
    ZolViewController::viewDidLoad();
}

void FeedbackController::viewDidAppear(bool animated)
{
    ZolViewController::viewDidAppear(animated);
    std::vector<std::string> titles;
    for (const char* topic : kTopics)
        titles.push_back(zol::localize(topic));
    auto sheet = std::make_shared<AdaptiveShadowActionSheet>(titles, zol::localize("反馈信息"),
                                                             rt::Id(self()));
    // Later appearances, such as coming back from the chat, show no panel.
    if (m_isClosingPop)
        return;
    m_isClosingPop = true;
    m_topicSheet = sheet;
    // The sheet and the pop-up are kept in members so both outlive this call while they show.
    m_popUp = std::make_shared<ZolPopUpSubViewController>(m_topicSheet);
    view()->addSubview(m_popUp->view());
}

void FeedbackController::backToPreScreen()
{
    settings::showTabbarAndPop(*this, settings::PopTo::Previous);
}

void FeedbackController::dialogBoxBackToSomeView(const rt::Id&)
{
    // Leaving the chat pops to the root, past this screen, not just one level back.
    settings::showTabbarAndPop(*this, settings::PopTo::Root);
}

void FeedbackController::onButtonClicked(ui::Button& button)
{
    const int tag = button.tag();
    ns::log("%d", tag);
    // Tags outside 0 to 3, and the last topic, which has no event, record nothing but still open
    // the chat.
    if (tag >= 0 && tag < kTopicCount && kTopicEvents[tag])
        homeEvent(kTopicEvents[tag]);
    if (m_popUp)
        m_popUp->view()->removeFromSuperview();
    m_popUp.reset();
    // The topic is only reported: the chat is opened the same way for each.
    // The chat's tool bar sits where the tab bar is: the tab bar goes first, as from the grid.
    settings::hideTabbarAndPush(*this, settings::makeFeedbackChat(self()));
}
