#pragma once

// "宫颈黏液": the state of the cervical mucus on a day, one of five (dry, sticky, creamy, watery,
// egg white), saved as "Dry", "Sticky", "Creamy", "Watery" or "Egg White" (record type
// "neck"). It fetches today's stored state when it opens and marks it. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ovulation/OvulationSuperClassViewController.h"

namespace ui {
class TableView;
} // namespace ui

class CervixViewController : public OvulationSuperClassViewController {
    UI_CLASS(CervixViewController)

    static constexpr int kStateCount = 5;
    /// `selectIndex` while no state is chosen.
    static constexpr int64_t kNoState = 10;
    static constexpr int kCancelTag = 0;
    static constexpr int kSaveTag = 1;

    CervixViewController();
    ~CervixViewController() override;

    void viewDidLoad() override;
    void initWithBaseViewData();
    /// Fetches today's state; the table is built when it answers.
    void getLastMessage();
    void buildBaseView();
    void buildBaseController();

    void buildNewNavBar() override;
    void returnBack(ui::Control& sender) override;
    void confirmPicker(const ns::Notification& notification) override;
    void changeDate() override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    ui::ViewRef viewForHeaderInSection(ui::TableView& tableView, int section) override;
    /// Gives each row its selected background by its place.
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    /// A state row becomes the chosen state; every row ends deselected.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    /// The chosen row, or kNoState.
    int64_t selectIndex() const { return m_selectIndex; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    /// The stored values, in row order.
    static const std::array<const char*, kStateCount>& storedValues();

private:
    std::shared_ptr<CervixViewController> screen() const;

    int64_t m_selectIndex = kNoState;
    std::shared_ptr<ui::TableView> m_tableView;
};
