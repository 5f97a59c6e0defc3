// The cycle and period length chart: ten years of cycles (130 slots, 7,150 points wide) drawn by
// the chart's scrolling content at scale 2 and written as a PNG, against the same bars, lines,
// dots and labels drawn straight with cairo and pango and written by cairo_surface_write_to_png;
// and the visible chart (frame, grid, legend and the content scrolled to its right end) rendered
// as the screen shows it, with 10 and with 130 slots.

#include <benchmark/benchmark.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/TimeZone.h"
#include "framework/Skin.h"
#include "history/charts/ChangduZhouqiChartView.h"
#include "history/charts/ZolChartScrollContentView.h"
#include "uikit/Rendering.h"

namespace {

// Images are rendered at twice the point size, so a 310-point-high chart becomes a 620-pixel-high
// bitmap in both the view path and the cairo path.
constexpr double kScale = 2;
constexpr double kHeight = 310;
// Points kept below the bar baseline for the date labels; the bars stand on y0 = 310 - 15 = 295.
constexpr double kBottom = 15;

// Parallel arrays: index i of cycles and of periods hold separate objects with the same start
// date, and the drawing pairs them slot by slot.
struct Series {
    MenArray cycles;
    MenArray periods;
};

// `count` cycles of 26 to 33 days with periods of 3 to 7 days, one 0 of each as placeholders.
Series history(int count)
{
    Series series;
    ns::Date start = *zol::dateWithYear(2005, 1, 3);
    for (int i = 0; i < count; ++i) {
        // (i * 5) % 8 keeps cycles in 26..33, e.g. i = 3 gives 26 + 15 % 8 = 33; only index 7 gets
        // 0, so a zero cycle appears only when count exceeds 7.
        const int cycle = i == 7 ? 0 : 26 + (i * 5) % 8;
        // (i * 3) % 5 keeps periods in 3..7, e.g. i = 4 gives 3 + 12 % 5 = 5; index 11 gets 0, so
        // counts of 11 or fewer have no zero period.
        const int period = i == 11 ? 0 : 3 + (i * 3) % 5;
        auto c = std::make_shared<MenstruationObject>();
        c->setStartDate(start);
        c->setCycle(cycle);
        series.cycles.push_back(c);
        auto p = std::make_shared<MenstruationObject>();
        p->setStartDate(start);
        p->setBloodDuration(period);
        series.periods.push_back(p);
        // A zero cycle still moves the next start on by 28 days, so start dates keep rising and no
        // two slots share a date.
        start = zol::dateByAddingDay(start, cycle ? cycle : 28);
    }
    return series;
}

std::string outputPath(const char* name)
{
    // The same file in the system temporary directory is overwritten on every iteration.
    return (std::filesystem::temp_directory_path() / name).string();
}

struct Setup {
    Setup()
    {
        ns::TimeZone::setDefault(*ns::TimeZone::named("Asia/Shanghai"));
        Skin::useClassic();
    }
};

void setUp()
{
    // A function-local static runs the constructor once per process, so the default time zone and
    // the classic skin are set before the first chart is built, and later calls do nothing.
    static Setup once;
}

void BM_LengthContent(benchmark::State& state)
{
    setUp();
    const Series series = history(130);
    auto content = std::make_shared<ZolChartScrollContentView>();
    content->setChartData(series.cycles, series.periods);
    // The frame spans all 130 slots, so the whole series is drawn in one pass rather than only a
    // visible part.
    content->setFrame(ui::Rect(0, 0, ZolChartScrollContentView::kSlotWidth * 130, kHeight));
    const std::string path = outputPath("quorvane-length-content.png");
    for (auto _ : state) {
        // Marking the content for redisplay each iteration makes every render draw it again; the
        // PNG encode and file write are also inside the timed loop.
        content->setNeedsDisplay();
        auto image = ui::renderToImage(*content, kScale);
        if (auto error = cg::writePNG(image, path))
            state.SkipWithError(error->localizedDescription().c_str());
    }
    state.counters["slots"] = 130;
}
BENCHMARK(BM_LengthContent)->Unit(benchmark::kMillisecond);

// The anchor: the same picture with cairo and pango alone.
void drawText(cairo_t* cr, PangoLayout* layout, const std::string& text, const char* font,
              double centreX, double y, bool bottomAt)
{
    // The font string is parsed on every call, so font lookup is part of the cost of each label,
    // as it is for every label in the anchor.
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // Centres the text on centreX; with bottomAt the layout's bottom sits at y (value labels above
    // a bar), otherwise its top does (dates under the baseline). An 18-point-wide label at centreX
    // 10 starts at x = 1.
    cairo_move_to(cr, centreX - width / 2.0, bottomAt ? y - height : y);
    pango_cairo_show_layout(cr, layout);
}

void BM_LengthContentAnchor(benchmark::State& state)
{
    setUp();
    const Series series = history(130);
    const double width = ZolChartScrollContentView::kSlotWidth * 130;
    const std::string path = outputPath("quorvane-length-anchor.png");
    for (auto _ : state) {
        // A fresh surface each iteration, width * 2 by 620 pixels, so allocation is timed as the
        // view path's image is.
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, int(width * kScale), int(kHeight * kScale));
        cairo_t* cr = cairo_create(surface);
        // After scaling, every coordinate below is in points, matching the view's frame.
        cairo_scale(cr, kScale, kScale);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        const double y0 = kHeight - kBottom;
        // 205 points over 33 days is about 6.21 points per day, so the longest cycle, 33 days,
        // tops out at y = 90, leaving 90 points above it for labels.
        const double perDay = (kHeight - kBottom - 90) / 33.0;
        struct Dot {
            double x;
            double y;
        };
        std::vector<Dot> periodDots;
        std::vector<Dot> cycleDots;
        for (size_t i = 0; i < 130; ++i) {
            const auto period = series.periods[i]->bloodDuration().value_or(0);
            const auto cycle = series.cycles[i]->cycle().value_or(0);
            // Zero entries get placeholder heights of 5 and 28 and a grey fill, while their labels
            // still print 0.
            const double pv = period ? double(period) : 5;
            const double cv = cycle ? double(cycle) : 28;
            // Each slot is 55 points: the period bar covers x..x+20, the cycle bar x+20..x+40, and
            // the date is centred on their boundary.
            const double x = 55.0 * double(i);
            // Period bar, label, date.
            period ? cairo_set_source_rgb(cr, 243 / 255.0, 99 / 255.0, 0)
                   : cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_rectangle(cr, x, y0 - pv * perDay, 20, pv * perDay);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 56 / 255.0, 56 / 255.0, 56 / 255.0);
            drawText(cr, layout, std::to_string(period), "WenQuanYi Micro Hei 14", x + 10,
                     y0 - pv * perDay, true);
            drawText(cr, layout, zol::formatTo(*series.periods[i]->startDate(), "M/d"),
                     "WenQuanYi Micro Hei Bold 12", x + 20, y0, false);
            // Cycle bar and label.
            cycle ? cairo_set_source_rgb(cr, 184 / 255.0, 208 / 255.0, 0)
                  : cairo_set_source_rgb(cr, 2 / 3.0, 2 / 3.0, 2 / 3.0);
            cairo_rectangle(cr, x + 20, y0 - cv * perDay, 20, cv * perDay);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 56 / 255.0, 56 / 255.0, 56 / 255.0);
            drawText(cr, layout, std::to_string(cycle), "WenQuanYi Micro Hei 14", x + 30,
                     y0 - cv * perDay, true);
            // The dots sit 1 point below each bar's top and centred on it, e.g. a 3-day period in
            // slot 0 puts its dot at (10, about 277.4).
            periodDots.push_back({x + 10, y0 - pv * perDay + 1});
            cycleDots.push_back({x + 30, y0 - cv * perDay + 1});
        }
        // Drawn after all bars so the lines lie on top; each dot is a filled circle of radius 3,
        // then a 2-point segment from the previous dot.
        auto line = [cr](const std::vector<Dot>& dots, double r, double g, double b) {
            cairo_set_source_rgb(cr, r, g, b);
            cairo_set_line_width(cr, 2);
            for (size_t i = 0; i < dots.size(); ++i) {
                cairo_arc(cr, dots[i].x, dots[i].y, 3, 0, 6.283185307179586);
                cairo_fill(cr);
                if (i > 0) {
                    cairo_move_to(cr, dots[i - 1].x, dots[i - 1].y);
                    cairo_line_to(cr, dots[i].x, dots[i].y);
                    cairo_stroke(cr);
                }
            }
        };
        line(periodDots, 243 / 255.0, 99 / 255.0, 0);
        line(cycleDots, 184 / 255.0, 208 / 255.0, 0);
        // The layout and context are released before writing; the surface stays alive until after
        // the PNG is written.
        g_object_unref(layout);
        cairo_destroy(cr);
        if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS)
            state.SkipWithError("cairo could not write the PNG");
        cairo_surface_destroy(surface);
    }
    state.counters["slots"] = 130;
}
BENCHMARK(BM_LengthContentAnchor)->Unit(benchmark::kMillisecond);

// The chart as the screen shows it, opened at its right end.
void BM_ChartScreen(benchmark::State& state)
{
    setUp();
    // range(0) is the slot count, 10 or 130, registered at the end of the file.
    const Series series = history(int(state.range(0)));
    auto chart = std::make_shared<ChangduZhouqiChartView>(ui::Rect(0, 10, 320, kHeight));
    chart->setCycleChartData(series.cycles);
    chart->setPeriodChartData(series.periods);
    for (auto _ : state) {
        chart->setNeedsDisplay();
        // Both the chart and its scrolling content are marked, so each iteration redraws the
        // frame, grid and legend as well as the bars.
        chart->contentView()->setNeedsDisplay();
        auto image = ui::renderToImage(*chart, kScale);
        benchmark::DoNotOptimize(image);
    }
    state.counters["slots"] = double(state.range(0));
}
BENCHMARK(BM_ChartScreen)->Arg(10)->Arg(130)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
