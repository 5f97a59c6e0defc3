#include "runtime/Selector.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "foundation/NoDestructor.h"

namespace rt {

namespace {

struct SelectorTable {
    std::mutex mutex;
    // Node-based: the strings never move, so their characters can stand for the selector.
    std::unordered_set<std::string> names;
};

SelectorTable& table()
{
    static ns::NoDestructor<SelectorTable> instance;
    return *instance;
}

} // namespace

Selector::Selector(std::string_view name)
{
    auto& selectors = table();
    std::lock_guard lock(selectors.mutex);
    m_name = selectors.names.emplace(name).first->c_str();
}

size_t Selector::argumentCount() const
{
    std::string_view text = name();
    return static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
}

} // namespace rt
