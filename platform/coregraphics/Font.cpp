/*
 * Builds fonts from a family, size and bold and italic flags, and answers their metrics. withName
 * splits a "Family-Style" name into a family and style flags, resolves the family through
 * FontSystem and falls back to the system family when it is not installed. While FixedTextMetrics
 * are in force, ascender, descender and line height come from them instead of FontSystem.
 */
#include "coregraphics/Font.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "coregraphics/FixedTextMetrics.h"
#include "coregraphics/FontSystem.h"

namespace cg {

namespace {

// The platform gives a font of size 0 its default size.
constexpr double kDefaultFontSize = 12;

double usableSize(double size)
{
    // Zero, negative, NaN and infinite sizes all become 12, so withSize(0) yields a 12-point font.
    return size > 0 && std::isfinite(size) ? size : kDefaultFontSize;
}

// A substring test, so a style such as "extrabold" also counts as bold.
bool containsWord(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

} // namespace

Font::Font(std::string family, double size, bool bold, bool italic)
    : m_family(std::move(family)), m_size(usableSize(size)), m_bold(bold), m_italic(italic)
{}

Font Font::systemFont(double size)
{
    return Font(detail::kSystemFontFamily, size, false, false);
}

Font Font::boldSystemFont(double size)
{
    return Font(detail::kSystemFontFamily, size, true, false);
}

Font Font::italicSystemFont(double size)
{
    return Font(detail::kSystemFontFamily, size, false, true);
}

Font Font::withName(std::string_view name, double size)
{
    std::string_view family = name;
    std::string style;
    // Splits at the last hyphen: "Serif-BoldItalic" gives family "Serif" and style "bolditalic",
    // so both bold and italic are set.
    size_t hyphen = name.rfind('-');
    if (hyphen != std::string_view::npos) {
        family = name.substr(0, hyphen);
        for (char c : name.substr(hyphen + 1))
            style += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    bool bold = containsWord(style, "bold") || containsWord(style, "heavy") ||
                containsWord(style, "black") || containsWord(style, "semibold");
    bool italic = containsWord(style, "italic") || containsWord(style, "oblique");
    // An empty answer means no installed family matched.
    std::string installed = detail::FontSystem::shared().installedFamily(family);
    if (installed.empty() && hyphen != std::string_view::npos) {
        // A hyphen inside a family name ("Noto-Sans"): try the whole name, plain style.
        installed = detail::FontSystem::shared().installedFamily(name);
        if (!installed.empty())
            bold = italic = false;
    }
    // An unknown family falls back to the system family but keeps the parsed bold and italic.
    return Font(installed.empty() ? std::string(detail::kSystemFontFamily) : installed, size, bold,
                italic);
}

std::string Font::fontName() const
{
    std::string name;
    // Spaces are dropped, so a bold "Noto Sans" is named "NotoSans-Bold".
    for (char c : m_family) {
        if (c != ' ')
            name += c;
    }
    if (m_bold && m_italic)
        return name + "-BoldItalic";
    if (m_bold)
        return name + "-Bold";
    if (m_italic)
        return name + "-Italic";
    return name;
}

Font Font::withSize(double size) const
{
    return Font(m_family, size, m_bold, m_italic);
}

double Font::ascender() const
{
    if (auto fixed = detail::fixedTextMetrics())
        return fixed->ascent;
    return detail::FontSystem::shared().metrics(*this).ascent;
}

double Font::descender() const
{
    if (auto fixed = detail::fixedTextMetrics())
        return -fixed->descent;
    // The descent is negated, so it lies below the baseline: a fixed descent of 5 gives -5.
    return -detail::FontSystem::shared().metrics(*this).descent;
}

double Font::lineHeight() const
{
    if (auto fixed = detail::fixedTextMetrics())
        return fixed->ascent + fixed->descent;
    // The line height is ascent plus descent, with no leading added.
    detail::FontSystem::Metrics metrics = detail::FontSystem::shared().metrics(*this);
    return metrics.ascent + metrics.descent;
}

} // namespace cg
