/*
 * Lays out one custom button per title in equal-width columns, routes each button's
 * touch-up-inside back through its superview to buttonClicked, and keeps the index, the buttons'
 * selected look and the arrow's place in step. selectButtonByIndex only restyles buttons.
 * buttonClicked is the one path that changes m_selectedSegmentIndex, animates the arrow and
 * notifies the weakly held delegate.
 */
#include "framework/BrimolaSegmentedControl.h"

#include <algorithm>

#include "framework/UIImageView+Zol.h"
#include "framework/UIView+RZ.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace {

// Scales 0–255 channels to the unit range; 111 becomes about 0.435.
ui::Color rgb255(int red, int green, int blue)
{
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0);
}

const char* const kBackgroundImage = "brimola_segmentedControl_background";
const char* const kArrowImage = "brimola_segmentedControl_select";
constexpr double kTitleFontSize = 15;
// The arrow's image is 14 points wide: its left edge sits 7 points before a segment's middle.
constexpr double kArrowHalfWidth = 7;

} // namespace

BrimolaSegmentedControl::BrimolaSegmentedControl(const ui::Rect& frame,
                                                 const std::vector<std::string>& titles)
    : ui::View(frame)
{
    // Without the image the background colour stays as it was.
    if (ui::ImageRef pattern = ui::Image::named(kBackgroundImage))
        setBackgroundColor(ui::Color::pattern(pattern));
    // Returning here keeps an empty title list from being used as a divisor below, and leaves no
    // arrow.
    if (titles.empty())
        return;
    double width = frame.size.width;
    double height = frame.size.height;
    auto count = static_cast<double>(titles.size());
    m_buttonsArray.reserve(titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // Width 300 with 3 titles gives frames at x 0, 100 and 200, each 100 wide and the
        // control's full height.
        button->setFrame(ui::Rect(width * double(i) / count, 0, width / count, height));
        button->setTitle(titles[i], ui::kControlStateNormal);
        button->titleLabel()->setFont(ui::Font::boldSystemFont(kTitleFontSize));
        button->setTitleColor(rgb255(100, 100, 100), ui::kControlStateNormal);
        button->setTitleColor(rgb255(111, 24, 20), ui::kControlStateHighlighted);
        button->setTitleColor(rgb255(111, 24, 20), ui::kControlStateSelected);
        // The button reaches its control through the view tree, so it never keeps it alive.
        button->addAction(
            [](ui::Control& sender) {
                auto* tapped = dynamic_cast<ui::Button*>(&sender);
                auto control =
                    std::dynamic_pointer_cast<BrimolaSegmentedControl>(sender.superview());
                if (tapped && control)
                    control->buttonClicked(*tapped);
            },
            ui::kControlEventTouchUpInside);
        addSubview(button);
        m_buttonsArray.push_back(button);
    }
    // m_selectedSegmentIndex already starts at 0, so the look and the index agree.
    selectButtonByIndex(0);
    // The arrow's left edge sits half a segment in, less half the arrow: 300 / 3 / 2 − 7 = 43.
    m_selectArrow = zol::imageNamed(kArrowImage, ui::Point{width / count / 2 - kArrowHalfWidth, 0});
    addSubview(m_selectArrow);
}

void BrimolaSegmentedControl::addShadow()
{
    layer()->setShadowOffset(ui::Size{0, 1});
    layer()->setShadowOpacity(0.5);
    layer()->setMasksToBounds(false);
}

void BrimolaSegmentedControl::buttonClicked(ui::Button& button)
{
    // Matched by identity, so a button not in m_buttonsArray (for example after setButtonsArray)
    // is ignored.
    auto found = std::find_if(m_buttonsArray.begin(), m_buttonsArray.end(),
                              [&](const auto& candidate) { return candidate.get() == &button; });
    if (found == m_buttonsArray.end())
        return;
    int64_t previous = m_selectedSegmentIndex;
    m_selectedSegmentIndex = found - m_buttonsArray.begin();
    // A tap on the already-selected segment leaves everything unchanged, with no animation and no
    // delegate call.
    if (m_selectedSegmentIndex == previous)
        return;
    selectButtonByIndex(m_selectedSegmentIndex);
    auto segmentWidth = static_cast<float>(frame().size.width / double(m_buttonsArray.size()));
    // Width 300, 3 buttons, index 2: 100 × 2.5 − 7 = 243, the same centring rule as the
    // constructor.
    double left = segmentWidth * (double(m_selectedSegmentIndex) + 0.5) - kArrowHalfWidth;
    // Captured weakly so the animation does not keep the arrow alive if it is replaced.
    std::weak_ptr<ui::ImageView> arrow = m_selectArrow;
    ui::View::animateWithDuration(kArrowDuration, [arrow, left] {
        if (auto view = arrow.lock())
            rz::setLeft(*view, left);
    });
    // The delegate hears at once, without waiting for the arrow.
    if (auto delegate = m_delegate.lock())
        delegate->brimolaSegmentedControlValueChanged(*this);
}

// A negative or out-of-range index leaves every button unselected.
void BrimolaSegmentedControl::selectButtonByIndex(int64_t index)
{
    for (size_t i = 0; i < m_buttonsArray.size(); ++i)
        m_buttonsArray[i]->setSelected(static_cast<int64_t>(i) == index);
}
