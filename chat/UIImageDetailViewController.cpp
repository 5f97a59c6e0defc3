/*
 * Builds the photo viewer when its view loads: a title label, the message's photo read from its
 * file or fetched synchronously from the server, and an image view at most 320 wide inside a
 * zooming scroll view. As scroll view delegate, the controller hands back the image view for
 * zooming. doubleTap flips m_isScaled between zooming to 2× on the tapped point and back to 1×.
 * The message and title colour must be set before the view loads, because viewDidLoad reads them
 * only once.
 */
#include "chat/UIImageDetailViewController.h"

#include "chat/MyDialogObj.h"
#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/URL.h"
#include "foundation/URLConnection.h"
#include "foundation/URLRequest.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/TapGestureRecognizer.h"

namespace {

const ui::Rect kTitleFrame(130, 0, 60, 44);

} // namespace

void UIImageDetailViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::blackColor());
    // The system back button is hidden; backItemFunction is what pops the viewer.
    navigationItem()->setHidesBackButton(true);

    auto title = std::make_shared<ui::Label>(kTitleFrame);
    title->setText(zol::localize(kTitle));
    // With no title colour set, the label keeps its default text colour.
    if (m_titleColor)
        title->setTextColor(*m_titleColor);
    title->setBackgroundColor(ui::Color::clearColor());
    // Four Chinese characters at the label's default 17 points are wider than its 60 points.
    title->setAdjustsFontSizeToFitWidth(true);
    // Half scale lets the title shrink to 8.5 points before it is truncated.
    title->setMinimumScaleFactor(0.5);
    navigationItem()->setTitleView(title);

    ui::ImageRef photo = loadPhoto();
    m_imgView = std::make_shared<ui::ImageView>();
    m_imgView->setImage(photo);
    ui::Size size = adjustImageSize(photo);
    // The photo is centred horizontally at the top. A 200 × 150 photo sits at x 60, and a 640 ×
    // 960 one becomes 320 × 480 at x 0. With no photo, the frame has zero size.
    m_imgView->setFrame(ui::Rect((kScreenWidth - size.width) / 2, 0, size.width, size.height));
    m_imgView->setUserInteractionEnabled(true);

    const double screenHeight = ui::Screen::mainScreen()->bounds().size.height;
    // On a 480-point screen the scroll view is 480 − 64 = 416 points high.
    m_scrollView =
        std::make_shared<ui::ScrollView>(ui::Rect(0, 0, kScreenWidth, screenHeight - kBarsHeight));
    m_scrollView->setScrollEnabled(true);
    // shared_from_this needs the controller to be owned by a shared_ptr by the time its view
    // loads; the same pointer serves as scroll delegate and tap target.
    auto me = std::static_pointer_cast<UIImageDetailViewController>(shared_from_this());
    m_scrollView->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(me));
    m_scrollView->setBounces(false);
    m_scrollView->setMaximumZoomScale(kMaximumZoomScale);
    m_scrollView->setMinimumZoomScale(kMinimumZoomScale);
    m_scrollView->addSubview(m_imgView);
    view()->addSubview(m_scrollView);

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->setNumberOfTapsRequired(2);
    tap->addTarget(me, &UIImageDetailViewController::doubleTap);
    m_imgView->addGestureRecognizer(tap);
}

void UIImageDetailViewController::viewDidLayoutSubviews()
{
    adjustBoundsForTopLayoutGuide(*this);
}

ui::ImageRef UIImageDetailViewController::loadPhoto() const
{
    if (!m_myImgObj)
        return nullptr;
    // A local path wins even when a server address is also set. A file that cannot be read gives
    // no photo and does not fall back to the server.
    if (!m_myImgObj->myImagePath().empty()) {
        auto bytes = ns::FileManager::defaultManager().contentsAtPath(m_myImgObj->myImagePath());
        return bytes ? ui::Image::withData(*bytes) : nullptr;
    }
    auto url = ns::URL::URLWithString(m_myImgObj->myImageUrl());
    if (!url)
        return nullptr;
    // The viewer waits for the photo before it is shown; a silent server must not hold the
    // whole app for the URL loading's default minute.
    ns::URLRequest request(*url, ns::URLRequestCachePolicy::UseProtocolCachePolicy,
                           kServerPhotoTimeout);
    // This blocks the main thread until the bytes arrive, the request fails, or the timeout
    // passes; the response and error are not asked for.
    auto bytes = ns::URLConnection::sendSynchronousRequest(request, nullptr, nullptr);
    return bytes ? ui::Image::withData(*bytes) : nullptr;
}

ui::Size UIImageDetailViewController::adjustImageSize(const ui::ImageRef& image) const
{
    if (!image)
        return {};
    ui::Size size = image->size();
    // Only wider photos are scaled down, so 800 × 600 becomes 320 × 240; narrower ones keep their
    // own size and are never enlarged.
    if (size.width > kScreenWidth)
        return {kScreenWidth, size.height * kScreenWidth / size.width};
    return size;
}

ui::ViewRef UIImageDetailViewController::viewForZoomingInScrollView(ui::ScrollView& scrollView)
{
    // Each time the scroll view asks for its zooming view, the content size is reset to the image
    // view's current frame.
    scrollView.setContentSize(m_imgView->frame().size);
    return m_imgView;
}

void UIImageDetailViewController::doubleTap(ui::GestureRecognizer& recognizer)
{
    ui::Point point = recognizer.locationInView(m_imgView.get());
    // The flag decides the direction, not the scroll view's zoom scale. A pinch never changes the
    // flag, so after pinching in, the next double tap can still zoom in.
    zoomToPointInRootView(point, m_isScaled ? 1.0f : 2.0f);
    m_isScaled = !m_isScaled;
}

void UIImageDetailViewController::zoomToPointInRootView(ui::Point point, float scale)
{
    ui::Rect frame = m_scrollView->frame();
    // At scale 2 on a 320 × 416 scroll view the target is 160 × 208, so a tap at (100, 100) zooms
    // to the rect (20, −4, 160, 208).
    double width = frame.size.width / scale;
    double height = frame.size.height / scale;
    m_scrollView->zoomToRect(ui::Rect(point.x - width / 2, point.y - height / 2, width, height),
                             true);
}

void UIImageDetailViewController::backItemFunction()
{
    // Does nothing when the viewer is not on a navigation stack.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
