/*
 * Reads and writes the shared store's records: slot names come from the prefix and a number,
 * records start as three-entry dictionaries, and archives go to and from slot pasteboards under
 * one type and to the user defaults under one key. Reading is lenient, so an absent or malformed
 * value gives an empty dictionary or none rather than an error, and callers need only test for
 * emptiness.
 */
#include "Libs/SharedUDID/SharedUDIDRecordCodec.h"

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/UserDefaults.h"
#include "uikit/Pasteboard.h"

namespace {

// A missing key, a value of another kind and an empty text all give none, so the three accessors
// never return "".
std::optional<std::string> textEntry(const ns::Dictionary& record, const char* key)
{
    const ns::Value* value = record.find(key);
    const std::string* text = value ? value->ifString() : nullptr;
    if (!text || text->empty())
        return std::nullopt;
    return *text;
}

} // namespace

std::string SharedUDIDRecordCodec::slotName(int slot)
{
    // Slot 7 gives "org.SharedUDID.slot.7" and slot 99 gives "org.SharedUDID.slot.99", with no
    // zero padding.
    return ns::format("%@%d", kSlotNamePrefix, slot);
}

ns::Dictionary SharedUDIDRecordCodec::makeRecord(const std::string& identifier,
                                                 const std::string& appUID, ns::Date created)
{
    return ns::Dictionary{
        {kIdentifierKey, identifier}, {kAppUIDKey, appUID}, {kCreatedKey, created}};
}

ns::Data SharedUDIDRecordCodec::archivedRecord(const ns::Dictionary& record)
{
    return ns::KeyedArchiver::archivedDataWithRootObject(record);
}

ns::Dictionary SharedUDIDRecordCodec::recordFromArchive(const ns::Data& archive)
{
    // Slots are written by every app on the device: anything but the archive of a dictionary
    // reads as an empty record, which the callers treat as a free slot.
    auto root = ns::KeyedUnarchiver::unarchivedObjectFromData(archive);
    if (!root || !root->isDictionary())
        return ns::Dictionary();
    // The copy belongs to the caller, so entries such as the slot name can be added to it.
    return root->asDictionary().copy();
}

ns::Dictionary SharedUDIDRecordCodec::recordFromPasteboard(const ui::Pasteboard& pasteboard)
{
    auto archive = pasteboard.dataForPasteboardType(kPasteboardType);
    // With no data of kPasteboardType, as in a new slot or one holding only text, the slot reads
    // as free.
    if (!archive)
        return ns::Dictionary();
    return recordFromArchive(*archive);
}

void SharedUDIDRecordCodec::writeRecord(const ns::Dictionary& record, ui::Pasteboard& pasteboard)
{
    pasteboard.setData(archivedRecord(record), kPasteboardType);
}

std::optional<ns::Dictionary> SharedUDIDRecordCodec::localRecord(const ns::UserDefaults& defaults)
{
    auto record = defaults.objectForKey(kLocalRecordKey);
    // A value of another kind under the key, such as a text, counts as no record at all.
    if (!record.isDictionary())
        return std::nullopt;
    return record.asDictionary().copy();
}

void SharedUDIDRecordCodec::storeLocalRecord(const ns::Dictionary& record,
                                             ns::UserDefaults& defaults)
{
    defaults.setObject(record, kLocalRecordKey);
}

std::optional<std::string> SharedUDIDRecordCodec::identifierOf(const ns::Dictionary& record)
{
    return textEntry(record, kIdentifierKey);
}

std::optional<std::string> SharedUDIDRecordCodec::appUIDOf(const ns::Dictionary& record)
{
    return textEntry(record, kAppUIDKey);
}

std::optional<std::string> SharedUDIDRecordCodec::slotOf(const ns::Dictionary& record)
{
    return textEntry(record, kSlotKey);
}
