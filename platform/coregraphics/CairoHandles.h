#pragma once

// Owning handles for the cairo, pango, glib and fontconfig objects the drawing layer uses, so
// that every object is released on every path out of a function. Internal to coregraphics.

#include <memory>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <pango/pango.h>

#include "coregraphics/Bitmap.h"

namespace cg::detail {

struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

struct PangoDeleter {
    void operator()(PangoFontDescription* description) const
    {
        pango_font_description_free(description);
    }
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
    void operator()(PangoFontMetrics* metrics) const { pango_font_metrics_unref(metrics); }
    void operator()(PangoLayoutIter* iter) const { pango_layout_iter_free(iter); }
};

struct FontconfigDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

/// Any GObject (pango layouts, contexts, font maps, fonts), released with g_object_unref.
struct GObjectDeleter {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};

using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = SurfaceHandle;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter>;
using PathPtr = std::unique_ptr<cairo_path_t, CairoDeleter>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, CairoDeleter>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoDeleter>;
using AttrListPtr = std::unique_ptr<PangoAttrList, PangoDeleter>;
using FontMetricsPtr = std::unique_ptr<PangoFontMetrics, PangoDeleter>;
using LayoutIterPtr = std::unique_ptr<PangoLayoutIter, PangoDeleter>;
using FcPatternPtr = std::unique_ptr<FcPattern, FontconfigDeleter>;
using FcObjectSetPtr = std::unique_ptr<FcObjectSet, FontconfigDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FontconfigDeleter>;
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

/// Takes a reference of its own to a surface.
inline SurfacePtr retain(cairo_surface_t* surface)
{
    return SurfacePtr(cairo_surface_reference(surface));
}

} // namespace cg::detail
