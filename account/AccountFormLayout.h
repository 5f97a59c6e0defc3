#pragma once

// Small pieces the account tables share: where a row's field starts after its label, the field
// of the change screens, and how a change screen closes after a success. Main thread only.

#include <memory>
#include <string>
#include <string_view>

class ZolViewController;

namespace ui {
class TextField;
class TextFieldDelegate;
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

/// "修改成功" for 2 s, then the screen pops.
void closeAfterChange(const std::shared_ptr<ZolViewController>& screen);

} // namespace account
