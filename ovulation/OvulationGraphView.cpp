/*
 * Draws one cycle's ovulation chart inside a scroll view. Four coloured bands (temperature, mucus,
 * LH strip, saliva) are stacked vertically, and each carries day markers and date labels. The
 * constructor builds the fixed scaffolding once: titles, scales, phase segments, white grid lines
 * and empty date labels. refreshDateByData then takes the layout from OvulationChartGeometry,
 * moves the segments and labels to match it, and appends one hidden marker per day to each band.
 * The refresh*ByData calls reveal and place the markers that have values. The temperature call
 * also feeds the line view and draws the connecting line, which means it must come after
 * refreshDateByData.
 */
#include "ovulation/OvulationGraphView.h"

#include "core/MenstruationObject.h"
#include "core/NSString+Zol.h"
#include "foundation/Format.h"
#include "framework/UIView+RZ.h"
#include "ovulation/MoreFunctionsTool.h"
#include "ovulation/customCycleView.h"
#include "ovulation/customLineView.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/ScrollView.h"

namespace {

using Geometry = OvulationChartGeometry;

// Four segments of this width span 4 × 68.75 = 275 points, from 38 to 313. The lefts below step by
// the same amount.
constexpr double kSegmentWidth = 68.75;
// Initial segment positions, which refreshDateByData replaces with the layout's segmentLefts and
// segmentWidths.
constexpr std::array<double, 4> kStartingLefts{38, 106.75, 175.5, 244.25};
constexpr std::array<double, 4> kLabelLefts{35, 162.5, 231, 287.5};
// Content size of the scroll view; its height is added below the saliva band's bottom.
constexpr double kContentWidth = 320;
constexpr double kContentBelowLastBand = 100;
// The line view lies this much higher than the chart view's own frame: at the content's top.
constexpr double kLineViewLift = 44;

// All chart colours go through this helper, always fully opaque.
ui::Color colour(int red, int green, int blue)
{
    return MoreFunctionsTool::getColorFromRed(red, green, blue, 1);
}

ui::Color periodColour()
{
    return colour(243, 99, 0);
}
ui::Color safeColour()
{
    return colour(184, 208, 0);
}
ui::Color ovulationColour()
{
    return colour(247, 235, 0);
}
ui::Color blue()
{
    return colour(0, 0, 255);
}
ui::Color grey()
{
    return colour(96, 96, 96);
}

// Vertical centre of a view, used to align grid lines and band tops with the labels already
// placed.
double centreY(const ui::View& view)
{
    return rz::centerY(view);
}

} // namespace

// Reserves room for 100 entries per band marker list and for the temperature centres.
OvulationGraphView::OvulationGraphView(const ui::Rect& frame) : ui::View(frame)
{
    setBackgroundColor(ui::Color::clearColor());
    for (Markers& band : m_markers)
        band.reserve(100);
    m_centres.reserve(100);
    // The scroll view must exist before the line view is created, since the line view is added to
    // it.
    buildBaseView();
    ui::Rect lineFrame = frame;
    // A frame at y 44 gives the line view y 0, so its coordinates match the scroll content's.
    lineFrame.origin.y -= kLineViewLift;
    m_lineView = std::make_shared<customLineView>(lineFrame);
    m_lineView->setLineColor(blue());
    // Added after the scaffolding, so the line sits above segments and grid lines. Markers added
    // later cover it until drawTempLine adds it again.
    m_sView->addSubview(m_lineView);
}

OvulationGraphView::~OvulationGraphView() = default;

// Every label is placed inside the scroll view, so it scrolls with the bands.
std::shared_ptr<ui::Label> OvulationGraphView::addLabel(const ui::Rect& frame, double fontSize,
                                                        std::string_view text)
{
    auto label = MoreFunctionsTool::buildLabelWithFrame(frame, fontSize, ui::Color::blackColor());
    label->setText(std::string(text));
    m_sView->addSubview(label);
    return label;
}

