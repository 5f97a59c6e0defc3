// Crash capture: what the app image's load information holds (from the loader for ELF images,
// from the load commands of Mach-O headers), the error record a crash report becomes, and two
// real crashes (an uncaught exception on a worker, a segmentation fault on the main thread) in
// child processes, whose cache file the next start of the same version restores.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "analytics/TYANError.h"
#include "analytics/TYANEvent.h"
#include "analytics/TYANTerminate.h"
#include "analytics/TrackleApp.h"
#include "analytics/TrackleConfig.h"
#include "analytics/TrackleEvent.h"
#include "analytics/TrackleInternal.h"
#include "analytics/TrackleSession.h"
#include "analytics/TrackleUncaughtExceptionHandler.h"
#include "analytics/TrackleUtility.h"
#include "devserver/AnalyticsLogService.h"
#include "foundation/Data.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/LoadedImage.h"
#include "foundation/Notification.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "foundation/WorkerPool.h"
#include "testmain/LogCapture.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/ApplicationLifecycle.h"

namespace {

using Handler = TrackleUncaughtExceptionHandler;

// A Mach-O header written byte by byte in the host's order.
class MachHeader {
public:
    // Fields follow the Mach-O header order: magic, CPU type, subtype, file type, then three zero
    // words of which the first is the command count; the 64-bit layout adds one more zero word, so
    // commands start at byte 28 or 32.
    MachHeader(uint32_t magic, int32_t cpuType, int32_t cpuSubtype, bool is64Bit)
    {
        put32(magic);
        put32(static_cast<uint32_t>(cpuType));
        put32(static_cast<uint32_t>(cpuSubtype));
        put32(2); // an executable
        // Remembers where the command count sits, byte 16, so each added command can bump it in
        // place.
        m_commandCountAt = m_bytes.size();
        put32(0);
        put32(0);
        put32(0);
        if (is64Bit)
            put32(0);
    }
    // The default size 24 is the 8-byte command head plus the 16 bytes appended; another size
    // writes the same 24 bytes but declares a different length.
    MachHeader& uuid(const std::vector<uint8_t>& bytes, uint32_t size = 24)
    {
        command(27, size);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // 72 bytes in all: the 8-byte head, a 16-byte name, the address, a size of 0x4000 and 32 zero
    // bytes for the remaining fields.
    MachHeader& segment64(const char* name, uint64_t address)
    {
        command(25, 72);
        putName(name);
        put64(address);
        put64(0x4000);
        m_bytes.resize(m_bytes.size() + 32);
        return *this;
    }
    MachHeader& segment32(const char* name, uint32_t address)
    {
        // 56 bytes in all: the 8-byte head, a 16-byte name, the 32-bit address and 28 zero bytes,
        // so the size field stays zero here.
        command(1, 56);
        putName(name);
        put32(address);
        m_bytes.resize(m_bytes.size() + 28);
        return *this;
    }
    // A command whose size says it runs past the end.
    MachHeader& truncated()
    {
        // Only the 8-byte head is appended; none of the 4096 declared bytes follow.
        command(25, 4096);
        return *this;
    }
    // The span points into this object's vector, so it is valid only while the header lives and no
    // further commands are added.
    std::span<const uint8_t> bytes() const { return m_bytes; }

private:
    void command(uint32_t kind, uint32_t size)
    {
        // The count is copied out and back with memcpy because its position in the byte vector
        // carries no alignment guarantee.
        uint32_t count;
        std::memcpy(&count, m_bytes.data() + m_commandCountAt, 4);
        ++count;
        std::memcpy(m_bytes.data() + m_commandCountAt, &count, 4);
        put32(kind);
        put32(size);
    }
    void put32(uint32_t value) { append(&value, 4); }
    void put64(uint64_t value) { append(&value, 8); }
    void putName(const char* name)
    {
        // The zeroed 16-byte field pads shorter names with zeros, and the whole field is always
        // appended.
        char field[16] = {};
        std::strncpy(field, name, sizeof field);
        append(field, sizeof field);
    }
    void append(const void* data, size_t size)
    {
        // Values go in as their in-memory bytes, which is what puts the header in the host's byte
        // order.
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }

    std::vector<uint8_t> m_bytes;
    // Byte offset of the command count, set once by the constructor.
    size_t m_commandCountAt = 0;
};

const std::vector<uint8_t> kUUIDBytes = {0x3b, 0x8e, 0x1c, 0x70, 0x9a, 0x55, 0x3e, 0x41,
                                         0x8f, 0x02, 0x6d, 0xc4, 0x1a, 0xe9, 0x00, 0xff};

ns::LoadedImage imageAt(const char* path, uintptr_t address)
{
    ns::LoadedImage image;
    image.path = path;
    image.loadAddress = address;
    return image;
}

TEST(TrackleCrash, mach_o_load_commands_give_the_text_segment_uuid_and_cpu)
{
    // auto copies the chained temporary into arm64, so the span taken from it below stays valid
    // for the call; __PAGEZERO comes first, yet slide_address is taken from __TEXT.
    auto arm64 = MachHeader(0xFEEDFACF, 0x0100000C, 0, true)
                     .segment64("__PAGEZERO", 0)
                     .uuid(kUUIDBytes)
                     .segment64("__TEXT", 0x100000000);
    // Worked through: base 0x1000f4000 is printed with 16 hex digits, slide_address is the __TEXT
    // address 0x100000000 itself, and image_name is the last path component.
    auto info =
        Handler::imageInfo(imageAt("/app/Quorvane.app/Quorvane", 0x1000f4000), arm64.bytes());
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (ns::Dictionary{{"image_name", "Quorvane"},
                                     {"image_base_address", "0x00000001000f4000"},
                                     {"slide_address", "0x0000000100000000"},
                                     {"binary_uuid", "3B8E1C70-9A55-3E41-8F02-6DC41AE900FF"},
                                     {"cpu_arch", "arm64"}}));

