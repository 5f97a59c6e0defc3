/*
 * Registers the runtime descriptions when the program starts: the delegate protocol, the
 * controller's "delegate" property, the item wrapper class and an adapter class. The adapter turns
 * a C++ delegate into a runtime object whose methods forward each message. The controller never
 * calls a delegate directly: it sends selectors to whatever object the delegate slot holds, using
 * askIfResponds and sendIfResponds. That way an adapter and a plain runtime object are treated
 * alike, and one that does not respond falls back to a default. Items are read from the data
 * source each time they are needed, and views are updated only once the view has loaded.
 */
#include "quicklook/PreviewController.h"

#include <algorithm>

#include "foundation/FileManager.h"
#include "foundation/MainThread.h"
#include "runtime/ClassDefinition.h"
#include "runtime/Messaging.h"
#include "runtime/Protocol.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageObject.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/RuntimeTypes.h"

namespace ql {

namespace {

// The horizontal gap between the bar's contents and the screen edge.
constexpr double kMargin = 10;
// The width of the Done button; the title keeps a gap of this width on both sides, so it stays
// centered.
constexpr double kDoneWidth = 60;

// The selector names the controller sends, and the adapter registers its methods under, so both
// sides use the same spelling.
struct Selectors {
    rt::Selector setDelegate{"setDelegate:"};
    rt::Selector frame{"previewController:frameForPreviewItem:inSourceView:"};
    rt::Selector transitionImage{"previewController:transitionImageForPreviewItem:contentRect:"};
    rt::Selector shouldOpen{"previewController:shouldOpenURL:forPreviewItem:"};
    rt::Selector willDismiss{"previewControllerWillDismiss:"};
    rt::Selector didDismiss{"previewControllerDidDismiss:"};
};

// Built once, on first use, as a function-local static.
const Selectors& selectors()
{
    static const Selectors made;
    return made;
}

// Stands for a C++ PreviewControllerDelegate in the runtime.
class PreviewDelegateAdapter final : public rt::DelegateAdapter<PreviewControllerDelegate> {
public:
    using Preview = std::shared_ptr<PreviewController>;
    using DelegateAdapter::DelegateAdapter;

    // Each adapter method gives a neutral answer when target() yields no delegate or the
    // controller pointer is null: an empty rectangle here, no image, true for shouldOpen, and no
    // call for the dismissals.
    ui::Rect frame(const Preview& preview, const rt::Id& item, ui::ViewRef* sourceView)
    {
        auto delegate = target();
        if (!delegate || !preview)
            return ui::Rect();
        // The runtime item object is turned back into the PreviewItem the C++ delegate expects.
        return delegate->frameForPreviewItem(*preview, PreviewItemObject::itemOf(item), sourceView);
    }
    rt::Id transitionImage(const Preview& preview, const rt::Id& item, ui::Rect* contentRect)
    {
        auto delegate = target();
        if (!delegate || !preview)
            return nullptr;
        ui::ImageRef image = delegate->transitionImageForPreviewItem(
            *preview, PreviewItemObject::itemOf(item), contentRect);
        // The picture is wrapped in an ImageObject so it can travel as a runtime id;
        // userTappedDone unwraps it with a dynamic cast.
        return image ? std::make_shared<ui::ImageObject>(image) : nullptr;
    }
    bool shouldOpen(const Preview& preview, const std::shared_ptr<ns::URL>& url, const rt::Id& item)
    {
        auto delegate = target();
        // Opening is allowed whenever something is missing, matching the delegate's own default of
        // true.
        return !delegate || !preview || !url ||
               delegate->shouldOpenURL(*preview, *url, PreviewItemObject::itemOf(item));
    }
    void willDismiss(const Preview& preview)
    {
        if (auto delegate = target(); delegate && preview)
            delegate->previewControllerWillDismiss(*preview);
    }
    void didDismiss(const Preview& preview)
    {
        if (auto delegate = target(); delegate && preview)
            delegate->previewControllerDidDismiss(*preview);
    }

