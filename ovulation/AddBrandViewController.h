#pragma once

// "你使用的品牌": the user's list of LH test strip brands, kept on the device under the
// user-defaults key "ovulation_brandname" (an array of texts, in row order). At least three
// editable rows, the stored brands first; "添加其他" adds a row. Save writes the list without its
// empty rows and leaves; cancel leaves and writes nothing. The LH strip screen pushes it.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ovulation/BrandTableViewDelegate.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableView.h"
#include "uikit/ViewController.h"

namespace ui {
class Button;
class Control;
} // namespace ui

class AddBrandViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public BrandTableViewDelegate {
    UI_CLASS(AddBrandViewController)

    /// Where the list is stored.
    static constexpr const char* kBrandsKey = "ovulation_brandname";
    /// The bar buttons' tags.
    static constexpr int kCancelTag = 1;
    static constexpr int kSaveTag = 2;
    /// The rows shown at the least.
    static constexpr size_t kMinimumRows = 3;

    AddBrandViewController();
    ~AddBrandViewController() override;

    /// The stored list as the LH strip screen reads it (empty when none is stored).
    static std::vector<std::string> storedBrands();

    void viewDidLoad() override;
    /// Keeps the table clear of the top bars.
    void viewDidLayoutSubviews() override;
    void buildNewNavBar();
    /// Tag 2 ends any editing, writes the list and leaves; other tags leave without writing.
    void returnBack(ui::Control& sender);
    /// Appends an empty row.
    void addMoreBrand();
    /// Writes every row's text but the empty ones ("" and " ") under kBrandsKey.
    void saveBrandNameToUDF();

    void addBrandNameWithIndex(int index) override;
    /// Takes a row's text (an empty one as " "); writes the list again once save was used.
    void saveBrandName(const std::string& name, int withTag) override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell>
    cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;

    const std::vector<std::string>& brandArr() const { return m_brandArr; }
    bool shouldSave() const { return m_shouldSave; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<ui::Button>& addButton() const { return m_addButton; }

private:
    std::shared_ptr<AddBrandViewController> self() const;
    void leave();

    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::Button> m_addButton;
    std::vector<std::string> m_brandArr;
    bool m_shouldSave = false;
};
