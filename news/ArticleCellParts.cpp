/*
 * Builds the pieces both article row views share: single-line labels in the rows' font on a clear
 * background, a thumbnail view with rounded, clipped corners, and the release-date text. Each call
 * makes a new view, which the caller then places and keeps.
 */
#include "news/ArticleCellParts.h"

#include "core/NSString+Zol.h"
#include "foundation/DateFormatter.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/Layer.h"

namespace articlecell {

namespace {

constexpr double kThumbnailCornerRadius = 4;

} // namespace

std::shared_ptr<ui::Label> label(const ui::Rect& frame, double fontSize)
{
    auto made = std::make_shared<ui::Label>(frame);
    made->setFont(ui::Font::withName(kFontName, fontSize));
    made->setNumberOfLines(1);
    made->setBackgroundColor(ui::Color::clearColor());
    return made;
}

std::shared_ptr<ui::ImageView> thumbnailView(const ui::Rect& frame)
{
    auto made = std::make_shared<ui::ImageView>(frame);
    made->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Clipping makes the corner radius set on the layer cut the picture's corners as well.
    made->setClipsToBounds(true);
    made->layer()->setCornerRadius(kThumbnailCornerRadius);
    return made;
}

std::string releaseDateText(const std::optional<ns::Date>& date)
{
    // A record without a date gets an empty text, so its label shows nothing.
    if (!date)
        return std::string();
    // A new formatter for each row: the pattern follows the language in force.
    ns::DateFormatter formatter;
    formatter.setDateFormat(zol::localize(kReleaseDateFormat));
    return formatter.stringFromDate(*date);
}

} // namespace articlecell
