#include "framework/UIButton+Extensions.h"

#include <map>
#include <memory>

#include "foundation/MainThread.h"
#include "uikit/Button.h"

namespace extensions {

namespace {

// Keyed by the button's ownership, not its address: a new button made where a dead one was
// never inherits its insets, and an entry does not keep its button alive.
using ButtonKey = std::weak_ptr<const ui::Responder>;
using InsetsByButton = std::map<ButtonKey, ui::EdgeInsets, std::owner_less<ButtonKey>>;

InsetsByButton& storedInsets()
{
    static InsetsByButton insets;
    return insets;
}

std::optional<bool> insetHitTest(const ui::Button& button, ui::Point point, const ui::Event*)
{
    const ui::EdgeInsets insets = hitTestEdgeInsets(button);
    if (insets.isZero() || !button.isEnabled() || button.isHidden())
        return std::nullopt;
    const ui::Rect bounds = button.bounds();
    const ui::Rect area(bounds.origin.x + insets.left, bounds.origin.y + insets.top,
                        bounds.size.width - insets.left - insets.right,
                        bounds.size.height - insets.top - insets.bottom);
    return area.contains(point);
}

// Every button consults the hook; it is installed with the first insets stored.
void installHitTest()
{
    static bool installed = false;
    if (!installed) {
        ui::Button::setPointInsideOverride(insetHitTest);
        installed = true;
    }
}

} // namespace

void setHitTestEdgeInsets(ui::Button& button, const ui::EdgeInsets& insets)
{
    ns::assertMainThread();
    ButtonKey key = button.weak_from_this();
    if (key.expired())
        return; // a button that no shared pointer holds has no identity to keep insets by
    installHitTest();
    InsetsByButton& stored = storedInsets();
    std::erase_if(stored, [](const auto& entry) { return entry.first.expired(); });
    stored[key] = insets;
}

ui::EdgeInsets hitTestEdgeInsets(const ui::Button& button)
{
    const InsetsByButton& stored = storedInsets();
    auto found = stored.find(button.weak_from_this());
    return found == stored.end() ? ui::EdgeInsets{} : found->second;
}

} // namespace extensions
