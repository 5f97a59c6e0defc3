/*
 * A one-line editable text field on top of Control. Setters store the value and redraw; the
 * responder overrides ask the delegate before editing begins or ends; typing flows from insertText
 * and deleteBackward into replaceCharacters, which asks the delegate, splices the text with
 * textediting::replaced, then sends editing-changed and posts the did-change notification.
 * Delegate messages go out by selector to the object in m_delegate; a C++ TextFieldDelegate is
 * wrapped in TextFieldDelegateAdapter, whose methods are registered with the runtime during static
 * initialization. drawRect paints a background image or a border, then one truncated line of text
 * or placeholder.
 */
#include "uikit/TextField.h"

#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/NotificationCenter.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/Event.h"
#include "uikit/TextEditing.h"

namespace ui {

namespace {

// Horizontal inset of the text for every border style but None (see textRectForBounds).
constexpr double kRoundedRectPadding = 7;
constexpr const char* kBullet = "\u2022";
const Color kPlaceholderColor = Color::white(0.7);

// Built once, on the first call to selectors(), and shared by every field.
struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector shouldBegin{"textFieldShouldBeginEditing:"};
    rt::Selector didBegin{"textFieldDidBeginEditing:"};
    rt::Selector shouldEnd{"textFieldShouldEndEditing:"};
    rt::Selector didEnd{"textFieldDidEndEditing:"};
    rt::Selector shouldChange{"textField:shouldChangeCharactersInRange:replacementString:"};
    rt::Selector shouldClear{"textFieldShouldClear:"};
    rt::Selector shouldReturn{"textFieldShouldReturn:"};
};

const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// Stands for a C++ TextFieldDelegate in the runtime.
class TextFieldDelegateAdapter final : public rt::DelegateAdapter<TextFieldDelegate> {
public:
    using Field = std::shared_ptr<TextField>;
    using DelegateAdapter::DelegateAdapter;

    // Each adapter method answers true when the C++ delegate has gone away or the field is null,
    // so an expired delegate never blocks editing.
    bool shouldBegin(const Field& field)
    {
        auto delegate = target();
        return !delegate || !field || delegate->textFieldShouldBeginEditing(*field);
    }
    void didBegin(const Field& field)
    {
        if (auto delegate = target(); delegate && field)
            delegate->textFieldDidBeginEditing(*field);
    }
    bool shouldEnd(const Field& field)
    {
        auto delegate = target();
        return !delegate || !field || delegate->textFieldShouldEndEditing(*field);
    }
    void didEnd(const Field& field)
    {
        if (auto delegate = target(); delegate && field)
            delegate->textFieldDidEndEditing(*field);
    }
    bool shouldChange(const Field& field, ns::Range range, const std::string& replacement)
    {
        auto delegate = target();
        return !delegate || !field ||
               delegate->shouldChangeCharactersInRange(*field, range, replacement);
    }
    bool shouldClear(const Field& field)
    {
        auto delegate = target();
        return !delegate || !field || delegate->textFieldShouldClear(*field);
    }
    bool shouldReturn(const Field& field)
    {
        auto delegate = target();
        return !delegate || !field || delegate->textFieldShouldReturn(*field);
    }

    std::string className() const override { return "UITextFieldDelegateAdapter"; }
};

// Runs during static initialization: registers the protocol with its type encodings, UITextField's
// "delegate" property, and the adapter's method for each selector, so runtime messages reach a C++
// delegate.
const bool kDescribed = [] {
    rt::describeProtocol("UITextFieldDelegate", [](rt::ProtocolBuilder& protocol) {
        // In the encodings, B is a bool return, v no return, @ an object and : the selector; the
        // range travels as a struct of two unsigned 64-bit fields.
        protocol.adopts("NSObject")
            .optional("textFieldShouldBeginEditing:", "B@:@")
            .optional("textFieldDidBeginEditing:", "v@:@")
            .optional("textFieldShouldEndEditing:", "B@:@")
            .optional("textFieldDidEndEditing:", "v@:@")
            .optional("textField:shouldChangeCharactersInRange:replacementString:",
                      "B@:@{_NSRange=QQ}@")
            .optional("textFieldShouldClear:", "B@:@")
            .optional("textFieldShouldReturn:", "B@:@");
    });
    rt::describe<TextField>("UITextField", [](rt::ClassBuilder<TextField>& field) {
        field.property<&TextField::delegateObject, &TextField::setDelegateObject>(
            "delegate", "T@\"<UITextFieldDelegate>\",W,N");
    });
    rt::describe<TextFieldDelegateAdapter>(
        "UITextFieldDelegateAdapter", [](rt::ClassBuilder<TextFieldDelegateAdapter>& adapter) {
            const auto& names = selectors();
            adapter.method<&TextFieldDelegateAdapter::shouldBegin>(names.shouldBegin.name());
            adapter.method<&TextFieldDelegateAdapter::didBegin>(names.didBegin.name());
            adapter.method<&TextFieldDelegateAdapter::shouldEnd>(names.shouldEnd.name());
            adapter.method<&TextFieldDelegateAdapter::didEnd>(names.didEnd.name());
            adapter.method<&TextFieldDelegateAdapter::shouldChange>(names.shouldChange.name());
            adapter.method<&TextFieldDelegateAdapter::shouldClear>(names.shouldClear.name());
            adapter.method<&TextFieldDelegateAdapter::shouldReturn>(names.shouldReturn.name());
            adapter.conformsTo("UITextFieldDelegate");
        });
    return true;
}();

// Asks the delegate a should-question; yes when it does not answer it.
bool delegateAllows(const rt::DelegateSlot& slot, rt::Selector question, TextField& field)
{
    // When askIfResponds gives no answer, value_or(true) turns it into a yes.
    return rt::askIfResponds<bool>(slot.get(), question, rt::idOf(field)).value_or(true);
}

} // namespace

