/*
 * Runs the login dialogs for HTTP requests that a server or proxy challenged, one dialog at a
 * time. A single static DialogState holds the dialog on screen and a first-in, first-out list of
 * requests waiting for one. presentAuthenticationDialogForRequest either shows a dialog or queues
 * the request; viewDidDisappear clears the current slot and schedules presentNextDialog to take
 * the next live request. The form is a grouped table: user and password rows, plus a domain
 * section for NTLM. Login or Cancel applies to each queued request matched by
 * requestsRequiringTheseCredentials and removes it from the queue before dismissing.
 */
#include "Libs/WRHTTPRequest/WRAuthenticationDialog.h"

#include <algorithm>
#include <numbers>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "foundation/Notification.h"
#include "foundation/Perform.h"
#include "uikit/Application.h"
#include "uikit/BarButtonItem.h"
#include "uikit/Device.h"
#include "uikit/GeometryValue.h"
#include "uikit/Keyboard.h"
#include "uikit/NavigationBar.h"
#include "uikit/NavigationItem.h"
#include "uikit/Screen.h"
#include "uikit/TextField.h"
#include "uikit/Window.h"

namespace {

// The dialog on screen and the requests waiting for one (main thread only).
struct DialogState {
    // Set only when a dialog is shown, and emptied in viewDidDisappear; while it is set, new
    // requests queue.
    std::shared_ptr<WRAuthenticationDialog> current;
    // Kept in arrival order; presentNextDialog takes from the front.
    std::vector<std::shared_ptr<WRHTTPRequest>> pending;
};

DialogState& dialogs()
{
    // A function-local static, built on first use and shared by every dialog.
    static DialogState state;
    return state;
}

bool isPhone()
{
    auto idiom = ui::Device::currentDevice()->userInterfaceIdiom();
    // The unspecified idiom counts as a phone, so it also gets orientation handling and keyboard
    // insets.
    return idiom == ui::UserInterfaceIdiom::Phone || idiom == ui::UserInterfaceIdiom::Unspecified;
}

bool isPad()
{
    return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// Inset of a field from its cell's edges.
constexpr double kFieldInset = 10;
// Height of the first section's header: 30 on phones, 54 on pads. Footers are 30 and rotation
// takes 0.3 s.
constexpr double kHeaderHeight = 30;
constexpr double kPadHeaderHeight = 54;
constexpr double kFooterHeight = 30;
constexpr double kRotationDuration = 0.3;

} // namespace

// MARK: Presenting

void WRAuthenticationDialog::presentAuthenticationDialogForRequest(
    const std::shared_ptr<WRHTTPRequest>& request)
{
    // A request cancelled before its turn came waits for nobody.
    if (request->isCancelled() || request->isFinished())
        return;
    // While a dialog is on screen, the request only joins the queue; it is presented later by
    // presentNextDialog.
    auto& state = dialogs();
    if (state.current) {
        state.pending.push_back(request);
        return;
    }
    auto dialog = make();
    dialog->setRequest(request);
    // Only the value 2 selects the proxy form; any other value gives the server form.
    dialog->setType(request->authenticationNeeded() == 2 ? ProxyCredentials : ServerCredentials);
    // The slot is claimed before show(), so any request that arrives during presentation queues
    // behind this one.
    state.current = dialog;
    dialog->show();
}

void WRAuthenticationDialog::dismissCurrentDialog()
{
    auto current = dialogs().current;
    if (!current)
        return;
    // The presenting controller is tried first, then the parent; if neither exists, nothing
    // happens. The current slot stays set until viewDidDisappear.
    auto presenter = current->presentingViewController();
    if (!presenter)
        presenter = current->parentViewController();
    if (presenter)
        presenter->dismissViewControllerAnimated(true);
}

void WRAuthenticationDialog::withdrawRequest(const std::shared_ptr<WRHTTPRequest>& request)
{
    auto& state = dialogs();
    // Every copy of the request leaves the queue.
    std::erase(state.pending, request);
    // When the dialog on screen belongs to the withdrawn request, it closes with no answer, and
    // its disappearance moves the queue on.
    if (state.current && state.current->request() == request)
        dismissCurrentDialog();
}

std::shared_ptr<WRAuthenticationDialog> WRAuthenticationDialog::currentDialog()
{
    return dialogs().current;
}

std::vector<std::shared_ptr<WRHTTPRequest>> WRAuthenticationDialog::pendingRequests()
{
    // Returns a copy, so the caller cannot change the queue through it.
    return dialogs().pending;
}

void WRAuthenticationDialog::presentNextDialog()
{
    auto& state = dialogs();
    // A waiting request that has ended meanwhile is passed over for the next one.
    while (!state.current && !state.pending.empty()) {
        // presentAuthenticationDialogForRequest leaves the slot empty for a cancelled or finished
        // request, so the loop continues. With a queue of [finished A, live B], A is dropped and B
        // is shown.
        auto next = state.pending.front();
        state.pending.erase(state.pending.begin());
        presentAuthenticationDialogForRequest(next);
    }
}

// MARK: Making and ending

std::shared_ptr<WRAuthenticationDialog> WRAuthenticationDialog::make()
{
    auto dialog = std::make_shared<WRAuthenticationDialog>();
    // The observers capture a weak pointer, so they do not keep the dialog alive; the destructor
    // removes them.
    std::weak_ptr<WRAuthenticationDialog> weak = dialog;
    auto& center = ns::NotificationCenter::defaultCenter();
    dialog->m_keyboardObserver = center.addObserver(ui::kKeyboardWillShowNotification, nullptr,
                                                    [weak](const ns::Notification& notification) {
                                                        if (auto self = weak.lock())
                                                            self->keyboardWillShow(notification);
                                                    });
    if (isPhone()) {
        auto device = ui::Device::currentDevice();
        // Device orientation notifications are turned on only if nothing else has done so, and
        // that is recorded so the destructor turns them off in that case only.
        if (!device->isGeneratingDeviceOrientationNotifications()) {
            device->beginGeneratingDeviceOrientationNotifications();
            dialog->m_didEnableRotationNotifications = true;
        }
        dialog->m_orientationObserver =
            center.addObserver(ui::kDeviceOrientationDidChangeNotification, nullptr,
                               [weak](const ns::Notification& notification) {
                                   if (auto self = weak.lock())
                                       self->orientationChanged(notification);
                               });
    }
    return dialog;
}

WRAuthenticationDialog::WRAuthenticationDialog() : WRAutorotatingViewController() {}

WRAuthenticationDialog::~WRAuthenticationDialog()
{
    // Undoes what make() and presentingController() set up: the observers, the orientation
    // notifications it started, and the hidden presenter's view in the window.
    auto& center = ns::NotificationCenter::defaultCenter();
    if (m_keyboardObserver)
        center.removeObserver(*m_keyboardObserver);
    if (m_orientationObserver)
        center.removeObserver(*m_orientationObserver);
    if (m_didEnableRotationNotifications)
        ui::Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
    if (m_presentingController && m_presentingController->isViewLoaded())
        m_presentingController->view()->removeFromSuperview();
}

std::shared_ptr<WRAutorotatingViewController> WRAuthenticationDialog::presentingController()
{
    // Built lazily as a zero-size, non-interactive view on the application's first window; without
    // a window, the view is not attached.
    if (!m_presentingController) {
        m_presentingController = std::make_shared<WRAutorotatingViewController>();
        auto windows = ui::Application::sharedApplication()->windows();
        auto view = m_presentingController->view();
        view->setFrame(ui::Rect());
        view->setUserInteractionEnabled(false);
        if (!windows.empty())
            windows.front()->addSubview(view);
    }
    return m_presentingController;
}

void WRAuthenticationDialog::dismiss()
{
    // The current dialog closes through the shared path, so both ways of closing behave alike.
    if (dialogs().current.get() == this) {
        dismissCurrentDialog();
        return;
    }
    auto presenter = presentingViewController();
    if (!presenter)
        presenter = parentViewController();
    if (presenter)
        presenter->dismissViewControllerAnimated(true);
}

void WRAuthenticationDialog::viewDidDisappear(bool animated)
{
    WRAutorotatingViewController::viewDidDisappear(animated);
    auto& state = dialogs();
    if (state.current.get() == this) {
        // Released once this call has returned: the platform is still using the dialog.
        auto keep = std::move(state.current);
        // The lambda holds the last reference until the zero-delay callback runs; meanwhile the
        // slot is already empty for the presentNextDialog scheduled below.
        ns::performAfterDelay(0, [keep] {});
    }
    // Deferred rather than called here, and run even when this dialog was not the current one, so
    // the queue still advances.
    ns::performAfterDelay(0, [] { presentNextDialog(); });
}

// MARK: The form

void WRAuthenticationDialog::show()
{
    auto root = view();
    // Iterates over a copy, because removing subviews changes the live list; show() rebuilds the
    // whole form each time.
    for (auto subview : std::vector(root->subviews()))
        subview->removeFromSuperview();

    m_navigationBar = std::make_shared<ui::NavigationBar>();
    m_navigationBar->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    m_navigationItem = std::make_shared<ui::NavigationItem>();
    m_navigationBar->setItems({m_navigationItem});
    root->addSubview(m_navigationBar);

    std::weak_ptr<WRAuthenticationDialog> weak =
        std::static_pointer_cast<WRAuthenticationDialog>(sharedController());
    auto url = m_request->url();
    // An empty string when the URL or its host is missing.
    std::string host = url && url->host() ? *url->host() : std::string();
    // A proxy that challenged without one being set (a server answering 407 itself) is named
    // by the URL's host rather than left untitled.
    std::string proxyHost = m_request->proxyHost();
    // The proxy form shows the proxy host when one is set; otherwise, and for the server form, the
    // URL's host.
    m_navigationItem->setTitle(m_type == ProxyCredentials && !proxyHost.empty() ? proxyHost : host);
    m_navigationItem->setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [weak](auto&) {
            if (auto self = weak.lock())
                self->cancelAuthenticationFromDialog();
        }));
    m_navigationItem->setRightBarButtonItem(
        ui::BarButtonItem::withTitle("Login", ui::BarButtonItemStyle::Done, [weak](auto&) {
            if (auto self = weak.lock())
                self->loginWithCredentialsFromDialog();
        }));

    m_tableView = std::make_shared<ui::TableView>(ui::Rect(), ui::TableViewStyle::Grouped);
    m_tableView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth |
                                     ui::kAutoresizingFlexibleHeight);
    m_tableView->setDelegate(weak);
    m_tableView->setDataSource(weak);
    root->addSubview(m_tableView);
    showTitle();
    // The data is reloaded before the user-name field is looked up, since that field lives in a
    // table cell.
    m_tableView->reloadData();
    if (auto field = usernameField())
        field->becomeFirstResponder();

    if (isPad())
        setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // On a pad the form is shown as a sheet; on other devices the default style is used.
    presentingController()->presentViewController(sharedController(), true);
}

