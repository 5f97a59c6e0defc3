#pragma once

// Places exchange records on the pasteboards Chatnest reads and takes them off. On system
// version 7 and later a record travels alone on the general pasteboard, with its file data
// inside; before, on the persistent named pasteboard "chatnest_data", which keeps the records of
// every app by app id, with the file data on "chatnest_file". Every read consumes what it read.
// Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Value.h"

class AppCommunicateData;

namespace ui {
class Pasteboard;
}

class AppCommunicate {
public:
    AppCommunicate() = delete;

    using Text = std::optional<std::string>;

    static std::string getDataPasteboardName();
    static std::string getFilePasteboardName();
    /// The named pasteboards, created when missing and made persistent.
    static std::shared_ptr<ui::Pasteboard> getDataPasteboard();
    static std::shared_ptr<ui::Pasteboard> getFilePasteboard();
    static std::shared_ptr<ui::Pasteboard> getDataPasteboardForiOS7Plus();

    /// Reads and consumes the dictionary of records; none when there is none or it does not
    /// parse (the pasteboard then stays as it was).
    static std::optional<ns::Dictionary> propertyListForAllApp();
    static std::optional<ns::Dictionary> propertyListForAllAppForiOS7Plus();
    /// The record of the app id, consuming the pasteboard's records.
    static std::optional<ns::Dictionary> propertyListForAppID(const Text& appId);
    static std::optional<ns::Dictionary> propertyListForAppIDForiOS7Plus(const Text& appId);

    /// Files the record under the app id, beside the other apps' records.
    static bool setPropertyList(const std::optional<ns::Dictionary>& propertyList,
                                const Text& appId);
    /// Puts the record alone on the general pasteboard, replacing what it held.
    static bool setPropertyListForiOS7Plus(const std::optional<ns::Dictionary>& propertyList,
                                           const Text& appId);
    static bool setFileData(const std::optional<ns::Data>& data, const Text& appId);
    /// Reads and consumes the file data.
    static std::optional<ns::Data> fileDataForAppID(const Text& appId);

    /// Writes the record by the system version's path.
    static bool setAppCommunicateData(const std::shared_ptr<AppCommunicateData>& data,
                                      const Text& appId);
    static bool setAppCommunicateDataForiOS7Plus(const std::shared_ptr<AppCommunicateData>& data,
                                                 const Text& appId);
    /// Reads and consumes the app id's record by the system version's path; null when there is
    /// none.
    static std::shared_ptr<AppCommunicateData> appCommunicateDataForAppID(const Text& appId);
    static std::shared_ptr<AppCommunicateData>
    appCommunicateDataForAppIDForiOS7Plus(const Text& appId);
};
