/*
 * Implements a scrolling, multi-line text view that draws its text in a private content subview
 * and registers the view, its delegate protocol and a delegate adapter with the class runtime. The
 * text, font, colour, alignment, editable and detector setters store their value and call
 * textChanged, which copies that state and any detected links into the content view, then asks for
 * redraw and relayout. layoutSubviews sizes the content view to the wrapped text and sets the
 * scrollable content size. Typing goes through replaceText, which asks the delegate's
 * should-change through the runtime before editing, then reports did-change and posts a
 * notification. A tap on a non-editable view opens the link under it through the application.
 */
#include "uikit/TextView.h"

#include <algorithm>
#include <cmath>

#include "coregraphics/AttributedString.h"
#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/NotificationCenter.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/Application.h"
#include "uikit/Event.h"
#include "uikit/TextEditing.h"
#include "uikit/Touch.h"

namespace ui {

namespace {

struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector shouldBegin{"textViewShouldBeginEditing:"};
    rt::Selector didBegin{"textViewDidBeginEditing:"};
    rt::Selector shouldEnd{"textViewShouldEndEditing:"};
    rt::Selector didEnd{"textViewDidEndEditing:"};
    rt::Selector shouldChange{"textView:shouldChangeTextInRange:replacementText:"};
    rt::Selector didChange{"textViewDidChange:"};
    rt::Selector didChangeSelection{"textViewDidChangeSelection:"};
};

// A function-local static, so the selectors are built on first use and shared by every later call.
const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// Stands for a C++ TextViewDelegate in the runtime.
class TextViewDelegateAdapter final : public rt::DelegateAdapter<TextViewDelegate> {
public:
    using Text = std::shared_ptr<TextView>;
    using DelegateAdapter::DelegateAdapter;

    // A missing delegate or a missing view answers yes, so only a live delegate can refuse.
    bool shouldBegin(const Text& view)
    {
        auto delegate = target();
        return !delegate || !view || delegate->textViewShouldBeginEditing(*view);
    }
    // The did-methods do nothing unless both the delegate and the view are present.
    void didBegin(const Text& view)
    {
        if (auto delegate = target(); delegate && view)
            delegate->textViewDidBeginEditing(*view);
    }
    bool shouldEnd(const Text& view)
    {
        auto delegate = target();
        return !delegate || !view || delegate->textViewShouldEndEditing(*view);
    }
    void didEnd(const Text& view)
    {
        if (auto delegate = target(); delegate && view)
            delegate->textViewDidEndEditing(*view);
    }
    bool shouldChange(const Text& view, ns::Range range, const std::string& replacement)
    {
        auto delegate = target();
        return !delegate || !view || delegate->shouldChangeTextInRange(*view, range, replacement);
    }
    void didChange(const Text& view)
    {
        if (auto delegate = target(); delegate && view)
            delegate->textViewDidChange(*view);
    }
    void didChangeSelection(const Text& view)
    {
        if (auto delegate = target(); delegate && view)
            delegate->textViewDidChangeSelection(*view);
    }

    // Matches the runtime class name registered for the adapter below.
    std::string className() const override { return "UITextViewDelegateAdapter"; }
};

// Runs once during static initialisation of this file; the stored value only serves to run the
// registrations.
const bool kDescribed = [] {
    rt::describeProtocol("UITextViewDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("textViewShouldBeginEditing:", "B@:@")
            .optional("textViewShouldEndEditing:", "B@:@")
            .optional("textViewDidBeginEditing:", "v@:@")
            .optional("textViewDidEndEditing:", "v@:@")
            .optional("textView:shouldChangeTextInRange:replacementText:", "B@:@{_NSRange=QQ}@")
            .optional("textViewDidChange:", "v@:@")
            .optional("textViewDidChangeSelection:", "v@:@")
            .optional("textView:shouldInteractWithURL:inRange:", "B@:@@{_NSRange=QQ}")
            .optional("textView:shouldInteractWithTextAttachment:inRange:", "B@:@@{_NSRange=QQ}");
    });
    rt::describe<TextView>("UITextView", [](rt::ClassBuilder<TextView>& view) {
        // Binds the runtime "delegate" property to delegateObject and setDelegateObject, with weak
        // and nonatomic attributes.
        view.property<&TextView::delegateObject, &TextView::setDelegateObject>(
            "delegate", "T@\"<UITextViewDelegate>\",W,N");
    });
    // Registers each forwarding method under its selector name, so a runtime message sent to a
    // stored adapter reaches the C++ delegate it wraps.
    rt::describe<TextViewDelegateAdapter>(
        "UITextViewDelegateAdapter", [](rt::ClassBuilder<TextViewDelegateAdapter>& adapter) {
            const auto& names = selectors();
            adapter.method<&TextViewDelegateAdapter::shouldBegin>(names.shouldBegin.name());
            adapter.method<&TextViewDelegateAdapter::didBegin>(names.didBegin.name());
            adapter.method<&TextViewDelegateAdapter::shouldEnd>(names.shouldEnd.name());
            adapter.method<&TextViewDelegateAdapter::didEnd>(names.didEnd.name());
            adapter.method<&TextViewDelegateAdapter::shouldChange>(names.shouldChange.name());
            adapter.method<&TextViewDelegateAdapter::didChange>(names.didChange.name());
            adapter.method<&TextViewDelegateAdapter::didChangeSelection>(
                names.didChangeSelection.name());
            adapter.conformsTo("UITextViewDelegate");
        });
    return true;
}();