std::shared_ptr<TextFieldDelegate> TextField::delegate() const
{
    return TextFieldDelegateAdapter::targetOf(m_delegate.adapter());
}

void TextField::setDelegate(std::weak_ptr<TextFieldDelegate> delegate)
{
    // An expired delegate leaves the adapter empty, so assigning it clears the delegate.
    rt::Id adapter;
    if (!delegate.expired())
        adapter = std::make_shared<TextFieldDelegateAdapter>(std::move(delegate));
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

TextField::TextField(const Rect& frame) : Control(frame)
{
    // drawRect reads the vertical alignment to center the line; the Redraw content mode makes a
    // size change redraw the text.
    setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
    setContentMode(ContentMode::Redraw);
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style)
{
    m_borderStyle = style;
    // Only a field with no background colour gets white; a colour already set is kept.
    if (style == TextBorderStyle::RoundedRect && !backgroundColor())
        setBackgroundColor(Color::whiteColor());
    setNeedsDisplay();
}

void TextField::setBackground(ImageRef image)
{
    m_background = std::move(image);
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

std::string TextField::shownText() const
{
    // Secure entry shows a bullet per character: "héllo" is 6 bytes but 5 characters, so it shows
    // 5 bullets.
    if (!m_secure)
        return m_text;
    std::string bullets;
    for (char byte : m_text) {
        // One bullet a character: continuation bytes of a UTF-8 sequence add none.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            bullets += kBullet;
    }
    return bullets;
}

void TextField::postNotification(const char* name)
{
    ns::NotificationCenter::defaultCenter().post(name, sharedView());
}

bool TextField::becomeFirstResponder()
{
    // A field that is already editing does not ask the delegate a second time.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // Asked only after canBecomeFirstResponder, so a disabled field never asks its delegate.
    if (!delegateAllows(m_delegate, selectors().shouldBegin, *this))
        return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // While the view forces editing to end, the should-end question is skipped, so a refusal
    // cannot keep the field editing.
    if (!View::isForcingEndEditing()) {
        if (!delegateAllows(m_delegate, selectors().shouldEnd, *this))
            return false;
    }
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    // Holds a strong reference while the delegate, targets and observers run, since any of them
    // may remove and release the field.
    ViewRef keep = sharedView();
    m_editing = true;
    // Clearing goes through setText, so it asks no delegate question and sends no editing-changed
    // event.
    if (m_clearsOnBeginEditing)
        setText(std::string());
    setNeedsDisplay();
    // Order: delegate first, then control targets, then notification observers.
    rt::sendIfResponds(m_delegate.get(), selectors().didBegin, rt::idOf(*this));
    sendActionsForControlEvents(kControlEventEditingDidBegin);
    postNotification(kTextFieldTextDidBeginEditingNotification);
}

void TextField::didResignFirstResponder()
{
    ViewRef keep = sharedView();
    m_editing = false;
    setNeedsDisplay();
    rt::sendIfResponds(m_delegate.get(), selectors().didEnd, rt::idOf(*this));
    sendActionsForControlEvents(kControlEventEditingDidEnd);
    postNotification(kTextFieldTextDidEndEditingNotification);
}

bool TextField::replaceCharacters(ns::Range range, const std::string& replacement)
{
    ViewRef keep = sharedView();
    // A refusal leaves the text as it was and sends no event.
    if (!rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldChange, rt::idOf(*this), range,
                                 replacement)
             .value_or(true))
        return false;
    std::string text = textediting::replaced(m_text, range, replacement);
    // A change that leaves the text the same, such as deleting an empty range, returns true
    // without events.
    if (text == m_text)
        return true;
    setText(std::move(text));
    sendActionsForControlEvents(kControlEventEditingChanged);
    postNotification(kTextFieldTextDidChangeNotification);
    return true;
}

bool TextField::clear()
{
    if (!delegateAllows(m_delegate, selectors().shouldClear, *this))
        return false;
    if (m_text.empty())
        return true;
    setText(std::string());
    sendActionsForControlEvents(kControlEventEditingChanged);
    postNotification(kTextFieldTextDidChangeNotification);
    return true;
}

void TextField::insertText(const std::string& text)
{
    // Only exactly "\n" counts as the return key; line breaks inside longer text are dropped
    // below.
    if (text == "\n") {
        ViewRef keep = sharedView();
        if (!delegateAllows(m_delegate, selectors().shouldReturn, *this))
            return;
        // Checked before sending: return ends editing only when some target listens for
        // end-on-exit, so a field with no such target keeps the keyboard.
        bool listened = allControlEvents() & kControlEventEditingDidEndOnExit;
        sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
        if (listened)
            resignFirstResponder();
        return;
    }
    // A text field holds one line: line breaks inside typed text are dropped.
    std::string line;
    for (char c : text) {
        if (c != '\n' && c != '\r')
            line += c;
    }
    // Text made only of line breaks inserts nothing and asks the delegate nothing.
    if (!line.empty())
        replaceCharacters(textediting::insertionPoint(m_text), line);
}

void TextField::deleteBackward()
{
    if (m_text.empty())
        return;
    // lastCharacter keeps a multibyte character or surrogate pair whole, so one backspace removes
    // one character.
    replaceCharacters(textediting::lastCharacter(m_text), std::string());
}

Rect TextField::borderRectForBounds(const Rect& bounds) const
{
    return bounds;
}

Rect TextField::textRectForBounds(const Rect& bounds) const
{
    // Bounds 100 points wide leave 86 points for text with a border and the full 100 with none.
    double padding = m_borderStyle == TextBorderStyle::None ? 0 : kRoundedRectPadding;
    return bounds.inset(padding, 0);
}

Rect TextField::placeholderRectForBounds(const Rect& bounds) const
{
    return textRectForBounds(bounds);
}

Rect TextField::editingRectForBounds(const Rect& bounds) const
{
    return textRectForBounds(bounds);
}

void TextField::drawRect(const Rect&)
{
    cg::Context* context = cg::currentContext();
    if (!context)
        return;
    Rect b = bounds();
    if (m_background) {
        // A background image takes the place of the drawn border.
        m_background->drawInRect(*context, borderRectForBounds(b));
    } else if (m_borderStyle != TextBorderStyle::None) {
        context->setStrokeColor(m_borderStyle == TextBorderStyle::RoundedRect
                                    ? Color::white(0.8)
                                    : Color::blackColor());
        context->setLineWidth(1);
        context->beginPath();
        // Inset by half the 1-point line width so the whole stroke lies inside the bounds.
        Rect border = b.inset(0.5, 0.5);
        if (m_borderStyle == TextBorderStyle::RoundedRect)
            context->addPath(cg::Path::roundedRect(border, 5));
        else
            context->addRect(border);
        context->strokePath();
    }
    // The placeholder shows whenever the text is empty, editing or not.
    bool placeholder = m_text.empty();
    const std::string shown = placeholder ? m_placeholder : shownText();
    if (shown.empty())
        return;
    Rect area = placeholder ? placeholderRectForBounds(b)
                            : (m_editing ? editingRectForBounds(b) : textRectForBounds(b));
    cg::TextLayoutOptions options;
    options.width = area.size.width;
    options.maxLines = 1;
    options.lineBreakMode = LineBreakMode::TruncateTail;
    options.alignment = m_alignment;
    cg::TextLayout layout(shown, m_font, options);
    double top = area.origin.y;
    if (contentVerticalAlignment() == ControlContentVerticalAlignment::Center)
        top += (area.size.height - layout.size().height) / 2;
    else if (contentVerticalAlignment() == ControlContentVerticalAlignment::Bottom)
        top += area.size.height - layout.size().height;
    Color color = placeholder ? kPlaceholderColor : m_textColor;
    // A disabled field draws at half its colour's alpha.
    if (!isEnabled())
        color = color.withAlpha(color.alpha() * 0.5);
    context->setFillColor(color);
    // The top is floored to a whole point so the line does not start between points.
    context->drawText(layout, Point{area.origin.x, std::floor(top)});
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Inside-ness is taken before Control handles the touch; a tap lifting inside a field that is
    // not editing begins editing.
    bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), &event);
    Control::touchesEnded(touches, event);
    if (inside && !isFirstResponder())
        becomeFirstResponder();
}

std::string TextField::description() const
{
    std::string text = View::description();
    // Drops the closing '>' of the view's description, appends text and placeholder, then closes
    // it again; secure text shows as bullets.
    text.pop_back();
    return text + "; text = '" + shownText() + "'; placeholder = '" + m_placeholder + "'>";
}

} // namespace ui
