/*
 * Scales a photo's size in proportion, to a thumbnail or to the sending width, and gives the first
 * user Documents directory the search returns.
 */
#include "chat/ToolControl.h"

#include "foundation/FileManager.h"

namespace {

constexpr double kThumbnailSide = 100;
constexpr double kSendingWidth = 320;

} // namespace

ui::Size ToolControl::adjustSizeWithThisImage(const cg::Image& image)
{
    ui::Size size = image.size();
    // Equal sides take this branch. A 640 × 960 photo gives 66.7 × 100, and a 960 × 640 one gives
    // 100 × 66.7.
    if (size.width >= size.height)
        return {kThumbnailSide, size.height * kThumbnailSide / size.width};
    return {size.width * kThumbnailSide / size.height, kThumbnailSide};
}

ui::Size ToolControl::adjustSizeWithThisImage(const cg::Image& image, double)
{
    ui::Size size = image.size();
    // A 640 × 960 photo gives 320 × 480, and a 160 × 100 one is scaled up to 320 × 200.
    return {kSendingWidth, size.height * kSendingWidth / size.width};
}

std::string ToolControl::getDocumentPath()
{
    return ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::Document,
                                                 ns::SearchPathDomainMask::User, true)
        .front();
}
