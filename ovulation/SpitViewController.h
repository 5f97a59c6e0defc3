#pragma once

// "唾液结晶": the crystal pattern seen in dried saliva on a day, one of three pictures saved as
// "leaf", "mix" or "spot" (record type "saliva"). It fetches today's stored pattern when it
// opens and shows it chosen; a save without a new choice sends it again. A fetched text that is
// none of the three counts as no choice. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "ovulation/OvulationSuperClassViewController.h"

namespace ui {
class Button;
} // namespace ui

class SpitViewController : public OvulationSuperClassViewController {
    UI_CLASS(SpitViewController)

    static constexpr int kPatternCount = 3;
    static constexpr int kCancelTag = 1;
    static constexpr int kSaveTag = 2;

    SpitViewController();
    ~SpitViewController() override;

    void viewDidLoad() override;
    /// Fetches today's pattern; the views are built when it answers.
    void getLastMessage();
    void buildBaseView();
    void buildBaseController();

    void buildNewNavBar() override;
    /// Tag 2 saves; any other tag leaves.
    void returnBack(ui::Control& sender) override;
    void confirmPicker(const ns::Notification& notification) override;
    void changeDate() override;
    /// A pattern picture: its pattern becomes the chosen one.
    void choiceSpitView(ui::Control& sender);

    const std::optional<std::string>& spitStatus() const { return m_spitStatus; }
    const std::shared_ptr<ui::Button>& leafBtn() const { return m_buttons[0]; }
    const std::shared_ptr<ui::Button>& mixBtn() const { return m_buttons[1]; }
    const std::shared_ptr<ui::Button>& spotBtn() const { return m_buttons[2]; }

private:
    std::shared_ptr<SpitViewController> screen() const;
    void showChosen();

    std::optional<std::string> m_spitStatus;
    std::array<std::shared_ptr<ui::Button>, kPatternCount> m_buttons;
};
