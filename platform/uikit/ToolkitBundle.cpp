#include "uikit/ToolkitBundle.h"

#include "foundation/Bundle.h"
#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"

namespace ui {

namespace {

struct BundleSlot {
    std::optional<std::string> path;
    // The bundle of the path in force, kept so that its string tables are read once.
    std::shared_ptr<ns::Bundle> bundle;
    bool looked = false;
};

BundleSlot& slot()
{
    static BundleSlot current;
    return current;
}

[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { slot() = BundleSlot{}; }), true);

} // namespace

std::shared_ptr<ns::Bundle> toolkitBundle()
{
    ns::assertMainThread();
    BundleSlot& current = slot();
    if (!current.looked) {
        current.bundle =
            ns::Bundle::bundleWithPath(current.path.value_or(QUORVANE_TOOLKIT_BUNDLE_DIR));
        current.looked = true;
    }
    return current.bundle;
}

void setToolkitBundlePath(std::optional<std::string> path)
{
    ns::assertMainThread();
    slot() = BundleSlot{std::move(path), nullptr, false};
}

} // namespace ui
