/*
 * Checks the welcome screen that offers a login, a new-user path and a language choice. Each test
 * calls open() to build a fresh LoginRegSelectionController, shows it in a navigation controller
 * at a chosen screen size, and then works it through UI automation. The language test relies on
 * the fixture's clock, delegate call log and HUD text. A confirmed language is reported to the
 * delegate, stored under AppleLanguages, clears the stored articles and relabels the buttons. The
 * confirmation HUD must be waited out before the sheet is opened again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/LoginRegSelectionController.h"
#include "account/LoginViewController.h"
#include "core/Utility.h"
#include "foundation/UserDefaults.h"
#include "framework/UIView+RZ.h"
#include "framework/ZolNavigationController.h"
#include "framework/ZolToolbarHeader.h"
#include "framework/ZolToolbarPickerController.h"
#include "news/News.h"
#include "news/NewsLocalServices.h"
#include "support/AccountTesting.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/ClassRegistry.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"

namespace automation = ui::testing;

namespace {

// Registered under the questionnaire's class name only partway through the last test, so the first
// tap on the new-user text finds no such class and leaves the welcome screen on top.
class QuestionnaireStandIn : public ZolViewController {
    UI_CLASS(QuestionnaireStandIn)
};

class WelcomeScreenTest : public accounttest::AccountFixture {
protected:
    // Replaces welcome and navigation on every call, so a looped test gets a fresh screen for each
    // case; the tall screen is the default.
    void open(ui::Size screen = ui::Screen::kTallScreenSize)
    {
        welcome = std::make_shared<LoginRegSelectionController>();
        navigation = show(welcome, screen);
    }

    // The confirmation covers the screen for its 2 seconds.
    void waitOutTheConfirmation()
    {
        // 2.1 seconds goes just past the 2-second confirmation, so the HUD is gone before the next
        // step; the test checks that hudText() is empty after it.
        clock.advance(2.1);
        automation::waitForIdle();
    }

    // Opens the sheet, turns the picker to `row` and confirms.
    void chooseLanguage(int row)
    {
        // These ASSERTs sit in a void helper, so a failure returns only from the helper and the
        // calling test carries on.
        ASSERT_TRUE(automation::tapText("Select Language"));
        automation::waitForIdle();
        ASSERT_TRUE(automation::pickRow(welcome->languagePicker(), row));
        ASSERT_TRUE(automation::tap(welcome->currentController()->toolbar()->okItem()->button()));
        automation::waitForIdle();
    }

    static void storeAnArticle()
    {
        // One article with id 7 gives a language switch something to clear; storedArticles() then
        // counts what getLatestNews(0) still returns.
        auto article = std::make_shared<News>();
        article->setNewsID(7);
        article->setHeader("标题");
        ASSERT_TRUE(NewsLocalServices::shareInstance()->insertNews({article}));
    }
    static size_t storedArticles()
    {
        return NewsLocalServices::shareInstance()->getLatestNews(0).size();
    }

    std::shared_ptr<LoginRegSelectionController> welcome;
    std::shared_ptr<ZolNavigationController> navigation;
};

} // namespace

TEST_F(WelcomeScreenTest, the_picture_and_buttons_fit_the_screen_size)
{
    // Each case pairs a screen size with a screenshot name and the expected positions. The short
    // screen gets a 480-high background, the language row at y 192 and the two 90-high buttons at
    // 250 and 354. They are 104 apart, as on the tall screen (320 and 424).
    struct Case {
        ui::Size screen;
        const char* png;
        double introTop;
        double backgroundHeight;
        double languageTop;
        double oldUserTop;
        double newUserTop;
    } cases[] = {
        {ui::Screen::kTallScreenSize, "welcome", 61, 568, 252, 320, 424},
        {ui::Screen::kShortScreenSize, "welcome-short", 34, 480, 192, 250, 354},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        open(c.screen);
        EXPECT_TRUE(navigation->isNavigationBarHidden());
        const auto background = welcome->introBackground();
        // The expected image is picked from the expected height: 568 maps to launch_page02_i5, any
        // other height to launch_page02_i4.
        EXPECT_EQ(
            background->image(),
            ui::Image::named(c.backgroundHeight == 568 ? "launch_page02_i5" : "launch_page02_i4"));
        EXPECT_EQ(rz::height(*background), c.backgroundHeight);
        EXPECT_EQ(rz::left(*welcome->introPic()), 15);
        EXPECT_EQ(rz::top(*welcome->introPic()), c.introTop);
        EXPECT_EQ(welcome->languageSelection()->frame(), ui::Rect(23, c.languageTop, 275, 32));
        EXPECT_EQ(welcome->oldUserButton()->frame(), ui::Rect(23, c.oldUserTop, 275, 90));
        EXPECT_EQ(welcome->dNewUserButton()->frame(), ui::Rect(23, c.newUserTop, 275, 90));
        EXPECT_EQ(welcome->oldUserButton()->titleForState(ui::kControlStateNormal),
                  "登录Pelloquin账号");
        EXPECT_EQ(welcome->dNewUserButton()->titleForState(ui::kControlStateNormal), "新用户体验");
        EXPECT_EQ(welcome->dNewUserButton()->backgroundImageForState(ui::kControlStateNormal),
                  ui::Image::named("launch_button_orange_off"));
        // The triangle is taken as the last subview of the language row, so any subview added
        // after it would break this check.
        const auto& triangle = welcome->languageSelection()->subviews().back();
        EXPECT_EQ(triangle->frame(), ui::Rect(254, 10, 17, 12));
        EXPECT_FALSE(automation::renderScreen(accounttest::screenPath(c.png)));
    }
}

TEST_F(WelcomeScreenTest, a_language_choice_is_remembered_and_redraws_the_app_in_it)
{
    open();
    storeAnArticle();
    ASSERT_TRUE(automation::tapText("Select Language"));
    automation::waitForIdle();
    const auto& sheet = welcome->currentController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->view()->superview(), welcome->view());
    EXPECT_TRUE(sheet->disableToolbar());
    EXPECT_EQ(sheet->toolbar()->titleItem()->title(), "语言设置");
    const auto& picker = welcome->languagePicker();
    EXPECT_EQ(picker->frame().size, (ui::Size{320, 150}));
    // Row 1 is where the picker starts; the later steps show that row 0 gives English and row 2
    // gives zh-Hant.
    EXPECT_EQ(picker->selectedRowInComponent(0), 1) << "the current language, 简体中文";
    EXPECT_TRUE(automation::findByText("繁體中文"));
    EXPECT_FALSE(automation::renderScreen(accounttest::screenPath("welcome-language")));

    ASSERT_TRUE(automation::pickRow(picker, 0));
    ASSERT_TRUE(automation::tap(sheet->toolbar()->okItem()->button()));
    automation::waitForIdle();
    // The delegate must hear the language first and reloadApps second, in that order.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"language:en", "reloadApps"}));
    EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->objectForKey("AppleLanguages"),
              ns::Value(ns::Array{"en"}));
    EXPECT_EQ(storedArticles(), 0u) << "the articles of the old language are gone";
    EXPECT_EQ(welcome->oldUserButton()->titleForState(ui::kControlStateNormal),
              "Log In to Pelloquin");
    EXPECT_EQ(welcome->dNewUserButton()->titleForState(ui::kControlStateNormal),
              "Try as a New User");
    EXPECT_EQ(hudText(), "Switched to English");

    // The same language again still empties the cache and reloads the tabs; the sheet opens
    // on it.
    waitOutTheConfirmation();
    EXPECT_EQ(hudText(), "");
    storeAnArticle();
    delegate->calls.clear();
    ASSERT_TRUE(automation::tapText("Select Language"));
    automation::waitForIdle();
    // The sheet now opens on row 0, the stored English choice. Confirming it unchanged still sends
    // both delegate calls and empties the article just stored.
    EXPECT_EQ(welcome->languagePicker()->selectedRowInComponent(0), 0);
    ASSERT_TRUE(automation::tap(welcome->currentController()->toolbar()->okItem()->button()));
    automation::waitForIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"language:en", "reloadApps"}));
    EXPECT_EQ(storedArticles(), 0u);

    waitOutTheConfirmation();
    // chooseLanguage goes through the whole sheet; row 2 must yield the zh-Hant code,
    // traditional-script button titles and a matching HUD text.
    chooseLanguage(2);
    EXPECT_EQ(delegate->language, "zh-Hant");
    EXPECT_EQ(welcome->dNewUserButton()->titleForState(ui::kControlStateNormal), "新用戶體驗");
    EXPECT_EQ(hudText(), "已切換到中文（繁體）");
}

TEST_F(WelcomeScreenTest, the_big_buttons_lead_to_the_login_and_the_questionnaire)
{
    open();
    ASSERT_TRUE(automation::tapText("登录Pelloquin账号"));
    automation::waitForIdle();
    auto login = std::dynamic_pointer_cast<LoginViewController>(navigation->topViewController());
    ASSERT_TRUE(login);
    // Opened from the welcome screen, the login has status kFromWelcome, shows the navigation bar
    // and has no left bar item.
    EXPECT_EQ(login->status(), LoginViewController::kFromWelcome);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(login->navigationItem()->leftBarButtonItem()) << "no way back but no-account";

    // "我没有Pelloquin账号" is the way back; the welcome screen hides the bar again.
    ASSERT_TRUE(automation::tapText("我没有Pelloquin账号"));
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), welcome);
    EXPECT_TRUE(navigation->isNavigationBarHidden());

    // The questionnaire is another area's screen: opened when it exists.
    ASSERT_TRUE(automation::tapText("新用户体验"));
    automation::waitForIdle();
    EXPECT_EQ(navigation->topViewController(), welcome);
    ui::ClassRegistry::registerClass<QuestionnaireStandIn>("RegBasicInfoController");
    ASSERT_TRUE(automation::tapText("新用户体验"));
    automation::waitForIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<QuestionnaireStandIn>(navigation->topViewController()));
    // An event is logged for each tap in order, including the new-user tap that opened nothing, so
    // NewUser appears twice.
    EXPECT_EQ(events, (std::vector<std::string>{"PlqUser", "ImNotPlq", "NewUser", "NewUser"}));
}