    // A 32-bit header prints its slide with 8 hex digits, and without a UUID command the key is
    // left out rather than set empty.
    auto armv7s = MachHeader(0xFEEDFACE, 12, 11, false).segment32("__TEXT", 0x4000);
    info = Handler::imageInfo(imageAt("/app/Q", 0x4000), armv7s.bytes());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("slide_address"), ns::Value("0x00004000"));
    EXPECT_EQ(info->get("cpu_arch"), ns::Value("armv7s"));
    EXPECT_FALSE(info->contains("binary_uuid"));

    // A UUID command of another size is not one; a command past the header's end stops the
    // walk.
    auto odd = MachHeader(0xFEEDFACF, 0x01000007, 3, true).uuid(kUUIDBytes, 32).truncated();
    info = Handler::imageInfo(imageAt("/app/Q", 0x4000), odd.bytes());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->contains("binary_uuid"));
    EXPECT_FALSE(info->contains("slide_address"));
    // The CPU name still comes from the header fields, so stopping the walk early removes only the
    // keys taken from commands.
    EXPECT_EQ(info->get("cpu_arch"), ns::Value("x86_64"));
}

TEST(TrackleCrash, cpu_names_and_an_unknown_header)
{
    struct Case {
        int32_t type, subtype;
        const char* name;
    };
    const Case cases[] = {
        {7, 3, "i386"},         {0x01000007, 3, "x86_64"}, {0x0100000C, 0, "arm64"},
        {12, 6, "armv6"},       {12, 9, "armv7"},          {12, 11, "armv7s"},
        {12, 5, "arm-unknown"}, {18, 0, "powerpc"},        {0x01000012, 0, "???"}};
    for (const Case& c : cases)
        EXPECT_EQ(Handler::cpuArchName(c.type, c.subtype), c.name) << c.type << "/" << c.subtype;

    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    // Eight bytes whose magic matches neither header kind; imageInfo returns nothing and, with
    // logging on, prints the magic in hex.
    std::vector<uint8_t> unknown = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
    EXPECT_FALSE(Handler::imageInfo(imageAt("/app/Q", 0x4000), unknown));
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"TYLOG: Invalid Mach-O header magic value: 12345678"});
}