void WRAuthenticationDialog::showTitle()
{
    if (!m_navigationBar || !m_navigationItem)
        return;
    auto orientation = ui::Device::currentDevice()->orientation();
    // The prompt is shown only when the device is upright or upside down; any other orientation
    // clears it.
    bool portrait = orientation == ui::DeviceOrientation::Portrait ||
                    orientation == ui::DeviceOrientation::PortraitUpsideDown;
    if (portrait)
        m_navigationItem->setPrompt(m_type == ProxyCredentials
                                        ? "Login to this secure proxy server."
                                        : "Login to this secure server.");
    else
        m_navigationItem->setPrompt("");
    auto root = view();
    ui::Rect bounds = root->bounds();
    m_navigationBar->sizeToFit();
    ui::Rect bar = m_navigationBar->frame();
    // The bar runs across the top at its fitted height, and the table fills the rest of the view
    // below it.
    m_navigationBar->setFrame(ui::Rect(bounds.origin.x, 0, bounds.size.width, bar.size.height));
    if (m_tableView)
        m_tableView->setFrame(ui::Rect(bounds.origin.x, bar.size.height, bounds.size.width,
                                       bounds.size.height - bar.size.height));
}

std::optional<std::string> WRAuthenticationDialog::scheme() const
{
    if (!m_request)
        return std::nullopt;
    return m_type == ProxyCredentials ? m_request->proxyAuthenticationScheme()
                                      : m_request->authenticationScheme();
}

