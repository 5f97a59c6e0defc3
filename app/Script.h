#pragma once

// The plain-text automation language of "quorvane run" and of the tour: one step a line, read
// as a person would use the app.
//
//   launch                  start the app (again: to the background and back, which activates
//                           it anew)
//   login                   before launch: the demo account logged in on an earlier run
//   tap "text"              tap what shows that text (an empty field: its placeholder)
//   tap-at X Y [TAPS]       tap the window at that point (TAPS times in a row: 2 a double tap;
//                           up to kMostTaps)
//   long-press "text"       press what shows that text past the platform's long-press time
//   long-press-at X Y       the same at that point of the window
//   hold "text" SECONDS [NAME]  put a finger on what shows that text, keep it down that much
//                           clock time (up to 120), lift it; with NAME, the screen is written
//                           as that picture just before the finger lifts
//   drag X1 Y1 X2 Y2 [NAME] a finger drawn from one point of the window to the other and lifted
//                           (through the scroll views under it: pull to refresh, load more);
//                           NAME as for hold
//   type "text"             type into the focused field ("\n" is the return key)
//   pick N [COMPONENT]      turn the wheel of the picker on screen to row N (component 0); both
//                           up to kLargestIndex
//   alert "button"          choose that button of the alert or sheet on top
//   back                    go back one screen
//   wait SECONDS            let that much clock time pass (up to kLongestWaitSeconds; "clock"
//                           moves it further at once)
//   clock YYYY-MM-DD HH:MM  set the clock
//   expect "text"           something on screen shows the text (waits for it)
//   expect-exact "text"     something on screen shows exactly that text, no more (waits for it)
//   expect-not "text"       nothing on screen shows the text
//   png NAME                write the screen as a picture
//   photo "image"           pick the app bundle's image of that name in the photo picker shown
//   latest-version "9.0"    the in-process server names that version as the app's latest
//   server-error "/path/"   the in-process server answers that path with HTTP 500 from now on
//   server-reply "/path/" "JSON"  the in-process server answers that path with HTTP 200 and
//                           that JSON object or array from now on
//   server-clock-wrong      the server's clock checks say the device's clock is wrong (and the
//                           app heeds them, as it does against the production server)
//   offline / online        the device loses its network (reachability says so, requests fail
//                           as they do with no network) / gets it back
//   server-proxy-login "/path/"  the in-process server answers that path with a proxy's login
//                           challenge (HTTP 407, Basic) from now on
//   server-proxy-login-ntlm "/path/"  the in-process server asks for a proxy's NTLM login (HTTP
//                           407) before that path answers as before: user "pat", password
//                           "open", domain "CLINIC"
//   server-silent "/path/"  the in-process server never answers that path from now on
//   server-lose-answer "/path/"  the in-process server does what that path asks (a message
//                           sent is stored) but its answer never reaches the app, from now on
//   location-error          the device's location service fails from now on (no network
//                           to locate with) when the app asks it for a position
//   rotate WAY              the device turns: portrait, upside-down, landscape-left or
//                           landscape-right
//   default KEY VALUE       store a user default, VALUE a whole number (up to
//                           kLargestWholeNumber either way) or a quoted text (what the app
//                           keeps between runs, such as a push's marks)
//   open CLASS [OPTION N]   push the screen of the class registered under that name onto the
//                           screen shown, set up by the option its area gives (LinkedScreens.h),
//                           as the app pushes its screens (one without a back button of its own
//                           gets the skin's, the tab bar hidden); an option of a tab's own screen
//                           (the grid's functions) sets up that screen when it is the one shown
//   kill                    the app's process is killed (nothing of its shutdown runs, as with
//                           SIGKILL) once what it was writing to disk is written, and the run goes
//                           on in a new process on the same data folder, at the clock's time; the
//                           in-process server, which runs in that process, starts again from its
//                           stored data with the paths answering as usual, and the network is
//                           back. A "launch" starts the app again.
//   # comment
//
// Texts are in double quotes, with \" \\ and \n as escapes. A server path begins with "/". The
// points of tap-at, long-press-at and drag lie from 0 to kLargestCoordinate, and N of "open" up
// to kLargestIndex either way. A script is UTF-8 text (a byte-order mark at the start is skipped)
// in a regular file of at most kLargestFileBytes; parsing checks every line before anything
// runs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Script {
public:
    enum class Kind {
        Launch,
        Login,
        Tap,
        TapAt,
        LongPress,
        LongPressAt,
        Hold,
        Drag,
        Type,
        Pick,
        Alert,
        Back,
        Wait,
        Clock,
        Expect,
        ExpectExact,
        ExpectNot,
        Png,
        Open,
        Default,
        Photo,
        LatestVersion,
        ServerError,
        ServerReply,
        ServerClockWrong,
        Offline,
        Online,
        ServerProxyLogin,
        ServerProxyLoginNTLM,
        ServerSilent,
        ServerLoseAnswer,
        Rotate,
        Kill,
        LocationError,
    };

    struct Step {
        Kind kind = Kind::Launch;
        /// The line in the file, from 1.
        int line = 0;
        /// The line as written, without its indentation.
        std::string source;
        /// The quoted text, the server's path, the picture's name, the clock's
        /// "YYYY-MM-DD HH:MM", the class name, or the way the device turns.
        std::string text;
        /// open: the set-up option's name, or empty; default: the key; server-reply: the JSON;
        /// hold and drag: the picture written before the finger lifts, or empty.
        std::string option;
        /// tap-at: x, y and the optional count of taps; long-press-at: x and y; drag: x1, y1,
        /// x2, y2; pick: row and component; wait and hold: seconds; open: the option's value;
        /// default: the whole number (none when the value is the text).
        std::vector<double> numbers;
    };

    /// A finger held longer is a mistake in the script, not a gesture: the run would crawl
    /// through that much clock time in small steps.
    static constexpr double kLongestHoldSeconds = 120;
    /// For the same reason: time passes in tenths of a second, each of which lets the app
    /// settle, so that a wait costs about a twentieth of its length in real time.
    static constexpr double kLongestWaitSeconds = 600;
    /// A double tap is 2; more than a few taps in a row is a typing error.
    static constexpr int kMostTaps = 10;
    /// Far past the screen's 568 points either way; points past the window land on nothing.
    static constexpr double kLargestCoordinate = 10000;
    /// Rows, components and the set-up option's value are counts and indexes of the app's own
    /// lists and days.
    static constexpr double kLargestIndex = 1'000'000;
    /// "default" stores whole numbers up to 2^53 - 1: every one of them, and no larger one, a
    /// double holds exactly.
    static constexpr double kLargestWholeNumber = 9'007'199'254'740'991;
    /// Scripts are written by hand; a file past this is not one.
    static constexpr size_t kLargestFileBytes = 1 << 20;

    /// The steps of `text`, or none with the first problem in `error` ("line N: ...").
    static std::optional<Script> parse(std::string_view text, std::string& error);
    /// The text of the script file at `path`, or none with why in `error` (one line naming the
    /// file): it cannot be opened, is no regular file (a folder, a device, a pipe: opened
    /// without waiting for a writer and never read), or is larger than kLargestFileBytes.
    static std::optional<std::string> readFile(const std::string& path, std::string& error);

    const std::vector<Step>& steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
};
