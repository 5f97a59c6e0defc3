#pragma once

// The log service's reply to an upload: the outcome (1: accepted), a text, and possibly new
// settings. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTImprint;

class TYTResponse : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTResponse();
    TYTResponse(int32_t resp_code, std::optional<std::string> msg,
                std::shared_ptr<TYTImprint> imprint);

    int32_t resp_code() const { return i32Field(kRespCode); }
    void setResp_code(int32_t resp_code) { setI32Field(kRespCode, resp_code); }
    bool resp_codeIsSet() const { return isSet(kRespCode); }
    void unsetResp_code() { unset(kRespCode); }

    std::optional<std::string> msg() const { return stringField(kMsg); }
    void setMsg(std::optional<std::string> msg) { setStringField(kMsg, std::move(msg)); }
    bool msgIsSet() const { return isSet(kMsg); }
    void unsetMsg() { unset(kMsg); }

    std::shared_ptr<TYTImprint> imprint() const;
    void setImprint(std::shared_ptr<TYTImprint> imprint);
    bool imprintIsSet() const { return isSet(kImprint); }
    void unsetImprint() { unset(kImprint); }

private:
    enum FieldIndex : size_t { kRespCode, kMsg, kImprint };
};
