/*
 * Turns the text of a script into its steps and reads a script file from disk. Script::parse walks
 * the text line by line, rejects bytes that are not UTF-8, skips blank and '#' lines, looks each
 * line's first word up in kCommands and hands the rest of the line to readArguments, which follows
 * that command's argument spec to fill a Script::Step. The first problem stops the parse with
 * "line N: ..." in the caller's error. Script::readFile opens a path without blocking, accepts
 * only a regular file within kLargestFileBytes and returns its bytes for parse. The word and text
 * readers take the rest of the line by reference and cut off what they consumed, so the caller's
 * view always holds what is still unread.
 */
#include "app/Script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/JSONSerialization.h"
#include "foundation/Text.h"

namespace {

// One entry of the step table: the word that starts a line, the Kind its steps get, and the
// argument spec that picks the branch of readArguments.
struct Command {
    std::string_view name;
    Script::Kind kind;
    /// What follows the name: "" nothing, "t" a quoted text, "n" a picture name, "xy" two
    /// numbers and an optional count, "p" two numbers, "q" four numbers and an optional picture
    /// name, "r" a row and an optional component, "s" seconds, "ts" a quoted text, seconds and an
    /// optional picture name, "c" a date and a time, "o" a class
    /// name and an optional option with its whole number, "d" a key and a whole number or a quoted
    /// text, "w" a way the device turns (kOrientations), "u" a quoted server path, "uj" a quoted
    /// server path and a quoted JSON text.
    std::string_view arguments;
};

// parse compares each entry's name with the line's whole first word, so "tap-at" never matches
// "tap". A spec readArguments has no branch for reads nothing, exactly as "" does, and then only
// the check for trailing text applies.
constexpr std::array kCommands{
    Command{"launch", Script::Kind::Launch, ""},
    Command{"login", Script::Kind::Login, ""},
    Command{"tap", Script::Kind::Tap, "t"},
    Command{"tap-at", Script::Kind::TapAt, "xy"},
    Command{"long-press", Script::Kind::LongPress, "t"},
    Command{"long-press-at", Script::Kind::LongPressAt, "p"},
    Command{"hold", Script::Kind::Hold, "ts"},
    Command{"drag", Script::Kind::Drag, "q"},
    Command{"type", Script::Kind::Type, "t"},
    Command{"pick", Script::Kind::Pick, "r"},
    Command{"alert", Script::Kind::Alert, "t"},
    Command{"back", Script::Kind::Back, ""},
    Command{"wait", Script::Kind::Wait, "s"},
    Command{"clock", Script::Kind::Clock, "c"},
    Command{"expect", Script::Kind::Expect, "t"},
    Command{"expect-exact", Script::Kind::ExpectExact, "t"},
    Command{"expect-not", Script::Kind::ExpectNot, "t"},
    Command{"png", Script::Kind::Png, "n"},
    Command{"open", Script::Kind::Open, "o"},
    Command{"default", Script::Kind::Default, "d"},
    Command{"photo", Script::Kind::Photo, "t"},
    Command{"latest-version", Script::Kind::LatestVersion, "t"},
    Command{"server-error", Script::Kind::ServerError, "u"},
    Command{"server-reply", Script::Kind::ServerReply, "uj"},
    Command{"server-proxy-login", Script::Kind::ServerProxyLogin, "u"},
    Command{"server-proxy-login-ntlm", Script::Kind::ServerProxyLoginNTLM, "u"},
    Command{"server-silent", Script::Kind::ServerSilent, "u"},
    Command{"server-lose-answer", Script::Kind::ServerLoseAnswer, "u"},
    Command{"server-clock-wrong", Script::Kind::ServerClockWrong, ""},
    Command{"offline", Script::Kind::Offline, ""},
    Command{"online", Script::Kind::Online, ""},
    Command{"rotate", Script::Kind::Rotate, "w"},
    Command{"kill", Script::Kind::Kill, ""},
    Command{"location-error", Script::Kind::LocationError, ""},
};

// Skipped only at the very start of the text, before the UTF-16 marks are checked.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// What a file saved as UTF-16 (or UTF-32) begins with, little- or big-endian.
constexpr std::string_view kUTF16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUTF16BigEndianMark = "\xFE\xFF";

// The words "rotate" accepts, compared whole and case-sensitively; the step keeps the word itself
// as its text.
constexpr std::array<std::string_view, 4> kOrientations{"portrait", "upside-down", "landscape-left",
                                                        "landscape-right"};

// Carriage return counts as space, so a file saved with CRLF line ends, which parse splits on
// '\n', leaves no stray character at a line's end.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Returns a view into the same characters; nothing is copied, so the result lives only as long as
// the text it views.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits off the next word (up to a space); empty at the end.
std::string_view nextWord(std::string_view& rest)
{
    // Leading spaces go first, so several spaces between words act as one; after the call `rest`
    // begins at the space that ended the word, or is empty.
    rest = trimmed(rest);
    size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end]))
        ++end;
    // With nothing left, end stays 0 and the word is empty, which callers treat as a missing
    // argument: number gives none for it, and isPictureName and isClassName refuse it.
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Reads a quoted text with its escapes; none with the problem in `error`.
std::optional<std::string> quoted(std::string_view& rest, std::string& error)
{
    rest = trimmed(rest);
    if (rest.empty() || rest.front() != '"') {
        error = "expected a text in double quotes";
        return std::nullopt;
    }
    std::string text;
    // Example: the argument "a\"b" yields the three characters a, quote, b, and `rest` then
    // continues after the last quote.
    for (size_t index = 1; index < rest.size(); ++index) {
        char c = rest[index];
        if (c == '"') {
            rest.remove_prefix(index + 1);
            // An empty pair of quotes is refused, so every quoted text a step holds has at least
            // one character.
            if (text.empty()) {
                error = "the text is empty";
                return std::nullopt;
            }
            return text;
        }
        if (c == '\\') {
            // A backslash as the line's last character leaves the loop, so the error reported is
            // the missing closing quote.
            if (++index == rest.size())
                break;
            switch (rest[index]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'n': text += '\n'; break;
            default:
                error = ns::format("unknown escape \"\\%c\"", rest[index]);
                return std::nullopt;
            }
            continue;
        }
        text += c;
    }
    error = "the text has no closing double quote";
    return std::nullopt;
}

