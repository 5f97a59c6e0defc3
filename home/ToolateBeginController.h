#pragma once

// The late-period prompt: when the expected period is overdue the home screen presents it
// modally (made by name, "ToolateBeginController"). It asks whether a period came since the
// stored start, with three answers: "来 过" opens the overdue-period interview over the prompt,
// "没 有" has the home screen lay its late-period cover from now on, "已经怀孕了" switches the
// app into pregnancy mode (saved on the device at once, then sent). Main thread only.

#include <memory>

#include "core/UploadSettingService.h"
#include "framework/ZolViewController.h"

namespace ui {
class Button;
class Label;
} // namespace ui

class ToolateBeginController : public ZolViewController, public UploadSettingDelegate {
    UI_CLASS(ToolateBeginController)

    /// The user-defaults key of the late-period choice: 1 after "没 有".
    static constexpr const char* kUnstableCoverKey = "unstable_cover";
    /// The class of the interview the first answer opens.
    static constexpr const char* kInterviewClass = "UpdateTooLateFormController";
    static constexpr const char* kRefreshHomeScreenNotification = "REFRESH_HOME_SCREEN";
    static constexpr const char* kPregnancyNotification = "PregnancyNotificaiton";

    ToolateBeginController();

    /// The screen base's set-up, the prompt, then the preference upload service.
    void viewDidLoad() override;
    /// "来 过": the interview in a navigation controller, presented over the prompt.
    void onYesClicked();
    /// "没 有": "unstable_cover" 1, "REFRESH_HOME_SCREEN", then the home screen dismisses the
    /// prompt.
    void onNoClicked();
    /// "已经怀孕了": pregnant saved, the preferences sent, "PregnancyNotificaiton", then the home
    /// screen dismisses the prompt.
    void onAlreadyPregClicked();
    /// The preference upload's outcome changes nothing here.
    void uploadService(UploadSettingService*, const ns::Error&) override {}
    void uploadSettingSucceed() override {}
    /// Builds the prompt from the stored record and today.
    void initUI();

    const std::shared_ptr<ui::Label>& promptLabel() const { return m_promptLabel; }
    void setPromptLabel(std::shared_ptr<ui::Label> label) { m_promptLabel = std::move(label); }
    const std::shared_ptr<ui::Button>& yesButton() const { return m_yesButton; }
    void setYesButton(std::shared_ptr<ui::Button> button) { m_yesButton = std::move(button); }
    const std::shared_ptr<ui::Button>& noButton() const { return m_noButton; }
    void setNoButton(std::shared_ptr<ui::Button> button) { m_noButton = std::move(button); }
    /// The invisible button over the heart and the "已经怀孕了" link.
    const std::shared_ptr<ui::Button>& pregButton() const { return m_pregButton; }
    void setPregButton(std::shared_ptr<ui::Button> button) { m_pregButton = std::move(button); }
    const std::shared_ptr<UploadSettingService>& settingService() const { return m_settingService; }
    void setSettingService(std::shared_ptr<UploadSettingService> service)
    {
        m_settingService = std::move(service);
    }

private:
    std::shared_ptr<ui::Label> m_promptLabel;
    std::shared_ptr<ui::Button> m_yesButton;
    std::shared_ptr<ui::Button> m_noButton;
    std::shared_ptr<ui::Button> m_pregButton;
    std::shared_ptr<UploadSettingService> m_settingService;
};
