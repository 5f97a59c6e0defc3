// The view half of Utility: label sizing, simple labels and text fields, text measurement,
// image composition and the shift of a screen's content below its top bar.

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "core/ThemedCellColors.h"
#include "core/Utility.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "coregraphics/TextLayout.h"
#include "foundation/Exception.h"
#include "uikit/Device.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"
#include "uikit/TextField.h"
#include "uikit/TextView.h"
#include "uikit/ViewController.h"

namespace {

// Labels are measured within this box unless a width is given.
constexpr double kLabelMaximumWidth = 1000;
constexpr double kLabelMaximumHeight = 2000;
constexpr double kStringWidthBox = 2000;
constexpr double kDefaultStringFontSize = 17;
// fontWithPixel compares a line of this text at this size with the wanted line height.
constexpr const char* kSampleText = "测试字符串";
constexpr float kSampleFontSize = 12;
// The tab bar's background.
constexpr cg::Size kTabBarBackgroundSize{320, 53};
// The first system version with a top layout guide, white pickers and text-view snapshots.
constexpr int kModernSystemVersion = 7;
// The app's URL rule: "http" or "https", "://", a run of word characters, '-' and '|', then one
// or more parts, each a '.', '/' or '|' followed by word characters only or by '-', '|' and '_'
// only. Written so that each position is decided once: the rule written with nested repeats
// ("(http|https)://((\w)*|([0-9]*)|([-|_])*)+([\.|/]((\w)*|([0-9]*)|([-|_])*))+") takes
// exponential time to refuse a text such as "http://aaaaaaaaaa-1111111111_!". The parts are
// taken at every '|' (a '|' inside a part of '-', '|' and '_' changes nothing); the first part
// starts at the first '.' or '/', or, when there is none, at the last '|'.
constexpr const char* kUrlPattern = "\\A(?:http|https)://"
                                    "(?:[\\w|-]*+(?>[./|](?:\\w*+|[-_]*+)(?=[./|]|\\z))++\\z"
                                    "|[\\w|-]*\\|(?:\\w*+|[-_]*+)\\z)";
// The selected background of a grouped section's end rows: rounded corners, and a square patch
// over the corners that face the neighbouring rows.
constexpr double kCellCornerRadius = 10;
const cg::Rect kFirstRowPatch(0, 10, 302, 35);
const cg::Rect kLastRowPatch(0, 0, 302, 35);
constexpr const char* kInconsistencyException = "NSInternalInconsistencyException";
constexpr const char* kInvalidOrientationReason = "Invalid image orientation";

cg::Size sizeLabel(ui::Label& label, double width)
{
    label.setNumberOfLines(0);
    label.setBackgroundColor(cg::Color::clearColor());
    label.setLineBreakMode(cg::LineBreakMode::WordWrap);
    cg::Size size =
        cg::sizeWithFont(label.text(), label.font(), cg::Size{width, kLabelMaximumHeight},
                         cg::LineBreakMode::WordWrap);
    cg::Rect frame = label.frame();
    label.setFrame(cg::Rect(frame.origin, size));
    return size;
}

std::shared_ptr<ui::Label> placedLabel(std::string_view text, int32_t x, int32_t y,
                                       const cg::Font* font, std::optional<int32_t> width)
{
    auto label = std::make_shared<ui::Label>();
    label->setText(std::string(text));
    if (font)
        label->setFont(*font);
    if (width)
        Utility::makeLabelAdaptiveSize(label.get(), *width);
    else
        Utility::makeLabelAdaptiveSize(label.get());
    label->setFrame(cg::Rect(cg::Point{double(x), double(y)}, label->frame().size));
    return label;
}

// How the stored pixels are turned to be seen upright, in a y-up space: a rotation (by π,
// +π/2 or -π/2) with the translation that brings the result back to the origin, preceded for
// the mirrored forms by a horizontal flip. `width` and `height` are the stored pixels'.
cg::AffineTransform uprightTransform(cg::Image::Orientation orientation, double width,
                                     double height)
{
    using Orientation = cg::Image::Orientation;
    constexpr double pi = std::numbers::pi;
    cg::AffineTransform transform;
    bool mirrored = false;
    switch (orientation) {
    case Orientation::UpMirrored: mirrored = true; [[fallthrough]];
    case Orientation::Up: break;
    case Orientation::DownMirrored: mirrored = true; [[fallthrough]];
    case Orientation::Down:
        transform = cg::AffineTransform::makeTranslation(width, height).rotate(pi);
        break;
    case Orientation::LeftMirrored: mirrored = true; [[fallthrough]];
    case Orientation::Left:
        transform = cg::AffineTransform::makeTranslation(height, 0).rotate(pi / 2);
        break;
    case Orientation::RightMirrored: mirrored = true; [[fallthrough]];
    case Orientation::Right:
        transform = cg::AffineTransform::makeTranslation(0, width).rotate(-pi / 2);
        break;
    default: throw ns::Exception(kInconsistencyException, kInvalidOrientationReason);
    }
    if (mirrored)
        transform = transform.translate(width, 0).scale(-1, 1);
    // Quarter turns give cosines of about 1e-16; whole numbers keep pixels on their grid.
    for (double* entry : {&transform.a, &transform.b, &transform.c, &transform.d})
        *entry = std::round(*entry);
    return transform;
}

} // namespace

