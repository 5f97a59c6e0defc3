#include "home/UserGuideService.h"

#include "core/Utility.h"
#include "foundation/Value.h"

namespace {

// The guide comes back after the first and the second update only.
constexpr int64_t kGuideUpdates = 3;

} // namespace

void UserGuideService::incurUpdateCountAndCheckIfResetModifyCover()
{
    const int64_t count = Utility::getUD(kTotalUpdateCountKey).integerValue() + 1;
    Utility::setUD(kTotalUpdateCountKey, count);
    if (count < kGuideUpdates)
        Utility::setUD(kModifyCoverShownKey, ns::Value());
}

void UserGuideService::resetHistoryLogCovers()
{
    Utility::setUD(kEditGuideShownKey, ns::Value());
}
