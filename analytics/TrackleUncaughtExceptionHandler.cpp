#include "analytics/TrackleUncaughtExceptionHandler.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <elf.h>

#include "analytics/TrackleApp.h"
#include "analytics/TrackleInternal.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/LoadedImage.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/SignalHooks.h"
#include "foundation/TestHooks.h"
#include "foundation/UncaughtExceptionHandler.h"

namespace {

// Mach-O header magics, as read in the host's byte order, and where their load commands start.
constexpr uint32_t kMachMagic = 0xFEEDFACE;
constexpr uint32_t kMachCigam = 0xCEFAEDFE;
constexpr uint32_t kMachMagic64 = 0xFEEDFACF;
constexpr uint32_t kMachCigam64 = 0xCFFAEDFE;
constexpr size_t kMachHeaderSize = 28;
constexpr size_t kMachHeader64Size = 32;
constexpr uint32_t kLoadCommandSegment = 1;
constexpr uint32_t kLoadCommandSegment64 = 25;
constexpr uint32_t kLoadCommandUUID = 27;
constexpr uint32_t kUUIDCommandSize = 24;
constexpr const char* kTextSegmentName = "__TEXT";

// CPU types and subtypes of crash reports.
constexpr int32_t kCpuArchitecture64 = 0x01000000;
constexpr int32_t kCpuTypeX86 = 7;
constexpr int32_t kCpuTypeArm = 12;
constexpr int32_t kCpuTypePowerPC = 18;

std::atomic<bool> g_installed{false};

// A test that installed the hooks leaves none to the next: a later abort must not be recorded
// into another test's sandbox. SIGPIPE stays as the test program set it.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] {
        if (!g_installed.exchange(false))
            return;
        ns::setUncaughtExceptionHandler(nullptr);
        for (int signalNumber : ns::kCrashSignals)
            ns::setSignalHook(signalNumber, nullptr);
    });
    return true;
}();

template <class T> std::optional<T> readAt(std::span<const uint8_t> bytes, size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::string uuidText(std::span<const uint8_t, 16> bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += ns::format("%02X", bytes[i]);
    }
    return text;
}

// What a Mach-O header's load commands say: the text segment's link address, the UUID and the
// CPU. None for a header too short to hold its fields.
std::optional<ns::Dictionary> machImageInfo(std::span<const uint8_t> header, bool is64Bit)
{
    auto cpuType = readAt<int32_t>(header, 4);
    auto cpuSubtype = readAt<int32_t>(header, 8);
    auto commandCount = readAt<uint32_t>(header, 16);
    if (!cpuType || !cpuSubtype || !commandCount)
        return std::nullopt;
    ns::Dictionary info;
    std::optional<size_t> uuidOffset;
    size_t offset = is64Bit ? kMachHeader64Size : kMachHeaderSize;
    for (uint32_t i = 0; i < *commandCount; ++i) {
        auto command = readAt<uint32_t>(header, offset);
        auto size = readAt<uint32_t>(header, offset + 4);
        // A command that runs past the header's bytes ends the walk.
        if (!command || !size)
            break;
        char segmentName[17] = {};
        if (offset + 24 <= header.size())
            std::memcpy(segmentName, header.data() + offset + 8, 16);
        if (*command == kLoadCommandUUID && *size == kUUIDCommandSize &&
            offset + kUUIDCommandSize <= header.size()) {
            uuidOffset = offset + 8;
        } else if (*command == kLoadCommandSegment64 &&
                   std::strcmp(segmentName, kTextSegmentName) == 0) {
            if (auto address = readAt<uint64_t>(header, offset + 24))
                info.set("slide_address",
                         ns::format("0x%016llx", static_cast<unsigned long long>(*address)));
        } else if (*command == kLoadCommandSegment &&
                   std::strcmp(segmentName, kTextSegmentName) == 0) {
            if (auto address = readAt<uint32_t>(header, offset + 24))
                info.set("slide_address", ns::format("0x%08x", *address));
        }
        offset += *size;
    }
    if (uuidOffset)
        info.set("binary_uuid", uuidText(header.subspan(*uuidOffset).first<16>()));
    info.set("cpu_arch", TrackleUncaughtExceptionHandler::cpuArchName(*cpuType, *cpuSubtype));
    return info;
}

