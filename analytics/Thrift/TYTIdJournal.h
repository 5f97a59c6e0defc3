#pragma once

// One change of a device identifier: its kind ("mc", "idfa", "idfv", "oid"), the value before (null
// for a kind seen the first time) and after, and when it was seen. Written, read, printed and
// archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTIdJournal : private TYTMessage::FieldValues<4>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTIdJournal();
    TYTIdJournal(std::optional<std::string> domain, std::optional<std::string> old_id,
                 std::optional<std::string> new_id, int64_t ts);

    std::optional<std::string> domain() const { return stringField(kDomain); }
    void setDomain(std::optional<std::string> domain)
    {
        setStringField(kDomain, std::move(domain));
    }
    bool domainIsSet() const { return isSet(kDomain); }
    void unsetDomain() { unset(kDomain); }

    std::optional<std::string> old_id() const { return stringField(kOldId); }
    void setOld_id(std::optional<std::string> old_id) { setStringField(kOldId, std::move(old_id)); }
    bool old_idIsSet() const { return isSet(kOldId); }
    void unsetOld_id() { unset(kOldId); }

    std::optional<std::string> new_id() const { return stringField(kNewId); }
    void setNew_id(std::optional<std::string> new_id) { setStringField(kNewId, std::move(new_id)); }
    bool new_idIsSet() const { return isSet(kNewId); }
    void unsetNew_id() { unset(kNewId); }

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

private:
    enum FieldIndex : size_t { kDomain, kOldId, kNewId, kTs };
};
