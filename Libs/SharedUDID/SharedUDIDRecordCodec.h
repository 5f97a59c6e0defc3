#pragma once

// The one reader and writer of the shared device-identifier store: the local record kept in an
// app's user defaults and the slot records kept as keyed archives in the named slot pasteboards.
// SharedUDID and the analytics client's identifier both go through it, so the two agree on every
// key, name and byte of the format. Stateless; safe from any thread (the stores it touches are).
//
// A record is a dictionary with the entries under the k…Key names below: the identifier and
// the owning app's id (texts), the creation and opt-out times (dates) and the slot name (text).

#include <optional>
#include <string>

#include "foundation/Value.h"

namespace ns {
class Data;
class UserDefaults;
} // namespace ns

namespace ui {
class Pasteboard;
}

class SharedUDIDRecordCodec {
public:
    /// The user-defaults key of the local record.
    static constexpr const char* kLocalRecordKey = "SharedUDID";
    /// The top-level user-defaults key an app may keep its own id under (the store never writes
    /// it).
    static constexpr const char* kTopLevelAppUIDKey = "SharedUDID_appUID";

    /// The record's entries.
    static constexpr const char* kIdentifierKey = "SharedUDID";
    static constexpr const char* kAppUIDKey = "SharedUDID_appUID";
    static constexpr const char* kCreatedKey = "SharedUDID_createdTS";
    static constexpr const char* kSlotKey = "SharedUDID_slot";
    static constexpr const char* kOptOutKey = "SharedUDID_optOutTS";

    /// Slots are the pasteboards named by the prefix and a number from 0 to kSlotCount - 1.
    static constexpr const char* kSlotNamePrefix = "org.SharedUDID.slot.";
    static constexpr int kSlotCount = 100;
    /// The pasteboard type a slot keeps its record's archive under.
    static constexpr const char* kPasteboardType = "org.SharedUDID";

    /// "org.SharedUDID.slot." followed by the slot's decimal number.
    static std::string slotName(int slot);

    /// A new record: the identifier, the owning app's id and its creation time, in that order.
    static ns::Dictionary makeRecord(const std::string& identifier, const std::string& appUID,
                                     ns::Date created);

    /// The record's keyed archive (the platform's layout, a mutable dictionary at the root).
    static ns::Data archivedRecord(const ns::Dictionary& record);
    /// The record an archive holds, as a new mutable dictionary; an empty one when the data is
    /// not a keyed archive or its root is not a dictionary.
    static ns::Dictionary recordFromArchive(const ns::Data& archive);

    /// The record a slot holds; an empty dictionary when it holds no data of kPasteboardType or
    /// data that is not the archive of a dictionary.
    static ns::Dictionary recordFromPasteboard(const ui::Pasteboard& pasteboard);
    /// Replaces the slot's content with the record's archive under kPasteboardType.
    static void writeRecord(const ns::Dictionary& record, ui::Pasteboard& pasteboard);

    /// A copy of the local record; none when the user defaults hold no dictionary under
    /// kLocalRecordKey.
    static std::optional<ns::Dictionary> localRecord(const ns::UserDefaults& defaults);
    /// Stores the record under kLocalRecordKey.
    static void storeLocalRecord(const ns::Dictionary& record, ns::UserDefaults& defaults);

    /// The text entries of a record; none when the entry is missing, empty or not a text.
    static std::optional<std::string> identifierOf(const ns::Dictionary& record);
    static std::optional<std::string> appUIDOf(const ns::Dictionary& record);
    static std::optional<std::string> slotOf(const ns::Dictionary& record);
};