int WRAuthenticationDialog::numberOfSectionsInTableView(ui::TableView&)
{
    // NTLM adds a second section for the domain; every other scheme, or none, gives one section.
    return scheme() == cf::kHTTPAuthenticationSchemeNTLM ? 2 : 1;
}

int WRAuthenticationDialog::numberOfRowsInSection(ui::TableView&, int section)
{
    // Section 0 holds the user and password rows; any other section has one domain row.
    return section == 0 ? 2 : 1;
}

std::shared_ptr<ui::TableViewCell>
WRAuthenticationDialog::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path)
{
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    ui::Rect bounds = cell->bounds();
    auto field = std::make_shared<ui::TextField>(
        ui::Rect(bounds.origin.x + kFieldInset, bounds.origin.y + kFieldInset,
                 bounds.size.width - 2 * kFieldInset, bounds.size.height - 2 * kFieldInset));
    field->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    // The row-to-field mapping must match usernameField(), passwordField() and domainField(),
    // which look fields up by the same positions.
    if (path.section == 0 && path.row == 0) {
        field->setPlaceholder("User");
    } else if (path.section == 0) {
        field->setPlaceholder("Password");
        field->setSecureTextEntry(true);
    } else {
        field->setPlaceholder("Domain");
    }
    cell->contentView()->addSubview(field);
    return cell;
}

