/*
 * Checks the web view's loading flow through a Recorder delegate that logs each decision, start,
 * finish (with the page title) and failure code, and refuses any URL containing "blocked". Pages
 * are written as files in a temporary directory and loaded by file URL. Loads are delivered on the
 * main loop, so tests drain or run it before reading the log. Tests cover delegate order, refused
 * and failing loads, interrupted loads, HTTP through a local server, history, inline HTML and a
 * loader supplied by the program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devserver/Server.h"
#include "foundation/Sandbox.h"
#include "foundation/Testing.h"
#include "support/UIKitTestSupport.h"
#include "testmain/Testing.h"
#include "uikit/WebView.h"

using namespace ui;
using ns::testing::drainMainLoop;

namespace {

class Recorder : public WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(WebView&, const WebRequest& request,
                                    WebViewNavigationType type) override
    {
        // Each entry holds the URL and the navigation type as its integer value.
        calls.push_back("should " + request.url + " " + std::to_string(int(type)));
        return request.url.find("blocked") == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView& view) override
    {
        // The finish entry carries the page title, so tests see which page finished.
        calls.push_back("finish " + view.stringByEvaluatingJavaScriptFromString("document.title"));
    }
    void didFailLoadWithError(WebView&, const ns::Error& error) override
    {
        calls.push_back("fail " + std::to_string(error.code()));
    }
    std::vector<std::string> calls;
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::resetToolkit();
        // In the test's own sandbox, which goes with the test.
        directory = std::filesystem::path(ns::Sandbox::temporaryDirectory()) / "uikit-web";
        std::filesystem::create_directories(directory);
        view = std::make_shared<WebView>(Rect(0, 0, 320, 400));
        view->setDelegate(recorder);
    }

    // Writes the html to a file in the directory and returns its file URL; an existing file of the
    // same name is overwritten.
    std::string page(const std::string& name, const std::string& html)
    {
        auto path = directory / name;
        std::ofstream(path) << html;
        return "file://" + path.string();
    }

    std::filesystem::path directory;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WebView> view;
};

} // namespace

TEST_F(WebViewTest, loads_a_page_and_reports_in_the_platforms_order)
{
    std::string url = page("a.html", "<html><head><title>First &amp; best</title></head>"
                                     "<body><p>Hello</p><script>x()</script>world</body></html>");
    view->loadRequest(WebRequest{url});
    // The decision is asked inside loadRequest; start and finish come only once the main loop
    // runs.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"should " + url + " 5"}));
    EXPECT_TRUE(view->isLoading());
    drainMainLoop();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"should " + url + " 5", "start", "finish First & best"}));
    EXPECT_FALSE(view->isLoading());
    EXPECT_NE(view->html().find("<p>Hello</p>"), std::string::npos);
    // The page text drops tags and the script's contents, with a line break between the paragraph
    // and the trailing text.
    EXPECT_EQ(view->pageText(), "Hello\nworld");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("alert(1)"), "") << "no script engine";
    EXPECT_EQ(view->request()->url, url);
}

TEST_F(WebViewTest, failures_refusals_and_interrupted_loads)
{
    view->loadRequest(WebRequest{"http://example.invalid/blocked"});
    EXPECT_FALSE(view->isLoading()) << "the delegate refused it";

    recorder->calls.clear();
    view->loadRequest(WebRequest{"file:///no/such/page.html"});
    drainMainLoop();
    EXPECT_EQ(recorder->calls.back(), "fail " + std::to_string(kURLErrorFileDoesNotExist));

    recorder->calls.clear();
    view->loadRequest(WebRequest{"ftp://example.com/"});
    // Runs the loop until at least three entries have arrived, the last being the failure.
    ns::testing::runMainLoopUntil([&] { return recorder->calls.size() >= 3; });
    EXPECT_EQ(recorder->calls.back(), "fail " + std::to_string(kURLErrorUnsupportedURL));

    // A second load interrupts the first, which fails as cancelled.
    recorder->calls.clear();
    std::string first = page("1.html", "<title>one</title>");
    std::string second = page("2.html", "<title>two</title>");
    view->loadRequest(WebRequest{first});
    view->loadRequest(WebRequest{second});
    drainMainLoop();
    // The first load fails as cancelled before the second starts, and never reaches start itself.
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"should " + first + " 5", "should " + second + " 5",
                                        "fail -999", "start", "finish two"}));

    recorder->calls.clear();
    view->loadRequest(WebRequest{first});
    // Stopping a load in progress reports it as cancelled, with the same code as an interrupted
    // load.
    view->stopLoading();
    drainMainLoop();
    EXPECT_EQ(recorder->calls.back(), "fail -999");
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewTest, loads_http_pages_through_the_url_connection)
{
    devserver::Server server;
    server.reply("/portal", devserver::Reply::text("<title>Portal</title><p>hi</p>"));
    view->loadRequest(WebRequest{server.url("/portal")});
    // The run ends once the decision, start and finish entries are all logged.
    ns::testing::runMainLoopUntil([&] { return recorder->calls.size() == 3; });
    EXPECT_EQ(recorder->calls.back(), "finish Portal");
    // The server saw exactly one request for the page.
    EXPECT_EQ(server.requests("/portal").size(), 1u);

    recorder->calls.clear();
    // Nothing listens on port 9 of loopback: the load fails with the connection's error.
    view->loadRequest(WebRequest{"http://127.0.0.1:9/"});
    ns::testing::runMainLoopUntil([&] { return recorder->calls.size() == 3; });
    EXPECT_EQ(recorder->calls.back(), "fail -1004");
}

TEST_F(WebViewTest, keeps_a_history_and_takes_html_text)
{
    std::string first = page("h1.html", "<title>one</title>");
    std::string second = page("h2.html", "<title>two</title>");
    view->loadRequest(WebRequest{first});
    drainMainLoop();
    view->followLink(WebRequest{second});
    drainMainLoop();
    EXPECT_TRUE(view->canGoBack());
    recorder->calls.clear();
    view->goBack();
    drainMainLoop();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"should " + first + " 2", "start", "finish one"}));
    EXPECT_TRUE(view->canGoForward());

    recorder->calls.clear();
    // With no base URL the inline page is reported as about:blank.
    view->loadHTMLString("<title>inline</title><b>Bold</b> text", std::nullopt);
    drainMainLoop();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"should about:blank 5", "start", "finish inline"}));
    EXPECT_EQ(view->pageText(), "Bold text");
}

TEST_F(WebViewTest, a_program_installs_its_own_loader)
{
    struct Canned : WebContentLoader {
        // Keeps the completion and returns no handle, so the load stays pending until the test
        // calls it.
        std::shared_ptr<Handle> load(const WebRequest& request, Completion completion) override
        {
            requests.push_back(request);
            pending = std::move(completion);
            return nullptr;
        }
        std::vector<WebRequest> requests;
        Completion pending;
    };
    auto loader = std::make_shared<Canned>();
    view->setContentLoader(loader);
    WebRequest post("http://server/portal", "POST");
    post.headers = {{"Content-Type", "text/plain"}};
    post.body = ns::Data::fromString("a=1");
    post.timeoutInterval = 10;
    view->loadRequest(post);
    ASSERT_EQ(loader->requests.size(), 1u);
    // The request reaches the loader unchanged, method, headers, body and timeout included.
    EXPECT_EQ(loader->requests[0], post);
    // Calling the kept completion with a response and no error finishes the load once the main
    // loop runs.
    loader->pending(WebResponse{post.url, 200, "text/html", "utf-8",
                                ns::Data::fromString("<title>Portal</title>")},
                    std::nullopt);
    drainMainLoop();
    EXPECT_EQ(recorder->calls.back(), "finish Portal");
}
