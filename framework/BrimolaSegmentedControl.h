#pragma once

// A segmented control of equal-width title buttons on a patterned background, with a small arrow
// that slides under the selected segment and a delegate told of every change of segment. The
// selection changes only by a tap on another segment. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
} // namespace ui

class BrimolaSegmentedControl;

class BrimolaSegmentedControlDelegate {
public:
    virtual ~BrimolaSegmentedControlDelegate() = default;
    virtual void brimolaSegmentedControlValueChanged(BrimolaSegmentedControl& control) = 0;
};

class BrimolaSegmentedControl : public ui::View {
    UI_CLASS(BrimolaSegmentedControl)

    /// How long the arrow slides to a new segment.
    static constexpr double kArrowDuration = 0.4;

    /// One button per title, left to right, the first selected, and the skin's arrow under it.
    /// Without titles the control has neither buttons nor arrow.
    explicit BrimolaSegmentedControl(const ui::Rect& frame = ui::Rect(),
                                     const std::vector<std::string>& titles = {});

    /// A shadow under the control: offset (0, 1), opacity 0.5, not clipped.
    void addShadow();
    /// A segment button's touch-up-inside: selects its segment, slides the arrow under it and
    /// tells the delegate; a tap on the selected segment does nothing.
    void buttonClicked(ui::Button& button);
    /// Shows the button at the index as selected and every other one as not; the index and
    /// the arrow stay as they are.
    void selectButtonByIndex(int64_t index);

    /// Setting it moves neither the highlight nor the arrow and tells no one.
    int64_t selectedSegmentIndex() const { return m_selectedSegmentIndex; }
    void setSelectedSegmentIndex(int64_t index) { m_selectedSegmentIndex = index; }
    const std::vector<std::shared_ptr<ui::Button>>& buttonsArray() const { return m_buttonsArray; }
    void setButtonsArray(std::vector<std::shared_ptr<ui::Button>> buttons)
    {
        m_buttonsArray = std::move(buttons);
    }
    std::shared_ptr<BrimolaSegmentedControlDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BrimolaSegmentedControlDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const std::shared_ptr<ui::ImageView>& selectArrow() const { return m_selectArrow; }
    void setSelectArrow(std::shared_ptr<ui::ImageView> arrow) { m_selectArrow = std::move(arrow); }

private:
    int64_t m_selectedSegmentIndex = 0;
    std::vector<std::shared_ptr<ui::Button>> m_buttonsArray;
    std::weak_ptr<BrimolaSegmentedControlDelegate> m_delegate;
    std::shared_ptr<ui::ImageView> m_selectArrow;
};
