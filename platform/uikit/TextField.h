#pragma once

// A text field: one line of editable text with a placeholder, a border style, keyboard traits
// and secure entry. A tap makes it the first responder, which begins editing (the delegate may
// refuse) and brings up the keyboard with the field's input accessory view. Typed text goes
// through the delegate's should-change question (ranges in UTF-16 units) and is reported with
// the editing-changed event and the did-change notification; the return key asks the delegate
// and sends editing-did-end-on-exit (which also ends editing when some target listens).

#include <memory>
#include <optional>
#include <string>

#include "foundation/Text.h"
#include "runtime/DelegateSlot.h"
#include "uikit/Control.h"

namespace ui {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

/// The platform's keyboard kinds.
enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
    Twitter = 9,
    WebSearch = 10,
};
enum class ReturnKeyType {
    Default = 0,
    Go = 1,
    Google = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9,
    EmergencyCall = 10,
};
enum class TextAutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class TextAutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    /// Whether typing may replace the characters in `range` (UTF-16 units) by `replacement`.
    virtual bool shouldChangeCharactersInRange(TextField&, ns::Range range,
                                               const std::string& replacement)
    {
        (void)range;
        (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = Rect());

    const std::string& text() const { return m_text; }
    /// Sets the text from code: no delegate question, no event.
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style);
    const ImageRef& background() const { return m_background; }
    void setBackground(ImageRef image);
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBeginEditing = clears; }
    TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode mode) { m_clearButtonMode = mode; }

    KeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(KeyboardType type) { m_keyboardType = type; }
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    TextAutocapitalizationType autocapitalizationType() const { return m_autocapitalization; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { m_autocapitalization = type; }
    TextAutocorrectionType autocorrectionType() const { return m_autocorrection; }
    void setAutocorrectionType(TextAutocorrectionType type) { m_autocorrection = type; }
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKey; }
    void setEnablesReturnKeyAutomatically(bool enables) { m_enablesReturnKey = enables; }
    void setInputAccessoryView(std::shared_ptr<View> view)
    {
        m_inputAccessoryView = std::move(view);
    }
    std::shared_ptr<View> inputAccessoryView() const override { return m_inputAccessoryView; }

    /// Assigns a C++ delegate through the "setDelegate:" method of UITextField's table: the
    /// delegate lives in the class runtime's way (runtime/DelegateSlot.h), and its messages
    /// (protocol "UITextFieldDelegate") go out once it responds.
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<TextFieldDelegate> delegate() const;
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }
    bool isEditing() const { return m_editing; }

    /// Replaces the characters in the UTF-16 range as typing does: asks the delegate, then
    /// sends editing-changed and posts the did-change notification. False when refused.
    bool replaceCharacters(ns::Range range, const std::string& replacement);
    /// What the clear button does: asks the delegate, empties the field.
    bool clear();

    // Responder and text input.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool wantsKeyboard() const override { return true; }
    bool hasText() const override { return !m_text.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    virtual Rect borderRectForBounds(const Rect& bounds) const;
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    void drawRect(const Rect& rect) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    std::optional<std::string> automationText() const override { return text(); }
    std::string className() const override { return "UITextField"; }
    std::string description() const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    void postNotification(const char* name);
    /// What is shown: the text, or one bullet a character for secure entry.
    std::string shownText() const;

    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::blackColor();
    TextAlignment m_alignment = TextAlignment::Left;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    ImageRef m_background;
    bool m_clearsOnBeginEditing = false;
    TextFieldViewMode m_clearButtonMode = TextFieldViewMode::Never;
    KeyboardType m_keyboardType = KeyboardType::Default;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    bool m_secure = false;
    TextAutocapitalizationType m_autocapitalization = TextAutocapitalizationType::Sentences;
    TextAutocorrectionType m_autocorrection = TextAutocorrectionType::Default;
    bool m_enablesReturnKey = false;
    std::shared_ptr<View> m_inputAccessoryView;
    rt::DelegateSlot m_delegate;
    bool m_editing = false;
};

} // namespace ui
