// URLs between processes: a process that owns a scheme receives the URLs other processes open.
// The two-process test runs this program again as the peer (the disabled URLSchemePeer test,
// picked by a filter), handing it the test's pasteboard directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "testmain/TestProcess.h"
#include "testmain/Testing.h"
#include "uikit/Application.h"
#include "uikit/ApplicationDelegate.h"
#include "uikit/Pasteboard.h"
#include "uikit/URLSchemeRegistry.h"

using ui::Application;
using ui::Pasteboard;
using ui::URLSchemeRegistry;

namespace {

// Records each URL that reaches the application's open path, in order of arrival, and accepts it.
class OpenedURLs : public ui::ApplicationDelegate {
public:
    bool handleOpenURL(Application&, const std::string& url) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

// Replaces the shared application's delegate with a new recorder and returns it so the test can
// read what arrived.
std::shared_ptr<OpenedURLs> listenToApplication()
{
    auto delegate = std::make_shared<OpenedURLs>();
    Application::sharedApplication()->setDelegate(delegate);
    return delegate;
}

// A socket file whose process has gone: bound, then closed without being removed.
void leaveStaleSocket(const std::string& scheme)
{
    // The same name that the registry's socket files use; the first test checks for a file named
    // this way.
    std::string path = Pasteboard::directory() + "/" + scheme + ".scheme";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size; keeping the path strictly shorter leaves the zero-initialized
    // last byte as its terminator.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // Binding creates the socket file; closing without unlinking leaves the file with nothing
    // behind it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
}

} // namespace

TEST(URLSchemeRegistry, an_owned_scheme_hands_its_urls_to_the_applications_open_url_path)
{
    auto delegate = listenToApplication();
    auto& registry = URLSchemeRegistry::shared();
    // Nobody owns the scheme yet, so it can be neither checked nor opened.
    EXPECT_FALSE(registry.canOpenURL("quorvane-self://a"));
    EXPECT_FALSE(registry.openURL("quorvane-self://a"));

    ASSERT_TRUE(registry.ownScheme("Quorvane-Self"));
    // Owning a scheme this process already owns, in another case, still succeeds.
    EXPECT_TRUE(registry.ownScheme("quorvane-self")) << "owning twice is no conflict";
    // Scheme matching ignores case.
    EXPECT_TRUE(registry.canOpenURL("QUORVANE-SELF://a"));
    EXPECT_TRUE(registry.openURL("quorvane-self://a?x=1"));
    EXPECT_TRUE(registry.openURL("quorvane-self://b"));
    // openURL returns before delivery; the URLs reach the delegate only on turns of the main run
    // loop.
    EXPECT_TRUE(delegate->urls.empty()) << "the URL arrives on the main run loop";
    // Both arrive, in the order they were opened.
    ns::testing::runMainLoopUntil([&] { return delegate->urls.size() == 2; });
    EXPECT_EQ(delegate->urls,
              (std::vector<std::string>{"quorvane-self://a?x=1", "quorvane-self://b"}));
    EXPECT_EQ(registry.openedURLs().back(), "quorvane-self://b");

    // Disowning also removes the socket file, as the check below shows.
    registry.disownScheme("quorvane-self");
    EXPECT_FALSE(registry.canOpenURL("quorvane-self://a"));
    EXPECT_FALSE(registry.openURL("quorvane-self://a"));
    EXPECT_FALSE(ns::FileManager::defaultManager().fileExistsAtPath(Pasteboard::directory() +
                                                                    "/quorvane-self.scheme"));
    // A name with spaces is refused.
    EXPECT_FALSE(registry.ownScheme("not a scheme"));
}

TEST(URLSchemeRegistry, a_socket_left_by_a_process_that_ended_takes_nothing)
{
    leaveStaleSocket("quorvane-gone");
    auto& registry = URLSchemeRegistry::shared();
    // The file exists but nothing receives on it, so the scheme counts as unowned and nothing is
    // recorded.
    EXPECT_FALSE(registry.canOpenURL("quorvane-gone://x"));
    EXPECT_FALSE(registry.openURL("quorvane-gone://x"));
    EXPECT_TRUE(registry.openedURLs().empty());

    // The next owner takes the name over.
    auto delegate = listenToApplication();
    // Owning succeeds even though the stale file is in the way.
    ASSERT_TRUE(registry.ownScheme("quorvane-gone"));
    EXPECT_TRUE(registry.openURL("quorvane-gone://x"));
    ns::testing::runMainLoopUntil([&] { return delegate->urls.size() == 1; });
}

TEST(URLSchemeRegistry, another_process_opens_our_scheme_and_not_an_unowned_one)
{
    auto delegate = listenToApplication();
    ASSERT_TRUE(URLSchemeRegistry::shared().ownScheme("quorvane-parent"));
    // Runs this program again with only the peer test selected, and passes the pasteboard
    // directory in the environment so the peer finds the parent's socket.
    pid_t peer = ns::testing::spawnTestProcess(
        "URLSchemePeer.DISABLED_opens_the_parents_scheme",
        {std::string(Pasteboard::kDirectoryVariable) + "=" + Pasteboard::directory()});
    // -1 means the peer could not be started.
    ASSERT_NE(peer, -1);
    ns::testing::runMainLoopUntil([&] { return !delegate->urls.empty(); });
    // A zero exit status means every expectation in the peer passed.
    EXPECT_EQ(ns::testing::waitForTestProcess(peer), 0) << "the peer's own checks failed";
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"quorvane-parent://from-peer?n=1"});
}

