#pragma once

// The states of JsonStreamParser's state machine: which token each state accepts, where it moves
// on and what the end of the input means there. Each state class has one shared instance, made
// on first use and kept for the life of the process; states hold no data, so one instance serves
// every parser on every thread.

#include <cstdint>
#include <string_view>

#include "Libs/Json/JsonTokeniser.h"

class JsonStreamParser;

/// The result of JsonStreamParser::parse.
enum class JsonStreamParserStatus : int32_t {
    Complete = 0,
    WaitingForData = 1,
    Error = 2,
};

// The answers that never vary within a state class (which tokens it accepts, whether a string is
// a key, whether it is the error state) are fixed when the class's instance is made, so the
// parser asks them without a virtual call for every token.
class JsonStreamParserState {
public:
    JsonStreamParserState() = default;
    virtual ~JsonStreamParserState() = default;

    bool parserShouldAcceptToken(JsonStreamParser&, JsonToken token) const
    {
        int32_t code = static_cast<int32_t>(token);
        return code >= 0 && (m_acceptedTokens >> code & 1u);
    }
    /// What parse answers when the input runs out in this state.
    virtual JsonStreamParserStatus parserShouldReturn(JsonStreamParser& parser) const;
    /// Moves the parser on after `token`.
    virtual void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const;
    /// Whether a string here is an object key.
    bool needKey() const { return m_needKey; }
    /// How error messages name the place of an unexpected token.
    virtual std::string_view name() const;
    bool isError() const { return m_isError; }

protected:
    /// `acceptedTokens` has bit N set for token code N.
    JsonStreamParserState(uint32_t acceptedTokens, bool needKey, bool isError)
        : m_acceptedTokens(acceptedTokens), m_needKey(needKey), m_isError(isError)
    {}

private:
    const uint32_t m_acceptedTokens = 0;
    const bool m_needKey = false;
    const bool m_isError = false;
};

class JsonStreamParserStateStart : public JsonStreamParserState {
public:
    JsonStreamParserStateStart();
    static const JsonStreamParserStateStart& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateComplete : public JsonStreamParserState {
public:
    JsonStreamParserStateComplete();
    static const JsonStreamParserStateComplete& sharedInstance();
    JsonStreamParserStatus parserShouldReturn(JsonStreamParser& parser) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateError : public JsonStreamParserState {
public:
    JsonStreamParserStateError();
    static const JsonStreamParserStateError& sharedInstance();
    JsonStreamParserStatus parserShouldReturn(JsonStreamParser& parser) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectStart : public JsonStreamParserState {
public:
    JsonStreamParserStateObjectStart();
    static const JsonStreamParserStateObjectStart& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectGotKey : public JsonStreamParserState {
public:
    JsonStreamParserStateObjectGotKey();
    static const JsonStreamParserStateObjectGotKey& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectSeparator : public JsonStreamParserState {
public:
    JsonStreamParserStateObjectSeparator();
    static const JsonStreamParserStateObjectSeparator& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectGotValue : public JsonStreamParserState {
public:
    JsonStreamParserStateObjectGotValue();
    static const JsonStreamParserStateObjectGotValue& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectNeedKey : public JsonStreamParserState {
public:
    JsonStreamParserStateObjectNeedKey();
    static const JsonStreamParserStateObjectNeedKey& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateArrayStart : public JsonStreamParserState {
public:
    JsonStreamParserStateArrayStart();
    static const JsonStreamParserStateArrayStart& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateArrayGotValue : public JsonStreamParserState {
public:
    JsonStreamParserStateArrayGotValue();
    static const JsonStreamParserStateArrayGotValue& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateArrayNeedValue : public JsonStreamParserState {
public:
    JsonStreamParserStateArrayNeedValue();
    static const JsonStreamParserStateArrayNeedValue& sharedInstance();
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};
