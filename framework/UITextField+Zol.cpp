/*
 * Returns a text field's current text after zol::trim; the field itself is untouched.
 */
#include "framework/UITextField+Zol.h"

#include "core/NSString+Zol.h"
#include "uikit/TextField.h"

namespace zol {

std::string trimText(const ui::TextField& field)
{
    return trim(field.text());
}

} // namespace zol
