/*
 * Moves exchange records between this app and pasteboards through static calls that share no state
 * except the pasteboards themselves. Writers turn a dictionary into property-list data stored
 * under one content type. Readers parse that data back and then overwrite the pasteboard with
 * empty data, so each record can be read only once. The combined set and read calls at the bottom
 * pick a path with ChatnestApiUtil::isiOS7plus. The reading path must match the writing one: the
 * older path keys records by app id and keeps file data on a separate pasteboard, while the newer
 * one places one record with its file data inside.
 */
#include "chatnest/AppCommunicate.h"

#include "chatnest/AppCommunicateData.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/DictionaryMembers.h"
#include "uikit/Pasteboard.h"

namespace {

constexpr const char* kDataPasteboardName = "chatnest_data";
constexpr const char* kFilePasteboardName = "chatnest_file";
constexpr const char* kFileDataKey = "fileData";
// Every read, write and clear here uses this one pasteboard type, so data placed under another
// type is neither seen nor cleared.
constexpr const char* kContentType = ChatnestApiUtil::kContentType;

// A null board from the lookup is returned unchanged; consumeRecords, writeRecords and the file
// calls each check for it and report nothing or failure.
std::shared_ptr<ui::Pasteboard> persistentPasteboard(const std::string& name)
{
    auto board = ui::Pasteboard::pasteboardWithName(name, true);
    if (board)
        board->setPersistent(true);
    return board;
}

// Reads the records of a pasteboard and leaves empty data in their place.
std::optional<ns::Dictionary> consumeRecords(const std::shared_ptr<ui::Pasteboard>& board)
{
    if (!board)
        return std::nullopt;
    auto data = board->dataForPasteboardType(kContentType);
    if (!data)
        return std::nullopt;
    ns::Value records = ChatnestApiUtil::propertyListFromData(data);
    if (records.isAbsent())
        return std::nullopt;
    // Clearing happens only after a successful parse and before the dictionary check. Data that
    // does not parse stays on the board, while a parsed value that is not a dictionary is still
    // consumed.
    board->setData(ns::Data(), kContentType);
    const auto* dictionary = records.ifDictionary();
    return dictionary ? std::optional<ns::Dictionary>(*dictionary) : std::nullopt;
}

bool writeRecords(const std::shared_ptr<ui::Pasteboard>& board, const ns::Dictionary& records)
{
    // The data is converted before the board is checked; a false result means nothing was written
    // and the board keeps whatever it held.
    auto data = ChatnestApiUtil::dataFromPropertyList(records);
    if (!board || !data)
        return false;
    board->setData(*data, kContentType);
    return true;
}

std::optional<ns::Dictionary> entryOf(const std::optional<ns::Dictionary>& records,
                                      const std::string& appId)
{
    if (!records)
        return std::nullopt;
    // The member lookup gives the nested dictionary filed under the app id, or none, which the
    // caller sees as no record.
    const ns::Dictionary* entry = cxmembers::dictionaryMember(*records, appId);
    return entry ? std::optional<ns::Dictionary>(*entry) : std::nullopt;
}

} // namespace

std::string AppCommunicate::getDataPasteboardName()
{
    return kDataPasteboardName;
}

std::string AppCommunicate::getFilePasteboardName()
{
    return kFilePasteboardName;
}

std::shared_ptr<ui::Pasteboard> AppCommunicate::getDataPasteboard()
{
    return persistentPasteboard(kDataPasteboardName);
}

std::shared_ptr<ui::Pasteboard> AppCommunicate::getFilePasteboard()
{
    return persistentPasteboard(kFilePasteboardName);
}

std::shared_ptr<ui::Pasteboard> AppCommunicate::getDataPasteboardForiOS7Plus()
{
    return ui::Pasteboard::generalPasteboard();
}

std::optional<ns::Dictionary> AppCommunicate::propertyListForAllApp()
{
    return consumeRecords(getDataPasteboard());
}

std::optional<ns::Dictionary> AppCommunicate::propertyListForAllAppForiOS7Plus()
{
    return consumeRecords(getDataPasteboardForiOS7Plus());
}

std::optional<ns::Dictionary> AppCommunicate::propertyListForAppID(const Text& appId)
{
    // A missing app id returns before anything is read, so the pasteboard is not consumed.
    if (!appId)
        return std::nullopt;
    // The whole dictionary is consumed to return one entry, so the other apps' entries are cleared
    // from the pasteboard as well.
    return entryOf(propertyListForAllApp(), *appId);
}

