#pragma once

// Helpers for the Chatnest SDK's tests: Chatnest installed in-process (a recorder of the URLs
// opened to it), a delegate that records what the SDK delivers, thumbnails, the share request
// the article page builds, and the pasteboards' records as Chatnest sees them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chatnest/CXApiDelegate.h"
#include "chatnest/SendMessageToCXReq.h"
#include "foundation/Data.h"
#include "foundation/Value.h"

class BaseReq;
class BaseResp;

namespace cxtest {

/// Takes the "chatnest" scheme in this process and records the URLs opened to it.
class InstalledChatnest {
public:
    InstalledChatnest();
    ~InstalledChatnest();
    InstalledChatnest(const InstalledChatnest&) = delete;
    InstalledChatnest& operator=(const InstalledChatnest&) = delete;

    const std::vector<std::string>& urls() const { return *m_urls; }

private:
    std::shared_ptr<std::vector<std::string>> m_urls;
};

class RecordingDelegate : public CXApiDelegate {
public:
    void onReq(const std::shared_ptr<BaseReq>& req) override { reqs.push_back(req); }
    void onResp(const std::shared_ptr<BaseResp>& resp) override { resps.push_back(resp); }

    std::vector<std::shared_ptr<BaseReq>> reqs;
    std::vector<std::shared_ptr<BaseResp>> resps;
};

/// A JPEG of a noisy picture of the size, padded with zero bytes after its end to `length`
/// bytes when given (decoders read it all the same).
ns::Data jpegThumbnail(int width, int height, std::optional<size_t> length = std::nullopt);

/// The share the article page sends: a web page with a title, a description and a thumbnail.
std::shared_ptr<SendMessageToCXReq> webPageShare(const std::string& url, int scene = 1);

/// The dictionary of records on the pasteboard's "content", without consuming it; none when it
/// holds none.
std::optional<ns::Dictionary> recordsOn(const std::string& pasteboardName);
std::optional<ns::Dictionary> recordsOnGeneralPasteboard();
/// Puts the dictionary of records on the general pasteboard, as Chatnest writes them.
void putRecordsOnGeneralPasteboard(const ns::Dictionary& records);

/// The user's own copy on the general pasteboard.
void copyTextAsTheUser(const std::string& text);
ns::Dictionary generalPasteboardValues();

} // namespace cxtest