// Asks only when the stored object responds; no delegate or no response gives an empty optional,
// which counts as allowed.
bool delegateAllows(const rt::DelegateSlot& slot, rt::Selector question, TextView& view)
{
    return rt::askIfResponds<bool>(slot.get(), question, rt::idOf(view)).value_or(true);
}

// A link's place in the text, in UTF-8 bytes, with its address.
struct FoundLink {
    size_t begin = 0;
    size_t end = 0;
    std::string url;
};

// Only ASCII letters, digits and these marks count; every byte of a non-ASCII UTF-8 character
// fails, so an address stops there.
bool isAddressCharacter(char c)
{
    static constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
}

// Lowers only the ASCII capitals of text, so prefix must already be lowercase.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The addresses in the text. An address begins with a scheme or "www." at the start of a word
// and runs over the characters addresses carry; the punctuation that ends a sentence, and a
// closing bracket it did not open, stay outside.
std::vector<FoundLink> findLinks(const std::string& text)
{
    std::vector<FoundLink> links;
    size_t i = 0;
    while (i < text.size()) {
        std::string_view rest(text.data() + i, text.size() - i);
        bool wordStart = i == 0 || !isAddressCharacter(text[i - 1]);
        bool scheme = startsWithNoCase(rest, "http://") || startsWithNoCase(rest, "https://");
        bool www = startsWithNoCase(rest, "www.");
        if (!wordStart || !(scheme || www)) {
            ++i;
            continue;
        }
        // Extends greedily over address characters before any trimming.
        size_t end = i;
        while (end < text.size() && isAddressCharacter(text[end]))
            ++end;
        while (end > i) {
            char last = text[end - 1];
            std::string_view body(text.data() + i, end - i);
            bool unopened = last == ')' && std::count(body.begin(), body.end(), '(') <
                                               std::count(body.begin(), body.end(), ')');
            if (std::string_view(".,;:!?'").find(last) == std::string_view::npos && !unopened)
                break;
            --end;
        }
        std::string address = text.substr(i, end - i);
        size_t minimum = www ? 5 : address.find("//") + 3;
        if (address.size() >= minimum)
            links.push_back({i, end, www ? "http://" + address : address});
        // Scanning resumes after the link, so links never overlap; the max guarantees progress by
        // at least one byte.
        i = std::max(end, i + 1);
    }
    return links;
}

// The platform's link colour.
const Color kLinkColor = Color::rgb(0, 0.478, 1);

// The view that draws the text, as large as the content; the text view scrolls over it.
class TextContent : public View {
public:
    // Turned off so that touches are left to the text view, which starts editing or opens links.
    TextContent() { setUserInteractionEnabled(false); }

    // The layout drawn, with links coloured and underlined; its origin is at
    // (kLineFragmentPadding, 0).
    std::unique_ptr<cg::TextLayout> makeLayout() const
    {
        cg::TextLayoutOptions options;
        // The same width that layoutSubviews measures with, so the drawn lines match the height
        // given to this view.
        options.width = std::max(0.0, bounds().size.width - 2 * TextView::kLineFragmentPadding);
        options.alignment = alignment;
        if (links.empty())
            return std::make_unique<cg::TextLayout>(text, font, options);
        cg::AttributedString styled(text);
        const auto length = static_cast<int64_t>(ns::text::utf16Length(text));
        styled.setFont(cg::TextRange{0, length}, font);
        styled.setForegroundColor(cg::TextRange{0, length}, color);
        for (const FoundLink& link : links) {
            auto begin = static_cast<int64_t>(ns::text::utf16Length(text.substr(0, link.begin)));
            auto size = static_cast<int64_t>(
                ns::text::utf16Length(text.substr(link.begin, link.end - link.begin)));
            styled.setForegroundColor(cg::TextRange{begin, size}, kLinkColor);
            styled.setUnderlineStyle(cg::TextRange{begin, size}, cg::kUnderlineStyleSingle);
        }
        return std::make_unique<cg::TextLayout>(styled, options);
    }

