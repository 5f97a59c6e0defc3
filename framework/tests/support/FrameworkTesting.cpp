/*
 * Test helpers: a toolkit reset handed straight to uitest::resetToolkit, a two-colour image drawn
 * in an offscreen context at a chosen scale, and an output path for screen PNGs whose directory is
 * created on demand.
 */
#include "support/FrameworkTesting.h"

#include <cstdlib>
#include <filesystem>

#include "coregraphics/Context.h"
#include "support/UIKitTestSupport.h"

namespace fwtest {

void resetToolkitWithBundleImages()
{
    uitest::resetToolkit();
}

ui::ImageRef halves(ui::Size size, const ui::Color& left, const ui::Color& right, double scale)
{
    auto context = cg::Context::imageContext(size, false, scale);
    context->setFillColor(left);
    context->fillRect(ui::Rect(0, 0, size.width / 2, size.height));
    context->setFillColor(right);
    context->fillRect(ui::Rect(size.width / 2, 0, size.width / 2, size.height));
    return cg::Image::withBitmap(context->makeBitmap(), scale);
}

std::string screenPath(const std::string& name)
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    // An unset or empty build-directory variable sends the files to a folder under the system temp
    // directory instead.
    std::filesystem::path directory =
        build && *build ? std::filesystem::path(build) / "test-screens" / "framework"
                        : std::filesystem::temp_directory_path() / "quorvane-screens";
    std::filesystem::create_directories(directory);
    return (directory / name).string();
}

} // namespace fwtest
