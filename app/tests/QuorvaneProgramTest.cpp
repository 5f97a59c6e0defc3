/*
 * Runs the built program as a separate process through the shell, with its standard output and
 * error sent to sandbox files, then checks its exit code, what it printed, its log and the files
 * it leaves. runProgram is the single way in; runScript writes a script file first and hands it to
 * the "run" command, and the tour and kill tests build on the same two calls. Every failure case
 * expects exactly one line on standard error and nothing on standard output. The last two tests
 * work across processes: one spawns the other as a child, reads the paths it reports on descriptor
 * 3, kills it, and checks that a fresh run removes those paths.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "app/Script.h"
#include "core/NSDate+Zol.h"
#include "foundation/Data.h"
#include "foundation/Format.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"
#include "testmain/TestProcess.h"

namespace {

// exitCode stays -1 when the shell's status shows the program did not exit normally.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// When the file is missing, the copy from an unopened buffer inserts nothing, so the result is an
// empty string. The test of an unwritten picture relies on that.
std::string readFile(const std::string& path)
{
    std::ifstream stream(path);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// With QUORVANE_BUILD_DIR unset, the program path is "./app/quorvane", relative to the working
// directory.
std::string program()
{
    const char* build = std::getenv("QUORVANE_BUILD_DIR");
    return std::string(build ? build : ".") + "/app/quorvane";
}

// Runs the built program with the arguments; its output streams go to files of the sandbox.
// With `elapsed`, the program is killed past a minute (a run that should end at once must not
// hold the test for ever) and the seconds it ran go there.
ProgramRun runProgram(const std::vector<std::string>& arguments, double* elapsed = nullptr)
{
    std::string folder = ns::Sandbox::temporaryDirectory();
    // Every argument is put in single quotes so that paths with spaces reach the program as one
    // argument. For example, {"--help"} without `elapsed` becomes the quoted program, then
    // '--help', then the two redirections.
    std::string command = (elapsed ? "timeout -s KILL 60 '" : "'") + program() + "'";
    for (const auto& argument : arguments)
        command += " '" + argument + "'";
    // Both files sit in the sandbox's temporary folder and are overwritten on every run, so a
    // run's result must be read before the next run.
    command += " >'" + folder + "/out.txt' 2>'" + folder + "/err.txt'";
    const auto start = std::chrono::steady_clock::now();
    // std::system returns a wait status and not the exit code; WIFEXITED and WEXITSTATUS below
    // decode it.
    int status = std::system(command.c_str());
    if (elapsed)
        *elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(folder + "/out.txt");
    run.err = readFile(folder + "/err.txt");
    return run;
}

// Writes `text` as the script `name` of `folder` and runs it, its pictures going to
// folder/pictures.
ProgramRun runScript(const std::string& folder, const std::string& name, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, before the program
    // is started to read the file.
    std::ofstream(folder + "/" + name) << text;
    return runProgram({"--data-dir", folder + "/data", "run", "--out", folder + "/pictures",
                       folder + "/" + name});
}

size_t lineCount(const std::string& text)
{
    // Counts newline characters, so one line ending in '\n' counts 1. The error checks use this to
    // require exactly one line.
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(QuorvaneProgram, cycle_prints_the_stored_record_against_the_in_process_server)
{
    std::string dataDirectory = ns::Sandbox::temporaryDirectory() + "/data";
    // The start date is three days before today, which is why the printed record expects
    // currentIndex 3.
    std::string start = zol::formatTo(zol::dateByAddingDay(zol::todayMidnight(), -3), "yyyy-MM-dd");
    ProgramRun run = runProgram({"--data-dir", dataDirectory, "cycle", "--start", start});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    for (const std::string& expected :
         {std::string("Server: http://127.0.0.1:"), "startDate              " + start,
          std::string("bloodDuration          5 days"),
          std::string("cycle                  28 days"), std::string("currentIndex           3"),
          std::string("clockData              5, 4, 10, 9"),
          std::string("status                 21006 (nothing to update)"),
          std::string("Forecast cycles\n  1. "), std::string("  2. ")})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    std::string log = readFile(dataDirectory + "/quorvane.log");
    EXPECT_NE(log.find("service:"), std::string::npos) << "the app's traces go to the log file";

    // The block utilities' start-up registrations all ran, in their order, none skipped.
    const std::vector<std::string> registrations = {"UIAlertView",
                                                    "UIActionSheet",
                                                    "UITextField",
                                                    "UITextView",
                                                    "UIWebView",
                                                    "MFMessageComposeViewController",
                                                    "MFMailComposeViewController",
                                                    "UIPopoverController",
                                                    "QLPreviewController",
                                                    "UIImagePickerController",
                                                    "NSCache",
                                                    "NSURLConnection"};
    // The "load entries: " line is split on whitespace, and only the registration names are kept,
    // in the order they appear. A missing name or a changed order fails the comparison, while any
    // other word on the line is ignored.
    size_t line = log.find("load entries: ");
    ASSERT_NE(line, std::string::npos) << log;
    // If the line has no newline after it, npos - line is huge and substr takes the rest of the
    // log.
    std::istringstream names(log.substr(line, log.find('\n', line) - line));
    std::vector<std::string> ran;
    for (std::string name; names >> name;)
        if (std::find(registrations.begin(), registrations.end(), name) != registrations.end())
            ran.push_back(name);
    EXPECT_EQ(ran, registrations);
    EXPECT_EQ(log.find("skipped"), std::string::npos) << log;
}

TEST(QuorvaneProgram, failures_exit_non_zero_with_one_line)
{
    std::string dataDirectory = ns::Sandbox::temporaryDirectory() + "/data";
    const std::string emptyScript = ns::Sandbox::temporaryDirectory() + "/empty.txt";
    // A script with only a comment and a blank line reads as a file with no steps.
    std::ofstream(emptyScript) << "# nothing but a comment\n\n";
    std::filesystem::create_directories(dataDirectory);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string error;
    };
    // Usage errors exit 2, and a failure while working exits 1. The last case points the server at
    // port 1 on the local host, where the upload is expected to fail.
    const Case cases[] = {
        {{"--data-dir", dataDirectory, "cycle", "--period", "x"}, 2, "quorvane: --period: "},
        {{"--data-dir", dataDirectory, "bogus"}, 2, "quorvane: unknown command \"bogus\""},
        {{"--data-dir", dataDirectory}, 2, "quorvane: no command given"},
        {{"--server", "ftp://example.com", "cycle"}, 2, "quorvane: --server: "},
        {{"--data-dir", dataDirectory, "tour", "--out="}, 2, "quorvane: --out: a value is missing"},
        {{"--data-dir", dataDirectory, "run", "--prefix"},
         2,
         "quorvane: --prefix: a value is missing"},
        {{"--data-dir", dataDirectory, "run"}, 2, "quorvane: run: the script to run is missing"},
        {{"--data-dir", dataDirectory, "run", emptyScript}, 2, "quorvane: run: the script \""},
        {{"--data-dir", dataDirectory, "run", dataDirectory},
         2,
         "quorvane: run: \"" + dataDirectory + "\" is a folder, not a script"},
        {{"--data-dir", dataDirectory, "--server", "http://127.0.0.1:1", "cycle"},
         1,
         "quorvane: cycle: the upload failed: "},
    };
    // Every case must write one line to standard error and nothing to standard output, whatever
    // the exit code.
    for (const Case& c : cases) {
        ProgramRun run = runProgram(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.error << "\n" << run.err;
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.out, "") << c.error;
    }

    // The empty-script case above checks only the start of the message, so its ending is checked
    // here with a second run.
    ProgramRun empty = runProgram({"--data-dir", dataDirectory, "run", emptyScript});
    EXPECT_NE(empty.err.find("has no steps"), std::string::npos) << empty.err;

    // The help names every step of a script and where the data folder is by default.
    ProgramRun help = runProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Each part of the help is searched for as a fragment. The "wait" entry is matched with its
    // line break and column padding, so changing the help's layout fails the test.
    for (const char* part : {"cycle [--start yyyy-MM-dd]",
                             "~/.local/share/quorvane",
                             "QUORVANE_PASTEBOARD_DIR",
                             " launch ",
                             " login ",
                             " tap \"text\"",
                             " tap-at X Y [TAPS]",
                             " long-press \"text\"",
                             " long-press-at X Y",
                             " hold \"text\" SECONDS",
                             " drag X1 Y1 X2 Y2",
                             " type \"text\"",
                             " pick N [COMPONENT]",
                             " alert \"button\"",
                             " back ",
                             " wait SECONDS            let that much clock time pass, up to 600: "
                             "it passes in\n",
                             "costs about a\n                                  twentieth of it in "
                             "real time",
                             " clock YYYY-MM-DD HH:MM",
                             " expect \"text\"",
                             " expect-exact \"text\"",
                             " expect-not \"text\"",
                             " png NAME",
                             " open CLASS [OPTION N]",
                             " default KEY VALUE",
                             " photo \"image\"",
                             " rotate WAY",
                             " offline / online",
                             " location-error ",
                             " latest-version ",
                             " server-error \"/path/\"",
                             " server-reply \"/path/\" \"JSON\"",
                             " server-proxy-login \"/path/\"",
                             " server-silent \"/path/\"",
                             " server-clock-wrong",
                             " # comment"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

TEST(QuorvaneProgram, a_script_past_the_limits_is_refused_at_once_naming_its_file_and_line)
{
    // Each of these once ran for hours, blocked, aborted or went on with a number cast out of
    // range. Now each is refused before anything runs, in about the time a script with an
    // unknown step takes to be refused.
    const std::string folder = ns::Sandbox::temporaryDirectory();
    const std::string data = folder + "/data";
    // The file is written in binary mode, so embedded NUL bytes and non-text bytes reach the file
    // exactly as given. The lambda returns the file's path.
    const auto script = [&](const std::string& name, std::string_view text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    const std::string pipe = folder + "/pipe.txt";
    // Opening a FIFO for reading blocks until a writer opens it, and none ever does here. Only a
    // refusal by file type, made without reading, lets this case finish within the time bound.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    using namespace std::string_view_literals;
    struct Case {
        std::string path;
        int exitCode;
        std::string error;
    };
    // The "sv" literals keep their embedded NUL bytes, which a plain C string would end at. Each
    // case expects refusal by its path, its content or its size: the wait limit of 600, the
    // integer range of plus or minus 9007199254740991, and twice kLargestFileBytes.
    const Case cases[] = {
        {script("hours.txt", "launch\nwait 1000000\n"), 1,
         "quorvane: run: hours.txt: line 2: wait: expected the seconds to wait, from 0 to 600"},
        {script("never.txt", "wait 1e10\nlaunch\n"), 1,
         "quorvane: run: never.txt: line 1: wait: expected the seconds to wait, from 0 to 600"},
        {"/dev/zero", 2, "quorvane: run: \"/dev/zero\" is a character device, not a script file"},
        {pipe, 2, "quorvane: run: \"" + pipe + "\" is a pipe, not a script file"},
        {script("nul.txt", "launch\npng a\0b\n"sv), 1,
         "quorvane: run: nul.txt: line 2: a NUL byte at column 6: a script is UTF-8 text"},
        {script("utf16.txt", "\xFF\xFEl\0a\0u\0n\0c\0h\0\n\0"sv), 1,
         "quorvane: run: utf16.txt: line 1: the file begins with a UTF-16 byte-order mark"},
        {script("default.txt", "default KEY 1e300\nlaunch\n"), 1,
         "quorvane: run: default.txt: line 1: default: expected a whole number or a text in "
         "double quotes (a number from -9007199254740991 to 9007199254740991)"},
        {script("topic.txt", "launch\nopen HelpController topic 1e300\n"), 1,
         "quorvane: run: topic.txt: line 2: open: the option \"topic\" takes a whole number"},
        {script("huge.txt", std::string(2 * Script::kLargestFileBytes, '#')), 1,
         "quorvane: run: the script \"" + folder + "/huge.txt\" is larger than 1024 KiB"},
    };
    // The control script has an unknown step, "jump", so it is refused with exit 1. Its running
    // time measures what a refusal costs on this machine.
    const std::string controlScript = script("control.txt", "launch\njump\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The control runs just before each case: on a busy machine a start's cost moves.
        double control = 0;
        ProgramRun run = runProgram({"--data-dir", data, "run", controlScript}, &control);
        ASSERT_EQ(run.exitCode, 1) << run.err;
        double seconds = 0;
        run = runProgram({"--data-dir", data, "run", c.path}, &seconds);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.out, "");
        // A case must finish in under twice the control's time plus one second. For example, a
        // control of 0.4 s allows 1.8 s, while a case that hung until the 60 s kill would fail
        // here.
        EXPECT_LT(seconds, 2 * control + 1) << "the control took " << control << " s";
    }
}

TEST(QuorvaneProgram, run_stops_at_the_first_failing_step_with_its_line_and_the_screen)
{
    const std::string folder = ns::Sandbox::temporaryDirectory();
    ProgramRun run = runScript(folder, "check.txt",
                               "# the home screen (logged out: its prompt's button, the clock's\n"
                               "# label \"未登录/未创建账号\" behind it), then a text shown only\n"
                               "# inside a longer one\n"
                               "launch\n"
                               "png home\n"
                               "expect-exact \"创建账号\"\n"
                               "expect \"未创建账号\"\n"
                               "expect-exact \"未创建账号\"\n"
                               "png never\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvane: run: check.txt: line 8: expect-exact "
                                    "\"未创建账号\": nothing on the screen shows exactly"))
        << run.err;
    // The picture before the failure is written and listed; the screen's text tree follows.
    EXPECT_TRUE(run.out.starts_with("check-home.png  HomeViewController\n")) << run.out;
    EXPECT_NE(run.out.find("[HomeViewController]"), std::string::npos) << run.out;
    // Bytes 1 to 3 of a PNG file's signature spell "PNG". The picture after the failing step must
    // not exist, so reading it gives an empty string.
    EXPECT_EQ(readFile(folder + "/pictures/check-home.png").substr(1, 3), "PNG");
    EXPECT_EQ(readFile(folder + "/pictures/check-never.png"), "");

    // A script that does not read runs nothing.
    run = runScript(folder, "check.txt", "launch\ntap unquoted\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.starts_with("quorvane: run: check.txt: line 2: tap: ")) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(QuorvaneProgram, a_run_writes_nothing_outside_its_data_folder_and_its_pictures)
{
    // A home, a temporary folder and a working folder of its own, all empty before the run.
    const std::string folder = ns::Sandbox::temporaryDirectory();
    for (const char* name : {"home", "tmp", "cwd"})
        std::filesystem::create_directories(folder + "/" + name);
    std::ofstream(folder + "/steps.txt") << "launch\npng home\n";
    // Unsetting the XDG variables and pointing HOME and TMPDIR at empty folders means any fallback
    // location the program chose would land in one of the three folders checked below. Its output
    // and errors both go to out.txt.
    const std::string command =
        "cd '" + folder + "/cwd' && env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u " +
        "XDG_CONFIG_HOME -u QUORVANE_PASTEBOARD_DIR HOME='" + folder + "/home' TMPDIR='" + folder +
        "/tmp' '" + program() + "' --data-dir '" + folder + "/data' run --out '" + folder +
        "/pictures' '" + folder + "/steps.txt' >'" + folder + "/out.txt' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(folder + "/out.txt");

    for (const char* name : {"home", "tmp", "cwd"}) {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/" + name))
            left.push_back(entry.path().string());
        // gtest builds the streamed message only when the check fails, so left.front() is read
        // only when the list is not empty.
        EXPECT_TRUE(left.empty()) << name << " holds " << left.front();
    }
    // The device's pasteboards are the data folder's own.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/data/Library/Pasteboards"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/pictures/steps-home.png"));
}

TEST(QuorvaneProgram, run_lets_the_in_process_server_name_a_newer_version)
{
    // latest-version makes the server report version 9.0. The settings screen is then expected to
    // show the update text.
    ProgramRun run = runScript(ns::Sandbox::temporaryDirectory(), "update.txt",
                               "login\n"
                               "latest-version \"9.0\"\n"
                               "launch\n"
                               "open GeneralSettingController\n"
                               "expect \"需要更新。升级体验新功能！\"\n");
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
}

TEST(QuorvaneProgram, a_kill_goes_on_in_a_new_process_that_finds_what_the_killed_one_stored)
{
    // A text on its way to a server that never answers; killed, the app starts again and lists
    // it failed; the server, started again too, answers its resend.
    const std::string folder = ns::Sandbox::temporaryDirectory();
    // server-silent keeps the send path from ever answering, so the message is still on its way
    // when "kill" ends the process. The steps after "kill" run in a new start of the program, and
    // the default is stored again before that launch.
    ProgramRun run = runScript(folder, "kill.txt",
                               "login\n"
                               "default feedback_notifi 1\n"
                               "server-silent \"/fk/send_message/\"\n"
                               "launch\n"
                               "tap-at 160 546\n"
                               "type \"还在吗？\"\n"
                               "tap \"完成\"\n"
                               "png sending\n"
                               "kill\n"
                               "default feedback_notifi 1\n"
                               "launch\n"
                               "expect \"还在吗？\"\n"
                               "png failed\n"
                               "tap-at 167 430 2\n"
                               "alert \"确定\"\n"
                               "expect-not \"确认要重发消息\"\n");
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.out, "kill-sending.png  DialogBoxViewController\n"
                       "kill-failed.png  DialogBoxViewController\n");
    const std::string log = readFile(folder + "/data/quorvane.log");
    size_t starts = 0;
    // Each start writes one "load entries: " line. Searching again from at + 1 counts every line
    // once, so two means exactly two starts.
    for (size_t at = log.find("load entries: "); at != std::string::npos;
         at = log.find("load entries: ", at + 1))
        ++starts;
    EXPECT_EQ(starts, 2u) << "the run went on in a second start of the program";
}

TEST(QuorvaneProgram, tour_runs_each_script_on_a_fresh_device_and_lists_the_pictures)
{
    const std::string folder = ns::Sandbox::temporaryDirectory();
    const std::string scripts = folder + "/tour";
    std::filesystem::create_directories(scripts);
    // Two scripts of one part, a first installation and a returning user; the part's prefix
    // names both scripts' pictures.
    std::ofstream(scripts + "/04-home-a.txt") << "launch\nexpect \"创建账号\"\npng prompt\n";
    std::ofstream(scripts + "/04-home-b.txt") << "login\nlaunch\nexpect \"月经周期第4天\"\npng "
                                                 "cycle\n";
    // The .md file is not listed, so the tour picks up only the .txt scripts.
    std::ofstream(scripts + "/notes.md") << "not a script\n";
    ::setenv("QUORVANE_TOUR_DIR", scripts.c_str(), 1);
    const std::string out = folder + "/out";
    ProgramRun run = runProgram({"--data-dir", folder + "/data", "tour", "--out", out});
    EXPECT_EQ(run.out, "04-home-prompt.png  HomeViewController\n"
                       "04-home-cycle.png  HomeViewController\n");
    // A whole tour that leaves screens of the app unshown fails naming them.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvane: tour: the tour shows no picture of ")) << run.err;
    EXPECT_NE(run.err.find("AccountController"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("HomeViewController"), std::string::npos) << run.err;
    // Screens the app's libraries show are asked for too: the Chatnest web authorisation and
    // the request library's login dialog.
    for (const char* screen : {"CXUIWebViewControll", "WRAuthenticationDialog"})
        EXPECT_NE(run.err.find(screen), std::string::npos) << screen << "\n" << run.err;
    // Only some scripts chosen: the pictures are listed, and no screen is asked for.
    run = runProgram({"--data-dir", folder + "/data", "tour", "--out", out, "04"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_TRUE(run.out.ends_with("The tour wrote 2 pictures to " + out + "\n")) << run.out;
    for (const char* picture : {"/04-home-prompt.png", "/04-home-cycle.png"})
        EXPECT_EQ(readFile(out + picture).substr(1, 3), "PNG") << picture;

    struct Case {
        const char* name;
        const char* file;
        const char* text;
        std::vector<std::string> names;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"a failing step names its script and line once",
         "05-bad.txt",
         "launch\nexpect \"没有这段文字\"\n",
         {"05"},
         1,
         "quorvane: tour: 05-bad.txt: line 2: expect \"没有这段文字\": nothing on the screen"},
        {"two scripts of a part writing one picture, refused before either runs",
         "04-home-c.txt",
         "launch\npng prompt\n",
         {"04"},
         1,
         "quorvane: tour: 04-home-c.txt line 2 writes \"04-home-prompt.png\", as 04-home-a.txt "
         "line 3 does"},
        {"a gesture's picture clashing with a png",
         "04-home-c.txt",
         "launch\ndrag 10 100 10 300 cycle\n",
         {"04"},
         1,
         "quorvane: tour: 04-home-c.txt line 2 writes \"04-home-cycle.png\", as 04-home-b.txt "
         "line 4 does"},
        {"a script that does not read, refused before any runs",
         "04-home-c.txt",
         "launch\njump\n",
         {"04"},
         1,
         "quorvane: tour: 04-home-c.txt: line 2: unknown step \"jump\""},
        {"a name no script begins with",
         "06-x.txt",
         "launch\n",
         {"99"},
         2,
         "quorvane: tour: no script of the tour begins with \"99\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(scripts + "/" + c.file) << c.text;
        std::vector<std::string> arguments{"--data-dir", folder + "/data", "tour", "--out", out};
        arguments.insert(arguments.end(), c.names.begin(), c.names.end());
        run = runProgram(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        // Only the cases refused before running must print nothing. A failing step can follow
        // earlier steps that already printed.
        if (std::string(c.name).find("refused before") != std::string::npos) {
            EXPECT_EQ(run.out, "") << "nothing ran";
        }
        // Each case's file is removed so it does not affect the next case; 04-home-c.txt is reused
        // by several cases.
        std::filesystem::remove(scripts + "/" + c.file);
    }
    // The tour reads its scripts as "run" does: one past a script's size stops it before any
    // script runs.
    const std::string huge = scripts + "/04-home-c.txt";
    // An oversized script inside part 04 must stop the whole tour before any script of the part
    // runs.
    std::ofstream(huge) << std::string(2 * Script::kLargestFileBytes, '#');
    run = runProgram({"--data-dir", folder + "/data", "tour", "--out", out, "04"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(
        run.err.starts_with("quorvane: tour: the script \"" + huge + "\" is larger than 1024 KiB"))
        << run.err;
    EXPECT_EQ(run.out, "");
    std::filesystem::remove(huge);
    ::unsetenv("QUORVANE_TOUR_DIR");
}

TEST(QuorvaneProgram, the_tours_first_installation_of_home_passes)
{
    // A short walk of the app's own tour.
    const std::string folder = ns::Sandbox::temporaryDirectory();
    ProgramRun run =
        runProgram({"--data-dir", folder + "/data", "tour", "--out", folder + "/out", "04-home-a"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("04-home-logged-out.png  HomeViewController\n"), std::string::npos)
        << run.out;
}

TEST(QuorvaneProgram, the_tours_gestures_network_and_server_refusals_pass)
{
    // The tour's files that hold a finger down, drag lists, lose the network and have the
    // server refuse: each state they reach is listed with its screen.
    const std::string folder = ns::Sandbox::temporaryDirectory();
    // Each name selects scripts of the app's own tour. Every listed picture must show its screen,
    // and any nested screen or alert title, exactly as written.
    ProgramRun run = runProgram({"--data-dir", folder + "/data", "tour", "--out", folder + "/out",
                                 "04-home-i", "05-history-e", "10-news-c", "12-chat-c"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    for (const char* listed : {
             "04-home-download-offline.png  HomeViewController\n",
             "04-home-clock-wrong.png  HomeViewController\n",
             "05-history-cycle-length-refused.png  HistoryController + alert \"注意\"\n",
             "10-news-list-pulled-up.png  NewsViewController > NewsListViewController\n",
             "10-news-article-refused.png  DetailNewsViewController\n",
             "12-chat-talk-too-short.png  DialogBoxViewController + alert \"温馨提示\"\n",
             "12-chat-talk-too-long.png  DialogBoxViewController + alert \"温馨提示\"\n",
             "12-chat-menu-voice.png  DialogBoxViewController + alert \"反馈\"\n",
             "12-chat-send-refused.png  DialogBoxViewController + alert "
             "\"服务器故障，请稍后再试\"\n",
             "12-chat-send-offline.png  DialogBoxViewController + alert \"Error\"\n",
         })
        EXPECT_NE(run.out.find(listed), std::string::npos) << listed << run.out;
}

namespace {

// The child reads its data folder from this variable, because spawning it passes no test arguments
// beyond its name.
constexpr const char* kLeftoverDataVariable = "QUORVANE_LEFTOVER_DATA_DIR";
// The child writes its report to descriptor 3, which the parent maps to its pipe.
constexpr int kReportFd = 3;

} // namespace

// A photo post of the feedback chat and a write of the reminders, both cut short by a kill. The
// next start of the program removes what they left before the app runs (the script only stores a
// default: no request, no write of those files).
TEST(QuorvaneProgram, a_start_removes_what_a_killed_run_left_before_any_request)
{
    const std::string dataDirectory = ns::Sandbox::temporaryDirectory() + "/data";
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. adddup2 then gives the child its write end
    // as descriptor 3, and a descriptor made by dup2 does not keep the close-on-exec flag.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReportFd);
    const pid_t killed =
        ns::testing::spawnTestProcess("QuorvaneKilledRun.DISABLED_posts_and_writes_until_killed",
                                      {std::string(kLeftoverDataVariable) + "=" + dataDirectory,
                                       "TMPDIR=" + ns::Sandbox::temporaryDirectory()},
                                      &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ASSERT_GT(killed, 0);
    // Starts with one empty entry, and each newline starts the next one. The loop stops once there
    // are three entries, which means two whole lines have been read, and pop_back then drops the
    // empty third entry.
    std::vector<std::string> leftovers(1);
    for (char c = 0; leftovers.size() < 3;) {
        pollfd watch{fds[0], POLLIN, 0};
        // Waits up to 60000 ms for each byte, so a child that never reports fails the test instead
        // of hanging it.
        ASSERT_EQ(::poll(&watch, 1, 60000), 1) << "the run said nothing";
        ASSERT_EQ(::read(fds[0], &c, 1), 1) << "the run ended early";
        if (c == '\n')
            leftovers.emplace_back();
        else
            leftovers.back() += c;
    }
    leftovers.pop_back();
    ::close(fds[0]);
    // SIGKILL gives the child no chance to clean up, so its spooled body and its unfinished write
    // stay on disk. waitpid reaps the child before the files are checked.
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    for (const auto& path : leftovers)
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // A write of a process that still runs (this one) stays.
    auto running = ns::createTemporaryFileBeside(dataDirectory + "/Library/Other.plist", nullptr);
    ASSERT_TRUE(running);
    ::close(running->fd);

    const std::string folder = ns::Sandbox::temporaryDirectory();
    // The script only stores a default, so anything removed during this run was removed at
    // start-up.
    ProgramRun run = runScript(folder, "default.txt", "default shared_app 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    for (const auto& path : leftovers)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::exists(running->path));
}

// Run by the test above in a process of its own, killed there: a photo post whose body is
// spooled to the sandbox's tmp, and a write of the reminders' file under way.
TEST(QuorvaneKilledRun, DISABLED_posts_and_writes_until_killed)
{
    const char* dataDirectory = std::getenv(kLeftoverDataVariable);
    ASSERT_TRUE(dataDirectory);
    // Makes the child's sandbox the parent's data folder, so its leftovers land where the later
    // run looks for them.
    ASSERT_TRUE(ns::Sandbox::setUp(dataDirectory));
    auto post = WRHTTPRequest::requestWithURL(ns::URL::URLWithString("http://127.0.0.1:9/upload"));
    // Streaming the post data from disk makes the request spool its 23 KiB body to a file. The
    // request is only built and never started.
    post->setShouldStreamPostDataFromDisk(true);
    post->appendPostData(ns::Data::fromString(std::string(23 * 1024, 'p')));
    auto write = ns::createTemporaryFileBeside(
        ns::Sandbox::libraryDirectory() + "/LocalNotifications.plist", nullptr);
    ASSERT_TRUE(write);
    // Reports exactly two lines, the spooled body's path and then the unfinished write's path,
    // which is what the parent's loop reads.
    const std::string report = post->postBodyFilePath() + "\n" + write->path + "\n";
    ASSERT_EQ(::write(kReportFd, report.data(), report.size()),
              static_cast<ssize_t>(report.size()));
    // Waits for signals for ever, so the child only ends when the parent kills it.
    for (;;)
        ::pause();
}
