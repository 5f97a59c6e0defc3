#pragma once

// The preview controller: a screen, presented modally, that shows the items its data source
// gives, one at a time: a picture file as the picture, any other document by its title. Its
// delegate decides whether a link followed in a document opens (shouldOpenURL, yes without a
// delegate), and when the person taps Done it is asked, after previewControllerWillDismiss,
// where the preview zooms back to (frameForPreviewItem, in a source view it names through the
// out-parameter) and with which picture (transitionImageForPreviewItem, with the picture's
// content rectangle as out-parameter); the controller then dismisses itself and the delegate
// hears previewControllerDidDismiss once the dismissal's time has passed. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "runtime/DelegateSlot.h"
#include "uikit/ViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

namespace ql {

class PreviewController;

/// Something a preview controller can show.
class PreviewItem {
public:
    virtual ~PreviewItem() = default;
    /// The document's file URL; none: nothing to show.
    virtual std::optional<ns::URL> previewItemURL() const = 0;
    /// The title shown above the document; none: its file name.
    virtual std::optional<std::string> previewItemTitle() const { return std::nullopt; }
};
using PreviewItemRef = std::shared_ptr<PreviewItem>;

/// An item that is not itself an object, as messages carry it.
class PreviewItemObject : public ns::Object {
public:
    explicit PreviewItemObject(PreviewItemRef item) : m_item(std::move(item)) {}
    /// The object messages carry for `item`: the item itself when it is an object.
    static rt::Id objectFor(const PreviewItemRef& item);
    /// The item an object of a message stands for.
    static PreviewItemRef itemOf(const rt::Id& object);
    std::string className() const override { return "QLPreviewItem"; }

private:
    PreviewItemRef m_item;
};

class PreviewControllerDataSource {
public:
    virtual ~PreviewControllerDataSource() = default;
    virtual int numberOfPreviewItemsInPreviewController(PreviewController& controller) = 0;
    virtual PreviewItemRef previewItemAtIndex(PreviewController& controller, int index) = 0;
};

class PreviewControllerDelegate {
public:
    virtual ~PreviewControllerDelegate() = default;
    /// Where the preview zooms back to when dismissed, in the coordinates of the view stored in
    /// `inSourceView`; the zero rectangle (or no view): no zoom.
    virtual ui::Rect frameForPreviewItem(PreviewController& controller, const PreviewItemRef& item,
                                         ui::ViewRef* inSourceView)
    {
        (void)controller;
        (void)item;
        (void)inSourceView;
        return ui::Rect();
    }
    /// The picture the zoom shows; `contentRect` may be set to the part of it that is content.
    virtual ui::ImageRef transitionImageForPreviewItem(PreviewController& controller,
                                                       const PreviewItemRef& item,
                                                       ui::Rect* contentRect)
    {
        (void)controller;
        (void)item;
        (void)contentRect;
        return nullptr;
    }
    /// Whether a link followed in the item's document opens.
    virtual bool shouldOpenURL(PreviewController& controller, const ns::URL& url,
                               const PreviewItemRef& item)
    {
        (void)controller;
        (void)url;
        (void)item;
        return true;
    }
    virtual void previewControllerWillDismiss(PreviewController& controller) { (void)controller; }
    virtual void previewControllerDidDismiss(PreviewController& controller) { (void)controller; }
};

class PreviewController : public ui::ViewController {
public:
    /// Height of the bar with the title and Done.
    static constexpr double kBarHeight = 64;

    PreviewController();
    ~PreviewController() override;

    void setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource);
    std::shared_ptr<PreviewControllerDataSource> dataSource() const { return m_dataSource.lock(); }
    /// Assigns a C++ delegate through the "setDelegate:" method of QLPreviewController's table:
    /// the delegate lives in the class runtime's way (runtime/DelegateSlot.h), and its messages
    /// (protocol "QLPreviewControllerDelegate") go out once it responds. In them an item is the
    /// item itself when it is an ns::Object, else a PreviewItemObject; the source view's
    /// out-parameter is a ui::ViewRef*, the content rectangle's a ui::Rect*, and the transition
    /// picture a ui::ImageObject.
    void setDelegate(std::weak_ptr<PreviewControllerDelegate> delegate);
    /// The C++ delegate last assigned with setDelegate().
    std::shared_ptr<PreviewControllerDelegate> delegate() const;
    /// The stored delegate object (what "delegate" answers).
    rt::Id delegateObject() const { return m_delegate.get(); }
    /// Stores the delegate object (the class's own "setDelegate:").
    void setDelegateObject(const rt::Id& delegate) { m_delegate.set(delegate); }

    /// Whether the item can be shown: it has a file URL.
    static bool canPreviewItem(const PreviewItemRef& item);
    int currentPreviewItemIndex() const { return m_currentIndex; }
    /// Shows the item at `index` (limited to the items there are).
    void setCurrentPreviewItemIndex(int index);
    /// The item shown, or null when the data source has none.
    PreviewItemRef currentPreviewItem();
    /// Asks the data source again.
    void reloadData();
    /// Reads the current item's document again.
    void refreshCurrentPreviewItem();

    /// The person follows a link to `url` in the document: it opens (through the application)
    /// when the delegate agrees; answers whether it was opened.
    bool userFollowedLink(const ns::URL& url);
    /// The person taps Done: the delegate is asked as described above, then the controller
    /// dismisses itself.
    void userTappedDone();

    /// Where the last dismissal zoomed to, as the delegate answered.
    struct DismissalZoom {
        ui::Rect frame;
        ui::ViewRef sourceView;
        ui::ImageRef image;
        ui::Rect contentRect;
    };
    /// None when the last dismissal zoomed nowhere (no frame or no source view).
    const std::optional<DismissalZoom>& lastDismissalZoom() const { return m_lastZoom; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "QLPreviewController"; }

private:
    void showCurrentItem();

    std::weak_ptr<PreviewControllerDataSource> m_dataSource;
    rt::DelegateSlot m_delegate;
    int m_currentIndex = 0;
    bool m_dismissing = false;
    std::optional<DismissalZoom> m_lastZoom;
    std::shared_ptr<ui::Label> m_title;
    std::shared_ptr<ui::Button> m_done;
    std::shared_ptr<ui::ImageView> m_picture;
    std::shared_ptr<ui::Label> m_name;
};

} // namespace ql
