/*
 * Runs the feedback chat screen and registers the methods its opener calls through the class
 * runtime. When the view loads, it reads the endpoints from a bundle list, restores the archived
 * messages and asks for the message count. It may also build a chooser of feedback types over the
 * navigation view, which viewDidAppear fades in once and which closes either with a type or with
 * the closed marker. The message list and tool bar are built by checkIsFirstShowBaseView on its
 * first call, and later calls only reload the list. Sends in flight live in the shared outbox
 * under this screen and as weak request pointers; the destructor cancels the requests but only
 * releases the outbox's sends.
 */
#include "chat/DialogBoxViewController.h"

#include <algorithm>
#include <utility>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "avfoundation/AudioPlayer.h"
#include "chat/DialogArchive.h"
#include "chat/DialogBoxShared.h"
#include "chat/DialogBoxViewDelegate.h"
#include "chat/DialogOutbox.h"
#include "chat/DialogPhotoDownloads.h"
#include "chat/MyDialogObj.h"
#include "core/BrimolaToken.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Bundle.h"
#include "foundation/Format.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Timer.h"
#include "foundation/UserDefaults.h"
#include "framework/ProgressHUD.h"
#include "framework/UIButton+Extensions.h"
#include "framework/UINavigationItem+Additions.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ColorObject.h"
#include "uikit/FontObject.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Keyboard.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/TapGestureRecognizer.h"
#include "uikit/Toolbar.h"
#include "uikit/Transition.h"

using namespace dialogbox;

namespace {

// The opener's selector for leaving the chat; backItemFunction sends it with a null argument.
const rt::Selector kBackToSomeView("dialogBoxBackToSomeView:");

// The opener's messages, as the plug-ins grid sends them through the class runtime.
[[maybe_unused]] const bool g_described = rt::describe<DialogBoxViewController>(
    "DialogBoxViewController", [](rt::ClassBuilder<DialogBoxViewController>& chat) {
        // set_delegate: from the runtime picks the rt::Id overload, which drops any typed
        // delegate.
        chat.method("set_delegate:", [](DialogBoxViewController& screen, rt::Id delegate) {
            screen.set_delegate(delegate);
        });
        chat.method("setFeedbackUserToken:", [](DialogBoxViewController& screen, ns::Value token) {
            screen.setFeedbackUserToken(token.stringValue());
        });
        chat.method("setBackItem:",
                    [](DialogBoxViewController& screen, std::shared_ptr<ui::BarButtonItem> item) {
                        screen.setBackItem(std::move(item));
                    });
        chat.method("backItemFunction:", [](DialogBoxViewController& screen, rt::Id sender) {
            screen.backItemFunction(sender);
        });
        chat.method("setFeedbackHostUrl:", [](DialogBoxViewController& screen, ns::Value url) {
            screen.setFeedbackHostUrl(url.stringValue());
        });
        chat.method("setTitle:andFont:andTitleColor:", [](DialogBoxViewController& screen,
                                                          ns::Value title,
                                                          std::shared_ptr<ui::FontObject> font,
                                                          std::shared_ptr<ui::ColorObject> color) {
            // A missing font or color falls back to the 17-point system font and black.
            screen.setTitle(title.stringValue(), font ? font->font() : ui::Font::systemFont(17),
                            color ? color->color() : ui::Color::blackColor());
        });
        chat.method("setIsCommingSetView:", [](DialogBoxViewController& screen, bool value) {
            screen.setIsCommingSetView(value);
        });
    });

// The default title and its look.
constexpr const char* kDefaultTitle = "反馈框";
constexpr double kDefaultTitleFontSize = 18;
const ui::Rect kTitleFrame(40, 0, 240, 44);

// The type chooser.
constexpr const char* kChooserTitle = "反馈信息";
constexpr double kChooserTitleFontSize = 24;
constexpr double kChooserButtonFontSize = 20;
constexpr double kChooserSide = 260;
constexpr double kChooserButtonTop = 60;
// Buttons start at y 60 and step by 60, so the three sit at 60, 120 and 180; each is 50 tall, and
// the last ends at 230 inside the 260-point chooser.
constexpr double kChooserButtonStep = 60;
const ui::Rect kChooserTitleFrame(0, 10, 260, 34);
struct ChooserButton {
    const char* title;
    // The type becomes the button's tag, and closeCustomAlertView turns that tag into the feedback
    // type's decimal text.
    int type;
};
constexpr ChooserButton kChooserButtons[] = {
    {"发现程序错误", DialogBoxViewController::kBugReportType},
    {"程序使用疑问", DialogBoxViewController::kUsageQuestionType},
    {"联系Pelloquin", DialogBoxViewController::kContactType},
};
// The close button's tag, which closeCustomAlertView(Button&) reads as the feedback type just as
// it reads a type button's tag.
constexpr int kCloseButtonTag = 1;
constexpr double kChooserFadeSeconds = 0.5;

// The tool bar.
constexpr double kTextViewFontSize = 16;

// The bundle list's text under `key`, or "".
std::string listText(const ns::Dictionary& list, const char* key)
{
    return list.get(key).stringValue();
}

std::shared_ptr<ui::AlertView> menuAlert(const std::string& title,
                                         const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                         std::vector<std::string> others)
{
    // Every menu alert has an empty message and a localized cancel button, followed by the given
    // buttons in order.
    return std::make_shared<ui::AlertView>(title, "", delegate, zol::localize("取消"),
                                           std::move(others));
}

} // namespace

