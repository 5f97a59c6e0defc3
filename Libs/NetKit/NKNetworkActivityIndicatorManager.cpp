/*
 * Counts running request operations from their start and finish notifications and drives the
 * platform network activity indicator from that count. Each change to the count happens under the
 * count mutex on any thread. Each change is followed by
 * updateNetworkActivityIndicatorVisibilityDelayed, which captures whether the count is above zero
 * and posts that decision to the main thread. There, applyVisibility either shows the indicator at
 * once or restarts a one-shot hide timer that reads the count again when it fires. Managers are
 * built only through make(), because startObserving needs an owning shared_ptr for
 * shared_from_this.
 */
#include "Libs/NetKit/NKNetworkActivityIndicatorManager.h"

#include <algorithm>

#include "Libs/NetKit/NKURLConnectionOperation.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Perform.h"
#include "foundation/RunLoop.h"
#include "foundation/TestHooks.h"
#include "foundation/Timer.h"
#include "uikit/Application.h"

const std::shared_ptr<NKNetworkActivityIndicatorManager>&
NKNetworkActivityIndicatorManager::sharedManager()
{
    // The initializer lambda runs once, on the first call; the test reset holds the manager only
    // weakly, so the hook never keeps it alive.
    static ns::NoDestructor<std::shared_ptr<NKNetworkActivityIndicatorManager>> shared([] {
        auto manager = make();
        // Tests start with the shared manager as a fresh process has it.
        ns::testing::registerPerTestReset([weak = std::weak_ptr(manager)] {
            if (auto made = weak.lock())
                made->resetForTesting();
        });
        return manager;
    }());
    return *shared;
}

std::shared_ptr<NKNetworkActivityIndicatorManager> NKNetworkActivityIndicatorManager::make()
{
    // Only members can name the private Key, so outside code cannot build a manager without going
    // through make(); observing starts only after the shared_ptr owns the object.
    auto manager = std::make_shared<NKNetworkActivityIndicatorManager>(Key());
    manager->startObserving();
    return manager;
}

NKNetworkActivityIndicatorManager::NKNetworkActivityIndicatorManager(Key) {}

NKNetworkActivityIndicatorManager::~NKNetworkActivityIndicatorManager()
{
    // Drops this manager's observations before its members are destroyed, so no notification
    // reaches a half-destroyed object.
    ns::NotificationCenter::defaultCenter().removeObserver(this);
    // Safe from any thread; the timer's block holds the manager only weakly.
    if (m_activityIndicatorVisibilityTimer)
        m_activityIndicatorVisibilityTimer->invalidate();
}

void NKNetworkActivityIndicatorManager::startObserving()
{
    auto self = shared_from_this();
    auto& center = ns::NotificationCenter::defaultCenter();
    // A null object filter means operations from any sender are counted.
    center.addObserver(self, &NKNetworkActivityIndicatorManager::networkingOperationDidStart,
                       std::string(NKOperationStartNotification), nullptr);
    center.addObserver(self, &NKNetworkActivityIndicatorManager::networkingOperationDidFinish,
                       std::string(NKOperationFinishNotification), nullptr);
}

void NKNetworkActivityIndicatorManager::networkingOperationDidStart(const ns::Notification&)
{
    incrementActivityCount();
}

void NKNetworkActivityIndicatorManager::networkingOperationDidFinish(const ns::Notification&)
{
    decrementActivityCount();
}

// MARK: Counting

int64_t NKNetworkActivityIndicatorManager::activityCount() const
{
    std::lock_guard lock(m_countMutex);
    return m_activityCount;
}

// Unlike decrement, a negative value is stored as given; isNetworkActivityIndicatorVisible then
// reports false, as for zero.
void NKNetworkActivityIndicatorManager::setActivityCount(int64_t activityCount)
{
    {
        std::lock_guard lock(m_countMutex);
        m_activityCount = activityCount;
    }
    updateNetworkActivityIndicatorVisibilityDelayed();
}

void NKNetworkActivityIndicatorManager::incrementActivityCount()
{
    {
        std::lock_guard lock(m_countMutex);
        ++m_activityCount;
    }
    updateNetworkActivityIndicatorVisibilityDelayed();
}

void NKNetworkActivityIndicatorManager::decrementActivityCount()
{
    {
        std::lock_guard lock(m_countMutex);
        // A finish with no matching start leaves 0 rather than going to -1, so the next start
        // shows the indicator again.
        m_activityCount = std::max<int64_t>(m_activityCount - 1, 0);
    }
    updateNetworkActivityIndicatorVisibilityDelayed();
}

bool NKNetworkActivityIndicatorManager::isNetworkActivityIndicatorVisible() const
{
    return activityCount() > 0;
}

std::set<std::string>
NKNetworkActivityIndicatorManager::keyPathsForValuesAffectingIsNetworkActivityIndicatorVisible()
{
    return {"activityCount"};
}

// MARK: The indicator

void NKNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibilityDelayed()
{
    // While disabled the count is still kept up to date, but nothing is posted to the main thread.
    if (!isEnabled())
        return;
    // Decided from the count as this change left it, and carried out on the main thread: the
    // hide timer lives on the main run loop and is only ever replaced there.
    bool visible = isNetworkActivityIndicatorVisible();
    // A weak capture means a manager destroyed before the main thread runs the block is not kept
    // alive, and the block then does nothing.
    std::weak_ptr<NKNetworkActivityIndicatorManager> weakSelf = weak_from_this();
    ns::performOnMainThread(
        [weakSelf, visible] {
            if (auto self = weakSelf.lock())
                self->applyVisibility(visible);
        },
        ns::WaitUntilDone::No, {ns::kRunLoopCommonModes});
}

void NKNetworkActivityIndicatorManager::applyVisibility(bool visible)
{
    ns::assertMainThread();
    // Checked again because the manager may have been disabled between posting and running.
    if (!isEnabled())
        return;
    if (visible) {
        // A pending hide stays: when it fires it reads the count of that moment.
        updateNetworkActivityIndicatorVisibility();
        return;
    }
    // Replacing the timer means only the latest drop to zero counts: finishes at t=0 and t=0.1
    // with no start between hide the indicator at about t=0.27.
    if (m_activityIndicatorVisibilityTimer)
        m_activityIndicatorVisibilityTimer->invalidate();
    std::weak_ptr<NKNetworkActivityIndicatorManager> weakSelf = weak_from_this();
    m_activityIndicatorVisibilityTimer = ns::Timer::timerWithTimeInterval(
        kNetworkActivityIndicatorInvisibilityDelay, ns::Timer::Repeats::No, [weakSelf](ns::Timer&) {
            auto self = weakSelf.lock();
            if (self && self->isEnabled())
                self->updateNetworkActivityIndicatorVisibility();
        });
    // Added in the common modes, the same modes in which the visibility decision is posted.
    ns::RunLoop::main()->addTimer(m_activityIndicatorVisibilityTimer, ns::kRunLoopCommonModes);
}

void NKNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibility()
{
    ns::assertMainThread();
    ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(
        isNetworkActivityIndicatorVisible());
}

void NKNetworkActivityIndicatorManager::resetForTesting()
{
    // Disabling first makes any block already posted and any timer that fires later do nothing,
    // because both check isEnabled.
    setEnabled(false);
    {
        std::lock_guard lock(m_countMutex);
        m_activityCount = 0;
    }
    if (m_activityIndicatorVisibilityTimer)
        m_activityIndicatorVisibilityTimer->invalidate();
    m_activityIndicatorVisibilityTimer.reset();
}
