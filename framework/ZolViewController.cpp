/*
 * Gives every app screen shared behaviour: a skinned navigation bar and background, bar button
 * items that call back into the screen, HUD messages and spinners, a simple alert and a network
 * gate. viewDidLoad paints the bar and puts a background image view behind all the screen's
 * subviews. Each item builder wraps a button in a bar item whose touch calls an Action on the
 * screen, which the button holds weakly. Messages and spinners are ProgressHUD views added to the
 * navigation controller's view or to a given view. Messages hide themselves after a delay, while
 * spinners stay until dismissSpinner, dismissSpinners or dismissHud end them.
 */
#include "framework/ZolViewController.h"

#include <string>

#include "core/NSString+Zol.h"
#include "core/Utility.h"
#include "coregraphics/StringDrawing.h"
#include "foundation/Log.h"
#include "framework/ProgressHUD.h"
#include "framework/Skin.h"
#include "framework/UIImage+Zol.h"
#include "framework/UINavigationItem+Additions.h"
#include "framework/UIView+RZ.h"
#include "uikit/AlertView.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Button.h"
#include "uikit/Image.h"
#include "uikit/ImageView.h"
#include "uikit/Label.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationController.h"
#include "uikit/NavigationItem.h"

namespace {

// Systems below 7 get the 44-high pattern bar; from 7 on the bar image is 64 high and status bar
// updates are requested.
constexpr int kModernSystem = 7;
constexpr double kBarWidth = 320;
constexpr double kOldBarHeight = 44;
// From system 7 on the bar's image reaches up behind the status bar.
constexpr double kBarHeight = 64;
constexpr double kBarBackgroundWidth = 320;
// Texts at least this wide, as measured by Utility::getStringWidth, use the "_long" variant of the
// background image.
constexpr double kLongTextWidth = 36;
// Passed as the HUD's y offset by the message that takes a font size.
constexpr double kMessageYOffset = -20;
// Seconds the offline message stays up in networkReachable.
constexpr double kOfflineMessageSeconds = 2;
const char* const kBarButtonBackground = "bar_button_background";
const char* const kBackImage = "home_screen_back";
const char* const kAlertButton = "知道了";

ui::Color titleShadowColor()
{
    // Shared by the navigation title's shadow and the shadow of the text bar items.
    return ui::Color::rgb(63 / 255.0, 13 / 255.0, 16 / 255.0);
}

ui::Size imageSize(const ui::ImageRef& image)
{
    // A missing image gives a zero size, so a button sized from it is 0 by 0.
    return image ? image->size() : ui::Size{};
}

// The HUD's spinner, as made by showMessageWithSpinner and showEmptySpinnner.
bool isSpinner(const ProgressHUD& hud)
{
    // The text messages use ProgressHUDMode::Text, so dismissSpinners leaves them alone.
    return hud.mode() == ProgressHUDMode::Indeterminate;
}

} // namespace

ZolViewController::ZolViewController() = default;

ZolViewController::ZolViewController(std::optional<std::string> nibName)
    : ui::ViewController(std::move(nibName))
{}

std::shared_ptr<ui::ViewController>
ZolViewController::controllerInstance(std::string_view className)
{
    // Null for a class name the registry does not know; a screen whose nib name is already set
    // keeps it.
    auto screen = ui::ClassRegistry::make<ui::ViewController>(className);
    // Made with its default constructor: the interface file of its name, when there is one, is
    // given before the view loads, as initWithNibName:bundle: would.
    if (screen && !screen->nibName() && ui::Nib::exists(className))
        screen->setNibName(std::string(className));
    return screen;
}

ui::ViewRef ZolViewController::navigationView() const
{
    auto navigation = navigationController();
    // Null outside a navigation controller, which makes the message and spinner methods that use
    // it show nothing.
    return navigation ? navigation->view() : nullptr;
}

// Life cycle.

void ZolViewController::didReceiveMemoryWarning()
{
    ui::ViewController::didReceiveMemoryWarning();
    ns::log("controller:%@  --> didReceiveMemoryWarning", className());
}

void ZolViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    paintNavigationBar();

    // A view loaded again, after an unload or a skin change, would otherwise get a second
    // background.
    if (m_background) {
        m_background->removeFromSuperview();
        m_background.reset();
    }
    // Without the "bg" image the 320 by viewHeight image is clear.
    const ui::ImageRef paper = zol::tImageNamed("bg");
    const ui::Size size{kBarBackgroundWidth, static_cast<double>(Utility::viewHeight())};
    auto background = std::make_shared<ui::ImageView>(
        zol::imageWithColor(paper ? ui::Color::pattern(paper) : ui::Color::clearColor(), size));
    background->setFrame(ui::Rect(ui::Point{}, size));
    auto skin = Skin::selected();
    // The height then becomes the skin's bgHeight, or 0 when no skin is selected, whatever the
    // image's own height.
    rz::setHeight(*background, skin ? skin->bgHeight() : 0);
    m_background = background;
    // Index 0 puts the background behind every other subview.
    view()->insertSubview(background, 0);
}

