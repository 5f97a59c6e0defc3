// The script language's reading (what each step keeps, and the first bad line named), and the
// clock time its steps let pass when they run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string_view>

#include "analytics/TrackleHosts.h"
#include "app/CommandRunner.h"
#include "app/LocalServer.h"
#include "app/Program.h"
#include "app/RunCommand.h"
#include "app/Script.h"
#include "app/ScriptRunner.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/Sandbox.h"
#include "foundation/Timer.h"
#include "framework/CustomTabBar.h"
#include "framework/TabbarHandler.h"
#include "framework/TabbarNavigationController.h"
#include "uikit/Automation.h"
#include "uikit/Button.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/ViewController.h"

// The script's opening "# a comment" line gives no step, so the 21 lines yield 20 steps and every
// index below is one less than the step's place in the text: steps[0] is login, steps[1] is
// launch, and so on.
TEST(Script, reads_each_kind_of_step_with_its_arguments)
{
    std::string error;
    // Each script line here is a C++ literal, so escapes are doubled: the script itself reads tap
    // "say \"hi\"\n", and reading turns \" into a quote and \n into a newline.
    auto script = Script::parse("# a comment\n"
                                "login\n"
                                "  launch  \n"
                                "tap \"say \\\"hi\\\"\\n\"\n"
                                "tap-at 10 20.5\n"
                                "tap-at 1 2 2\n"
                                "pick 3\n"
                                "pick 2 1\n"
                                "wait 1.5\n"
                                "clock 2015-06-15 09:30\n"
                                "png home-1\n"
                                "open HelpController topic 2\n"
                                "open RecommendController\n"
                                "default cur_news_id 12\n"
                                "default language \"en\"\n"
                                "photo \"Default\"\n"
                                "latest-version \"9.0\"\n"
                                "server-error \"/news/tag_list/\"\n"
                                "rotate landscape-left\n"
                                "server-proxy-login \"/fk/send_message/\"\n"
                                "server-silent \"/fk/send_message/\"\n",
                                error);
    ASSERT_TRUE(script) << error;
    const auto& steps = script->steps();
    ASSERT_EQ(steps.size(), 20u);
    EXPECT_EQ(steps[1].kind, Script::Kind::Launch);
    EXPECT_EQ(steps[1].line, 3);
    EXPECT_EQ(steps[1].source, "launch");
    EXPECT_EQ(steps[2].text, "say \"hi\"\n");
    EXPECT_EQ(steps[3].numbers, (std::vector<double>{10, 20.5}));
    // A third number after tap-at is the count of taps, kept after x and y in the same vector.
    EXPECT_EQ(steps[4].numbers, (std::vector<double>{1, 2, 2}));
    EXPECT_EQ(steps[6].numbers, (std::vector<double>{2, 1}));
    // The clock step keeps its date and time together as one text, not as numbers.
    EXPECT_EQ(steps[8].text, "2015-06-15 09:30");
    EXPECT_EQ(steps[10].kind, Script::Kind::Open);
    EXPECT_EQ(steps[10].text, "HelpController");
    // An open step keeps the class name in text, the option's name in option and the option's
    // whole number in numbers. Without an option, as in steps[11], option stays empty.
    EXPECT_EQ(steps[10].option, "topic");
    EXPECT_EQ(steps[10].numbers, (std::vector<double>{2}));
    EXPECT_TRUE(steps[11].option.empty());
    EXPECT_EQ(steps[12].option, "cur_news_id");
    EXPECT_EQ(steps[12].numbers, (std::vector<double>{12}));
    // A default keeps either a number (steps[12], with the key in option) or a quoted text with no
    // numbers (steps[13]). The empty numbers are what tell the two apart.
    EXPECT_EQ(steps[13].text, "en");
    EXPECT_TRUE(steps[13].numbers.empty());
    EXPECT_EQ(steps[14].kind, Script::Kind::Photo);
    EXPECT_EQ(steps[15].kind, Script::Kind::LatestVersion);
    EXPECT_EQ(steps[15].text, "9.0");
    EXPECT_EQ(steps[16].kind, Script::Kind::ServerError);
    EXPECT_EQ(steps[16].text, "/news/tag_list/");
    EXPECT_EQ(steps[17].kind, Script::Kind::Rotate);
    EXPECT_EQ(steps[17].text, "landscape-left");
    EXPECT_EQ(steps[18].kind, Script::Kind::ServerProxyLogin);
    EXPECT_EQ(steps[18].text, "/fk/send_message/");
    EXPECT_EQ(steps[19].kind, Script::Kind::ServerSilent);
}

