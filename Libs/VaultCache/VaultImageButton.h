#pragma once

// VaultImageButton is a button whose normal-state image comes from a URL, as VaultImageView's
// image does: the placeholder until the image loader has it. Unlike the view, it does not stop
// observing other URLs before it asks, and an image found in the cache is shown without telling
// the delegate. Main thread only.

#include <memory>
#include <optional>

#include "Libs/VaultCache/VaultImageLoader.h"
#include "foundation/URL.h"
#include "uikit/Button.h"

namespace ns {
class Error;
} // namespace ns

class VaultImageButton;

class VaultImageButtonDelegate {
public:
    virtual ~VaultImageButtonDelegate() = default;
    virtual void imageButtonLoadedImage(VaultImageButton& imageButton) { (void)imageButton; }
    virtual void imageButtonFailedToLoadImage(VaultImageButton& imageButton, const ns::Error& error)
    {
        (void)imageButton;
        (void)error;
    }
};

class VaultImageButton : public ui::Button, public VaultImageLoaderObserver {
public:
    /// A button of zero frame showing the placeholder in its normal state.
    explicit VaultImageButton(ui::ImageRef placeholderImage,
                              std::weak_ptr<VaultImageButtonDelegate> delegate = {});
    ~VaultImageButton() override;

    void setImageURL(std::optional<ns::URL> imageURL);
    const std::optional<ns::URL>& imageURL() const { return m_imageURL; }
    void cancelImageLoad();

    const ui::ImageRef& placeholderImage() const { return m_placeholderImage; }
    void setPlaceholderImage(ui::ImageRef image) { m_placeholderImage = std::move(image); }
    std::shared_ptr<VaultImageButtonDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<VaultImageButtonDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    void imageLoaderDidLoad(const ns::Notification& notification) override;
    void imageLoaderDidFailToLoad(const ns::Notification& notification) override;

    std::string className() const override { return "VaultImageButton"; }

private:
    std::optional<ns::URL> m_imageURL;
    ui::ImageRef m_placeholderImage;
    std::weak_ptr<VaultImageButtonDelegate> m_delegate;
};
