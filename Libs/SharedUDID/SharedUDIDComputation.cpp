#include "Libs/SharedUDID/SharedUDIDComputation.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Libs/SharedUDID/SharedUDIDRecordCodec.h"
#include "commoncrypto/Digest.h"
#include "foundation/Format.h"
#include "foundation/NoDestructor.h"
#include "foundation/UUID.h"
#include "foundation/UserDefaults.h"
#include "security/Random.h"
#include "uikit/Pasteboard.h"

using Codec = SharedUDIDRecordCodec;

namespace {

constexpr const char* kRetrievedText = "SharedUDID succesfully retrieved";
constexpr const char* kCachedText = "SharedUDID in cache from first call";
constexpr const char* kOptedOutFormat =
    "Application with unique id %@ is opted-out from SharedUDID as of %@";
constexpr const char* kDiscrepancyText =
    "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; one of the "
    "apps on the device is most likely corrupting the SharedUDID protocol";

// One computation at a time: two first calls racing on a device without slots would otherwise
// each store a fresh identifier of their own.
std::mutex& storeMutex()
{
    static ns::NoDestructor<std::mutex> mutex;
    return *mutex;
}

ns::Error status(int code, std::string text)
{
    return ns::Error(
        SharedUDIDComputation::kErrorDomain, code,
        ns::Dictionary{{SharedUDIDComputation::kStatusDescriptionKey, std::move(text)}});
}

// This app's own id: the top-level key when an app keeps one there, else the id its local record
// was made with, so that it stays the same from run to run and the app finds its own slot; a new
// UUID's text when neither exists (it then goes into a new record).
std::string appUIDFor(const ns::UserDefaults& defaults,
                      const std::optional<ns::Dictionary>& localRecord)
{
    ns::Value topLevel = defaults.objectForKey(Codec::kTopLevelAppUIDKey);
    if (const std::string* text = topLevel.ifString(); text && !text->empty())
        return *text;
    if (localRecord) {
        if (auto recorded = Codec::appUIDOf(*localRecord))
            return *recorded;
    }
    return ns::UUID().UUIDString();
}

// The identifier the most slots carry; among equally frequent ones, the one met first in slot
// order, so that every app reading the same slots takes the same one.
class IdentifierTally {
public:
    void add(const std::string& identifier)
    {
        for (auto& [seen, count] : m_counts) {
            if (seen == identifier) {
                ++count;
                return;
            }
        }
        m_counts.emplace_back(identifier, 1);
    }
    std::optional<std::string> mostFrequent() const
    {
        const std::pair<std::string, int>* best = nullptr;
        for (const auto& entry : m_counts) {
            if (!best || entry.second > best->second)
                best = &entry;
        }
        if (!best)
            return std::nullopt;
        return best->first;
    }

private:
    std::vector<std::pair<std::string, int>> m_counts;
};

} // namespace

std::string SharedUDIDComputation::freshIdentifier()
{
    std::string uuidText = ns::UUID().UUIDString();
    return cc::md5Hex(std::string_view(uuidText)) + ns::format("%08x", sec::random32());
}

ns::Error SharedUDIDComputation::cachedStatus()
{
    return status(kStatusRetrieved, kCachedText);
}

SharedUDIDComputation::Result SharedUDIDComputation::compute()
{
    std::lock_guard lock(storeMutex());
    auto defaults = ns::UserDefaults::standardUserDefaults();
    std::optional<ns::Dictionary> localRecord = Codec::localRecord(*defaults);
    const std::string appUID = appUIDFor(*defaults, localRecord);

    std::optional<std::string> identifier;
    std::optional<std::string> ownSlot;
    ns::Value optOutDate;
    if (localRecord) {
        identifier = Codec::identifierOf(*localRecord);
        ownSlot = Codec::slotOf(*localRecord);
        optOutDate = localRecord->get(Codec::kOptOutKey);
    }
    // Any value under the opt-out key counts: the user's choice wins over a malformed entry.
    bool optedOut = !optOutDate.isAbsent();

    IdentifierTally tally;
    std::optional<std::string> freeSlot;
    for (int slot = 0; slot < Codec::kSlotCount; ++slot) {
        std::string name = Codec::slotName(slot);
        auto pasteboard = ui::Pasteboard::pasteboardWithName(name, false);
        if (!pasteboard) {
            if (!freeSlot)
                freeSlot = name;
            continue;
        }
        ns::Dictionary record = Codec::recordFromPasteboard(*pasteboard);
        if (auto carried = Codec::identifierOf(record)) {
            tally.add(*carried);
        } else if (!freeSlot) {
            freeSlot = name;
        }
        if (Codec::appUIDOf(record) == appUID) {
            ownSlot = name;
            // The app's own slot decides whether an opt-out still holds: one without an
            // opt-out time ends it.
            if (optedOut) {
                optOutDate = record.get(Codec::kOptOutKey);
                optedOut = !optOutDate.isAbsent();
            }
        }
    }
    std::optional<std::string> mostReliable = tally.mostFrequent();

    bool compromised = false;
    bool saveRecord = false;
    if (!identifier) {
        identifier = mostReliable ? *mostReliable : freshIdentifier();
        if (!localRecord) {
            localRecord = Codec::makeRecord(*identifier, appUID, ns::Date::now());
        } else {
            // A record without an identifier keeps the one worked out now: left without it, the
            // next launch would work out another.
            localRecord->set(Codec::kIdentifierKey, *identifier);
        }
        saveRecord = true;
    } else if (mostReliable && *mostReliable != *identifier) {
        compromised = true;
    }

    if (freeSlot && (!ownSlot || *ownSlot == *freeSlot)) {
        if (auto pasteboard = ui::Pasteboard::pasteboardWithName(*freeSlot, true)) {
            pasteboard->setPersistent(true);
            if (localRecord) {
                localRecord->set(Codec::kSlotKey, *freeSlot);
                Codec::writeRecord(*localRecord, *pasteboard);
                saveRecord = true;
            }
        }
    }
    if (localRecord && saveRecord)
        Codec::storeLocalRecord(*localRecord, *defaults);

    if (optedOut) {
        return Result{ns::format("%040x", 0),
                      status(kStatusOptedOut, ns::format(kOptedOutFormat, appUID, optOutDate))};
    }
    if (compromised)
        return Result{*identifier, status(kStatusDiscrepancy, kDiscrepancyText)};
    return Result{*identifier, status(kStatusRetrieved, kRetrievedText)};
}

void SharedUDIDComputation::recordOptOut(bool optOut)
{
    std::lock_guard lock(storeMutex());
    auto defaults = ns::UserDefaults::standardUserDefaults();
    ns::Dictionary record = Codec::localRecord(*defaults).value_or(ns::Dictionary());
    if (optOut)
        record.set(Codec::kOptOutKey, ns::Date::now());
    else
        record.remove(Codec::kOptOutKey);
    Codec::storeLocalRecord(record, *defaults);

    // The app's own slot is what the next computation checks the opt-out against (a slot
    // without an opt-out time ends it), so it gets the changed record too. A slot that carries
    // another app's id is left alone.
    std::string appUID = appUIDFor(*defaults, record);
    if (auto slot = Codec::slotOf(record)) {
        auto pasteboard = ui::Pasteboard::pasteboardWithName(*slot, false);
        if (pasteboard && Codec::appUIDOf(Codec::recordFromPasteboard(*pasteboard)) == appUID &&
            Codec::identifierOf(record))
            Codec::writeRecord(record, *pasteboard);
    }
}
