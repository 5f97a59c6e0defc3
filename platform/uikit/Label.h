#pragma once

// A label: read-only text in one font and colour, aligned, on one line or several, truncated or
// wrapped by its line-break mode, vertically centred in its bounds. An attributed text styles
// runs of its own (colours, fonts, underlines); what it leaves unstyled takes the label's font
// and colour. It takes no touches by default and redraws when its bounds change.

#include <optional>
#include <string>

#include "coregraphics/AttributedString.h"
#include "uikit/View.h"

namespace ui {

class Label : public View {
public:
    explicit Label(const Rect& frame = Rect());

    const std::string& text() const { return m_text; }
    /// Sets the plain text (dropping an attributed one).
    void setText(std::string text);
    const std::optional<cg::AttributedString>& attributedText() const { return m_attributedText; }
    /// Sets the styled text; text() becomes its characters. None keeps the text, unstyled.
    void setAttributedText(std::optional<cg::AttributedString> text);
    /// The system font of 17 points unless set.
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    /// 1 unless set; 0 for as many lines as the text needs.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    const std::optional<Color>& shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset);
    /// On one line: shrink the font down to the minimum until the text fits the width.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);

    /// Where the text goes within the bounds with at most `lines` lines (0: any), before
    /// vertical centring.
    virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
    /// Draws the text into the rectangle of the current context, vertically centred.
    virtual void drawTextInRect(const Rect& rect);
    void drawRect(const Rect& rect) override;
    /// The text's size in the font: on one line for a one-line label, else wrapped within the
    /// width (when above 0); rounded up to whole points.
    Size sizeThatFits(Size size) const override;

    /// The text; the accessibility label when there is none.
    std::optional<std::string> automationText() const override;
    std::string className() const override { return "UILabel"; }
    std::string description() const override;

    /// Adds the text, font, colours, alignment, lines and shadow ("UILabel").
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(ns::KeyedUnarchiver& coder) override;

protected:
    /// The font the text is drawn in within `width` (smaller when shrinking to fit).
    Font fittedFont(double width) const;

private:
    void changed();
    /// The attributed text with the label's font and colour under its own styles.
    cg::AttributedString styledText(const Font& font, const Color& color) const;
    cg::TextLayout makeLayout(const cg::TextLayoutOptions& options, const Font& font,
                              const Color& color) const;

    std::string m_text;
    std::optional<cg::AttributedString> m_attributedText;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::blackColor();
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted = false;
    bool m_enabled = true;
    TextAlignment m_alignment = TextAlignment::Left;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    std::optional<Color> m_shadowColor;
    Size m_shadowOffset{0, -1};
    bool m_adjustsFontSize = false;
    double m_minimumFontSize = 0;
    double m_minimumScaleFactor = 0;
};

} // namespace ui