// Segment i gets colour i: period, safe, ovulation, safe. The segments go into the band's slot in
// m_segments, which later code reads for the band's bottom edge.
void OvulationGraphView::buildBand(Band band, double top, double height,
                                   const std::vector<double>& gridLines)
{
    const ui::Color colours[] = {periodColour(), safeColour(), ovulationColour(), safeColour()};
    auto& segments = m_segments[index(band)];
    for (size_t i = 0; i < segments.size(); ++i) {
        segments[i] =
            std::make_shared<ui::View>(ui::Rect(kStartingLefts[i], top, kSegmentWidth, height));
        segments[i]->setBackgroundColor(colours[i]);
        m_sView->addSubview(segments[i]);
    }
    // Each grid line is a 1-point white rule across the day axis at the given y.
    for (double y : gridLines) {
        auto line = std::make_shared<ui::View>(
            ui::Rect(Geometry::kDayAxisLeft, y, Geometry::kDayAxisWidth, 1));
        line->setBackgroundColor(ui::Color::whiteColor());
        m_sView->addSubview(line);
    }
}

void OvulationGraphView::buildBaseView()
{
    // The scroll view is as tall as this view and 320 wide. It scrolls vertically over the taller
    // content set at the end.
    m_sView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, frame().size.height));
    m_sView->setScrollEnabled(true);
    addSubview(m_sView);

    // Basal temperature: the scale runs from 37.0 at the top to 35.0.
    auto title = addLabel(ui::Rect(39, 10, 200, 32), 16, zol::localize("基础体温°C"));
    title->setLineBreakMode(ui::LineBreakMode::WordWrap);
    auto maxTemp = addLabel(ui::Rect(10, rz::bottom(*title) + 2, 30, 11), 10, "37.0");
    // The temperature band starts at the 37.0 label's centre. The scale labels fall roughly every
    // 17 to 18 points below it, down to 35.0 at top + 66.
    const double top = centreY(*maxTemp);
    auto between1 = addLabel(ui::Rect(10, top + 13, 30, 11), 10, "36.5");
    auto between2 = addLabel(ui::Rect(10, top + 31, 30, 11), 10, "36.0");
    auto between3 = addLabel(ui::Rect(10, top + 48, 30, 11), 10, "35.5");
    auto minTemp = addLabel(ui::Rect(10, top + 66, 30, 11), 10, "35.0");
    // Grid lines sit at the centres of the three middle scale labels. The band height itself comes
    // from the geometry, so marker positions and drawing agree.
    buildBand(Band::Temperature, top, Geometry::kTemperatureBandHeight,
              {centreY(*between1), centreY(*between2), centreY(*between3)});
    // Date labels tuck 2 points up under the 35.0 label's bottom.
    double labelTop = rz::bottom(*minTemp) - 2;
    for (size_t i = 0; i < 4; ++i)
        m_dateLabels[index(Band::Temperature)][i] =
            addLabel(ui::Rect(kLabelLefts[i], labelTop, 30, 11), 10, "");

    // Cervical mucus: five rows, dry at the top.
    auto mucusTitle =
        addLabel(ui::Rect(39, centreY(*minTemp) + 20, 120, 18), 16, zol::localize("宫颈黏液"));
    const double mucusCentre = centreY(*mucusTitle);
    const char* mucusRows[] = {"干", "粘稠状", "奶油色状", "稀薄", "蛋清状"};
    // Row captions are 16 points apart, starting 20 below the title's centre. The band below
    // starts at centre + 15 and has five 16-point rows, for a height of 80.
    for (int i = 0; i < 5; ++i) {
        auto row = addLabel(ui::Rect(0, mucusCentre + 20 + 16 * i, 34, 10), 8,
                            zol::localize(mucusRows[i]));
        row->setTextAlignment(ui::TextAlignment::Right);
    }
    const double mucusTop = mucusCentre + 15;
    buildBand(Band::Mucus, mucusTop, 80,
              {mucusTop + 16, mucusTop + 32, mucusTop + 48, mucusTop + 64});

    // LH strips: positive, negative, invalid.
    const double mucusBottom = rz::bottom(*m_segments[index(Band::Mucus)][0]);
    auto lhTitle =
        addLabel(ui::Rect(39, mucusBottom + 20, 200, 18), 16, zol::localize("促黄体生成激素(LH)"));
    const double lhCentre = centreY(*lhTitle);
    for (int i = 1; i <= 3; ++i) {
        auto image = ui::Image::named(zol::localize(ns::format("ovulation_cervix_0%d", i)));
        auto row = std::make_shared<ui::ImageView>(image);
        // If the image is missing, a 30×25 placeholder frame is used. Either way the row is 3
        // points shorter than the image.
        const ui::Size size = image ? image->size() : ui::Size{30, 25};
        row->setFrame(ui::Rect(5, lhCentre + 16 + 22 * (i - 1), size.width, size.height - 3));
        m_sView->addSubview(row);
    }
    // The title is 18 tall, so its bottom is centre + 9 and the band starts at centre + 15. The
    // grid lines then fall at 22 and 44 into the 66-point band, one per image row.
    buildBand(Band::Strip, rz::bottom(*lhTitle) + 6, 66, {lhCentre + 15 + 22, lhCentre + 15 + 44});

    // Saliva crystals: fern leaves, mixture, spots.
    const double lhBottom = rz::bottom(*m_segments[index(Band::Strip)][0]);
    auto salivaTitle =
        addLabel(ui::Rect(39, lhBottom + 20, 200, 18), 16, zol::localize("唾液结晶"));
    const double salivaCentre = centreY(*salivaTitle);
    const char* salivaRows[] = {"蕨类叶子", "混合物", "斑点状"};
    for (int i = 0; i < 3; ++i) {
        auto row = addLabel(ui::Rect(0, salivaCentre + 20 + 22 * i, 34, 20), 8,
                            zol::localize(salivaRows[i]));
        row->setLineBreakMode(ui::LineBreakMode::WordWrap);
        row->setTextAlignment(ui::TextAlignment::Right);
    }
    // Same arithmetic as the LH band: three 22-point rows, with grid lines at band top + 22 and +
    // 44.
    buildBand(Band::Saliva, rz::bottom(*salivaTitle) + 6, 66,
              {salivaCentre + 15 + 22, salivaCentre + 15 + 44});

    // The temperature labels were placed above. These three bands get theirs 2 points under their
    // first segment.
    for (Band band : {Band::Mucus, Band::Strip, Band::Saliva}) {
        labelTop = rz::bottom(*m_segments[index(band)][0]) + 2;
        for (size_t i = 0; i < 4; ++i)
            m_dateLabels[index(band)][i] =
                addLabel(ui::Rect(kLabelLefts[i], labelTop, 30, 11), 10, "");
    }
    // The scroll content ends 100 points below the saliva band.
    m_sView->setContentSize(ui::Size{
        kContentWidth, rz::bottom(*m_segments[index(Band::Saliva)][0]) + kContentBelowLastBand});
}

