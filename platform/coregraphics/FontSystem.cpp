#include "coregraphics/FontSystem.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

#include <pango/pangocairo.h>

#include "coregraphics/Font.h"
#include "foundation/Log.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace cg::detail {

namespace {

// Where Debian's fonts-wqy-microhei puts the font, for a fontconfig set-up that misses it.
constexpr const char* kSystemFontFiles[] = {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};

std::string familyKey(std::string_view family)
{
    std::string key;
    for (char c : family) {
        if (c != ' ' && c != '-' && c != '_')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

bool hasFamily(const char* family)
{
    FcPatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    FcFontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
    return fonts && fonts->nfont > 0;
}

// Holds an object for the whole process without ever destroying it.
template <class T> class NoDestructor {
public:
    template <class... Arguments> explicit NoDestructor(Arguments&&... arguments)
    {
        std::construct_at(&m_value, std::forward<Arguments>(arguments)...);
    }
    ~NoDestructor() {}
    T& get() { return m_value; }

private:
    union {
        T m_value;
    };
};

struct ReleaseAtExit {
    ~ReleaseAtExit() { FontSystem::shared().releaseAtExit(); }
};

} // namespace

FontSystem& FontSystem::shared()
{
    static NoDestructor<FontSystem> system{Passkey()};
    // Destroyed at exit before the statics made earlier; layouts those still hold keep the
    // font map alive until they are released.
    static ReleaseAtExit releaseAtExit;
    return system.get();
}

FontSystem::FontSystem(Passkey)
{
    // fontconfig parses its configuration once and keeps it for the life of the process,
    // holding it in a way LeakSanitizer cannot trace; those allocations are not leaks.
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler configurationIsPermanent;
#endif
    FcInit();
    ensureSystemFont();
}

void FontSystem::releaseAtExit()
{
    auto guard = lock();
    m_context.reset();
    m_fontMap.reset();
}

PangoContext* FontSystem::context()
{
    if (m_context)
        return m_context.get();
    m_fontMap.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
    m_context.reset(pango_font_map_create_context(m_fontMap.get()));
    // Unhinted outlines and metrics: a text measures the same at every scale, and a bitmap at
    // scale 2 shows exactly the layout of scale 1.
    FontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m_context.get(), options.get());
    pango_cairo_context_set_resolution(m_context.get(), 72);
    pango_context_set_round_glyph_positions(m_context.get(), FALSE);
    pango_context_set_language(m_context.get(), pango_language_from_string("zh-cn"));
    return m_context.get();
}

void FontSystem::ensureSystemFont()
{
    if (hasFamily(kSystemFontFamily))
        return;
    for (const char* file : kSystemFontFiles)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
    if (!hasFamily(kSystemFontFamily))
        ns::log(std::string("cg: the font \"") + kSystemFontFamily +
                "\" (package fonts-wqy-microhei) is not installed; Chinese text cannot be drawn");
}

std::string FontSystem::installedFamily(std::string_view name)
{
    auto guard = lock();
    if (m_families.empty()) {
        FcPatternPtr pattern(FcPatternCreate());
        FcObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
        FcFontSetPtr fonts(FcFontList(nullptr, pattern.get(), objects.get()));
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            for (int n = 0;
                 FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                std::string value(reinterpret_cast<const char*>(family));
                m_families.emplace(familyKey(value), value);
            }
        }
    }
    auto found = m_families.find(familyKey(name));
    return found == m_families.end() ? std::string() : found->second;
}

FontDescriptionPtr FontSystem::description(const Font& font) const
{
    FontDescriptionPtr description(pango_font_description_new());
    std::string families = font.familyName();
    if (families != kSystemFontFamily)
        families += std::string(",") + kSystemFontFamily;
    pango_font_description_set_family(description.get(), families.c_str());
    pango_font_description_set_weight(description.get(),
                                      font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description.get(),
                                     font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Absolute sizes: one point is one unit of user space, whatever the resolution.
    pango_font_description_set_absolute_size(description.get(), font.pointSize() * PANGO_SCALE);
    return description;
}

FontSystem::Metrics FontSystem::metrics(const Font& font)
{
    auto guard = lock();
    std::string key = font.fontName() + "@" + std::to_string(font.pointSize());
    auto found = m_metrics.find(key);
    if (found != m_metrics.end())
        return found->second;
    FontDescriptionPtr description = this->description(font);
    PangoContext* measuring = context();
    GObjectPtr<PangoFont> loaded(
        pango_font_map_load_font(m_fontMap.get(), measuring, description.get()));
    Metrics metrics;
    if (loaded) {
        FontMetricsPtr fontMetrics(pango_font_get_metrics(loaded.get(), nullptr));
        metrics.ascent = pango_font_metrics_get_ascent(fontMetrics.get()) / double(PANGO_SCALE);
        metrics.descent = pango_font_metrics_get_descent(fontMetrics.get()) / double(PANGO_SCALE);
    }
    m_metrics.emplace(key, metrics);
    return metrics;
}

} // namespace cg::detail

#if defined(__SANITIZE_THREAD__)
// pango matches fonts on helper threads of its own ("[pango] FcFontSetMatch") and hands the
// results over with glib's futex-based locks, which ThreadSanitizer cannot see; every text
// layout would otherwise report races inside pango and fontconfig. Our own calls into them are
// serialised by FontSystem::lock(). Read only by ThreadSanitizer builds, from every program
// that draws text.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\n"
           "race:libfontconfig.so\n";
}
#endif