// Each bad script must fail as a whole, and its one-line message must name the line and the step.
TEST(Script, a_bad_line_is_named_with_what_is_wrong_and_nothing_is_kept)
{
    using namespace std::string_view_literals;
    // The text is a string_view so the sv literals below keep their NUL bytes; a plain const char*
    // would end at the first NUL.
    struct Case {
        std::string_view text;
        const char* error;
    };
    // Each expected error is only a prefix, since the loop uses starts_with, so some entries stop
    // mid-sentence. Ranges checked here are wait 0–600, hold 0–120, a tap count of 1–10, points
    // 0–10000, pick 0–1000000, open's option ±1000000 and default ±9007199254740991. "wait 1e400"
    // overflows a double, so it counts as no number, while 1e300 fits and fails on range instead.
    // Columns count bytes from 1: "launch\0" puts the NUL at column 7.
    const Case cases[] = {
        {"launch\njump", "line 2: unknown step \"jump\""},
        {"tap home", "line 1: tap: expected a text in double quotes"},
        {"tap \"\"", "line 1: tap: the text is empty"},
        {"tap \"open", "line 1: tap: the text has no closing double quote"},
        {"tap \"a\\t\"", "line 1: tap: unknown escape \"\\t\""},
        {"tap \"a\" b", "line 1: tap: unexpected \"b\" after the step"},
        {"tap-at 10", "line 1: tap-at: expected the point's x and y"},
        {"tap-at -1 2", "line 1: tap-at: a number here cannot be negative"},
        {"tap-at 1 2 0", "line 1: tap-at: the count of taps is a whole number from 1"},
        {"tap-at 1 2 3 4", "line 1: tap-at: unexpected \"4\" after the step"},
        {"pick 1.5", "line 1: pick: a row or component is a whole number"},
        {"wait soon", "line 1: wait: \"soon\" is not a number"},
        {"clock 2015-13-01 10:00", "line 1: clock: expected a date and time as YYYY-MM-DD HH:MM"},
        {"png my/picture", "line 1: png: expected a picture name"},
        {"open 3Screen", "line 1: open: expected a class name"},
        {"open HelpController topic", "line 1: open: the option \"topic\" takes a whole number"},
        {"open HelpController topic 1.5",
         "line 1: open: the option \"topic\" takes a whole number"},
        {"default \"key\" 1", "line 1: default: expected a key"},
        {"default key soon", "line 1: default: expected a whole number or a text in double quotes"},
        {"photo Default", "line 1: photo: expected a text in double quotes"},
        {"rotate sideways",
         "line 1: rotate: expected portrait, upside-down, landscape-left or landscape-right"},
        {"long-press 我", "line 1: long-press: expected a text in double quotes"},
        {"long-press-at 10", "line 1: long-press-at: expected the point's x and y"},
        {"long-press-at 1 2 3", "line 1: long-press-at: unexpected \"3\" after the step"},
        {"hold \"说话\"", "line 1: hold: expected the seconds to hold"},
        {"hold \"说话\" -1", "line 1: hold: expected the seconds to hold"},
        {"hold \"说话\" 121", "line 1: hold: expected the seconds to hold, from 0 to 120"},
        {"hold \"说话\" 2 a/b", "line 1: hold: \"a/b\" is no picture name"},
        {"hold \"说话\" 2 held x", "line 1: hold: unexpected \"x\" after the step"},
        {"drag 1 2 3", "line 1: drag: expected the start's x and y and the end's x and y"},
        {"drag 1 2 3 x", "line 1: drag: \"x\" is not a number"},
        {"drag 1 2 3 4 5.5", "line 1: drag: \"5.5\" is no picture name"},
        {"drag 1 2 3 4 p q", "line 1: drag: unexpected \"q\" after the step"},
        {"offline now", "line 1: offline: unexpected \"now\" after the step"},
        {"server-error \"news/list/\"",
         "line 1: server-error: the path \"news/list/\" does not begin with \"/\""},
        {"server-reply \"news/\" \"{}\"",
         "line 1: server-reply: the path \"news/\" does not begin with \"/\""},
        {"server-silent \"x\"", "line 1: server-silent: the path \"x\" does not begin"},
        {"server-reply \"/news/\"",
         "line 1: server-reply: the reply's JSON: expected a text in double quotes"},
        {"server-reply \"/news/\" \"{\\\"status\\\":\"",
         "line 1: server-reply: the reply is not a JSON object or array: "},
        {"server-reply \"/news/\" \"3\"",
         "line 1: server-reply: the reply is not a JSON object or array: "},
        {"server-clock-wrong 1", "line 1: server-clock-wrong: unexpected \"1\" after the step"},
        {"location-error 2", "line 1: location-error: unexpected \"2\" after the step"},
        // Every number within what its step can do: no wait of hours, no count or key's value
        // past what the runner's integers hold, nothing that is no number.
        {"wait 600.5", "line 1: wait: expected the seconds to wait, from 0 to 600 (\"clock\""},
        {"wait 1e10", "line 1: wait: expected the seconds to wait, from 0 to 600"},
        {"wait 1e400", "line 1: wait: \"1e400\" is not a number"},
        {"wait nan", "line 1: wait: \"nan\" is not a number"},
        {"wait inf", "line 1: wait: \"inf\" is not a number"},
        {"hold \"说话\" 1e300", "line 1: hold: expected the seconds to hold, from 0 to 120"},
        {"default key 1e300",
         "line 1: default: expected a whole number or a text in double quotes (a number from "
         "-9007199254740991 to 9007199254740991)"},
        {"default key -9007199254740993", "line 1: default: expected a whole number"},
        {"default key nan", "line 1: default: expected a whole number"},
        {"open HelpController topic 1e300",
         "line 1: open: the option \"topic\" takes a whole number from -1000000 to 1000000"},
        {"open HelpController topic -1000001", "line 1: open: the option \"topic\" takes"},
        {"pick 1e300", "line 1: pick: a row or component is a whole number from 0 to 1000000"},
        {"pick 2 1000001", "line 1: pick: a row or component is a whole number from 0 to"},
        {"tap-at 1 2 11", "line 1: tap-at: the count of taps is a whole number from 1 to 10"},
        {"tap-at 1 2 1e300", "line 1: tap-at: the count of taps is a whole number from 1 to 10"},
        {"tap-at 1e300 2", "line 1: tap-at: a point's x and y lie from 0 to 10000"},
        {"long-press-at 10 10000.5", "line 1: long-press-at: a point's x and y lie from 0 to"},
        {"drag 1 2 3 1e300", "line 1: drag: a point's x and y lie from 0 to 10000"},
        // What is no UTF-8 text, named where it is.
        {"launch\0 x"sv, "line 1: a NUL byte at column 7: a script is UTF-8 text (is the file "
                         "UTF-16?)"},
        {"launch\n\0"sv, "line 2: a NUL byte at column 1"},
        {"\0l\0a\0u\0n\0c\0h\0\n"sv, "line 1: a NUL byte at column 1"},
        {"\xFF\xFEl\0a\0u\0n\0c\0h\0\n\0"sv,
         "line 1: the file begins with a UTF-16 byte-order mark: a script is UTF-8 text"},
        {"\xFE\xFF\0l\0a\0u\0n\0c\0h"sv, "line 1: the file begins with a UTF-16 byte-order"},
        {"launch\ntap \"\xB5\xC7\xC2\xBC\"", "line 2: the byte 0xB5 at column 6 is not UTF-8"},
        {"# \xE7\x99\n", "line 1: the byte 0xE7 at column 3 is not UTF-8"},
    };
    // Three checks per case: nothing comes back, the message starts with the expected text, and
    // the message holds no newline, so it stays one line.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Script::parse(c.text, error)) << c.text;
        EXPECT_TRUE(error.starts_with(c.error)) << c.text << "\n" << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }

    // The limits themselves are steps.
    std::string error;
    // Every bound is inclusive. Each value at the edge of a range checked above must still read as
    // a step, and so must a quoted text that is not ASCII.
    auto atLimits = Script::parse("wait 600\n"
                                  "tap-at 10000 0 10\n"
                                  "pick 1000000 1000000\n"
                                  "default key -9007199254740991\n"
                                  "open HelpController topic -1000000\n"
                                  "drag 0 10000 10000 0\n"
                                  "tap \"登录\"\n",
                                  error);
    ASSERT_TRUE(atLimits) << error;
    // The most negative allowed default, one below 2^53 in size, comes back exactly in a double.
    EXPECT_EQ(atLimits->steps()[3].numbers, (std::vector<double>{-9007199254740991.0}));
}

