#pragma once

// A button: a control that shows a title, an image and a background image, each chosen by the
// control state (highlighted, disabled, selected; a state without its own value shows the
// normal one), laid out side by side within the content insets and aligned by the content
// alignment. The image and title edge insets move the edges of the area each of the two is
// placed in (positive inwards); each counts of the other only what fits beside it in its own
// area. The title is drawn by titleLabel and the image by imageView; both exist from the start
// and are hidden while they have nothing to show.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "coregraphics/AttributedString.h"
#include "uikit/Control.h"

namespace ui {

class ImageView;
class Label;

enum class ButtonType {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5,
};

class Button : public Control {
public:
    /// The alternative hit test every button consults first: an answer overrides the bounds
    /// test, no answer keeps it (the app's enlarged touch areas register one).
    using PointInsideOverride =
        std::function<std::optional<bool>(const Button&, Point point, const Event* event)>;

    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    explicit Button(const Rect& frame = Rect(), ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    /// A styled title (an underlined one, say), shown in place of the plain title of the state;
    /// what it leaves unstyled takes the title colour and font.
    void setAttributedTitle(std::optional<cg::AttributedString> title, unsigned state);
    std::optional<cg::AttributedString> attributedTitleForState(unsigned state) const;
    void setTitleShadowColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    void setImage(ImageRef image, unsigned state);
    ImageRef imageForState(unsigned state) const;
    void setBackgroundImage(ImageRef image, unsigned state);
    ImageRef backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<cg::AttributedString> currentAttributedTitle() const
    {
        return attributedTitleForState(state());
    }
    std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
    ImageRef currentImage() const { return imageForState(state()); }
    ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { m_adjustsImageWhenHighlighted = adjusts; }
    bool adjustsImageWhenDisabled() const { return m_adjustsImageWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool adjusts) { m_adjustsImageWhenDisabled = adjusts; }
    bool showsTouchWhenHighlighted() const { return m_showsTouchWhenHighlighted; }
    void setShowsTouchWhenHighlighted(bool shows) { m_showsTouchWhenHighlighted = shows; }
    bool reversesTitleShadowWhenHighlighted() const { return m_reversesTitleShadow; }
    void setReversesTitleShadowWhenHighlighted(bool reverses);

    virtual Rect backgroundRectForBounds(const Rect& bounds) const;
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    bool pointInside(Point point, const Event* event) const override;
    static void setPointInsideOverride(PointInsideOverride override);

    /// The current title (an attributed one's characters); the accessibility label when there
    /// is none.
    std::optional<std::string> automationText() const override;
    std::string className() const override { return "UIButton"; }
    std::string description() const override;

    /// Adds the type, the enabled and selected states, the title font and every state's title,
    /// colours and images ("UIButton"); the actions are not archived.
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

protected:
    void stateDidChange() override;
    /// The subviews the button did not make itself.
    std::vector<ViewRef> subviewsForCoding() const override;

private:
    struct StateValues {
        std::optional<std::string> title;
        std::optional<cg::AttributedString> attributedTitle;
        std::optional<Color> titleColor;
        std::optional<Color> titleShadowColor;
        ImageRef image;
        ImageRef backgroundImage;
    };
    template <class Get> auto lookup(unsigned state, Get get) const -> decltype(get(StateValues{}));
    void refreshContent();
    Size titleSize() const;
    Size imageSize() const;

    ButtonType m_type;
    std::map<unsigned, StateValues> m_values;
    std::shared_ptr<ImageView> m_backgroundView;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<Label> m_titleLabel;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsImageWhenHighlighted = true;
    bool m_adjustsImageWhenDisabled = true;
    bool m_showsTouchWhenHighlighted = false;
    bool m_reversesTitleShadow = false;
};

} // namespace ui
