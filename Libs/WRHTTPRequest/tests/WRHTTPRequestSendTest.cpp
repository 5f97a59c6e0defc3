#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Libs/WRHTTPRequest/WRFormDataRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "foundation/FileManager.h"
#include "foundation/HTTPCookieStorage.h"
#include "support/RawPeer.h"
#include "support/RequestTesting.h"
#include "testmain/Testing.h"

using devserver::LoggedRequest;
using devserver::Reply;
using wrtest::RecordingDelegate;

namespace {

// The peer reads each request whole and never answers: what a request sends is read in its log,
// and the request then ends by cancellation.
class WRHTTPRequestSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.handlePrefix("/", [](const LoggedRequest&) { return Reply::neverAnswer(); });
        WRHTTPRequest::setDefaultUserAgentString("WRTest/1.0 (loopback)");
    }
    void TearDown() override
    {
        WRHTTPRequest::setDefaultUserAgentString(std::nullopt);
        wrtest::drainSharedQueue();
    }

    std::shared_ptr<WRHTTPRequest> make(const std::string& path = "/in")
    {
        return WRHTTPRequest::requestWithURL(wrtest::urlOf(m_server, path));
    }

    // Runs `request` until the peer has logged it, then cancels it.
    LoggedRequest send(const std::shared_ptr<WRHTTPRequest>& request)
    {
        size_t before = m_server.requestCount();
        request->startAsynchronous();
        EXPECT_TRUE(ns::testing::runMainLoopUntil(
            [&] { return m_server.requestCount() > before || request->isFinished(); }));
        wrtest::cancelAndFinish(request);
        auto log = m_server.requests();
        return log.size() > before ? log[before] : LoggedRequest{};
    }

    devserver::WireServer m_server;
};

std::string tempPath(const std::string& name)
{
    return ns::temporaryDirectory() + name;
}

bool exists(const std::string& path)
{
    return ns::FileManager::defaultManager().fileExistsAtPath(path);
}

// A peer for one request that reads it in two goes: its head (and what came with it), then
// (once the test lets it go on) the body of the length the head announced, and answers "ok".
// Meanwhile the client's upload stalls within the body, once the socket buffers are full.
class PausingPeer {
public:
    PausingPeer()
        : m_peer([this](cf::testing::RawPeer::Connection& connection) { serve(connection); })
    {}
    ~PausingPeer() { goOn(); }

    std::string url() const { return m_peer.url("/in"); }
    bool pausedWithinTheBody() const { return m_paused; }
    void goOn()
    {
        m_goOn = true;
        m_goOn.notify_all();
    }
    /// The body as it arrived, once the request has finished.
    std::string body() const
    {
        std::lock_guard lock(m_mutex);
        return m_body;
    }

private:
    void serve(cf::testing::RawPeer::Connection& connection)
    {
        const auto head = connection.readRequestHead();
        if (!head)
            return;
        const size_t lengthAt = head->find("Content-Length: ") + 16;
        const size_t length = std::stoul(head->substr(lengthAt));
        m_paused = true;
        m_goOn.wait(false);
        auto body = connection.readBytes(length);
        if (!body)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_body = std::move(*body);
        }
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }

    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_goOn{false};
    mutable std::mutex m_mutex;
    std::string m_body;
    // Last: it goes first, joining its connection's thread while the rest still stands.
    cf::testing::RawPeer m_peer;
};