std::string uuidOf(const ns::LoadedImage& image)
{
    // 36 characters of 8-4-4-4-12 uppercase hex plus the terminator fit in 40; image.uuid must
    // hold a value, which callers assert first.
    char text[40];
    const auto& b = *image.uuid;
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

TEST(TrackleCrash, the_program_image_is_kept_and_libraries_outside_the_bundle_are_not)
{
    // The main program comes first in the list and the last entry is a library, so at least two
    // images are needed.
    std::vector<ns::LoadedImage> images = ns::loadedImages();
    ASSERT_GE(images.size(), 2u);
    const ns::LoadedImage& program = images.front();
    ASSERT_TRUE(program.isMainProgram);
    ASSERT_TRUE(program.uuid) << "the build gives every program a build-id";
    // The program is recorded first and then a library outside the bundle; the support info still
    // describes the program, so the second record did not replace it.
    Handler::recordBinaryImage(program);
    Handler::recordBinaryImage(images.back());
    std::optional<ns::Dictionary> info = TrackleInternal::sharedInstance()->error_support_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("image_name"), ns::Value("analytics_TrackleCrashTest"));
    EXPECT_EQ(info->get("binary_uuid"), ns::Value(uuidOf(program)));
    char address[32];
    // Addresses are compared in the 0x plus 16 hex digit form the handler prints.
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(program.textSegmentAddress));
    EXPECT_EQ(info->get("slide_address"), ns::Value(address));
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(program.loadAddress));
    EXPECT_EQ(info->get("image_base_address"), ns::Value(address));
#if defined(__x86_64__)
    EXPECT_EQ(info->get("cpu_arch"), ns::Value("x86_64"));
#elif defined(__aarch64__)
    EXPECT_EQ(info->get("cpu_arch"), ns::Value("arm64"));
#endif
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops each newline and gives no empty entry for a final trailing newline, so only
    // blank lines inside the text become empty entries.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Checks a crash report: the reason, "(null)", "((", one tab line per frame, ")", an empty line
// and the five labelled lines of the image (without image information, each "(null)").
void expectReport(const std::string& context, const std::string& reason, bool withImage)
{
    std::vector<std::string> lines = linesOf(context);
    // 10 is the least a report can have: three head lines, no frames, the closing line, the blank
    // line and five labels; with one frame close is 4 and the report must have exactly 11 lines.
    ASSERT_GE(lines.size(), 10u) << context;
    EXPECT_EQ(lines[0], reason);
    EXPECT_EQ(lines[1], "(null)");
    EXPECT_EQ(lines[2], "((");
    size_t close = 3;
    // Frames are the tab-led lines right after the opening line; close stops at the first line
    // without a tab.
    while (close < lines.size() && lines[close].starts_with("\t"))
        ++close;
    EXPECT_GE(close, 4u) << "at least one frame\n" << context;
    ASSERT_EQ(lines.size(), close + 7) << context;
    EXPECT_EQ(lines[close], ")");
    EXPECT_EQ(lines[close + 1], "");
    const char* labels[] = {
        "dSYM UUID: ", "CPU Type: ", "Slide Address: ", "Binary Image: ", "Base Address: "};
    for (size_t i = 0; i < 5; ++i) {
        const std::string& line = lines[close + 2 + i];
        EXPECT_TRUE(line.starts_with(labels[i])) << line;
        // A label followed only by (null) must appear exactly when there is no image information.
        EXPECT_EQ(line == std::string(labels[i]) + "(null)", !withImage) << line;
    }
    if (withImage) {
        ns::LoadedImage program = ns::loadedImages().front();
        EXPECT_EQ(lines[close + 2], "dSYM UUID: " + uuidOf(program));
        EXPECT_EQ(lines[close + 5], "Binary Image: analytics_TrackleCrashTest");
    }
}

class TrackleCrashRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Activating the session and draining the main loop lets its queued work finish before the
        // event, so the store holds one session record and one event before any crash.
        TrackleSession::sharedInstance()->appActivate(
            ns::Notification(ui::kApplicationDidBecomeActiveNotification));
        ns::testing::drainMainLoop();
        TrackleEvent::event("BeforeTheCrash");
        ns::testing::drainMainLoop();
    }

    static TrackleInternal& store() { return *TrackleInternal::sharedInstance(); }

    // What the crash notice carries, as the hooks post it.
    static void postCrash(const std::string& reason)
    {
        // Builds a handler for the exception and runs its save step directly, without a real
        // crash.
        auto handler = std::make_shared<Handler>(ns::Exception("TestCrash", reason));
        handler->validateAndSaveCriticalApplicationData();
    }

    static ns::Dictionary cachedBody()
    {
        // Reads the cache file as a property list and returns its body, or an empty dictionary
        // when there is no file.
        auto file = ns::PropertyListSerialization::propertyListWithContentsOfFile(
            TrackleUtility::cacheFilePath());
        return file ? file->asDictionary().get("body").asDictionary() : ns::Dictionary();
    }
};

