#pragma once

// The ovulation chart of one cycle, in a scroll view: four bands stacked (basal temperature,
// cervical mucus, LH strips, saliva crystals), each 275 points wide over the cycle's days and
// coloured by its phases, with one marker per day that shows, at the value's height, when the
// day has a value of that kind; the temperatures are joined by a line that breaks where a day is
// missing. Where things go comes from OvulationChartGeometry. The chart screen lays out a cycle
// (refreshDateByData, after removing the previous cycle's markers) and plots the days' values.
// Main thread only.

#include <array>
#include <memory>
#include <vector>

#include "foundation/Value.h"
#include "ovulation/OvulationChartGeometry.h"
#include "uikit/ClassRegistry.h"
#include "uikit/View.h"

class MenstruationObject;
class customCycleView;
class customLineView;

namespace ui {
class Label;
class ScrollView;
} // namespace ui

class OvulationGraphView : public ui::View {
    UI_CLASS(OvulationGraphView)

    using Band = OvulationChartGeometry::Band;
    using Markers = std::vector<std::shared_ptr<customCycleView>>;

    explicit OvulationGraphView(const ui::Rect& frame = ui::Rect());
    ~OvulationGraphView() override;

    /// The static views: titles, scales, row captions, segments, grid lines and date labels.
    void buildBaseView();
    /// Lays out the cycle: segments, date labels and one hidden marker per day in each band. A
    /// cycle length of 0 becomes the record's period length (in the caller's record too).
    void refreshDateByData(const std::shared_ptr<MenstruationObject>& record);
    /// Plots the temperatures (and the line) recorded on the days, index for index.
    void refreshTemperatureGraphByData(const std::vector<ns::Value>& values,
                                       const std::vector<ns::Value>& withDate);
    void refreshCervixGraphByData(const std::vector<ns::Value>& values,
                                  const std::vector<ns::Value>& withDate);
    void refreshProgesteroneByData(const std::vector<ns::Value>& values,
                                   const std::vector<ns::Value>& withDate);
    void refreshSpitByData(const std::vector<ns::Value>& values,
                           const std::vector<ns::Value>& withDate);
    /// Puts the line in front of the markers and gives it the runs (none for fewer than two
    /// temperatures).
    void drawTempLine();

    int cycleLength() const { return m_layout.cycleLength; }
    const std::shared_ptr<ui::ScrollView>& sView() const { return m_sView; }
    /// The markers of each band, index = day of the cycle.
    Markers& tempCycleViewArr() { return m_markers[0]; }
    Markers& cerCycleViewArr() { return m_markers[1]; }
    Markers& lhCycleViewArr() { return m_markers[2]; }
    Markers& spitCycleViewArr() { return m_markers[3]; }
    Markers& markers(Band band) { return m_markers[index(band)]; }
    /// The centres of the temperature markers placed last, in day order.
    const std::vector<ui::Point>& tempCycleCenterPointArr() const { return m_centres; }
    /// The period, first safe, ovulation and second safe segments of a band.
    const std::array<std::shared_ptr<ui::View>, 4>& segments(Band band) const
    {
        return m_segments[index(band)];
    }
    /// The start, ovulation start, ovulation end and end date labels of a band.
    const std::array<std::shared_ptr<ui::Label>, 4>& dateLabels(Band band) const
    {
        return m_dateLabels[index(band)];
    }
    const std::shared_ptr<MenstruationObject>& mensObj() const { return m_mensObj; }
    const std::shared_ptr<customLineView>& lineView() const { return m_lineView; }
    const OvulationChartGeometry::Layout& layout() const { return m_layout; }

private:
    static size_t index(Band band) { return static_cast<size_t>(band); }
    void plotStates(Band band, const std::vector<ns::Value>& values,
                    const std::vector<ns::Value>& days);
    void showMarker(Band band, const OvulationChartGeometry::Marker& marker);
    /// A band's phase segments at `top`, `height` tall, its date labels at `labelTop`, and the
    /// white grid lines at the given heights.
    void buildBand(Band band, double top, double height, const std::vector<double>& gridLines);
    std::shared_ptr<ui::Label> addLabel(const ui::Rect& frame, double fontSize,
                                        std::string_view text);

    std::shared_ptr<ui::ScrollView> m_sView;
    std::array<std::array<std::shared_ptr<ui::View>, 4>, 4> m_segments;
    std::array<std::array<std::shared_ptr<ui::Label>, 4>, 4> m_dateLabels;
    std::array<Markers, 4> m_markers;
    std::vector<ui::Point> m_centres;
    std::vector<std::vector<ui::Point>> m_runs;
    std::shared_ptr<MenstruationObject> m_mensObj;
    std::shared_ptr<customLineView> m_lineView;
    OvulationChartGeometry::Layout m_layout;
};
