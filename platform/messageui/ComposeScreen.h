#pragma once

// The screen inside a composer: the recipients, the subject (mail only) and the body as the
// person sees them before sending, under a bar with Cancel and Send. The buttons tell the
// composer holding the screen through ComposeActions. Internal to the composers.

#include <optional>
#include <string>
#include <vector>

#include "uikit/ViewController.h"

namespace ui {
class Label;
}

namespace mf {

/// What a composer shows, and what its buttons do.
class ComposeActions {
public:
    struct Content {
        std::string title;
        std::vector<std::string> recipients;
        std::optional<std::string> subject;
        std::string body;
    };
    virtual ~ComposeActions() = default;
    virtual Content composeContent() const = 0;
    /// The person tapped Cancel.
    virtual void composeCancelled() = 0;
    /// The person tapped Send.
    virtual void composeSent() = 0;
};

class ComposeScreen : public ui::ViewController {
public:
    /// The margin and line height of the fields.
    static constexpr double kMargin = 10;
    static constexpr double kLineHeight = 30;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    /// Shows the composer's content again (after the app changed it).
    void refresh();

    std::string className() const override { return "MFComposeScreen"; }

private:
    ComposeActions* actions() const;

    std::shared_ptr<ui::Label> m_recipients;
    std::shared_ptr<ui::Label> m_subject;
    std::shared_ptr<ui::Label> m_body;
    std::shared_ptr<ui::View> m_recipientsRule;
    std::shared_ptr<ui::View> m_subjectRule;
};

} // namespace mf
