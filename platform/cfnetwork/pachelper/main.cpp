// quorvane-pac: runs one proxy auto-configuration script for the app that started it, asked one
// URL at a time over the socket at descriptor 3 (PACHelperProtocol.h). The app kills it when a
// script runs past its time or the request is cancelled, and starts another; a script can do
// nothing here that outlives that.
//
//   quorvane-pac <pid of the app>
//
// It ends when the app closes the socket, when the app's thread that started it ends (the death
// signal below), or when one question runs far past its limit (the alarm below).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cfnetwork/pachelper/PACHelperProtocol.h"
#include "cfnetwork/pachelper/PACInterpreter.h"

namespace {

using namespace cf::pachelper;

// A question may run this much past its limit before the helper ends itself, even with nobody
// to kill it (the app stopped in a debugger, say).
constexpr unsigned kAlarmSlackSeconds = 2;

[[noreturn]] void quit(const char* why)
{
    std::fprintf(stderr, "quorvane-pac: %s\n", why);
    std::exit(2);
}

// Reads exactly `size` bytes; false at the end of the stream before any of them.
bool readExactly(char* into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t count = ::read(kHelperSocket, into + done, size - done);
        if (count > 0) {
            done += static_cast<size_t>(count);
        } else if (count == 0) {
            if (done == 0)
                return false;
            quit("the app's message ends in the middle");
        } else if (errno != EINTR) {
            quit("the app's socket cannot be read");
        }
    }
    return true;
}

// The next frame, which must be of `kind`; none when the app has closed the socket.
std::optional<std::string> readFrame(FrameKind kind)
{
    char header[kFrameHeaderSize];
    if (!readExactly(header, sizeof header))
        return std::nullopt;
    const uint32_t size = readUInt32(std::string_view(header, 4));
    if (static_cast<FrameKind>(header[4]) != kind || size > maxPayloadSize(header[4]))
        quit("the app sent a message this helper does not read");
    std::string payload(size, '\0');
    if (size > 0 && !readExactly(payload.data(), size))
        quit("the app's message ends in the middle");
    return payload;
}

void writeFrame(FrameKind kind, std::string_view payload)
{
    std::string frame;
    appendFrame(frame, kind, payload);
    size_t done = 0;
    while (done < frame.size()) {
        ssize_t count =
            ::send(kHelperSocket, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (count >= 0)
            done += static_cast<size_t>(count);
        else if (errno != EINTR)
            std::exit(0); // The app has gone: nobody waits for the answer.
    }
}

// `text` cut to at most `limit` bytes, not inside a UTF-8 sequence.
std::string_view clipped(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        quit("usage: quorvane-pac <pid of the app>");
    // Dies with the app's thread that started it; an app already gone is not waited for.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != std::atoi(argv[1]))
        return 0;
    auto script = readFrame(FrameKind::Script);
    if (!script)
        return 0;
    cf::PACInterpreter interpreter(std::move(*script));
    while (auto payload = readFrame(FrameKind::Question)) {
        auto question = decodeQuestion(*payload);
        if (!question)
            quit("the app sent a question this helper does not read");
        ::alarm(static_cast<unsigned>(std::ceil(question->seconds)) + kAlarmSlackSeconds);
        auto result = interpreter.findProxyForURL(question->url, question->host,
                                                  {question->now, question->secondsFromGMT},
                                                  question->seconds);
        ::alarm(0);
        switch (result.status) {
        case cf::PACInterpreter::Result::Status::Answered:
            if (result.text.size() <= kMaxReplySize)
                writeFrame(FrameKind::Answer, result.text);
            else
                writeFrame(FrameKind::Failed,
                           clipped("FindProxyForURL(\"" + question->url + "\") answers more than " +
                                       std::to_string(kMaxReplySize / 1024) + " KiB",
                                   kMaxReplySize));
            break;
        case cf::PACInterpreter::Result::Status::Failed:
            writeFrame(FrameKind::Failed, clipped(result.text, kMaxReplySize));
            break;
        case cf::PACInterpreter::Result::Status::TimedOut:
            writeFrame(FrameKind::TimedOut, {});
            break;
        }
    }
    return 0;
}