// The size limit is inclusive, and paths that are not regular files are refused by their kind,
// each with its own message.
TEST(Script, reads_only_a_regular_file_of_a_scripts_size)
{
    const std::string folder = ns::Sandbox::temporaryDirectory();
    const std::string longest = folder + "/longest.txt";
    // 1023 hashes short of the limit plus a newline make a file of exactly kLargestFileBytes
    // bytes, which must be accepted. The next file is one byte longer.
    std::ofstream(longest) << std::string(Script::kLargestFileBytes - 1, '#') << "\n";
    const std::string tooLong = folder + "/too-long.txt";
    std::ofstream(tooLong) << std::string(Script::kLargestFileBytes, '#') << "\n";
    const std::string pipe = folder + "/pipe.txt";
    // mkfifo makes a named pipe in the folder. It is no regular file, so readFile has to name it
    // as a pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    std::string error;
    auto text = Script::readFile(longest, error);
    ASSERT_TRUE(text) << error;
    // The text read back keeps its final newline, so its size equals the limit.
    EXPECT_EQ(text->size(), Script::kLargestFileBytes);

    struct Case {
        std::string path;
        std::string error;
    };
    // For a missing file only the start is fixed; the reason for the failure follows the colon.
    const Case cases[] = {
        {tooLong, "the script \"" + tooLong + "\" is larger than 1024 KiB"},
        {folder, "\"" + folder + "\" is a folder, not a script file"},
        {pipe, "\"" + pipe + "\" is a pipe, not a script file"},
        {"/dev/zero", "\"/dev/zero\" is a character device, not a script file"},
        {folder + "/missing.txt", "the script \"" + folder + "/missing.txt\" cannot be read: "},
    };
    // One error string serves every case; each failed read is expected to write its own message
    // into it.
    for (const Case& c : cases) {
        EXPECT_FALSE(Script::readFile(c.path, error)) << c.path;
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
}

// Gesture, network and server steps keep their arguments in the same three fields as the steps
// above: text, numbers and option.
TEST(Script, reads_the_gestures_and_the_network_and_server_steps)
{
    std::string error;
    // The second server-reply shows two layers of escaping. In the script its JSON reads [1,
    // \"a\\\"b\"]. Reading the quoted text gives [1, "a\"b"], which keeps the JSON's own escape
    // for the quote inside the string.
    auto script = Script::parse("long-press \"我\"\n"
                                "long-press-at 12 300.5\n"
                                "hold \"按住 说话\" 0.4\n"
                                "drag 160 120 160 400 pulled\n"
                                "offline\n"
                                "online\n"
                                "server-reply \"/news/list/\" \"{\\\"status\\\":3}\"\n"
                                "server-reply \"/fk/a/\" \"[1, \\\"a\\\\\\\"b\\\"]\"\n"
                                "server-clock-wrong\n"
                                "hold \"按住说话\" 3 voice-level\n"
                                "expect-exact \"登录\"\n"
                                "location-error\n",
                                error);
    ASSERT_TRUE(script) << error;
    const auto& steps = script->steps();
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[0].kind, Script::Kind::LongPress);
    EXPECT_EQ(steps[0].text, "我");
    EXPECT_EQ(steps[1].kind, Script::Kind::LongPressAt);
    EXPECT_EQ(steps[1].numbers, (std::vector<double>{12, 300.5}));
    EXPECT_EQ(steps[2].kind, Script::Kind::Hold);
    EXPECT_EQ(steps[2].text, "按住 说话");
    // A hold keeps its seconds in numbers. The picture name after them is optional and goes to
    // option, which is empty here and "voice-level" in steps[9].
    EXPECT_EQ(steps[2].numbers, (std::vector<double>{0.4}));
    EXPECT_TRUE(steps[2].option.empty());
    EXPECT_EQ(steps[3].kind, Script::Kind::Drag);
    EXPECT_EQ(steps[3].numbers, (std::vector<double>{160, 120, 160, 400}));
    EXPECT_EQ(steps[3].option, "pulled") << "the picture written before the finger lifts";
    EXPECT_EQ(steps[4].kind, Script::Kind::Offline);
    EXPECT_EQ(steps[5].kind, Script::Kind::Online);
    EXPECT_EQ(steps[6].kind, Script::Kind::ServerReply);
    EXPECT_EQ(steps[6].text, "/news/list/");
    EXPECT_EQ(steps[6].option, "{\"status\":3}");
    EXPECT_EQ(steps[7].option, "[1, \"a\\\"b\"]");
    EXPECT_EQ(steps[8].kind, Script::Kind::ServerClockWrong);
    EXPECT_EQ(steps[9].option, "voice-level");
    EXPECT_EQ(steps[10].kind, Script::Kind::ExpectExact);
    EXPECT_EQ(steps[10].text, "登录");
    EXPECT_EQ(steps[11].kind, Script::Kind::LocationError);
}

