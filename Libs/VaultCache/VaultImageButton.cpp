/*
 * Shows a URL's image in a button's normal state. setImageURL stops observing the old URL, asks
 * the shared image loader for the new one and shows its image or the placeholder. The loader's
 * notifications then set the image or report failure to the weak delegate.
 */
#include "Libs/VaultCache/VaultImageButton.h"

#include "foundation/Error.h"
#include "foundation/Notification.h"

VaultImageButton::VaultImageButton(ui::ImageRef placeholderImage,
                                   std::weak_ptr<VaultImageButtonDelegate> delegate)
    : ui::Button(ui::Rect()), m_placeholderImage(std::move(placeholderImage)),
      m_delegate(std::move(delegate))
{
    setImage(m_placeholderImage, ui::kControlStateNormal);
}

VaultImageButton::~VaultImageButton()
{
    // Unregistered here with no URL given, unlike the per-URL removals below.
    VaultImageLoader::sharedImageLoader()->removeObserver(this);
}

void VaultImageButton::setImageURL(std::optional<ns::URL> imageURL)
{
    auto loader = VaultImageLoader::sharedImageLoader();
    if (m_imageURL) {
        loader->removeObserver(this, *m_imageURL);
        m_imageURL.reset();
    }
    if (!imageURL) {
        setImage(m_placeholderImage, ui::kControlStateNormal);
        return;
    }
    m_imageURL = std::move(imageURL);
    auto self = std::dynamic_pointer_cast<VaultImageButton>(shared_from_this());
    // An image the loader already has is shown at once; otherwise the placeholder stays until
    // imageLoaderDidLoad.
    auto image = loader->imageForURL(m_imageURL, self);
    setImage(image ? image : m_placeholderImage, ui::kControlStateNormal);
}

void VaultImageButton::cancelImageLoad()
{
    // m_imageURL is kept, so a later setImageURL still removes this URL's observation first.
    if (!m_imageURL)
        return;
    auto loader = VaultImageLoader::sharedImageLoader();
    loader->cancelLoadForURL(*m_imageURL);
    loader->removeObserver(this, *m_imageURL);
}

void VaultImageButton::imageLoaderDidLoad(const ns::Notification& notification)
{
    // Notifications for any URL but the current one are ignored, so a late load of an earlier URL
    // does not replace the image.
    if (!m_imageURL || VaultImageLoader::notificationURL(notification) != m_imageURL)
        return;
    setImage(VaultImageLoader::notificationImage(notification), ui::kControlStateNormal);
    setNeedsDisplay();
    if (auto target = delegate())
        target->imageButtonLoadedImage(*this);
}

void VaultImageButton::imageLoaderDidFailToLoad(const ns::Notification& notification)
{
    if (!m_imageURL || VaultImageLoader::notificationURL(notification) != m_imageURL)
        return;
    if (auto target = delegate())
        target->imageButtonFailedToLoadImage(*this,
                                             VaultImageLoader::notificationError(notification));
}
