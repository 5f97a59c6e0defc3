#include "framework/TabbarHomeScreen.h"

#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"

namespace {

TabbarHomeScreen::Provider& provider()
{
    static TabbarHomeScreen::Provider registered;
    return registered;
}

// Each test starts without a home screen, as the app does before its launch registers one.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { provider() = nullptr; }), true);

} // namespace

void TabbarHomeScreen::setProvider(Provider newProvider)
{
    ns::assertMainThread();
    provider() = std::move(newProvider);
}

std::shared_ptr<TabbarHomeScreen> TabbarHomeScreen::current()
{
    ns::assertMainThread();
    return provider() ? provider()() : nullptr;
}
