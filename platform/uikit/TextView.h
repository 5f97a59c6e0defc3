#pragma once

// A text view: several lines of text that scroll, editable unless turned off. Its content size
// follows the wrapped text (inside an inset of 8 points above and below and a 5-point padding
// at the sides). Editing works as in the text field: a tap begins it, the keyboard comes up,
// typing asks the delegate's should-change question and reports did-change; the return key
// types a line break. A text view that is not editable can detect the links in its text: they
// are drawn in the link colour, underlined, and a tap on one opens its address through the
// application.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Text.h"
#include "runtime/DelegateSlot.h"
#include "uikit/ScrollView.h"
#include "uikit/TextField.h"

namespace ui {

class TextView;

/// What a text view detects in its text (the platform's values); only links are acted upon.
enum class DataDetectorTypes : unsigned { None = 0, Link = 1u << 1 };

/// A link found in a text view's text.
struct TextViewLink {
    /// The address opened by a tap ("http://" put before an address that starts with "www.").
    std::string url;
    /// Where it stands in the text, in UTF-16 units.
    ns::Range range;
};

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    /// Whether typing may replace the text in `range` (UTF-16 units) by `replacement`.
    virtual bool shouldChangeTextInRange(TextView&, ns::Range range, const std::string& replacement)
    {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

class TextView : public ScrollView {
public:
    static constexpr double kLineFragmentPadding = 5;

    explicit TextView(const Rect& frame = Rect());

    const std::string& text() const { return m_text; }
    /// Sets the text from code: no delegate question, no notification.
    void setText(std::string text);
    /// The system font of 12 points unless set.
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    /// None unless set; links are detected only while the view is not editable.
    DataDetectorTypes dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(DataDetectorTypes types);
    /// The links detected in the text, in order (none without link detection or while
    /// editable): runs of "http://", "https://" or "www." addresses up to a space or a character
    /// no address carries, without the punctuation that ends a sentence.
    std::vector<TextViewLink> links() const;
    EdgeInsets textContainerInset() const { return m_textInset; }
    void setTextContainerInset(const EdgeInsets& insets);
    /// The selection, in UTF-16 units; typing goes there (the end of the text unless set).
    ns::Range selectedRange() const { return m_selectedRange; }
    void setSelectedRange(ns::Range range);
    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    void setInputAccessoryView(std::shared_ptr<View> view)
    {
        m_inputAccessoryView = std::move(view);
    }
    std::shared_ptr<View> inputAccessoryView() const override { return m_inputAccessoryView; }

    /// Assigns a C++ delegate through the "setDelegate:" method of UITextView's table: the
    /// delegate lives in the class runtime's way (runtime/DelegateSlot.h), and its messages
    /// (protocol "UITextViewDelegate") go out once it responds. A C++ delegate is also the
    /// scroll view delegate, which hears the scrolling directly.
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<TextViewDelegate> delegate() const;
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }
    bool isEditing() const { return m_editing; }

    /// Replaces the text in the UTF-16 range as typing does; false when the delegate refuses.
    bool replaceText(ns::Range range, const std::string& replacement);

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool wantsKeyboard() const override { return m_editable; }
    bool hasText() const override { return !m_text.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    std::optional<std::string> automationText() const override { return text(); }
    std::string className() const override { return "UITextView"; }
    std::string description() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void textChanged();
    /// Opens the link under the touch's point, if any; true when one was opened.
    bool openLinkAt(Point pointInText);
    void postNotification(const char* name);

    std::string m_text;
    Font m_font = Font::systemFont(12);
    Color m_textColor = Color::blackColor();
    TextAlignment m_alignment = TextAlignment::Left;
    bool m_editable = true;
    bool m_selectable = true;
    DataDetectorTypes m_dataDetectorTypes = DataDetectorTypes::None;
    EdgeInsets m_textInset{8, 0, 8, 0};
    ns::Range m_selectedRange;
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    std::shared_ptr<View> m_inputAccessoryView;
    rt::DelegateSlot m_delegate;
    bool m_editing = false;
    std::shared_ptr<View> m_textContent;
};

} // namespace ui
