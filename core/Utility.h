#pragma once

// Class-level services every part of the app calls: the application delegate, the user-defaults
// store by key, device queries (hardware address, model code, screen class), the user's
// language, the stock message boxes, the common parameters of every server request and the
// storing of a current-cycle reply. Its view half (UtilityViews.cpp) sizes labels to their
// text, makes simple labels and text fields, measures texts, composes and scales images and
// keeps a screen's content below its top bar; that half is for the main thread only. Never
// instantiated.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "coregraphics/Geometry.h"
#include "foundation/Value.h"

namespace cg {
class Color;
class Font;
class Image;
} // namespace cg

namespace ui {
class AlertView;
class AlertViewDelegate;
class ApplicationDelegate;
class Label;
class TableView;
class TableViewCell;
class TextField;
class TextView;
class View;
class ViewController;
enum class KeyboardType;
} // namespace ui

class Utility {
public:
    Utility() = delete;

    /// Language numbers of getLanguage().
    static constexpr int32_t kLanguageEnglish = 0;
    static constexpr int32_t kLanguageTraditionalChinese = 1;
    static constexpr int32_t kLanguageSimplifiedChinese = 2;

    /// The shared application's delegate (the app's AppDelegate once it has launched).
    static std::shared_ptr<ui::ApplicationDelegate> appDelegate();

    /// The user-defaults value under the key; absent when there is none.
    static ns::Value getUD(std::string_view key);
    /// Stores the value under the key (an absent value removes the key) and writes the store.
    static void setUD(std::string_view key, const ns::Value& withValue);
    static bool fileExists(const std::string& path);

    /// The user's first preferred language, cut before a "-CN" region ("zh-Hans-CN" gives
    /// "zh-Hans", "en-CN" gives "en"); other regions stay ("en-US").
    static std::string getPreferredLanguage();
    /// kLanguageTraditionalChinese for "zh-Hant…" (and the Hong Kong, Macau and Taiwan codes),
    /// kLanguageEnglish for "en…", kLanguageSimplifiedChinese for every other language.
    static int32_t getLanguage();
    /// getPreferredLanguage() is "zh-Hans" or "zh-Hant".
    static bool inChineseEnvir();

    /// The hardware model code (the system value "hw.machine").
    static std::string deviceTypeCode();
    /// The hardware address of the Wi-Fi interface "en0" as 12 upper-case hex digits; none when
    /// it cannot be read.
    static std::optional<std::string> getDeviceMAC();
    /// The internet reachability status is anything but not reachable.
    static bool networkReachable();
    /// The main screen's width or height exceeds 500 points.
    static bool bigScreen();
    /// The main screen's height less the status bar, truncated.
    static int32_t viewHeight();

    /// An alert titled localize("注意") with the message and one button localize("知道了").
    static void MessageBox(std::string_view message,
                           std::weak_ptr<ui::AlertViewDelegate> andDelegate);
    /// The same without a title.
    static void MessageBoxClean(std::string_view message,
                                std::weak_ptr<ui::AlertViewDelegate> andDelegate);
    static void MessageBoxClean(std::string_view message,
                                std::weak_ptr<ui::AlertViewDelegate> andDelegate, int32_t withTag);
    /// An alert with the title and the message as given (left-aligned), one button
    /// localize("知道了") and the tag.
    static void MessageBoxWithTitle(std::string_view title, std::string_view content,
                                    std::weak_ptr<ui::AlertViewDelegate> andDelegate,
                                    int32_t withTag);
    /// Aligns left every label of the alert after its first subview (the title).
    static void leftAlignAlert(ui::AlertView& alert);

    /// A new set of the parameters every server request carries: "mac", "time_zone", "token",
    /// "device_id", "open_udid", "app_type", "version", "language", "push_id", "test_date"
    /// (today, outside production only) and "timezone_offset" (whole hours from GMT, truncated
    /// toward zero). A value that is missing leaves its key out.
    static ns::Dictionary defaultParameter();
    /// Writes a current-cycle reply ("menstruation", "status", "current_index", "picker",
    /// "cycle") into the stored record (a new, empty one when none is stored) and persists it.
    /// With status 21002 the record keeps its index, picker dates and clock. A "menstruation"
    /// that is not an object, a "picker" that is not a list of at least two texts and a "cycle"
    /// that is not a list leave the fields they would set as they were.
    static void parseAndSaveMenstruation(const ns::Dictionary& reply);
    /// Traces the raw reply, decoded as UTF-8, after the label, while the settings' log switch
    /// is on.
    static void printResponse(const ns::Value& response, std::string_view withOps);

    // Labels and texts. Texts are measured in their font, wrapped at word boundaries.