DialogBoxViewController::DialogBoxViewController()
    : m_titleColor(ui::Color::whiteColor()),
      m_selfCell(std::make_shared<DialogBoxViewController*>(this))
{
    // The default title is drawn in white, taken from m_titleColor as set just above.
    setTitle(zol::localize(kDefaultTitle), ui::Font::systemFont(kDefaultTitleFontSize),
             m_titleColor);
    // No shared pointer to the screen exists yet: the item reaches it through its cell.
    std::weak_ptr<DialogBoxViewController*> cell = m_selfCell;
    auto item = ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Rewind, [cell](ui::BarButtonItem&) {
            // Both the cell and the pointer inside it are checked: the item may outlive the
            // screen, whose destructor sets the pointer to null.
            if (auto screen = cell.lock(); screen && *screen)
                (*screen)->backItemFunction();
        });
    setBackItem(std::move(item));
}

DialogBoxViewController::~DialogBoxViewController()
{
    *m_selfCell = nullptr;
    closeQuestions();
    // Only requests still alive are cancelled. Their delegates are cleared first, so no reply
    // reaches the screen being destroyed.
    for (const auto& weak : m_requests) {
        if (auto request = weak.lock())
            request->clearDelegatesAndCancel();
    }
    // The messages being sent go on: their replies still reach the archive.
    DialogOutbox::shared().release(this);
    // Every download in the shared photo list is cancelled, not only those of this screen.
    DialogPhotoDownloads::shared().cancelAll();
    if (m_timer)
        m_timer->invalidate();
    if (m_voiceTime)
        m_voiceTime->invalidate();
    if (m_recorder && m_recorder->isRecording())
        m_recorder->stop();
    if (m_avPlay)
        m_avPlay->stop();
    if (m_bgView)
        m_bgView->removeFromSuperview();
    ns::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<DialogBoxViewController> DialogBoxViewController::self()
{
    // The screen must already be owned by a shared_ptr: shared_from_this throws otherwise, so this
    // must not be called from the constructor.
    return std::static_pointer_cast<DialogBoxViewController>(shared_from_this());
}

// What the opener sets.

void DialogBoxViewController::set_delegate(std::weak_ptr<DialogBoxViewDelegate> delegate)
{
    // The typed delegate and the runtime delegate exclude each other, since setting one clears the
    // other; backItemFunction therefore sees at most one.
    m_delegate = std::move(delegate);
    m_delegateObject.reset();
}

void DialogBoxViewController::set_delegate(const rt::Id& delegate)
{
    m_delegate.reset();
    m_delegateObject = delegate;
}

void DialogBoxViewController::setBackItem(std::shared_ptr<ui::BarButtonItem> item)
{
    m_backBarButtonItem = std::move(item);
    // A new back item starts disabled; a null item only clears the stored one.
    setBackItemEnabled(false);
    if (m_backBarButtonItem)
        additions::addLeftBarButtonItem(*navigationItem(), m_backBarButtonItem);
}

void DialogBoxViewController::setBackItemEnabled(bool enabled)
{
    if (!m_backBarButtonItem)
        return;
    m_backBarButtonItem->setEnabled(enabled);
    // A button the opener made shows in the bar as it is: it must not take taps either.
    if (auto control = std::dynamic_pointer_cast<ui::Control>(m_backBarButtonItem->customView()))
        control->setEnabled(enabled);
}

void DialogBoxViewController::setTitle(const std::string& title, const ui::Font& andFont,
                                       const ui::Color& andTitleColor)
{
    // The title is kept so initWithBaseView can title the menu alerts with it; a new title label
    // replaces the old one on each call.
    m_feedbackTitle = title;
    m_titleColor = andTitleColor;
    auto label = std::make_shared<ui::Label>(kTitleFrame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(andFont);
    label->setTextColor(andTitleColor);
    label->setNumberOfLines(1);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(title);
    navigationItem()->setTitleView(label);
}

void DialogBoxViewController::backItemFunction(const rt::Id&)
{
    auto delegate = m_delegate.lock();
    auto object = m_delegateObject.lock();
    // A typed delegate always counts; a runtime one counts only if it answers the back selector.
    const bool answers = delegate || (object && rt::respondsToSelector(object, kBackToSomeView));
    // While coming back from the image viewer, or with no delegate that answers, the screen pops
    // itself instead; without a navigation controller nothing happens.
    if (answers && !m_isComingFromDetailImage) {
        if (delegate)
            delegate->dialogBoxBackToSomeView(nullptr);
        else
            rt::msgSend(object, kBackToSomeView, rt::Id());
        return;
    }
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Loading and appearing.

void DialogBoxViewController::viewDidLoad()
{
    ZolViewController::viewDidLoad();
    // Both flags start true. The first appearance then skips the count request, since this method
    // sends one below, and the first answer builds the list.
    m_isFirstRequest = true;
    m_isFirstShowBaseView = true;
    const double height = screenHeight();
    auto background = std::make_shared<ui::ImageView>(ui::Image::named(kBackgroundImage));
    background->setFrame(ui::Rect(0, 0, kWidth, height - kBarsHeight));
    view()->addSubview(background);

    loadEndpoints();
    if (auto navigation = navigationController())
        navigation->navigationBar()->setBarStyle(static_cast<ui::BarStyle>(m_feedbackNavBarStyle));
    // An empty 40-point view fills the right bar slot.
    auto rightView = std::make_shared<ui::View>(ui::Rect(0, 0, 40, 40));
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withCustomView(rightView));

    m_msgTypeArr = {MyDialogObj::kTextType, MyDialogObj::kImageType, MyDialogObj::kMusicType};
    m_dataSourceArr.clear();
    restoreDataSource();
    ns::Value languages = ns::UserDefaults::standardUserDefaults()->objectForKey(kLanguagesKey);
    const ns::Array* list = languages.ifArray();
    // The first preferred language, or empty when the stored value is missing, is not an array, or
    // is an empty array.
    m_currentLanguage = list && !list->empty() ? (*list)[0].stringValue() : std::string();

    m_loadingHUD = std::make_shared<ProgressHUD>(
        ui::Rect(0, kStatusBarHeight, kWidth, height - kStatusBarHeight));
    m_loadingHUD->setDelegate(std::weak_ptr<ProgressHUDDelegate>(self()));
    m_loadingHUD->setLabelText(kLoadingText);
    sendMessageCountRequest();

    auto& center = ns::NotificationCenter::defaultCenter();
    center.addObserver(self(), &DialogBoxViewController::keyBoardWillShown,
                       ui::kKeyboardWillShowNotification, nullptr);
    center.addObserver(self(), &DialogBoxViewController::keyBoardWillHide,
                       ui::kKeyboardWillHideNotification, nullptr);
    center.addObserver(self(), &DialogBoxViewController::remoteNotification, kRemoteNotification,
                       nullptr);

    // When the flag is set and a token exists, the flag is reset and no chooser is built, so
    // jumpToCustomAlertView finds no background and shows nothing. Otherwise the chooser is built
    // hidden.
    if (Utility::getUD(kFeedbackNotifiKey).boolValue() &&
        BrimolaToken::getFromSystem().value().has_value())
        Utility::setUD(kFeedbackNotifiKey, false);
    else
        buildCustomeAlertView();
}

void DialogBoxViewController::loadEndpoints()
{
    // Cleared first, so a missing or non-dictionary list leaves an empty dictionary, and every key
    // below reads as empty text.
    m_urlDic = ns::Dictionary();
    if (auto path = ns::Bundle::mainBundle()->pathForResource(kUrlListName, "plist")) {
        auto list = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path);
        if (list && list->isDictionary())
            m_urlDic = list->asDictionary().copy();
    }
    // Values the opener set before the view loaded win; only empty ones are filled from the list.
    if (m_feedbackHostUrl.empty())
        m_feedbackHostUrl = listText(m_urlDic, kHostUrlKey);
    if (m_httpRequestUrl.empty())
        m_httpRequestUrl = m_feedbackHostUrl + listText(m_urlDic, kSendMsgUrlKey);
    if (m_feedbackAppType.empty())
        m_feedbackAppType = listText(m_urlDic, kAppTypeKey);
    if (m_feedbackUserToken.empty())
        m_feedbackUserToken = listText(m_urlDic, kUserTokenKey);
}

void DialogBoxViewController::restoreDataSource()
{
    auto stored = DialogArchive::restore();
    // Without an archive the list stays as viewDidLoad cleared it.
    if (!stored)
        return;
    m_dataSourceArr = std::move(*stored);
    // A message stored while it was being sent either is still on its way (its upload answers
    // this screen from now on) or failed with the run that sent it.
    if (DialogOutbox::shared().claim(m_dataSourceArr, self()))
        saveInformationToDocuments();
}

void DialogBoxViewController::saveInformationToDocuments()
{
    DialogArchive::shared().save(m_dataSourceArr);
}

void DialogBoxViewController::viewWillAppear(bool animated)
{
    ZolViewController::viewWillAppear(animated);
    // Reset on each appearance, so the back item goes to the delegate again after returning from
    // the image viewer.
    m_isComingFromDetailImage = false;
    checkIsFirstShowView();
}

void DialogBoxViewController::viewDidAppear(bool animated)
{
    ZolViewController::viewDidAppear(animated);
    jumpToCustomAlertView();
}

void DialogBoxViewController::viewWillDisappear(bool animated)
{
    ZolViewController::viewWillDisappear(animated);
    // A type the user chose before leaving for the photo picker or viewer stays chosen.
    if (m_feedbackType) {
        if (m_bgView)
            m_bgView->setHidden(true);
        return;
    }
    closeCustomAlertView();
}

void DialogBoxViewController::viewDidDisappear(bool animated)
{
    ZolViewController::viewDidDisappear(animated);
    // Open question panels close only once the screen has left its parent, not while another
    // screen covers it.
    if (!parentViewController())
        closeQuestions();
}

void DialogBoxViewController::noteQuestion(const std::shared_ptr<ui::AlertPanel>& panel)
{
    // Gone panels, hidden panels and the same panel are dropped before the panel is added, so the
    // list stays small and holds each panel once.
    std::erase_if(m_questions, [&panel](const auto& weak) {
        auto kept = weak.lock();
        return !kept || kept == panel || !kept->isVisible();
    });
    m_questions.push_back(panel);
}

void DialogBoxViewController::closeQuestions()
{
    // The list is taken out first. Each visible panel closes through its cancel button, or through
    // button 0 when its cancel index is negative, without animation.
    for (const auto& weak : std::exchange(m_questions, {})) {
        auto panel = weak.lock();
        if (panel && panel->isVisible())
            panel->dismissWithClickedButtonIndex(std::max(panel->cancelButtonIndex(), 0), false);
    }
}

void DialogBoxViewController::checkIsFirstShowView()
{
    // Skipped on the first appearance only, because viewDidLoad already sent the count request.
    if (!m_isFirstRequest)
        sendMessageCountRequest();
    m_isFirstRequest = false;
}

void DialogBoxViewController::remoteNotification(const ns::Notification&)
{
    sendMessageCountRequest();
}

void DialogBoxViewController::removeHUD()
{
    // The HUD is removed only while it is shown.
    if (m_loadingHUD && m_loadingHUD->superview())
        m_loadingHUD->removeFromSuperview();
}

// The type chooser.

void DialogBoxViewController::buildCustomeAlertView()
{
    const double height = screenHeight();
    auto me = self();
    // The background starts as a hidden zero-size view, and is placed over the navigation
    // controller's view when there is one so that it also covers the bars; jumpToCustomAlertView
    // later gives it the full screen.
    m_bgView = std::make_shared<ui::View>(ui::Rect(160, 160, 0, 0));
    m_bgView->setBackgroundColor(ui::Color::white(0, 0.3));
    if (auto navigation = navigationController())
        navigation->view()->addSubview(m_bgView);
    else
        view()->addSubview(m_bgView);
    m_bgView->setFrame(ui::Rect(160, (height - kBarsHeight) * 0.5, 0, 0));
    m_bgView->setHidden(true);
    auto outside = std::make_shared<ui::TapGestureRecognizer>();
    // A tap on the dimmed background closes the chooser with no type. The handlers capture the raw
    // screen, but their target is registered through a weak pointer to it.
    outside->addTarget(std::weak_ptr<ns::Object>(me),
                       [this](ui::GestureRecognizer&) { closeCustomAlertView(); });
    m_bgView->addGestureRecognizer(outside);

    m_customAlertView =
        std::make_shared<ui::View>(ui::Rect(130, (height - kStatusBarHeight) * 0.5, 0, 0));
    m_customAlertView->setBackgroundColor(ui::Color::white(0, 0.7));
    m_customAlertView->layer()->setCornerRadius(5);
    m_customAlertView->setClipsToBounds(true);
    m_customAlertView->setUserInteractionEnabled(true);
    auto inside = std::make_shared<ui::TapGestureRecognizer>();
    // Taps inside the chooser go to notUseCustomAlertView.
    inside->addTarget(std::weak_ptr<ns::Object>(me),
                      [this](ui::GestureRecognizer&) { notUseCustomAlertView(); });
    m_customAlertView->addGestureRecognizer(inside);

    auto title = std::make_shared<ui::Label>(kChooserTitleFrame);
    title->setText(zol::localize(kChooserTitle));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(ui::Color::whiteColor());
    title->setFont(ui::Font::boldSystemFont(kChooserTitleFontSize));
    title->setBackgroundColor(ui::Color::clearColor());
    m_customAlertView->addSubview(title);

    int row = 0;
    for (const ChooserButton& choice : kChooserButtons) {
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // Example: row 2 puts its button at y 60 + 60 * 2 = 180.
        button->setFrame(ui::Rect(20, kChooserButtonTop + kChooserButtonStep * row, 220, 50));
        button->setBackgroundImage(ui::Image::named("supervise_join_off"), ui::kControlStateNormal);
        button->setBackgroundImage(ui::Image::named("supervise_join_on"),
                                   ui::kControlStateHighlighted);
        button->setTitle(zol::localize(choice.title), ui::kControlStateNormal);
        button->titleLabel()->setFont(ui::Font::boldSystemFont(kChooserButtonFontSize));
        button->setTag(choice.type);
        button->addTarget(
            std::weak_ptr<ns::Object>(me),
            [this](ui::Control& sender) { closeCustomAlertView(static_cast<ui::Button&>(sender)); },
            ui::kControlEventTouchUpInside);
        m_customAlertView->addSubview(button);
        ++row;
    }

    m_closeBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // With a 480-point screen, the chooser's top is (480 - 310) / 2 = 85 and this button sits at y
    // 77, over the chooser's top right corner, which spans x 30 to 290.
    m_closeBtn->setFrame(ui::Rect(275, (height - 310) * 0.5 - 8, 22, 22));
    m_closeBtn->setTag(kCloseButtonTag);
    m_closeBtn->setBackgroundImage(ui::Image::named("feedback_cancel_off"),
                                   ui::kControlStateNormal);
    m_closeBtn->setBackgroundImage(ui::Image::named("feedback_cancel_on"),
                                   ui::kControlStateHighlighted);
    m_closeBtn->addTarget(
        std::weak_ptr<ns::Object>(me),
        [this](ui::Control& sender) { closeCustomAlertView(static_cast<ui::Button&>(sender)); },
        ui::kControlEventTouchUpInside);
    // The close button lives on the background, not on the chooser, so jumpToCustomAlertView
    // brings it in front after adding the chooser.
    m_bgView->addSubview(m_closeBtn);
}

void DialogBoxViewController::jumpToCustomAlertView()
{
    // The chooser shows at most once per screen: the flag is set even when no chooser was built,
    // and an opener that sets the flag skips the chooser.
    if (m_isCommingSetView)
        return;
    m_isCommingSetView = true;
    if (!m_bgView)
        return;
    const double height = screenHeight();
    m_bgView->setFrame(ui::Rect(0, 0, kWidth, height));
    m_bgView->setHidden(false);
    auto fade = std::make_shared<ui::Transition>();
    fade->setType(ui::kTransitionFade);
    fade->setDuration(kChooserFadeSeconds);
    fade->setTimingFunction(ui::MediaTimingFunction::Default);
    fade->setDelegate(std::weak_ptr<ui::AnimationDelegate>(self()));
    // Example: a 480-point screen puts the 260-point chooser at x 30, y 85.
    m_customAlertView->setFrame(ui::Rect(30, (height - 310) * 0.5, kChooserSide, kChooserSide));
    m_bgView->addSubview(m_customAlertView);
    m_bgView->bringSubviewToFront(m_closeBtn.get());
    m_bgView->layer()->addAnimation(fade, "animation");
}

void DialogBoxViewController::closeCustomAlertView(ui::Button& button)
{
    // The type is the tag's decimal text; e.g. tag 3 gives "3".
    m_feedbackType = std::to_string(button.tag());
    if (m_bgView)
        m_bgView->setHidden(true);
}

void DialogBoxViewController::closeCustomAlertView()
{
    // Closing without a choice still stores a type, the closed marker, so viewWillDisappear treats
    // the choice as made.
    m_feedbackType = kClosedChooserType;
    if (m_bgView)
        m_bgView->setHidden(true);
}

void DialogBoxViewController::clearUserDefault()
{
    auto sheet = std::make_shared<ui::ActionSheet>(
        "分享一下", std::weak_ptr<ui::ActionSheetDelegate>(self()), zol::localize("取消"),
        std::nullopt, std::vector<std::string>{"Chatnest好友", "Chatnest动态"});
    // Tag 1 tells this sheet's delegate callbacks apart; noting it lets closeQuestions dismiss it.
    sheet->setTag(1);
    sheet->showInView(*view());
    noteQuestion(sheet);
}

// The list and the tool bar, once the first answer came.

void DialogBoxViewController::checkIsFirstShowBaseView()
{
    // The list and tool bar are built on the first call only; later calls just reload the list.
    if (m_isFirstShowBaseView) {
        initWithBaseView();
        m_isFirstShowBaseView = false;
    } else if (m_tableView) {
        m_tableView->reloadData();
    }
}

void DialogBoxViewController::initWithBaseView()
{
    const double height = screenHeight();
    auto me = self();
    m_tableView = std::make_shared<ui::TableView>(
        ui::Rect(0, 0, kWidth, height - kBarsHeight - kToolBarHeight), ui::TableViewStyle::Plain);
    m_tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(me));
    m_tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(me));
    m_tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_tableView->setBackgroundView(
        std::make_shared<ui::ImageView>(ui::Image::named(kBackgroundImage)));
    view()->addSubview(m_tableView);
    // The list scrolls to its end only when it has at least two messages.
    if (m_dataSourceArr.size() >= 2)
        scrollToLastRow(true);

    initWithToolBar();

    // The tap catcher starts with an empty frame; a tap on it hides the keyboard.
    m_gestureView = std::make_shared<ui::View>(ui::Rect());
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(std::weak_ptr<ns::Object>(me),
                   [this](ui::GestureRecognizer&) { hideKeyBoard(); });
    m_gestureView->addGestureRecognizer(tap);
    view()->addSubview(m_gestureView);

    const std::string title = ns::format("%@", m_feedbackTitle);
    auto delegate = std::weak_ptr<ui::AlertViewDelegate>(me).lock();
    m_sendSuccessAlertView = menuAlert(title, delegate, {zol::localize("删除")});
    m_sendFaildAlertView =
        menuAlert(title, delegate, {zol::localize("删除"), zol::localize("重新发送")});
    m_getFailAlertView = menuAlert(title, delegate, {zol::localize("删除"), "重新接受"});
    m_checkNetworkAlertView = std::make_shared<ui::AlertView>(
        zol::localize("网络故障,请稍后再试"), "", std::weak_ptr<ui::AlertViewDelegate>(),
        zol::localize("确定"));

    // The voice state starts over: recording mode on, no elapsed time, no file path.
    m_isRecorderVioce = true;
    m_voiceTimePiece = 0;
    m_voicePath.clear();
}