    std::string className() const override { return "QLPreviewControllerDelegateAdapter"; }
};

// The lambda runs once, during static initialization, so all four descriptions exist before any
// controller sends a message.
const bool kDescribed = [] {
    // All five methods are optional, so a delegate may implement any subset; the type encodings
    // follow the adapter's method signatures.
    rt::describeProtocol("QLPreviewControllerDelegate", [](rt::ProtocolBuilder& protocol) {
        protocol.adopts("NSObject")
            .optional("previewController:frameForPreviewItem:inSourceView:",
                      "{CGRect={CGPoint=dd}{CGSize=dd}}@:@@^@")
            .optional("previewController:transitionImageForPreviewItem:contentRect:",
                      "@@:@@^{CGRect={CGPoint=dd}{CGSize=dd}}")
            .optional("previewController:shouldOpenURL:forPreviewItem:", "B@:@@@")
            .optional("previewControllerWillDismiss:", "v@:@")
            .optional("previewControllerDidDismiss:", "v@:@");
    });
    rt::describe<PreviewController>("QLPreviewController", [](rt::ClassBuilder<PreviewController>&
                                                                  preview) {
        // The runtime "delegate" property reads and writes the same slot as delegateObject and
        // setDelegateObject.
        preview.property<&PreviewController::delegateObject, &PreviewController::setDelegateObject>(
            "delegate", "T@\"<QLPreviewControllerDelegate>\",W,N");
    });
    rt::describe<PreviewItemObject>("QLPreviewItem");
    // Registering the adapter's methods under the shared selector names, and declaring it conforms
    // to the protocol, lets askIfResponds find them on an adapter just as on any runtime delegate.
    rt::describe<PreviewDelegateAdapter>(
        "QLPreviewControllerDelegateAdapter",
        [](rt::ClassBuilder<PreviewDelegateAdapter>& adapter) {
            const auto& names = selectors();
            adapter.method<&PreviewDelegateAdapter::frame>(names.frame.name());
            adapter.method<&PreviewDelegateAdapter::transitionImage>(names.transitionImage.name());
            adapter.method<&PreviewDelegateAdapter::shouldOpen>(names.shouldOpen.name());
            adapter.method<&PreviewDelegateAdapter::willDismiss>(names.willDismiss.name());
            adapter.method<&PreviewDelegateAdapter::didDismiss>(names.didDismiss.name());
            adapter.conformsTo("QLPreviewControllerDelegate");
        });
    return true;
}();

} // namespace

// A null item gives null. An item that is already an ns::Object is passed through unchanged, so a
// runtime delegate receives the very item object. Any other item is wrapped in a new
// PreviewItemObject.
rt::Id PreviewItemObject::objectFor(const PreviewItemRef& item)
{
    if (!item)
        return nullptr;
    if (auto object = std::dynamic_pointer_cast<ns::Object>(item))
        return object;
    return std::make_shared<PreviewItemObject>(item);
}

// The reverse of objectFor: a wrapper gives back its item, any other object is cast to
// PreviewItem, and the result is null when it is neither.
PreviewItemRef PreviewItemObject::itemOf(const rt::Id& object)
{
    if (auto* holder = dynamic_cast<const PreviewItemObject*>(object.get()))
        return holder->m_item;
    return std::dynamic_pointer_cast<PreviewItem>(object);
}

// Read back through the adapter the slot keeps, not through delegateObject().
std::shared_ptr<PreviewControllerDelegate> PreviewController::delegate() const
{
    return PreviewDelegateAdapter::targetOf(m_delegate.adapter());
}

// An expired or empty pointer leaves the adapter null, which clears the delegate (setDelegate({})
// does this).
void PreviewController::setDelegate(std::weak_ptr<PreviewControllerDelegate> delegate)
{
    rt::Id adapter;
    if (!delegate.expired())
        adapter = std::make_shared<PreviewDelegateAdapter>(std::move(delegate));
    // The slot gets this controller's runtime id and the "setDelegate:" selector along with the
    // adapter.
    m_delegate.assignAdapter(rt::idOf(*this), selectors().setDelegate, std::move(adapter));
}

PreviewController::PreviewController() = default;
PreviewController::~PreviewController() = default;

// Setting a source reloads at once, so the current index is clamped to the new source's item
// count.
void PreviewController::setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadData();
}