void ZolViewController::paintNavigationBar()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& bar = navigation->navigationBar();
    if (Utility::systemMajorVersion() < kModernSystem) {
        const ui::ImageRef toolbar = zol::tImageNamed("tool_bar");
        bar->setBackgroundImage(
            zol::imageWithColor(toolbar ? ui::Color::pattern(toolbar) : ui::Color::clearColor(),
                                ui::Size{kBarWidth, kOldBarHeight}),
            ui::BarMetrics::Default);
        return;
    }
    ui::Color fill = ui::Color::whiteColor();
    // With an empty resource prefix the bar is plain white; any other skin tiles "tool_bar_2".
    if (!Skin::selectedResourcePrefix().empty()) {
        const ui::ImageRef toolbar = zol::tImageNamed("tool_bar_2");
        fill = toolbar ? ui::Color::pattern(toolbar) : ui::Color::clearColor();
    }
    bar->setBackgroundImage(zol::imageWithColor(fill, ui::Size{kBarWidth, kBarHeight}),
                            ui::BarMetrics::Default);
    const ui::Rect frame = view()->frame();
    // Moves the bounds origin back to 0,0 and keeps the size.
    view()->setBounds(ui::Rect(0, 0, frame.size.width, frame.size.height));
    // The next layout pass moves the content below the bar again, also when a screen is loaded
    // once more on screen (a skin change), where nothing else would lay it out.
    view()->setNeedsLayout();
}

void ZolViewController::viewDidLayoutSubviews()
{
    // Runs at every layout pass, which the setNeedsLayout in paintNavigationBar requests.
    adjustBoundsForTopLayoutGuide(*this);
}

void ZolViewController::viewDidAppear(bool)
{
    // Below system 7 no status bar update is asked for.
    if (Utility::systemMajorVersion() >= kModernSystem)
        setNeedsStatusBarAppearanceUpdate();
}

// Navigation bar.

