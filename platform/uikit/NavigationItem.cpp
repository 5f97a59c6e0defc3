/*
 * Holds what a bar shows for one screen; each setter stores its value and calls changed, which
 * tells the bar in m_bar so it lays out again. NavigationBar, a friend, sets m_bar; an item on no
 * bar only stores its values.
 */
#include "uikit/NavigationItem.h"

#include "foundation/Format.h"
#include "uikit/BarButtonItem.h"
#include "uikit/NavigationBar.h"

namespace ui {

NavigationItem::NavigationItem(std::string title) : m_title(std::move(title)) {}

void NavigationItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void NavigationItem::setPrompt(std::string prompt)
{
    m_prompt = std::move(prompt);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItems(Items items, bool)
{
    // Null entries are dropped, so {a, nullptr, b} is stored as {a, b}; the animated flag is
    // ignored.
    std::erase(items, nullptr);
    m_leftItems = std::move(items);
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const
{
    return m_leftItems.empty() ? nullptr : m_leftItems.front();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    // A null item becomes an empty list, which clears all left items.
    setLeftBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void NavigationItem::setRightBarButtonItems(Items items, bool)
{
    std::erase(items, nullptr);
    m_rightItems = std::move(items);
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const
{
    return m_rightItems.empty() ? nullptr : m_rightItems.front();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    setRightBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_backItem = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::changed()
{
    // Nothing is told when the bar is gone or was never set.
    if (auto bar = m_bar.lock())
        bar->itemDidChange(*this);
}

std::string NavigationItem::description() const
{
    return ns::format("<UINavigationItem: title = %s; %zu left, %zu right>", m_title.c_str(),
                      m_leftItems.size(), m_rightItems.size());
}

} // namespace ui