TEST_F(TrackleCrashRecording, a_crash_notice_becomes_an_error_record_and_ends_the_session_at_once)
{
    TrackleApp::setSharedCrashReportEnabled(true);
    // Every loaded image is recorded first so that the report carries image information.
    for (const ns::LoadedImage& image : ns::loadedImages())
        Handler::recordBinaryImage(image);
    postCrash("it broke");
    EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kCrashedAppVersionKey),
              ns::Value("3.2"));
    EXPECT_TRUE(TrackleSession::sharedInstance()->appCrashed());
    EXPECT_FALSE(store().hasJob()) << "all written to the cache file";
    EXPECT_EQ(cachedBody().keys(), (std::vector<std::string>{"terminate", "event", "error"}));

    // Loading the cache back restores the error, whose session id matches the first restored
    // session record.
    store().loadCache();
    ASSERT_EQ(store().errors().size(), 1u);
    auto error = std::dynamic_pointer_cast<TYANError>(store().errors()[0]);
    EXPECT_EQ(error->session_id(), store().terminates().at(0)->session_id());
    expectReport(*error->context(), "it broke", true);
}

TEST_F(TrackleCrashRecording, without_image_information_the_crash_is_recorded_all_the_same)
{
    // No hooks installed, so no image was seen: the notice goes straight to the store.
    TrackleApp::setSharedLogEnabled(true);
    ns::testing::LogCapture capture;
    // The notice carries the handler itself; with no image seen, the store logs the failed read
    // and still writes the crash with (null) image lines.
    store().saveCrashInfo(
        ns::Notification(Handler::kCrashCatchNotification,
                         std::make_shared<Handler>(ns::Exception("TestCrash", "no image"))));
    auto lines = capture.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TYLOG: Read binary image info failed!"),
              lines.end());
    store().loadCache();
    ASSERT_EQ(store().errors().size(), 1u);
    expectReport(*std::dynamic_pointer_cast<TYANError>(store().errors()[0])->context(), "no image",
                 false);
    // The session record and event from SetUp are restored alongside the error.
    EXPECT_EQ(store().terminates().size(), 1u);
    EXPECT_EQ(store().events().size(), 1u);
}

TEST_F(TrackleCrashRecording, with_the_switch_off_a_crash_is_not_recorded)
{
    TrackleApp::setSharedCrashReportEnabled(true);
    // On then off: the off state is what counts, so no session is marked crashed and no cache file
    // appears.
    TrackleApp::setSharedCrashReportEnabled(false);
    postCrash("unrecorded");
    EXPECT_FALSE(TrackleSession::sharedInstance()->appCrashed());
    EXPECT_FALSE(TrackleUtility::isExistAtPath(TrackleUtility::cacheFilePath()));
    TrackleApp::setSharedCrashReportEnabled(true);
    // Switching back on is enough for the next crash to be recorded.
    postCrash("recorded again");
    EXPECT_TRUE(TrackleSession::sharedInstance()->appCrashed());
}

// Real crashes, in child processes that run this program again (one of the disabled tests
// below) in this test's data directory.
constexpr const char* kHomeVariable = "QUORVANE_TRACKLE_CRASH_HOME";

void startRecordingInParentsHome()
{
    // The child works in the parent's sandbox, taken from the environment, so its defaults and
    // cache file land where the parent reads them after the child dies.
    ns::Sandbox::setUp(std::getenv(kHomeVariable));
    // A start with an appkey, then one event, gives the child a session record and one event to
    // save when it crashes.
    TrackleSession::startWithAppkey("K");
    ns::testing::drainMainLoop();
    TrackleEvent::event("BeforeTheCrash");
    ns::testing::drainMainLoop();
}

