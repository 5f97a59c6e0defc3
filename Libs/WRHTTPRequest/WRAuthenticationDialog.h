#pragma once

// WRAuthenticationDialog is the request library's login form: a modal screen, presented from an
// invisible controller on the application's first window, where the user types a user name and
// password (and a domain for NTLM) for a server or a proxy that challenged a request nothing else
// could answer. One dialog shows at a time; requests that need one meanwhile wait in a list, and
// one answer (Login or Cancel) serves every waiting request for the same server and realm. Main
// thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Libs/WRHTTPRequest/WRAutorotatingViewController.h"
#include "foundation/NotificationCenter.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableView.h"

class WRHTTPRequest;

namespace ns {
class Notification;
}

namespace ui {
class NavigationBar;
class NavigationItem;
class TextField;
} // namespace ui

class WRAuthenticationDialog : public WRAutorotatingViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
    UI_CLASS(WRAuthenticationDialog)

    /// What the dialog asks for.
    enum Type { ServerCredentials = 0, ProxyCredentials = 1 };

    /// Shows a dialog for `request` (a proxy one when the proxy asked), or lists the request
    /// while another dialog is on screen.
    static void
    presentAuthenticationDialogForRequest(const std::shared_ptr<WRHTTPRequest>& request);
    /// Takes the current dialog off screen (animated).
    static void dismissCurrentDialog();
    /// Forgets a request that no longer waits for an answer (it was cancelled): it leaves the
    /// pending list, and a dialog showing for it goes away without answering anyone.
    static void withdrawRequest(const std::shared_ptr<WRHTTPRequest>& request);
    /// The dialog on screen, or none.
    static std::shared_ptr<WRAuthenticationDialog> currentDialog();
    /// The requests waiting for a dialog, in order.
    static std::vector<std::shared_ptr<WRHTTPRequest>> pendingRequests();

    /// A dialog that observes the keyboard and, on a phone, the device's orientation.
    static std::shared_ptr<WRAuthenticationDialog> make();
    WRAuthenticationDialog();
    ~WRAuthenticationDialog() override;

    const std::shared_ptr<WRHTTPRequest>& request() const { return m_request; }
    void setRequest(std::shared_ptr<WRHTTPRequest> request) { m_request = std::move(request); }
    Type type() const { return m_type; }
    void setType(Type type) { m_type = type; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<ui::NavigationBar>& navigationBar() const { return m_navigationBar; }
    /// The invisible controller the dialog is presented from (made on first use).
    std::shared_ptr<WRAutorotatingViewController> presentingController();
    bool didEnableRotationNotifications() const { return m_didEnableRotationNotifications; }

    /// Builds the form and presents it.
    void show();
    /// The prompt (in portrait only) and the layout of the bar and the form.
    void showTitle();
    /// The current dialog goes through dismissCurrentDialog(); another asks its presenter.
    void dismiss();

    std::shared_ptr<ui::TextField> usernameField() const { return textFieldInRow(0, 0); }
    std::shared_ptr<ui::TextField> passwordField() const { return textFieldInRow(1, 0); }
    std::shared_ptr<ui::TextField> domainField() const { return textFieldInRow(0, 1); }

    /// The requests one answer serves: the waiting ones for the same server, port, realm and
    /// kind of challenge, then the dialog's own.
    std::vector<std::shared_ptr<WRHTTPRequest>> requestsRequiringTheseCredentials() const;
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();

    void keyboardWillShow(const ns::Notification& notification);
    void orientationChanged(const ns::Notification& notification);

    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& path) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& tableView,
                                                       int section) override;
    std::optional<std::string> titleForFooterInSection(ui::TableView& tableView,
                                                       int section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, int section) override;

private:
    std::shared_ptr<ui::TextField> textFieldInRow(int row, int section) const;
    /// The scheme the form is for: the proxy's or the server's.
    std::optional<std::string> scheme() const;
    static void presentNextDialog();

    std::shared_ptr<WRHTTPRequest> m_request;
    Type m_type = ServerCredentials;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::NavigationBar> m_navigationBar;
    std::shared_ptr<ui::NavigationItem> m_navigationItem;
    std::shared_ptr<WRAutorotatingViewController> m_presentingController;
    bool m_didEnableRotationNotifications = false;
    std::optional<ns::NotificationCenter::ObserverToken> m_keyboardObserver;
    std::optional<ns::NotificationCenter::ObserverToken> m_orientationObserver;
};
