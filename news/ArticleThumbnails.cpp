/*
 * Runs each record's thumbnail load on a global queue and hands the result back on the main queue.
 * The per-object set m_loading, keyed by the record's address, refuses a second load of a record
 * while one runs. The process-wide counter g_running counts each load from its start until its
 * main-queue end. Bytes are first looked up in the cache under the address text, else read from
 * the address, then decoded to an opaque bitmap, and those from an http address are written to the
 * store.
 */
#include "news/ArticleThumbnails.h"

#include <atomic>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "dispatch/Queue.h"
#include "foundation/Cache.h"
#include "foundation/Data.h"
#include "foundation/DataFromURL.h"
#include "news/ArticleRecord.h"
#include "news/NewsLocalServices.h"
#include "uikit/Image.h"
#include "uikit/Screen.h"

namespace {

// Raised when a load starts and lowered at its main-queue end, so it also counts loads of objects
// already destroyed.
std::atomic<size_t> g_running{0};

bool beginsWithHTTP(const std::string& text)
{
    // rfind at position 0 tests only the prefix, so "https" addresses match too; the test is
    // case-sensitive.
    return text.rfind("http", 0) == 0;
}

} // namespace

ArticleThumbnails::ArticleThumbnails(std::shared_ptr<NewsLocalServices> store)
    : m_store(std::move(store)), m_cache(std::make_shared<ns::Cache>()),
      m_loading(std::make_shared<std::unordered_set<const ArticleRecord*>>())
{}

ArticleThumbnails::~ArticleThumbnails() = default;

ui::ImageRef ArticleThumbnails::decodedOpaque(const ui::ImageRef& picture, double scale)
{
    if (!picture)
        return nullptr;
    const ui::Size size = picture->size();
    // The context is opaque, so the white fill is painted first and the picture is drawn over it.
    cg::beginImageContextWithOptions(size, true, scale);
    ui::ImageRef decoded;
    // Without a current context the result stays null, and the context is still ended below.
    if (cg::Context* context = cg::currentContext()) {
        context->setFillColor(ui::Color::whiteColor());
        context->fillRect(ui::Rect(ui::Point{}, size));
        picture->drawInRect(*context, ui::Rect(ui::Point{}, size));
        decoded = cg::imageFromCurrentImageContext();
    }
    cg::endImageContext();
    return decoded;
}

void ArticleThumbnails::load(const std::shared_ptr<ArticleRecord>& record, Completion completion)
{
    // insert reports false for a record already loading; that call then returns without ever
    // running its completion.
    if (!m_loading->insert(record.get()).second)
        return;
    ++g_running;
    // The load reads nothing of the record off the main thread: it gets the address, the
    // cache, the store and the screen's scale.
    std::optional<ns::URL> address = record->imgURL();
    std::shared_ptr<ns::Cache> cache = m_cache;
    std::shared_ptr<NewsLocalServices> store = m_store;
    const double scale = ui::Screen::mainScreen()->scale();
    // Weak, so a load ending after this object is gone skips the erase but still runs the
    // completion.
    std::weak_ptr<std::unordered_set<const ArticleRecord*>> loading = m_loading;
    // Only the pointer value travels as a key; the record is never read off the main thread.
    const ArticleRecord* key = record.get();
    dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityDefault), [=] {
        Result result;
        std::optional<ns::Data> bytes;
        if (address) {
            const ns::Value cacheKey(address->absoluteString());
            if (const ns::Value cached = cache->objectForKey(cacheKey); cached.isData()) {
                bytes = cached.asData();
            } else if ((bytes = ns::dataWithContentsOfURL(*address))) {
                cache->setObject(ns::Value(*bytes), cacheKey);
                result.fetched = true;
            }
        }
        if (bytes)
            result.decoded = decodedOpaque(ui::Image::withData(*bytes), scale);
        // address is set here, since decoded needs bytes and bytes need an address; a local-file
        // address is not saved again.
        if (result.decoded && beginsWithHTTP(address->absoluteString()))
            result.localURL = store->saveImageData(*bytes, address->path());
        dispatch::async(dispatch::mainQueue(), [loading, key, completion, result] {
            if (auto running = loading.lock())
                running->erase(key);
            completion(result);
            // Lowered after the completion, so a load counts until its completion has run.
            --g_running;
        });
    });
}

size_t ArticleThumbnails::inFlightEverywhere()
{
    return g_running;
}

void ArticleThumbnails::emptyCache()
{
    m_cache->removeAllObjects();
}
