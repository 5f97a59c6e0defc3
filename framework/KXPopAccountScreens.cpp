#include "framework/KXPopAccountScreens.h"

#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"

namespace {

std::shared_ptr<KXPopAccountScreens>& registered()
{
    static std::shared_ptr<KXPopAccountScreens> screens;
    return screens;
}

// Each test starts without account screens, as the app does before its start-up registers them.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { registered().reset(); }), true);

} // namespace

void KXPopAccountScreens::setShared(std::shared_ptr<KXPopAccountScreens> screens)
{
    ns::assertMainThread();
    registered() = std::move(screens);
}

std::shared_ptr<KXPopAccountScreens> KXPopAccountScreens::shared()
{
    ns::assertMainThread();
    return registered();
}
