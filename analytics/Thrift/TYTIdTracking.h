#pragma once

// The device identifiers' history: the current snapshot of each kind, the changes found at start-up
// and a checksum text. Kept between runs in its encoded form. Written, read, printed and archived
// as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTIdTracking : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTIdTracking();
    TYTIdTracking(std::optional<ns::Dictionary> snapshots, std::optional<ns::Array> journals,
                  std::optional<std::string> checksum);

    /// TYTIdSnapshot messages by name.
    std::optional<ns::Dictionary> snapshots() const { return mapField(kSnapshots); }
    void setSnapshots(std::optional<ns::Dictionary> snapshots)
    {
        setMapField(kSnapshots, std::move(snapshots));
    }
    bool snapshotsIsSet() const { return isSet(kSnapshots); }
    void unsetSnapshots() { unset(kSnapshots); }

    /// TYTIdJournal messages.
    std::optional<ns::Array> journals() const { return listField(kJournals); }
    void setJournals(std::optional<ns::Array> journals)
    {
        setListField(kJournals, std::move(journals));
    }
    bool journalsIsSet() const { return isSet(kJournals); }
    void unsetJournals() { unset(kJournals); }

    std::optional<std::string> checksum() const { return stringField(kChecksum); }
    void setChecksum(std::optional<std::string> checksum)
    {
        setStringField(kChecksum, std::move(checksum));
    }
    bool checksumIsSet() const { return isSet(kChecksum); }
    void unsetChecksum() { unset(kChecksum); }

private:
    enum FieldIndex : size_t { kSnapshots, kJournals, kChecksum };
};