void ZolViewController::setNavigationTitle(std::string_view title)
{
    const ui::Font font = ui::Font::boldSystemFont(20);
    // The label is sized to the text in the same bold 20 font it is drawn in, so the label itself
    // does not cut the title.
    auto label = std::make_shared<ui::Label>(ui::Rect(ui::Point{}, cg::sizeWithFont(title, font)));
    label->setFont(font);
    label->setText(std::string(title));
    // Without a skin text colour the label keeps its default colour.
    if (auto skin = Skin::selected(); skin && skin->naviTextColor())
        label->setTextColor(*skin->naviTextColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setShadowColor(titleShadowColor());
    label->setShadowOffset(ui::Size{0, 0});
    navigationItem()->setTitleView(label);
}

void ZolViewController::setupBackBarButtonItem()
{
    // The back item calls backToPreScreen on the screen through the weak capture that
    // itemWithButton sets up.
    additions::addLeftBarButtonItem(
        *navigationItem(), barItemWithFrontImage(kBackImage, [](ZolViewController& screen) {
            screen.backToPreScreen();
        }));
}

std::shared_ptr<ui::BarButtonItem>
ZolViewController::itemWithButton(const std::shared_ptr<ui::Button>& button, Action action)
{
    // The screen is held weakly, so the button the bar shows does not keep the screen alive; a tap
    // after the screen is gone, or with an empty action, does nothing.
    std::weak_ptr<ZolViewController> screen =
        std::static_pointer_cast<ZolViewController>(sharedController());
    button->addTarget(
        screen,
        [screen, action = std::move(action)](ui::Control&) {
            if (auto locked = screen.lock(); locked && action)
                action(*locked);
        },
        ui::kControlEventTouchUpInside);
    return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<ui::BarButtonItem>
ZolViewController::barItemWithText(std::string_view text, std::string_view backgroundImage,
                                   Action action)
{
    std::string name(backgroundImage);
    // Example: a 40-wide text with "bar_button_background" loads "bar_button_background_long"; a
    // text under 36 wide keeps the plain name.
    if (Utility::getStringWidth(text) >= kLongTextWidth)
        name += "_long";
    if (text.empty())
        return barItemWithFrontImage(name, std::move(action));
    const ui::ImageRef image = zol::tImageNamed(name);
    // The button takes the background image's size, and the title is drawn over it.
    auto button = std::make_shared<ui::Button>(ui::Rect(ui::Point{}, imageSize(image)));
    button->setBackgroundImage(image, ui::kControlStateNormal);
    button->setTitle(std::string(text), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::boldSystemFont(12));
    button->setTitleShadowColor(titleShadowColor(), ui::kControlStateNormal);
    button->titleLabel()->setShadowOffset(ui::Size{0, 1});
    return itemWithButton(button, std::move(action));
}

std::shared_ptr<ui::BarButtonItem> ZolViewController::barItemWithText(std::string_view text,
                                                                      Action action)
{
    return barItemWithText(text, kBarButtonBackground, std::move(action));
}

std::shared_ptr<ui::BarButtonItem> ZolViewController::barItemWithImage(std::string_view imageName,
                                                                       Action action)
{
    // Loaded with ui::Image::named, where the other builders use zol::tImageNamed.
    const ui::ImageRef image = ui::Image::named(imageName);
    auto button = std::make_shared<ui::Button>(ui::Rect(ui::Point{}, imageSize(image)));
    button->setBackgroundImage(image, ui::kControlStateNormal);
    return itemWithButton(button, std::move(action));
}

std::shared_ptr<ui::BarButtonItem>
ZolViewController::barItemWithFrontImage(std::string_view imageName, Action action)
{
    return itemWithButton(frontImageButton(imageName), std::move(action));
}

std::shared_ptr<ui::Button> ZolViewController::frontImageButton(std::string_view imageName)
{
    // The background shows only while the button is highlighted; normally only the front image
    // shows, on a button sized to the background.
    const ui::ImageRef background = zol::tImageNamed(kBarButtonBackground);
    const ui::ImageRef front = zol::tImageNamed(imageName);
    auto button = std::make_shared<ui::Button>(ui::Rect(ui::Point{}, imageSize(background)));
    button->setImage(front, ui::kControlStateNormal);
    button->setImage(front, ui::kControlStateHighlighted);
    button->setBackgroundImage(background, ui::kControlStateHighlighted);
    return button;
}

std::shared_ptr<ui::BarButtonItem>
ZolViewController::barItemWithText(std::string_view text, Action action, const ui::Color& color)
{
    // A fixed 55 by 30 coloured button with rounded corners and no image.
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 55, 30));
    button->setBackgroundColor(color);
    button->layer()->setCornerRadius(3);
    button->setTitle(std::string(text), ui::kControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFont(Utility::fontWithPixel(16)));
    return itemWithButton(button, std::move(action));
}

// Messages and spinners.

void ZolViewController::showHUDWithMsg(std::string_view msg, std::string_view detail,
                                       double withDelay, ui::View* andView)
{
    if (!andView)
        return; // a HUD on no view shows nothing
    auto hud = ProgressHUD::showHUDAddedTo(*andView, true);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText(std::string(msg));
    hud->setDetailsLabelText(std::string(detail));
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, withDelay);
}

void ZolViewController::showMessage(std::string_view text, double withDelay)
{
    showMessage(text, withDelay, navigationView().get());
}

void ZolViewController::showMessage(std::string_view text, double withDelay, ui::View* andView)
{
    if (!andView)
        return;
    auto hud = ProgressHUD::showHUDAddedTo(*andView, true);
    hud->setMode(ProgressHUDMode::Text);
    // The main label has one line, cut at the HUD's widest content: a text wider than that
    // wraps in the details label instead, in the main label's font, so it is read whole.
    const double widest = andView->bounds().size.width - 4 * hud->margin();
    if (cg::sizeWithFont(text, hud->labelFont()).width > widest) {
        hud->setDetailsLabelFont(hud->labelFont());
        hud->setDetailsLabelText(std::string(text));
    } else {
        hud->setLabelText(std::string(text));
    }
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, withDelay);
}

void ZolViewController::showLongMessage(std::string_view text, double withDelay)
{
    showLongMessage(text, withDelay, navigationView().get());
}

void ZolViewController::showLongMessage(std::string_view text, double withDelay, ui::View* andView)
{
    // The main label is left empty and the whole text goes to the details label.
    showHUDWithMsg("", text, withDelay, andView);
}

