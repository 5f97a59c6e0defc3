#include "Libs/Json/JsonStreamParserAdapter.h"

#include "Libs/Json/JsonStreamParserAdapterDelegate.h"

namespace {

// Room for the reader's default depth limit without growing.
constexpr size_t kInitialStackCapacity = 32;

} // namespace

JsonStreamParserAdapter::JsonStreamParserAdapter()
{
    m_keyStack.reserve(kInitialStackCapacity);
    m_stack.reserve(kInitialStackCapacity);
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
    if ((m_array = std::get_if<ns::Array>(&m_stack.back())))
        m_currentType = ContainerType::Array;
    else {
        m_dict = std::get_if<ns::Dictionary>(&m_stack.back());
        m_currentType = ContainerType::Object;
    }
}

void JsonStreamParserAdapter::pushContainer(Container container)
{
    m_stack.push_back(std::move(container));
    updateInnermost();
}

JsonStreamParserAdapter::Container JsonStreamParserAdapter::popContainer()
{
    Container finished = std::move(m_stack.back());
    m_stack.pop_back();
    updateInnermost();
    return finished;
}

void JsonStreamParserAdapter::foundValue(ns::Value value)
{
    switch (m_currentType) {
    case ContainerType::Object:
        // The stream parser reports a key before every member's value; events out of that order
        // (from another caller) have no key to store the value under.
        if (m_keyStack.empty())
            break;
        // A key that occurs twice keeps the later value.
        m_dict->set(std::move(m_keyStack.back()), std::move(value));
        m_keyStack.pop_back();
        break;
    case ContainerType::Array: m_array->push_back(std::move(value)); break;
    case ContainerType::None: {
        // Outside any built container: a finished top-level container goes to the delegate. A
        // scalar here sits at a skipped level and is not handed on.
        std::shared_ptr<JsonStreamParserAdapterDelegate> delegate = m_delegate.lock();
        if (!delegate)
            break;
        if (const ns::Array* array = value.ifArray())
            delegate->parserFoundArray(*this, *array);
        else if (const ns::Dictionary* dict = value.ifDictionary())
            delegate->parserFoundObject(*this, *dict);
        break;
    }
    }
}

void JsonStreamParserAdapter::parserFoundObjectStart(JsonStreamParser&)
{
    ++m_depth;
    if (m_depth > m_levelsToSkip)
        pushContainer(ns::Dictionary());
}

void JsonStreamParserAdapter::parserFoundObjectKey(JsonStreamParser&, std::string key)
{
    m_keyStack.push_back(std::move(key));
}

void JsonStreamParserAdapter::parserFoundObjectEnd(JsonStreamParser&)
{
    uint64_t closedDepth = m_depth--;
    if (closedDepth > m_levelsToSkip)
        foundValue(std::get<ns::Dictionary>(popContainer()));
}

void JsonStreamParserAdapter::parserFoundArrayStart(JsonStreamParser&)
{
    ++m_depth;
    if (m_depth > m_levelsToSkip)
        pushContainer(ns::Array());
}

void JsonStreamParserAdapter::parserFoundArrayEnd(JsonStreamParser&)
{
    uint64_t closedDepth = m_depth--;
    if (closedDepth > m_levelsToSkip)
        foundValue(std::get<ns::Array>(popContainer()));
}

void JsonStreamParserAdapter::parserFoundBoolean(JsonStreamParser&, bool x)
{
    foundValue(ns::Value(x));
}

void JsonStreamParserAdapter::parserFoundNull(JsonStreamParser&)
{
    foundValue(ns::Value(ns::null));
}

void JsonStreamParserAdapter::parserFoundNumber(JsonStreamParser&, ns::Value num)
{
    foundValue(std::move(num));
}

void JsonStreamParserAdapter::parserFoundString(JsonStreamParser&, std::string string)
{
    foundValue(ns::Value(std::move(string)));
}
