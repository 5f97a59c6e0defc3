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

class JsonStreamParserState {
public:
    virtual ~JsonStreamParserState() = default;

    virtual bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const;
    /// What parse answers when the input runs out in this state.
    virtual JsonStreamParserStatus parserShouldReturn(JsonStreamParser& parser) const;
    /// Moves the parser on after `token`.
    virtual void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const;
    /// Whether a string here is an object key.
    virtual bool needKey() const;
    /// How error messages name the place of an unexpected token.
    virtual std::string_view name() const;
    virtual bool isError() const;
};

class JsonStreamParserStateStart : public JsonStreamParserState {
public:
    static const JsonStreamParserStateStart& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateComplete : public JsonStreamParserState {
public:
    static const JsonStreamParserStateComplete& sharedInstance();
    JsonStreamParserStatus parserShouldReturn(JsonStreamParser& parser) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateError : public JsonStreamParserState {
public:
    static const JsonStreamParserStateError& sharedInstance();
    JsonStreamParserStatus parserShouldReturn(JsonStreamParser& parser) const override;
    std::string_view name() const override;
    bool isError() const override;
};

class JsonStreamParserStateObjectStart : public JsonStreamParserState {
public:
    static const JsonStreamParserStateObjectStart& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    bool needKey() const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectGotKey : public JsonStreamParserState {
public:
    static const JsonStreamParserStateObjectGotKey& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectSeparator : public JsonStreamParserState {
public:
    static const JsonStreamParserStateObjectSeparator& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectGotValue : public JsonStreamParserState {
public:
    static const JsonStreamParserStateObjectGotValue& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateObjectNeedKey : public JsonStreamParserState {
public:
    static const JsonStreamParserStateObjectNeedKey& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    bool needKey() const override;
    std::string_view name() const override;
};

class JsonStreamParserStateArrayStart : public JsonStreamParserState {
public:
    static const JsonStreamParserStateArrayStart& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateArrayGotValue : public JsonStreamParserState {
public:
    static const JsonStreamParserStateArrayGotValue& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};

class JsonStreamParserStateArrayNeedValue : public JsonStreamParserState {
public:
    static const JsonStreamParserStateArrayNeedValue& sharedInstance();
    bool parserShouldAcceptToken(JsonStreamParser& parser, JsonToken token) const override;
    void parserShouldTransitionTo(JsonStreamParser& parser, JsonToken token) const override;
    std::string_view name() const override;
};
