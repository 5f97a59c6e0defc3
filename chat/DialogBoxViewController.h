#pragma once

// DialogBoxViewController is the feedback chat: the conversation with the makers' support staff
// as a table of message bubbles above a tool bar for writing, pushed by the plug-ins grid (which
// makes it by class name and configures it through the class runtime: "set_delegate:",
// "setFeedbackUserToken:", "setBackItem:", "backItemFunction:", "setFeedbackHostUrl:",
// "setTitle:andFont:andTitleColor:", "setIsCommingSetView:").
//
// On opening it asks the feedback server for the message count and then the history, which
// replaces the conversation (the user's own messages the server does not hold yet stay after
// it); it asks again on every later appearance (except back from the photo picker or viewer) and
// on every push. Before the first message a pop-up asks which kind of feedback the user gives.
// The user sends texts, photos and recorded voice messages; own messages show whether they are
// being sent, were sent or failed, and a long press offers to delete, resend or fetch again.
// Voice messages play with an animated speaker icon. The conversation is kept between runs in
// an archive (DialogArchive). Main thread only.
//
// The implementation is split by concern: opening, set-up, the type chooser and leaving here;
// the server exchange in DialogBoxViewControllerSendMessage.cpp; composing and recording in
// DialogBoxViewControllerComposing.cpp; the message list's cells, actions and playing in
// DialogBoxViewControllerMessageList.cpp.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequestDelegate.h"
#include "avfoundation/AudioRecorder.h"
#include "chat/DialogBoxImgCellDelegate.h"
#include "chat/DialogBoxTextCellDelegate.h"
#include "chat/DialogBoxVoiceCellDelegate.h"
#include "chat/DialogObj.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "framework/ProgressHUDDelegate.h"
#include "framework/ZolViewController.h"
#include "uikit/ActionSheet.h"
#include "uikit/AlertView.h"
#include "uikit/Animation.h"
#include "uikit/ImagePickerController.h"
#include "uikit/TableView.h"
#include "uikit/TextView.h"

namespace av {
class AudioPlayer;
} // namespace av

namespace ns {
class Notification;
class Timer;
} // namespace ns

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class DialogBoxCell;
class DialogBoxViewDelegate;
class MyDialogObj;
class ProgressHUD;
class WRFormDataRequest;
class WRHTTPRequest;