void DialogBoxViewController::initWithToolBar()
{
    const double height = screenHeight();
    auto me = self();
    m_toolBar = std::make_shared<ui::Toolbar>(
        ui::Rect(0, height - kBarsHeight - kToolBarHeight, kWidth, kToolBarHeight));
    m_toolBar->setBarStyle(static_cast<ui::BarStyle>(m_feedbackToolBarStyle));
    view()->addSubview(m_toolBar);

    std::weak_ptr<DialogBoxViewController> weak = me;
    auto camera = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Camera);
    camera->setTarget(me, &DialogBoxViewController::photoToDialog);
    auto spacer =
        ui::BarButtonItem::withCustomView(std::make_shared<ui::View>(ui::Rect(80, 4, 40, 36)));
    auto done = ui::BarButtonItem::withTitle(zol::localize("完成"), ui::BarButtonItemStyle::Done);
    done->setTarget(me, &DialogBoxViewController::finishDialog);
    // The voice toggle stands at the bar's left edge: the camera keeps clear of it.
    auto clearOfToggle = ui::BarButtonItem::fixedSpace(kVoiceToggleX + kVoiceToggleSide + 2 -
                                                       ui::Toolbar::kItemMargin);
    m_toolBar->setItems({clearOfToggle, camera, spacer, ui::BarButtonItem::flexibleSpace(), done},
                        true);

    m_voiceChangeBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    m_voiceChangeBtn->addTarget(me, &DialogBoxViewController::recordMyVoice,
                                ui::kControlEventTouchUpInside);
    m_voiceChangeBtn->setImage(ui::Image::named(kVoiceToggleImage), ui::kControlStateNormal);
    m_voiceChangeBtn->setImage(ui::Image::named(kVoiceTogglePressedImage),
                               ui::kControlStateHighlighted);
    // The toggle is centred vertically in the tool bar.
    m_voiceChangeBtn->setFrame(ui::Rect(kVoiceToggleX,
                                        (m_toolBar->frame().size.height - kVoiceToggleSide) * 0.5,
                                        kVoiceToggleSide, kVoiceToggleSide));
    // Voice messages are reached through this toggle, so it stands in the tool bar.
    m_toolBar->addSubview(m_voiceChangeBtn);

    // Both are stored as integers, so any fraction of the constants is dropped.
    m_initial_textView_x = static_cast<int64_t>(kTextViewX);
    m_width_textView = static_cast<int64_t>(kTextViewWidth);
    m_myTextView = std::make_shared<ui::TextView>(kTextViewRestFrame);
    m_myTextView->setBackgroundColor(ui::Color::whiteColor());
    m_myTextView->setDelegate(std::weak_ptr<ui::TextViewDelegate>(me));
    m_myTextView->setScrollEnabled(true);
    m_myTextView->setFont(ui::Font::systemFont(kTextViewFontSize));
    m_myTextView->layer()->setBorderWidth(1);
    m_myTextView->layer()->setCornerRadius(7);
    m_toolBar->addSubview(m_myTextView);

    m_voiceBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // The hold-to-talk button starts with an empty frame and is given a place elsewhere.
    m_voiceBtn->setFrame(ui::Rect());
    m_voiceBtn->setBackgroundColor(ui::Color::whiteColor());
    m_voiceBtn->setClipsToBounds(true);
    m_voiceBtn->layer()->setCornerRadius(6);
    m_voiceBtn->layer()->setBorderWidth(2);
    m_voiceBtn->setTitle(std::string(kTalkTitle), ui::kControlStateNormal);
    m_voiceBtn->setTitleColor(ui::Color::blackColor(), ui::kControlStateNormal);
    // Touch down starts the hold; a touch ending inside or outside the button ends it, so dragging
    // off the button still stops.
    m_voiceBtn->addTarget(me, &DialogBoxViewController::voiceBtnDown, ui::kControlEventTouchDown);
    m_voiceBtn->addTarget(me, &DialogBoxViewController::voiceBtnUp,
                          ui::kControlEventTouchUpOutside | ui::kControlEventTouchUpInside);
    // Negative insets widen the button's touch area by 10 points on each side.
    extensions::setHitTestEdgeInsets(*m_voiceBtn, ui::EdgeInsets{-10, -10, -10, -10});
}

size_t DialogBoxViewController::runningRequestCount() const
{
    // The count is this screen's outbox sends plus the request pointers still alive; expired
    // pointers stay in m_requests but are not counted.
    return DialogOutbox::shared().count(this) +
           static_cast<size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                             [](const auto& weak) { return !weak.expired(); }));
}