std::optional<std::string> WRAuthenticationDialog::titleForHeaderInSection(ui::TableView&,
                                                                           int section)
{
    if (section != 0 || !m_request)
        return std::nullopt;
    // The realm appears as the header of the first section only.
    return m_request->authenticationRealm();
}

std::optional<std::string> WRAuthenticationDialog::titleForFooterInSection(ui::TableView& table,
                                                                           int section)
{
    // The footer appears only under the last section: section 0 without NTLM, section 1 with it.
    if (section != numberOfSectionsInTableView(table) - 1 || !m_request)
        return std::nullopt;
    // A proxy hears its credentials before any TLS starts: Basic to a proxy is always in the
    // clear.
    auto url = m_request->url();
    // Basic counts as in the clear for a proxy, or for a server reached without https. Basic to an
    // https server, and every other scheme, counts as secure.
    if (scheme() == cf::kHTTPAuthenticationSchemeBasic &&
        (m_type == ProxyCredentials || !url || url->scheme() != "https"))
        return "Password will be sent in the clear.";
    return "Password will be sent securely.";
}

std::optional<double> WRAuthenticationDialog::heightForHeaderInSection(ui::TableView&, int section)
{
    if (section != 0)
        return 0;
    // Sections other than the first get a zero header height.
    return isPad() ? kPadHeaderHeight : kHeaderHeight;
}

std::optional<double> WRAuthenticationDialog::heightForFooterInSection(ui::TableView& table,
                                                                       int section)
{
    return section == numberOfSectionsInTableView(table) - 1 ? kFooterHeight : 0;
}

std::shared_ptr<ui::TextField> WRAuthenticationDialog::textFieldInRow(int row, int section) const
{
    if (!m_tableView)
        return nullptr;
    // Yields nothing when the table has no cell at that position.
    auto cell = m_tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    if (!cell)
        return nullptr;
    // The content view holds the cell's own labels too: the field is the one added to it.
    for (const auto& subview : cell->contentView()->subviews()) {
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(subview))
            return field;
    }
    return nullptr;
}

// MARK: Answers

std::vector<std::shared_ptr<WRHTTPRequest>>
WRAuthenticationDialog::requestsRequiringTheseCredentials() const
{
    std::vector<std::shared_ptr<WRHTTPRequest>> requests;
    if (!m_request)
        return requests;
    auto url = m_request->url();
    auto realm = m_request->authenticationRealm();
    for (const auto& waiting : dialogs().pending) {
        auto other = waiting->url();
        // Requests without a URL, or with a different kind of challenge, never share the answer.
        if (!url || !other || waiting->authenticationNeeded() != m_request->authenticationNeeded())
            continue;
        if (other->host() != url->host() || other->scheme() != url->scheme())
            continue;
        // Ports must match exactly. When this dialog's URL has no port, only waiting URLs that
        // also have no port match; an explicit :443 does not match an omitted one.
        if (url->port() ? other->port() != url->port() : other->port().has_value())
            continue;
        if (waiting->authenticationRealm() != realm)
            continue;
        requests.push_back(waiting);
    }
    // The dialog's own request always comes last, whether or not any queued request matched.
    requests.push_back(m_request);
    return requests;
}