class DialogBoxViewController : public ZolViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::TextViewDelegate,
                                public ui::AlertViewDelegate,
                                public ui::ActionSheetDelegate,
                                public ui::ImagePickerControllerDelegate,
                                public ui::AnimationDelegate,
                                public av::AudioRecorderDelegate,
                                public ProgressHUDDelegate,
                                public WRHTTPRequestDelegate,
                                public DialogBoxVoiceCellDelegate,
                                public DialogBoxImgCellDelegate,
                                public DialogBoxTextCellDelegate {
    UI_CLASS(DialogBoxViewController)

    using ZolViewController::setTitle;

    /// The bundle list of the feedback server's endpoints, and its keys.
    static constexpr const char* kUrlListName = "DialogBoxUrlList";
    static constexpr const char* kHostUrlKey = "HostUrl";
    static constexpr const char* kSendMsgUrlKey = "sendMsgUrl";
    static constexpr const char* kGetMsgNumUrlKey = "getMsgNumUrl";
    static constexpr const char* kGetMsgUrlKey = "getMsgUrl";
    static constexpr const char* kAppTypeKey = "appType";
    static constexpr const char* kUserTokenKey = "userToken";
    /// The user-defaults list whose first entry is the language sent to the server.
    static constexpr const char* kLanguagesKey = "AppleLanguages";
    /// The user-defaults flag a feedback push leaves.
    static constexpr const char* kFeedbackNotifiKey = "feedback_notifi";
    /// What the app delegate posts for a push that arrives while the app is active.
    static constexpr const char* kRemoteNotification = "RemoteNotification";
    static constexpr const char* kBackgroundImage = "FeedbackBackground.jpg";
    static constexpr const char* kLoadingText = "Loading...";

    /// The request kinds, as the requests' tags.
    enum RequestTag : int64_t {
        kMessageCountTag = 0,
        kHistoryTag = 1,
        kSendTextTag = 2,
        kSendImageTag = 3,
        kSendVoiceTag = 4,
    };

    /// The type chooser's buttons: their titles and the feedback types they choose.
    static constexpr int kBugReportType = 2;
    static constexpr int kUsageQuestionType = 5;
    static constexpr int kContactType = 6;
    /// The type a closed chooser leaves.
    static constexpr const char* kClosedChooserType = "1";

    /// Time-outs of the requests, in seconds.
    static constexpr double kQueryTimeout = 10;
    static constexpr double kSendTimeout = 1000;
    /// How long a server voice message may take to answer, the check and the read, in seconds.
    static constexpr double kVoiceCheckTimeout = 2.0;
    static constexpr double kVoiceReadTimeout = 10;
    /// How often the recording level picture is refreshed, in seconds.
    static constexpr double kMeterInterval = 0.05;
    /// How often the playing speaker icon turns, in seconds.
    static constexpr double kSpeakerInterval = 0.5;
    /// The accepted recording lengths, in seconds, bounds included.
    static constexpr double kShortestRecording = 1.0;
    static constexpr double kLongestRecording = 60.0;
    /// A photo is sent smaller until its PNG form is below this many bytes.
    static constexpr size_t kLargestPhotoBytes = 1024 * 1024;

    DialogBoxViewController();
    ~DialogBoxViewController() override;

    // What the opener sets (also as messages of the class runtime).
    /// The opener told when the user leaves (held weakly).
    void set_delegate(std::weak_ptr<DialogBoxViewDelegate> delegate);
    /// An object answering "dialogBoxBackToSomeView:" as the one told (held weakly).
    void set_delegate(const rt::Id& delegate);
    /// Installs the left bar item that leaves the chat, disabled until the first answer of the
    /// server (or failure).
    void setBackItem(std::shared_ptr<ui::BarButtonItem> item);
    /// The back item's action: the delegate hears of the leaving, or (back from the photo
    /// viewer, or without a delegate) the top screen is popped.
    void backItemFunction(const rt::Id& sender = nullptr);
    /// The title label of the navigation bar.
    void setTitle(const std::string& title, const ui::Font& andFont,
                  const ui::Color& andTitleColor);
    /// True: the type chooser is not shown (any more).
    bool isCommingSetView() const { return m_isCommingSetView; }
    void setIsCommingSetView(bool value) { m_isCommingSetView = value; }
    /// Base address of the feedback server, ending in "/".
    const std::string& feedbackHostUrl() const { return m_feedbackHostUrl; }
    void setFeedbackHostUrl(std::string url) { m_feedbackHostUrl = std::move(url); }
    /// Full address of the send request.
    const std::string& httpRequestUrl() const { return m_httpRequestUrl; }
    void setHttpRequestUrl(std::string url) { m_httpRequestUrl = std::move(url); }
    /// The app type sent with the message-count and send requests.
    const std::string& feedbackAppType() const { return m_feedbackAppType; }
    void setFeedbackAppType(std::string appType) { m_feedbackAppType = std::move(appType); }
    /// The user's token sent with every request (the login token; empty when logged out).
    const std::string& feedbackUserToken() const { return m_feedbackUserToken; }
    void setFeedbackUserToken(std::string token) { m_feedbackUserToken = std::move(token); }
    /// The kind of feedback chosen ("1", "2", "5" or "6"); none until chosen.
    const std::optional<std::string>& feedbackType() const { return m_feedbackType; }
    void setFeedbackType(std::optional<std::string> type) { m_feedbackType = std::move(type); }
    int64_t feedbackNavBarStyle() const { return m_feedbackNavBarStyle; }
    void setFeedbackNavBarStyle(int64_t style) { m_feedbackNavBarStyle = style; }
    int64_t feedbackToolBarStyle() const { return m_feedbackToolBarStyle; }
    void setFeedbackToolBarStyle(int64_t style) { m_feedbackToolBarStyle = style; }

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    /// Gone from its navigation stack (left, or closed as the app went to the background): its
    /// questions close with it.
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override { ZolViewController::didReceiveMemoryWarning(); }

    // Opening and set-up.
    /// A push arrived: the message count and the history again, with the HUD.
    void remoteNotification(const ns::Notification& notification);
    /// Sends the message-count request once the screen has appeared before.
    void checkIsFirstShowView();
    /// Builds the list and the tool bar the first time, reloads the table afterwards.
    void checkIsFirstShowBaseView();
    void initWithBaseView();
    void initWithToolBar();
    /// The type chooser: built at load, shown on the first appearance.
    void buildCustomeAlertView();
    void jumpToCustomAlertView();
    /// A chooser button: its tag becomes the feedback type.
    void closeCustomAlertView(ui::Button& button);
    /// A tap beside the panel: the type becomes "1".
    void closeCustomAlertView();
    /// A tap on the panel itself: nothing.
    void notUseCustomAlertView() {}
    /// The share sheet (nothing opens it; its buttons do nothing).
    void clearUserDefault();
    /// Writes a copy of the conversation, as it is now, to the archive (off the main thread).
    void saveInformationToDocuments();

    // The server exchange.
    /// Builds and starts the message-count request, with the HUD.
    void sendMessageCountRequest();
    /// Builds and starts the send request of one own message.
    void upLoadingMessageToServer(const std::shared_ptr<MyDialogObj>& message);
    void requestFinished(WRHTTPRequest& request) override;
    void requestFailed(WRHTTPRequest& request) override;
    /// Rebuilds the conversation from a parsed history reply.
    void JsonParserModel(const ns::Value& reply);

    // Composing.
    void keyBoardWillShown(const ns::Notification& notification);
    void keyBoardWillHide(const ns::Notification& notification);
    void textViewDidBeginEditing(ui::TextView&) override {}
    void textViewDidEndEditing(ui::TextView&) override {}
    void textViewDidChange(ui::TextView& textView) override;
    /// The "完成" item: sends the text.
    void finishDialog();
    /// A tap above the raised tool bar: the rest layout, the keyboard away.
    void hideKeyBoard();
    /// Makes and sends a text message (nothing for an empty text).
    void ReadyToUpLoadingText(const std::string& text);
    /// The camera item: the photo source sheet.
    void photoToDialog();
    void clickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;
    void didFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                       const ns::Dictionary& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    /// Called on a background queue: makes the photo's files and message, then (on the main
    /// thread, while the screen lives) adds the message and sends it.
    static void readyToPostThisImage(std::weak_ptr<DialogBoxViewController> screen,
                                     const ui::ImageRef& image);
    static ui::ImageRef compressThisImage(const ui::ImageRef& image, double withSizeOfScale);
    static ui::ImageRef compressThisImage(const ui::ImageRef& image, ui::Size withThisSize);
    /// The voice toggle: switches between voice mode and text mode.
    void recordMyVoice();
    /// Touch-down on the talk button: starts recording.
    void voiceBtnDown();
    /// Touch-up on the talk button: stops, checks the length, sends.
    void voiceBtnUp();
    void setAudioRecorderParameterWithWavName(const std::string& name);
    /// The level picture of the recording.
    void timeToRefreshVoice();
    /// The recording level picture for a peak power in decibels; none leaves it as it is.
    static std::optional<std::string> levelImageForPeakPower(float decibels);
    /// The recording level picture for a level of 0 to 5; none leaves it as it is.
    static std::optional<std::string> levelImageForLevel(double level);
    static void wavNameChangeToAmr(const std::string& wavName, const std::string& amrName);
    static void amrNameChangeToWav(const std::string& amrName, const std::string& wavName);
    /// Makes the WAV file at `wavPath` from the AMR file at `amrPath` (the playing copy).
    static void convertAmrFile(const std::string& amrPath, const std::string& wavPath);

    // The message list.
    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& path) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& path) override;
    bool canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {}
    void longPressThisMessage(const std::shared_ptr<MyDialogObj>& message) override;
    void longPressThisMessage(const std::shared_ptr<MyDialogObj>& message,
                              int64_t atIndex) override;
    void clickTextToReSeed(const std::shared_ptr<MyDialogObj>& message) override;
    void clickImgToReSeed(const std::shared_ptr<MyDialogObj>& message, int64_t atIndex) override;
    void clickImgToDetail(const std::shared_ptr<MyDialogObj>& message) override;
    void clickImageToBeginVoice(const std::shared_ptr<MyDialogObj>& message,
                                const std::shared_ptr<ui::ImageView>& andChangeVoiceImg) override;
    void clickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    /// Fetches a server voice message before it plays (on the main thread, waiting).
    void checkThisUrlFileIsExistFromObj(const std::shared_ptr<MyDialogObj>& message);
    /// The playing speaker icon's next frame, or its rest once playing ended.
    void AnimationOfVoiceImage();

    // What the screen shows and keeps (for its parts and for tests).
    std::shared_ptr<DialogBoxViewDelegate> _delegate() const { return m_delegate.lock(); }
    const std::shared_ptr<ui::BarButtonItem>& backBarButtonItem() const
    {
        return m_backBarButtonItem;
    }
    const std::string& feedbackTitle() const { return m_feedbackTitle; }
    const ui::Color& titleColor() const { return m_titleColor; }
    const ns::Dictionary& urlDic() const { return m_urlDic; }
    const std::string& currentLanguage() const { return m_currentLanguage; }
    /// The message types, by index: "text", "image", "music".
    const std::vector<std::string>& msgTypeArr() const { return m_msgTypeArr; }
    const DialogList& dataSourceArr() const { return m_dataSourceArr; }
    DialogList& dataSourceArr() { return m_dataSourceArr; }
    void setDataSourceArr(DialogList list) { m_dataSourceArr = std::move(list); }
    bool isGetRequestData() const { return m_isGetRequestData; }
    bool isFirstRequest() const { return m_isFirstRequest; }
    bool isFirstShowBaseView() const { return m_isFirstShowBaseView; }
    bool isComingFromDetailImage() const { return m_isComingFromDetailImage; }
    bool isRecorderVioce() const { return m_isRecorderVioce; }
    int64_t sendMessageIndex() const { return m_sendMessageIndex; }
    int64_t sendTextMsgIndex() const { return m_sendTextMsgIndex; }
    int64_t sendImageMsgIndex() const { return m_sendImageMsgIndex; }
    int64_t voiceIndex() const { return m_voiceIndex; }
    int64_t voiceTimePiece() const { return m_voiceTimePiece; }
    ui::Size keyBoardSize() const { return m_keyBoardSize; }
    const std::shared_ptr<ProgressHUD>& loadingHUD() const { return m_loadingHUD; }
    const ui::ViewRef& bgView() const { return m_bgView; }
    const ui::ViewRef& customAlertView() const { return m_customAlertView; }
    const std::shared_ptr<ui::Button>& closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<ui::Toolbar>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<ui::TextView>& myTextView() const { return m_myTextView; }
    const ui::ViewRef& gestureView() const { return m_gestureView; }
    const std::shared_ptr<ui::Button>& voiceBtn() const { return m_voiceBtn; }
    const std::shared_ptr<ui::Button>& voiceChangeBtn() const { return m_voiceChangeBtn; }
    const std::shared_ptr<ui::ImageView>& voiceImgView() const { return m_voiceImgView; }
    const std::shared_ptr<ui::ImageView>& playVoiceView() const { return m_playVoiceView; }
    const std::shared_ptr<av::AudioPlayer>& avPlay() const { return m_avPlay; }
    const std::shared_ptr<av::AudioRecorder>& recorder() const { return m_recorder; }
    const std::shared_ptr<MyDialogObj>& sendFaildObj() const { return m_sendFaildObj; }
    const std::shared_ptr<MyDialogObj>& longPressObj() const { return m_longPressObj; }
    const std::shared_ptr<ui::AlertView>& sendSuccessAlertView() const
    {
        return m_sendSuccessAlertView;
    }
    const std::shared_ptr<ui::AlertView>& sendFaildAlertView() const
    {
        return m_sendFaildAlertView;
    }
    const std::shared_ptr<ui::AlertView>& getFailAlertView() const { return m_getFailAlertView; }
    /// Requests of this screen whose reply or failure has not been handled yet (photo requests
    /// still being built included).
    size_t runningRequestCount() const;