TEST(Script, a_byte_order_mark_before_the_first_step_is_skipped)
{
    std::string error;
    // EF BB BF is the UTF-8 byte-order mark. Read at the very start, it is dropped before the
    // first step, so that step's source is just "launch".
    auto script = Script::parse("\xEF\xBB\xBFlaunch\npng home\n", error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->steps().size(), 2u);
    EXPECT_EQ(script->steps()[0].kind, Script::Kind::Launch);
    EXPECT_EQ(script->steps()[0].source, "launch");
    // Only at the start: elsewhere it is no step.
    EXPECT_FALSE(Script::parse("launch\n\xEF\xBB\xBFpng home\n", error));
    EXPECT_TRUE(error.starts_with("line 2: unknown step")) << error;
}

// 0.1 has no exact binary double, so a plain running sum of six hundred of them need not land on
// 60.0, yet the check below expects exactly 60.0 elapsed.
TEST(ScriptRunner, six_hundred_waits_of_a_tenth_are_exactly_a_minute)
{
    std::string steps;
    for (int step = 0; step < 600; ++step)
        steps += "wait 0.1\n";
    std::string error;
    auto script = Script::parse(steps, error);
    ASSERT_TRUE(script) << error;

    std::ostringstream out;
    ScriptRunner::Options options;
    options.outputDirectory = ns::Sandbox::temporaryDirectory();
    ScriptRunner runner(out, options);
    // Elapsed time is measured against this instant, taken before any wait runs.
    const ns::Date start = ns::Date::now();
    // Due at the minute exactly, and a millisecond later.
    int fired = 0;
    // Two one-shot timers on the main run loop, due at 60 s and at 60.001 s. If exactly one fires,
    // the waits let the clock reach the full minute but not a millisecond past it.
    for (double seconds : {60.0, 60.001}) {
        auto timer = ns::Timer::make(start.addingTimeInterval(seconds), 0, ns::Timer::Repeats::No,
                                     [&fired](ns::Timer&) { ++fired; });
        ns::RunLoop::main()->addTimer(timer, ns::kRunLoopCommonModes);
    }
    // The run is expected to give back an empty result.
    EXPECT_FALSE(runner.run(*script));
    EXPECT_EQ(ns::Date::now().timeIntervalSince(start), 60.0);
    EXPECT_EQ(fired, 1);
}