// What the loader found in an ELF image.
ns::Dictionary elfImageInfo(const ns::LoadedImage& image)
{
    ns::Dictionary info;
    info.set("slide_address",
             image.is64Bit ? ns::format("0x%016llx",
                                        static_cast<unsigned long long>(image.textSegmentAddress))
                           : ns::format("0x%08x", static_cast<uint32_t>(image.textSegmentAddress)));
    if (image.uuid)
        info.set("binary_uuid", uuidText(*image.uuid));
    info.set("cpu_arch",
             TrackleUncaughtExceptionHandler::cpuArchName(image.cpuType, image.cpuSubtype));
    return info;
}

// The crash runs on the main thread, where all recording happens. The crashing thread waits for
// it, but not for ever: a main thread that cannot run (blocked on that very thread, say) must
// not keep the process from ending.
void runOnMainThread(const std::shared_ptr<TrackleUncaughtExceptionHandler>& handler)
{
    struct HandOff {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
    };
    auto handOff = std::make_shared<HandOff>();
    // The task keeps the hand-off and the handler: the crashing thread may stop waiting first.
    ns::performOnMainThread(
        [handOff, handler] {
            {
                std::lock_guard lock(handOff->mutex);
                if (handOff->abandoned)
                    return;
            }
            handler->handleException();
            {
                std::lock_guard lock(handOff->mutex);
                handOff->finished = true;
            }
            handOff->done.notify_all();
        },
        ns::WaitUntilDone::No);
    std::unique_lock lock(handOff->mutex);
    if (handOff->done.wait_for(lock, TrackleUncaughtExceptionHandler::kMainThreadWait,
                               [&] { return handOff->finished; }))
        return;
    handOff->abandoned = true;
    lock.unlock();
    // Nothing recorded: the process now ends by its own abort or signal, without coming here
    // again.
    TrackleUncaughtExceptionHandler::uninstallCrashHooks();
}

} // namespace

