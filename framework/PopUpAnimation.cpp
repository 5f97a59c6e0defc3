/*
 * Animates a pop-up panel's opening and closing by way of a picture of the panel. makeSnapshot
 * puts that picture in an image view. settleAndReveal eases the picture onto the content's frame
 * and then puts the real content back in the host. close does the reverse: it puts the picture in
 * the content's place, swells it, then shrinks it into a small box around a point before calling
 * `finished`. Every completion asks `current` first, so an animation that a newer one has
 * overtaken changes nothing further.
 */
#include "framework/PopUpAnimation.h"

#include <utility>

#include "framework/UIView+RZ.h"
#include "uikit/ImageView.h"

namespace popup {

namespace {

// A rect of `size` centred on `middle`; e.g. middle (100, 200) and size 20×30 give origin (90,
// 185).
ui::Rect around(ui::Point middle, ui::Size size)
{
    return ui::Rect(middle.x - size.width / 2, middle.y - size.height / 2, size.width, size.height);
}

} // namespace

std::shared_ptr<ui::ImageView> makeSnapshot(ui::View& view, const ui::Rect& frame)
{
    auto snapshot = std::make_shared<ui::ImageView>(frame);
    // An empty view gets no screenshot, and the image view keeps no image.
    if (!view.bounds().isEmpty())
        snapshot->setImage(rz::screenShotImage(view));
    return snapshot;
}

void settleAndReveal(const ui::ViewRef& host, const ui::ViewRef& content,
                     const std::shared_ptr<ui::ImageView>& snapshot, double duration,
                     std::function<bool()> current)
{
    // The blocks hold the views until their time has passed, as the platform's animation
    // blocks do.
    ui::View::animateWithDuration(
        duration, 0, ui::kViewAnimationOptionCurveEaseInOut,
        [snapshot, content] {
            // With no content the snapshot keeps the frame it already has.
            if (content)
                snapshot->setFrame(content->frame());
        },
        [host, content, snapshot, current = std::move(current)](bool) {
            // Once a newer opening or closing has begun, this one leaves the snapshot and the
            // content as the newer one set them.
            if (!current())
                return;
            snapshot->removeFromSuperview();
            if (content)
                host->addSubview(content);
        });
}

void close(const ui::ViewRef& host, const ui::ViewRef& content,
           const std::shared_ptr<ui::ImageView>& snapshot, ui::Point middle, double swellDuration,
           double shrinkDuration, std::function<bool()> current, std::function<void()> finished)
{
    // No content gives a zero size, so the swell reaches kSwellGrowth itself (20×30).
    const ui::Size size = content ? content->frame().size : ui::Size{};
    if (content) {
        // The snapshot takes the frame before the content leaves, so the picture appears exactly
        // where the panel was.
        snapshot->setFrame(content->frame());
        content->removeFromSuperview();
    }
    host->addSubview(snapshot);
    // E.g. a 200×100 panel swells to 220×130, centred on `middle`.
    const ui::Size swollen{size.width + kSwellGrowth.width, size.height + kSwellGrowth.height};
    ui::View::animateWithDuration(
        swellDuration, 0, ui::kViewAnimationOptionCurveEaseOut,
        [snapshot, middle, swollen] { snapshot->setFrame(around(middle, swollen)); },
        [snapshot, middle, shrinkDuration, current = std::move(current),
         finished = std::move(finished)](bool) mutable {
            // `current` is asked between the two stages and again before `finished`, so a stale
            // closing stops at either point.
            if (!current())
                return;
            ui::View::animateWithDuration(
                shrinkDuration, 0, ui::kViewAnimationOptionCurveEaseInOut,
                [snapshot, middle] { snapshot->setFrame(around(middle, kBoxSize)); },
                [current = std::move(current), finished = std::move(finished)](bool) {
                    if (current())
                        finished();
                });
        });
}

} // namespace popup
