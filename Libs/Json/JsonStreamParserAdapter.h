#pragma once

// Turns a JsonStreamParser's events into mutable arrays and dictionaries, and hands each
// finished top-level container to its delegate. A container's values are gathered while it is
// open and stored into it when it closes, so its elements are placed once, at their number. The
// containers are cut from one ContainerArena per adapter, which spares the heap two allocations
// a container when the tree is built and freed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Libs/Json/JsonStreamParserDelegate.h"
#include "foundation/ContainerArena.h"
#include "foundation/Value.h"

class JsonStreamParserAdapterDelegate;

class JsonStreamParserAdapter : public JsonStreamParserDelegate {
public:
    /// What the innermost open container is.
    enum class ContainerType : int32_t { None = 0, Array = 1, Object = 2 };

    JsonStreamParserAdapter();

    void parserFoundObjectStart(JsonStreamParser& parser) override;
    void parserFoundObjectKey(JsonStreamParser& parser, std::string_view key) override;
    void parserFoundObjectEnd(JsonStreamParser& parser) override;
    void parserFoundArrayStart(JsonStreamParser& parser) override;
    void parserFoundArrayEnd(JsonStreamParser& parser) override;
    void parserFoundBoolean(JsonStreamParser& parser, bool x) override;
    void parserFoundNull(JsonStreamParser& parser) override;
    void parserFoundNumber(JsonStreamParser& parser, ns::Value&& num) override;
    void parserFoundString(JsonStreamParser& parser, std::string_view string) override;

    /// Containers open, including skipped levels.
    uint64_t depth() const { return m_depth; }
    /// The innermost open array or dictionary; nullptr when the innermost is the other kind or
    /// nothing is open.
    ns::Array* array() { return m_array; }
    ns::Dictionary* dict() { return m_dict; }
    /// The keys read whose values have not come yet, outermost first.
    std::vector<std::string> keyStack() const;
    ContainerType currentType() const { return m_currentType; }
    /// Not owned; looked up at each finished top-level container.
    std::weak_ptr<JsonStreamParserAdapterDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<JsonStreamParserAdapterDelegate> delegate);
    /// With N above 0 the outer N levels are not built, and each container one level deeper
    /// reaches the delegate as soon as it closes.
    uint64_t levelsToSkip() const { return m_levelsToSkip; }
    void setLevelsToSkip(uint64_t levels) { m_levelsToSkip = levels; }

private:
    using Container = std::variant<ns::Array, ns::Dictionary>;

    // An open container and where its values begin among the pending ones.
    struct Frame {
        Container container;
        size_t firstPending;
    };

    template <typename Kind> void pushContainer(Kind container);
    /// Pops the innermost container and stores it as a value of the one around it.
    template <typename Kind> void popContainer();
    template <typename Raw> void foundValue(Raw&& raw);
    void updateInnermost();

    ns::ContainerArena m_arena;
    uint64_t m_depth = 0;
    ns::Array* m_array = nullptr;
    ns::Dictionary* m_dict = nullptr;
    std::vector<Frame> m_stack;
    // The values of the open arrays and the members of the open objects, innermost last. A
    // member is added when its key is read, with an absent value until the value comes.
    std::vector<ns::Value> m_pendingElements;
    std::vector<ns::Dictionary::Entry> m_pendingMembers;
    ContainerType m_currentType = ContainerType::None;
    std::weak_ptr<JsonStreamParserAdapterDelegate> m_delegate;
    uint64_t m_levelsToSkip = 0;
};
