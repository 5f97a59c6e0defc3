#include "uikit/Image.h"

#include <map>
#include <mutex>

#include "coregraphics/ImageContext.h"
#include "foundation/Data.h"
#include "foundation/NoDestructor.h"

namespace ui {

namespace {

struct ImageStore {
    std::mutex mutex;
    std::string directory;
    // Keyed by name and by the screen scale the look-up was made for, since the scale picks
    // between "name.png" and "name@2x.png".
    std::map<std::pair<std::string, double>, ImageRef> cache;
};

ImageStore& store()
{
    static ns::NoDestructor<ImageStore> images;
    return *images;
}

} // namespace

ImageRef Image::named(std::string_view name)
{
    if (name.empty())
        return nullptr;
    ImageStore& images = store();
    // "name" and "name.png" are the same image.
    std::string_view base = name;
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
    if (directory.empty())
        return nullptr;
    ImageRef image = cg::Image::named(directory, key.first);
    if (image) {
        std::lock_guard lock(images.mutex);
        images.cache.emplace(key, image);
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

} // namespace ui