void OvulationGraphView::refreshDateByData(const std::shared_ptr<MenstruationObject>& record)
{
    // The record is stored even when it cannot be laid out, so mensObj reflects the latest call.
    m_mensObj = record;
    if (!record || !record->startDate())
        return;
    // This writes into the shared record object itself, so every holder of it sees the new cycle
    // length.
    if (record->cycle().value_or(0) == 0)
        record->setCycle(record->bloodDuration().value_or(0));
    // A missing cycle or period length is passed as 0.
    m_layout = Geometry::layOut(
        {*record->startDate(), record->cycle().value_or(0), record->bloodDuration().value_or(0)});

    const ui::Color markerColours[] = {blue(), grey(), grey(), grey()};
    // Each call appends markers and never clears them; the controller removes the old ones first.
    // Marker i of every band belongs to day i. For example, a 28-day cycle adds 28 markers to each
    // of the four bands.
    for (int column = 0; column < m_layout.cycleLength; ++column) {
        for (Band band : {Band::Temperature, Band::Mucus, Band::Strip, Band::Saliva}) {
            const double size = m_layout.markerSize;
            auto marker = std::make_shared<customCycleView>(
                ui::Rect(m_layout.markerLeft(column), Geometry::bandBottom(band) - 15, size, size));
            // Temperature markers are blue; the other three bands are grey.
            marker->setCycleColor(markerColours[index(band)]);
            marker->setHidden(true);
            m_sView->addSubview(marker);
            m_markers[index(band)].push_back(marker);
        }
    }

    for (size_t band = 0; band < m_dateLabels.size(); ++band) {
        auto& labels = m_dateLabels[band];
        // The four date texts go to every band alike. Only the middle two labels move, to the
        // ovulation start and end.
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(m_layout.dateTexts[i]);
        rz::setLeft(*labels[1], m_layout.ovulationStartLabelLeft);
        rz::setLeft(*labels[2], m_layout.ovulationEndLabelLeft);
        auto& segments = m_segments[band];
        for (size_t i = 0; i < segments.size(); ++i) {
            rz::setLeft(*segments[i], m_layout.segmentLefts[i]);
            rz::setWidth(*segments[i], m_layout.segmentWidths[i]);
        }
    }
}

