#pragma once

// A bar button item: one entry of a navigation bar or a toolbar. It shows a custom view, or a
// button made from its title or image (or from a system item's look), or it is a space: a fixed
// space of its width, or a flexible space that shares out a toolbar's spare width. A tap on its
// button sends its action; an action with a target is sent only while the target lives, one
// without a target always. Main thread only. The class runtime makes items with "alloc" and
// the initialisers "initWithTitle:style:target:action:", "initWithImage:style:target:action:",
// "initWithImage:landscapeImagePhone:style:target:action:" and
// "initWithBarButtonSystemItem:target:action:".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "runtime/Selector.h"
#include "uikit/Types.h"

namespace ui {

class Button;
class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

/// The platform's system items (with their numbers).
enum class BarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
    Undo = 21,
    Redo = 22,
    PageCurl = 23,
};

class BarButtonItem : public ns::Object, public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    /// The font of titled items; Done items use its bold face.
    static constexpr double kTitleFontSize = 17;
    /// The height of an item's button.
    static constexpr double kButtonHeight = 30;

    /// An item that shows `view` as it is.
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style,
                                                    Action action = nullptr);
    static std::shared_ptr<BarButtonItem> withImage(ImageRef image, BarButtonItemStyle style,
                                                    Action action = nullptr);
    /// An item showing `landscapeImagePhone` in place of `image` while a phone's interface is
    /// landscape.
    static std::shared_ptr<BarButtonItem> withImage(ImageRef image, ImageRef landscapeImagePhone,
                                                    BarButtonItemStyle style,
                                                    Action action = nullptr);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item,
                                                         Action action = nullptr);
    /// A fixed space `width` points wide (negative widths pull the next item closer).
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);
    static std::shared_ptr<BarButtonItem> flexibleSpace();

    BarButtonItem();
    ~BarButtonItem() override;

    /// Makes a fresh item the system item `item` (the class runtime's
    /// "initWithBarButtonSystemItem:target:action:" on an item from "alloc").
    void initWithBarButtonSystemItem(BarButtonSystemItem item);

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    const ImageRef& image() const { return m_image; }
    void setImage(ImageRef image);
    /// The image a phone shows in landscape (none: image() in every orientation).
    const ImageRef& landscapeImagePhone() const { return m_landscapeImagePhone; }
    void setLandscapeImagePhone(ImageRef image);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    /// The system item this was made as, if any.
    std::optional<BarButtonSystemItem> systemItem() const { return m_systemItem; }
    bool isSpace() const;
    bool isFlexibleSpace() const { return m_systemItem == BarButtonSystemItem::FlexibleSpace; }
    /// A fixed space's width; for other items a width above 0 fixes the button's width.
    double width() const { return m_width; }
    void setWidth(double width);
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<View> view);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const std::optional<Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    /// The tint of the bar showing the item, used while the item has none of its own (the bar
    /// sets it as it lays the item out).
    void setBarTintColor(std::optional<Color> color);

    /// The object the action is meant for: the action is sent only while it lives.
    void setTarget(std::weak_ptr<ns::Object> target);
    std::shared_ptr<ns::Object> target() const { return m_target.lock(); }
    void setAction(Action action)
    {
        m_action = std::move(action);
        m_selector = rt::Selector();
    }
    /// The action as a message to the target, with the item as argument when its method takes
    /// one (the platform's target and action).
    void setAction(rt::Selector action);
    /// The message set by setAction(rt::Selector), or the null selector.
    rt::Selector actionSelector() const { return m_selector; }
    bool hasAction() const { return static_cast<bool>(m_action); }
    /// Sets target and action at once: `method` of `target`, while it lives.
    template <class T> void setTarget(const std::shared_ptr<T>& target, void (T::*method)())
    {
        std::weak_ptr<T> weak = target;
        setTarget(std::weak_ptr<ns::Object>(target));
        setAction([weak, method](BarButtonItem&) {
            if (auto locked = weak.lock())
                ((*locked).*method)();
        });
    }
    /// What a tap does: sends the action (when enabled, and its target, if any, lives).
    void sendAction();

    /// The view a bar shows for the item: the custom view, or the item's button (made on first
    /// use); null for spaces.
    std::shared_ptr<View> view();
    /// The item's button, or null for custom views and spaces.
    std::shared_ptr<Button> button();

    std::string className() const override { return "UIBarButtonItem"; }
    std::string description() const override;

private:
    void refreshButton();

    std::optional<std::string> m_title;
    ImageRef m_image;
    ImageRef m_landscapeImagePhone;
    bool m_watchesOrientation = false;
    BarButtonItemStyle m_style = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> m_systemItem;
    double m_width = 0;
    std::shared_ptr<View> m_customView;
    std::shared_ptr<Button> m_button;
    bool m_enabled = true;
    int m_tag = 0;
    std::optional<Color> m_tintColor;
    std::optional<Color> m_barTintColor;
    std::weak_ptr<ns::Object> m_target;
    bool m_hasTarget = false;
    Action m_action;
    rt::Selector m_selector;
};

} // namespace ui