cg::Size Utility::makeLabelAdaptiveSize(ui::Label* label)
{
    return label ? sizeLabel(*label, kLabelMaximumWidth) : cg::Size();
}

cg::Size Utility::makeLabelAdaptiveSize(ui::Label* label, int32_t withWidth)
{
    return label ? sizeLabel(*label, withWidth) : cg::Size();
}

cg::Size Utility::makeLabelAdaptiveSizeEx(ui::Label* label, int32_t withWidth)
{
    return makeLabelAdaptiveSize(label, withWidth);
}

std::shared_ptr<ui::Label> Utility::simpleLabel(std::string_view text, int32_t andX, int32_t withY)
{
    return placedLabel(text, andX, withY, nullptr, std::nullopt);
}

std::shared_ptr<ui::Label> Utility::simpleLabel(std::string_view text, int32_t andX, int32_t withY,
                                                const cg::Font& withFont)
{
    return placedLabel(text, andX, withY, &withFont, std::nullopt);
}

std::shared_ptr<ui::Label> Utility::simpleLabel(std::string_view text, int32_t andX, int32_t withY,
                                                int32_t andWidth)
{
    return placedLabel(text, andX, withY, nullptr, andWidth);
}

int32_t Utility::getStringWidth(std::optional<std::string_view> text)
{
    return getStringWidth(text, cg::Font::systemFont(kDefaultStringFontSize));
}

int32_t Utility::getStringWidth(std::optional<std::string_view> text, const cg::Font& withFont)
{
    if (!text)
        return 0;
    cg::Size size = cg::sizeWithFont(*text, withFont, cg::Size{kStringWidthBox, kStringWidthBox},
                                     cg::LineBreakMode::WordWrap);
    return static_cast<int32_t>(size.width);
}

double Utility::measureHeightOfUITextView(ui::TextView* textView)
{
    if (!textView)
        return 0;
    if (systemMajorVersion() < kModernSystemVersion)
        return textView->contentSize().height;

    cg::Rect frame = textView->bounds();
    cg::EdgeInsets textInsets = textView->textContainerInset();
    cg::EdgeInsets contentInsets = textView->contentInset();
    double padding = ui::TextView::kLineFragmentPadding;
    double horizontalInsets =
        textInsets.left + textInsets.right + contentInsets.left + contentInsets.right;
    double verticalInsets =
        textInsets.top + textInsets.bottom + contentInsets.top + contentInsets.bottom;

    std::string text = textView->text();
    // A last line left empty after a line break has no character to be measured by.
    if (text.ends_with('\n'))
        text += '-';

    cg::TextLayoutOptions options;
    options.width = frame.size.width - horizontalInsets - 2 * padding;
    options.height = std::numeric_limits<float>::max();
    options.lineBreakMode = cg::LineBreakMode::WordWrap;
    cg::TextLayout layout(text, textView->font(), options);
    return std::ceil(static_cast<float>(verticalInsets + layout.size().height));
}

double Utility::fontWithPixel(double pixel)
{
    double sampleHeight =
        cg::sizeWithFont(kSampleText, cg::Font::systemFont(kSampleFontSize)).height;
    float factor = kSampleFontSize / static_cast<float>(sampleHeight);
    return pixel * factor;
}

std::shared_ptr<ui::TextField> Utility::textFieldByFrame(const cg::Rect& frame,
                                                         ui::KeyboardType keyboardType)
{
    auto field = std::make_shared<ui::TextField>(frame);
    field->setKeyboardType(keyboardType);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setContentVerticalAlignment(ui::ControlContentVerticalAlignment::Center);
    return field;
}

