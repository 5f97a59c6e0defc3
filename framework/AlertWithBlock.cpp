/*
 * Keeps one shared AlertWithBlock in a static slot, made on first use and emptied by a per-test
 * reset. The static alertWithTitle calls route through it to show, which stores the blocks and
 * opens a platform AlertView whose delegate is a weak reference back to the instance. When that
 * alert closes, willDismissWithButtonIndex makes sure it is the alert last shown, picks the block
 * by button index, frees the slot and only then runs the block. isShowing requires both the flag
 * and a live alert.
 */
#include "framework/AlertWithBlock.h"

#include <string>
#include <vector>

#include "foundation/MainThread.h"
#include "foundation/TestHooks.h"

namespace {

// Returned by reference, so that shareInstance and the reset share one slot.
std::shared_ptr<AlertWithBlock>& sharedSlot()
{
    static std::shared_ptr<AlertWithBlock> instance;
    return instance;
}

// Each test starts with no alert showing, as the app does when it starts.
[[maybe_unused]] const bool g_resetRegistered =
    (ns::testing::registerPerTestReset([] { sharedSlot().reset(); }), true);

} // namespace

std::shared_ptr<AlertWithBlock> AlertWithBlock::shareInstance()
{
    ns::assertMainThread();
    auto& instance = sharedSlot();
    // Made through make_shared, so that weak_from_this in show has an owner to refer to.
    if (!instance)
        instance = std::make_shared<AlertWithBlock>();
    return instance;
}

void AlertWithBlock::alertWithTitle(std::string_view title, std::string_view Content,
                                    std::string_view ButtonTitle1, std::string_view ButtonTitle2,
                                    Block button1Clicked, Block button2Click)
{
    // Passing no third block means any index above 1 runs nothing.
    shareInstance()->show(title, Content, ButtonTitle1, {std::string(ButtonTitle2)},
                          std::move(button1Clicked), std::move(button2Click), nullptr);
}

void AlertWithBlock::alertWithTitle(std::string_view title, std::string_view Content,
                                    std::string_view ButtonTitle1, std::string_view ButtonTitle2,
                                    std::string_view ButtonTitle3, Block button1Clicked,
                                    Block button2Click, Block button3Clicked)
{
    shareInstance()->show(
        title, Content, ButtonTitle1, {std::string(ButtonTitle2), std::string(ButtonTitle3)},
        std::move(button1Clicked), std::move(button2Click), std::move(button3Clicked));
}

void AlertWithBlock::show(std::string_view title, std::string_view message,
                          std::string_view cancelTitle, std::vector<std::string> otherTitles,
                          Block first, Block second, Block third)
{
    // The alert on screen answers its own question: a second request neither shows nor takes
    // over its buttons.
    if (isShowing())
        return;
    m_button1Clicked = std::move(first);
    m_button2Clicked = std::move(second);
    m_button3Clicked = std::move(third);
    auto alert =
        std::make_shared<ui::AlertView>(std::string(title), std::string(message), weak_from_this(),
                                        std::string(cancelTitle), std::move(otherTitles));
    m_alert = alert;
    m_showing = true;
    alert->show();
}

void AlertWithBlock::willDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex)
{
    // The dismissal of any other alert is ignored, so it cannot run the current question's blocks.
    if (m_alert.lock().get() != &alertView)
        return;
    // The block is copied, so it stays whole even if running it shows a new question that replaces
    // the stored blocks. Index 1 picks the second block, 0 the first, and 2 or -1 the third.
    const Block block = buttonIndex == 1   ? m_button2Clicked
                        : buttonIndex == 0 ? m_button1Clicked
                                           : m_button3Clicked;
    // Free before the block runs, so that a question the block asks next is shown.
    m_showing = false;
    m_alert.reset();
    if (block)
        block();
}

bool AlertWithBlock::isShowing() const
{
    return m_showing && !m_alert.expired();
}
