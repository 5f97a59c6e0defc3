#pragma once

// One exchange record between the app and Chatnest, and the codec between records and the
// message objects: a request or response is packed into the record's property-list dictionary
// (every number written as a decimal text), and a received dictionary is read back into a
// request or response. A message that breaks a limit is not packed. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Value.h"

class BaseReq;
class BaseResp;
class CXAuthInternal;
class CXMediaInternalMessage;
class CXMediaMessage;
class SendAuthReq;
class SendAuthResp;

namespace ns {
class Object;
}

class AppCommunicateData {
public:
    using Text = std::optional<std::string>;

    /// The command codes of the exchange.
    enum Command : uint64_t {
        kMediaMessage = 1010,
        kTextMessage = 1020,
        kAuthRequest = 1030,
        kShowMessageAnswer = 1070,
        kGetMessage = 2000,
        kSendMessageReply = 2010,
        kSendMessageAnswer = 2020,
        kAuthAnswer = 2030,
        kLaunch = 2040,
    };
    /// The version every record carries as "sdkver".
    static constexpr const char* kSDKVersion = "1.5";

    /// An empty record: no dictionary, command 0, result 1.
    AppCommunicateData();
    /// The record read from a received dictionary (result 0 unless it holds one). Without
    /// "command" it keeps no dictionary, so every reader answers nothing.
    explicit AppCommunicateData(const ns::Dictionary& propertList);

    const std::optional<ns::Dictionary>& propertList() const { return m_record; }
    uint64_t command() const { return m_command; }
    const std::optional<ns::Data>& fileData() const { return m_fileData; }
    void setFileData(std::optional<ns::Data> data) { m_fileData = std::move(data); }
    const Text& conversationAccount() const { return m_conversationAccount; }
    void setConversationAccount(Text account) { m_conversationAccount = std::move(account); }
    bool returnFromApp() const { return m_returnFromApp; }
    void setReturnFromApp(bool returnFromApp) { m_returnFromApp = returnFromApp; }
    int32_t result() const { return m_result; }
    void setResult(int32_t result) { m_result = result; }
    int32_t scene() const { return m_scene; }
    void setScene(int32_t scene) { m_scene = scene; }
    const Text& openID() const { return m_openID; }
    void setOpenID(Text openID) { m_openID = std::move(openID); }
    const Text& sdkVer() const { return m_sdkVer; }
    void setSdkVer(Text version) { m_sdkVer = std::move(version); }
    const Text& lang() const { return m_lang; }
    void setLang(Text lang) { m_lang = std::move(lang); }
    const Text& country() const { return m_country; }
    void setCountry(Text country) { m_country = std::move(country); }

    /// Packs a request (the first matching class, in the order of the command table); false,
    /// with nothing usable, for a message that breaks a limit or a class that is not sent this
    /// way. The internal message is what a show or launch request carries.
    bool ReqToData(const std::shared_ptr<BaseReq>& req);
    bool ReqToData(const std::shared_ptr<BaseReq>& req,
                   const std::shared_ptr<CXMediaInternalMessage>& message);
    bool RespToData(const std::shared_ptr<BaseResp>& resp);
    /// The request a received record stands for, or null.
    std::shared_ptr<BaseReq> DataToReq() const;
    /// The response a received record stands for, or null.
    std::shared_ptr<BaseResp> DataToResp() const;

    /// Starts a new dictionary with the fields every record has.
    void initCommonField(uint64_t command);
    bool MakeCommand(uint64_t command);
    bool MakeTextMessage(const Text& text);
    bool MakeMediaMessage(const std::shared_ptr<CXMediaMessage>& message);
    bool MakeLinkObject(const std::shared_ptr<ns::Object>& mediaObject);
    bool MakeMediaInternalMessage(const std::shared_ptr<CXMediaInternalMessage>& message);
    bool MakeAuthRequest(const std::shared_ptr<SendAuthReq>& req);
    bool MakeAuthResp(const std::shared_ptr<SendAuthResp>& resp);

    std::shared_ptr<CXMediaMessage> mediaMessage() const;
    Text textMessage() const;
    std::shared_ptr<CXAuthInternal> authRequest() const;
    std::shared_ptr<SendAuthResp> authResp() const;
    std::shared_ptr<CXMediaInternalMessage> mediaInternalMessage() const;

private:
    // Writes into the dictionary; nothing when there is none yet.
    void put(const char* key, ns::Value value);
    void putIfPresent(const char* key, const Text& text);
    void putIfPresent(const char* key, const std::optional<ns::Data>& data);
    Text textFor(const char* key) const;
    std::optional<ns::Data> dataFor(const char* key) const;
    void placeFileData(const std::optional<ns::Data>& data);

    uint64_t m_command = 0;
    std::optional<ns::Dictionary> m_record;
    std::optional<ns::Data> m_fileData;
    bool m_returnFromApp = false;
    int32_t m_result = 1;
    int32_t m_scene = 0;
    Text m_conversationAccount;
    Text m_openID;
    Text m_sdkVer;
    Text m_lang;
    Text m_country;
};
