/*
 * Gives ts, context and source typed get, set, isSet and unset calls that forward to TYTMessage
 * with a FieldIndex slot. The schema lives in TYTError.cpp, and the FieldValues<3> base is built
 * before TYTMessage so its storage exists in time.
 */
#pragma once

// One recorded error or crash: when, its text and its source. Written, read, printed and archived
// as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTError : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTError();
    TYTError(int64_t ts, std::optional<std::string> context, int32_t source);

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

    std::optional<std::string> context() const { return stringField(kContext); }
    void setContext(std::optional<std::string> context)
    {
        setStringField(kContext, std::move(context));
    }
    bool contextIsSet() const { return isSet(kContext); }
    void unsetContext() { unset(kContext); }

    // The enumeration value travels as a plain int32, and no range check is made here.
    int32_t source() const { return i32Field(kSource); }
    void setSource(int32_t source) { setI32Field(kSource, source); }
    bool sourceIsSet() const { return isSet(kSource); }
    void unsetSource() { unset(kSource); }

private:
    // Slot order matches the kFields rows: kTs is row 0 (id 1) and kSource is row 2 (id 3).
    enum FieldIndex : size_t { kTs, kContext, kSource };
};
