/*
 * Tests the strip brands screen, which shows one row per stored brand and never fewer than three,
 * with captions numbered from 品牌1, and stores the brands typed as a list under
 * AddBrandViewController::kBrandsKey. Save stores the field texts, including a field still being
 * edited, drops emptied rows and keeps duplicates; cancel stores nothing. The helpers read the
 * rows back as caption and field text, type into a row through the keyboard, and tap the bar
 * button with a given tag.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "framework/TabbarNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "ovulation/AddBrandViewController.h"
#include "ovulation/BrandTableViewCell.h"
#include "support/OvulationTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Label.h"
#include "uikit/NavigationItem.h"
#include "uikit/TableView.h"
#include "uikit/TextField.h"

namespace automation = ui::testing;
using Brands = std::vector<std::string>;

namespace {

std::optional<Brands> storedList()
{
    // An absent key yields nullopt, so a test can tell a list never stored from an empty one.
    if (Utility::getUD(AddBrandViewController::kBrandsKey).isAbsent())
        return std::nullopt;
    return AddBrandViewController::storedBrands();
}

class StripBrandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovutest::resetToolkit();
        tab = std::make_unique<ovutest::PluginsTab>();
    }

    void open()
    {
        // A new screen each time, so each open reads what is stored at that moment.
        screen = std::make_shared<AddBrandViewController>();
        tab->push(screen);
    }

    std::shared_ptr<BrandTableViewCell> row(int index) const
    {
        return std::dynamic_pointer_cast<BrandTableViewCell>(
            screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    }

    // The rows as shown: caption and field text.
    std::vector<std::pair<std::string, std::string>> rows() const
    {
        std::vector<std::pair<std::string, std::string>> shown;
        for (int i = 0; i < screen->tableView()->numberOfRowsInSection(0); ++i) {
            auto cell = row(i);
            // A missing cell is reported and skipped, so the other rows are still compared.
            if (!cell) {
                ADD_FAILURE() << "row " << i << " not shown";
                continue;
            }
            shown.emplace_back(cell->brandLb()->text(), cell->brandField()->text());
        }
        return shown;
    }

    // Taps into the row's field and replaces its text by typing (the keyboard stays up).
    void typeInto(int index, const std::string& text)
    {
        auto field = row(index)->brandField();
        ASSERT_TRUE(automation::tap(field));
        ASSERT_TRUE(field->isFirstResponder());
        // Steps back once per unit of the field's text size, then types; an empty text leaves the
        // field empty.
        ASSERT_TRUE(automation::deleteBackward(static_cast<int>(field->text().size())));
        if (!text.empty()) {
            ASSERT_TRUE(automation::typeText(text));
        }
    }

    void tapBar(int tag)
    {
        // The save tag takes the right item, any other the left; the item's view must carry that
        // tag.
        const auto& item = tag == AddBrandViewController::kSaveTag
                               ? screen->navigationItem()->rightBarButtonItem()
                               : screen->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->customView()->tag(), tag);
        ASSERT_TRUE(automation::tap(item->customView()));
        ASSERT_TRUE(automation::waitForIdle());
    }

    std::unique_ptr<ovutest::PluginsTab> tab;
    std::shared_ptr<AddBrandViewController> screen;
};

} // namespace

TEST_F(StripBrandsTest, shows_at_least_three_rows_with_the_stored_brands_first)
{
    struct Case {
        Brands stored;
        std::vector<std::pair<std::string, std::string>> rows;
    };
    // Zero or two stored brands still give three rows, blank ones filling the rest; five stored
    // give five rows.
    const Case cases[] = {
        {{}, {{"品牌1", ""}, {"品牌2", ""}, {"品牌3", ""}}},
        {{"好孕", "金秀儿"}, {{"品牌1", "好孕"}, {"品牌2", "金秀儿"}, {"品牌3", ""}}},
        {{"A", "B", "C", "D", "E"},
         {{"品牌1", "A"}, {"品牌2", "B"}, {"品牌3", "C"}, {"品牌4", "D"}, {"品牌5", "E"}}},
    };
    for (const Case& c : cases) {
        ovutest::storeBrands(c.stored);
        open();
        EXPECT_EQ(rows(), c.rows) << c.stored.size() << " stored";
        if (c.stored.size() == 2) {
            EXPECT_TRUE(automation::findByText("你使用的品牌"));
            EXPECT_TRUE(zol::testing::localizeMisses().empty());
            ovutest::render("ovulation-brands");
        }
        // Pops without animation so the next case opens a fresh screen.
        tab->navigation()->popViewControllerAnimated(false);
        automation::waitForIdle();
    }
}

TEST_F(StripBrandsTest, another_row_is_added_at_the_end)
{
    open();
    ASSERT_TRUE(automation::tapText("添加其他"));
    automation::waitForIdle();
    // One tap adds a fourth row captioned 品牌4.
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows().back(), (std::pair<std::string, std::string>{"品牌4", ""}));
    tapBar(AddBrandViewController::kSaveTag);
    // Saving with every field empty stores an empty list rather than leaving the key absent.
    EXPECT_EQ(storedList(), Brands{}) << "a save without typing stores an empty list";
}

TEST_F(StripBrandsTest, clearing_a_middle_brand_stores_the_others_in_order)
{
    ovutest::storeBrands({"A", "B", "C"});
    open();
    // Empties row 1; moving focus into row 2 ends that edit before adding a row redraws the table.
    typeInto(1, "");
    ASSERT_TRUE(automation::tap(row(2)->brandField())) << "into the next row";
    ASSERT_TRUE(automation::tapText("添加其他"));
    automation::waitForIdle();
    EXPECT_EQ(rows()[1].second, " ") << "an emptied row shows a blank when redrawn";
    tapBar(AddBrandViewController::kSaveTag);
    // The emptied B is dropped and A and C keep their order.
    EXPECT_EQ(storedList(), (Brands{"A", "C"}));
}

TEST_F(StripBrandsTest, save_while_typing_stores_the_edit_and_cancel_stores_nothing)
{
    open();
    typeInto(0, "好孕");
    // Row 1's edit is still open when save is tapped, and the stored list must include it along
    // with the duplicate.
    typeInto(1, "好孕");
    tapBar(AddBrandViewController::kSaveTag);
    EXPECT_EQ(storedList(), (Brands{"好孕", "好孕"})) << "the open edit and a duplicate";
    EXPECT_FALSE(ui::Responder::firstResponder()) << "the keyboard went with the screen";

    open();
    typeInto(2, "金秀儿");
    // OK on the bar above the keyboard ends editing without saving.
    auto bar =
        std::dynamic_pointer_cast<ZolToolbarHeader>(row(2)->brandField()->inputAccessoryView());
    ASSERT_TRUE(bar && bar->okItem());
    ASSERT_TRUE(automation::tap(bar->okItem()->button())) << "OK on the keyboard bar";
    EXPECT_FALSE(row(2)->brandField()->isFirstResponder());
    tapBar(AddBrandViewController::kCancelTag);
    // Cancel leaves the earlier list as it was and returns to a stack of one screen.
    EXPECT_EQ(storedList(), (Brands{"好孕", "好孕"})) << "cancel writes nothing";
    EXPECT_EQ(tab->stack().size(), 1u);
}