// A named pipe standing for a file the body is built from: the build waits in it, at a known
// step, until the test writes what it holds.
class PipeFile {
public:
    explicit PipeFile(std::string path) : m_path(std::move(path))
    {
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    }
    ~PipeFile()
    {
        if (m_writer >= 0)
            ::close(m_writer);
        ::unlink(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    /// Pumps the main loop until the build has opened the pipe to read it.
    bool waitForReader()
    {
        return ns::testing::runMainLoopUntil([&] {
            m_writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return m_writer >= 0;
        });
    }
    /// Hands `bytes` (less than a pipe holds) to the reader, then the end.
    void finish(const std::string& bytes)
    {
        EXPECT_EQ(::write(m_writer, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        ::close(m_writer);
        m_writer = -1;
    }

private:
    std::string m_path;
    int m_writer = -1;
};

// While it lives, file modes bind the calling thread as they bind a user without privileges:
// its effective capabilities lose the overrides of file modes, which root has. Capabilities
// belong to each thread: the rest of the process keeps them.
class FileModesBindThisThread {
public:
    FileModesBindThisThread() { change(false); }
    ~FileModesBindThisThread() { change(true); }
    FileModesBindThisThread(const FileModesBindThisThread&) = delete;
    FileModesBindThisThread& operator=(const FileModesBindThisThread&) = delete;

private:
    static void change(bool raise)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        for (int capability : {CAP_DAC_OVERRIDE, CAP_FOWNER}) {
            auto& set = data[capability / 32];
            const uint32_t bit = 1u << (capability % 32);
            set.effective = raise ? set.effective | (set.permitted & bit) : set.effective & ~bit;
        }
        ::syscall(SYS_capset, &header, data);
    }
};

// Bodies built from a file read while the request runs: a form's file part, and a body file of
// the caller's, compressed.
enum class BuiltFrom { FormPart, CompressedFile };

std::shared_ptr<WRHTTPRequest> requestBuiltFrom(BuiltFrom kind, const ns::URL& url,
                                                const std::string& path)
{
    if (kind == BuiltFrom::FormPart) {
        auto form = WRFormDataRequest::requestWithURL(url);
        form->setPostValue("2", "type");
        form->addFile(path, "voice.amr", "audio/amr", "file");
        return form;
    }
    auto request = WRHTTPRequest::requestWithURL(url);
    request->setPostBodyFilePath(path);
    request->setShouldStreamPostDataFromDisk(true);
    request->setShouldCompressRequestBody(true);
    return request;
}

} // namespace

TEST_F(WRHTTPRequestSend, a_body_being_built_keeps_no_accessor_or_cancel_waiting)
{
    const std::string voice = "voice bytes, as the recorder wrote them";
    for (auto kind : {BuiltFrom::FormPart, BuiltFrom::CompressedFile}) {
        SCOPED_TRACE(kind == BuiltFrom::FormPart ? "form part" : "compressed body file");
        m_server.clearLog();
        {
            // The accessors answer while the build waits for its file (they waited for all of
            // the build before), and the body goes out whole once the file has come.
            PipeFile file(tempPath("voice.amr"));
            auto request = requestBuiltFrom(kind, wrtest::urlOf(m_server, "/in"), file.path());
            request->startAsynchronous();
            ASSERT_TRUE(file.waitForReader());
            std::atomic<bool> answered{false};
            std::thread asking([&] {
                (void)request->requestHeaders();
                (void)request->postLength();
                (void)request->responseStatusCode();
                answered = true;
            });
            EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return answered.load(); }));
            file.finish(voice);
            asking.join();
            ASSERT_TRUE(wrtest::waitForRequests(m_server, "/in", 1));
            wrtest::cancelAndFinish(request);
            const std::string sent = m_server.requests("/in")[0].body;
            if (kind == BuiltFrom::FormPart)
                EXPECT_NE(sent.find("audio/amr\r\n\r\n" + voice + "\r\n--"), std::string::npos);
            else
                EXPECT_EQ(devserver::gzipDecompress(sent), voice);
        }
        {
            // A cancel that comes meanwhile to a request run asynchronously waits for the
            // request thread, which the build holds: the build stops for it, and the request
            // ends before it connects.
            PipeFile file(tempPath("voice.amr"));
            auto delegate = std::make_shared<RecordingDelegate>();
            auto request = requestBuiltFrom(kind, wrtest::urlOf(m_server, "/in"), file.path());
            request->setDelegate(delegate);
            const size_t connections = m_server.connectionCount();
            request->startAsynchronous();
            ASSERT_TRUE(file.waitForReader());
            request->cancel();
            file.finish(voice);
            EXPECT_TRUE(ns::testing::runMainLoopUntil(
                [&] { return delegate->count("failed") == 1 && request->isFinished(); }));
            wrtest::syncWithNetworkThread();
            EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
            EXPECT_EQ(m_server.connectionCount(), connections);
            EXPECT_EQ(wrtest::temporaryBodyFiles(), std::vector<std::string>());
        }
        {
            // A cancel that comes meanwhile (here to a request run synchronously elsewhere)
            // ends it at once; what the build made afterwards goes, and nothing is sent.
            PipeFile file(tempPath("voice.amr"));
            auto delegate = std::make_shared<RecordingDelegate>();
            auto request = requestBuiltFrom(kind, wrtest::urlOf(m_server, "/in"), file.path());
            request->setDelegate(delegate);
            std::thread running([&] { request->startSynchronous(); });
            ASSERT_TRUE(file.waitForReader());
            request->cancel();
            EXPECT_TRUE(ns::testing::runMainLoopUntil(
                [&] { return delegate->count("failed") == 1 && request->isFinished(); }));
            file.finish(voice);
            running.join();
            ns::testing::drainMainLoop();
            EXPECT_EQ(delegate->sequence(), "failed");
            EXPECT_EQ(request->error()->code(), WRRequestCancelledErrorType);
            EXPECT_EQ(wrtest::temporaryBodyFiles(), std::vector<std::string>());
        }
        EXPECT_EQ(m_server.requests("/in").size(), 1u);
    }
}

