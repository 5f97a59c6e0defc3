#include "quicklook/PreviewController.h"

#include <algorithm>

#include "foundation/FileManager.h"
#include "foundation/MainThread.h"
#include "uikit/Application.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"

namespace ql {

namespace {

constexpr double kMargin = 10;
constexpr double kDoneWidth = 60;

} // namespace

PreviewController::PreviewController() = default;
PreviewController::~PreviewController() = default;

void PreviewController::setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadData();
}

bool PreviewController::canPreviewItem(const PreviewItemRef& item)
{
    if (!item)
        return false;
    std::optional<ns::URL> url = item->previewItemURL();
    return url && url->isFileURL();
}

void PreviewController::setCurrentPreviewItemIndex(int index)
{
    auto source = m_dataSource.lock();
    int count = source ? source->numberOfPreviewItemsInPreviewController(*this) : 0;
    m_currentIndex = std::clamp(index, 0, std::max(0, count - 1));
    showCurrentItem();
}

PreviewItemRef PreviewController::currentPreviewItem()
{
    auto source = m_dataSource.lock();
    if (!source || m_currentIndex >= source->numberOfPreviewItemsInPreviewController(*this))
        return nullptr;
    return source->previewItemAtIndex(*this, m_currentIndex);
}

void PreviewController::reloadData()
{
    setCurrentPreviewItemIndex(m_currentIndex);
}

void PreviewController::refreshCurrentPreviewItem()
{
    showCurrentItem();
}

bool PreviewController::userFollowedLink(const ns::URL& url)
{
    ns::assertMainThread();
    auto keep = sharedController();
    if (auto delegate = m_delegate.lock();
        delegate && !delegate->shouldOpenURL(*this, url, currentPreviewItem()))
        return false;
    return ui::Application::sharedApplication()->openURL(url.absoluteString());
}

void PreviewController::userTappedDone()
{
    ns::assertMainThread();
    if (m_dismissing || !presentingViewController())
        return;
    m_dismissing = true;
    auto keep = sharedController();
    PreviewItemRef item = currentPreviewItem();
    auto delegate = m_delegate.lock();
    DismissalZoom zoom;
    if (delegate) {
        delegate->previewControllerWillDismiss(*this);
        zoom.frame = delegate->frameForPreviewItem(*this, item, &zoom.sourceView);
        zoom.image = delegate->transitionImageForPreviewItem(*this, item, &zoom.contentRect);
    }
    // A zoom needs somewhere to go: a rectangle in a view that is still on screen.
    bool zooms = zoom.sourceView && zoom.sourceView->window() && !zoom.frame.isEmpty();
    m_lastZoom = zooms ? std::optional<DismissalZoom>(std::move(zoom)) : std::nullopt;
    std::weak_ptr<ViewController> weak = keep;
    dismissViewControllerAnimated(true, [weak] {
        auto controller = std::static_pointer_cast<PreviewController>(weak.lock());
        if (!controller)
            return;
        controller->m_dismissing = false;
        if (auto delegate = controller->m_delegate.lock())
            delegate->previewControllerDidDismiss(*controller);
    });
}

void PreviewController::viewDidLoad()
{
    ui::ViewRef root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    double width = root->bounds().size.width;
    m_title = std::make_shared<ui::Label>(
        ui::Rect(kDoneWidth + kMargin, 20, width - 2 * (kDoneWidth + kMargin), kBarHeight - 20));
    m_title->setTextAlignment(ui::TextAlignment::Center);
    m_title->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    m_done = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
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
    showCurrentItem();
}

void PreviewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    showCurrentItem();
}

void PreviewController::showCurrentItem()
{
    if (!isViewLoaded() || !m_title)
        return;
    PreviewItemRef item = currentPreviewItem();
    std::optional<ns::URL> url = item ? item->previewItemURL() : std::nullopt;
    std::string fileName = url ? ns::path::lastPathComponent(url->path()) : std::string();
    std::optional<std::string> title = item ? item->previewItemTitle() : std::nullopt;
    m_title->setText(title.value_or(fileName));
    ui::ImageRef picture =
        url && url->isFileURL() ? ui::Image::withContentsOfFile(url->path()) : nullptr;
    m_picture->setImage(picture);
    m_picture->setHidden(!picture);
    m_name->setHidden(picture != nullptr);
    m_name->setText(item ? (fileName.empty() ? std::string("No document") : fileName)
                         : std::string());
}

} // namespace ql