void OvulationGraphView::showMarker(Band band, const OvulationChartGeometry::Marker& marker)
{
    Markers& markers = m_markers[index(band)];
    // A column outside the band's marker list, including a negative one or any column before a
    // layout exists, is ignored.
    if (marker.column < 0 || static_cast<size_t>(marker.column) >= markers.size())
        return;
    customCycleView& view = *markers[static_cast<size_t>(marker.column)];
    view.setHidden(false);
    // Only the bottom edge is set, so the marker keeps its x from refreshDateByData.
    rz::setBottom(view, marker.bottom);
}

void OvulationGraphView::refreshTemperatureGraphByData(const std::vector<ns::Value>& values,
                                                       const std::vector<ns::Value>& withDate)
{
    // Values and dates pair up by index. The geometry returns markers to reveal, the centres of
    // plotted temperatures, and runs of consecutive points for the line.
    const Geometry::Temperatures plotted = Geometry::plotTemperatures(m_layout, values, withDate);
    for (const Geometry::Marker& marker : plotted.markers)
        showMarker(Band::Temperature, marker);
    // Both centres and runs are replaced wholesale, so the line always reflects the latest call
    // only.
    m_centres.clear();
    for (const Geometry::Point& centre : plotted.centres)
        m_centres.push_back(ui::Point{centre.x, centre.y});
    m_runs.clear();
    for (const auto& run : plotted.runs) {
        std::vector<ui::Point>& points = m_runs.emplace_back();
        for (const Geometry::Point& point : run)
            points.push_back(ui::Point{point.x, point.y});
    }
    drawTempLine();
}

void OvulationGraphView::drawTempLine()
{
    // Added again, the line comes in front of every marker.
    m_sView->addSubview(m_lineView);
    // A single temperature draws no line. Otherwise the runs are drawn, each as its own segment
    // group.
    if (m_centres.size() > 1)
        m_lineView->setPointArr(m_runs);
    else
        m_lineView->setPointArr(std::nullopt);
}

void OvulationGraphView::plotStates(Band band, const std::vector<ns::Value>& values,
                                    const std::vector<ns::Value>& days)
{
    // Mucus, LH and saliva share this path; the band selects both the geometry rule and the marker
    // list.
    for (const Geometry::Marker& marker : Geometry::plotStates(band, m_layout, values, days))
        showMarker(band, marker);
}

void OvulationGraphView::refreshCervixGraphByData(const std::vector<ns::Value>& values,
                                                  const std::vector<ns::Value>& withDate)
{
    plotStates(Band::Mucus, values, withDate);
}

void OvulationGraphView::refreshProgesteroneByData(const std::vector<ns::Value>& values,
                                                   const std::vector<ns::Value>& withDate)
{
    plotStates(Band::Strip, values, withDate);
}

void OvulationGraphView::refreshSpitByData(const std::vector<ns::Value>& values,
                                           const std::vector<ns::Value>& withDate)
{
    plotStates(Band::Saliva, values, withDate);
}