TEST_F(WRHTTPRequestSend, a_body_makes_get_and_delete_a_post_with_its_length)
{
    struct Case {
        const char* method;
        const char* body;
        const char* sentMethod;
    };
    const Case cases[] = {
        {"GET", "a=1", "POST"}, {"DELETE", "a=1", "POST"}, {"PUT", "a=1", "PUT"},
        {"GET", "", "GET"},     {"DELETE", "", "DELETE"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.method) + " with \"" + each.body + "\"");
        auto request = make();
        request->setRequestMethod(each.method);
        request->appendPostData(ns::Data::fromString(each.body));
        auto sent = send(request);
        EXPECT_EQ(sent.method, each.sentMethod);
        EXPECT_EQ(sent.body, each.body);
        if (*each.body) {
            EXPECT_EQ(sent.header("Content-Length"), std::to_string(strlen(each.body)));
        } else {
            EXPECT_FALSE(sent.header("Content-Length"));
        }
        EXPECT_EQ(request->requestMethod(), each.sentMethod);
    }
}

TEST_F(WRHTTPRequestSend, standard_headers_keep_the_callers_agent_and_ask_for_gzip)
{
    auto plain = send(make());
    EXPECT_EQ(plain.header("User-Agent"), "WRTest/1.0 (loopback)");
    EXPECT_EQ(plain.header("Accept-Encoding"), "gzip");
    EXPECT_FALSE(plain.header("Content-Encoding"));
    EXPECT_FALSE(plain.header("Range"));

    auto request = make();
    request->addRequestHeader("User-Agent", "Caller/2.0");
    request->addRequestHeader("Accept-Encoding", "deflate");
    request->addRequestHeader("X-Token", "t0k");
    auto custom = send(request);
    EXPECT_EQ(custom.header("User-Agent"), "Caller/2.0");
    EXPECT_EQ(custom.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(custom.header("X-Token"), "t0k");

    auto own = make();
    own->setUserAgentString("Own/3.0");
    own->setAllowCompressedResponse(false);
    auto ownSent = send(own);
    EXPECT_EQ(ownSent.header("User-Agent"), "Own/3.0");
    EXPECT_FALSE(ownSent.header("Accept-Encoding"));

    // Known credentials go out before any challenge when the scheme is Basic.
    auto basic = make();
    basic->setUsername("ann");
    basic->setPassword("pa55");
    basic->setAuthenticationScheme(cf::kHTTPAuthenticationSchemeBasic);
    EXPECT_EQ(send(basic).header("Authorization"), "Basic YW5uOnBhNTU=");
}

TEST_F(WRHTTPRequestSend, cookies_of_the_caller_and_the_store_go_out_once)
{
    auto host = wrtest::urlOf(m_server, "/in").host().value();
    auto stored = ns::HTTPCookie::cookieWithProperties(ns::Dictionary{
        {ns::kHTTPCookieName, "b"}, {ns::kHTTPCookieValue, "2"}, {ns::kHTTPCookieDomain, host}});
    auto own = ns::HTTPCookie::cookieWithProperties(ns::Dictionary{
        {ns::kHTTPCookieName, "a"}, {ns::kHTTPCookieValue, "1"}, {ns::kHTTPCookieDomain, host}});
    ns::HTTPCookieStorage::sharedHTTPCookieStorage().setCookie(*stored);

    auto request = make();
    request->setRequestCookies({*own});
    EXPECT_EQ(send(request).header("Cookie"), "a=1; b=2");

    // A later leg builds the header afresh: the stored cookie is not sent twice.
    request->applyCookieHeader();
    request->applyCookieHeader();
    EXPECT_EQ(request->requestHeaders()->get("Cookie").stringValue(), "a=1; b=2");
    EXPECT_EQ(request->requestCookies().size(), 1u);

    auto withoutStore = make();
    withoutStore->setUseCookiePersistence(false);
    EXPECT_FALSE(send(withoutStore).header("Cookie"));
}

TEST_F(WRHTTPRequestSend, a_resumed_download_asks_for_the_rest)
{
    const std::string partial = tempPath("partial.download");
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
        partial, ns::Data(std::vector<uint8_t>(1000, 'x'))));
    auto request = make();
    request->setAllowResumeForFileDownloads(true);
    request->setDownloadDestinationPath(tempPath("file.bin"));
    request->setTemporaryFileDownloadPath(partial);
    EXPECT_EQ(send(request).header("Range"), "bytes=1000-");
    EXPECT_EQ(request->partialDownloadSize(), 1000u);
    // Resuming keeps the partial file.
    EXPECT_TRUE(exists(partial));
}

