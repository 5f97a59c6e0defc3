#pragma once

// VaultImageView is an image view that shows an image from a URL: a placeholder until the image
// loader has it, then the image; a cached image shows at once. It follows one URL at a time:
// news of a URL it has left is ignored. Its delegate hears of each image shown and each failure.
// Main thread only.

#include <memory>
#include <optional>

#include "Libs/VaultCache/VaultImageLoader.h"
#include "foundation/URL.h"
#include "uikit/ImageView.h"

namespace ns {
class Error;
} // namespace ns

class VaultImageView;

class VaultImageViewDelegate {
public:
    virtual ~VaultImageViewDelegate() = default;
    virtual void imageViewLoadedImage(VaultImageView& imageView) { (void)imageView; }
    virtual void imageViewFailedToLoadImage(VaultImageView& imageView, const ns::Error& error)
    {
        (void)imageView;
        (void)error;
    }
};

class VaultImageView : public ui::ImageView, public VaultImageLoaderObserver {
public:
    explicit VaultImageView(ui::ImageRef placeholderImage,
                            std::weak_ptr<VaultImageViewDelegate> delegate = {});
    /// Stops observing; the URL and the placeholder go.
    ~VaultImageView() override;

    /// Shows the URL's image: at once when cached, else the placeholder while it loads. None
    /// shows the placeholder.
    void setImageURL(std::optional<ns::URL> imageURL);
    const std::optional<ns::URL>& imageURL() const { return m_imageURL; }
    /// Stops the loader's download of the URL and stops waiting for it.
    void cancelImageLoad();

    const ui::ImageRef& placeholderImage() const { return m_placeholderImage; }
    void setPlaceholderImage(ui::ImageRef image) { m_placeholderImage = std::move(image); }
    std::shared_ptr<VaultImageViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<VaultImageViewDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    void imageLoaderDidLoad(const ns::Notification& notification) override;
    void imageLoaderDidFailToLoad(const ns::Notification& notification) override;

    std::string className() const override { return "VaultImageView"; }

private:
    std::optional<ns::URL> m_imageURL;
    ui::ImageRef m_placeholderImage;
    std::weak_ptr<VaultImageViewDelegate> m_delegate;
};
