/*
 * Shows the image of one URL at a time. setImageURL drops the view's registrations with the shared
 * loader and asks it for the image, registering the view as observer when it is not cached. The
 * loader's notifications then come back through the two observer methods, which act only for the
 * current URL.
 */
#include "Libs/VaultCache/VaultImageView.h"

#include "foundation/Error.h"
#include "foundation/Notification.h"

VaultImageView::VaultImageView(ui::ImageRef placeholderImage,
                               std::weak_ptr<VaultImageViewDelegate> delegate)
    : ui::ImageView(placeholderImage), m_placeholderImage(std::move(placeholderImage)),
      m_delegate(std::move(delegate))
{}

VaultImageView::~VaultImageView()
{
    VaultImageLoader::sharedImageLoader()->removeObserver(this);
}

void VaultImageView::setImageURL(std::optional<ns::URL> imageURL)
{
    auto loader = VaultImageLoader::sharedImageLoader();
    if (m_imageURL) {
        loader->removeObserver(this, *m_imageURL);
        m_imageURL.reset();
    }
    if (!imageURL) {
        setImage(m_placeholderImage);
        return;
    }
    m_imageURL = std::move(imageURL);
    // Every registration with this loader goes before imageForURL registers again, so the view
    // waits on one URL only.
    loader->removeObserver(this);
    auto self = std::dynamic_pointer_cast<VaultImageView>(shared_from_this());
    // A cached image reaches the delegate at once, with no notification.
    if (auto image = loader->imageForURL(m_imageURL, self)) {
        setImage(image);
        if (auto target = delegate())
            target->imageViewLoadedImage(*this);
    } else {
        setImage(m_placeholderImage);
    }
}

void VaultImageView::cancelImageLoad()
{
    if (!m_imageURL)
        return;
    auto loader = VaultImageLoader::sharedImageLoader();
    loader->cancelLoadForURL(*m_imageURL);
    loader->removeObserver(this, *m_imageURL);
}

void VaultImageView::imageLoaderDidLoad(const ns::Notification& notification)
{
    if (!m_imageURL || VaultImageLoader::notificationURL(notification) != m_imageURL)
        return;
    setImage(VaultImageLoader::notificationImage(notification));
    setNeedsDisplay();
    if (auto target = delegate())
        target->imageViewLoadedImage(*this);
}

void VaultImageView::imageLoaderDidFailToLoad(const ns::Notification& notification)
{
    if (!m_imageURL || VaultImageLoader::notificationURL(notification) != m_imageURL)
        return;
    if (auto target = delegate())
        target->imageViewFailedToLoadImage(*this,
                                           VaultImageLoader::notificationError(notification));
}