namespace {

// Runs the script at `path` as "quorvane run" does, in this process, against a stand-in server
// of its own in `folder`; the pictures go there too.
void runWholeScript(const std::string& folder, const std::string& path)
{
    // The server's database file lives in the test's folder. App settings and every tracking host
    // are pointed at this server before the command runs.
    LocalServer server(folder + "/" + LocalServer::kDatabaseFileName);
    Program::pointSettingsAt(server.baseURL());
    TrackleHosts::setAllHosts(server.host());
    std::ostringstream out;
    RunCommand command(out);
    // An empty result means the arguments were accepted. Pictures are written to a "pictures"
    // folder inside the test's folder.
    ASSERT_FALSE(command.parseArguments({"--out", folder + "/pictures", path}));
    // Handing the command this server lets the script's server steps act on the same server the
    // app talks to.
    command.setLocalServer(&server);
    // On failure, whatever the command printed is shown with the check.
    EXPECT_EQ(CommandRunner::run(command), std::nullopt) << out.str();
    // Clearing the hosts keeps later tests from reaching this server.
    TrackleHosts::setAllHosts(std::nullopt);
}

} // namespace

// Each hold is 0.05 s to one side of a limit. 0.95 s and 60.05 s must be refused with an alert,
// while exactly 1 s and 60 s are kept, and the message shows them as 1'' and 60''.
TEST(ScriptRunner, a_held_talk_button_keeps_the_recorders_limits_to_the_hundredth)
{
    // A whole "quorvane run" in this process, against a stand-in server of its own: the feedback
    // chat in voice mode, the talk button held on each side of both limits (1 s and 60 s, both
    // allowed).
    const std::string folder = ns::Sandbox::temporaryDirectory();
    const std::string path = folder + "/hold.txt";
    // Between refused holds the alert is dismissed with its button, so the next hold reaches the
    // talk button again.
    std::ofstream(path) << "login\n"
                           "default feedback_notifi 1\n"
                           "launch\n"
                           "expect \"有任何使用问题都可以在这里留言\"\n"
                           "tap-at 20 546\n"
                           "hold \"按住说话\" 0.95\n"
                           "expect \"您的录制时间过短，请重新录制\"\n"
                           "alert \"知道了\"\n"
                           "hold \"按住说话\" 1\n"
                           "expect \"1''\"\n"
                           "hold \"按住说话\" 60.05\n"
                           "expect \"您的录制时间过长，请重新录制\"\n"
                           "alert \"知道了\"\n"
                           "hold \"按住说话\" 60\n"
                           "expect \"60''\"\n";
    // Alerts shown before this run, by earlier tests in the process, are counted so that only this
    // run's alerts are compared.
    const size_t alertsBefore = ui::testing::shownAlerts().size();
    runWholeScript(folder, path);

    // Only the two holds past a limit were refused.
    std::vector<std::string> alerts;
    const auto& shown = ui::testing::shownAlerts();
    // Starting from the earlier count, collect just the messages this run added, in the order they
    // were shown.
    for (size_t index = alertsBefore; index < shown.size(); ++index)
        alerts.push_back(shown[index].message);
    EXPECT_EQ(alerts, (std::vector<std::string>{"您的录制时间过短，请重新录制",
                                                "您的录制时间过长，请重新录制"}));
}

