#pragma once

// The feedback chat's full-screen photo viewer: the photo of one of the user's messages, fitted
// to the screen's 320-point width at the top, zoomed by pinching (1× to 2×) or by double taps,
// which zoom in on the tapped point and out again by turns. The chat pushes it with the message,
// its own title colour and its own back item. A photo not on the device is read from the server
// while the viewer loads, on the main thread, for at most kServerPhotoTimeout seconds. Main
// thread only.

#include <memory>
#include <optional>

#include "uikit/ClassRegistry.h"
#include "uikit/GestureRecognizer.h"
#include "uikit/ScrollView.h"
#include "uikit/ViewController.h"

namespace ui {
class ImageView;
} // namespace ui

class MyDialogObj;

class UIImageDetailViewController : public ui::ViewController, public ui::ScrollViewDelegate {
    UI_CLASS(UIImageDetailViewController)

    /// The layout's width, in points.
    static constexpr double kScreenWidth = 320;
    /// The status and navigation bars above the viewer.
    static constexpr double kBarsHeight = 20 + 44;
    static constexpr double kMaximumZoomScale = 2.0;
    static constexpr double kMinimumZoomScale = 1.0;
    /// How long the viewer waits for a server photo, in seconds.
    static constexpr double kServerPhotoTimeout = 10;
    /// The title.
    static constexpr const char* kTitle = "图片详情";

    UIImageDetailViewController() = default;

    void viewDidLoad() override;
    /// Keeps the photo below the navigation bar.
    void viewDidLayoutSubviews() override;
    void didReceiveMemoryWarning() override { ui::ViewController::didReceiveMemoryWarning(); }

    /// The display size: an image wider than 320 points at 320 wide, its height in proportion;
    /// otherwise its own size. No image has no size.
    ui::Size adjustImageSize(const ui::ImageRef& image) const;
    ui::ViewRef viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    /// The double tap's action: zooms in on the tapped point, or back out.
    void doubleTap(ui::GestureRecognizer& recognizer);
    /// Zooms so that the scroll view shows the area of its size divided by `scale`, centred on
    /// the point (in the image view's coordinates).
    void zoomToPointInRootView(ui::Point point, float scale);
    /// Pops the viewer from its navigation stack.
    void backItemFunction();

    bool isScaled() const { return m_isScaled; }
    void setIsScaled(bool scaled) { m_isScaled = scaled; }
    /// The message whose photo is shown: its local file, else its server address.
    const std::shared_ptr<MyDialogObj>& myImgObj() const { return m_myImgObj; }
    void setMyImgObj(std::shared_ptr<MyDialogObj> message) { m_myImgObj = std::move(message); }
    const std::shared_ptr<ui::ImageView>& imgView() const { return m_imgView; }
    const std::optional<ui::Color>& titleColor() const { return m_titleColor; }
    void setTitleColor(std::optional<ui::Color> color) { m_titleColor = std::move(color); }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return m_scrollView; }

private:
    /// The photo of the message: its file's bytes, or the server's, as an image; none when
    /// neither gives a picture.
    ui::ImageRef loadPhoto() const;

    bool m_isScaled = false;
    std::shared_ptr<MyDialogObj> m_myImgObj;
    std::shared_ptr<ui::ImageView> m_imgView;
    std::optional<ui::Color> m_titleColor;
    std::shared_ptr<ui::ScrollView> m_scrollView;
};
