#pragma once

// One kind of device identifier as last seen: its value, when it was recorded and the kind's
// version (a field of TYTIdTracking's snapshots). Written, read, printed and archived as TYTMessage
// tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTIdSnapshot : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTIdSnapshot();
    TYTIdSnapshot(std::optional<std::string> identity, int64_t ts, int32_t version);

    std::optional<std::string> identity() const { return stringField(kIdentity); }
    void setIdentity(std::optional<std::string> identity)
    {
        setStringField(kIdentity, std::move(identity));
    }
    bool identityIsSet() const { return isSet(kIdentity); }
    void unsetIdentity() { unset(kIdentity); }

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

    int32_t version() const { return i32Field(kVersion); }
    void setVersion(int32_t version) { setI32Field(kVersion, version); }
    bool versionIsSet() const { return isSet(kVersion); }
    void unsetVersion() { unset(kVersion); }

private:
    enum FieldIndex : size_t { kIdentity, kTs, kVersion };
};
