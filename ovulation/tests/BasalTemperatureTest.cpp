/*
 * Drives the basal temperature record screen end to end against a local dev server. Each test
 * stores today's reading or makes the fetch fail, opens the screen, and taps the boxes, the unit
 * buttons and both sheets. It then checks what the boxes, the picker rows, the stored Celsius text
 * and the saved form fields hold. The helpers read the two boxes and the picker's selected rows by
 * their titles, and pick rows by title or by hundredths number. Every test calls open() before it
 * touches screen, and a loop that reopens the screen taps cancel first so the hub is on top again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/NSString+Zol.h"
#include "devserver/Server.h"
#include "ovulation/BaseTemperatureViewController.h"
#include "ovulation/OvulateGuessViewController.h"
#include "ovulation/OvulationRecordRequest.h"
#include "ovulation/TemperatureObj.h"
#include "support/OvulationTesting.h"
#include "testmain/Testing.h"
#include "uikit/AlertView.h"
#include "uikit/Automation.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/DatePicker.h"
#include "uikit/Image.h"
#include "uikit/NavigationItem.h"
#include "uikit/PickerView.h"

namespace automation = ui::testing;
using devserver::Reply;
using Screen = BaseTemperatureViewController;

namespace {

class BasalTemperatureTest : public ovutest::RecordScreenTest {
protected:
    // Stores today's reading as a "tem" record, the same type the save sends, so the next open()
    // fetches it.
    void storeToday(const std::string& celsius) { RecordScreenTest::storeToday("tem", celsius); }
    // When the open fails, ASSERT_TRUE returns only from this helper, not from the calling test.
    void open() { ASSERT_TRUE(screen = RecordScreenTest::open<Screen>(0)); }

    // These are the whole-degree and hundredths box titles, and a box without a title reads "-".
    // So ("0","0") means both boxes show 0, not that they are blank.
    std::pair<std::string, std::string> boxes() const
    {
        return {screen->temp_Btn1()->titleForState(ui::kControlStateNormal).value_or("-"),
                screen->temp_Btn2()->titleForState(ui::kControlStateNormal).value_or("-")};
    }
    // These are the titles of the rows selected in the picker's two components: whole degrees
    // first, then hundredths.
    std::pair<std::string, std::string> pickerRows() const
    {
        auto& picker = *screen->tempPick();
        return {*screen->titleForRow(picker, picker.selectedRowInComponent(0), 0),
                *screen->titleForRow(picker, picker.selectedRowInComponent(1), 1)};
    }

    void openTemperatureSheet()
    {
        ASSERT_TRUE(automation::tap(screen->temp_Btn1()));
        ASSERT_TRUE(automation::waitForIdle());
    }
    // Whole degrees are found by row title because the first row is not 0 degrees (it is 35 in
    // Celsius). Hundredths are picked by index because that component's rows run 00, 01, …, so
    // "20" is row 20.
    void pick(const std::string& whole, const std::string& hundredths)
    {
        auto& picker = screen->tempPick();
        for (int row = 0; row < picker->numberOfRowsInComponent(0); ++row) {
            if (screen->titleForRow(*picker, row, 0) == whole) {
                ASSERT_TRUE(automation::pickRow(picker, row, 0));
            }
        }
        ASSERT_TRUE(automation::pickRow(picker, std::stoi(hundredths), 1));
    }

    std::shared_ptr<Screen> screen;
};

} // namespace

// Opening only fetches. tempObj holds the fetched Celsius text, or 37.00 when nothing came back,
// while the boxes stay at 0 until a temperature is confirmed.
TEST_F(BasalTemperatureTest, takes_the_fetched_temperature_or_37_and_shows_it_only_when_asked)
{
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        bool failing;
        const char* celsius;
    };
    // In this order: what is stored stays, and a failing path keeps failing.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, "37.00"},
        {"stored", "36.55", false, "36.55"},
        {"a failing fetch", std::nullopt, true, "37.00"},
    };
    for (const Case& c : cases) {
        if (c.stored)
            storeToday(*c.stored);
        if (c.failing)
            servers.server().reply(std::string(devserver::kOvulationFetchPath),
                                   Reply::text("down", 500));
        open();
        // A failing fetch raises the 注意 alert, which has to be dismissed before the checks on the
        // screen below.
        if (c.failing) {
            ASSERT_TRUE(automation::visibleAlert()) << c.what;
            EXPECT_TRUE(automation::findByText("注意"));
            ASSERT_TRUE(automation::chooseAlertButton("知道了"));
            ASSERT_TRUE(automation::waitForIdle());
        } else {
            EXPECT_FALSE(automation::visibleAlert()) << c.what;
        }
        EXPECT_EQ(screen->tempObj()->temperature_C(), c.celsius) << c.what;
        EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"0", "0"})) << c.what;
        EXPECT_EQ(tab->top(), screen) << c.what;
        // Only the first case, with nothing stored and no failure, checks that every shown text
        // was localized and saves a reference render.
        if (!c.stored && !c.failing) {
            EXPECT_TRUE(zol::testing::localizeMisses().empty());
            ovutest::render("record-temperature");
        }

        // Cancelling returns to the hub, so the next case's open() starts from there.
        ovutest::tapCancel(*screen);
        EXPECT_EQ(tab->top(), OvulateGuessViewController::shared()) << c.what;
    }
}

// The first save tap, with the boxes still at 0, shows the fill-in-everything message and sends
// nothing. A save goes out only after the sheet's confirm has put 36.55 into the boxes.
TEST_F(BasalTemperatureTest, a_save_waits_for_a_confirmed_temperature_and_sends_it_in_celsius)
{
    storeToday("36.55");
    open();
    // The save button is the last right bar item. It is tapped directly here so the refusal can be
    // observed without a save being expected.
    ASSERT_TRUE(
        automation::tap(screen->navigationItem()->rightBarButtonItems().back()->customView()));
    ns::testing::drainMainLoop();
    EXPECT_TRUE(automation::findByText("请填写完所有信息"));
    EXPECT_TRUE(servers.server().requests(devserver::kOvulationSavePath).empty());
    clock.advance(2.5);
    automation::waitForIdle();

    openTemperatureSheet();
    // The picker opens on the fetched temperature, split at the point, so 36.55 gives rows 36 and
    // 55.
    EXPECT_EQ(pickerRows(), (std::pair<std::string, std::string>{"36", "55"}));
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"36", "55"}));
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("value"), "36.55");
    EXPECT_EQ(ovutest::lastSave(servers).formField("type"), "tem");
}

// Switching converts 37 °C to 37 × 1.8 + 32 = 98.60 °F, and that is what the boxes and rows show.
// Picking 98.60 converts back to 37.00000000, and the save sends that text unchanged.
TEST_F(BasalTemperatureTest, fahrenheit_is_entered_on_its_own_rows_and_saved_converted)
{
    open();
    ASSERT_TRUE(automation::tap(screen->f_Btn()));
    EXPECT_EQ(screen->status(), Screen::kFahrenheit);
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"98", "60"}))
        << "switching shows the temperature";
    EXPECT_EQ(screen->f_Btn()->backgroundImageForState(ui::kControlStateNormal),
              ui::Image::named("more_C_F_on"));
    openTemperatureSheet();
    EXPECT_EQ(pickerRows(), (std::pair<std::string, std::string>{"98", "60"}));
    ovutest::render("record-temperature-f");

    pick("109", "20");
    // 109 is the top Fahrenheit row and caps the reading at 109.38, so its hundredths shrink to
    // 00–38. Picking 108 restores all 100 rows.
    EXPECT_EQ(screen->tempPick()->numberOfRowsInComponent(1), 39) << "00 to 38 at 109";
    pick("108", "20");
    EXPECT_EQ(screen->tempPick()->numberOfRowsInComponent(1), 100);
    pick("98", "60");
    ovutest::closeSheet(*screen, true);
    // (98.60 − 32) / 1.8 = 37, kept with eight decimals.
    EXPECT_EQ(screen->tempObj()->temperature_C(), "37.00000000");

    // Switching to Celsius and back only changes what the boxes show; the stored Celsius text is
    // what the save sends.
    ASSERT_TRUE(automation::tap(screen->c_Btn()));
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"37", "00"}));
    ASSERT_TRUE(automation::tap(screen->f_Btn()));
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("value"), "37.00000000");
}

// 34.20 lies below the lowest Celsius row, so the picker opens on 35/00. Turning rows and then
// cancelling leaves the pending parts at the fetched 34/20.
TEST_F(BasalTemperatureTest, cancelled_rows_are_dropped_and_odd_stored_values_open_on_the_nearest)
{
    storeToday("34.20");
    open();
    openTemperatureSheet();
    EXPECT_EQ(pickerRows(), (std::pair<std::string, std::string>{"35", "00"}))
        << "below the rows: the lowest";
    pick("38", "10");
    ovutest::closeSheet(*screen, false);
    EXPECT_EQ(screen->pendingParts(Screen::kCelsius), (std::array<std::string, 2>{"34", "20"}))
        << "the turned rows are not pending after a cancel";

    // The date sheet's OK applies the temperature shown, not the cancelled rows.
    ASSERT_TRUE(automation::tapText("更改日期"));
    ASSERT_TRUE(automation::waitForIdle());
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"34", "20"}));

    // Fahrenheit's top row shortens the hundredths even when the picker opens on it.
    storeToday("43.50");
    // The cancel comes after storing, so the reopened screen fetches 43.50.
    ovutest::tapCancel(*screen);
    open();
    ASSERT_TRUE(automation::tap(screen->f_Btn()));
    openTemperatureSheet();
    EXPECT_EQ(pickerRows(), (std::pair<std::string, std::string>{"109", "38"}));
    EXPECT_EQ(screen->pickerCount(), 39);
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"109", "38"}));
}

// While either sheet is open, the F° button is ignored: the unit, the box titles and the button
// image all stay on Celsius. The confirmed value is then saved in Celsius exactly as picked.
TEST_F(BasalTemperatureTest, the_unit_buttons_wait_while_a_sheet_is_open)
{
    open();
    openTemperatureSheet();
    pick("38", "40");
    ASSERT_TRUE(automation::tap(screen->f_Btn()));
    EXPECT_EQ(screen->status(), Screen::kCelsius) << "F° under the temperature sheet";
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"0", "0"}));
    EXPECT_EQ(screen->f_Btn()->backgroundImageForState(ui::kControlStateNormal),
              ui::Image::named("more_C_F_off"));
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"38", "40"}));

    ASSERT_TRUE(automation::tapText("更改日期"));
    ASSERT_TRUE(automation::waitForIdle());
    ASSERT_TRUE(automation::tap(screen->f_Btn()));
    EXPECT_EQ(screen->status(), Screen::kCelsius) << "F° under the date sheet";
    ovutest::closeSheet(*screen, true);
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"38", "40"}));
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("value"), "38.40");

    // With no sheet open the switch works as ever and leaves the stored value as it is.
    ovutest::tapCancel(*screen);
    storeToday("36.40");
    open();
    ASSERT_TRUE(automation::tap(screen->f_Btn()));
    EXPECT_EQ(screen->status(), Screen::kFahrenheit);
    // 36.40 × 1.8 + 32 = 97.52 °F. The save still sends the fetched Celsius text because no row
    // was picked.
    EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"97", "52"}));
    ovutest::tapSave(*screen, servers);
    EXPECT_EQ(ovutest::lastSave(servers).formField("value"), "36.40");
}

// Every failure of the fetch or the save shows the same one-button 网络错误 alert and leaves the
// screen on top. The failures covered are no listener, HTTP 500, and an object without status 0.
// After a failed save the entry 38.40 stays in the boxes and in tempObj.
TEST_F(BasalTemperatureTest, failures_alert_in_the_tools_own_words_and_her_entry_stays)
{
    // A server created and destroyed inside this block leaves an address where nothing listens,
    // which the no-server cases use.
    std::string closedURL;
    {
        devserver::Server gone;
        closedURL = gone.baseURL();
    }
    struct Case {
        const char* what;
        bool onSave;
        std::optional<Reply> reply; // none: nothing listens at the server's address
    };
    const Case cases[] = {
        {"fetch, no server", false, std::nullopt},
        {"fetch, HTTP 500", false, Reply::text("down", 500)},
        {"fetch, empty object", false, Reply::json("{}")},
        {"save, no server", true, std::nullopt},
        {"save, HTTP 500", true, Reply::text("down", 500)},
        {"save, empty object", true, Reply::json("{}")},
        {"save, status 1", true, Reply::json("{\"status\":1}")},
    };
    for (const Case& c : cases) {
        const std::string failing(c.onSave ? devserver::kOvulationSavePath
                                           : devserver::kOvulationFetchPath);
        const std::string working(c.onSave ? devserver::kOvulationFetchPath
                                           : devserver::kOvulationSavePath);
        // The other path answers status 0, so only the path under test fails.
        servers.server().reply(working, Reply::json("{\"status\":0}"));
        if (c.reply)
            servers.server().reply(failing, *c.reply);
        else if (!c.onSave)
            servers.pointed.pointAt(closedURL);
        open();
        if (c.onSave) {
            openTemperatureSheet();
            pick("38", "40");
            ovutest::closeSheet(*screen, true);
            if (!c.reply)
                servers.pointed.pointAt(closedURL);
            ASSERT_TRUE(automation::tap(
                screen->navigationItem()->rightBarButtonItems().back()->customView()));
        }
        // The alert follows an asynchronous request, so the main loop runs until it appears.
        ASSERT_TRUE(ns::testing::runMainLoopUntil([] {
            return automation::visibleAlert() != nullptr;
        })) << c.what;
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(automation::visibleAlert());
        ASSERT_TRUE(alert) << c.what;
        EXPECT_EQ(alert->title(), "注意") << c.what;
        EXPECT_EQ(alert->message(), "网络错误") << c.what;
        EXPECT_EQ(alert->numberOfButtons(), 1) << c.what;
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了") << c.what;
        ASSERT_TRUE(automation::chooseAlertButton("知道了"));
        ASSERT_TRUE(automation::waitForIdle());
        EXPECT_EQ(tab->top(), screen) << c.what;
        if (c.onSave) {
            EXPECT_EQ(boxes(), (std::pair<std::string, std::string>{"38", "40"})) << c.what;
            EXPECT_EQ(screen->tempObj()->temperature_C(), "38.40") << c.what;
        }
        // Pointing back at the live server and cancelling to the hub lets the next case start from
        // the same state.
        servers.pointed.pointAt(servers.server().baseURL());
        ovutest::tapCancel(*screen);
    }
}