const std::map<int, std::string>& TrackleUncaughtExceptionHandler::signals()
{
    static const std::map<int, std::string> names = {
        {SIGILL, "SIGILL"}, {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
        {SIGFPE, "SIGFPE"}, {SIGBUS, "SIGBUS"},   {SIGSEGV, "SIGSEGV"},
    };
    return names;
}

void TrackleUncaughtExceptionHandler::installCrashHooks()
{
    (void)kRegisteredReset;
    g_installed = true;
    ns::setUncaughtExceptionHandler(uncaughtExceptionHook);
    for (int signalNumber : ns::kCrashSignals)
        ns::setSignalHook(signalNumber, signalHook);
    ns::addImageAddedCallback(recordBinaryImage);
}

void TrackleUncaughtExceptionHandler::uninstallCrashHooks()
{
    g_installed = false;
    ns::setUncaughtExceptionHandler(nullptr);
    ns::restoreDefaultCrashSignalActions();
}

void TrackleUncaughtExceptionHandler::uncaughtExceptionHook(const ns::Exception& exception)
{
    auto handler = std::make_shared<TrackleUncaughtExceptionHandler>(exception);
    if (ns::isMainThread())
        handler->handleException();
    else
        runOnMainThread(handler);
}

void TrackleUncaughtExceptionHandler::signalHook(int signalNumber)
{
    ns::CrashSignal crash = ns::currentCrashSignal();
    auto name = signals().find(signalNumber);
    ns::Exception exception(
        kSignalExceptionName,
        ns::format("Application received signal %@",
                   name != signals().end() ? ns::Value(name->second) : ns::Value()),
        ns::Dictionary(), std::move(crash.returnAddresses));
    auto handler = std::make_shared<TrackleUncaughtExceptionHandler>(std::move(exception));
    // A main thread hit by the signal is held in its handler until the process ends: waiting
    // for it would only run out the clock, and it cannot touch the store meanwhile.
    if (crash.onMainThread)
        handler->handleException();
    else
        runOnMainThread(handler);
}

void TrackleUncaughtExceptionHandler::recordBinaryImage(const ns::LoadedImage& image)
{
    Dl_info found{};
    if (!dladdr(reinterpret_cast<const void*>(image.loadAddress), &found)) {
        sdkLog("dladdr(%p, ...) failed", reinterpret_cast<const void*>(image.loadAddress));
        return;
    }
    // Only the app's own code: its executable, or a library inside its bundle.
    if (!image.isMainProgram && !image.path.starts_with(ns::Bundle::mainBundle()->bundlePath()))
        return;
    // The ELF header is mapped with the image's first segment.
    std::span<const uint8_t> header(reinterpret_cast<const uint8_t*>(image.loadAddress),
                                    sizeof(Elf64_Ehdr));
    TrackleInternal::setErrorSupportInfo(imageInfo(image, header));
}

std::optional<ns::Dictionary>
TrackleUncaughtExceptionHandler::imageInfo(const ns::LoadedImage& image,
                                           std::span<const uint8_t> header)
{
    auto magic = readAt<uint32_t>(header, 0);
    bool isElf = header.size() >= SELFMAG && std::memcmp(header.data(), ELFMAG, SELFMAG) == 0;
    bool isMach32 = magic == kMachMagic || magic == kMachCigam;
    bool isMach64 = magic == kMachMagic64 || magic == kMachCigam64;
    std::optional<ns::Dictionary> facts;
    if (isElf)
        facts = elfImageInfo(image);
    else if (isMach32 || isMach64)
        facts = machImageInfo(header, isMach64);
    if (!facts) {
        sdkLog("Invalid Mach-O header magic value: %x", magic.value_or(0));
        return std::nullopt;
    }
    ns::Dictionary info;
    info.set("image_name", ns::path::lastPathComponent(image.path));
    info.set("image_base_address",
             ns::format("0x%016llx", static_cast<unsigned long long>(image.loadAddress)));
    for (const auto& [key, value] : *facts)
        info.set(key, value);
    return info;
}

std::string TrackleUncaughtExceptionHandler::cpuArchName(int32_t cpuType, int32_t cpuSubtype)
{
    switch (cpuType) {
    case kCpuTypeX86: return "i386";
    case kCpuTypeX86 | kCpuArchitecture64: return "x86_64";
    case kCpuTypeArm | kCpuArchitecture64: return "arm64";
    case kCpuTypeArm:
        switch (cpuSubtype) {
        case 6: return "armv6";
        case 9: return "armv7";
        case 11: return "armv7s";
        default: return "arm-unknown";
        }
    case kCpuTypePowerPC: return "powerpc";
    default: return "???";
    }
}

std::vector<std::string> TrackleUncaughtExceptionHandler::backtrace(const ns::Exception& exception)
{
    return ns::symbolsForReturnAddresses(exception.callStackReturnAddresses());
}

TrackleUncaughtExceptionHandler::TrackleUncaughtExceptionHandler(ns::Exception exception)
    : m_exception(std::move(exception))
{}

void TrackleUncaughtExceptionHandler::handleException()
{
    // Work already queued for the main thread (recording requests) is done first.
    if (ns::isMainThread()) {
        auto loop = ns::RunLoop::current();
        for (const std::string& mode : loop->allModes())
            loop->runOnce(std::chrono::milliseconds(1), mode);
    }
    uninstallCrashHooks();
    validateAndSaveCriticalApplicationData();
}

void TrackleUncaughtExceptionHandler::validateAndSaveCriticalApplicationData()
{
    ns::NotificationCenter::defaultCenter().post(kCrashCatchNotification, shared_from_this());
}
