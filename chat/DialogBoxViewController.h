#pragma once

// DialogBoxViewController is the feedback chat: the conversation with the makers' support staff,
// kept as a list of message records (oldest first) that survives between runs in an archive.
// This part of the screen holds what the opener configures, the endpoints of the feedback server
// (read from the bundle list "DialogBoxUrlList" where the opener gave none), the request state
// the server exchange keeps, and the conversation with its archive. The message table, the tool
// bar and the type chooser are built by the screen's views. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/DialogObj.h"
#include "foundation/Value.h"
#include "framework/ZolViewController.h"

class DialogBoxViewDelegate;

class DialogBoxViewController : public ZolViewController {
    UI_CLASS(DialogBoxViewController)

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

    DialogBoxViewController();
    ~DialogBoxViewController() override;

    /// Fills the endpoints the opener left empty from the bundle list, restores the conversation
    /// from the archive and reads the current language.
    void viewDidLoad() override;

    /// Writes a copy of the conversation, as it is now, to the archive (off the main thread).
    void saveInformationToDocuments();

    // What the opener sets.
    std::shared_ptr<DialogBoxViewDelegate> _delegate() const { return m_delegate.lock(); }
    void set_delegate(std::weak_ptr<DialogBoxViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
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

    // Read at load.
    /// The bundle list "DialogBoxUrlList" (empty when the bundle has none).
    const ns::Dictionary& urlDic() const { return m_urlDic; }
    /// The first of the user's languages, sent with every request.
    const std::string& currentLanguage() const { return m_currentLanguage; }
    /// The message types, by index: "text", "image", "music".
    const std::vector<std::string>& msgTypeArr() const { return m_msgTypeArr; }

    // The conversation, oldest first.
    const DialogList& dataSourceArr() const { return m_dataSourceArr; }
    DialogList& dataSourceArr() { return m_dataSourceArr; }
    void setDataSourceArr(DialogList list) { m_dataSourceArr = std::move(list); }

    // Request state.
    /// True from the start of a history request until its reply or failure was handled.
    bool isGetRequestData() const { return m_isGetRequestData; }
    void setIsGetRequestData(bool value) { m_isGetRequestData = value; }
    /// Index of the message being uploaded.
    int64_t sendMessageIndex() const { return m_sendMessageIndex; }
    void setSendMessageIndex(int64_t index) { m_sendMessageIndex = index; }
    /// Index of the last text message uploaded.
    int64_t sendTextMsgIndex() const { return m_sendTextMsgIndex; }
    void setSendTextMsgIndex(int64_t index) { m_sendTextMsgIndex = index; }
    /// Index of the photo message to upload.
    int64_t sendImageMsgIndex() const { return m_sendImageMsgIndex; }
    void setSendImageMsgIndex(int64_t index) { m_sendImageMsgIndex = index; }

private:
    /// Endpoints the opener left empty, from the bundle list.
    void loadEndpoints();
    /// The archived conversation replaces the list when the archive holds any message.
    void restoreDataSource();

    std::weak_ptr<DialogBoxViewDelegate> m_delegate;
    std::string m_feedbackHostUrl;
    std::string m_httpRequestUrl;
    std::string m_feedbackAppType;
    std::string m_feedbackUserToken;
    std::optional<std::string> m_feedbackType;
    ns::Dictionary m_urlDic;
    std::string m_currentLanguage;
    std::vector<std::string> m_msgTypeArr;
    DialogList m_dataSourceArr;
    bool m_isGetRequestData = false;
    int64_t m_sendMessageIndex = 0;
    int64_t m_sendTextMsgIndex = 0;
    int64_t m_sendImageMsgIndex = 0;
};