// Only a file URL counts; an item with no URL, or one that is not a file URL, cannot be previewed.
bool PreviewController::canPreviewItem(const PreviewItemRef& item)
{
    if (!item)
        return false;
    std::optional<ns::URL> url = item->previewItemURL();
    return url && url->isFileURL();
}

// The max keeps the upper bound at 0 or more, as std::clamp needs a lower bound no greater than
// the upper one. With 2 items, index 5 gives 1 and -3 gives 0; with no items or no source, any
// index gives 0.
void PreviewController::setCurrentPreviewItemIndex(int index)
{
    auto source = m_dataSource.lock();
    int count = source ? source->numberOfPreviewItemsInPreviewController(*this) : 0;
    m_currentIndex = std::clamp(index, 0, std::max(0, count - 1));
    showCurrentItem();
}

// The count is asked for again on every call, so a source that shrank gives null instead of an
// index past its end; the clamp keeps the index from being negative.
PreviewItemRef PreviewController::currentPreviewItem()
{
    auto source = m_dataSource.lock();
    if (!source || m_currentIndex >= source->numberOfPreviewItemsInPreviewController(*this))
        return nullptr;
    return source->previewItemAtIndex(*this, m_currentIndex);
}

// Re-clamps the current index against the source's fresh count, then redraws.
void PreviewController::reloadData()
{
    setCurrentPreviewItemIndex(m_currentIndex);
}

void PreviewController::refreshCurrentPreviewItem()
{
    showCurrentItem();
}

// keep holds a strong reference while the delegate is asked and the URL is opened.
bool PreviewController::userFollowedLink(const ns::URL& url)
{
    ns::assertMainThread();
    auto keep = sharedController();
    // No delegate, or one that does not respond, gives no answer, and value_or(true) then lets the
    // link open.
    if (!rt::askIfResponds<bool>(m_delegate.get(), selectors().shouldOpen, rt::idOf(*this),
                                 std::make_shared<ns::URL>(url),
                                 PreviewItemObject::objectFor(currentPreviewItem()))
             .value_or(true))
        return false;
    // The result of the application's openURL is what the caller receives.
    return ui::Application::sharedApplication()->openURL(url.absoluteString());
}

// m_dismissing makes a second tap during a dismissal do nothing, and a controller that is not
// presented ignores Done.
void PreviewController::userTappedDone()
{
    ns::assertMainThread();
    if (m_dismissing || !presentingViewController())
        return;
    m_dismissing = true;
    auto keep = sharedController();
    // The item is taken once, so all three questions receive the same item object.
    rt::Id item = PreviewItemObject::objectFor(currentPreviewItem());
    rt::Id delegate = m_delegate.get();
    rt::Id self = rt::idOf(*this);
    DismissalZoom zoom;
    // The messages go out in a fixed order that delegates can see: will-dismiss first, then the
    // frame (which fills zoom.sourceView), then the picture (which fills zoom.contentRect).
    rt::sendIfResponds(delegate, selectors().willDismiss, self);
    zoom.frame =
        rt::askIfResponds<ui::Rect>(delegate, selectors().frame, self, item, &zoom.sourceView)
            .value_or(ui::Rect());
    auto image = rt::askIfResponds<rt::Id>(delegate, selectors().transitionImage, self, item,
                                           &zoom.contentRect);
    // Only an ImageObject answer yields a picture; any other answer leaves zoom.image empty.
    if (auto object = std::dynamic_pointer_cast<ui::ImageObject>(image.value_or(nullptr)))
        zoom.image = object->image();
    // A zoom needs somewhere to go: a rectangle in a view that is still on screen.
    bool zooms = zoom.sourceView && zoom.sourceView->window() && !zoom.frame.isEmpty();
    // For example, a frame of (10, 20, 30, 40) in a view inside a window is kept, while an empty
    // frame or a detached view records no zoom.
    m_lastZoom = zooms ? std::optional<DismissalZoom>(std::move(zoom)) : std::nullopt;
    // The completion captures only a weak pointer; if the controller is gone by then, nobody hears
    // did-dismiss.
    std::weak_ptr<ViewController> weak = keep;
    dismissViewControllerAnimated(true, [weak] {
        auto controller = std::static_pointer_cast<PreviewController>(weak.lock());
        if (!controller)
            return;
        // Cleared only when the dismissal has finished, so taps made during the animation stay
        // ignored.
        controller->m_dismissing = false;
        rt::sendIfResponds(controller->m_delegate.get(), selectors().didDismiss,
                           rt::idOf(*controller));
    });
}

