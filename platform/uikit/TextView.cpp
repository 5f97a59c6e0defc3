#include "uikit/TextView.h"

#include <cmath>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/NotificationCenter.h"
#include "uikit/Event.h"
#include "uikit/TextEditing.h"

namespace ui {

namespace {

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
    if (auto delegate = m_delegate.lock())
        delegate->textViewDidChangeSelection(*this);
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    m_delegate = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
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
    if (auto delegate = m_delegate.lock(); delegate && !delegate->textViewShouldBeginEditing(*this))
        return false;
    return ScrollView::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!View::isForcingEndEditing()) {
        if (auto delegate = m_delegate.lock();
            delegate && !delegate->textViewShouldEndEditing(*this))
            return false;
    }
    return ScrollView::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    ViewRef keep = sharedView();
    m_editing = true;
    if (auto delegate = m_delegate.lock())
        delegate->textViewDidBeginEditing(*this);
    postNotification(kTextViewTextDidBeginEditingNotification);
}

void TextView::didResignFirstResponder()
{
    ViewRef keep = sharedView();
    m_editing = false;
    if (auto delegate = m_delegate.lock())
        delegate->textViewDidEndEditing(*this);
    postNotification(kTextViewTextDidEndEditingNotification);
}

bool TextView::replaceText(ns::Range range, const std::string& replacement)
{
    ViewRef keep = sharedView();
    if (auto delegate = m_delegate.lock();
        delegate && !delegate->shouldChangeTextInRange(*this, range, replacement))
        return false;
    m_text = textediting::replaced(m_text, range, replacement);
    size_t caret = std::min(range.location, ns::text::utf16Length(m_text)) +
                   ns::text::utf16Length(replacement);
    m_selectedRange = ns::Range{std::min(caret, ns::text::utf16Length(m_text)), 0};
    textChanged();
    layoutIfNeeded();
    if (auto delegate = m_delegate.lock())
        delegate->textViewDidChange(*this);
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
