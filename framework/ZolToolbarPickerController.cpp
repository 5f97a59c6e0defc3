/*
 * Runs the slide-up sheet's life: it builds the sheet, places it, shows it and closes it.
 * viewDidLoad sizes the sheet's view and drops the base class's background paper. It then adds the
 * content and, unless Bar::None, a header aimed at the sheet. relayout, relayoutWithAnimation and
 * putViewUnderScreen place the toolbar and the content relative to the view's bottom edge.
 * viewWillAppear parks both below that edge and animates them up. toolbarOK posts the form
 * notification and then closes as toolbarCancel does: the sheet slides down, its view is removed
 * and the cancelled notification is posted. m_closing blocks a second close while one is running.
 */
#include "framework/ZolToolbarPickerController.h"

#include <string>

#include "core/Utility.h"
#include "foundation/NotificationCenter.h"
#include "framework/UIView+RZ.h"
#include "uikit/BarButtonItem.h"
#include "uikit/ImageView.h"

// Bar::None sets m_hideToolbar; m_iconToolbar matters only when viewDidLoad makes a header.
ZolToolbarPickerController::ZolToolbarPickerController(ui::ViewRef contentView, Bar bar)
    : ZolScreenShotController(std::move(contentView)), m_iconToolbar(bar == Bar::Icons),
      m_hideToolbar(bar == Bar::None)
{}

std::shared_ptr<ZolToolbarPickerController>
ZolToolbarPickerController::initIconToolBarWithContentView(ui::ViewRef contentView)
{
    return std::make_shared<ZolToolbarPickerController>(std::move(contentView), Bar::Icons);
}

std::shared_ptr<ZolToolbarPickerController>
ZolToolbarPickerController::initNoBarWithContentView(ui::ViewRef contentView)
{
    return std::make_shared<ZolToolbarPickerController>(std::move(contentView), Bar::None);
}

void ZolToolbarPickerController::setToolbarTitle(std::string_view title)
{
    if (!m_toolbar)
        return;
    if (auto item = m_toolbar->titleItem())
        item->setTitle(std::string(title));
}

double ZolToolbarPickerController::toolbarHeight() const
{
    // Without a toolbar this is 0, so the layouts put the content alone against the bottom edge
    // and nothing sits above it.
    return m_toolbar ? rz::height(*m_toolbar) : 0;
}

double ZolToolbarPickerController::contentHeight() const
{
    return contentView() ? rz::height(*contentView()) : 0;
}

void ZolToolbarPickerController::viewDidLoad()
{
    ZolScreenShotController::viewDidLoad();
    const ui::ViewRef sheet = view();
    // For a view height of 480 the sheet is 436 tall, or 480 when disableToolbar was set before
    // loading.
    rz::setHeight(*sheet, Utility::viewHeight() - (m_disableToolbar ? 0 : kToolbarHeight));
    sheet->setBackgroundColor(ui::Color::clearColor());
    // The screen base's paper has no place on a sheet: the screen behind shows through.
    if (const auto& paper = background())
        paper->removeFromSuperview();

    if (contentView())
        sheet->addSubview(contentView());
    if (!m_hideToolbar) {
        // The header is made when the view loads, not in the constructor, so it exists only while
        // the view is loaded; viewDidUnload drops it.
        auto header = rz::instanceFromNib<ZolToolbarHeader>();
        if (header) {
            if (m_iconToolbar)
                header->setupIconButton();
            // The sheet is the target here, in place of the responder-chain lookup that
            // awakeFromNib set up.
            header->aimItemsAt(
                std::static_pointer_cast<ZolToolbarPickerController>(sharedController()));
            m_toolbar = header;
            sheet->addSubview(header);
        }
    }
    // The first placement is not animated; viewWillAppear moves the parts below the screen before
    // the slide.
    relayout();
}

void ZolToolbarPickerController::relayout()
{
    // Example: in a view 436 tall with content 216 tall and a toolbar 44 tall, the toolbar goes to
    // y 176 and the content to y 220.
    const double height = rz::height(*view());
    if (m_toolbar)
        rz::setOrigin(*m_toolbar, ui::Point{0, height - contentHeight() - toolbarHeight()});
    if (contentView())
        rz::setOrigin(*contentView(), ui::Point{0, height - contentHeight()});
}

