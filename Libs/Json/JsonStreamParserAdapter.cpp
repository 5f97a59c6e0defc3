#include "Libs/Json/JsonStreamParserAdapter.h"

#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Libs/Json/JsonStreamParserAdapterDelegate.h"

namespace {

// Room for the reader's default depth limit without growing.
constexpr size_t kInitialStackCapacity = 32;

} // namespace

JsonStreamParserAdapter::JsonStreamParserAdapter()
{
    m_stack.reserve(kInitialStackCapacity);
}

std::vector<std::string> JsonStreamParserAdapter::keyStack() const
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : m_pendingMembers) {
        if (value.isAbsent())
            keys.push_back(key);
    }
    return keys;
}

void JsonStreamParserAdapter::setDelegate(std::weak_ptr<JsonStreamParserAdapterDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void JsonStreamParserAdapter::updateInnermost()
{
    // Recomputed after every push and pop: the stack's storage may move when it grows.
    m_array = nullptr;
    m_dict = nullptr;
    if (m_stack.empty()) {
        m_currentType = ContainerType::None;
        return;
    }
    Container& innermost = m_stack.back().container;
    if ((m_array = std::get_if<ns::Array>(&innermost))) {
        m_currentType = ContainerType::Array;
    } else {
        m_dict = std::get_if<ns::Dictionary>(&innermost);
        m_currentType = ContainerType::Object;
    }
}

template <typename Kind> void JsonStreamParserAdapter::pushContainer(Kind container)
{
    size_t firstPending =
        std::is_same_v<Kind, ns::Array> ? m_pendingElements.size() : m_pendingMembers.size();
    m_stack.push_back(
        Frame{Container(std::in_place_type<Kind>, std::move(container)), firstPending});
    updateInnermost();
}

template <typename Kind> void JsonStreamParserAdapter::popContainer()
{
    Kind finished = std::move(*std::get_if<Kind>(&m_stack.back().container));
    m_stack.pop_back();
    updateInnermost();
    foundValue(std::move(finished));
}

template <typename Raw> void JsonStreamParserAdapter::foundValue(Raw&& raw)
{
    // The value is made where it is kept: a value moved between vectors costs a visit of its kind
    // each time.
    switch (m_currentType) {
    case ContainerType::Object: {
        // The member whose key came last waits for its value at the end of the pending members
        // (the members of a container nested in it are gone by the time that container is
        // stored). Events out of order (from another caller) may leave no key waiting.
        if (m_pendingMembers.size() <= m_stack.back().firstPending ||
            !m_pendingMembers.back().second.isAbsent())
            break;
        ns::Value& member = m_pendingMembers.back().second;
        std::destroy_at(&member);
        std::construct_at(&member, std::forward<Raw>(raw));
        break;
    }
    case ContainerType::Array: m_pendingElements.emplace_back(std::forward<Raw>(raw)); break;
    case ContainerType::None: {
        // Outside any built container: a finished top-level container goes to the delegate. A
        // scalar here sits at a skipped level and is not handed on.
        std::shared_ptr<JsonStreamParserAdapterDelegate> delegate = m_delegate.lock();
        if (!delegate)
            break;
        using Kind = std::remove_cvref_t<Raw>;
        if constexpr (std::is_same_v<Kind, ns::Array>) {
            delegate->parserFoundArray(*this, raw);
        } else if constexpr (std::is_same_v<Kind, ns::Dictionary>) {
            delegate->parserFoundObject(*this, raw);
        } else if constexpr (std::is_same_v<Kind, ns::Value>) {
            if (const ns::Array* array = raw.ifArray())
                delegate->parserFoundArray(*this, *array);
            else if (const ns::Dictionary* dict = raw.ifDictionary())
                delegate->parserFoundObject(*this, *dict);
        }
        break;
    }
    }
}

void JsonStreamParserAdapter::parserFoundObjectStart(JsonStreamParser&)
{
    ++m_depth;
    if (m_depth > m_levelsToSkip)
        pushContainer(m_arena.makeDictionary());
}

void JsonStreamParserAdapter::parserFoundObjectKey(JsonStreamParser&, std::string_view key)
{
    // The key's text is made here, in its member, once.
    m_pendingMembers.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                                  std::forward_as_tuple());
}

void JsonStreamParserAdapter::parserFoundObjectEnd(JsonStreamParser&)
{
    uint64_t closedDepth = m_depth--;
    if (closedDepth <= m_levelsToSkip)
        return;
    auto first =
        m_pendingMembers.begin() + static_cast<std::ptrdiff_t>(m_stack.back().firstPending);
    // In document order, so a key that occurs twice keeps the later value.
    m_arena.fill(*m_dict, std::span(first, m_pendingMembers.end()));
    m_pendingMembers.erase(first, m_pendingMembers.end());
    popContainer<ns::Dictionary>();
}

void JsonStreamParserAdapter::parserFoundArrayStart(JsonStreamParser&)
{
    ++m_depth;
    if (m_depth > m_levelsToSkip)
        pushContainer(m_arena.makeArray());
}

void JsonStreamParserAdapter::parserFoundArrayEnd(JsonStreamParser&)
{
    uint64_t closedDepth = m_depth--;
    if (closedDepth <= m_levelsToSkip)
        return;
    auto first =
        m_pendingElements.begin() + static_cast<std::ptrdiff_t>(m_stack.back().firstPending);
    m_arena.fill(*m_array, std::span(first, m_pendingElements.end()));
    m_pendingElements.erase(first, m_pendingElements.end());
    popContainer<ns::Array>();
}

void JsonStreamParserAdapter::parserFoundBoolean(JsonStreamParser&, bool x)
{
    foundValue(x);
}

void JsonStreamParserAdapter::parserFoundNull(JsonStreamParser&)
{
    foundValue(ns::null);
}

void JsonStreamParserAdapter::parserFoundNumber(JsonStreamParser&, ns::Value&& num)
{
    foundValue(std::move(num));
}

void JsonStreamParserAdapter::parserFoundString(JsonStreamParser&, std::string_view string)
{
    foundValue(string);
}
