#pragma once

// "图表": the ovulation chart of one cycle. It opens on the current cycle of the stored record and
// asks the server for that cycle's records ("cur"); the arrows ask for the cycle before ("pre")
// or after ("post") the one shown, and a cycle the server answers with replaces it. The title
// shows the cycle's first day and the first day after it. Back returns to the ovulation hub,
// whichever screen opened the chart. The screen keeps its own copy of the cycle record and
// stores nothing; without a stored record it sends nothing and the chart stays empty.
// Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/Value.h"
#include "framework/ZolViewController.h"

class MenstruationObject;
class OvulationGraphView;

namespace ui {
class Button;
class Label;
} // namespace ui

class OvulationGraphViewController : public ZolViewController {
    UI_CLASS(OvulationGraphViewController)

    /// The request types: the cycle sent, the one before it, the one after it.
    static constexpr const char* kCurrent = "cur";
    static constexpr const char* kPrevious = "pre";
    static constexpr const char* kNext = "post";

    OvulationGraphViewController();
    ~OvulationGraphViewController() override;

    void viewDidLoad() override;
    /// Asks for the cycle relative to the one shown, with a spinner.
    void getOvulationGraphDataWithType(std::string_view type);
    /// Applies a reply to the request of that type.
    void parseGraphData(const ns::Value& reply, std::string_view andType);
    /// "status" 0, or above 20999; no status is a refusal.
    static bool checkIsRequestSuccess(const ns::Value& reply);
    void onPreMensClicked();
    void onNextMensClicked();
    /// "周期：<start>~" and, on the next line, the first day after the cycle.
    void refreshTitle();
    void buildNavBar();
    void buildTitleBox();
    /// Back to the ovulation hub.
    void returnBack();

    const ns::Array& recordOvulationArr() const { return m_recordOvulationArr; }
    const std::shared_ptr<OvulationGraphView>& ovuGraphView() const { return m_ovuGraphView; }
    const std::shared_ptr<ui::View>& titleBox() const { return m_titleBox; }
    const std::shared_ptr<ui::Button>& titleLeft() const { return m_titleLeft; }
    const std::shared_ptr<ui::Button>& titleRight() const { return m_titleRight; }
    const std::shared_ptr<ui::Label>& titleDate() const { return m_titleDate; }
    const std::shared_ptr<MenstruationObject>& curMens() const { return m_curMens; }

private:
    std::shared_ptr<OvulationGraphViewController> self() const;
    /// Takes the reply's cycle into curMens; false when it lacks a key or a start date.
    bool takeCycle(const ns::Dictionary& menstruation);
    void removeMarkers();
    void plotRows(const ns::Array& rows);

    ns::Array m_recordOvulationArr;
    std::shared_ptr<OvulationGraphView> m_ovuGraphView;
    std::shared_ptr<ui::View> m_titleBox;
    std::shared_ptr<ui::Button> m_titleLeft;
    std::shared_ptr<ui::Button> m_titleRight;
    std::shared_ptr<ui::Label> m_titleDate;
    std::shared_ptr<MenstruationObject> m_curMens;
};