void ZolToolbarPickerController::relayoutWithAnimation()
{
    const double height = rz::height(*view());
    // Only the toolbar move sits between beginAnimations and commitAnimations, so only that move
    // is delayed and animated.
    ui::View::beginAnimations();
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseInOut);
    ui::View::setAnimationDelay(kRelayoutDelay);
    ui::View::setAnimationDuration(kRelayoutDuration);
    if (m_toolbar)
        rz::setOrigin(*m_toolbar, ui::Point{0, height - contentHeight() - toolbarHeight()});
    ui::View::commitAnimations();
    // The content takes its place at once: only the toolbar glides after it.
    if (contentView())
        rz::setOrigin(*contentView(), ui::Point{0, height - contentHeight()});
}

void ZolToolbarPickerController::putViewUnderScreen()
{
    // Example: in a view 436 tall with a toolbar 44 tall, the toolbar goes to y 486 and the
    // content to y 530, both below the edge.
    const double height = rz::height(*view());
    if (m_toolbar)
        rz::setOrigin(*m_toolbar, ui::Point{0, height + kUnderScreenGap});
    if (contentView())
        rz::setOrigin(*contentView(), ui::Point{0, height + toolbarHeight() + kUnderScreenGap});
}

void ZolToolbarPickerController::viewWillAppear(bool animated)
{
    ZolScreenShotController::viewWillAppear(animated);
    // Clears the close flag, so a sheet shown again answers OK and cancel.
    m_closing = false;
    putViewUnderScreen();
    std::weak_ptr<ZolToolbarPickerController> weak =
        std::static_pointer_cast<ZolToolbarPickerController>(sharedController());
    // Capturing the sheet weakly lets a sheet released before the animation runs skip relayout.
    ui::View::animateWithDuration(kSlideUpDuration, [weak] {
        if (auto sheet = weak.lock())
            sheet->relayout();
    });
}

void ZolToolbarPickerController::viewDidUnload()
{
    m_toolbar.reset();
    ZolScreenShotController::viewDidUnload();
}

void ZolToolbarPickerController::toolbarOK()
{
    // A tap during the slide-down is ignored, so OK never posts once the close has begun.
    if (m_closing)
        return;
    auto self = std::static_pointer_cast<ZolToolbarPickerController>(sharedController());
    std::optional<ns::Dictionary> userInfo;
    // The user info is given only when the owner set a tag other than -1.
    if (m_tag != kNoTag) {
        ns::Dictionary info;
        info.set(kTagKey, m_tag);
        userInfo = info;
    }
    ns::NotificationCenter::defaultCenter().post(kFormNotification, self, userInfo);
    // toolbarCancel posts kCancelledNotification too, so closing with OK gives two notifications,
    // the form one first.
    toolbarCancel();
}

void ZolToolbarPickerController::toolbarCancel()
{
    if (m_closing)
        return;
    m_closing = true;
    // The slide holds the sheet until its end, as the platform's animation blocks do, so that
    // the owner hears of the close even when it drops the sheet at once.
    auto self = std::static_pointer_cast<ZolToolbarPickerController>(sharedController());
    ui::View::animateWithDuration(
        kSlideDownDuration,
        [self] {
            self->putViewUnderScreen();
            // The background image view is set to full alpha only when it is not already there,
            // inside the same animation as the slide.
            if (auto background = self->backgroundImageView();
                background && background->alpha() != 1.0)
                background->setAlpha(1.0);
        },
        [self](bool) {
            self->view()->removeFromSuperview();
            // m_closing is cleared only after the view is removed, so taps during the whole slide
            // are ignored.
            self->m_closing = false;
            ns::NotificationCenter::defaultCenter().post(kCancelledNotification, self);
        });
}

void ZolToolbarPickerController::backgroundClicked(ui::Control&)
{
    toolbarCancel();
}
