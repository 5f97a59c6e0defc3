#include "uikit/TextView.h"

#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/NotificationCenter.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/Event.h"
#include "uikit/TextEditing.h"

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

    bool shouldBegin(const Text& view)
    {
        auto delegate = target();
        return !delegate || !view || delegate->textViewShouldBeginEditing(*view);
    }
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

    std::string className() const override { return "UITextViewDelegateAdapter"; }
};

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
        view.property<&TextView::delegateObject, &TextView::setDelegateObject>(
            "delegate", "T@\"<UITextViewDelegate>\",W,N");
    });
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

bool delegateAllows(const rt::DelegateSlot& slot, rt::Selector question, TextView& view)
{
    return rt::askIfResponds<bool>(slot.get(), question, rt::idOf(view)).value_or(true);
}

// The view that draws the text, as large as the content; the text view scrolls over it.
class TextContent : public View {
public:
    TextContent() { setUserInteractionEnabled(false); }

    void drawRect(const Rect&) override
    {
        cg::Context* context = cg::currentContext();
        if (!context || text.empty())
            return;
        cg::TextLayoutOptions options;
        options.width = std::max(0.0, bounds().size.width - 2 * TextView::kLineFragmentPadding);
        options.alignment = alignment;
        cg::TextLayout layout(text, font, options);
        context->setFillColor(color);
        context->drawText(layout, Point{TextView::kLineFragmentPadding, 0});
    }

    std::string className() const override { return "_UITextContainerView"; }

    std::string text;
    Font font = Font::systemFont(12);
    Color color;
    TextAlignment alignment = TextAlignment::Left;
};

} // namespace

TextView::TextView(const Rect& frame) : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
    auto content = std::make_shared<TextContent>();
    m_textContent = content;
    addSubview(content);
    textChanged();
}

void TextView::textChanged()
{
    auto content = std::static_pointer_cast<TextContent>(m_textContent);
    content->text = m_text;
    content->font = m_font;
    content->color = m_textColor;
    content->alignment = m_alignment;
    content->setNeedsDisplay();
    setNeedsLayout();
}

void TextView::setText(std::string text)
{
    m_text = std::move(text);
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
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& insets)
{
    m_textInset = insets;
    setNeedsLayout();
}

void TextView::setSelectedRange(ns::Range range)
{
    size_t length = ns::text::utf16Length(m_text);
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    m_selectedRange = range;
    rt::sendIfResponds(m_delegate.get(), selectors().didChangeSelection, rt::idOf(*this));
}

std::shared_ptr<TextViewDelegate> TextView::delegate() const
{
    return TextViewDelegateAdapter::targetOf(m_delegate.adapter());
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    rt::Id adapter;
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
    if (!View::isForcingEndEditing()) {
        if (!delegateAllows(m_delegate, selectors().shouldEnd, *this))
            return false;
    }
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    ViewRef keep = sharedView();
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
    if (!rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldChange, rt::idOf(*this), range,
                                 replacement)
             .value_or(true))
        return false;
    m_text = textediting::replaced(m_text, range, replacement);
    size_t caret = std::min(range.location, ns::text::utf16Length(m_text)) +
                   ns::text::utf16Length(replacement);
    m_selectedRange = ns::Range{std::min(caret, ns::text::utf16Length(m_text)), 0};
    textChanged();
    layoutIfNeeded();
    rt::sendIfResponds(m_delegate.get(), selectors().didChange, rt::idOf(*this));
    postNotification(kTextViewTextDidChangeNotification);
    return true;
}

void TextView::insertText(const std::string& text)
{
    if (!m_editable || text.empty())
        return;
    replaceText(m_selectedRange, text);
}

void TextView::deleteBackward()
{
    if (!m_editable)
        return;
    if (m_selectedRange.length > 0) {
        replaceText(m_selectedRange, std::string());
        return;
    }
    std::string before = ns::text::substring(m_text, ns::Range{0, m_selectedRange.location});
    if (before.empty())
        return;
    replaceText(textediting::lastCharacter(before), std::string());
}

void TextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    Rect b = bounds();
    double width = std::max(0.0, b.size.width - m_textInset.left - m_textInset.right);
    cg::TextLayoutOptions options;
    options.width = std::max(0.0, width - 2 * kLineFragmentPadding);
    double textHeight = m_text.empty() ? m_font.lineHeight()
                                       : cg::TextLayout(m_text, m_font, options).size().height;
    textHeight = std::ceil(textHeight);
    m_textContent->setFrame(Rect(m_textInset.left, m_textInset.top, width, textHeight));
    setContentSize(Size{b.size.width, textHeight + m_textInset.top + m_textInset.bottom});
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    ScrollView::touchesEnded(touches, event);
    if (m_editable && !isFirstResponder())
        becomeFirstResponder();
}

std::string TextView::description() const
{
    std::string text = View::description();
    text.pop_back();
    return text + "; text = '" + m_text + "'>";
}

} // namespace ui
