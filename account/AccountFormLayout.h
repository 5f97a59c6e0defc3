#pragma once

// Small pieces the account tables share: where a row's field starts after its label, the field
// rows and the finish item of the change screens, how a change is sent, and how a change screen
// closes after a success. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "account/AccountRequests.h"
#include "framework/ZolViewController.h"

namespace ui {
class TableView;
class TableViewCell;
class TextField;
class TextFieldDelegate;
struct IndexPath;
} // namespace ui

namespace account {

/// The left edge of a row's field: the label's one-line width in the 18-point system font, and
/// 23 points.
double fieldLeftAfterLabel(const std::string& label);

/// A field of the password and phone change screens: after the label, 200 × 44, the
/// numbers-and-punctuation keyboard, the Done key, the app's blue text, the placeholder
/// (localized here), hidden entry when `secure`.
std::shared_ptr<ui::TextField> changeField(const std::string& label, std::string_view placeholder,
                                           bool secure,
                                           const std::weak_ptr<ui::TextFieldDelegate>& delegate);

/// The row's value-1 cell (reused under the screens' "MyCell") titled `title`, with `field` moved
/// into it, in the common row look.
std::shared_ptr<ui::TableViewCell> fieldRow(ui::TableView& tableView,
                                            const ui::IndexPath& indexPath,
                                            const std::string& title,
                                            const std::shared_ptr<ui::TextField>& field);

/// The skin's finish text on the "bar_button_confirm" background as the screen's right item.
void addFinishItem(ZolViewController& screen, ZolViewController::Action save);

/// Posts a change for the screen: its reply reaches `replied` while the screen lives; a failed
/// request closes the spinner and shows "联网失败，请检查网络设置".
void sendChange(const std::shared_ptr<ZolViewController>& screen, const Request& request,
                std::function<void(ZolViewController& screen, const ns::Value& body)> replied);

template <class Screen>
void sendChange(const std::shared_ptr<Screen>& screen, const Request& request,
                std::function<void(Screen& screen, const ns::Value& body)> replied)
{
    sendChange(std::static_pointer_cast<ZolViewController>(screen), request,
               [replied = std::move(replied)](ZolViewController& shown, const ns::Value& body) {
                   replied(static_cast<Screen&>(shown), body);
               });
}

/// "修改成功" for 2 s, then the screen pops.
void closeAfterChange(const std::shared_ptr<ZolViewController>& screen);

} // namespace account