TEST_F(WRHTTPRequestSend, compressed_bodies_arrive_whole_from_memory_or_from_a_file)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "feedback=" + std::to_string(i) + "&";
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        auto request = make();
        request->setShouldStreamPostDataFromDisk(fromFile);
        request->setShouldCompressRequestBody(true);
        request->appendPostData(ns::Data::fromString(text));
        auto sent = send(request);
        EXPECT_EQ(sent.header("Content-Encoding"), "gzip");
        EXPECT_EQ(sent.header("Content-Length"), std::to_string(sent.body.size()));
        EXPECT_LT(sent.body.size(), text.size() / 4);
        EXPECT_EQ(devserver::gzipDecompress(sent.body), text);
    }
}

TEST_F(WRHTTPRequestSend, a_body_in_memory_grown_while_it_is_sent_goes_out_as_announced)
{
    // The leg reads the body where it is: bytes appended meanwhile (through a copy, which
    // shares the body) move it in memory, and must neither reach this leg nor spoil it. 32 MiB
    // is more than loopback's socket buffers hold: the upload stops within the body.
    std::string bytes(32u << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 253);
    const ns::Data appended = ns::Data::fromString(std::string(48u << 20, '+'));
    PausingPeer peer;
    auto request = WRHTTPRequest::requestWithURL(*ns::URL::URLWithString(peer.url()));
    // The upload stands still while the peer waits: that is no time-out.
    request->setTimeOutSeconds(0);
    request->appendPostData(ns::Data::fromString(bytes));
    auto copy = request->copy();
    request->startAsynchronous();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return peer.pausedWithinTheBody(); }));
    copy->appendPostData(appended);
    peer.goOn();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return request->isFinished(); },
                                              std::chrono::seconds(60)));
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->responseString(), "ok");
    EXPECT_TRUE(peer.body() == bytes);
    EXPECT_EQ(request->postBody()->length(), bytes.size() + (48u << 20));
}

TEST_F(WRHTTPRequestSend, a_file_body_streams_from_disk_and_its_temporary_file_goes)
{
    const std::string source = tempPath("photo.png");
    std::string bytes(600 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 % 251);
    ASSERT_TRUE(
        ns::FileManager::defaultManager().createFileAtPath(source, ns::Data::fromString(bytes)));

    auto request = make();
    request->setShouldStreamPostDataFromDisk(true);
    request->appendPostData(ns::Data::fromString("head:"));
    request->appendPostDataFromFile(source);
    request->appendPostDataFromFile(tempPath("missing.png"));
    const std::string bodyFile = request->postBodyFilePath();
    ASSERT_TRUE(request->didCreateTemporaryPostDataFile());
    ASSERT_TRUE(exists(bodyFile));

    auto sent = send(request);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(5 + bytes.size()));
    EXPECT_TRUE(sent.body == "head:" + bytes);
    EXPECT_FALSE(exists(bodyFile));
    EXPECT_EQ(request->postBodyFilePath(), "");
    EXPECT_TRUE(exists(source));
}

TEST_F(WRHTTPRequestSend, a_body_file_that_cannot_be_removed_at_the_end_fails_with_code_8)
{
    m_server.reply("/kept", Reply::text("stored"));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make("/kept");
    request->setDelegate(delegate);
    request->setShouldStreamPostDataFromDisk(true);
    request->appendPostData(ns::Data::fromString("photo"));
    const std::string bodyFile = request->postBodyFilePath();
    ASSERT_TRUE(exists(bodyFile));

    // The temporary folder refuses removals while the request runs (synchronously, on a thread
    // whose file modes bind, whoever runs the tests).
    const std::string folder = ns::temporaryDirectory();
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::atomic<bool> ended{false};
    std::thread running([&] {
        FileModesBindThisThread modesBind;
        request->startSynchronous();
        ended = true;
    });
    EXPECT_TRUE(ns::testing::runMainLoopUntil([&] { return ended.load(); }));
    running.join();
    ::chmod(folder.c_str(), status.st_mode & 07777);
    ns::testing::drainMainLoop();

    // The server has the body, but the request does not end well: its file stays behind.
    EXPECT_EQ(m_server.requests("/kept").at(0).body, "photo");
    EXPECT_EQ(delegate->count("finished"), 0u);
    EXPECT_EQ(delegate->count("failed"), 1u);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), WRFileManagementError);
    EXPECT_EQ(request->error()->localizedDescription(),
              "Failed to delete file at path '" + bodyFile + "'");
    EXPECT_TRUE(request->error()->userInfo().contains(ns::kUnderlyingErrorKey));
    EXPECT_TRUE(exists(bodyFile));
    ns::FileManager::defaultManager().removeItemAtPath(bodyFile);
}

