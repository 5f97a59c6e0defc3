#pragma once

// "排卵试纸": the result of an LH test strip on a day, chosen among six strip pictures and saved
// as "P1", "P2", "N1", "N2", "I1" or "I2" with the strip's brand (record type "hormone"). The
// brand comes only from the user's brand list (AddBrandViewController), offered in a brand sheet;
// with an empty list the field opens the list instead. It opens with nothing chosen and fetches
// nothing. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ovulation/OvulationSuperClassViewController.h"

namespace ui {
class Button;
class PickerView;
class TableView;
class TextField;
} // namespace ui

class ProgesteroneViewController : public OvulationSuperClassViewController {
    UI_CLASS(ProgesteroneViewController)

    static constexpr int kStripCount = 6;
    static constexpr int kCancelTag = 0;
    static constexpr int kSaveTag = 1;
    /// The sheets' tags: the brand sheet's OK carries 1, the date sheet's 0.
    static constexpr int32_t kBrandSheetTag = 1;
    static constexpr int32_t kDateSheetTag = 0;

    ProgesteroneViewController();
    ~ProgesteroneViewController() override;

    void viewDidLoad() override;
    /// Rereads the brand list (also on the way back from it).
    void viewWillAppear(bool animated) override;
    void initBaseViewData();
    void buildBaseView();
    void buildBaseController();
    /// A fetch of today's strip result and brand; nothing sends it, the screen opens empty.
    void getLastMessage();

    void buildNewNavBar() override;
    void returnBack(ui::Control& sender) override;
    /// The brand sheet's OK takes the brand; any other OK the date.
    void confirmPicker(const ns::Notification& notification) override;
    void changeDate() override;
    /// Pushes the brand list.
    void addBrand();
    /// A strip picture: its result becomes the chosen one.
    void choiceThisTextPaper(ui::Control& sender);
    /// The brand field never edits: it opens the brand list (no brands yet) or the brand sheet.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;

    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;

    const std::optional<std::string>& textPaper_Status() const { return m_textPaperStatus; }
    const std::optional<std::string>& brandName() const { return m_brandName; }
    const std::vector<std::string>& brandNameArr() const { return m_brandNameArr; }
    const std::shared_ptr<ui::TextField>& brandFiled() const { return m_brandFiled; }
    const std::shared_ptr<ui::PickerView>& pView() const { return m_pView; }
    /// The strip button of the tag (0 to 5).
    std::shared_ptr<ui::Button> paperButton(int tag) const;
    /// The result codes in strip order.
    static const std::array<const char*, kStripCount>& statusArr();

private:
    std::shared_ptr<ProgesteroneViewController> screen() const;

    std::optional<std::string> m_textPaperStatus;
    std::optional<std::string> m_brandName;
    std::vector<std::string> m_brandNameArr;
    std::shared_ptr<ui::TextField> m_brandFiled;
    std::shared_ptr<ui::PickerView> m_pView;
    std::array<std::shared_ptr<ui::Button>, kStripCount> m_paperButtons;
    double m_initialPaperX = 0;
    double m_widthPaper = 0;
    double m_heighPaper = 0;
    double m_bewteenPaper = 0;
};
