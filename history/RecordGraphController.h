#pragma once

// The symptom graph ("图表"): one cycle at a time, a row per item of the record list, each with
// the cycle as a bar in the phase colours and a mark on every day of the cycle the item was
// recorded. Arrows in the title box page to the cycle before or after; the server picks the cycle
// and returns all its records in one reply. The record list and the item calendar make it by
// class name ("RecordGraphController") and push it. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "framework/ZolViewController.h"
#include "history/RecordGraphControllerInterface.h"
#include "uikit/TableView.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class MenstruationObject;
class UITableViewEx;

class RecordGraphController : public ZolViewController,
                              public RecordGraphControllerInterface,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
    UI_CLASS(RecordGraphController)

    static constexpr const char* kPath = "/menstruation/get_all_symptom_by_period/";
    static constexpr const char* kNoEarlierText = "过往月经周期，无记录数据";
    static constexpr const char* kNoLaterText = "不能查看未来周期";
    static constexpr const char* kFailedText = "网络出错、联网失败，无法下载最新月经数据";
    static constexpr double kRowHeight = 77;
    /// The record kinds of a reply row's columns 1 to 30.
    static const std::vector<std::string>& columnKeys();

    /// A record date with the value the reply gave it.
    using DatedValue = std::pair<std::string, int64_t>;

    RecordGraphController();
    explicit RecordGraphController(std::optional<std::string> nibName);

    void setDelegate(std::weak_ptr<RecordListViewController> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    void setTag(int32_t tag) override { m_tag = tag; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    /// Back to the record list, the navigation stack's second screen.
    void backToPreScreen() override;

    void buildTitleBox();
    /// "周期：start~\r\nend" of the shown cycle.
    void refreshTitle();
    /// Asks for the cycle `type` ("cur", "pre", "post") names from the reference date.
    void requestAllSymptom(ns::Date date, const std::string& type);
    void onPreMensClicked();
    void onNextMensClicked();
    /// Files the value of column `index` (1 to 30) of the row of `recordDate`: nothing for a
    /// null, 0, negative value or an unknown column.
    void parseSymptomWithIdx(int index, const ns::Value& value, const std::string& recordDate);

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override
    {
        return kRowHeight;
    }

    std::shared_ptr<RecordListViewController> delegate() const { return m_delegate.lock(); }
    int32_t tag() const { return m_tag; }
    const std::shared_ptr<MenstruationObject>& curMens() const { return m_curMens; }
    /// Record key → the record dates of the shown cycle with their values, in reply order.
    const std::map<std::string, std::vector<DatedValue>>& symptomDateDict() const
    {
        return m_symptomDateDict;
    }
    const std::shared_ptr<ui::Button>& titleLeft() const { return m_titleLeft; }
    const std::shared_ptr<ui::Button>& titleRight() const { return m_titleRight; }
    const std::shared_ptr<ui::Label>& titleDate() const { return m_titleDate; }
    const std::shared_ptr<UITableViewEx>& symptomTable() const { return m_symptomTable; }

private:
    std::shared_ptr<RecordGraphController> self() const;
    void handleReply(const ns::Value& reply, const std::string& type);

    std::weak_ptr<RecordListViewController> m_delegate;
    int32_t m_tag = 0;
    std::shared_ptr<MenstruationObject> m_curMens;
    std::map<std::string, std::vector<DatedValue>> m_symptomDateDict;
    std::shared_ptr<ui::View> m_titleBox;
    std::shared_ptr<ui::Button> m_titleLeft;
    std::shared_ptr<ui::Button> m_titleRight;
    std::shared_ptr<ui::Label> m_titleDate;
    std::shared_ptr<UITableViewEx> m_symptomTable;
};