// from_chars must consume the whole word: "12px" leaves characters behind and is refused, as are
// an empty word, a leading '+' and a result that is infinite or NaN. Exponents are read: "1e3"
// gives 1000.
std::optional<double> number(std::string_view word)
{
    double value = 0;
    auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || problem != std::errc() || end != word.data() + word.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whether the number is whole and lies within `largest` either way.
bool isWhole(double value, double largest)
{
    // Example: 3 with largest 10 is whole and in range; 2.5 fails the floor test; -3 passes, so
    // callers refuse negatives themselves where they must.
    return value == std::floor(value) && std::fabs(value) <= largest;
}

bool digits(std::string_view text, size_t from, size_t count)
{
    // Checks `count` characters from `from`; a position past the end of the text counts as no
    // digit.
    for (size_t index = from; index < from + count; ++index) {
        if (index >= text.size() || text[index] < '0' || text[index] > '9')
            return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM" with a month, day, hour and minute in range.
bool isClockText(std::string_view text)
{
    // The layout is checked first, position by position, so the field reads below only ever see
    // digits.
    if (text.size() != 16 || !digits(text, 0, 4) || text[4] != '-' || !digits(text, 5, 2) ||
        text[7] != '-' || !digits(text, 8, 2) || text[10] != ' ' || !digits(text, 11, 2) ||
        text[13] != ':' || !digits(text, 14, 2))
        return false;
    // Two digits at `from` as a number: "07" gives 7. Each field is then checked against a fixed
    // range of its own.
    auto field = [&](size_t from) { return (text[from] - '0') * 10 + (text[from + 1] - '0'); };
    return field(5) >= 1 && field(5) <= 12 && field(8) >= 1 && field(8) <= 31 && field(11) < 24 &&
           field(14) < 60;
}

// Letters, digits and underscores, not starting with a digit; used for both the class name and the
// option name of "open".
bool isClassName(std::string_view name)
{
    if (name.empty() || (name.front() >= '0' && name.front() <= '9'))
        return false;
    for (char c : name) {
        bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

// Unlike a class name, a picture name may start with a digit and may hold '-'; no '.' or '/' is
// allowed.
bool isPictureName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

// Reads the optional picture name that ends a gesture (written while the finger is down).
bool readPictureName(std::string_view& rest, Script::Step& step, std::string& error)
{
    // Nothing left means no picture and step.option stays empty; for hold and drag this is the
    // only writer of option.
    if (trimmed(rest).empty())
        return true;
    std::string_view name = nextWord(rest);
    if (!isPictureName(name)) {
        error = ns::format("\"%s\" is no picture name (letters, digits, \"-\" and \"_\")",
                           std::string(name));
        return false;
    }
    step.option = std::string(name);
    return true;
}

// Reads the arguments the command takes into the step; the problem in `error` otherwise.
bool readArguments(const Command& command, std::string_view rest, Script::Step& step,
                   std::string& error)
{
    // Each branch consumes from `rest` what its spec names; whatever is still there afterwards is
    // refused by the check at the end, which is also the only check for commands that take
    // nothing.
    const std::string_view spec = command.arguments;
    if (spec == "t" || spec == "ts") {
        auto text = quoted(rest, error);
        if (!text)
            return false;
        step.text = std::move(*text);
        if (spec == "ts") {
            std::string_view word = nextWord(rest);
            auto seconds = number(word);
            // Example: hold "OK" 2.5 stores 2.5 in numbers[0]; a missing word gives none from
            // number and the same message.
            if (!seconds || *seconds < 0 || *seconds > Script::kLongestHoldSeconds) {
                error = ns::format("expected the seconds to hold, from 0 to %g, after the text",
                                   Script::kLongestHoldSeconds);
                return false;
            }
            step.numbers.push_back(*seconds);
            if (!readPictureName(rest, step, error))
                return false;
        }
    } else if (spec == "u" || spec == "uj") {
        auto path = quoted(rest, error);
        if (!path)
            return false;
        // quoted never returns an empty text, so front() always has a character to look at.
        if (path->front() != '/') {
            error = ns::format("the path \"%s\" does not begin with \"/\"", *path);
            return false;
        }
        step.text = std::move(*path);
        if (spec == "uj") {
            auto body = quoted(rest, error);
            if (!body) {
                error = "the reply's JSON: " + error;
                return false;
            }
            // The JSON is parsed only to check it; the step keeps the text as written, in option,
            // not the parsed value.
            std::optional<ns::Error> problem;
            auto value = ns::JSONSerialization::JSONObjectWithData(
                ns::Data::fromString(*body), ns::JSONReadingOptions::None, &problem);
            if (!value) {
                error = "the reply is not a JSON object or array: " +
                        (problem ? problem->localizedDescription() : std::string("unreadable"));
                return false;
            }
            step.option = std::move(*body);
        }
    } else if (spec == "n") {
        std::string_view name = nextWord(rest);
        if (!isPictureName(name)) {
            error = "expected a picture name of letters, digits, \"-\" and \"_\"";
            return false;
        }
        step.text = std::string(name);
    } else if (spec == "o") {
        std::string_view name = nextWord(rest);
        if (!isClassName(name)) {
            error = "expected a class name";
            return false;
        }
        step.text = std::string(name);
        // The option itself may be left out, but once its name is given its whole number must
        // follow.
        if (!trimmed(rest).empty()) {
            std::string_view option = nextWord(rest);
            if (!isClassName(option)) {
                error = ns::format("\"%s\" is no option name", std::string(option));
                return false;
            }
            std::string_view word = nextWord(rest);
            auto value = number(word);
            if (!value || !isWhole(*value, Script::kLargestIndex)) {
                error =
                    ns::format("the option \"%s\" takes a whole number from -%.0f to %.0f",
                               std::string(option), Script::kLargestIndex, Script::kLargestIndex);
                return false;
            }
            step.option = std::string(option);
            step.numbers.push_back(*value);
        }
    } else if (spec == "d") {
        std::string_view key = nextWord(rest);
        // A key cannot start with a quote, so a line whose first argument is quoted reads as a
        // missing key rather than as a key with quotes in it.
        if (key.empty() || key.front() == '"') {
            error = "expected a key";
            return false;
        }
        step.option = std::string(key);
        // The quote decides the value's kind: quoted gives text with numbers left empty, otherwise
        // a whole number with text left empty; an empty numbers is what marks a text value.
        if (!trimmed(rest).empty() && trimmed(rest).front() == '"') {
            auto text = quoted(rest, error);
            if (!text)
                return false;
            step.text = std::move(*text);
        } else {
            std::string_view word = nextWord(rest);
            auto value = number(word);
            if (!value || !isWhole(*value, Script::kLargestWholeNumber)) {
                error = ns::format("expected a whole number or a text in double quotes (a "
                                   "number from -%.0f to %.0f)",
                                   Script::kLargestWholeNumber, Script::kLargestWholeNumber);
                return false;
            }
            step.numbers.push_back(*value);
        }
    } else if (spec == "c") {
        // The date and time hold a space, so the whole rest is taken rather than one word, and
        // `rest` is cleared so the trailing check passes.
        std::string_view text = trimmed(rest);
        if (!isClockText(text)) {
            error = "expected a date and time as YYYY-MM-DD HH:MM";
            return false;
        }
        step.text = std::string(text);
        rest = {};
    } else if (spec == "w") {
        std::string_view way = nextWord(rest);
        if (std::find(kOrientations.begin(), kOrientations.end(), way) == kOrientations.end()) {
            error = "expected portrait, upside-down, landscape-left or landscape-right";
            return false;
        }
        step.text = std::string(way);
    } else if (spec == "xy" || spec == "p" || spec == "q" || spec == "r" || spec == "s") {
        // Required and allowed counts per spec: xy 2 and 3, p 2 and 2, q 4 and 4, r 1 and 2, s 1
        // and 1. Example: "tap-at 100 200 2" gives {100, 200, 2}; "wait 5 6" stops after 5 and
        // then fails at the end on "6".
        const size_t required = spec == "q" ? 4 : spec == "xy" || spec == "p" ? 2 : 1;
        const size_t allowed = spec == "s" ? 1 : spec == "xy" ? 3 : spec == "q" ? 4 : 2;
        // Reading stops at the allowed count, leaving any further word for the trailing-text
        // check.
        while (!trimmed(rest).empty() && step.numbers.size() < allowed) {
            std::string_view word = nextWord(rest);
            auto value = number(word);
            if (!value) {
                error = ns::format("\"%s\" is not a number", std::string(word));
                return false;
            }
            step.numbers.push_back(*value);
        }
        if (step.numbers.size() < required) {
            error = spec == "q" ? "expected the start's x and y and the end's x and y"
                    : spec == "r" || spec == "s" ? "expected a number"
                                                 : "expected the point's x and y";
            return false;
        }
        // Negatives are refused for all of these specs before the per-number limits, so the limits
        // below test only the upper end and wholeness.
        for (double value : step.numbers) {
            if (value < 0) {
                error = "a number here cannot be negative";
                return false;
            }
        }
        // Each number against its own limit: the runner turns rows and taps into integers and
        // lets a wait pass step by step.
        for (size_t index = 0; index < step.numbers.size(); ++index) {
            const double value = step.numbers[index];
            if (spec == "r" && !isWhole(value, Script::kLargestIndex)) {
                error = ns::format("a row or component is a whole number from 0 to %.0f",
                                   Script::kLargestIndex);
                return false;
            }
            if (spec == "s" && value > Script::kLongestWaitSeconds) {
                error = ns::format("expected the seconds to wait, from 0 to %g (\"clock\" moves "
                                   "the clock further at once)",
                                   Script::kLongestWaitSeconds);
                return false;
            }
            // The third number of tap-at is the tap count, so it gets the count's range instead of
            // the coordinate limit.
            if (spec == "xy" && index == 2) {
                if (value < 1 || !isWhole(value, Script::kMostTaps)) {
                    error = ns::format("the count of taps is a whole number from 1 to %d",
                                       Script::kMostTaps);
                    return false;
                }
            } else if ((spec == "xy" || spec == "p" || spec == "q") &&
                       value > Script::kLargestCoordinate) {
                error =
                    ns::format("a point's x and y lie from 0 to %g", Script::kLargestCoordinate);
                return false;
            }
        }
        // A drag's picture name can come only after all four numbers, since the number loop stops
        // at four.
        if (spec == "q" && !readPictureName(rest, step, error))
            return false;
    }
    if (!trimmed(rest).empty()) {
        error = ns::format("unexpected \"%s\" after the step", std::string(trimmed(rest)));
        return false;
    }
    return true;
}

// The offset of the first byte of `line` that is not part of well-formed UTF-8; none when
// all are.
std::optional<size_t> firstNonUTF8Byte(std::string_view line)
{
    // Walks one sequence at a time: the lead byte's high bits give how many bytes the character
    // should take, a byte that starts no sequence gives 0, and the bytes announced, cut short at
    // the line's end, go to ns::text::isValidUTF8.
    size_t at = 0;
    while (at < line.size()) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        if (length == 0 || !ns::text::isValidUTF8(line.substr(at, length)))
            return at;
        at += length;
    }
    return std::nullopt;
}

// Why the raw line is no line of text, naming its first bad byte by column (from 1); none when
// it is text. A NUL byte is what a file saved as UTF-16 shows in every other byte.
std::optional<std::string> textProblem(std::string_view line)
{
    // NUL is checked first because it is itself valid UTF-8 and would pass the second check;
    // columns count bytes from 1, so a NUL at offset 0 is column 1.
    if (size_t nul = line.find('\0'); nul != std::string_view::npos)
        return ns::format("a NUL byte at column %zu: a script is UTF-8 text (is the file "
                          "UTF-16?)",
                          nul + 1);
    if (auto bad = firstNonUTF8Byte(line))
        return ns::format("the byte 0x%02X at column %zu is not UTF-8: a script is UTF-8 text",
                          unsigned(static_cast<unsigned char>(line[*bad])), *bad + 1);
    return std::nullopt;
}

} // namespace

// The line count includes blank and comment lines, so the N in "line N:" is the line an editor
// shows. Text with no steps, or only comments, gives a script whose steps() is empty; parse does
// not refuse it.
std::optional<Script> Script::parse(std::string_view text, std::string& error)
{
    Script script;
    int lineNumber = 0;
    // Editors that save UTF-8 with a byte-order mark put it before the first step's name.
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    // Checked after the UTF-8 mark is removed, and refuses the whole text before any line is read.
    if (text.starts_with(kUTF16LittleEndianMark) || text.starts_with(kUTF16BigEndianMark)) {
        error = "line 1: the file begins with a UTF-16 byte-order mark: a script is UTF-8 text";
        return std::nullopt;
    }
    while (!text.empty()) {
        // With no newline left, end is npos: substr takes the rest and the whole text is consumed,
        // so a last line without a newline is still read.
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        // The raw line is checked before trimming, so a bad byte's column counts from the line's
        // real start.
        if (auto problem = textProblem(raw)) {
            error = ns::format("line %d: %s", lineNumber, *problem);
            return std::nullopt;
        }
        std::string_view line = trimmed(raw);
        // Only a line whose first non-space character is '#' is a comment; a '#' after a step is
        // trailing text and is refused.
        if (line.empty() || line.front() == '#')
            continue;

        std::string_view rest = line;
        std::string_view name = nextWord(rest);
        const Command* command = nullptr;
        // The table's names all differ, so at most one entry matches.
        for (const Command& candidate : kCommands) {
            if (candidate.name == name)
                command = &candidate;
        }
        if (!command) {
            error = ns::format("line %d: unknown step \"%s\"", lineNumber, std::string(name));
            return std::nullopt;
        }
        Step step;
        step.kind = command->kind;
        step.line = lineNumber;
        step.source = std::string(line);
        std::string problem;
        if (!readArguments(*command, rest, step, problem)) {
            // Example: "wait x" fails as line N: wait: "x" is not a number.
            error = ns::format("line %d: %s: %s", lineNumber, std::string(name), problem);
            return std::nullopt;
        }
        script.m_steps.push_back(std::move(step));
    }
    return script;
}

std::optional<std::string> Script::readFile(const std::string& path, std::string& error)
{
    // Both lambdas set error and return std::nullopt, so each failure path below is a single
    // return statement.
    const auto refuse = [&](const std::string& why) {
        error = ns::format("the script \"%s\" %s", path, why);
        return std::nullopt;
    };
    const auto unreadable = [&] {
        // errno is read while the return value is built, before the Closer's close() runs at scope
        // exit and could change it.
        return refuse("cannot be read: " + std::string(std::strerror(errno)));
    };
    // Opened without waiting (a pipe with no writer would hold the open for ever) and checked on
    // the descriptor itself, so that what is read is what was checked.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Of the flags opened with, O_NOCTTY keeps a terminal from becoming the controlling one,
    // O_CLOEXEC keeps the descriptor out of any program started with exec, and O_NONBLOCK does not
    // change how a regular file reads.
    if (descriptor < 0)
        return unreadable();
    // Closes the descriptor on every return below, the error returns included.
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return unreadable();
    // Refused before any read, so a pipe or device is never read from.
    if (!S_ISREG(status.st_mode)) {
        const char* kind = S_ISDIR(status.st_mode)    ? "a folder"
                           : S_ISFIFO(status.st_mode) ? "a pipe"
                           : S_ISCHR(status.st_mode)  ? "a character device"
                           : S_ISBLK(status.st_mode)  ? "a block device"
                           : S_ISSOCK(status.st_mode) ? "a socket"
                                                      : "no regular file";
        error = ns::format("\"%s\" is %s, not a script file", path, std::string(kind));
        return std::nullopt;
    }
    // Built before either size check uses it; with 1 << 20 bytes the message says 1024 KiB.
    const std::string tooLarge =
        ns::format("is larger than %zu KiB: no script is that long", kLargestFileBytes / 1024);
    // The size from fstat is only a first check; the loop below checks again as it reads.
    if (static_cast<unsigned long long>(status.st_size) > kLargestFileBytes)
        return refuse(tooLarge);
    // Read to the end, but no further than the limit: the file may be growing.
    std::string text;
    char buffer[1 << 16];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        // A read broken by a signal is retried rather than reported.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return unreadable();
        // A read of 0 is the end of the file; the text is returned even when empty.
        if (count == 0)
            return text;
        text.append(buffer, static_cast<size_t>(count));
        // Checked after each append, so at most one buffer's worth past the limit is ever held.
        if (text.size() > kLargestFileBytes)
            return refuse(tooLarge);
    }
}
