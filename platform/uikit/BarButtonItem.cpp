/*
 * Bar button items hold a title, image, custom view or platform system item plus an action, and
 * lazily build the Button that shows them. Every setter stores its value and then calls
 * refreshButton. refreshButton does nothing until button() has created the button. After that it
 * rebuilds the title, tinted pictures, colours, font, accessibility label and size, and asks the
 * bar holding the button to lay out again. A tap reaches sendAction through the button's
 * touch-up-inside action. The file-scope runtime registration maps the object-style initialisers,
 * with their selector and target, onto the same setters.
 */
#include "uikit/BarButtonItem.h"

#include <algorithm>

#include "coregraphics/Context.h"
#include "coregraphics/Image.h"
#include "foundation/Format.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "runtime/ClassDefinition.h"
#include "runtime/TargetAction.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/Device.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"
#include "uikit/Label.h"
#include "uikit/ViewController.h"

namespace ui {

namespace {

// The bars' tint: the platform's blue.
const Color kDefaultTint = Color::rgb(0, 122.0 / 255, 1);

// How a system item looks; lookOf finds its row by `item`.
struct SystemLook {
    BarButtonSystemItem item;
    const char* title; // what the button shows
    const char* name;  // its accessibility label
    BarButtonItemStyle style;
    // A picture of the platform's own, shown in the tint in place of the title (its name is
    // the title while the picture is missing).
    const char* pictureName = nullptr;
};

// FixedSpace and FlexibleSpace have no row, so lookOf answers null for them and they keep whatever
// style they had.
constexpr SystemLook kSystemLooks[] = {
    {BarButtonSystemItem::Done, "Done", "Done", BarButtonItemStyle::Done},
    {BarButtonSystemItem::Cancel, "Cancel", "Cancel", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Edit, "Edit", "Edit", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Save, "Save", "Save", BarButtonItemStyle::Done},
    {BarButtonSystemItem::Add, "+", "Add", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Compose, "\u270E", "Compose", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Reply, "\u21A9", "Reply", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Action, "\u2197", "Share", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Organize, "\u25A4", "Organize", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Bookmarks, "\u25A5", "Bookmarks", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Search, "\u2315", "Search", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Refresh, "\u21BB", "Refresh", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Stop, "\u2715", "Stop", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Camera, "Camera", "Camera", BarButtonItemStyle::Plain,
     "Toolkit.bundle/camera.png"},
    {BarButtonSystemItem::Trash, "\u25AF", "Delete", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Play, "\u25B6", "Play", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Pause, "\u275A\u275A", "Pause", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Rewind, "\u25C0\u25C0", "Rewind", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::FastForward, "\u25B6\u25B6", "Fast Forward", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Undo, "Undo", "Undo", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::Redo, "Redo", "Redo", BarButtonItemStyle::Plain},
    {BarButtonSystemItem::PageCurl, "\u21B2", "Page Curl", BarButtonItemStyle::Plain},
};

// A linear scan that takes the first matching row, or null when the item has none.
const SystemLook* lookOf(BarButtonSystemItem item)
{
    for (const SystemLook& look : kSystemLooks) {
        if (look.item == item)
            return &look;
    }
    return nullptr;
}

// The item `self` with its action sent to `target` (none: the action goes nowhere).
rt::Id withTargetAction(const rt::Id& self, const rt::Id& target, rt::Selector action)
{
    // A reference dynamic_cast throws std::bad_cast when `self` is not a BarButtonItem. A null
    // target leaves any earlier target in place, but the action is always replaced, so a null
    // selector clears the previous action.
    auto& item = dynamic_cast<BarButtonItem&>(*self);
    if (target)
        item.setTarget(std::weak_ptr<ns::Object>(target));
    item.setAction(action);
    return self;
}

// The picture's shape (its alpha) filled with the colour, at the picture's scale.
ImageRef tinted(const ImageRef& picture, const Color& colour)
{
    // Null unless a platform picture with a bitmap exists, which only a system look with a
    // pictureName gives. For every other item the highlighted and disabled images set by
    // refreshButton are therefore null.
    if (!picture || !picture->bitmap())
        return nullptr;
    const Size size = picture->size();
    // The context has the picture's point size and scale, so a picture at scale 2 yields a tinted
    // bitmap at scale 2.
    auto context = cg::Context::imageContext(size, false, picture->scale());
    if (!context)
        return nullptr;
    const Rect all(0, 0, size.width, size.height);
    // clipToMask places the bitmap's top row at the rectangle's maximum y, as in a y-up space.
    context->translateCTM(0, size.height);
    // Without this flip the mask, and so the tinted picture, would come out upside down.
    context->scaleCTM(1, -1);
    context->clipToMask(all, *picture->bitmap());
    context->setFillColor(colour);
    context->fillRect(all);
    return cg::Image::withBitmap(context->makeBitmap(), picture->scale());
}

ImageRef imageOf(const std::shared_ptr<ImageObject>& image)
{
    return image ? image->image() : nullptr;
}

// A namespace-scope constant, so rt::describe runs during static initialisation and registers the
// class under "UIBarButtonItem" with its four initialisers. Each initialiser casts `style`
// straight to the enum.
const bool kDescribed =
    rt::describe<BarButtonItem>("UIBarButtonItem", [](rt::ClassBuilder<BarButtonItem>& cls) {
        cls.method("initWithTitle:style:target:action:",
                   [](const rt::Id& self, const std::string& title, long style,
                      const rt::Id& target, rt::Selector action) {
                       auto& item = dynamic_cast<BarButtonItem&>(*self);
                       item.setTitle(title);
                       item.setStyle(static_cast<BarButtonItemStyle>(style));
                       return withTargetAction(self, target, action);
                   });
        cls.method("initWithImage:style:target:action:",
                   [](const rt::Id& self, const std::shared_ptr<ImageObject>& image, long style,
                      const rt::Id& target, rt::Selector action) {
                       auto& item = dynamic_cast<BarButtonItem&>(*self);
                       item.setImage(imageOf(image));
                       item.setStyle(static_cast<BarButtonItemStyle>(style));
                       return withTargetAction(self, target, action);
                   });
        cls.method("initWithImage:landscapeImagePhone:style:target:action:",
                   [](const rt::Id& self, const std::shared_ptr<ImageObject>& image,
                      const std::shared_ptr<ImageObject>& landscapeImagePhone, long style,
                      const rt::Id& target, rt::Selector action) {
                       auto& item = dynamic_cast<BarButtonItem&>(*self);
                       item.setImage(imageOf(image));
                       item.setLandscapeImagePhone(imageOf(landscapeImagePhone));
                       item.setStyle(static_cast<BarButtonItemStyle>(style));
                       return withTargetAction(self, target, action);
                   });
        cls.method(
            "initWithBarButtonSystemItem:target:action:",
            [](const rt::Id& self, long systemItem, const rt::Id& target, rt::Selector action) {
                // The style comes from the system table before the target and action are attached.
                dynamic_cast<BarButtonItem&>(*self).initWithBarButtonSystemItem(
                    static_cast<BarButtonSystemItem>(systemItem));
                return withTargetAction(self, target, action);
            });
    });

} // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view)
{
    auto item = std::make_shared<BarButtonItem>();
    item->setCustomView(std::move(view));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style,
                                                        Action action)
{
    // The fields are set directly, without refreshButton, because no button exists yet; button()
    // refreshes when it first builds one.
    auto item = std::make_shared<BarButtonItem>();
    item->m_style = style;
    item->m_title = std::move(title);
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImageRef image, BarButtonItemStyle style,
                                                        Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_style = style;
    item->m_image = std::move(image);
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImageRef image,
                                                        ImageRef landscapeImagePhone,
                                                        BarButtonItemStyle style, Action action)
{
    auto item = withImage(std::move(image), style, std::move(action));
    // This is called after make_shared has given the item an owner, so weak_from_this succeeds and
    // the orientation observer is registered.
    item->setLandscapeImagePhone(std::move(landscapeImagePhone));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem,
                                                             Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->initWithBarButtonSystemItem(systemItem);
    item->m_action = std::move(action);
    return item;
}

void BarButtonItem::initWithBarButtonSystemItem(BarButtonSystemItem item)
{
    // The table's style replaces the current one only when the item has a row; the space items
    // keep theirs.
    m_systemItem = item;
    if (const SystemLook* look = lookOf(item))
        m_style = look->style;
    refreshButton();
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width)
{
    auto item = withSystemItem(BarButtonSystemItem::FixedSpace);
    // The width is stored without a refresh because space items never get a button; description()
    // prints it.
    item->m_width = width;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace()
{
    return withSystemItem(BarButtonSystemItem::FlexibleSpace);
}

BarButtonItem::BarButtonItem() = default;
BarButtonItem::~BarButtonItem() = default;

bool BarButtonItem::isSpace() const
{
    return m_systemItem == BarButtonSystemItem::FixedSpace ||
           m_systemItem == BarButtonSystemItem::FlexibleSpace;
}

void BarButtonItem::setTitle(std::optional<std::string> title)
{
    m_title = std::move(title);
    refreshButton();
}

void BarButtonItem::setImage(ImageRef image)
{
    m_image = std::move(image);
    refreshButton();
}

void BarButtonItem::setLandscapeImagePhone(ImageRef image)
{
    // Registers with the notification center at most once, tracked by m_watchesOrientation. It
    // needs the item to be owned by a shared_ptr and a non-null image. The observer captures the
    // item weakly, so the center does not keep it alive. If the image is later cleared, the
    // observer stays, but refreshButton falls back to m_image.
    m_landscapeImagePhone = std::move(image);
    // The shown image follows the interface's turns from now on.
    auto self = weak_from_this().lock();
    if (m_landscapeImagePhone && !m_watchesOrientation && self) {
        m_watchesOrientation = true;
        std::weak_ptr<BarButtonItem> weak = self;
        ns::NotificationCenter::defaultCenter().addObserver(
            self, kApplicationDidChangeStatusBarOrientationNotification, nullptr,
            [weak](const ns::Notification&) {
                if (auto item = weak.lock())
                    item->refreshButton();
            });
    }
    refreshButton();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    refreshButton();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    refreshButton();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    // The old view's bar is read before the view is removed. That bar is then told to lay out
    // again so the new view can be placed. Setting the same view again leaves it in its bar.
    auto old = m_customView;
    m_customView = std::move(view);
    auto bar = old ? old->superview() : nullptr;
    if (old && old != m_customView)
        old->removeFromSuperview();
    if (bar)
        bar->setNeedsLayout();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    refreshButton();
}

void BarButtonItem::setTintColor(std::optional<Color> color)
{
    m_tintColor = std::move(color);
    refreshButton();
}

void BarButtonItem::setBarTintColor(std::optional<Color> color)
{
    // An equal colour returns early and skips the rebuild of the button.
    if (color == m_barTintColor)
        return;
    m_barTintColor = std::move(color);
    refreshButton();
}

void BarButtonItem::setTarget(std::weak_ptr<ns::Object> target)
{
    // m_hasTarget records that a live target was given. sendAction can then tell an item meant to
    // have no target from one whose target has since been destroyed.
    m_target = std::move(target);
    m_hasTarget = !m_target.expired();
}

void BarButtonItem::setAction(rt::Selector action)
{
    // A selector replaces any closure action. The closure reads sender.target() at send time, so a
    // later setTarget still takes effect.
    m_action = nullptr;
    m_selector = action;
    if (action)
        m_action = [action](BarButtonItem& sender) {
            rt::sendAction(action, sender.target(), rt::idOf(sender));
        };
}

void BarButtonItem::sendAction()
{
    ns::assertMainThread();
    // A disabled item, or one without an action, ignores the send.
    if (!m_enabled || !m_action)
        return;
    std::shared_ptr<ns::Object> target = m_target.lock();
    // The target was given but has been destroyed, so the action is dropped rather than sent to
    // nothing.
    if (m_hasTarget && !target)
        return;
    // The item stays alive for the call even when the action drops the bar that holds it.
    auto keep = shared_from_this();
    // The action is copied before the call, so it stays valid even if it replaces the item's own
    // action while running.
    Action action = m_action;
    action(*this);
}

std::shared_ptr<View> BarButtonItem::view()
{
    // A custom view takes precedence, spaces show nothing, and every other item uses its lazily
    // built button.
    if (m_customView)
        return m_customView;
    if (isSpace())
        return nullptr;
    return button();
}

std::shared_ptr<Button> BarButtonItem::button()
{
    if (m_customView || isSpace())
        return nullptr;
    // The button is built on first request. Its action holds the item weakly so that item, button
    // and closure form no cycle. The refresh then applies everything set before the button
    // existed.
    if (!m_button) {
        m_button = std::make_shared<Button>(Rect(), ButtonType::Custom);
        std::weak_ptr<BarButtonItem> weak = weak_from_this();
        m_button->addAction(
            [weak](Control&) {
                if (auto item = weak.lock())
                    item->sendAction();
            },
            kControlEventTouchUpInside);
        refreshButton();
    }
    return m_button;
}

void BarButtonItem::refreshButton()
{
    if (!m_button)
        return;
    const SystemLook* look = m_systemItem ? lookOf(*m_systemItem) : nullptr;
    // A system item's title replaces m_title. A picture then removes the title entirely, so a
    // Camera item with its picture available shows no text.
    std::optional<std::string> title = look ? std::optional<std::string>(look->title) : m_title;
    // The tint comes from the item's own colour first, then the bar's, then the default blue.
    Color tint = m_tintColor.value_or(m_barTintColor.value_or(kDefaultTint));
    ImageRef picture = look && look->pictureName ? Image::named(look->pictureName) : nullptr;
    if (picture)
        title.reset();
    m_button->setTitle(title, kControlStateNormal);
    ImageRef image = m_image;
    // On a phone in either landscape orientation the landscape image replaces m_image.
    if (m_landscapeImagePhone &&
        Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Phone) {
        auto orientation = Application::sharedApplication()->statusBarOrientation();
        if (orientation == InterfaceOrientation::LandscapeLeft ||
            orientation == InterfaceOrientation::LandscapeRight)
            image = m_landscapeImagePhone;
    }
    // A system item shows only its tinted picture, so every system item except Camera shows no
    // image even when m_image is set.
    m_button->setImage(look ? tinted(picture, tint) : image, kControlStateNormal);
    // A highlighted item uses the tint at 0.2 alpha, and a disabled one uses grey at 0.55, for
    // both picture and title.
    m_button->setImage(tinted(picture, tint.withAlpha(0.2)), kControlStateHighlighted);
    m_button->setImage(tinted(picture, Color::white(0.55)), kControlStateDisabled);
    m_button->setTitleColor(tint, kControlStateNormal);
    m_button->setTitleColor(tint.withAlpha(0.2), kControlStateHighlighted);
    m_button->setTitleColor(Color::white(0.55), kControlStateDisabled);
    m_button->titleLabel()->setFont(m_style == BarButtonItemStyle::Done
                                        ? Font::boldSystemFont(kTitleFontSize)
                                        : Font::systemFont(kTitleFontSize));
    // The label is the system look's name, else the title, else empty.
    m_button->setAccessibilityLabel(look ? look->name : m_title.value_or(std::string()));
    m_button->setEnabled(m_enabled);
    // The width is m_width when it is positive, else the fitted width: a fitted width of 52 with
    // m_width 0 gives 52, while m_width 70 gives 70. The height is never below kButtonHeight, and
    // the origin is kept so the bar stays in charge of placement.
    Size fitted = m_button->sizeThatFits(Size{});
    double width = m_width > 0 ? m_width : fitted.width;
    double height = std::max(fitted.height, kButtonHeight);
    Rect frame = m_button->frame();
    m_button->setFrame(Rect(frame.origin.x, frame.origin.y, width, height));
    if (auto bar = m_button->superview())
        bar->setNeedsLayout();
}

std::string BarButtonItem::description() const
{
    // The checks run in this order, spaces first, then a custom view, then a system look, then the
    // title, so the first match decides the text.
    if (m_systemItem == BarButtonSystemItem::FixedSpace)
        return ns::format("<UIBarButtonItem: fixed space %g>", m_width);
    if (m_systemItem == BarButtonSystemItem::FlexibleSpace)
        return "<UIBarButtonItem: flexible space>";
    if (m_customView)
        return "<UIBarButtonItem: custom view " + m_customView->description() + ">";
    if (const SystemLook* look = m_systemItem ? lookOf(*m_systemItem) : nullptr)
        return ns::format("<UIBarButtonItem: %s>", look->name);
    return ns::format("<UIBarButtonItem: title = %s>", m_title.value_or("(none)").c_str());
}

} // namespace ui