    void drawRect(const Rect&) override
    {
        cg::Context* context = cg::currentContext();
        // Nothing is drawn without a current context or with empty text.
        if (!context || text.empty())
            return;
        auto layout = makeLayout();
        context->setFillColor(color);
        // Drawn at the padding offset that openLinkAt subtracts when it maps a touch back into the
        // layout.
        context->drawText(*layout, Point{TextView::kLineFragmentPadding, 0});
    }

    std::string className() const override { return "_UITextContainerView"; }

    // Copies of the text view's state, written only by TextView::textChanged; the links hold UTF-8
    // byte offsets.
    std::string text;
    Font font = Font::systemFont(12);
    Color color;
    TextAlignment alignment = TextAlignment::Left;
    std::vector<FoundLink> links;
};

} // namespace

TextView::TextView(const Rect& frame) : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
    // The content view must exist before textChanged, which casts m_textContent and writes through
    // it.
    auto content = std::make_shared<TextContent>();
    m_textContent = content;
    addSubview(content);
    textChanged();
}

void TextView::textChanged()
{
    // The cast holds because m_textContent is only ever set to the TextContent made in the
    // constructor.
    auto content = std::static_pointer_cast<TextContent>(m_textContent);
    content->text = m_text;
    content->font = m_font;
    content->color = m_textColor;
    content->alignment = m_alignment;
    // Links are found only while the view is not editable and the detector types compare equal to
    // Link; otherwise they are cleared, so a view that becomes editable stops colouring links.
    content->links = !m_editable && m_dataDetectorTypes == DataDetectorTypes::Link
                         ? findLinks(m_text)
                         : std::vector<FoundLink>();
    content->setNeedsDisplay();
    // Relayout is needed because the new text or font can change the content height.
    setNeedsLayout();
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
    // Puts the caret at the insertion point of the new text; neither the delegate nor the
    // notification centre hears of it.
    m_selectedRange = textediting::insertionPoint(m_text);
    textChanged();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    textChanged();
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    textChanged();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    textChanged();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    // resignFirstResponder still asks the delegate's should-end question, so the view can stay
    // first responder after editing is turned off.
    if (!editable && isFirstResponder())
        resignFirstResponder();
    textChanged();
}

void TextView::setDataDetectorTypes(DataDetectorTypes types)
{
    m_dataDetectorTypes = types;
    textChanged();
}

std::vector<TextViewLink> TextView::links() const
{
    std::vector<TextViewLink> found;
    // Reads the links cached in the content view, so they are exactly the ones drawn, and turns
    // their byte offsets into UTF-16 ranges.
    for (const FoundLink& link : std::static_pointer_cast<TextContent>(m_textContent)->links)
        found.push_back(
            {link.url,
             ns::Range{ns::text::utf16Length(m_text.substr(0, link.begin)),
                       ns::text::utf16Length(m_text.substr(link.begin, link.end - link.begin))}});
    return found;
}

bool TextView::openLinkAt(Point pointInText)
{
    auto content = std::static_pointer_cast<TextContent>(m_textContent);
    // Returns early so that no layout is built when there are no links.
    if (content->links.empty())
        return false;
    // The layout is rebuilt on each tap from the content view's current bounds.
    auto layout = content->makeLayout();
    auto index =
        layout->byteIndexAtPoint(Point{pointInText.x - kLineFragmentPadding, pointInText.y});
    if (!index)
        return false;
    for (const FoundLink& link : content->links) {
        // Byte ranges are half-open, and the first link that contains the index is opened.
        if (*index >= link.begin && *index < link.end) {
            Application::sharedApplication()->openURL(link.url);
            return true;
        }
    }
    return false;
}

void TextView::setTextContainerInset(const EdgeInsets& insets)
{
    m_textInset = insets;
    // Only the layout depends on the inset, so no redraw is requested.
    setNeedsLayout();
}

void TextView::setSelectedRange(ns::Range range)
{
    size_t length = ns::text::utf16Length(m_text);
    // Clamps into the text: with a length of 5, {7, 3} becomes {5, 0} and {3, 10} becomes {3, 2}.
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    m_selectedRange = range;
    // Sent on every call, even when the range is unchanged, and only if the stored delegate
    // responds.
    rt::sendIfResponds(m_delegate.get(), selectors().didChangeSelection, rt::idOf(*this));
}

