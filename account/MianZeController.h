#pragma once

// The disclaimer page: the bundle's "mianze.html" of the user's language in a web view, opened
// from the questionnaire and from the registration screen of the home screen. Built from the
// interface file "MianZeController" (controllerInstance). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "framework/ZolViewController.h"

namespace ui {
class WebView;
} // namespace ui

class MianZeController : public ZolViewController {
    UI_CLASS(MianZeController)

    static constexpr const char* kNibName = "MianZeController";

    MianZeController();
    explicit MianZeController(std::optional<std::string> nibName);

    /// The page, title "免责声明", the back item, the log line.
    void viewDidLoad() override;
    /// Both pop the page, animated.
    void backToPreScreen() override;
    void close();

    /// From the interface file.
    std::shared_ptr<ui::WebView> webview() const { return m_webview.lock(); }
    void setWebview(std::weak_ptr<ui::WebView> webview) { m_webview = std::move(webview); }

private:
    std::weak_ptr<ui::WebView> m_webview;
};