TEST(ScriptRunner, a_screen_opened_by_name_comes_as_the_app_pushes_its_screens)
{
    // Over the plug-ins grid: the grid's rating pop-up is set off on the grid shown, not on a
    // second grid pushed over it; the general list brings no back button of its own, so it gets
    // the skin's in place of the platform's "Back", with the tab bar hidden.
    const std::string folder = ns::Sandbox::temporaryDirectory();
    const std::string path = folder + "/open.txt";
    // tap-at 160 547 selects the plug-ins tab, confirmed by the expect step. The open steps then
    // push screens by class name, the first with option touch and the number 4.
    std::ofstream(path) << "login\n"
                           "launch\n"
                           "tap-at 160 547\n"
                           "expect \"插件\"\n"
                           "open AppsController touch 4\n"
                           "expect \"去苹果商店打分\"\n"
                           "open GeneralSettingController\n"
                           "expect \"月经规律与否\"\n";
    runWholeScript(folder, path);

    // The plug-ins tab's stack: the grid, and the list over it.
    const auto& tabs = TabbarHandler::sharedTabbarHandler()->navigationControllers();
    ASSERT_GT(tabs.size(), 1u);
    const auto& stack = tabs[1]->viewControllers();
    // Two controllers mean the opened grid was matched to the grid already shown, not pushed as a
    // copy, and the list went on top of it.
    ASSERT_EQ(stack.size(), 2u) << "no second grid under the list";
    const auto& shown = stack.back();
    EXPECT_EQ(shown->className(), "GeneralSettingController");
    auto bar = tabs[1]->navigationBar();
    // Laying the bar out first makes its back-button state current before it is checked.
    bar->layoutIfNeeded();
    // The platform's back button may exist but must not be in the view tree.
    EXPECT_FALSE(bar->backButton() && bar->backButton()->superview()) << "the platform's Back";
    // A left bar item on the shown screen is the skin's back button taking the platform's place.
    EXPECT_FALSE(shown->navigationItem()->leftBarButtonItems().empty()) << "the skin's back";
    const auto& tabBar = TabbarHandler::sharedTabbarHandler()->tabbarView();
    ASSERT_TRUE(tabBar);
    // The custom tab bar is hidden while the pushed list is shown.
    EXPECT_TRUE(tabBar->isHidden());
}