void Utility::makeCommonPropertyCell(ui::TableViewCell& cell, ui::TableView& tableView,
                                     int32_t rowIndex, int32_t sectionIndex)
{
    if (const auto* colors = dynamic_cast<const ThemedCellColors*>(&tableView)) {
        cg::Color selected = colors->selectedCellBackgroundColor();
        cell.setBackgroundColor(colors->cellBackgroundColor());
        int32_t rows = tableView.numberOfRowsInSection(sectionIndex);
        auto background = std::make_shared<ui::View>(cell.frame());
        if (rowIndex == 0 || rowIndex == rows - 1) {
            background->layer()->setCornerRadius(kCellCornerRadius);
            auto patch = ui::Layer::layer();
            patch->setBackgroundColor(selected);
            patch->setFrame(rowIndex == 0 ? kFirstRowPatch : kLastRowPatch);
            background->layer()->addSublayer(patch);
        }
        background->setBackgroundColor(selected);
        cell.setSelectedBackgroundView(background);
    }
    for (const ui::ViewRef& subview : cell.contentView()->subviews()) {
        if (auto* label = dynamic_cast<ui::Label*>(subview.get()))
            label->setHighlightedTextColor(label->textColor());
    }
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void Utility::clearCellImg(ui::View* view)
{
    if (!view)
        return;
    // A copy: removing a view changes the list.
    const std::vector<ui::ViewRef> subviews = view->subviews();
    for (const ui::ViewRef& subview : subviews) {
        if (dynamic_cast<ui::ImageView*>(subview.get()))
            subview->removeFromSuperview();
    }
}

cg::Color Utility::pickerBackgroundColor()
{
    return systemMajorVersion() < kModernSystemVersion ? cg::Color::clearColor()
                                                       : cg::Color::whiteColor();
}

cg::ImageRef Utility::imageWithImage(const cg::ImageRef& image, cg::Size scaledToSize)
{
    if (!image)
        return nullptr;
    cg::beginImageContextWithOptions(scaledToSize, false, 1);
    if (cg::Context* context = cg::currentContext())
        image->drawInRect(*context, cg::Rect(cg::Point(), scaledToSize));
    cg::ImageRef scaled = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    return scaled;
}

cg::ImageRef Utility::addTwoImageToOne(const cg::ImageRef& image, const cg::ImageRef& twoImage)
{
    cg::beginImageContext(kTabBarBackgroundSize);
    cg::Context* context = cg::currentContext();
    if (context && image)
        image->drawInRect(*context, cg::Rect(cg::Point(), image->size()));
    if (context && twoImage) {
        double top = image ? image->size().height : 0;
        twoImage->drawInRect(*context, cg::Rect(cg::Point{0, top}, twoImage->size()));
    }
    cg::ImageRef combined = cg::imageFromCurrentImageContext();
    cg::endImageContext();
    return combined;
}

cg::ImageRef Utility::rotateImage(const cg::ImageRef& image)
{
    if (!image || !image->bitmap())
        return nullptr;
    const cg::Bitmap& pixels = *image->bitmap();
    double width = pixels.width();
    double height = pixels.height();
    cg::AffineTransform transform = uprightTransform(image->orientation(), width, height);

    cg::Rect bounds = transform.apply(cg::Rect(0, 0, width, height));
    auto context =
        cg::Context::bitmapContext(static_cast<int>(std::lround(bounds.size.width)),
                                   static_cast<int>(std::lround(bounds.size.height)), true);
    if (!context)
        return nullptr;
    context->concatCTM(transform);
    context->drawImage(cg::Rect(0, 0, width, height), pixels);
    return cg::Image::withBitmap(context->makeBitmap());
}

double Utility::getSlopeBetween(cg::Point point, cg::Point andPoint)
{
    if (point.x == andPoint.x)
        return 0;
    return (andPoint.y - point.y) / (andPoint.x - point.x);
}

bool Utility::validateUrl(std::string_view text)
{
    return regexlibadditions::isMatchedByRegex(text, kUrlPattern);
}

int Utility::systemMajorVersion()
{
    std::string version = ui::Device::currentDevice()->systemVersion();
    int major = 0;
    std::from_chars(version.data(), version.data() + version.size(), major);
    return major;
}

void adjustBoundsForTopLayoutGuide(ui::ViewController& controller)
{
    if (Utility::systemMajorVersion() < kModernSystemVersion)
        return;
    ui::ViewRef view = controller.view();
    cg::Rect bounds = view->bounds();
    double guide = controller.topLayoutGuideLength();
    if (bounds.origin.y != -guide) {
        bounds.origin.y -= guide;
        view->setBounds(bounds);
    }
}
