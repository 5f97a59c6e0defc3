#include "settings/AppStorePage.h"

#include "core/Utility.h"
#include "uikit/Application.h"

namespace settings {

namespace {

// The store app opens its pages from this system version on.
constexpr int kStoreAppSystemVersion = 7;

} // namespace

void openStorePage()
{
    const bool storeApp = Utility::systemMajorVersion() >= kStoreAppSystemVersion;
    ui::Application::sharedApplication()->openURL(storeApp ? kStoreAppURL : kStoreReviewURL);
}

} // namespace settings
