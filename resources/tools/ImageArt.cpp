/*
 * Draws every picture of the image catalog from the row's art string. The art is split at colons
 * into a kind and its arguments, and the kinds table gives each kind its argument rules and its
 * drawing function. problem checks an art string against those rules. draw runs the kind's
 * function on a Canvas that carries the file's size, skin palette, arguments and words, inside a
 * saved graphics state. render makes an image context at the file's size and scale, paints JPEGs
 * on white, draws, and lays a dark film over pressed twins; many kinds share a second table of
 * small pictograms drawn in fractions of a square box.
 */
#include "resources/tools/ImageArt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "coregraphics/Bitmap.h"
#include "coregraphics/Color.h"
#include "coregraphics/Context.h"
#include "coregraphics/Font.h"
#include "coregraphics/Gradient.h"
#include "coregraphics/Image.h"
#include "coregraphics/Path.h"
#include "coregraphics/StringDrawing.h"
#include "coregraphics/TextLayout.h"
#include "resources/tools/ImageCatalog.h"

namespace resources {

namespace {

using cg::Color;
using cg::Context;
using cg::Path;
using cg::Point;
using cg::Rect;
using cg::Size;

constexpr double kPi = std::numbers::pi;

// Components arrive as 0 to 255 and are divided by 255, while alpha is already 0 to 1: rgb(255,
// 51, 0) is (1, 0.2, 0).
Color rgb(int red, int green, int blue, double alpha = 1)
{
    return Color::rgb(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

Color mix(const Color& from, const Color& to, double amount)
{
    // Both colours are read as RGB components, then each channel moves the fraction amount of the
    // way from one colour to the other.
    double r1, g1, b1, a1, r2, g2, b2, a2;
    from.getRed(&r1, &g1, &b1, &a1);
    to.getRed(&r2, &g2, &b2, &a2);
    auto at = [amount](double a, double b) { return a + (b - a) * amount; };
    // Alpha comes from `from` alone, so mixing towards opaque white or black never changes a
    // colour's transparency. With amount 0.25, red (1, 0, 0) mixed with white gives (1, 0.25,
    // 0.25).
    return Color::rgb(at(r1, r2), at(g1, g2), at(b1, b2), a1);
}

Color lighter(const Color& colour, double amount)
{
    // amount is the share of white: 0 leaves the colour as it is and 1 gives white.
    return mix(colour, Color::whiteColor(), amount);
}

Color darker(const Color& colour, double amount)
{
    // amount is the share of black, as in lighter.
    return mix(colour, Color::blackColor(), amount);
}

// The colours a skin draws in: the day types and bars of its look.
struct Palette {
    // The colour of bleeding days; the art tokens "blood" and "accent" both resolve to it.
    Color blood;
    // The ovulation days' colour, art token "ovu".
    Color ovulation;
    // The safe days' colour, art token "safe".
    Color safe;
    // The page colour behind content, used by the "paper" texture and the skin previews.
    Color background;
    // Top and bottom ends of the navigation bar's vertical gradient.
    Color barTop;
    Color barBottom;
    // The one-point rule drawn along the bar's foot.
    Color barLine;
    // Ink on bars (art token "bartext"), also used for the makeup confirm button's tick.
    Color barText;
    // Top and bottom ends of the tab bar's gradient.
    Color tabTop;
    Color tabBottom;
    // Fill of the selected tab's button, "button:tabselect".
    Color tabSelect;
    // Colour of a tab's symbol and name.
    Color tabInk;
};

const Palette& paletteOf(Skin skin)
{
    // Values run in field order, from blood first to tabInk last.
    static const Palette classic{rgb(243, 99, 0),    rgb(247, 235, 0),   rgb(184, 208, 0),
                                 rgb(249, 247, 247), rgb(255, 255, 255), rgb(236, 236, 236),
                                 rgb(196, 196, 196), rgb(64, 64, 64),    rgb(74, 74, 74),
                                 rgb(34, 34, 34),    rgb(243, 99, 0),    rgb(64, 64, 64)};
    static const Palette makeup{rgb(245, 41, 149),  rgb(248, 229, 56),  rgb(169, 207, 76),
                                rgb(253, 236, 244), rgb(250, 116, 186), rgb(236, 58, 150),
                                rgb(196, 28, 112),  rgb(255, 255, 255), rgb(250, 124, 190),
                                rgb(226, 50, 142),  rgb(164, 14, 92),   rgb(255, 255, 255)};
    // Any skin other than Makeup draws in the classic palette.
    return skin == Skin::Makeup ? makeup : classic;
}

std::vector<std::string> splitArt(std::string_view art)
{
    // Splits at every colon and keeps empty parts. "disc:green:cross" gives three parts and "a::b"
    // gives "a", "" and "b". An empty string gives one empty part, so parts[0] always exists.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = art.find(':', start);
        // At the last part end is npos, and substr with npos takes the rest of the string.
        parts.emplace_back(art.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<Color> colourNamed(std::string_view token, const Palette& palette)
{
    // Named colours that are the same in every skin.
    static const std::map<std::string_view, Color> fixed = {
        {"green", rgb(104, 180, 48)},  {"grey", rgb(158, 158, 158)}, {"orange", rgb(243, 130, 30)},
        {"blue", rgb(58, 140, 215)},   {"red", rgb(230, 64, 60)},    {"pink", rgb(236, 72, 145)},
        {"purple", rgb(140, 92, 190)}, {"dark", rgb(64, 64, 64)},    {"white", rgb(255, 255, 255)},
    };
    // Palette tokens are tried first, so they take the current skin's colour; fixed names and hex
    // come after.
    if (token == "accent" || token == "blood")
        return palette.blood;
    if (token == "ovu")
        return palette.ovulation;
    if (token == "safe")
        return palette.safe;
    if (token == "bartext")
        return palette.barText;
    if (auto found = fixed.find(token); found != fixed.end())
        return found->second;
    // Only "#" followed by exactly six hex digits is accepted. "#12345" fails on length, and
    // from_chars must consume all six digits.
    if (token.size() == 7 && token[0] == '#') {
        unsigned value = 0;
        auto [end, error] = std::from_chars(token.data() + 1, token.data() + 7, value, 16);
        // The value is split into bytes from the top: "#102030" gives red 16, green 32 and blue
        // 48.
        if (error == std::errc() && end == token.data() + 7)
            return rgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    // Anything else is no colour: Canvas::colour turns it into grey, while ImageArt::problem
    // reports it.
    return std::nullopt;
}

// What one drawing gets: the context, the picture's size, its skin's colours, the art's
// arguments after the kind, and the words in the picture's language.
struct Canvas {
    // Borrowed from the caller for the length of one drawing.
    Context& context;
    // The picture's size in points.
    Size size;
    const Palette& palette;
    Skin skin;
    // The art's colon-separated parts after the kind, in order.
    std::vector<std::string> args;
    // The row's words for the picture's language, empty when the row has none.
    std::string words;

    // Bounds always start at the origin of the picture's point space.
    Rect bounds() const { return Rect(0, 0, size.width, size.height); }
    // The shorter edge, by which the round and square kinds size themselves.
    double side() const { return std::min(size.width, size.height); }
    const std::string& arg(size_t index) const
    {
        // A missing argument reads as one shared empty string, so kinds can test optional
        // arguments without bounds checks.
        static const std::string none;
        return index < args.size() ? args[index] : none;
    }
    Color colour(size_t index) const
    {
        // A missing or unknown token draws grey instead of failing.
        return colourNamed(arg(index), palette).value_or(Color::grayColor());
    }
};

// MARK: Painting helpers

void fill(Context& context, const Path& path, const Color& colour)
{
    context.setFillColor(colour);
    // beginPath drops whatever path the context held, so only this path is filled.
    context.beginPath();
    context.addPath(path);
    context.fillPath();
}

void stroke(Context& context, const Path& path, const Color& colour, double width)
{
    context.setStrokeColor(colour);
    // Width, cap and join are set on every call and are not restored, so they stay on the context
    // afterwards. Any dash set earlier also applies to this stroke.
    context.setLineWidth(width);
    context.setLineCap(Context::LineCap::Round);
    context.setLineJoin(Context::LineJoin::Round);
    context.beginPath();
    context.addPath(path);
    context.strokePath();
}

void fillGradient(Context& context, const Path& path, const Color& top, const Color& bottom,
                  const Rect& rect)
{
    // The clip is confined to this save and restore, so the gradient paints only inside the path
    // and later drawing is not clipped.
    context.saveGState();
    context.beginPath();
    context.addPath(path);
    context.clip();
    cg::Gradient gradient({top, bottom});
    // The gradient always runs straight down from rect's top edge to its bottom edge, whatever the
    // path's own shape.
    context.drawLinearGradient(gradient, Point{rect.minX(), rect.minY()},
                               Point{rect.minX(), rect.maxY()}, 0);
    context.restoreGState();
}

Rect centredSquare(const Rect& rect, double side)
{
    // A 40 x 20 rect with side 10 gives the square at (15, 5), 10 points on a side.
    return Rect(rect.midX() - side / 2, rect.midY() - side / 2, side, side);
}

Path circle(Point centre, double radius)
{
    // The ellipse inscribed in the square 2 x radius wide around the centre.
    return Path::ellipse(Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
}

// The largest bold (or regular) system font size up to `largest` at which the text, wrapped
// at the box's width, fits the box.
cg::Font fittingFont(std::string_view text, Size box, double largest, bool bold = true)
{
    // Sizes are tried downwards in half-point steps: starting from 17 that is 17, 16.5 and so on
    // down to 6.5. Each size is measured at the box's width with an unbounded height, so the
    // wrapped height is what gets compared with the box.
    for (double size = largest; size > 6; size -= 0.5) {
        cg::Font font = bold ? cg::Font::boldSystemFont(size) : cg::Font::systemFont(size);
        Size needed =
            cg::sizeWithFont(text, font, Size{box.width, 1e6}, cg::LineBreakMode::WordWrap);
        if (needed.width <= box.width && needed.height <= box.height)
            return font;
    }
    // When no size above 6 fits, the text is drawn at 6 points even if it overflows the box.
    return bold ? cg::Font::boldSystemFont(6) : cg::Font::systemFont(6);
}

// Draws the text centred in the box, as large as fits up to `largest`.
void drawWords(Context& context, std::string_view text, const Rect& box, const Color& colour,
               double largest, bool bold = true)
{
    // Empty text draws nothing; drawTitleAndBody relies on this for words without a second line.
    if (text.empty())
        return;
    cg::Font font = fittingFont(text, box.size, largest, bold);
    // The text is measured again with the chosen font so its block can be centred vertically.
    Size needed = cg::sizeWithFont(text, font, Size{box.width(), 1e6}, cg::LineBreakMode::WordWrap);
    // The block is centred on the box's height. A block taller than the box, at the 6-point floor,
    // spills out equally above and below.
    Rect placed(box.minX(), box.minY() + (box.height() - needed.height) / 2, box.width(),
                needed.height);
    context.setFillColor(colour);
    cg::drawText(context, text, placed, font, cg::LineBreakMode::WordWrap,
                 cg::TextAlignment::Center);
}

// MARK: Symbols
//
// Small pictograms drawn in a square box: `ink` is the symbol's colour, `paper` the colour
// beneath it (for holes and details).

struct Pen {
    Context& context;
    Rect box;
    Color ink;
    Color paper;

    // Maps fractions of the box to points: in a 20-point box at (10, 10), at(0.5, 0.25) is (20,
    // 15).
    Point at(double x, double y) const
    {
        return Point{box.minX() + x * box.width(), box.minY() + y * box.height()};
    }
    // Lengths scale by the width alone, so symbols assume a square box.
    double unit(double fraction) const { return fraction * box.width(); }
    // The base stroke width is a tenth of the box and never below one point, so an 18-point box
    // strokes at 1.8.
    double line() const { return std::max(1.0, box.width() * 0.1); }

    void polygon(std::initializer_list<std::pair<double, double>> points, bool filled = true,
                 std::optional<Color> colour = std::nullopt) const
    {
        Path path;
        bool first = true;
        // The first point starts the path, and each later point draws a line to it.
        for (auto [x, y] : points) {
            if (first)
                path.moveTo(at(x, y));
            else
                path.lineTo(at(x, y));
            first = false;
        }
        // A filled polygon is closed first. An open one is stroked at 1.3 times the base line,
        // which is how two-point polygons draw the plain strokes of cross, plus and the others.
        if (filled) {
            path.closeSubpath();
            fill(context, path, colour.value_or(ink));
        } else {
            stroke(context, path, colour.value_or(ink), line() * 1.3);
        }
    }
    void dot(double x, double y, double radius, std::optional<Color> colour = std::nullopt) const
    {
        // Centre and radius are fractions of the box: a radius of 0.2 in a 20-point box is 4
        // points.
        fill(context, circle(at(x, y), unit(radius)), colour.value_or(ink));
    }
    void ring(double x, double y, double radius, double width) const
    {
        // The width, unlike the radius, is in points; callers pass multiples of line().
        stroke(context, circle(at(x, y), unit(radius)), ink, width);
    }
    void rect(double x, double y, double w, double h, double radius,
              std::optional<Color> colour = std::nullopt) const
    {
        // Origin, size and corner radius are all fractions of the box, and a radius of 0 gives
        // sharp corners.
        Rect r(at(x, y), Size{unit(w), unit(h)});
        fill(context, radius > 0 ? Path::roundedRect(r, unit(radius)) : Path::rect(r),
             colour.value_or(ink));
    }
};

using SymbolDrawing = void (*)(const Pen&);

void heartPath(Path& path, const Pen& pen)
{
    // Starting from the bottom tip, four curves draw the left lobe up to the notch at (0.5, 0.32)
    // and the right lobe back down to the tip. The path is only built here; callers fill it.
    path.moveTo(pen.at(0.5, 0.84));
    path.curveTo(pen.at(0.08, 0.56), pen.at(0.1, 0.18), pen.at(0.32, 0.18));
    path.curveTo(pen.at(0.42, 0.18), pen.at(0.48, 0.25), pen.at(0.5, 0.32));
    path.curveTo(pen.at(0.52, 0.25), pen.at(0.58, 0.18), pen.at(0.68, 0.18));
    path.curveTo(pen.at(0.9, 0.18), pen.at(0.92, 0.56), pen.at(0.5, 0.84));
    path.closeSubpath();
}

void dropPath(Path& path, const Pen& pen, double x, double y, double scale)
{
    // The drop sits in a square of side scale, a fraction of the box, whose top-left corner is at
    // (x, y). p maps the drop's own 0-to-1 coordinates into that square.
    auto p = [&](double fx, double fy) { return pen.at(x + fx * scale, y + fy * scale); };
    // The first control point repeats the tip, so the two sides meet at a point at the top.
    path.moveTo(p(0.5, 0.08));
    path.curveTo(p(0.5, 0.08), p(0.82, 0.48), p(0.82, 0.62));
    path.curveTo(p(0.82, 0.8), p(0.68, 0.92), p(0.5, 0.92));
    path.curveTo(p(0.32, 0.92), p(0.18, 0.8), p(0.18, 0.62));
    path.curveTo(p(0.18, 0.48), p(0.5, 0.08), p(0.5, 0.08));
    path.closeSubpath();
}

void starPath(Path& path, const Pen& pen, double outer, double inner)
{
    // Ten vertices alternate between the outer and inner radius every 36 degrees, starting
    // straight up at -π/2; vertex 1 lies on the inner radius at -54 degrees.
    for (int i = 0; i < 10; ++i) {
        double angle = -kPi / 2 + i * kPi / 5;
        double radius = i % 2 == 0 ? outer : inner;
        // The centre is 0.54 down the box instead of 0.5, which sets the star slightly low in its
        // box.
        Point point = pen.at(0.5 + radius * std::cos(angle), 0.54 + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
}

const std::map<std::string_view, SymbolDrawing>& symbols()
{
    // A table of captureless lambdas, each converting to a plain function pointer. The keys view
    // string literals, which live for the whole program.
    static const std::map<std::string_view, SymbolDrawing> table = {
        {"back",
         [](const Pen& p) {
             // Open two- and three-point polygons are strokes (see Pen::polygon); this one is a
             // left chevron.
             p.polygon({{0.62, 0.2}, {0.32, 0.5}, {0.62, 0.8}}, false);
         }},
        {"cross",
         [](const Pen& p) {
             p.polygon({{0.26, 0.26}, {0.74, 0.74}}, false);
             p.polygon({{0.74, 0.26}, {0.26, 0.74}}, false);
         }},
        {"check",
         [](const Pen& p) {
             p.polygon({{0.2, 0.52}, {0.42, 0.74}, {0.8, 0.28}}, false);
         }},
        {"plus",
         [](const Pen& p) {
             p.polygon({{0.5, 0.22}, {0.5, 0.78}}, false);
             p.polygon({{0.22, 0.5}, {0.78, 0.5}}, false);
         }},
        {"minus",
         [](const Pen& p) {
             p.polygon({{0.22, 0.5}, {0.78, 0.5}}, false);
         }},
        {"dot", [](const Pen& p) { p.dot(0.5, 0.5, 0.2); }},
        {"question",
         [](const Pen& p) {
             Path path;
             // An arc around the upper centre and a line down to the stem's end, stroked as one
             // path, with the dot added below.
             path.addArc(p.at(0.5, 0.36), p.unit(0.17), kPi, 2.5 * kPi, false);
             path.lineTo(p.at(0.5, 0.62));
             stroke(p.context, path, p.ink, p.line() * 1.2);
             p.dot(0.5, 0.8, 0.07);
         }},
        {"exclaim",
         [](const Pen& p) {
             p.polygon({{0.5, 0.2}, {0.5, 0.58}}, false);
             p.dot(0.5, 0.78, 0.08);
         }},
        {"info",
         [](const Pen& p) {
             p.dot(0.5, 0.24, 0.08);
             p.polygon({{0.5, 0.44}, {0.5, 0.8}}, false);
         }},
        {"bell",
         [](const Pen& p) {
             Path path;
             path.moveTo(p.at(0.18, 0.72));
             path.lineTo(p.at(0.82, 0.72));
             path.lineTo(p.at(0.74, 0.6));
             path.lineTo(p.at(0.72, 0.42));
             path.curveTo(p.at(0.72, 0.25), p.at(0.6, 0.18), p.at(0.5, 0.18));
             path.curveTo(p.at(0.4, 0.18), p.at(0.28, 0.25), p.at(0.28, 0.42));
             path.lineTo(p.at(0.26, 0.6));
             path.closeSubpath();
             fill(p.context, path, p.ink);
             p.dot(0.5, 0.8, 0.08);
         }},
        {"pencil",
         [](const Pen& p) {
             // A filled five-sided slant running up from the tip at the lower left.
             p.polygon({{0.2, 0.8}, {0.25, 0.62}, {0.64, 0.23}, {0.77, 0.36}, {0.38, 0.75}});
         }},
        {"chart",
         [](const Pen& p) {
             p.rect(0.2, 0.55, 0.15, 0.27, 0.02);
             p.rect(0.43, 0.36, 0.15, 0.46, 0.02);
             p.rect(0.66, 0.18, 0.15, 0.64, 0.02);
         }},
        {"calendar",
         [](const Pen& p) {
             // An outlined body with a filled header band across its top, two stroked rings above
             // it and two rows of three dots.
             stroke(p.context,
                    Path::roundedRect(Rect(p.at(0.18, 0.24), Size{p.unit(0.64), p.unit(0.58)}),
                                      p.unit(0.06)),
                    p.ink, p.line());
             p.rect(0.18, 0.24, 0.64, 0.14, 0);
             p.polygon({{0.36, 0.14}, {0.36, 0.28}}, false);
             p.polygon({{0.64, 0.14}, {0.64, 0.28}}, false);
             for (double y : {0.5, 0.66})
                 for (double x : {0.32, 0.5, 0.68})
                     p.dot(x, y, 0.045);
         }},
        {"heart",
         [](const Pen& p) {
             Path path;
             heartPath(path, p);
             fill(p.context, path, p.ink);
         }},
        {"shield",
         [](const Pen& p) {
             Path path;
             path.moveTo(p.at(0.5, 0.14));
             path.lineTo(p.at(0.82, 0.26));
             path.curveTo(p.at(0.82, 0.56), p.at(0.7, 0.76), p.at(0.5, 0.88));
             path.curveTo(p.at(0.3, 0.76), p.at(0.18, 0.56), p.at(0.18, 0.26));
             path.closeSubpath();
             fill(p.context, path, p.ink);
         }},
        {"pill",
         [](const Pen& p) {
             // The CTM is moved to the box centre and turned -45 degrees, so the capsule is built
             // lying flat around the origin and appears on the diagonal.
             p.context.saveGState();
             Point centre = p.at(0.5, 0.5);
             p.context.translateCTM(centre.x, centre.y);
             p.context.rotateCTM(-kPi / 4);
             double length = p.unit(0.76);
             double thickness = p.unit(0.32);
             Rect body(-length / 2, -thickness / 2, length, thickness);
             fill(p.context, Path::roundedRect(body, thickness / 2), p.ink);
             // The right half is rounded only on its right corners and repainted 45% lighter, so
             // the capsule shows two colours.
             fill(p.context,
                  Path::roundedRect(Rect(0, -thickness / 2, length / 2, thickness),
                                    cg::kRectCornerTopRight | cg::kRectCornerBottomRight,
                                    Size{thickness / 2, thickness / 2}),
                  lighter(p.ink, 0.45));
             // Brings back the unturned CTM before anything else is drawn.
             p.context.restoreGState();
         }},
        {"bolt",
         [](const Pen& p) {
             p.polygon({{0.58, 0.1},
                        {0.26, 0.56},
                        {0.47, 0.56},
                        {0.4, 0.9},
                        {0.76, 0.42},
                        {0.54, 0.42},
                        {0.62, 0.1}});
         }},
        {"drop",
         [](const Pen& p) {
             Path path;
             dropPath(path, p, 0.12, 0.1, 0.76);
             fill(p.context, path, p.ink);
         }},
        {"drops",
         [](const Pen& p) {
             Path path;
             // Three drops of slightly different sizes are joined into one path and filled once.
             dropPath(path, p, 0.08, 0.06, 0.46);
             dropPath(path, p, 0.5, 0.26, 0.42);
             dropPath(path, p, 0.18, 0.5, 0.4);
             fill(p.context, path, p.ink);
         }},
        {"dots",
         [](const Pen& p) {
             p.dot(0.34, 0.34, 0.11);
             p.dot(0.68, 0.4, 0.08);
             p.dot(0.44, 0.67, 0.12);
             p.dot(0.72, 0.72, 0.07);
         }},
        {"knot",
         [](const Pen& p) {
             p.ring(0.5, 0.42, 0.2, p.line() * 1.2);
             p.polygon({{0.36, 0.56}, {0.26, 0.82}}, false);
             p.polygon({{0.64, 0.56}, {0.74, 0.82}}, false);
         }},
        {"snow",
         [](const Pen& p) {
             // Three strokes through the centre, 60 degrees apart, each 0.68 of the box long.
             for (int i = 0; i < 3; ++i) {
                 double angle = i * kPi / 3;
                 double dx = 0.34 * std::cos(angle);
                 double dy = 0.34 * std::sin(angle);
                 p.polygon({{0.5 - dx, 0.5 - dy}, {0.5 + dx, 0.5 + dy}}, false);
             }
             p.dot(0.5, 0.5, 0.08);
         }},
        {"ring", [](const Pen& p) { p.ring(0.5, 0.5, 0.27, p.line() * 1.5); }},
        {"moon",
         [](const Pen& p) {
             Path path;
             path.moveTo(p.at(0.6, 0.16));
             path.curveTo(p.at(0.28, 0.2), p.at(0.18, 0.5), p.at(0.28, 0.7));
             path.curveTo(p.at(0.36, 0.84), p.at(0.56, 0.88), p.at(0.74, 0.78));
             path.curveTo(p.at(0.48, 0.74), p.at(0.36, 0.48), p.at(0.6, 0.16));
             path.closeSubpath();
             fill(p.context, path, p.ink);
         }},
        {"waves",
         [](const Pen& p) {
             for (double y : {0.34, 0.5, 0.66}) {
                 Path path;
                 path.moveTo(p.at(0.2, y));
                 path.curveTo(p.at(0.33, y - 0.09), p.at(0.37, y + 0.09), p.at(0.5, y));
                 path.curveTo(p.at(0.63, y - 0.09), p.at(0.67, y + 0.09), p.at(0.8, y));
                 stroke(p.context, path, p.ink, p.line());
             }
         }},
        {"swirl",
         [](const Pen& p) {
             Path path;
             // Half-circles alternate between two centres 0.06 apart, with radii growing by 0.06,
             // so each half starts where the one before ended and together they form a spiral.
             path.addArc(p.at(0.5, 0.5), p.unit(0.06), 0, kPi, false);
             path.addArc(p.at(0.56, 0.5), p.unit(0.12), kPi, 2 * kPi, false);
             path.addArc(p.at(0.5, 0.5), p.unit(0.18), 0, kPi, false);
             path.addArc(p.at(0.56, 0.5), p.unit(0.24), kPi, 2 * kPi, false);
             stroke(p.context, path, p.ink, p.line());
         }},
        {"eye",
         [](const Pen& p) {
             Path path;
             path.moveTo(p.at(0.14, 0.5));
             path.curveTo(p.at(0.34, 0.2), p.at(0.66, 0.2), p.at(0.86, 0.5));
             path.curveTo(p.at(0.66, 0.8), p.at(0.34, 0.8), p.at(0.14, 0.5));
             path.closeSubpath();
             stroke(p.context, path, p.ink, p.line());
             p.dot(0.5, 0.5, 0.12);
         }},
        {"palette",
         [](const Pen& p) {
             p.dot(0.5, 0.5, 0.34);
             // Paper-coloured dots punch the paint holes into the disc.
             p.dot(0.36, 0.36, 0.055, p.paper);
             p.dot(0.54, 0.28, 0.055, p.paper);
             p.dot(0.7, 0.4, 0.055, p.paper);
             p.dot(0.36, 0.58, 0.055, p.paper);
             p.dot(0.6, 0.66, 0.08, p.paper);
         }},
        {"clock",
         [](const Pen& p) {
             p.ring(0.5, 0.5, 0.32, p.line());
             p.polygon({{0.5, 0.5}, {0.5, 0.3}}, false);
             p.polygon({{0.5, 0.5}, {0.64, 0.58}}, false);
         }},
        {"home",
         [](const Pen& p) {
             p.polygon({{0.5, 0.14}, {0.88, 0.48}, {0.12, 0.48}});
             p.rect(0.24, 0.46, 0.52, 0.38, 0);
             p.rect(0.43, 0.6, 0.14, 0.24, 0, p.paper);
         }},
        {"grid",
         [](const Pen& p) {
             for (double y : {0.16, 0.54})
                 for (double x : {0.16, 0.54})
                     p.rect(x, y, 0.3, 0.3, 0.07);
         }},
        {"cloud",
         [](const Pen& p) {
             p.dot(0.36, 0.56, 0.17);
             p.dot(0.55, 0.44, 0.22);
             p.dot(0.7, 0.6, 0.14);
             p.rect(0.26, 0.56, 0.5, 0.18, 0.05);
         }},
        {"book",
         [](const Pen& p) {
             p.polygon({{0.48, 0.28}, {0.14, 0.22}, {0.14, 0.76}, {0.48, 0.82}});
             p.polygon({{0.52, 0.28}, {0.86, 0.22}, {0.86, 0.76}, {0.52, 0.82}});
         }},
        {"news",
         [](const Pen& p) {
             p.rect(0.2, 0.16, 0.6, 0.68, 0.05);
             p.rect(0.28, 0.26, 0.44, 0.1, 0, p.paper);
             for (double y : {0.46, 0.58, 0.7})
                 p.rect(0.28, y, 0.44, 0.05, 0, p.paper);
         }},
        {"speech",
         [](const Pen& p) {
             p.rect(0.14, 0.18, 0.72, 0.48, 0.14);
             p.polygon({{0.3, 0.6}, {0.26, 0.84}, {0.5, 0.64}});
         }},
        {"star",
         [](const Pen& p) {
             Path path;
             starPath(path, p, 0.38, 0.16);
             fill(p.context, path, p.ink);
         }},
        {"egg",
         [](const Pen& p) {
             Path path;
             path.moveTo(p.at(0.5, 0.14));
             path.curveTo(p.at(0.72, 0.14), p.at(0.8, 0.5), p.at(0.8, 0.6));
             path.curveTo(p.at(0.8, 0.78), p.at(0.66, 0.88), p.at(0.5, 0.88));
             path.curveTo(p.at(0.34, 0.88), p.at(0.2, 0.78), p.at(0.2, 0.6));
             path.curveTo(p.at(0.2, 0.5), p.at(0.28, 0.14), p.at(0.5, 0.14));
             path.closeSubpath();
             fill(p.context, path, p.ink);
             p.dot(0.58, 0.62, 0.08, p.paper);
         }},
        {"globe",
         [](const Pen& p) {
             p.ring(0.5, 0.5, 0.34, p.line());
             stroke(p.context,
                    Path::ellipse(Rect(p.at(0.36, 0.16), Size{p.unit(0.28), p.unit(0.68)})), p.ink,
                    p.line() * 0.8);
             p.polygon({{0.16, 0.5}, {0.84, 0.5}}, false);
         }},
        {"person",
         [](const Pen& p) {
             p.dot(0.5, 0.32, 0.15);
             Path path;
             path.moveTo(p.at(0.2, 0.86));
             path.curveTo(p.at(0.2, 0.6), p.at(0.36, 0.52), p.at(0.5, 0.52));
             path.curveTo(p.at(0.64, 0.52), p.at(0.8, 0.6), p.at(0.8, 0.86));
             path.closeSubpath();
             fill(p.context, path, p.ink);
         }},
        {"gear",
         [](const Pen& p) {
             Path path;
             // 32 vertices 11.25 degrees apart. (i / 2) % 2 switches between the outer and inner
             // radius every two vertices, which gives 8 flat-topped teeth.
             for (int i = 0; i < 32; ++i) {
                 double angle = i * kPi / 16;
                 double radius = (i / 2) % 2 == 0 ? 0.38 : 0.29;
                 Point point = p.at(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
                 if (i == 0)
                     path.moveTo(point);
                 else
                     path.lineTo(point);
             }
             path.closeSubpath();
             fill(p.context, path, p.ink);
             // The paper-coloured hub hole.
             p.dot(0.5, 0.5, 0.12, p.paper);
         }},
        {"share",
         [](const Pen& p) {
             p.polygon({{0.72, 0.26}, {0.3, 0.5}, {0.72, 0.74}}, false);
             p.dot(0.3, 0.5, 0.12);
             p.dot(0.72, 0.26, 0.12);
             p.dot(0.72, 0.74, 0.12);
         }},
        {"mic",
         [](const Pen& p) {
             p.rect(0.38, 0.12, 0.24, 0.44, 0.12);
             Path cup;
             cup.addArc(p.at(0.5, 0.42), p.unit(0.22), 0, kPi, false);
             stroke(p.context, cup, p.ink, p.line());
             p.polygon({{0.5, 0.66}, {0.5, 0.82}}, false);
             p.polygon({{0.36, 0.84}, {0.64, 0.84}}, false);
         }},
        {"envelope",
         [](const Pen& p) {
             p.rect(0.14, 0.26, 0.72, 0.5, 0.05);
             // The flap is stroked in the paper colour across the filled body.
             p.polygon({{0.16, 0.28}, {0.5, 0.56}, {0.84, 0.28}}, false, p.paper);
         }},
        {"phone",
         [](const Pen& p) {
             p.rect(0.3, 0.12, 0.4, 0.76, 0.07);
             p.rect(0.35, 0.2, 0.3, 0.5, 0, p.paper);
             p.dot(0.5, 0.79, 0.04, p.paper);
         }},
        {"lock",
         [](const Pen& p) {
             Path shackle;
             shackle.addArc(p.at(0.5, 0.42), p.unit(0.16), kPi, 2 * kPi, false);
             stroke(p.context, shackle, p.ink, p.line() * 1.2);
             p.rect(0.24, 0.42, 0.52, 0.42, 0.06);
             p.dot(0.5, 0.6, 0.06, p.paper);
         }},
        {"badge-check",
         [](const Pen& p) {
             p.dot(0.5, 0.5, 0.46);
             // A second pen swaps the colours, so the tick is stroked in white over the ink-filled
             // disc.
             Pen white{p.context, p.box, Color::whiteColor(), p.ink};
             white.polygon({{0.28, 0.52}, {0.44, 0.68}, {0.74, 0.34}}, false);
         }},
        {"picture",
         [](const Pen& p) {
             // Mountains as one filled polygon, with a sun dot beside them.
             p.polygon({{0.12, 0.8}, {0.4, 0.42}, {0.6, 0.66}, {0.7, 0.54}, {0.9, 0.8}});
             p.dot(0.72, 0.3, 0.09);
         }},
    };
    return table;
}

void drawSymbol(Context& context, std::string_view name, const Rect& box, const Color& ink,
                const Color& paper)
{
    // A name missing from the table draws nothing; ImageArt::problem rejects such names in its
    // checks.
    auto found = symbols().find(name);
    if (found == symbols().end())
        return;
    Pen pen{context, box, ink, paper};
    // The state is saved around the symbol so its stroke and fill settings and any transform do
    // not leak into the kind that called it.
    context.saveGState();
    found->second(pen);
    context.restoreGState();
}

// MARK: Kinds

void drawTexture(Canvas& c)
{
    Context& g = c.context;
    // Any style other than paper, stripes or segment draws the soft texture.
    const std::string& style = c.arg(0);
    Rect all = c.bounds();
    if (style == "paper") {
        // Faint diagonal lines whose spacing divides the tile, so the tiles join seamlessly.
        g.setFillColor(c.palette.background);
        g.fillRect(all);
        // A faint pink on the makeup skin, an even fainter black on the classic one.
        Color line = c.skin == Skin::Makeup ? rgb(245, 41, 149, 0.07) : rgb(0, 0, 0, 0.025);
        // Lines start a tile's height to the left, so their 45-degree runs also cover the left
        // corner. Each line rises from the foot at offset to the top at offset plus the height.
        for (double offset = -all.height(); offset < all.width(); offset += 10) {
            Path path;
            path.moveTo(Point{offset, all.height()});
            path.lineTo(Point{offset + all.height(), 0});
            stroke(g, path, line, 1);
        }
    } else if (style == "stripes") {
        g.setFillColor(rgb(246, 244, 241));
        g.fillRect(all);
        for (double offset = -all.height(); offset < all.width(); offset += 10) {
            Path path;
            path.moveTo(Point{offset, all.height()});
            path.lineTo(Point{offset + all.height(), 0});
            stroke(g, path, rgb(255, 255, 255, 0.9), 3);
        }
    } else if (style == "segment") {
        fillGradient(g, Path::rect(all), rgb(252, 250, 246), rgb(232, 226, 218), all);
        g.setFillColor(rgb(200, 190, 180));
        // A one-point rule along the foot.
        g.fillRect(Rect(0, all.height() - 1, all.width(), 1));
    } else { // soft
        fillGradient(g, Path::rect(all), rgb(255, 240, 246), rgb(253, 226, 214), all);
        for (int i = 0; i < 6; ++i) {
            // A fixed scatter: positions wrap with fmod and radii cycle through 18, 27 and 36. For
            // i = 2, x is 218 and y is 326, each reduced modulo the tile's size.
            double x = std::fmod(47.0 * i * i + 30, all.width());
            double y = std::fmod(83.0 * i + 40 * i * i, all.height());
            fill(g, circle(Point{x, y}, 18 + 9 * (i % 3)), rgb(255, 255, 255, 0.35));
        }
    }
}

void drawBar(Canvas& c)
{
    Context& g = c.context;
    Rect all = c.bounds();
    // Any argument other than "tabbar" draws the navigation bar.
    if (c.arg(0) == "tabbar") {
        fillGradient(g, Path::rect(all), c.palette.tabTop, c.palette.tabBottom, all);
        g.setFillColor(rgb(255, 255, 255, 0.18));
        // A one-point highlight along the top.
        g.fillRect(Rect(0, 0, all.width(), 1));
    } else {
        fillGradient(g, Path::rect(all), c.palette.barTop, c.palette.barBottom, all);
        g.setFillColor(c.palette.barLine);
        g.fillRect(Rect(0, all.height() - 1, all.width(), 1));
    }
}

void drawShade(Canvas& c)
{
    Context& g = c.context;
    Rect all = c.bounds();
    const std::string& direction = c.arg(0);
    if (direction == "glow") {
        // A soft light from the clock's middle and a blush of the skin's colour at the foot.
        cg::Gradient light({rgb(255, 255, 255, 0.45), rgb(255, 255, 255, 0)});
        // The light is centred 150 points down the middle and fades out over 200 points.
        g.drawRadialGradient(light, Point{all.midX(), 150}, 0, Point{all.midX(), 150}, 200, 0);
        Color blush = c.palette.blood.withAlpha(0.16);
        // The blush runs from clear at the top to 16% of the bleeding colour at the foot.
        fillGradient(g, Path::rect(all), blush.withAlpha(0), blush, all);
        return;
    }
    Color dark = rgb(0, 0, 0, 0.28);
    Color clear = rgb(0, 0, 0, 0);
    // "down" is dark at the top and fades to clear; "up" is the reverse.
    if (direction == "down")
        fillGradient(g, Path::rect(all), dark, clear, all);
    else
        fillGradient(g, Path::rect(all), clear, dark, all);
}

Color buttonBase(Canvas& c, const std::string& token)
{
    // The tab-select token takes its palette colour; any other token is read as a colour, and an
    // unknown one gives grey.
    if (token == "tabselect")
        return c.palette.tabSelect;
    return c.colour(0);
}

void drawRoundedButton(Canvas& c, double radius)
{
    Context& g = c.context;
    const std::string& token = c.arg(0);
    // The half-point inset keeps the centred one-point outline inside the picture.
    Rect body = c.bounds().inset(0.5, 0.5);
    // The selected-tab button sits further in, 3 points at the sides and 4 at the top and bottom.
    if (token == "tabselect")
        body = c.bounds().inset(3, 4);
    Path shape = Path::roundedRect(body, radius);
    if (token == "barbutton") {
        // The makeup bars get a translucent white button, the classic bars a light grey gradient.
        if (c.skin == Skin::Makeup) {
            fill(g, shape, rgb(255, 255, 255, 0.28));
            stroke(g, shape, rgb(255, 255, 255, 0.75), 1);
        } else {
            fillGradient(g, shape, rgb(255, 255, 255), rgb(234, 234, 234), body);
            stroke(g, shape, rgb(188, 188, 188), 1);
        }
        return;
    }
    if (token == "start" || token == "end") {
        // "start" outlines in the bleeding colour and "end" in the safe colour.
        Color tint = token == "start" ? c.palette.blood : c.palette.safe;
        fillGradient(g, shape, rgb(255, 255, 255, 0.96), rgb(244, 242, 242, 0.96), body);
        stroke(g, shape, tint, c.skin == Skin::Makeup ? 2.5 : 1.5);
        if (c.skin == Skin::Makeup) {
            // The makeup skin insets the title; a drop of the day type's colour fills the inset.
            double side = std::min(22.0, body.height() * 0.4);
            // The drop is at most 22 points, or 40% of the body's height when that is smaller, and
            // sits 12 points from the left edge.
            drawSymbol(g, "drop", Rect(12, body.midY() - side / 2, side, side), tint, tint);
        }
        return;
    }
    // "white" takes a fixed light base, and every other token goes through buttonBase.
    Color base = token == "white" ? rgb(246, 246, 246) : buttonBase(c, token);
    // The top end is lighter than the base, 60% of the way to white for "white" and 22% otherwise.
    // The outline is darker, by 20% or 18%.
    fillGradient(g, shape, lighter(base, token == "white" ? 0.6 : 0.22), base, body);
    stroke(g, shape, darker(base, token == "white" ? 0.2 : 0.18), 1);
    // A thin highlight under the top edge.
    if (body.height() > 12) {
        // Only bodies taller than 12 points get the highlight. It is cut back by 0.6 of the radius
        // at each end, keeping it clear of the rounded corners.
        Rect gloss = body.inset(radius * 0.6, 0);
        g.setFillColor(rgb(255, 255, 255, 0.35));
        g.fillRect(Rect(gloss.minX(), body.minY() + 1.5, gloss.width(), 1));
    }
}

void drawButton(Canvas& c)
{
    double height = c.size.height;
    // Corners are a fifth of the height, kept between 3 and 14: a 50-point button gets 10, an
    // 88-point one 14 and a 10-point one 3.
    drawRoundedButton(c, std::clamp(height * 0.2, 3.0, 14.0));
}

void drawPill(Canvas& c)
{
    // Half the height less the half-point inset rounds the body fully: a 30-point pill has a
    // 29-point body and a radius of 14.5.
    drawRoundedButton(c, c.size.height / 2 - 0.5);
}

void drawPanel(Canvas& c)
{
    Context& g = c.context;
    Rect body = c.bounds().inset(1, 1);
    // The corner is 12% of the shorter side, kept between 4 and 10.
    double radius = std::clamp(c.side() * 0.12, 4.0, 10.0);
    Path shape = Path::roundedRect(body, radius);
    if (c.arg(0) == "dark") {
        fill(g, shape, rgb(30, 30, 30, 0.88));
        stroke(g, shape, rgb(255, 255, 255, 0.5), 1);
    } else {
        fill(g, shape, Color::whiteColor());
        stroke(g, shape, rgb(206, 206, 206), 1.2);
    }
}

void drawBox(Canvas& c)
{
    // The box sits in the middle of its touch area; the check mark goes in at (18, 18).
    Rect box(9, 9, c.size.width - 17, c.size.height - 17);
    // In a 44-point picture the box spans 9 to 36, 27 points on a side, with 4-point corners.
    Path shape = Path::roundedRect(box, 4);
    fillGradient(c.context, shape, rgb(255, 255, 255), rgb(238, 238, 238), box);
    stroke(c.context, shape, rgb(150, 150, 150), 1.5);
}

void drawBubble(Canvas& c)
{
    Context& g = c.context;
    // Any side other than "right" puts the tail on the left.
    bool right = c.arg(0) == "right";
    Color colour = c.colour(1);
    double w = c.size.width;
    // The body leaves 9 points on the tail's side and 1 point on the other.
    Rect body =
        right ? Rect(1, 1, w - 10, c.size.height - 2) : Rect(9, 1, w - 10, c.size.height - 2);
    Path shape = Path::roundedRect(body, 12);
    if (right) {
        // The tail is a separate triangle in the same path. It spans 14 to 26 points down, with
        // its tip 1 point from the edge.
        shape.moveTo(Point{w - 10, 14});
        shape.lineTo(Point{w - 1, 20});
        shape.lineTo(Point{w - 10, 26});
    } else {
        shape.moveTo(Point{10, 14});
        shape.lineTo(Point{1, 20});
        shape.lineTo(Point{10, 26});
    }
    shape.closeSubpath();
    fill(g, shape, colour);
    // Only the body is outlined, so the tail has no outline.
    stroke(g, Path::roundedRect(body, 12), darker(colour, 0.2), 1);
}

void drawDisc(Canvas& c)
{
    Context& g = c.context;
    Color base = c.colour(0);
    double side = c.side();
    // Pictures over 14 points are inset by one point and outlined; smaller ones are inset by half
    // a point and get no outline.
    Rect disc = centredSquare(c.bounds(), side).inset(side > 14 ? 1 : 0.5, side > 14 ? 1 : 0.5);
    Path shape = Path::ellipse(disc);
    fillGradient(g, shape, lighter(base, 0.2), base, disc);
    if (side > 14)
        stroke(g, shape, darker(base, 0.15), 1);
    // The optional symbol fills the middle 60% of the disc, in white, with the disc's colour as
    // paper.
    if (!c.arg(1).empty())
        drawSymbol(g, c.arg(1), disc.inset(disc.width() * 0.2, disc.width() * 0.2),
                   Color::whiteColor(), base);
}

// The square a "symbol" picture draws its symbol in: most of the picture's shorter side.
Rect symbolBox(Size size)
{
    // For 48 x 44 the box is 44 x 0.86 = 37.84 points on a side, centred.
    return centredSquare(Rect(0, 0, size.width, size.height),
                         std::min(size.width, size.height) * 0.86);
}

void drawSymbolKind(Canvas& c)
{
    // The paper is transparent, so holes in the symbol show whatever lies behind the picture.
    drawSymbol(c.context, c.arg(0), symbolBox(c.size), c.colour(1), rgb(255, 255, 255, 0));
}

// The forward button ("next", "confirm", "finish"). The classic skin's items carry their
// words as a title over the plain button; the makeup skin's carry none, so its button shows a
// white tick, one glyph for every language, drawn as heavily as the tick of the makeup skin's
// save item (a 48 x 44 "symbol:check" picture).
void drawConfirm(Canvas& c)
{
    drawButton(c);
    if (c.skin != Skin::Makeup)
        return;
    constexpr Size kMakeupSaveItem{48, 44};
    // The tick's side stays at the save item's 37.84 points whatever the button's size, so the two
    // ticks match.
    const double side = symbolBox(kMakeupSaveItem).width();
    // The tick is drawn over the button in the palette's bar text colour.
    drawSymbol(c.context, "check", centredSquare(c.bounds(), side), c.palette.barText,
               rgb(255, 255, 255, 0));
}

void drawIcon(Canvas& c)
{
    Context& g = c.context;
    Color base = c.colour(1);
    Rect body = c.bounds().inset(2, 2);
    // Corners are 24% of the body's width, and the symbol fills the middle 58%.
    Path shape = Path::roundedRect(body, body.width() * 0.24);
    fillGradient(g, shape, lighter(base, 0.25), base, body);
    drawSymbol(g, c.arg(0), centredSquare(body, body.width() * 0.58), Color::whiteColor(), base);
}

void drawMark(Canvas& c)
{
    const std::string& symbol = c.arg(0);
    Color colour = c.colour(1);
    // These four symbols are drawn bare, in a square 2 points larger than the picture's shorter
    // side. Every other symbol sits in white on a disc of the colour.
    if (symbol == "heart" || symbol == "shield" || symbol == "pill" || symbol == "drop") {
        drawSymbol(c.context, symbol, centredSquare(c.bounds(), c.side() + 2), colour,
                   Color::whiteColor());
        return;
    }
    Rect disc = centredSquare(c.bounds(), c.side()).inset(0.5, 0.5);
    fill(c.context, Path::ellipse(disc), colour);
    // The symbol takes the middle 64% of the disc.
    drawSymbol(c.context, symbol, disc.inset(disc.width() * 0.18, disc.width() * 0.18),
               Color::whiteColor(), colour);
}

void drawHeart(Canvas& c)
{
    Color colour = c.colour(0);
    // The box is 1.1 times the shorter side, but the heart spans only 0.84 of its box. It is
    // therefore 0.924 of the side wide and stays inside the picture.
    Rect box = centredSquare(c.bounds(), c.side() * 1.1);
    Path path;
    // The pen only supplies the box; the fill comes from the gradient.
    heartPath(path, Pen{c.context, box, colour, colour});
    fillGradient(c.context, path, lighter(colour, 0.3), colour, box);
}

// The relative luminance of a colour (sRGB, 0 black to 1 white), for contrast ratios.
double relativeLuminance(const Color& colour)
{
    double channel[4];
    colour.getRed(&channel[0], &channel[1], &channel[2], &channel[3]);
    // Converts each sRGB channel to linear light.
    auto linear = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // Weights for red, green and blue light, so white scores 1 and black 0.
    return 0.2126 * linear(channel[0]) + 0.7152 * linear(channel[1]) + 0.0722 * linear(channel[2]);
}

// The colour, darkened only as far as needed for white to stand on it at 3:1: today's white
// number sits on the full-screen day tiles, and the ovulation yellow and safe green of both
// skins are far too light for it. A little margin keeps the gradient's lighter end above the
// line too.
Color deepEnoughForWhite(const Color& colour)
{
    constexpr double kContrast = 3.1;
    Color deep = colour;
    // The contrast of white on the colour is (1 + 0.05) / (L + 0.05), so passing 3.1 needs L below
    // about 0.289. A colour that already passes is returned unchanged. Otherwise each try darkens
    // the starting colour, not the previous try, by 2% more. Every colour passes by 50%, where
    // even white has a luminance of about 0.21.
    for (double amount = 0.02; 1.05 / (relativeLuminance(deep) + 0.05) < kContrast; amount += 0.02)
        deep = darker(colour, amount);
    return deep;
}

void drawTile(Canvas& c)
{
    Context& g = c.context;
    Rect all = c.bounds();
    const std::string& kind = c.arg(0);
    // Draws one-point rules along the right and bottom edges, then a white highlight along the top
    // that stops short of the right rule.
    auto gridLines = [&](const Color& colour) {
        g.setFillColor(colour);
        g.fillRect(Rect(all.width() - 1, 0, 1, all.height()));
        g.fillRect(Rect(0, all.height() - 1, all.width(), 1));
        g.setFillColor(rgb(255, 255, 255, 0.6));
        g.fillRect(Rect(0, 0, all.width() - 1, 1));
    };
    auto dayType = [&](const Color& colour, bool full) {
        // Full tiles deepen both gradient ends for the white number. The other tiles are pale
        // tints, 60% and 40% of the way to white.
        Color top = full ? deepEnoughForWhite(lighter(colour, 0.12)) : lighter(colour, 0.6);
        Color bottom = full ? deepEnoughForWhite(colour) : lighter(colour, 0.4);
        fillGradient(g, Path::rect(all), top, bottom, all);
        gridLines(darker(colour, 0.12).withAlpha(0.6));
        // Only full tiles get the inner white outline.
        if (full)
            stroke(g, Path::rect(all.inset(1.5, 1.5)), rgb(255, 255, 255, 0.85), 1);
    };
    if (kind == "date") {
        fillGradient(g, Path::rect(all), rgb(251, 251, 251), rgb(241, 241, 241), all);
        gridLines(rgb(214, 214, 214));
    } else if (kind == "blood" || kind == "blood-full") {
        dayType(c.palette.blood, kind.ends_with("full"));
    } else if (kind == "ovu" || kind == "ovu-full") {
        dayType(c.palette.ovulation, kind.ends_with("full"));
    } else if (kind == "safe" || kind == "safe-full") {
        dayType(c.palette.safe, kind.ends_with("full"));
    } else {
        // select, intimate, today, gray and any unlisted kind get a rounded tile, and select keeps
        // this default blue.
        Color top = rgb(110, 146, 196);
        Color bottom = rgb(66, 104, 160);
        if (kind == "intimate") {
            top = rgb(244, 122, 176);
            bottom = rgb(214, 60, 130);
        } else if (kind == "today") {
            top = rgb(128, 140, 160);
            bottom = rgb(92, 104, 126);
        } else if (kind == "gray") {
            top = rgb(214, 214, 214);
            bottom = rgb(190, 190, 190);
        }
        Path shape = Path::roundedRect(all.inset(1, 1), 4);
        fillGradient(g, shape, top, bottom, all);
        stroke(g, shape, darker(bottom, 0.15), 1);
    }
}

void drawTriangle(Context& g, const Rect& box, const std::string& direction, const Color& colour)
{
    Path path;
    // Each direction names where the tip points; any direction other than down, up or left points
    // right.
    if (direction == "down") {
        path.moveTo(Point{box.minX(), box.minY()});
        path.lineTo(Point{box.maxX(), box.minY()});
        path.lineTo(Point{box.midX(), box.maxY()});
    } else if (direction == "up") {
        path.moveTo(Point{box.minX(), box.maxY()});
        path.lineTo(Point{box.maxX(), box.maxY()});
        path.lineTo(Point{box.midX(), box.minY()});
    } else if (direction == "left") {
        path.moveTo(Point{box.maxX(), box.minY()});
        path.lineTo(Point{box.maxX(), box.maxY()});
        path.lineTo(Point{box.minX(), box.midY()});
    } else {
        path.moveTo(Point{box.minX(), box.minY()});
        path.lineTo(Point{box.minX(), box.maxY()});
        path.lineTo(Point{box.maxX(), box.midY()});
    }
    path.closeSubpath();
    fill(g, path, colour);
}

void drawArrow(Canvas& c)
{
    Context& g = c.context;
    const std::string& direction = c.arg(0);
    Color colour = c.colour(1);
    Rect all = c.bounds();
    if (direction == "pull") {
        // The pull-to-refresh arrow: a shaft and a head pointing down.
        double w = all.width();
        double h = all.height();
        // The shaft takes the middle 28% of the width and 60% of the height, and the head overlaps
        // its foot from 58% to 98%.
        Rect shaft(w * 0.36, 2, w * 0.28, h * 0.6);
        fillGradient(g, Path::roundedRect(shaft, 2), lighter(colour, 0.4), colour, shaft);
        drawTriangle(g, Rect(w * 0.08, h * 0.58, w * 0.84, h * 0.4), "down", colour);
        return;
    }
    // Pictures under 20 points in both directions are filled edge to edge by the triangle.
    if (all.width() < 20 && all.height() < 20) {
        drawTriangle(g, all, direction, colour);
        return;
    }
    // Larger pictures get a triangle 38% of the shorter side, narrowed at both sides for sideways
    // arrows. A 44-point picture gives a 16.72-point square, about 12.7 wide when narrowed.
    double side = c.side() * 0.38;
    Rect box = centredSquare(all, side);
    if (direction == "left" || direction == "right")
        box = box.inset(side * 0.12, 0);
    drawTriangle(g, box, direction, colour);
}

void drawLine(Canvas& c)
{
    // The whole picture is the line, so its size gives the thickness.
    c.context.setFillColor(c.colour(0));
    c.context.fillRect(c.bounds());
}

void drawDivider(Canvas& c)
{
    Rect all = c.bounds();
    c.context.setFillColor(rgb(0, 0, 0, 0.35));
    // The left half is a dark groove and the right half a light edge.
    c.context.fillRect(Rect(0, 0, all.width() / 2, all.height()));
    c.context.setFillColor(rgb(255, 255, 255, 0.22));
    c.context.fillRect(Rect(all.width() / 2, 0, all.width() / 2, all.height()));
}

// The clock's hand, centred on the image's middle: it points down in the classic skin and up in
// the makeup skin, where the clock turns it the other way round.
void drawHand(Canvas& c)
{
    Context& g = c.context;
    double w = c.size.width;
    double h = c.size.height;
    double cx = w / 2;
    double cy = h / 2;
    bool down = c.skin == Skin::Classic;
    // The tip stops 3 points from the edge it points to, and the stub reaches 22 points from the
    // centre the other way.
    double tip = down ? h - 3 : 3;
    double tail = down ? cy - 22 : cy + 22;
    Color colour = c.skin == Skin::Classic ? rgb(70, 70, 70) : rgb(196, 24, 116);
    Path needle;
    needle.moveTo(Point{cx - 4, cy});
    needle.lineTo(Point{cx, tip});
    needle.lineTo(Point{cx + 4, cy});
    needle.closeSubpath();
    fill(g, needle, colour);
    // min and abs let the stub run either way from the centre.
    Path stub = Path::roundedRect(Rect(cx - 3, std::min(cy, tail), 6, std::abs(cy - tail)), 3);
    fill(g, stub, colour);
    // A 7-point hub with a 2.5-point white pin.
    fill(g, circle(Point{cx, cy}, 7), colour);
    fill(g, circle(Point{cx, cy}, 2.5), Color::whiteColor());
}

// The makeup clock's face: a white band under the day arcs on a pale ring. The middle stays
// clear: the clock lays the face over its arrow.
void drawRing(Canvas& c)
{
    Context& g = c.context;
    Point centre{c.size.width / 2, c.size.height / 2};
    // The tint band runs from radius 93 out to the edge less 2 points, stroked at its middle
    // radius with the band's width. A 260-point face gives an outer radius of 128 and a stroke 35
    // wide at 110.5.
    double outer = c.side() / 2 - 2;
    double inner = 93;
    stroke(g, circle(centre, (outer + inner) / 2), c.palette.blood.withAlpha(0.14), outer - inner);
    // The white band is centred at radius 110 and is 26 wide, covering 97 to 123.
    stroke(g, circle(centre, 110), rgb(255, 255, 255, 0.7), 26);
    // A thin line marks the band's inner edge at 93.
    stroke(g, circle(centre, inner), c.palette.blood.withAlpha(0.35), 1.5);
}

// A day of the makeup clock: a glossy drop of the day type's colour.
void drawArc(Canvas& c)
{
    Context& g = c.context;
    const std::string& type = c.arg(0);
    // Any type other than blood or ovu is drawn in the safe colour.
    Color colour = type == "blood" ? c.palette.blood
                   : type == "ovu" ? c.palette.ovulation
                                   : c.palette.safe;
    Rect disc = centredSquare(c.bounds(), c.side()).inset(1, 1);
    Path shape = Path::ellipse(disc);
    fillGradient(g, shape, lighter(colour, 0.3), darker(colour, 0.08), disc);
    stroke(g, shape, rgb(255, 255, 255, 0.9), 1.2);
    // A translucent white highlight in the upper left gives the gloss.
    fill(g,
         Path::ellipse(Rect(disc.minX() + disc.width() * 0.25, disc.minY() + disc.height() * 0.14,
                            disc.width() * 0.35, disc.height() * 0.22)),
         rgb(255, 255, 255, 0.55));
}

// The orange of a chosen picture's outline.
Color chosenOutline()
{
    return rgb(251, 122, 0);
}

// An LH test strip: a handle, a window with the control line (C) and the test line (T); "on"
// outlines the chosen strip.
void drawStrip(Canvas& c)
{
    Context& g = c.context;
    double w = c.size.width;
    double h = c.size.height;
    const std::string& result = c.arg(0);
    // The strip leaves 4 points at the sides and 2 at the ends.
    Rect body(4, 2, w - 8, h - 4);
    fill(g, Path::roundedRect(body, 4), Color::whiteColor());
    stroke(g, Path::roundedRect(body, 4), rgb(190, 190, 190), 1);
    // The handle is the top 52 points, with three downward chevrons at 16, 28 and 40.
    Rect handle(4, 2, w - 8, 52);
    fillGradient(g, Path::roundedRect(handle, 4), rgb(126, 178, 226), rgb(70, 130, 196), handle);
    for (double y : {16.0, 28.0, 40.0})
        drawTriangle(g, Rect(w / 2 - 5, y, 10, 6), "down", rgb(255, 255, 255, 0.8));
    // The screen labels the control line 90 points and the test line 120 points below the
    // strip's top: the bands sit there, in a window around both.
    const double controlLine = 90;
    const double testLine = 120;
    const double bandHeight = 5;
    // The window runs from 70 to 140, 20 points beyond each line.
    Rect window(9, controlLine - 20, w - 18, testLine - controlLine + 40);
    fill(g, Path::roundedRect(window, 3), rgb(246, 238, 240));
    stroke(g, Path::roundedRect(window, 3), rgb(205, 190, 195), 1);
    // I1 and I2 have no control band. The test band's strength is 0.95 for P1, 0.6 for P2, 0.2 for
    // N1 and 0.85 for I1; N2 and I2 have none.
    double control = result == "I1" || result == "I2" ? 0 : 0.9;
    double test = result == "P1" ? 0.95 : result == "P2" ? 0.6 : result == "N1" ? 0.2 : 0;
    if (result == "I1")
        test = 0.85;
    // A band of zero strength is skipped, and otherwise its strength is its opacity.
    auto band = [&](double y, double strength) {
        if (strength <= 0)
            return;
        g.setFillColor(rgb(196, 30, 80, strength));
        g.fillRect(Rect(window.minX() + 2, y - bandHeight / 2, window.width() - 4, bandHeight));
    };
    band(controlLine, control);
    band(testLine, test);
    // The chosen outline runs just inside the body's edge.
    if (c.arg(1) == "on")
        stroke(g, Path::roundedRect(body.inset(1, 1), 4), chosenOutline(), 3);
}

// Saliva crystals under a round eyepiece: fern leaves, dots, or both; "on" rings the chosen one.
void drawCrystal(Canvas& c)
{
    Context& g = c.context;
    const std::string& kind = c.arg(0);
    Point centre{c.size.width / 2, c.size.height / 2};
    // The eyepiece leaves 3 points to the picture's edge for its rim.
    double radius = c.side() / 2 - 3;
    fill(g, circle(centre, radius), rgb(232, 240, 246));
    stroke(g, circle(centre, radius), rgb(120, 140, 160), 2);
    // Marks are clipped two points inside the rim so they do not cover it; the clip lasts until
    // the restore below.
    g.saveGState();
    g.beginPath();
    g.addPath(circle(centre, radius - 2));
    g.clip();
    Color ink = rgb(90, 110, 135);
    if (kind == "leaf" || kind == "mix") {
        // "leaf" draws three fern branches and "mix" two. Branches start 0.55 of the radius apart
        // along the foot and lean right as they rise.
        for (int branch = 0; branch < (kind == "leaf" ? 3 : 2); ++branch) {
            double x0 = centre.x - radius * 0.6 + branch * radius * 0.55;
            double y0 = centre.y + radius * 0.7;
            Path stem;
            stem.moveTo(Point{x0, y0});
            stem.lineTo(Point{x0 + radius * 0.5, y0 - radius * 1.2});
            stroke(g, stem, ink, 1.6);
            // Five pairs of leaves run up each stem, shorter towards the top. At t = 1/6 a leaf
            // reaches 10.5 points sideways; at 5/6 it reaches 4.5.
            for (int i = 1; i < 6; ++i) {
                double t = i / 6.0;
                Point on{x0 + radius * 0.5 * t, y0 - radius * 1.2 * t};
                Path leaf;
                leaf.moveTo(on);
                leaf.lineTo(Point{on.x - 9 * (1 - t) - 3, on.y - 4});
                leaf.moveTo(on);
                leaf.lineTo(Point{on.x + 9 * (1 - t) + 3, on.y + 2});
                stroke(g, leaf, ink, 1.2);
            }
        }
    }
    if (kind == "spot" || kind == "mix") {
        int count = kind == "spot" ? 26 : 12;
        for (int i = 0; i < count; ++i) {
            // Each dot turns by the golden angle in radians and moves out with the square root of
            // its index, which spreads the dots evenly over the disc.
            double angle = i * 2.39996;
            double distance = radius * 0.85 * std::sqrt((i + 0.5) / count);
            Point at{centre.x + distance * std::cos(angle), centre.y + distance * std::sin(angle)};
            // Dot radii cycle through 2, 3 and 4 points.
            fill(g, circle(at, 2 + (i % 3)), ink);
        }
    }
    g.restoreGState();
    // The outline is drawn after the restore, outside the clip.
    if (c.arg(1) == "on")
        stroke(g, circle(centre, radius), chosenOutline(), 4);
}

// The voice message's speaker, facing left, with 0 to 3 sound waves.
void drawSpeaker(Canvas& c)
{
    Context& g = c.context;
    // The wave count is the first character's digit; an empty argument gives no waves.
    int waves = c.arg(0).empty() ? 0 : c.arg(0)[0] - '0';
    Color ink = rgb(110, 110, 110);
    double w = c.size.width;
    double h = c.size.height;
    Path body;
    // The speaker's body hugs the right edge, and its cone opens to the left as far as x = w - 8.
    body.moveTo(Point{w - 1, h / 2 - 3});
    body.lineTo(Point{w - 4, h / 2 - 3});
    body.lineTo(Point{w - 8, h / 2 - 6});
    body.lineTo(Point{w - 8, h / 2 + 6});
    body.lineTo(Point{w - 4, h / 2 + 3});
    body.lineTo(Point{w - 1, h / 2 + 3});
    body.closeSubpath();
    fill(g, body, ink);
    for (int i = 1; i <= waves; ++i) {
        Path wave;
        double radius = 2.5 * i;
        // Each wave is an arc 0.7 radians either side of leftward, centred on the cone's mouth,
        // 2.5 points further out than the one before.
        wave.addArc(Point{w - 8, h / 2}, radius, kPi - 0.7, kPi + 0.7, false);
        stroke(g, wave, ink, 1.2);
    }
}

// The recording panel: a microphone and a level of 0 to 6 bars.
void drawMic(Canvas& c)
{
    Context& g = c.context;
    // The level is the argument's digit; an empty argument lights no bars.
    int level = c.arg(0).empty() ? 0 : c.arg(0)[0] - '0';
    g.setFillColor(rgb(62, 62, 62));
    g.fillRect(c.bounds());
    drawSymbol(g, "mic", Rect(16, 22, 60, 60), Color::whiteColor(), rgb(62, 62, 62));
    for (int i = 0; i < 6; ++i) {
        // Bars grow by 9 points, from 8 to 53, with their bottoms aligned at 80, spaced 8 apart
        // from x = 84.
        double height = 8 + i * 9;
        Rect bar(84 + i * 8, 80 - height, 5, height);
        // Bars below the level are lit white, and the rest stay grey.
        g.setFillColor(i < level ? Color::whiteColor() : rgb(110, 110, 110));
        g.fillRect(bar);
    }
}

// The camera of the platform's camera bar item: a body with a viewfinder bump on top and a
// lens cut out of it, in one ink, so that the bar can show it in its tint.
void drawCamera(Canvas& c)
{
    Context& g = c.context;
    const double w = c.size.width;
    const double h = c.size.height;
    // The top quarter is left for the viewfinder bump.
    const double top = h * 0.25;
    Path body = Path::roundedRect(Rect(0.5, top, w - 1, h - top - 0.5), h * 0.14);
    Path bump;
    bump.moveTo(Point{w * 0.32, top + 0.5});
    bump.lineTo(Point{w * 0.39, h * 0.06});
    bump.lineTo(Point{w * 0.61, h * 0.06});
    bump.lineTo(Point{w * 0.68, top + 0.5});
    bump.closeSubpath();
    const Point lensCentre{w * 0.5, top + (h - top) * 0.5};
    const double lensRadius = (h - top) * 0.36;
    // The lens circle is added to the body's path and the pair is filled even-odd, which makes the
    // lens a hole.
    Path cutLens = body;
    cutLens.addPath(circle(lensCentre, lensRadius));
    g.setFillColor(rgb(40, 40, 40));
    g.beginPath();
    g.addPath(cutLens);
    g.eoFillPath();
    fill(g, bump, rgb(40, 40, 40));
    // A smaller solid lens sits inside the hole, leaving a ring of background around it.
    fill(g, circle(lensCentre, lensRadius * 0.55), rgb(40, 40, 40));
}

void drawSpinner(Canvas& c)
{
    Context& g = c.context;
    Rect body = c.bounds().inset(1, 1);
    fill(g, Path::roundedRect(body, 8), rgb(236, 236, 236));
    Point centre{body.midX(), body.midY()};
    for (int i = 0; i < 12; ++i) {
        // Twelve spokes 30 degrees apart run from radius 8 to 16. Opacity rises from 0.2 on the
        // first spoke to 1 on the last, so the spokes fade around the circle.
        double angle = i * kPi / 6;
        Path spoke;
        spoke.moveTo(Point{centre.x + 8 * std::cos(angle), centre.y + 8 * std::sin(angle)});
        spoke.lineTo(Point{centre.x + 16 * std::cos(angle), centre.y + 16 * std::sin(angle)});
        stroke(g, spoke, rgb(120, 120, 120, 0.2 + 0.8 * i / 11.0), 3);
    }
}

void drawPicture(Canvas& c, bool broken)
{
    Context& g = c.context;
    Rect body = c.bounds().inset(1, 1);
    fill(g, Path::roundedRect(body, 8), rgb(234, 234, 234));
    // The picture symbol takes the middle 60%, in light grey.
    Rect box = centredSquare(body, body.width() * 0.6);
    drawSymbol(g, "picture", box, rgb(188, 188, 188), rgb(234, 234, 234));
    if (broken) {
        // The broken mark is a red disc 34% of the width, 3 points into the lower right corner,
        // with a white exclamation mark.
        double side = body.width() * 0.34;
        Rect mark(body.maxX() - side - 3, body.maxY() - side - 3, side, side);
        fill(g, Path::ellipse(mark), rgb(230, 64, 60));
        drawSymbol(g, "exclaim", mark.inset(side * 0.15, side * 0.15), Color::whiteColor(),
                   rgb(230, 64, 60));
    }
}

void drawAvatar(Canvas& c)
{
    Context& g = c.context;
    Color base = c.colour(0);
    Rect disc = centredSquare(c.bounds(), c.side()).inset(1, 1);
    fillGradient(g, Path::ellipse(disc), lighter(base, 0.3), base, disc);
    g.saveGState();
    g.beginPath();
    g.addPath(Path::ellipse(disc));
    // The disc clips the person, which is shifted down by 12% of the disc's height, so its lower
    // part is cut off by the rim.
    g.clip();
    drawSymbol(g, "person", disc.offset(0, disc.height() * 0.12), Color::whiteColor(), base);
    g.restoreGState();
}

// An illustration at the foot of a registration step: a card with a symbol and the words.
void drawFigure(Canvas& c)
{
    Context& g = c.context;
    Rect card = c.bounds().inset(10, 10);
    fill(g, Path::roundedRect(card, 12), rgb(255, 255, 255, 0.94));
    stroke(g, Path::roundedRect(card, 12), rgb(226, 216, 220), 1);
    // A 68-point disc sits 14 points into the card, centred on its height, and its symbol fills
    // the middle 36 points.
    Rect disc(card.minX() + 14, card.midY() - 34, 68, 68);
    fillGradient(g, Path::ellipse(disc), rgb(250, 130, 184), rgb(236, 72, 145), disc);
    drawSymbol(g, c.arg(0), disc.inset(16, 16), Color::whiteColor(), rgb(236, 72, 145));
    // The words fill the card to the right of the disc, at up to 18 points.
    drawWords(
        g, c.words,
        Rect(disc.maxX() + 12, card.minY() + 8, card.maxX() - disc.maxX() - 24, card.height() - 16),
        rgb(70, 70, 70), 18);
}

void drawCurvedArrow(Context& g, Point from, Point to, const Color& colour)
{
    Path path;
    path.moveTo(from);
    // The control point keeps from's x and lies three quarters of the way from from's height to
    // to's. The curve therefore leaves vertically and bends into to.
    Point control{from.x, to.y + (from.y - to.y) * 0.25};
    path.quadCurveTo(control, to);
    g.saveGState();
    // Dashes are 5 on and 4 off; the saved state keeps the dash off the head and off later
    // strokes.
    g.setLineDash(0, {5, 4});
    stroke(g, path, colour, 2.5);
    g.restoreGState();
    // The head follows the curve's last direction.
    double angle = std::atan2(to.y - control.y, to.x - control.x);
    Path head;
    head.moveTo(to);
    // The head's sides are 11 points long, 0.45 radians either side of the curve's direction.
    head.lineTo(Point{to.x - 11 * std::cos(angle - 0.45), to.y - 11 * std::sin(angle - 0.45)});
    head.lineTo(Point{to.x - 11 * std::cos(angle + 0.45), to.y - 11 * std::sin(angle + 0.45)});
    head.closeSubpath();
    fill(g, head, colour);
}

// A first-use hint laid over a dark veil: white words and an arrow towards the control.
void drawHint(Canvas& c)
{
    Context& g = c.context;
    double w = c.size.width;
    double h = c.size.height;
    Color white = Color::whiteColor();
    // The shadow stays on for everything this drawing does, and ImageArt::draw's restore removes
    // it.
    g.setShadow(Size{0, 1}, 2, rgb(0, 0, 0, 0.6));
    // "down" puts the words in the upper 56% with the arrow below them; "up" draws the arrow to
    // the upper right with the words lower down.
    if (c.arg(0) == "down") {
        drawWords(g, c.words, Rect(4, 2, w - 8, h * 0.56), white, 17);
        drawCurvedArrow(g, Point{w * 0.42, h * 0.6}, Point{w * 0.5, h - 3}, white);
    } else {
        drawCurvedArrow(g, Point{w * 0.6, h * 0.4}, Point{w - 12, 3}, white);
        drawWords(g, c.words, Rect(4, h * 0.42, w - 8, h * 0.56), white, 17);
    }
}

// A darkened screen with words and a large arrow down towards the update button.
void drawVeil(Canvas& c)
{
    Context& g = c.context;
    double w = c.size.width;
    g.setFillColor(rgb(0, 0, 0, 0.62));
    // The veil is filled before the shadow is set, so only the words and the arrow cast one.
    g.fillRect(c.bounds());
    Color white = Color::whiteColor();
    g.setShadow(Size{0, 1}, 2, rgb(0, 0, 0, 0.6));
    // The words sit from 150 to 260 points down, the shaft from 262 to 292 and the head from 290
    // to 316.
    drawWords(g, c.words, Rect(24, 150, w - 48, 110), white, 22);
    Rect shaft(w / 2 - 6, 262, 12, 30);
    fill(g, Path::rect(shaft), white);
    drawTriangle(g, Rect(w / 2 - 20, 290, 40, 26), "down", white);
}

void drawLogoIn(Context& g, const Rect& box)
{
    // A rounded square with corners at 22% of its width, filled inside the clip by a diagonal
    // gradient from its top-left to its bottom-right corner.
    Path shape = Path::roundedRect(box, box.width() * 0.22);
    g.saveGState();
    g.beginPath();
    g.addPath(shape);
    g.clip();
    cg::Gradient gradient({rgb(246, 82, 160), rgb(251, 152, 84)});
    g.drawLinearGradient(gradient, Point{box.minX(), box.minY()}, Point{box.maxX(), box.maxY()}, 0);
    g.restoreGState();
    Point centre{box.midX(), box.midY()};
    // A white ring at 32% of the width, stroked 5% wide, around a white drop that fills the middle
    // 44%.
    stroke(g, circle(centre, box.width() * 0.32), rgb(255, 255, 255, 0.85), box.width() * 0.05);
    Pen pen{g, centredSquare(box, box.width() * 0.44), Color::whiteColor(), Color::whiteColor()};
    Path drop;
    dropPath(drop, pen, 0, 0, 1);
    fill(g, drop, Color::whiteColor());
}

void drawLogo(Canvas& c)
{
    drawLogoIn(c.context, c.bounds().inset(1, 1));
}

// Three dots of the day types' colours: the app's mark under its pictures.
void drawDayDots(Context& g, const Palette& palette, Point centre)
{
    const Color colours[] = {palette.blood, palette.ovulation, palette.safe};
    // Three dots of radius 6, 22 points apart, centred on the given point.
    for (int i = 0; i < 3; ++i)
        fill(g, circle(Point{centre.x + (i - 1) * 22, centre.y}, 6), colours[i]);
}

void drawTitleAndBody(Context& g, std::string_view words, double top, double width,
                      const Color& colour)
{
    // The first line is the title and the rest is the body. Without a line break the body is empty
    // and drawWords skips it.
    size_t split = words.find('\n');
    std::string_view title = words.substr(0, split);
    std::string_view body = split == std::string_view::npos ? "" : words.substr(split + 1);
    // The title is bold, up to 26 points, in a 36-point band; the body is regular, up to 17
    // points, in a 70-point box 8 points below.
    drawWords(g, title, Rect(20, top, width - 40, 36), colour, 26);
    drawWords(g, body, Rect(30, top + 44, width - 60, 70), colour, 17, false);
}

void drawScene(Canvas& c)
{
    Context& g = c.context;
    Rect all = c.bounds();
    double w = all.width();
    double h = all.height();
    const std::string& scene = c.arg(0);
    // The day dots use the classic colours whatever the picture's skin.
    const Palette& classic = paletteOf(Skin::Classic);
    if (scene == "chat") {
        g.setFillColor(rgb(238, 236, 232));
        g.fillRect(all);
        for (double y = 20; y < h; y += 64) {
            // Rows are 64 apart. A row at 20 modulo 128 starts at x = 20 and the others at 52, so
            // the rows stagger: y = 84 starts at 52 and y = 148 at 20.
            for (double x = (std::fmod(y, 128) == 20 ? 20 : 52); x < w; x += 64) {
                Rect bubble(x, y, 26, 18);
                stroke(g, Path::roundedRect(bubble, 7), rgb(0, 0, 0, 0.05), 1.5);
            }
        }
        return;
    }
    if (scene == "launch" || scene == "welcome") {
        fillGradient(g, Path::rect(all), rgb(253, 236, 243), rgb(246, 192, 216), all);
        for (int i = 0; i < 5; ++i) {
            // Five light circles, scattered by wrapping fixed steps with fmod, with radii cycling
            // through 40, 58 and 76.
            Point centre{std::fmod(97.0 * i + 40, w), std::fmod(151.0 * i + 90, h)};
            fill(g, circle(centre, 40 + 18 * (i % 3)), rgb(255, 255, 255, 0.22));
        }
        double side = scene == "launch" ? 100 : 84;
        // The launch logo is 100 points, centred at 42% of the height; the welcome logo is 84
        // points, 70 points from the top.
        double top = scene == "launch" ? h * 0.42 - side / 2 : 70;
        drawLogoIn(g, Rect(w / 2 - side / 2, top, side, side));
        drawDayDots(g, classic, Point{w / 2, top + side + 28});
        return;
    }
    // intro and upgrade: a pink head band, a mark, then the title and the words.
    fillGradient(g, Path::rect(all), rgb(255, 246, 250), rgb(255, 255, 255), all);
    fillGradient(g, Path::rect(Rect(0, 0, w, 64)), rgb(246, 112, 178), rgb(232, 60, 146),
                 Rect(0, 0, w, 64));
    // The mark's top is a fifth of the height, rounded: 92 for a 460-point scene.
    double top = std::round(h * 0.2);
    Rect mark(w / 2 - 45, top, 90, 90);
    if (scene == "upgrade") {
        fillGradient(g, Path::ellipse(mark), rgb(150, 210, 90), rgb(104, 180, 48), mark);
        drawSymbol(g, "check", mark.inset(18, 18), Color::whiteColor(), rgb(104, 180, 48));
    } else {
        drawLogoIn(g, mark);
    }
    // The title starts 18 points under the mark, and the dots sit 150 points under it.
    drawTitleAndBody(g, c.words, mark.maxY() + 18, w, rgb(64, 64, 64));
    drawDayDots(g, classic, Point{w / 2, mark.maxY() + 150});
}

// A small picture of the home screen in a skin, with the skin's name under it.
void drawPreview(Canvas& c)
{
    Context& g = c.context;
    // The skin comes from the argument, not from the picture's own skin, so a preview looks the
    // same in either skin.
    const Palette& p = paletteOf(c.arg(0) == "makeup" ? Skin::Makeup : Skin::Classic);
    Rect all = c.bounds();
    double w = all.width();
    double h = all.height();
    fill(g, Path::rect(all), p.background);
    Rect bar(0, 0, w, 40);
    fillGradient(g, Path::rect(bar), p.barTop, p.barBottom, bar);
    Point centre{w / 2, 160};
    const int days = 28;
    double radius = 86;
    // The dot radius is a third of the spacing around the circle: 2 x 86 x 3.14 / 28 / 3 is about
    // 6.43, so each dot spans two thirds of its spacing.
    double dot = 2 * radius * 3.14 / days / 3;
    for (int i = 0; i < days; ++i) {
        // Angles run from the top, with sin for x and -cos for y, so day 0 is at twelve o'clock
        // and the days go clockwise.
        double angle = i * 2 * kPi / days;
        // Days 0 to 4 are bleeding days, 9 to 18 ovulation days and the rest safe days.
        Color colour = i < 5 ? p.blood : (i >= 9 && i < 19) ? p.ovulation : p.safe;
        fill(g,
             circle(Point{centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)},
                    dot),
             colour);
    }
    // A zero-sized rect at the centre lets centredSquare place the 40-point drop around it.
    drawSymbol(g, "drop", centredSquare(Rect(centre, Size{}), 40), p.blood, p.background);
    Rect button(w / 2 - 90, 268, 180, 36);
    fill(g, Path::roundedRect(button, 8), Color::whiteColor());
    stroke(g, Path::roundedRect(button, 8), p.blood, 2);
    // A dark 48-point band at the foot carries the skin's name.
    Rect band(0, h - 48, w, 48);
    fill(g, Path::rect(band), rgb(0, 0, 0, 0.6));
    drawWords(g, c.words, band.inset(10, 6), Color::whiteColor(), 20);
}

// The "new" flag of an icon: a red tag with the word at the top right.
void drawFlag(Canvas& c)
{
    Context& g = c.context;
    cg::Font font = cg::Font::boldSystemFont(10);
    // The tag is as wide as the words' single-line width plus 8, but no wider than the picture
    // less 4. It sits 2 points from the right and 3 from the top, and is 15 high.
    Size text = cg::sizeWithFont(c.words, font);
    double width = std::min(c.size.width - 4, text.width + 8);
    Rect tag(c.size.width - width - 2, 3, width, 15);
    fill(g, Path::roundedRect(tag, 4), rgb(232, 48, 60));
    drawWords(g, c.words, tag.inset(2, 1), Color::whiteColor(), 10);
}

void drawLabel(Canvas& c)
{
    Rect body = c.bounds().inset(1, 2);
    fill(c.context, Path::roundedRect(body, 4), c.colour(0));
    // White words, up to 11 points, on the label's colour.
    drawWords(c.context, c.words, body.inset(2, 1), Color::whiteColor(), 11);
}

// A tab's picture: a symbol over its name. The classic tab bar uses only its shape.
void drawTab(Canvas& c)
{
    Context& g = c.context;
    Color ink = c.palette.tabInk;
    double w = c.size.width;
    // An 18-point symbol is centred at the top and the name fills the 11-point strip below it.
    // That makes 30 points in all, the height of a 46 x 30 tab row.
    drawSymbol(g, c.arg(0), Rect(w / 2 - 9, 1, 18, 18), ink, rgb(0, 0, 0, 0));
    drawWords(g, c.words, Rect(0, 19, w, 11), ink, 10);
}

void drawSegment(Canvas& c)
{
    Context& g = c.context;
    const std::string& part = c.arg(0);
    Rect body = c.bounds().inset(0.5, 0.5);
    // "left" rounds its left corners and "right" its right ones; "middle", or any other part, is a
    // plain rectangle.
    unsigned corners = part == "left"    ? (cg::kRectCornerTopLeft | cg::kRectCornerBottomLeft)
                       : part == "right" ? (cg::kRectCornerTopRight | cg::kRectCornerBottomRight)
                                         : 0u;
    Path shape = corners ? Path::roundedRect(body, corners, Size{6, 6}) : Path::rect(body);
    fillGradient(g, shape, rgb(255, 255, 255), rgb(232, 232, 232), body);
    stroke(g, shape, rgb(186, 186, 186), 1);
}

void drawGirl(Canvas& c)
{
    Context& g = c.context;
    double w = c.size.width;
    Color skin = rgb(252, 222, 204);
    Color hair = rgb(92, 60, 50);
    Color dress = rgb(240, 96, 160);
    // Hair behind the head, the head, the dress with the round belly, arms and legs.
    fill(g, Path::ellipse(Rect(w / 2 - 34, 14, 68, 84)), hair);
    fill(g, circle(Point{w / 2, 52}, 28), skin);
    // The fringe is drawn after the head, so it lies over the forehead.
    fill(g, Path::ellipse(Rect(w / 2 - 30, 20, 60, 22)), hair);
    Path body;
    body.moveTo(Point{w / 2 - 18, 86});
    body.lineTo(Point{w / 2 + 18, 86});
    body.curveTo(Point{w / 2 + 66, 130}, Point{w / 2 + 56, 176}, Point{w / 2 + 36, 190});
    body.lineTo(Point{w / 2 - 40, 190});
    body.closeSubpath();
    fillGradient(g, body, lighter(dress, 0.2), dress, Rect(0, 86, w, 104));
    fill(g, Path::roundedRect(Rect(w / 2 - 44, 94, 12, 60), 6), skin);
    fill(g, Path::roundedRect(Rect(w / 2 - 26, 188, 12, 30), 5), skin);
    fill(g, Path::roundedRect(Rect(w / 2 + 8, 188, 12, 30), 5), skin);
    // The heart is drawn in translucent white, with the dress colour as paper.
    Pen heart{g, Rect(w / 2 + 10, 120, 30, 30), rgb(255, 255, 255, 0.85), dress};
    // Calls the heart drawing directly with its own pen, without the state that drawSymbol saves.
    symbols().at("heart")(heart);
}

// MARK: The table of kinds

enum class ArgType { Colour, Symbol, Choice, Digit };

struct ArgRule {
    // A colour, a symbol name, one of the listed choices, or a single digit.
    ArgType type;
    std::vector<std::string_view> choices; // for Choice; extra words allowed before a colour
    // An optional argument may be left off, and ImageArt::problem checks it only when it is given.
    bool optional = false;
};

struct Kind {
    // One rule per argument position, in order; an empty list means the kind takes no arguments.
    std::vector<ArgRule> args;
    void (*draw)(Canvas&);
};

const std::map<std::string_view, Kind>& kinds()
{
    using enum ArgType;
    // Every kind that ImageArt::draw can paint, with the rules ImageArt::problem checks its
    // arguments against. The button's choice words stand in for a colour and are handled by
    // drawRoundedButton.
    static const std::map<std::string_view, Kind> table = {
        {"texture", {{{Choice, {"paper", "stripes", "segment", "soft"}}}, drawTexture}},
        {"bar", {{{Choice, {"bar", "tabbar"}}}, drawBar}},
        {"shade", {{{Choice, {"down", "up", "glow"}}}, drawShade}},
        {"button", {{{Colour, {"barbutton", "tabselect", "start", "end"}}}, drawButton}},
        {"pill", {{{Colour, {}}}, drawPill}},
        {"confirm", {{{Colour, {}}}, drawConfirm}},
        {"panel", {{{Choice, {"white", "dark"}}}, drawPanel}},
        {"box", {{}, drawBox}},
        {"bubble", {{{Choice, {"left", "right"}}, {Colour, {}}}, drawBubble}},
        {"disc", {{{Colour, {}}, {Symbol, {}, true}}, drawDisc}},
        {"symbol", {{{Symbol, {}}, {Colour, {}}}, drawSymbolKind}},
        {"icon", {{{Symbol, {}}, {Colour, {}}}, drawIcon}},
        {"mark", {{{Symbol, {}}, {Colour, {}}}, drawMark}},
        {"heart", {{{Colour, {}}}, drawHeart}},
        {"tile",
         {{{Choice,
            {"date", "select", "intimate", "blood", "ovu", "safe", "blood-full", "ovu-full",
             "safe-full", "today", "gray"}}},
          drawTile}},
        {"arrow", {{{Choice, {"left", "right", "up", "down", "pull"}}, {Colour, {}}}, drawArrow}},
        {"line", {{{Colour, {}}}, drawLine}},
        {"divider", {{}, drawDivider}},
        {"hand", {{}, drawHand}},
        {"ring", {{}, drawRing}},
        {"arc", {{{Choice, {"blood", "ovu", "safe"}}}, drawArc}},
        {"strip",
         {{{Choice, {"P1", "P2", "N1", "N2", "I1", "I2"}}, {Choice, {"on"}, true}}, drawStrip}},
        {"crystal", {{{Choice, {"leaf", "mix", "spot"}}, {Choice, {"on"}, true}}, drawCrystal}},
        {"speaker", {{{Digit, {}}}, drawSpeaker}},
        {"mic", {{{Digit, {}}}, drawMic}},
        {"spinner", {{}, drawSpinner}},
        {"camera", {{}, drawCamera}},
        {"broken", {{}, [](Canvas& c) { drawPicture(c, true); }}},
        {"picture", {{}, [](Canvas& c) { drawPicture(c, false); }}},
        {"avatar", {{{Colour, {}}}, drawAvatar}},
        {"figure", {{{Symbol, {}}}, drawFigure}},
        {"hint", {{{Choice, {"up", "down"}}}, drawHint}},
        {"veil", {{{Choice, {"down"}}}, drawVeil}},
        {"scene", {{{Choice, {"intro", "welcome", "upgrade", "launch", "chat"}}}, drawScene}},
        {"preview", {{{Choice, {"makeup", "classic"}}}, drawPreview}},
        {"flag", {{}, drawFlag}},
        {"label", {{{Colour, {}}}, drawLabel}},
        {"tab", {{{Symbol, {}}}, drawTab}},
        {"segment", {{{Choice, {"left", "middle", "right"}}}, drawSegment}},
        {"girl", {{}, drawGirl}},
        {"logo", {{}, drawLogo}},
    };
    return table;
}

bool isChoice(const ArgRule& rule, std::string_view value)
{
    // A linear search over the rule's short choice list.
    return std::find(rule.choices.begin(), rule.choices.end(), value) != rule.choices.end();
}

} // namespace

std::string ImageArt::problem(std::string_view art)
{
    std::vector<std::string> parts = splitArt(art);
    // splitArt always yields a first part, so even empty art gets here and fails as an unknown
    // kind.
    auto kind = kinds().find(parts[0]);
    if (kind == kinds().end())
        return "unknown art \"" + parts[0] + "\"";
    const std::vector<ArgRule>& rules = kind->second.args;
    // More arguments than rules is refused before any argument is checked.
    if (parts.size() - 1 > rules.size())
        return "too many arguments for \"" + parts[0] + "\"";
    for (size_t i = 0; i < rules.size(); ++i) {
        const ArgRule& rule = rules[i];
        // Past the last given argument, optional rules are skipped, and the first required one is
        // reported by its 1-based position.
        if (i + 1 >= parts.size()) {
            if (rule.optional)
                continue;
            return "\"" + parts[0] + "\" needs argument " + std::to_string(i + 1);
        }
        const std::string& value = parts[i + 1];
        bool valid = false;
        switch (rule.type) {
        case ArgType::Colour:
            // Colours are checked against the classic palette. Palette tokens resolve in every
            // skin, so the outcome does not depend on the skin.
            valid =
                isChoice(rule, value) || colourNamed(value, paletteOf(Skin::Classic)).has_value();
            break;
        case ArgType::Symbol: valid = symbols().contains(value); break;
        case ArgType::Choice: valid = isChoice(rule, value); break;
        // Exactly one character, from 0 to 9.
        case ArgType::Digit: valid = value.size() == 1 && value[0] >= '0' && value[0] <= '9'; break;
        }
        if (!valid)
            return "bad argument \"" + value + "\" for \"" + parts[0] + "\"";
    }
    // An empty message means the art is accepted.
    return {};
}

bool ImageArt::isPressedState(const ImageFile& file)
{
    // A trailing ".png" or ".jpg" is dropped first, so both "save_pressed.png" and "tab_on" count
    // as pressed states.
    std::string stem = file.name;
    for (std::string_view extension : {".png", ".jpg"}) {
        if (stem.ends_with(extension))
            stem.resize(stem.size() - extension.size());
    }
    return stem.ends_with("_on") || stem.ends_with("_of") || stem.ends_with("_pressed");
}

void ImageArt::draw(cg::Context& context, const ImageFile& file)
{
    // file.entry is dereferenced, so every file passed here needs its row.
    std::vector<std::string> parts = splitArt(file.entry->art);
    auto kind = kinds().find(parts[0]);
    // Art with an unknown kind draws nothing.
    if (kind == kinds().end())
        return;
    // The words are picked by the language's value as an index.
    Canvas canvas{context,
                  Size{double(file.size.width), double(file.size.height)},
                  paletteOf(file.skin),
                  file.skin,
                  std::vector<std::string>(parts.begin() + 1, parts.end()),
                  file.entry->words[static_cast<size_t>(file.language)]};
    // The state is saved around the kind, so shadows, clips and colours it sets do not reach the
    // darkening film that render lays next.
    context.saveGState();
    kind->second.draw(canvas);
    context.restoreGState();
}

std::shared_ptr<const cg::Image> ImageArt::render(const ImageFile& file, double scale)
{
    // Sizes are in points, and the context's scale multiplies them into pixels.
    Size size{double(file.size.width), double(file.size.height)};
    Rect all(0, 0, size.width, size.height);
    // JPEG files have no alpha: they are drawn on white.
    std::unique_ptr<Context> context = Context::imageContext(size, file.isJPEG(), scale);
    if (!context)
        return nullptr;
    if (file.isJPEG()) {
        // JPEG pictures are painted on white first, because their context has no transparency.
        context->setFillColor(Color::whiteColor());
        context->fillRect(all);
    }
    draw(*context, file);
    if (isPressedState(file)) {
        // The pressed twin: the same picture under a dark film that keeps to its shape.
        cg::BitmapRef drawn = context->makeBitmap();
        context->saveGState();
        // The drawing space is flipped, with the origin at the foot and y running up, before the
        // mask is applied over the whole picture.
        context->translateCTM(0, size.height);
        context->scaleCTM(1, -1);
        context->clipToMask(all, *drawn);
        // The film is 26% black, which the pressed-twin test measures as a drop in brightness.
        context->setFillColor(rgb(0, 0, 0, 0.26));
        context->fillRect(all);
        context->restoreGState();
    }
    // The returned image carries the same scale, so its size in points matches the row's size.
    return cg::Image::withBitmap(context->makeBitmap(), scale);
}

} // namespace resources