void PreviewController::viewDidLoad()
{
    ui::ViewRef root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    double width = root->bounds().size.width;
    // With a width of 320 the title starts at 70 and is 180 wide, leaving 70 points on each side;
    // it sits 20 points down and is 44 points tall.
    m_title = std::make_shared<ui::Label>(
        ui::Rect(kDoneWidth + kMargin, 20, width - 2 * (kDoneWidth + kMargin), kBarHeight - 20));
    m_title->setTextAlignment(ui::TextAlignment::Center);
    m_title->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    m_done = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
    // Done is placed at the right edge, at x = width - 70; with a width of 320 that is 250, and 60
    // wide.
    m_done->setFrame(ui::Rect(width - kDoneWidth - kMargin, 20, kDoneWidth, kBarHeight - 20));
    m_done->setTitle("Done", ui::kControlStateNormal);
    m_done->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    std::weak_ptr<ViewController> weak = sharedController();
    m_done->addAction(
        [weak](ui::Control&) {
            if (auto controller = std::static_pointer_cast<PreviewController>(weak.lock()))
                controller->userTappedDone();
        },
        ui::kControlEventTouchUpInside);
    ui::Rect content(0, kBarHeight, width, root->bounds().size.height - kBarHeight);
    m_picture = std::make_shared<ui::ImageView>(content);
    m_picture->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_name = std::make_shared<ui::Label>(content);
    m_name->setTextAlignment(ui::TextAlignment::Center);
    // The picture and the name label share the content area below the bar; showCurrentItem shows
    // exactly one of them.
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{m_picture, m_name}) {
        part->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
        root->addSubview(part);
    }
    // The bar behind the title and Done, as a navigation bar looks.
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, width, kBarHeight));
    bar->setBackgroundColor(ui::Color::white(0.97));
    bar->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    root->addSubview(bar);
    root->addSubview(m_title);
    root->addSubview(m_done);
    // Fills the views for the item already chosen before the view loaded.
    showCurrentItem();
}

void PreviewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // Redraws on every appearance, so re-presenting the controller shows the source's current
    // item.
    showCurrentItem();
}

void PreviewController::showCurrentItem()
{
    // Does nothing before the view and its labels exist, which makes the early calls from
    // setDataSource and setCurrentPreviewItemIndex harmless.
    if (!isViewLoaded() || !m_title)
        return;
    PreviewItemRef item = currentPreviewItem();
    std::optional<ns::URL> url = item ? item->previewItemURL() : std::nullopt;
    std::string fileName = url ? ns::path::lastPathComponent(url->path()) : std::string();
    std::optional<std::string> title = item ? item->previewItemTitle() : std::nullopt;
    // An item without a title shows its file name, e.g. "notes.txt".
    m_title->setText(title.value_or(fileName));
    ui::ImageRef picture =
        url && url->isFileURL() ? ui::Image::withContentsOfFile(url->path()) : nullptr;
    m_picture->setImage(picture);
    m_picture->setHidden(!picture);
    m_name->setHidden(picture != nullptr);
    // "No document" appears when there is an item but no file name; with no item the label is
    // empty.
    m_name->setText(item ? (fileName.empty() ? std::string("No document") : fileName)
                         : std::string());
}

} // namespace ql