TEST(TrackleCrashChild, DISABLED_uncaught_exception_on_a_worker)
{
    startRecordingInParentsHome();
    ns::WorkerPool::shared().submit(
        0, [] { throw ns::Exception("TestCrashException", "raised on a worker"); });
    // The predicate never holds, so the loop keeps the process alive up to 30 seconds for the
    // worker's exception to end it.
    ns::testing::runMainLoopUntil([] { return false; }, std::chrono::seconds(30));
}

// Run with GoogleTest's catching off, so that the exception leaves the main loop and main().
TEST(TrackleCrashChild, DISABLED_uncaught_exception_on_the_main_thread)
{
    startRecordingInParentsHome();
    // Posted without waiting, so the throw happens inside the main loop below rather than in this
    // call.
    ns::performOnMainThread(
        [] { throw ns::Exception("TestCrashException", "raised on the main thread"); },
        ns::WaitUntilDone::No);
    ns::testing::runMainLoopUntil([] { return false; }, std::chrono::seconds(30));
}

TEST(TrackleCrashChild, DISABLED_segmentation_fault_on_the_main_thread)
{
    startRecordingInParentsHome();
    // The signal is raised directly; the parent expects the child to end by SIGSEGV with the
    // reason Application received signal SIGSEGV.
    std::raise(SIGSEGV);
}

// The fault comes while the main thread changes a list: what the lists hold then is left
// unread, and the cache file gets its own records plus the crash's.
TEST(TrackleCrashChild, DISABLED_segmentation_fault_inside_a_list_change)
{
    startRecordingInParentsHome();
    auto store = TrackleInternal::sharedInstance();
    // Earlier records go to the cache file first, so only the new event sits in the lists when the
    // lock is taken.
    store->saveAndCleanCache();
    TrackleEvent::event("DuringTheChange");
    ns::testing::drainMainLoop();
    // The lock is held while the signal is raised; the parent then finds only BeforeTheCrash among
    // the events, so DuringTheChange, held in the locked lists, is not written.
    auto changing = store->lockStore();
    std::raise(SIGSEGV);
}

// The fault comes while the main thread packs the records it restored from the cache file, once
// their envelope is written: they are sent from the envelope alone, and the cache file keeps only
// the crash's records.
TEST(TrackleCrashChild, DISABLED_segmentation_fault_while_packing_restored_records)
{
    startRecordingInParentsHome();
    auto store = TrackleInternal::sharedInstance();
    // Saving and loading again puts the records back in memory as restored ones before packing
    // starts.
    store->saveAndCleanCache();
    store->loadCache();
    // The hook is called at each packing step and raises SIGSEGV only once the envelope has been
    // written.
    TrackleUtility::setPackingStepHook([](TrackleUtility::PackingStep step) {
        if (step == TrackleUtility::PackingStep::EnvelopeWritten)
            std::raise(SIGSEGV);
    });
    store->generateEnvelopeFile();
}

// Runs a crash of the disabled tests above in this test's data directory; what the child stored
// is then this sandbox's next start.
ns::testing::TestProcessEnd runChild(const std::string& test)
{
    // The child is this same program filtered to one disabled test; the environment passes the
    // parent's home and a temporary directory, and turns off GoogleTest's exception catching so an
    // uncaught exception ends the process.
    ns::testing::TestProcessEnd end = ns::testing::runTestProcess(
        "TrackleCrashChild." + test,
        {std::string(kHomeVariable) + "=" + ns::Sandbox::homeDirectory(),
         "TMPDIR=" + ns::Sandbox::temporaryDirectory(), "GTEST_CATCH_EXCEPTIONS=0"});
    // The child wrote the defaults file, so the parent's in-memory defaults are reloaded before
    // they are read.
    ns::UserDefaults::standardUserDefaults()->reload();
    return end;
}

