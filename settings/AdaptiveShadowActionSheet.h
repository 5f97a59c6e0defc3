#pragma once

// The dark panel of the feedback topics: rounded corners, an icon beside a heading, and one
// button a topic under them, 60 points apart, each sending "onButtonClicked:" (with the button,
// whose tag is the topic's index) to the target through the class runtime. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "runtime/Id.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class AdaptiveShadowActionSheet : public ui::View {
    UI_CLASS(AdaptiveShadowActionSheet)

    static constexpr double kLeft = 10;
    static constexpr double kWidth = 240;
    static constexpr double kHeight = 316;
    /// The panel's top is this far above the middle of the view height.
    static constexpr double kLiftAboveMiddle = 120;
    static constexpr double kButtonSpacing = 60;
    /// The action the buttons send to the target.
    static constexpr const char* kButtonAction = "onButtonClicked:";

    /// initWithTitlesArray:andInfor:andDelegate:
    AdaptiveShadowActionSheet(const std::vector<std::string>& titles, const std::string& infor,
                              const rt::Id& target);

    const std::shared_ptr<ui::Label>& info() const { return m_info; }
    const std::shared_ptr<ui::ImageView>& icon() const { return m_icon; }
    /// The topic buttons, in order.
    const std::vector<std::shared_ptr<ui::Button>>& buttonList() const { return m_buttonList; }

private:
    std::shared_ptr<ui::ImageView> m_icon;
    std::shared_ptr<ui::Label> m_info;
    std::vector<std::shared_ptr<ui::Button>> m_buttonList;
};
