#pragma once

// A text field's text as the forms read it. Main thread only.

#include <string>

namespace ui {
class TextField;
} // namespace ui

namespace zol {

/// The field's text without its leading and trailing blanks (zol::trim).
std::string trimText(const ui::TextField& field);

} // namespace zol