void WRAuthenticationDialog::loginWithCredentialsFromDialog()
{
    // Holds a strong reference to the dialog for the whole loop and the dismiss() call.
    auto keep = std::static_pointer_cast<WRAuthenticationDialog>(sharedController());
    auto user = usernameField();
    auto password = passwordField();
    auto domain = domainField();
    // The domain is applied only for NTLM; other schemes set only the user name and password.
    const bool ntlm = scheme() == cf::kHTTPAuthenticationSchemeNTLM;
    auto& pending = dialogs().pending;
    for (const auto& request : requestsRequiringTheseCredentials()) {
        // A missing field gives an empty string.
        std::string userText = user ? user->text() : std::string();
        std::string passwordText = password ? password->text() : std::string();
        if (m_type == ProxyCredentials) {
            request->setProxyUsername(userText);
            request->setProxyPassword(passwordText);
            if (ntlm)
                request->setProxyDomain(domain ? domain->text() : std::string());
        } else {
            request->setUsername(userText);
            request->setPassword(passwordText);
            if (ntlm)
                request->setDomain(domain ? domain->text() : std::string());
        }
        // Each request is retried with the credentials and then removed from the queue, so it
        // never gets a dialog of its own.
        request->retryUsingSuppliedCredentials();
        std::erase(pending, request);
    }
    dismiss();
}

void WRAuthenticationDialog::cancelAuthenticationFromDialog()
{
    auto keep = std::static_pointer_cast<WRAuthenticationDialog>(sharedController());
    auto& pending = dialogs().pending;
    for (const auto& request : requestsRequiringTheseCredentials()) {
        // Each matched request, this dialog's own included, has its challenge cancelled and leaves
        // the queue.
        request->cancelAuthentication();
        std::erase(pending, request);
    }
    dismiss();
}

// MARK: Keyboard and rotation

void WRAuthenticationDialog::keyboardWillShow(const ns::Notification& notification)
{
    // Acts only on a phone with a built table and notification info that carries the keyboard's
    // end frame.
    if (!isPhone() || !m_tableView || !notification.userInfo())
        return;
    const auto& info = *notification.userInfo();
    if (!info.contains(ui::kKeyboardFrameEndUserInfoKey))
        return;
    double height =
        ui::GeometryValue::rectValue(info[ui::kKeyboardFrameEndUserInfoKey]).size.height;
    auto insets = m_tableView->contentInset();
    // The bottom content inset and scroll-indicator inset are set to the keyboard's height, so the
    // form can scroll clear of the keyboard.
    insets.bottom = height;
    m_tableView->setContentInset(insets);
    auto indicators = m_tableView->scrollIndicatorInsets();
    indicators.bottom = height;
    m_tableView->setScrollIndicatorInsets(indicators);
}

void WRAuthenticationDialog::orientationChanged(const ns::Notification&)
{
    showTitle();
    // Upside down rotates by π, landscape left by π/2 and landscape right by −π/2; any other
    // orientation gives 0 and keeps portrait sizes.
    auto orientation = ui::Application::sharedApplication()->statusBarOrientation();
    double angle = 0;
    bool landscape = false;
    switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown: angle = std::numbers::pi; break;
    case ui::InterfaceOrientation::LandscapeLeft:
        angle = std::numbers::pi / 2;
        landscape = true;
        break;
    case ui::InterfaceOrientation::LandscapeRight:
        angle = -std::numbers::pi / 2;
        landscape = true;
        break;
    default: break;
    }
    ui::Rect frame = ui::Screen::mainScreen()->applicationFrame();
    auto root = view();
    // The transform is saved and cleared while the frame is set, then restored, so the new size
    // applies to the unrotated view.
    ui::AffineTransform kept = root->layer()->affineTransform();
    root->layer()->setAffineTransform(ui::AffineTransform::identity());
    // Landscape swaps the application frame's sides: a 320×460 frame becomes a 460×320 view.
    root->setFrame(landscape ? ui::Rect(0, 0, frame.size.height, frame.size.width)
                             : ui::Rect(0, 0, frame.size.width, frame.size.height));
    root->layer()->setAffineTransform(kept);
    std::weak_ptr<ui::View> weakView = root;
    // The animation holds the view weakly. It rotates the view by the chosen angle and moves its
    // origin to the application frame's origin.
    ui::View::animateWithDuration(kRotationDuration, [weakView, angle, frame] {
        auto view = weakView.lock();
        if (!view)
            return;
        view->layer()->setAffineTransform(ui::AffineTransform::makeRotation(angle));
        ui::Rect moved = view->frame();
        moved.origin = frame.origin;
        view->setFrame(moved);
    });
}