TEST_F(WRHTTPRequestSend, body_files_a_process_that_ended_left_go_at_start_and_nothing_else)
{
    // A process that has ended: one started here and waited for.
    pid_t ended = 0;
    char* const arguments[] = {const_cast<char*>("true"), nullptr};
    ASSERT_EQ(::posix_spawnp(&ended, "true", nullptr, nullptr, arguments, environ), 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    auto bodyFileOf = [](pid_t process) {
        return tempPath("WRHTTPRequest-" + std::to_string(process) +
                        "-0F3A9C2E-5B1D-4E7A-9C3B-2D8E6F1A0B4C-" + std::to_string(process) +
                        "-0000000000000001");
    };
    auto write = [](const std::string& path) {
        ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(
            path, ns::Data::fromString(std::string(23 * 1024, 'x'))));
    };
    const std::string leftover = bodyFileOf(ended);
    write(leftover);
    // What stays: a body file of a process still running (another process of the app), files
    // that only look like the library's, and every other file.
    const std::vector<std::string> kept = {bodyFileOf(::getppid()), tempPath("WRHTTPRequest-notes"),
                                           tempPath("WRHTTPRequest-" + std::to_string(ended)),
                                           tempPath("photo.jpg")};
    for (const auto& path : kept)
        write(path);
    ASSERT_TRUE(ns::FileManager::defaultManager().createDirectoryAtPath(bodyFileOf(ended) + "-0",
                                                                        true, nullptr));

    // The first request made with this temporary directory starts the library in it.
    auto running = make("/slow");
    EXPECT_FALSE(exists(leftover));
    for (const auto& path : kept)
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_TRUE(exists(bodyFileOf(ended) + "-0"));

    // A request of this process keeps its body file however often the directory is swept.
    m_server.neverReadBody("/slow");
    running->setShouldStreamPostDataFromDisk(true);
    running->appendPostData(ns::Data::fromString(std::string(4 * 1024 * 1024, 'b')));
    const std::string bodyFile = running->postBodyFilePath();
    running->startAsynchronous();
    ASSERT_TRUE(wrtest::waitForRequests(m_server, "/slow", 1));
    write(leftover);
    EXPECT_EQ(wrhttp::removeLeftoverTemporaryFiles(ns::temporaryDirectory()), 1u);
    EXPECT_TRUE(exists(bodyFile));
    EXPECT_FALSE(exists(leftover));
    wrtest::cancelAndFinish(running);
    EXPECT_FALSE(exists(bodyFile));
}

TEST_F(WRHTTPRequestSend, a_body_file_gone_before_the_start_fails_instead_of_sending_nothing)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto request = make();
    request->setDelegate(delegate);
    request->setShouldStreamPostDataFromDisk(true);
    request->appendPostData(ns::Data::fromString("body"));
    request->buildPostBody();
    const std::string bodyFile = request->postBodyFilePath();
    ASSERT_TRUE(ns::FileManager::defaultManager().removeItemAtPath(bodyFile));

    request->startAsynchronous();
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return delegate->count("failed") == 1; }));
    EXPECT_EQ(request->error()->code(), WRInternalErrorWhileBuildingRequestType);
    EXPECT_EQ(request->error()->localizedDescription(), "No file exists at " + bodyFile);
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(WRHTTPRequestSend, a_head_request_stands_for_its_main_request)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto main = make("/file");
    main->setDelegate(delegate);
    main->addRequestHeader("X-Token", "t0k");
    auto head = main->HEADRequest();
    EXPECT_EQ(head->mainRequest(), main);
    EXPECT_EQ(head->requestMethod(), "HEAD");

    auto sent = send(head);
    EXPECT_EQ(sent.method, "HEAD");
    EXPECT_EQ(sent.header("X-Token"), "t0k");
    EXPECT_EQ(sent.header("User-Agent"), "WRTest/1.0 (loopback)");
    // The HEAD request's end is reported by the request it stands for, and only its failure.
    ASSERT_TRUE(ns::testing::runMainLoopUntil([&] { return delegate->count("failed") == 1; }));
    EXPECT_EQ(main->error()->code(), WRRequestCancelledErrorType);
    EXPECT_EQ(delegate->count("started"), 0u);
}
