/*
 * Shared helpers for the SDK tests. InstalledChatnest acts as an installed Chatnest: it registers
 * a handler for the Chatnest scheme that appends each opened URL to a list it shares with that
 * handler. jpegThumbnail and webPageShare build a share that is sent successfully, and its
 * thumbnail can be padded to an exact byte length. The remaining functions read and write the
 * general pasteboard, either as raw values or as a property-list dictionary stored under the
 * "content" type. Destroying any InstalledChatnest unregisters the scheme, whichever instance
 * registered it.
 */
#include "support/ChatnestTestSupport.h"

#include <cstdint>

#include "chatnest/CXMediaMessage.h"
#include "chatnest/CXWebpageObject.h"
#include "chatnest/ChatnestApiUtil.h"
#include "chatnest/SendMessageToCXReq.h"
#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/PropertyListSerialization.h"
#include "uikit/Pasteboard.h"
#include "uikit/URLSchemeRegistry.h"

namespace cxtest {

// The list is held by shared_ptr, and the lambda keeps its own copy, so it stays valid for as long
// as the registry holds the handler.
InstalledChatnest::InstalledChatnest() : m_urls(std::make_shared<std::vector<std::string>>())
{
    ui::URLSchemeRegistry::shared().registerHandler(
        ChatnestApiUtil::kChatnestScheme,
        [urls = m_urls](const std::string& url) { urls->push_back(url); });
    // The URLs are recorded as they are opened, before the main loop runs the handler.
    m_urls->clear();
}

InstalledChatnest::~InstalledChatnest()
{
    ui::URLSchemeRegistry::shared().unregisterHandler(ChatnestApiUtil::kChatnestScheme);
}

ns::Data jpegThumbnail(int width, int height, std::optional<size_t> length)
{
    auto context = cg::Context::imageContext(cg::Size{double(width), double(height)}, true, 1);
    // A fixed seed, with uint32 arithmetic wrapping modulo 2^32, gives the same per-pixel colours
    // and so the same JPEG on every call.
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            context->setFillColor(cg::Color::rgb(
                (seed >> 8 & 255) / 255.0, (seed >> 16 & 255) / 255.0, (seed >> 24 & 255) / 255.0));
            context->fillRect(cg::Rect(x, y, 1, 1));
        }
    }
    ns::Data jpeg = cg::jpegRepresentation(cg::Image::withBitmap(context->makeBitmap()), 0.9);
    // The data only grows: a requested length at or below the JPEG's own size leaves it as
    // encoded.
    if (length && *length > jpeg.length())
        jpeg.setLength(*length);
    return jpeg;
}

std::shared_ptr<SendMessageToCXReq> webPageShare(const std::string& url, int scene)
{
    auto message = CXMediaMessage::message();
    message->setTitle("经期也要好好吃饭");
    message->setDescription("Five dishes for the first days");
    message->setThumbData(jpegThumbnail(40, 40));
    auto page = CXWebpageObject::object();
    page->setWebpageUrl(url);
    message->setMediaObject(page);
    auto req = std::make_shared<SendMessageToCXReq>();
    // With bText false, the share carries the media message set on it rather than text.
    req->setBText(false);
    req->setMessage(message);
    req->setScene(scene);
    return req;
}

std::optional<ns::Dictionary> recordsOn(const std::string& pasteboardName)
{
    auto board = ui::Pasteboard::pasteboardWithName(pasteboardName, false);
    // Each step gives nullopt when the one before it did, so a missing pasteboard, missing data,
    // bad plist or non-dictionary root all end in nullopt.
    auto data = board ? board->dataForPasteboardType("content") : std::nullopt;
    auto records = data ? ns::PropertyListSerialization::propertyListWithData(*data) : std::nullopt;
    const auto* dictionary = records ? records->ifDictionary() : nullptr;
    return dictionary ? std::optional<ns::Dictionary>(*dictionary) : std::nullopt;
}

std::optional<ns::Dictionary> recordsOnGeneralPasteboard()
{
    return recordsOn(ui::Pasteboard::kGeneralPasteboardName);
}

void putRecordsOnGeneralPasteboard(const ns::Dictionary& records)
{
    auto data = ns::PropertyListSerialization::dataWithPropertyList(records,
                                                                    ns::PropertyListFormat::Binary);
    // The serialised data is dereferenced without a check.
    ui::Pasteboard::generalPasteboard()->setData(*data, "content");
}

void copyTextAsTheUser(const std::string& text)
{
    // Stored as UTF-8 plain text, the type a user's copy would have.
    ui::Pasteboard::generalPasteboard()->setValue(text, "public.utf8-plain-text");
}

ns::Dictionary generalPasteboardValues()
{
    return ui::Pasteboard::generalPasteboard()->values();
}

} // namespace cxtest
