/*
 * One process-wide store, guarded by its mutex, holds the resource directory, the name cache and
 * the test miss log. named() normalises the name and answers from the cache when it can. Otherwise
 * it loads from the directory with the lock released and caches only hits.
 */
#include "uikit/Image.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "coregraphics/ImageContext.h"
#include "foundation/Data.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace ui {

namespace {

struct ImageStore {
    std::mutex mutex;
    std::string directory;
    // Keyed by name and by the screen scale the look-up was made for, since the scale picks
    // between "name.png" and "name@2x.png".
    std::map<std::pair<std::string, double>, ImageRef> cache;
    // The miss log: on only in test programs.
    bool logsMisses = false;
    std::vector<std::string> misses;
};

ImageStore& store()
{
    static ns::NoDestructor<ImageStore> images;
    return *images;
}

// Only test programs run the per-test resets, so only they keep a miss log.
[[maybe_unused]] const bool g_resetRegistered = (ns::testing::registerPerTestReset([] {
                                                     ImageStore& images = store();
                                                     std::lock_guard lock(images.mutex);
                                                     images.logsMisses = true;
                                                     images.misses.clear();
                                                 }),
                                                 true);

void recordMiss(ImageStore& images, const std::string& name)
{
    std::lock_guard lock(images.mutex);
    // Each name is logged once, and only while the log is on.
    if (images.logsMisses &&
        std::find(images.misses.begin(), images.misses.end(), name) == images.misses.end())
        images.misses.push_back(name);
}

} // namespace

ImageRef Image::named(std::string_view name, Lookup lookup)
{
    if (name.empty())
        return nullptr;
    ImageStore& images = store();
    // "name" and "name.png" are the same image.
    std::string_view base = name;
    // For example, "icon.png" and "icon" share the key ("icon", 2) on a scale-2 screen. A bare
    // ".png" is too short to be trimmed and stays as given.
    if (base.size() > 4 && base.substr(base.size() - 4) == ".png")
        base.remove_suffix(4);
    auto key = std::make_pair(std::string(base), cg::mainScreenScale());
    std::string directory;
    {
        std::lock_guard lock(images.mutex);
        if (auto found = images.cache.find(key); found != images.cache.end())
            return found->second;
        directory = images.directory;
    }
    // Misses are not cached, so a later look-up of the same name reads the disk again. With no
    // directory set, nothing is found.
    ImageRef image = directory.empty() ? nullptr : cg::Image::named(directory, key.first);
    if (image) {
        std::lock_guard lock(images.mutex);
        // Two threads loading the same name may both read the file. emplace keeps whichever entry
        // was stored first.
        images.cache.emplace(key, image);
    } else if (lookup == Lookup::Required) {
        recordMiss(images, key.first);
    }
    return image;
}

ImageRef Image::withContentsOfFile(const std::string& path)
{
    return cg::Image::withContentsOfFile(path);
}

ImageRef Image::withData(const ns::Data& data, double scale)
{
    return cg::Image::withData(data, scale);
}

void Image::setResourceDirectory(std::string directory)
{
    ImageStore& images = store();
    std::lock_guard lock(images.mutex);
    images.directory = std::move(directory);
    // Cached images came from the old directory, so they are dropped.
    images.cache.clear();
}

std::string Image::resourceDirectory()
{
    ImageStore& images = store();
    std::lock_guard lock(images.mutex);
    return images.directory;
}

void Image::clearCache()
{
    ImageStore& images = store();
    std::lock_guard lock(images.mutex);
    images.cache.clear();
}

std::vector<std::string> Image::missedNames()
{
    ImageStore& images = store();
    std::lock_guard lock(images.mutex);
    return images.misses;
}

} // namespace ui