TEST(URLSchemeRegistry, sockets_work_in_a_folder_of_any_length)
{
    auto& registry = URLSchemeRegistry::shared();
    const std::string base = Pasteboard::directory();
    // Up to the address's 107 bytes, at 200, and far past (in components of 60 characters).
    for (size_t length : {size_t(90), size_t(200), size_t(1000)}) {
        std::string folder = base + "/f";
        while (folder.size() < length)
            folder += folder.size() % 61 == 60 ? '/' : 'x';
        // Adds the folder length to any failure message, so a failure names the length that broke.
        SCOPED_TRACE(folder.size());
        // Later ownScheme calls create their sockets under this folder.
        Pasteboard::setDirectory(folder);
        auto delegate = listenToApplication();
        std::optional<ns::Error> error;
        // On failure the error is filled in, and its text is printed.
        ASSERT_TRUE(registry.ownScheme("quorvane-long", &error))
            << (error ? error->localizedDescription() : "");
        EXPECT_TRUE(
            ns::FileManager::defaultManager().fileExistsAtPath(folder + "/quorvane-long.scheme"));
        EXPECT_TRUE(registry.canOpenURL("quorvane-long://x"));
        EXPECT_TRUE(registry.openURL("quorvane-long://x"));
        ns::testing::runMainLoopUntil([&] { return delegate->urls.size() == 1; });
        // Frees the scheme before the next length owns it again.
        registry.disownScheme("quorvane-long");
        EXPECT_FALSE(registry.canOpenURL("quorvane-long://x"));
    }
}

TEST(URLSchemeRegistry, a_folder_that_cannot_hold_the_socket_says_so_in_one_line)
{
    // A folder below a plain file cannot be made.
    const std::string file = Pasteboard::directory() + "/plain-file";
    // Writes an ordinary file, so the folder below it can never be created.
    ASSERT_TRUE(
        ns::writeDataToFile(ns::Data::fromString("x"), file, ns::DataWritingOptions::Atomic));
    const std::string folder = file + "/pasteboards";
    Pasteboard::setDirectory(folder);
    std::optional<ns::Error> error;
    EXPECT_FALSE(URLSchemeRegistry::shared().ownScheme("quorvane-nowhere", &error));
    ASSERT_TRUE(error);
    const std::string line = error->localizedDescription();
    // The one-line message quotes the scheme and the folder and includes the system's error text.
    EXPECT_NE(line.find("\"quorvane-nowhere\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"" + folder + "\""), std::string::npos) << line;
    EXPECT_NE(line.find("Not a directory"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // The failure is not reported as the name already being in use.
    EXPECT_NE(error->code(), EADDRINUSE) << "nobody else owns it";

    std::optional<ns::Error> notAScheme;
    EXPECT_FALSE(URLSchemeRegistry::shared().ownScheme("not a scheme", &notAScheme));
    ASSERT_TRUE(notAScheme);
    // A name that is not a URL scheme gets a message of its own.
    EXPECT_EQ(notAScheme->localizedDescription(),
              "cannot own the \"not a scheme\" scheme: it is not a URL scheme");
}

TEST(URLSchemeRegistry, another_process_opens_our_scheme_through_a_folder_of_200_characters)
{
    std::string folder = Pasteboard::directory() + "/shared-";
    // Pads with 'd' to exactly 200 characters, past the 107 bytes the address holds.
    folder.append(200 - folder.size(), 'd');
    Pasteboard::setDirectory(folder);
    auto delegate = listenToApplication();
    ASSERT_TRUE(URLSchemeRegistry::shared().ownScheme("quorvane-parent"));
    pid_t peer =
        ns::testing::spawnTestProcess("URLSchemePeer.DISABLED_opens_the_parents_scheme",
                                      {std::string(Pasteboard::kDirectoryVariable) + "=" + folder});
    ASSERT_NE(peer, -1);
    ns::testing::runMainLoopUntil([&] { return !delegate->urls.empty(); });
    EXPECT_EQ(ns::testing::waitForTestProcess(peer), 0) << "the peer's own checks failed";
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"quorvane-parent://from-peer?n=1"});
}

TEST(URLSchemePeer, DISABLED_opens_the_parents_scheme)
{
    // Set only when the parent starts this test; a direct run without it stops at the assert.
    const char* directory = std::getenv(Pasteboard::kDirectoryVariable);
    ASSERT_TRUE(directory) << "run only as the peer of the test above";
    Pasteboard::setDirectory(directory);
    auto& registry = URLSchemeRegistry::shared();
    // The peer can see only schemes that some process owns.
    EXPECT_FALSE(registry.canOpenURL("quorvane-nobody://x"));
    EXPECT_FALSE(registry.openURL("quorvane-nobody://x"));
    EXPECT_TRUE(registry.canOpenURL("quorvane-parent://"));
    // Received by the parent's delegate, which waits for exactly this URL.
    EXPECT_TRUE(registry.openURL("quorvane-parent://from-peer?n=1"));
}

TEST(Pasteboard, all_values_are_read_and_put_back_whole)
{
    auto general = Pasteboard::generalPasteboard();
    // The general pasteboard starts out empty in this test.
    EXPECT_TRUE(general->values().empty());
    general->setValue("copied by the user", "public.utf8-plain-text");
    // A snapshot of every value the pasteboard holds.
    ns::Dictionary held = general->values();
    EXPECT_EQ(held, (ns::Dictionary{{"public.utf8-plain-text", "copied by the user"}}));

    general->setData(ns::Data::fromString("record"), "content");
    // Replaces the whole contents, so the "content" data added after the snapshot is gone.
    general->setValues(held);
    EXPECT_EQ(general->valueForPasteboardType("public.utf8-plain-text"),
              ns::Value("copied by the user"));
    EXPECT_EQ(general->dataForPasteboardType("content"), std::nullopt);
    // An empty dictionary clears the pasteboard.
    general->setValues(ns::Dictionary());
    EXPECT_TRUE(general->values().empty());
}