std::shared_ptr<TextViewDelegate> TextView::delegate() const
{
    // Reads the C++ target back out of the adapter that setDelegate stored.
    return TextViewDelegateAdapter::targetOf(m_delegate.adapter());
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    // The same object also becomes the scroll view delegate; an expired delegate leaves that
    // empty.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    rt::Id adapter;
    // An expired delegate leaves the Id empty, which clears the stored delegate.
    if (!delegate.expired())
        adapter = std::make_shared<TextViewDelegateAdapter>(std::move(delegate));
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

void TextView::postNotification(const char* name)
{
    ns::NotificationCenter::defaultCenter().post(name, sharedView());
}

bool TextView::becomeFirstResponder()
{
    // Returns before asking the delegate, so should-begin is not asked again while the view is
    // already editing.
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (!delegateAllows(m_delegate, selectors().shouldBegin, *this))
        return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // A forced end of editing skips the should-end question, so the delegate cannot block it.
    if (!View::isForcingEndEditing()) {
        if (!delegateAllows(m_delegate, selectors().shouldEnd, *this))
            return false;
    }
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    // Holds a strong reference so the view outlives a delegate or observer that drops the last
    // other one.
    ViewRef keep = sharedView();
    // Set before the callbacks so the delegate and observers already see isEditing() as true.
    m_editing = true;
    rt::sendIfResponds(m_delegate.get(), selectors().didBegin, rt::idOf(*this));
    postNotification(kTextViewTextDidBeginEditingNotification);
}

void TextView::didResignFirstResponder()
{
    ViewRef keep = sharedView();
    m_editing = false;
    rt::sendIfResponds(m_delegate.get(), selectors().didEnd, rt::idOf(*this));
    postNotification(kTextViewTextDidEndEditingNotification);
}

bool TextView::replaceText(ns::Range range, const std::string& replacement)
{
    ViewRef keep = sharedView();
    // The delegate sees the UTF-16 range and the replacement before anything changes; no answer
    // counts as yes.
    if (!rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldChange, rt::idOf(*this), range,
                                 replacement)
             .value_or(true))
        return false;
    m_text = textediting::replaced(m_text, range, replacement);
    // Caret after the inserted text: replacing {1, 1} of "abc" with "xy" gives "axyc", and min(1,
    // 4) + 2 = 3 puts the caret after "xy"; the second min keeps it inside the text.
    size_t caret = std::min(range.location, ns::text::utf16Length(m_text)) +
                   ns::text::utf16Length(replacement);
    m_selectedRange = ns::Range{std::min(caret, ns::text::utf16Length(m_text)), 0};
    textChanged();
    // Lays out at once so the content size already fits the new text when did-change and the
    // notification go out.
    layoutIfNeeded();
    rt::sendIfResponds(m_delegate.get(), selectors().didChange, rt::idOf(*this));
    postNotification(kTextViewTextDidChangeNotification);
    return true;
}

void TextView::insertText(const std::string& text)
{
    // Empty input returns early, so the delegate is not asked about an edit that changes nothing.
    if (!m_editable || text.empty())
        return;
    replaceText(m_selectedRange, text);
}

void TextView::deleteBackward()
{
    if (!m_editable)
        return;
    // With a selection, the selection itself is deleted.
    if (m_selectedRange.length > 0) {
        replaceText(m_selectedRange, std::string());
        return;
    }
    // The text before the caret; at the start of the text there is nothing to delete.
    std::string before = ns::text::substring(m_text, ns::Range{0, m_selectedRange.location});
    if (before.empty())
        return;
    // Removes the range that textediting::lastCharacter gives for the text before the caret.
    replaceText(textediting::lastCharacter(before), std::string());
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    Rect b = bounds();
    // The width inside the left and right insets, clamped at 0.
    double width = std::max(0.0, b.size.width - m_textInset.left - m_textInset.right);
    cg::TextLayoutOptions options;
    options.width = std::max(0.0, width - 2 * kLineFragmentPadding);
    // Empty text still measures one line, so an empty view keeps room for the caret's line.
    double textHeight = m_text.empty() ? m_font.lineHeight()
                                       : cg::TextLayout(m_text, m_font, options).size().height;
    // Rounded up to whole points so the last line is not clipped.
    textHeight = std::ceil(textHeight);
    m_textContent->setFrame(Rect(m_textInset.left, m_textInset.top, width, textHeight));
    // With the default insets of 8 and a text height of 14.3, the height is rounded to 15 and the
    // content height is 31.
    setContentSize(Size{b.size.width, textHeight + m_textInset.top + m_textInset.bottom});
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The scroll view handles the touch first; then a tap starts editing, or on a non-editable
    // view opens the link under the first touch.
    ScrollView::touchesEnded(touches, event);
    if (m_editable && !isFirstResponder())
        becomeFirstResponder();
    else if (!m_editable && !touches.empty())
        openLinkAt(touches.front()->locationInView(m_textContent.get()));
}

std::string TextView::description() const
{
    std::string text = View::description();
    // Drops the closing '>' of the base description so the text can be appended before a new one.
    text.pop_back();
    return text + "; text = '" + m_text + "'>";
}

} // namespace ui
