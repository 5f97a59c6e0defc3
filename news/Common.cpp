#include "news/Common.h"

#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace {

// Each test starts with the settings unset, as a new process does.
[[maybe_unused]] const bool kResetRegistered =
    (ns::testing::registerPerTestReset([] {
         Common::shareInstance()->setToken(std::nullopt);
         Common::shareInstance()->setWebUrl(std::nullopt);
     }),
     true);

} // namespace

const std::shared_ptr<Common>& Common::shareInstance()
{
    static ns::NoDestructor<std::shared_ptr<Common>> instance(std::make_shared<Common>());
    return *instance;
}
