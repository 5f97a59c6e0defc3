#pragma once

// Crash capture. installCrashHooks() makes the client's hooks the process's uncaught-exception
// handler and the handler of the fatal signals, and watches the loader for the app's own image,
// whose load information every crash report carries. A crash is handed to the main thread, where
// one handler object drains the queued recording work, takes the hooks down and posts
// "TrackleCrashCatch"; the record store records the crash and writes its cache file before the
// post returns, and the process then ends as it would have (the uncaught exception's abort, or
// the original signal). A crashing thread waits at most kMainThreadWait for the main thread; a
// signal that hit the main thread, which stays held in its handler, is recorded by the crash
// thread itself.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ns {
struct LoadedImage;
}

class TrackleUncaughtExceptionHandler
    : public ns::Object,
      public std::enable_shared_from_this<TrackleUncaughtExceptionHandler> {
public:
    /// Posted with the handler (which carries the exception) as its object.
    static constexpr const char* kCrashCatchNotification = "TrackleCrashCatch";
    /// The user-info key of the exception's return addresses (this client's carry none).
    static constexpr const char* kAddressesKey = "UncaughtExceptionHandlerAddressesKey";
    /// The name of the exception that stands for a fatal signal.
    static constexpr const char* kSignalExceptionName = "signalRaisedException";
    /// How long a crashing thread waits for the main thread to record its crash.
    static constexpr std::chrono::seconds kMainThreadWait{3};

    /// The names of the signals by number (SIGTRAP is named, not hooked).
    static const std::map<int, std::string>& signals();

    /// Installs the uncaught-exception hook, the hooks of SIGABRT, SIGILL, SIGSEGV, SIGFPE and
    /// SIGBUS (replacing any handler the app had) and the watch of loaded images.
    static void installCrashHooks();
    /// Takes the hooks down: no uncaught-exception handler, the default action of the crash
    /// signals and of SIGPIPE.
    static void uninstallCrashHooks();
    /// Hands a crash by an uncaught exception to the main thread.
    static void uncaughtExceptionHook(const ns::Exception& exception);
    /// Hands a fatal signal to the main thread, as the exception "signalRaisedException" with
    /// the reason "Application received signal <name>" and the interrupted thread's stack.
    static void signalHook(int signalNumber);
    /// Keeps the load information of the main program or of an image inside the bundle.
    static void recordBinaryImage(const ns::LoadedImage& image);
    /// The load information of an image whose first bytes are `header`: "image_name" and
    /// "image_base_address", then "slide_address", "binary_uuid" and "cpu_arch" from what the
    /// loader found in an ELF image or from a Mach-O header's load commands (read within
    /// `header`, in the host's byte order). None, after a log line, for any other header.
    static std::optional<ns::Dictionary> imageInfo(const ns::LoadedImage& image,
                                                   std::span<const uint8_t> header);
    /// The CPU's name for a CPU type and subtype: "x86_64", "arm64", "armv7s", ... or "???".
    static std::string cpuArchName(int32_t cpuType, int32_t cpuSubtype);
    /// The exception's stack as symbol lines.
    static std::vector<std::string> backtrace(const ns::Exception& exception);

    explicit TrackleUncaughtExceptionHandler(ns::Exception exception);

    const ns::Exception& exception() const { return m_exception; }

    /// Drains the main run loop's queued work (on the main thread), takes the hooks down and
    /// posts the crash notice, whose observers record it.
    void handleException();
    /// Posts "TrackleCrashCatch" with this handler.
    void validateAndSaveCriticalApplicationData();

    std::string className() const override { return "TrackleUncaughtExceptionHandler"; }

private:
    ns::Exception m_exception;
};