std::optional<ns::Dictionary> AppCommunicate::propertyListForAppIDForiOS7Plus(const Text& appId)
{
    if (!appId)
        return std::nullopt;
    return entryOf(propertyListForAllAppForiOS7Plus(), *appId);
}

bool AppCommunicate::setPropertyList(const std::optional<ns::Dictionary>& propertyList,
                                     const Text& appId)
{
    if (!propertyList || !appId)
        return false;
    // Reading first empties the pasteboard. The merged dictionary written next is what restores
    // the other apps' entries. Example: records {A, B} and app id C give {A, B, C}. If
    // writeRecords fails, the pasteboard stays empty.
    ns::Dictionary records = propertyListForAllApp().value_or(ns::Dictionary());
    records.set(*appId, *propertyList);
    return writeRecords(getDataPasteboard(), records);
}

bool AppCommunicate::setPropertyListForiOS7Plus(const std::optional<ns::Dictionary>& propertyList,
                                                const Text& appId)
{
    if (!propertyList || !appId)
        return false;
    // The general pasteboard receives a dictionary holding only this app's entry, so any earlier
    // entries on it are gone.
    return writeRecords(getDataPasteboardForiOS7Plus(), ns::Dictionary{{*appId, *propertyList}});
}

bool AppCommunicate::setFileData(const std::optional<ns::Data>& data, const Text& appId)
{
    auto board = getFilePasteboard();
    // The app id is only checked for presence; the file pasteboard holds a single blob that is not
    // keyed by app.
    if (!appId || !board)
        return false;
    // Absent data writes empty data, which is the same as clearing the board.
    board->setData(data.value_or(ns::Data()), kContentType);
    return true;
}

std::optional<ns::Data> AppCommunicate::fileDataForAppID(const Text& appId)
{
    (void)appId;
    // The app id does not select anything: the single blob is returned whichever app wrote it.
    auto board = getFilePasteboard();
    if (!board)
        return std::nullopt;
    auto data = board->dataForPasteboardType(kContentType);
    // The board is cleared after reading even when it held nothing, so a second call returns empty
    // data or none.
    board->setData(ns::Data(), kContentType);
    return data;
}

bool AppCommunicate::setAppCommunicateData(const std::shared_ptr<AppCommunicateData>& data,
                                           const Text& appId)
{
    if (!data || !appId)
        return false;
    if (ChatnestApiUtil::isiOS7plus())
        return setAppCommunicateDataForiOS7Plus(data, appId);
    // The record is written first; if that fails, the file pasteboard is left untouched.
    if (!setPropertyList(data->propertList(), appId))
        return false;
    if (data->fileData())
        return setFileData(data->fileData(), appId);
    // Clearing stops a later reader from pairing this record with file data left by an earlier
    // write. The result of the clear is not checked.
    setFileData(ns::Data(), appId);
    return true;
}

bool AppCommunicate::setAppCommunicateDataForiOS7Plus(
    const std::shared_ptr<AppCommunicateData>& data, const Text& appId)
{
    // There is no file step because, on this path, placeFileData has already put the file data
    // into the record itself.
    if (!data)
        return false;
    return setPropertyListForiOS7Plus(data->propertList(), appId);
}

std::shared_ptr<AppCommunicateData> AppCommunicate::appCommunicateDataForAppID(const Text& appId)
{
    if (!appId)
        return nullptr;
    if (ChatnestApiUtil::isiOS7plus())
        return appCommunicateDataForAppIDForiOS7Plus(appId);
    // The data pasteboard is consumed first. When no entry is found, the call returns before the
    // file pasteboard is touched, so its data stays there.
    auto entry = propertyListForAppID(appId);
    if (!entry)
        return nullptr;
    auto data = std::make_shared<AppCommunicateData>(*entry);
    data->setFileData(fileDataForAppID(appId));
    return data;
}

std::shared_ptr<AppCommunicateData>
AppCommunicate::appCommunicateDataForAppIDForiOS7Plus(const Text& appId)
{
    auto entry = propertyListForAppIDForiOS7Plus(appId);
    if (!entry)
        return nullptr;
    auto data = std::make_shared<AppCommunicateData>(*entry);
    // The record constructor does not read file data, so it is taken from the entry's file data
    // member here.
    const ns::Data* fileData = cxmembers::dataMember(*entry, kFileDataKey);
    data->setFileData(fileData ? std::optional<ns::Data>(*fileData) : std::nullopt);
    return data;
}
