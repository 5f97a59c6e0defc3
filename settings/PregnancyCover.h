#pragma once

// The cover the home screen lays over itself while pregnancy mode is on: a white, full-screen
// view with the dates of the last period before the pregnancy and the button
// "怀孕结束了\n月经开始", which the home screen aims at the end-of-pregnancy form. Made by class
// name ("PregnancyCover", default constructor) by the home screen. Main thread only.

#include <memory>

#include "home/PregnancyCoverInterface.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class PregnancyCover : public ui::View, public PregnancyCoverInterface {
    UI_CLASS(PregnancyCover)

    /// The picture's bottom edge stands this far above the bottom of the screen's view height.
    static constexpr double kPictureBottomMargin = 93;
    /// Where the label and the button settle; what the button's title width is padded by.
    static constexpr double kTextLeft = 20;
    static constexpr double kLabelTop = 20;
    static constexpr double kLabelWidth = 280;
    static constexpr double kLabelFontSize = 20;
    static constexpr double kButtonTop = 322;
    static constexpr double kButtonTitlePadding = 15;

    /// init: the picture, the label with the stored record's dates and the button, 320 points
    /// wide and as tall as the screen, on white.
    PregnancyCover();

    /// Rewrites the label from the stored record and lays the label and the button out again.
    void refreshText() override;
    std::shared_ptr<ui::Button> pregnancyIsOverButton() const override
    {
        return m_pregnancyIsOverButton;
    }
    const std::shared_ptr<ui::Label>& overviewLabel() const { return m_overviewLabel; }
    const std::shared_ptr<ui::ImageView>& picture() const { return m_picture; }

private:
    /// The label's text from the stored record; the dates are left empty without one.
    static std::string overviewText();
    void layoutTexts();

    std::shared_ptr<ui::ImageView> m_picture;
    std::shared_ptr<ui::Label> m_overviewLabel;
    std::shared_ptr<ui::Button> m_pregnancyIsOverButton;
};