TEST(TrackleCrash, a_real_crash_is_written_down_and_restored_by_the_next_start_of_its_version)
{
    struct Case {
        const char* child;
        int signalNumber;
        const char* reason;
    };
    const Case cases[] = {
        {"DISABLED_uncaught_exception_on_a_worker", SIGABRT, "raised on a worker"},
        {"DISABLED_uncaught_exception_on_the_main_thread", SIGABRT, "raised on the main thread"},
        {"DISABLED_segmentation_fault_on_the_main_thread", SIGSEGV,
         "Application received signal SIGSEGV"},
        {"DISABLED_segmentation_fault_inside_a_list_change", SIGSEGV,
         "Application received signal SIGSEGV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        ns::testing::TestProcessEnd end = runChild(c.child);
        // The child must have ended by a signal before WTERMSIG is meaningful.
        ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
        EXPECT_EQ(WTERMSIG(end.status), c.signalNumber) << end.output;
        EXPECT_EQ(TrackleConfig::configureWithKey(TrackleConfig::kCrashedAppVersionKey),
                  ns::Value("3.2"));
        // The cache bytes are kept so that each start below can write the same file back.
        std::optional<ns::Data> cache =
            ns::FileManager::defaultManager().contentsAtPath(TrackleUtility::cacheFilePath());
        ASSERT_TRUE(cache) << end.output;

        struct Start {
            const char* version;
            size_t errors;
        };
        // Two starts from the same file: the crashed version 3.2 restores the error, while 4.0
        // restores the session record and event but no error.
        for (Start start : {Start{"3.2", 1}, Start{"4.0", 0}}) {
            SCOPED_TRACE(start.version);
            TrackleApp::setSharedAppVersion(start.version);
            // The file is written back each time, so each start begins from the child's file
            // whatever the previous load left.
            ns::FileManager::defaultManager().createFileAtPath(TrackleUtility::cacheFilePath(),
                                                               *cache);
            auto store = TrackleInternal::sharedInstance();
            // The in-memory lists are emptied first, so the counts below come from the file alone.
            store->removeCacheData();
            store->loadCache();
            EXPECT_EQ(store->terminates().size(), 1u);
            ASSERT_EQ(store->events().size(), 1u);
            EXPECT_EQ(std::dynamic_pointer_cast<TYANEvent>(store->events()[0])->event_id(),
                      "BeforeTheCrash");
            ASSERT_EQ(store->errors().size(), start.errors);
            if (start.errors) {
                auto error = std::dynamic_pointer_cast<TYANError>(store->errors()[0]);
                expectReport(*error->context(), c.reason, true);
            }
        }
        // Version and cache file are put back so that the next case starts from the same state.
        TrackleApp::setSharedAppVersion("3.2");
        TrackleUtility::removeFile(TrackleUtility::cacheFilePath());
    }
}

TEST(TrackleCrash, a_crash_while_packing_restored_records_sends_them_from_their_envelope_alone)
{
    ns::testing::TestProcessEnd end =
        runChild("DISABLED_segmentation_fault_while_packing_restored_records");
    ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
    EXPECT_EQ(WTERMSIG(end.status), SIGSEGV) << end.output;

    // The waiting envelopes (the first session's activation among them) hold the event once.
    std::vector<std::string> events;
    // Each waiting envelope is opened and its entry decoded, and the event names of every instant
    // message are gathered across all envelopes.
    for (const std::string& path : TrackleUtility::envelopeFiles()) {
        std::optional<ns::Data> bytes = ns::FileManager::defaultManager().contentsAtPath(path);
        ASSERT_TRUE(bytes);
        devserver::OpenedEnvelope opened =
            devserver::AnalyticsLogService::openEnvelope(bytes->toString());
        auto entry =
            devserver::decodeThrift<devserver::analytics_log::UALogEntry>(opened.entryBytes);
        for (const auto& message : entry.instant_msgs) {
            for (const auto& event : message.events)
                events.push_back(event.name);
        }
    }
    // Exactly one BeforeTheCrash across all envelopes: the restored event went out once and was
    // not duplicated.
    EXPECT_EQ(events, std::vector<std::string>{"BeforeTheCrash"}) << end.output;

    auto store = TrackleInternal::sharedInstance();
    // Loading the cache shows only the crash's records: one session record, no events and one
    // error.
    store->loadCache();
    EXPECT_EQ(store->terminates().size(), 1u);
    EXPECT_TRUE(store->events().empty()) << "the event waits in its envelope";
    ASSERT_EQ(store->errors().size(), 1u);
    expectReport(*std::dynamic_pointer_cast<TYANError>(store->errors()[0])->context(),
                 "Application received signal SIGSEGV", true);
}

} // namespace
