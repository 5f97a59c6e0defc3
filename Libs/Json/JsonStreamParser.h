#pragma once

// Checks the JSON reader's token sequence against a state machine, enforces the depth limit and
// reports structure events to its delegate. JsonParser drives one per document.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Libs/Json/JsonStreamParserState.h"
#include "Libs/Json/JsonTokeniser.h"

class JsonStreamParserDelegate;

class JsonStreamParser {
public:
    static constexpr uint64_t kDefaultMaxDepth = 32;

    JsonStreamParser();

    /// Appends the bytes and consumes tokens until the input is used up or an error occurs.
    JsonStreamParserStatus parse(std::span<const uint8_t> data);
    JsonStreamParserStatus parse(const ns::Data& data);

    /// The text error messages use for a token code.
    static std::string_view tokenName(JsonToken token);

    JsonTokeniser& tokeniser() { return m_tokeniser; }
    /// When on, a closed outer container is followed by another document rather than the end.
    bool supportMultipleDocuments() const { return m_supportMultipleDocuments; }
    void setSupportMultipleDocuments(bool support) { m_supportMultipleDocuments = support; }
    const std::string& error() const { return m_error; }
    void setError(std::string error) { m_error = std::move(error); }
    /// Not owned; a delegate that is gone when parse is called gets no events.
    std::weak_ptr<JsonStreamParserDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<JsonStreamParserDelegate> delegate);
    uint64_t maxDepth() const { return m_maxDepth; }
    void setMaxDepth(uint64_t maxDepth);
    const JsonStreamParserState& state() const { return *m_state; }
    void setState(const JsonStreamParserState& state) { m_state = &state; }
    /// The states to return to as containers close, innermost last.
    std::vector<const JsonStreamParserState*>& stateStack() { return m_stateStack; }

private:
    JsonTokeniser m_tokeniser;
    bool m_supportMultipleDocuments = false;
    std::string m_error;
    std::weak_ptr<JsonStreamParserDelegate> m_delegate;
    uint64_t m_maxDepth = kDefaultMaxDepth;
    const JsonStreamParserState* m_state;
    std::vector<const JsonStreamParserState*> m_stateStack;
    JsonTokenValue m_tokenValue;
};