void ZolViewController::showMessage(std::string_view text, double withDelay, ui::View* andView,
                                    int32_t withFontSize)
{
    if (!andView)
        return;
    auto hud = ProgressHUD::showHUDAddedTo(*andView, true);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("");
    // The main label is left empty and the HUD is shifted by kMessageYOffset; the text goes to the
    // details label.
    hud->setYOffset(kMessageYOffset);
    hud->setDetailsLabelText(std::string(text));
    // The text is shown in the details label, so the size the caller asks for goes there.
    hud->setDetailsLabelFont(ui::Font::systemFont(withFontSize));
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, withDelay);
}

namespace {

std::shared_ptr<ProgressHUD> showSpinner(ui::View* host, std::string_view text)
{
    // A null host gives null and shows no HUD.
    if (!host)
        return nullptr;
    // Built on the host and added by hand, then shown with animation; with an empty text no label
    // text is set.
    auto hud = std::make_shared<ProgressHUD>(*host);
    host->addSubview(hud);
    if (!text.empty())
        hud->setLabelText(std::string(text));
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    return hud;
}

// Spinners have no delay of their own: they go at once, out of the view tree.
void endSpinner(ProgressHUD& hud)
{
    hud.setRemoveFromSuperViewOnHide(true);
    // With removal on and no animation, the HUD leaves the view tree at once.
    hud.hide(false);
}

} // namespace

void ZolViewController::showMessageWithSpinner(std::string_view text)
{
    // The HUD is not returned; dismissSpinners or dismissHud end it.
    showSpinner(navigationView().get(), text);
}

std::shared_ptr<ProgressHUD> ZolViewController::showEmptySpinnner()
{
    ui::ViewRef host = navigationView();
    // Without a navigation controller the spinner goes on the screen's own view.
    return showSpinner(host ? host.get() : view().get(), "");
}

void ZolViewController::modifyHudMessage(std::string_view text)
{
    if (ui::ViewRef host = navigationView()) {
        // Only the topmost HUD on the navigation view is changed, and that may be a message rather
        // than the spinner.
        if (auto hud = ProgressHUD::HUDForView(*host))
            hud->setLabelText(std::string(text));
    }
}

void ZolViewController::dismissHud()
{
    // The navigation view is checked first; isViewLoaded keeps the screen's own view out of the
    // loop until it has loaded.
    for (const ui::ViewRef& host : {navigationView(), isViewLoaded() ? view() : nullptr}) {
        if (!host)
            continue;
        // The topmost HUD, whatever it shows, is hidden at once and stays in the view tree; a
        // timed message still goes away at the end of its own delay.
        if (auto top = ProgressHUD::HUDForView(*host))
            top->setHidden(true);
    }
    // A spinner under a message would otherwise stay up for good, so every spinner goes.
    dismissSpinners();
}

void ZolViewController::dismissSpinner(const std::shared_ptr<ProgressHUD>& spinner)
{
    // A spinner already out of the view tree is left alone, so a second call does nothing.
    if (spinner && spinner->superview())
        endSpinner(*spinner);
}

void ZolViewController::dismissSpinners()
{
    for (const ui::ViewRef& host : {navigationView(), isViewLoaded() ? view() : nullptr}) {
        if (!host)
            continue;
        // Every HUD on each host is checked, not only the top one; text messages are skipped.
        for (const auto& hud : ProgressHUD::allHUDsForView(*host)) {
            if (isSpinner(*hud))
                endSpinner(*hud);
        }
    }
}

void ZolViewController::enfrontHUD()
{
    // Here the screen's own view comes before the navigation view; on each host only the topmost
    // HUD is brought to the front.
    for (const ui::ViewRef& host : {isViewLoaded() ? view() : nullptr, navigationView()}) {
        if (!host)
            continue;
        if (auto hud = ProgressHUD::HUDForView(*host))
            host->bringSubviewToFront(hud.get());
    }
}

// Alert and gate.

void ZolViewController::alertWithMsg(std::string_view message)
{
    // The alert has an empty title, no delegate and one button titled localize(kAlertButton).
    auto alert = std::make_shared<ui::AlertView>("", std::string(message),
                                                 std::weak_ptr<ui::AlertViewDelegate>(),
                                                 zol::localize(kAlertButton));
    // A shown alert keeps itself alive until it has gone.
    alert->show();
}

void ZolViewController::networkReachable(const std::function<void()>& block,
                                         std::string_view orAlertWithMsg)
{
    // The block runs only when the network is reachable, and right away in this call; a null block
    // does nothing.
    if (Utility::networkReachable()) {
        if (block)
            block();
        return;
    }
    // Offline, the text is shown for 2 seconds in the navigation view's details label; without a
    // navigation controller nothing shows.
    showLongMessage(orAlertWithMsg, kOfflineMessageSeconds);
}
