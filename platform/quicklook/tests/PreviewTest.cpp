/*
 * Drives a PreviewController presented in a window, over two files written to a fresh temporary
 * directory: a 40 by 30 red PNG titled "Holiday", and an untitled text file. Its tests check what
 * is shown and how the index is clamped, that a link opens only when the delegate agrees, and the
 * order of the Done questions and the recorded zoom. They cover both a C++ delegate set through
 * setDelegate and a runtime object set with the "setDelegate:" message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/FileManager.h"
#include "foundation/Testing.h"
#include "quicklook/PreviewController.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "uikit/Automation.h"
#include "uikit/ImageView.h"
#include "uikit/RuntimeTypes.h"
#include "uikit/URLSchemeRegistry.h"
#include "uikit/Window.h"

using namespace ql;

namespace {

// An item whose URL is always a file URL, and whose title is optional.
class FileItem : public PreviewItem {
public:
    FileItem(std::string path, std::optional<std::string> title)
        : m_path(std::move(path)), m_title(std::move(title))
    {}
    std::optional<ns::URL> previewItemURL() const override
    {
        return ns::URL::fileURLWithPath(m_path);
    }
    std::optional<std::string> previewItemTitle() const override { return m_title; }

private:
    std::string m_path;
    std::optional<std::string> m_title;
};

// at() keeps a bad index from reading past the end.
class Documents : public PreviewControllerDataSource {
public:
    int numberOfPreviewItemsInPreviewController(PreviewController&) override
    {
        return int(items.size());
    }
    PreviewItemRef previewItemAtIndex(PreviewController&, int index) override
    {
        return items.at(size_t(index));
    }
    std::vector<PreviewItemRef> items;
};

// Answers the preview's questions as told and writes down each one.
class Answers : public PreviewControllerDelegate {
public:
    // Records the question, the item it was asked about, and writes the configured view into the
    // out-parameter.
    ui::Rect frameForPreviewItem(PreviewController&, const PreviewItemRef& item,
                                 ui::ViewRef* inSourceView) override
    {
        log.push_back("frame");
        asked = item;
        *inSourceView = sourceView;
        return frame;
    }
    ui::ImageRef transitionImageForPreviewItem(PreviewController&, const PreviewItemRef&,
                                               ui::Rect* contentRect) override
    {
        log.push_back("image");
        *contentRect = ui::Rect(1, 2, 3, 4);
        return image;
    }
    bool shouldOpenURL(PreviewController&, const ns::URL& url, const PreviewItemRef&) override
    {
        log.push_back("open " + url.absoluteString());
        return allowLinks;
    }
    void previewControllerWillDismiss(PreviewController&) override { log.push_back("will"); }
    void previewControllerDidDismiss(PreviewController& controller) override
    {
        // Writes whether the controller was still presented when did-dismiss arrived, so the tests
        // can tell that the dismissal had finished first.
        log.push_back(controller.presentingViewController() ? "did (still shown)" : "did");
    }
    ui::ViewRef sourceView;
    ui::Rect frame;
    ui::ImageRef image;
    bool allowLinks = false;
    PreviewItemRef asked;
    std::vector<std::string> log;
};

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so pattern becomes the new directory's path.
        char pattern[] = "/tmp/ql-preview-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        directory = pattern;
        auto context = cg::Context::imageContext(cg::Size{40, 30}, true, 1);
        context->setFillColor(cg::Color::rgb(1, 0, 0));
        context->fillRect(cg::Rect(0, 0, 40, 30));
        photoPath = (directory / "photo.png").string();
        ASSERT_FALSE(cg::writePNG(cg::Image::withBitmap(context->makeBitmap()), photoPath));
        notesPath = (directory / "notes.txt").string();
        ns::FileManager::defaultManager().createFileAtPath(notesPath,
                                                           ns::Data::fromString("notes"));
        // The item at index 0 has a title and a picture; the one at index 1 has neither, so it
        // shows by its file name.
        documents->items = {std::make_shared<FileItem>(photoPath, "Holiday"),
                            std::make_shared<FileItem>(notesPath, std::nullopt)};

        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        preview = std::make_shared<PreviewController>();
        preview->setDataSource(documents);
        // Presented without animation, so the view is loaded and shows item 0 before each test
        // begins.
        window->rootViewController()->presentViewController(preview, false);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
    std::string photoPath;
    std::string notesPath;
    std::shared_ptr<Documents> documents = std::make_shared<Documents>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PreviewController> preview;
    ns::testing::ManualClock clock;
};

} // namespace

TEST_F(PreviewTest, shows_a_picture_as_a_picture_and_another_document_by_its_name)
{
    EXPECT_TRUE(ui::testing::findByText("Holiday"));
    auto picture = ui::testing::findFirst<ui::ImageView>();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image()->size(), (ui::Size{40, 30}));
    // With two items the index is clamped to 1, the text file, which appears under its file name.
    preview->setCurrentPreviewItemIndex(5);
    EXPECT_EQ(preview->currentPreviewItemIndex(), 1);
    EXPECT_TRUE(ui::testing::findByText("notes.txt"));
}

TEST_F(PreviewTest, a_link_opens_only_when_the_delegate_agrees)
{
    auto url = *ns::URL::URLWithString("http://example.com/more");
    // The first follow has no delegate and is not logged; the second is refused; the third is
    // allowed. That gives two opened URLs and two log entries.
    EXPECT_TRUE(preview->userFollowedLink(url)); // no delegate: it opens
    auto answers = std::make_shared<Answers>();
    preview->setDelegate(answers);
    EXPECT_FALSE(preview->userFollowedLink(url));
    answers->allowLinks = true;
    EXPECT_TRUE(preview->userFollowedLink(url));
    EXPECT_EQ(ui::URLSchemeRegistry::shared().openedURLs(),
              (std::vector<std::string>{"http://example.com/more", "http://example.com/more"}));
    EXPECT_EQ(answers->log, (std::vector<std::string>{"open http://example.com/more",
                                                      "open http://example.com/more"}));
}

TEST_F(PreviewTest, done_asks_where_to_zoom_back_then_dismisses_and_tells_the_delegate)
{
    auto answers = std::make_shared<Answers>();
    answers->sourceView = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    window->rootViewController()->view()->addSubview(answers->sourceView);
    answers->frame = ui::Rect(10, 20, 30, 40);
    answers->image = cg::Image::withContentsOfFile(photoPath);
    preview->setDelegate(answers);

    ASSERT_TRUE(ui::testing::tapText("Done"));
    // did-dismiss is not logged yet, because it runs in the dismissal's completion.
    EXPECT_EQ(answers->log, (std::vector<std::string>{"will", "frame", "image"}));
    // Done asks about the current item, index 0.
    EXPECT_EQ(answers->asked, documents->items[0]);
    ASSERT_TRUE(preview->lastDismissalZoom());
    EXPECT_EQ(preview->lastDismissalZoom()->sourceView, answers->sourceView);
    EXPECT_EQ(preview->lastDismissalZoom()->frame, ui::Rect(10, 20, 30, 40));
    EXPECT_EQ(preview->lastDismissalZoom()->contentRect, ui::Rect(1, 2, 3, 4));
    EXPECT_EQ(preview->lastDismissalZoom()->image, answers->image);
    // Once the dismissal finishes, "did" arrives without "(still shown)" as the fourth entry.
    ASSERT_TRUE(ui::testing::waitForIdle());
    EXPECT_EQ(answers->log.back(), "did");
    EXPECT_EQ(answers->log.size(), 4u);

    // Without a delegate nothing is asked and there is nowhere to zoom.
    preview->setDelegate({});
    // Presented again so Done has something to dismiss; with no delegate the frame is empty, so no
    // zoom is recorded.
    window->rootViewController()->presentViewController(preview, false);
    ASSERT_TRUE(ui::testing::tapText("Done"));
    ASSERT_TRUE(ui::testing::waitForIdle());
    EXPECT_FALSE(preview->lastDismissalZoom());
    EXPECT_FALSE(preview->presentingViewController());
}

namespace {

// A delegate that is a runtime object: it answers the zoom with its out-parameters, as a block
// of the block utilities would.
class ZoomAnswers : public ns::Object {
public:
    std::string className() const override { return "QVZoomAnswers"; }
    ui::ViewRef sourceView;
    std::vector<std::string> log;
};

// Only the frame and did-dismiss selectors are registered, so the controller skips will-dismiss
// and the picture for this delegate.
const bool kZoomAnswersDescribed =
    rt::describe<ZoomAnswers>("QVZoomAnswers", [](rt::ClassBuilder<ZoomAnswers>& answers) {
        answers.method(
            "previewController:frameForPreviewItem:inSourceView:",
            [](ZoomAnswers& self, const rt::Id&, const rt::Id& item, ui::ViewRef* inSourceView) {
                // FileItem is not an ns::Object, so it arrives wrapped, and itemOf unwraps it to
                // read its title.
                auto file = PreviewItemObject::itemOf(item);
                self.log.push_back(file ? *file->previewItemTitle() : "no item");
                *inSourceView = self.sourceView;
                return ui::Rect(5, 6, 7, 8);
            });
        answers.method("previewControllerDidDismiss:",
                       [](ZoomAnswers& self, const rt::Id&) { self.log.push_back("did"); });
    });

} // namespace

TEST_F(PreviewTest, a_runtime_delegate_answers_through_out_parameters)
{
    auto answers = std::make_shared<ZoomAnswers>();
    answers->sourceView = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    window->rootViewController()->view()->addSubview(answers->sourceView);
    // The object is stored directly in the slot through the class's own setter, without an
    // adapter.
    rt::msgSend(preview, rt::Selector("setDelegate:"), answers);
    EXPECT_EQ(rt::msgSend<rt::Id>(preview, rt::Selector("delegate")), answers);
    ASSERT_TRUE(ui::testing::tapText("Done"));
    ASSERT_TRUE(preview->lastDismissalZoom());
    EXPECT_EQ(preview->lastDismissalZoom()->frame, ui::Rect(5, 6, 7, 8));
    EXPECT_EQ(preview->lastDismissalZoom()->sourceView, answers->sourceView);
    ASSERT_TRUE(ui::testing::waitForIdle());
    // "Holiday" comes from the frame question about item 0, and "did" from the completion after
    // the dismissal.
    EXPECT_EQ(answers->log, (std::vector<std::string>{"Holiday", "did"}));
}