private:
    // What the send requests are built from, copied on the main thread so that a photo's
    // request can be built on another thread.
    struct SendConfiguration;
    SendConfiguration sendConfiguration() const;

    /// Endpoints the opener left empty, from the bundle list.
    void loadEndpoints();
    /// The archived conversation replaces the list when the archive holds any message.
    void restoreDataSource();
    /// The back item and, when it shows a control, that control.
    void setBackItemEnabled(bool enabled);
    /// The loading HUD is taken off the screen.
    void removeHUD();
    /// Makes and starts a request of this screen (kept for cancelling when the screen goes).
    void startRequest(const std::shared_ptr<WRHTTPRequest>& request);
    /// The request's reply or failure is being handled: it is no longer this screen's to cancel.
    void forgetRequest(const WRHTTPRequest& request);
    /// The history request, following a message-count reply.
    void sendHistoryRequest();
    /// Whether the message a send request carries left the list because the history showed
    /// that the server holds it (its reply or failure then changes nothing).
    bool isTakenByHistory(const WRHTTPRequest& request) const;
    /// The message a send request carries, when it is still in the list.
    std::shared_ptr<MyDialogObj> messageOfRequest(const WRHTTPRequest& request) const;
    /// A send request's end: the message marked, the table reloaded and scrolled down.
    void markSendResult(const std::shared_ptr<MyDialogObj>& message, bool succeeded);
    /// A send request's reply: the message sent (with the staff's answer after it) or failed.
    void handleSendReply(WRHTTPRequest& request);
    /// A non-zero status (or an unreadable reply) of any request.
    void handleServerFault(WRHTTPRequest& request);
    /// The "Error" alert whose only button is the error's description.
    void showRequestError(const WRHTTPRequest& request);
    void reloadAndScrollToBottom();
    void scrollToLastRow(bool animated);
    /// The rest layout of the tool bar, inside an animation, the keyboard away.
    void restLayout();
    /// The voice toggle centred in the tool bar's height.
    void placeVoiceChangeButton();
    /// Whole seconds since 1970 for a new photo: now, or the next second no photo uses.
    static int64_t claimPhotoSecond();
    /// Removes the message from the list, reloads, writes the archive.
    void deleteMessage(const std::shared_ptr<MyDialogObj>& message);
    void resendMessage(const std::shared_ptr<MyDialogObj>& message);
    /// The long-press menu of a message.
    void showMenuFor(const std::shared_ptr<MyDialogObj>& message);
    /// The resend question for a failed message.
    void askToResend(const std::shared_ptr<MyDialogObj>& message);
    /// A question or menu about this chat's messages is up: it closes with the chat.
    void noteQuestion(const std::shared_ptr<ui::AlertPanel>& panel);
    /// Takes the questions and menus still up away, as their cancel button would, so that
    /// none stands over another screen once the chat has gone, where its answer would reach
    /// no one.
    void closeQuestions();
    /// The index of a record in the list, or -1.
    int64_t indexOf(const DialogObj* record) const;
    /// The cell for the message at the row, laid out, with its height.
    std::shared_ptr<ui::TableViewCell> cellFor(ui::TableView& tableView, size_t row,
                                               double* height);
    void startSpeakerAnimation();
    std::shared_ptr<DialogBoxViewController> self();

    ui::Size m_keyBoardSize;
    bool m_isRecorderVioce = false;
    std::shared_ptr<av::AudioRecorder> m_recorder;
    std::shared_ptr<ns::Timer> m_timer;
    std::string m_voicePath;
    std::optional<ns::Date> m_beginTime;
    std::optional<ns::Date> m_endTime;
    std::shared_ptr<ns::Timer> m_voiceTime;
    int64_t m_voiceTimePiece = 0;
    int64_t m_voiceIndex = 0;
    int64_t m_sendMessageIndex = 0;
    std::vector<std::string> m_msgTypeArr;
    bool m_isGetRequestData = false;
    bool m_isFirstRequest = false;
    bool m_isFirstShowBaseView = false;
    bool m_isComingFromDetailImage = false;
    ns::Dictionary m_urlDic;
    std::string m_feedbackTitle;
    int64_t m_initial_textView_x = 0;
    int64_t m_width_textView = 0;
    int64_t m_sendImageMsgIndex = 0;
    int64_t m_sendTextMsgIndex = 0;
    std::shared_ptr<ui::BarButtonItem> m_backBarButtonItem;
    ui::Color m_titleColor;
    std::string m_currentLanguage;
    ui::ViewRef m_bgView;
    ui::ViewRef m_customAlertView;
    std::shared_ptr<ui::Button> m_closeBtn;
    bool m_isCommingSetView = false;
    DialogList m_dataSourceArr;
    std::weak_ptr<DialogBoxViewDelegate> m_delegate;
    std::weak_ptr<ns::Object> m_delegateObject;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::Toolbar> m_toolBar;
    std::shared_ptr<ui::TextView> m_myTextView;
    ui::ViewRef m_gestureView;
    std::shared_ptr<ui::Button> m_voiceBtn;
    std::shared_ptr<ui::Button> m_voiceChangeBtn;
    std::shared_ptr<av::AudioPlayer> m_avPlay;
    std::shared_ptr<ui::ImageView> m_voiceImgView;
    std::shared_ptr<ui::ImageView> m_playVoiceView;
    std::shared_ptr<MyDialogObj> m_sendFaildObj;
    std::shared_ptr<MyDialogObj> m_longPressObj;
    std::shared_ptr<ui::AlertView> m_sendSuccessAlertView;
    std::shared_ptr<ui::AlertView> m_sendFaildAlertView;
    std::shared_ptr<ui::AlertView> m_getFailAlertView;
    std::shared_ptr<ui::AlertView> m_checkNetworkAlertView;
    std::shared_ptr<ProgressHUD> m_loadingHUD;
    std::string m_httpRequestUrl;
    std::string m_feedbackHostUrl;
    std::optional<std::string> m_feedbackType;
    std::string m_feedbackUserToken;
    std::string m_feedbackAppType;
    int64_t m_feedbackNavBarStyle = 0;
    int64_t m_feedbackToolBarStyle = 0;

    // The message-count and history requests this screen started, cancelled when it goes (its
    // uploads go on in DialogOutbox).
    std::vector<std::weak_ptr<WRHTTPRequest>> m_requests;
    // The resend question shown, if any: one at a time.
    std::shared_ptr<ui::AlertView> m_resendQuestion;
    // The questions, menus and sheets this screen put up whose answers it acts on.
    std::vector<std::weak_ptr<ui::AlertPanel>> m_questions;
    // Stands for this screen in actions made before a shared pointer to it exists (the
    // default back item); emptied when the screen goes.
    std::shared_ptr<DialogBoxViewController*> m_selfCell;
};