    /// Makes the label multi-line (any number of lines), clear and word-wrapping, and gives it
    /// the size of its text within 1000 × 2000, keeping its origin; answers that size. A null
    /// label gives a zero size.
    static cg::Size makeLabelAdaptiveSize(ui::Label* label);
    /// The same within withWidth × 2000.
    static cg::Size makeLabelAdaptiveSize(ui::Label* label, int32_t withWidth);
    static cg::Size makeLabelAdaptiveSizeEx(ui::Label* label, int32_t withWidth);
    /// A new label with the text in the default label font, sized to it, with its origin at
    /// (andX, withY).
    static std::shared_ptr<ui::Label> simpleLabel(std::string_view text, int32_t andX,
                                                  int32_t withY);
    /// The same in the font.
    static std::shared_ptr<ui::Label> simpleLabel(std::string_view text, int32_t andX,
                                                  int32_t withY, const cg::Font& withFont);
    /// The same sized within andWidth × 2000.
    static std::shared_ptr<ui::Label> simpleLabel(std::string_view text, int32_t andX,
                                                  int32_t withY, int32_t andWidth);
    /// The width of the text in the 17-point system font (within 2000 × 2000), truncated; 0 for
    /// no text.
    static int32_t getStringWidth(std::optional<std::string_view> text);
    static int32_t getStringWidth(std::optional<std::string_view> text, const cg::Font& withFont);
    /// The height the text view needs for its whole text, insets included, in whole points
    /// (a last line left empty after a line break counts); 0 for a null view.
    static double measureHeightOfUITextView(ui::TextView* textView);
    /// The font size whose line is about `pixel` points tall in the system font.
    static double fontWithPixel(double pixel);
    /// A new text field of the frame and keyboard: no capitalisation, no autocorrection, its
    /// content centred vertically.
    static std::shared_ptr<ui::TextField> textFieldByFrame(const cg::Rect& frame,
                                                           ui::KeyboardType keyboardType);

    // Views.

    /// Dresses a cell of a grouped table: the cell's background and selected background take
    /// the table's cell colours (ThemedCellColors; a table without them leaves the cell's
    /// colours as they are), the selected background of the first and last row of the section
    /// gets corners of radius 10 with a square patch of 302 × 35 in its colour over the corners
    /// facing the neighbouring rows, every label of the content view keeps its text colour when
    /// highlighted, and the platform's selection look is turned off.
    static void makeCommonPropertyCell(ui::TableViewCell& cell, ui::TableView& tableView,
                                       int32_t rowIndex, int32_t sectionIndex);
    /// Removes every direct subview that is an image view.
    static void clearCellImg(ui::View* view);
    /// The picker rows' background: clear before system version 7, white from 7 on.
    static cg::Color pickerBackgroundColor();

    // Images and geometry.

    /// The image drawn to fill a new bitmap of the size (scale 1, not opaque); null for no
    /// image.
    static std::shared_ptr<const cg::Image>
    imageWithImage(const std::shared_ptr<const cg::Image>& image, cg::Size scaledToSize);
    /// The tab bar's background: a 320 × 53 bitmap with the first image at its own size from
    /// the top left and the second under it; what falls outside is cut off.
    static std::shared_ptr<const cg::Image>
    addTwoImageToOne(const std::shared_ptr<const cg::Image>& image,
                     const std::shared_ptr<const cg::Image>& twoImage);
    /// The image's pixels redrawn upright (orientation up, scale 1); null for no image. An
    /// orientation outside the eight raises ns::Exception "NSInternalInconsistencyException"
    /// with the reason "Invalid image orientation".
    static std::shared_ptr<const cg::Image>
    rotateImage(const std::shared_ptr<const cg::Image>& image);
    /// (y2 - y1) / (x2 - x1); 0 when the two x values are equal.
    static double getSlopeBetween(cg::Point point, cg::Point andPoint);
    /// Whether the whole text is an http or https URL by the app's URL pattern.
    static bool validateUrl(std::string_view text);

    // Two-button panels (UtilityPanels.cpp): a dark, rounded panel 258 points wide with the
    // description in white (tag kPanelDescriptionTag) and two stacked 226 × 45 buttons below it
    // (tags kPanelFirstButtonTag and kPanelSecondButtonTag): the first white with a grey title,
    // the second coloured with a white title. A touch-up inside a button runs its block.

    static constexpr int kPanelDescriptionTag = 2001;
    static constexpr int kPanelFirstButtonTag = 2002;
    static constexpr int kPanelSecondButtonTag = 2003;
    static constexpr double kPanelWidth = 258;

    /// The panel with the second button green (darker green while pressed).
    static std::shared_ptr<ui::View> twoButtonVerticallyAlertWithDescription(
        std::string_view description, std::string_view andTitle1, std::string_view Title2,
        std::function<void()> andSel1, std::function<void()> Sel2);
    /// The panel with the second button's pressed and normal colours given.
    static std::shared_ptr<ui::View> twoButtonShadowAlertWithDescription(
        std::string_view description, std::string_view andTitle1, std::string_view Title2,
        std::function<void()> andSel1, std::function<void()> Sel2,
        const cg::Color& AndButton2ColorOn, const cg::Color& Button2ColorOff);
    /// The same with the two greens.
    static std::shared_ptr<ui::View>
    twoButtonShadowAlertWithDescription(std::string_view description, std::string_view andTitle1,
                                        std::string_view Title2, std::function<void()> andSel1,
                                        std::function<void()> Sel2);
    /// Puts the text into the panel's description and fits it to the description's width.
    static void setVertivallyAlertDesc(ui::View& panel, std::string_view andNewDesc);

    /// The major number of the running system's version (the digits before the first point;
    /// 0 when there are none).
    static int systemMajorVersion();
};

/// Keeps the controller's content below its top bar: from system version 7 on, moves the
/// view's bounds origin up by the top layout guide's length, unless it is there already.
/// The screen base calls it on every layout pass.
void adjustBoundsForTopLayoutGuide(ui::ViewController& controller);
