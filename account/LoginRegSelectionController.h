#pragma once

// The welcome screen, shown as the window's root whenever the user must log in again: a
// full-screen picture, "新用户体验" (the registration questionnaire), "登录Pelloquin账号" (the
// login form) and a button that switches the app's language between English, simplified and
// traditional Chinese in a picker sheet. Built from the interface file
// "LoginRegSelectionController". Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Notification.h"
#include "framework/ZolViewController.h"
#include "uikit/PickerView.h"

class ZolToolbarPickerController;

namespace ui {
class Button;
class ImageView;
} // namespace ui

class LoginRegSelectionController : public ZolViewController,
                                    public ui::PickerViewDataSource,
                                    public ui::PickerViewDelegate {
    UI_CLASS(LoginRegSelectionController)

    static constexpr const char* kNibName = "LoginRegSelectionController";
    /// The languages offered, in picker order: the row's title (shown as it stands) and code.
    struct Language {
        const char* title;
        const char* code;
    };
    static constexpr std::array<Language, 3> kLanguages{
        {{"English", "en"}, {"简体中文", "zh-Hans"}, {"繁體中文", "zh-Hant"}}};
    /// The usage events of the two big buttons.
    static constexpr const char* kNewUserEvent = "NewUser";
    static constexpr const char* kOldUserEvent = "PlqUser";

    /// A screen from the interface file "LoginRegSelectionController".
    LoginRegSelectionController();
    explicit LoginRegSelectionController(std::optional<std::string> nibName);

    /// Asks for the location once, hides the navigation bar, places the picture and the buttons
    /// for the screen's size and titles them.
    void viewDidLoad() override;
    /// Hides the navigation bar each time.
    void viewWillAppear(bool animated) override;
    /// Drops the interface file's views.
    void viewDidUnload() override;
    unsigned long long supportedInterfaceOrientations() const override;
    bool
    shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;

    /// The two big buttons' titles in the current language.
    void refreshButtonTitle();
    /// Pushes the registration questionnaire.
    void newUser();
    /// Pushes the login form (opened from here: status 0).
    void oldUser();
    /// Opens the language sheet on the current language.
    void onLanguageButtonClicked();
    /// The sheet's OK: the picked language in force and remembered, the news cache emptied, the
    /// tab screens reloaded, the buttons retitled and the switch confirmed.
    void confirmLanguageNotification(const ns::Notification& notification);

    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    std::optional<double> widthForComponent(ui::PickerView& picker, int component) override;
    std::optional<std::string> titleForRow(ui::PickerView& picker, int row, int component) override;

    /// From the interface file.
    std::shared_ptr<ui::ImageView> introBackground() const { return m_introBackground.lock(); }
    void setIntroBackground(std::weak_ptr<ui::ImageView> view)
    {
        m_introBackground = std::move(view);
    }
    std::shared_ptr<ui::ImageView> introPic() const { return m_introPic.lock(); }
    void setIntroPic(std::weak_ptr<ui::ImageView> view) { m_introPic = std::move(view); }
    std::shared_ptr<ui::Button> oldUserButton() const { return m_oldUserButton.lock(); }
    void setOldUserButton(std::weak_ptr<ui::Button> button) { m_oldUserButton = std::move(button); }
    std::shared_ptr<ui::Button> dNewUserButton() const { return m_dNewUserButton.lock(); }
    void setDNewUserButton(std::weak_ptr<ui::Button> button)
    {
        m_dNewUserButton = std::move(button);
    }

    const std::shared_ptr<ui::Button>& languageSelection() const { return m_languageSelection; }
    const std::shared_ptr<ui::PickerView>& languagePicker() const { return m_languagePicker; }
    const std::shared_ptr<ZolToolbarPickerController>& currentController() const
    {
        return m_currentController;
    }

private:
    std::shared_ptr<LoginRegSelectionController> self() const;
    void styleBigButton(ui::Button& button, const char* normalImage, const char* highlightedImage);
    void buildLanguageButton();

    std::weak_ptr<ui::ImageView> m_introBackground;
    std::weak_ptr<ui::ImageView> m_introPic;
    std::weak_ptr<ui::Button> m_oldUserButton;
    std::weak_ptr<ui::Button> m_dNewUserButton;
    std::shared_ptr<ui::Button> m_languageSelection;
    std::shared_ptr<ui::PickerView> m_languagePicker;
    std::shared_ptr<ZolToolbarPickerController> m_currentController;
};
