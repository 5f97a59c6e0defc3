#pragma once

// A font: family, point size and bold or italic style. The system font draws Latin and Chinese
// alike, so no text of the app falls back to empty boxes; a named font that is not installed
// falls back to the system font in the style its name asks for.

#include <string>
#include <string_view>

namespace cg {

class Font {
public:
    /// The system font of the size.
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    /// A font by name, such as "Helvetica", "Helvetica-Bold" or "DejaVuSans-BoldOblique": the
    /// family before the last hyphen when it is installed, else the system font; a style part
    /// with Bold, Heavy, Black or Semibold makes it bold, one with Italic or Oblique italic.
    static Font withName(std::string_view name, double size);

    /// The name that withName turns back into this font (family without spaces, then the
    /// style: "WenQuanYiMicroHei-Bold").
    std::string fontName() const;
    const std::string& familyName() const { return m_family; }
    double pointSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    Font withSize(double size) const;

    /// Distance from the baseline to the top of the tallest glyphs, in points.
    double ascender() const;
    /// Distance from the baseline down to the lowest glyphs, negative as the platform gives it.
    double descender() const;
    /// The height of one line of text.
    double lineHeight() const;

    bool operator==(const Font&) const = default;

private:
    Font(std::string family, double size, bool bold, bool italic);

    std::string m_family;
    double m_size = 0;
    bool m_bold = false;
    bool m_italic = false;
};

} // namespace cg
