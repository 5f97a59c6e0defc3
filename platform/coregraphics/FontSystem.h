#pragma once

// The process's one pango font map over fontconfig, shared by every font and text layout.
// pango and fontconfig are not safe to call from two threads at once, so every call into them
// happens under lock(). The object itself is never destroyed (text objects released late in
// the exit still find its lock); at exit it drops its own references to the font map, so that
// pango's font caches are freed once the last layout goes. Internal to coregraphics.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "coregraphics/CairoHandles.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;

namespace cg {
class Font;
}

namespace cg::detail {

/// The family of the system font: it carries Latin and Chinese glyphs.
inline constexpr const char* kSystemFontFamily = "WenQuanYi Micro Hei";

class FontSystem {
public:
    static FontSystem& shared();

    /// Held around every pango and fontconfig call.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
    /// The measuring context (no hinting, so sizes scale exactly); call with the lock held.
    PangoContext* context();
    /// The installed family a font name's family part names (spaces and case ignored), or
    /// empty. Takes the lock itself.
    std::string installedFamily(std::string_view name);
    /// A pango description of the font, its own family first and the system family behind
    /// it for the glyphs it lacks.
    FontDescriptionPtr description(const Font& font) const;

    struct Metrics {
        double ascent = 0;
        double descent = 0;
    };
    /// Ascent and descent of the font in points; takes the lock itself.
    Metrics metrics(const Font& font);

    struct Passkey {};
    explicit FontSystem(Passkey);
    /// Drops the font map and context at exit (layouts still alive keep them until released).
    void releaseAtExit();

private:
    void ensureSystemFont();

    std::mutex m_mutex;
    GObjectPtr<PangoFontMap> m_fontMap;
    GObjectPtr<PangoContext> m_context;
    // Family names with spaces removed, lower case → installed family.
    std::map<std::string, std::string> m_families;
    std::map<std::string, Metrics> m_metrics;
};

} // namespace cg::detail
