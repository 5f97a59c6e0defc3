/*
 * Defines, for each state of JsonStreamParser, the set of tokens it accepts, the state it moves
 * the parser to after a token, the status it reports when input runs out, and the name used in
 * error messages. The accepted set and the key and error flags are passed to the base constructor
 * once, as a bit mask and two bools. Objects move through ObjectStart, ObjectGotKey,
 * ObjectSeparator, ObjectGotValue and ObjectNeedKey, then back to ObjectGotKey for each further
 * member. Arrays move through ArrayStart, ArrayGotValue and ArrayNeedValue. Start, Complete and
 * Error frame the whole document.
 */
#include "Libs/Json/JsonStreamParserState.h"

#include <initializer_list>

#include "Libs/Json/JsonStreamParser.h"

namespace {

// Token code N becomes bit N of a 32-bit mask, so every code must be below 32;
// parserShouldAcceptToken tests the same bit. For example, code 3 gives 0b1000.
constexpr uint32_t bit(JsonToken token)
{
    return 1u << static_cast<int32_t>(token);
}

// ORs one bit per token; being constexpr, each state's mask is computed at compile time. An empty
// list gives 0, a state that accepts no token at all.
constexpr uint32_t tokens(std::initializer_list<JsonToken> list)
{
    uint32_t mask = 0;
    for (JsonToken token : list)
        mask |= bit(token);
    return mask;
}

// The tokens that may stand where a value is expected.
constexpr uint32_t kValueTokens =
    tokens({JsonToken::ArrayStart, JsonToken::ObjectStart, JsonToken::Number, JsonToken::String,
            JsonToken::True, JsonToken::False, JsonToken::Null});

// Named flags so the constructor calls read kNeedKey or !kNeedKey instead of bare bools.
constexpr bool kNeedKey = true;
constexpr bool kIsError = true;

} // namespace

// MARK: Base

JsonStreamParserStatus JsonStreamParserState::parserShouldReturn(JsonStreamParser&) const
{
    // By default, running out of input mid-document is not a failure: parse reports that it needs
    // more data.
    return JsonStreamParserStatus::WaitingForData;
}

// Complete and Error keep this empty default, so nothing they are given moves the parser out of
// them.
void JsonStreamParserState::parserShouldTransitionTo(JsonStreamParser&, JsonToken) const {}

std::string_view JsonStreamParserState::name() const
{
    // Fallback name only; every state class in this file overrides it.
    return "<aaiie!>";
}

// MARK: Start

JsonStreamParserStateStart::JsonStreamParserStateStart()
    : JsonStreamParserState(tokens({JsonToken::ArrayStart, JsonToken::ObjectStart}), !kNeedKey,
                            !kIsError)
{}

const JsonStreamParserStateStart& JsonStreamParserStateStart::sharedInstance()
{
    // A function-local static is built on first call, with initialisation that the language makes
    // thread-safe, and lives until the process exits, so the returned reference never dangles.
    static const JsonStreamParserStateStart instance;
    return instance;
}

void JsonStreamParserStateStart::parserShouldTransitionTo(JsonStreamParser& parser,
                                                          JsonToken token) const
{
    // Start both opens the outermost container and receives the parser again when that container's
    // closing token arrives.
    switch (token) {
    case JsonToken::ArrayEnd:
    case JsonToken::ObjectEnd:
        // The outer container has closed.
        if (parser.supportMultipleDocuments())
            parser.setState(*this);
        else
            parser.setState(JsonStreamParserStateComplete::sharedInstance());
        break;
    case JsonToken::ArrayStart:
        parser.setState(JsonStreamParserStateArrayStart::sharedInstance());
        break;
    case JsonToken::ObjectStart:
        parser.setState(JsonStreamParserStateObjectStart::sharedInstance());
        break;
    // Any other token here, such as a bare scalar at the top level, puts the parser in Error.
    default: parser.setState(JsonStreamParserStateError::sharedInstance()); break;
    }
}

std::string_view JsonStreamParserStateStart::name() const
{
    return "before outer-most array or object";
}

// MARK: Complete

JsonStreamParserStateComplete::JsonStreamParserStateComplete()
    : JsonStreamParserState(0, !kNeedKey, !kIsError)
{}

const JsonStreamParserStateComplete& JsonStreamParserStateComplete::sharedInstance()
{
    static const JsonStreamParserStateComplete instance;
    return instance;
}

JsonStreamParserStatus JsonStreamParserStateComplete::parserShouldReturn(JsonStreamParser&) const
{
    // Input ending after the outermost container closed is the normal end; with an empty mask, any
    // further token is refused.
    return JsonStreamParserStatus::Complete;
}

std::string_view JsonStreamParserStateComplete::name() const
{
    return "after outer-most array or object";
}

// MARK: Error

JsonStreamParserStateError::JsonStreamParserStateError()
    : JsonStreamParserState(0, !kNeedKey, kIsError)
{}

const JsonStreamParserStateError& JsonStreamParserStateError::sharedInstance()
{
    static const JsonStreamParserStateError instance;
    return instance;
}

JsonStreamParserStatus JsonStreamParserStateError::parserShouldReturn(JsonStreamParser&) const
{
    // Error reports Error whatever input follows, and its isError flag lets the parser test for it
    // without a virtual call.
    return JsonStreamParserStatus::Error;
}

std::string_view JsonStreamParserStateError::name() const
{
    return "in error";
}

// MARK: ObjectStart

JsonStreamParserStateObjectStart::JsonStreamParserStateObjectStart()
    : JsonStreamParserState(tokens({JsonToken::ObjectEnd, JsonToken::String}), kNeedKey, !kIsError)
{}

const JsonStreamParserStateObjectStart& JsonStreamParserStateObjectStart::sharedInstance()
{
    static const JsonStreamParserStateObjectStart instance;
    return instance;
}

void JsonStreamParserStateObjectStart::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                JsonToken) const
{
    // The token is not consulted here; the accepted set is ObjectEnd, for "{}", or a String, which
    // needKey marks as a key.
    parser.setState(JsonStreamParserStateObjectGotKey::sharedInstance());
}

std::string_view JsonStreamParserStateObjectStart::name() const
{
    return "at beginning of object";
}

// MARK: ObjectGotKey

JsonStreamParserStateObjectGotKey::JsonStreamParserStateObjectGotKey()
    : JsonStreamParserState(tokens({JsonToken::KeyValueSeparator}), !kNeedKey, !kIsError)
{}

const JsonStreamParserStateObjectGotKey& JsonStreamParserStateObjectGotKey::sharedInstance()
{
    static const JsonStreamParserStateObjectGotKey instance;
    return instance;
}

void JsonStreamParserStateObjectGotKey::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                 JsonToken) const
{
    // ObjectGotKey accepts only the colon; ObjectSeparator then accepts any value token, including
    // a nested container.
    parser.setState(JsonStreamParserStateObjectSeparator::sharedInstance());
}

std::string_view JsonStreamParserStateObjectGotKey::name() const
{
    return "after object key";
}

// MARK: ObjectSeparator

JsonStreamParserStateObjectSeparator::JsonStreamParserStateObjectSeparator()
    : JsonStreamParserState(kValueTokens, !kNeedKey, !kIsError)
{}

const JsonStreamParserStateObjectSeparator& JsonStreamParserStateObjectSeparator::sharedInstance()
{
    static const JsonStreamParserStateObjectSeparator instance;
    return instance;
}

void JsonStreamParserStateObjectSeparator::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                    JsonToken) const
{
    // After the value, ObjectGotValue accepts either a comma or the closing brace.
    parser.setState(JsonStreamParserStateObjectGotValue::sharedInstance());
}

std::string_view JsonStreamParserStateObjectSeparator::name() const
{
    return "as object value";
}

// MARK: ObjectGotValue

JsonStreamParserStateObjectGotValue::JsonStreamParserStateObjectGotValue()
    : JsonStreamParserState(tokens({JsonToken::ObjectEnd, JsonToken::Separator}), !kNeedKey,
                            !kIsError)
{}

const JsonStreamParserStateObjectGotValue& JsonStreamParserStateObjectGotValue::sharedInstance()
{
    static const JsonStreamParserStateObjectGotValue instance;
    return instance;
}

void JsonStreamParserStateObjectGotValue::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                   JsonToken) const
{
    // ObjectNeedKey accepts only a String, not ObjectEnd, so "{"a":1,}" is refused at the brace,
    // while ObjectStart still accepts "{}".
    parser.setState(JsonStreamParserStateObjectNeedKey::sharedInstance());
}

std::string_view JsonStreamParserStateObjectGotValue::name() const
{
    return "after object value";
}

// MARK: ObjectNeedKey

JsonStreamParserStateObjectNeedKey::JsonStreamParserStateObjectNeedKey()
    : JsonStreamParserState(tokens({JsonToken::String}), kNeedKey, !kIsError)
{}

const JsonStreamParserStateObjectNeedKey& JsonStreamParserStateObjectNeedKey::sharedInstance()
{
    static const JsonStreamParserStateObjectNeedKey instance;
    return instance;
}

void JsonStreamParserStateObjectNeedKey::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                  JsonToken) const
{
    // Each key after a comma rejoins the same ObjectGotKey path as the first key.
    parser.setState(JsonStreamParserStateObjectGotKey::sharedInstance());
}

std::string_view JsonStreamParserStateObjectNeedKey::name() const
{
    return "in place of object key";
}

// MARK: ArrayStart

JsonStreamParserStateArrayStart::JsonStreamParserStateArrayStart()
    : JsonStreamParserState(kValueTokens | bit(JsonToken::ArrayEnd), !kNeedKey, !kIsError)
{}

const JsonStreamParserStateArrayStart& JsonStreamParserStateArrayStart::sharedInstance()
{
    static const JsonStreamParserStateArrayStart instance;
    return instance;
}

void JsonStreamParserStateArrayStart::parserShouldTransitionTo(JsonStreamParser& parser,
                                                               JsonToken) const
{
    // ArrayStart accepts every value token plus ArrayEnd, so "[]" is accepted.
    parser.setState(JsonStreamParserStateArrayGotValue::sharedInstance());
}

std::string_view JsonStreamParserStateArrayStart::name() const
{
    return "at array start";
}

// MARK: ArrayGotValue

JsonStreamParserStateArrayGotValue::JsonStreamParserStateArrayGotValue()
    : JsonStreamParserState(tokens({JsonToken::ArrayEnd, JsonToken::Separator}), !kNeedKey,
                            !kIsError)
{}

const JsonStreamParserStateArrayGotValue& JsonStreamParserStateArrayGotValue::sharedInstance()
{
    static const JsonStreamParserStateArrayGotValue instance;
    return instance;
}

void JsonStreamParserStateArrayGotValue::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                  JsonToken token) const
{
    // Only a comma leads on to ArrayNeedValue; for any other token the state is left as it is.
    if (token == JsonToken::Separator)
        parser.setState(JsonStreamParserStateArrayNeedValue::sharedInstance());
}

std::string_view JsonStreamParserStateArrayGotValue::name() const
{
    return "after array value";
}

// MARK: ArrayNeedValue

JsonStreamParserStateArrayNeedValue::JsonStreamParserStateArrayNeedValue()
    : JsonStreamParserState(kValueTokens, !kNeedKey, !kIsError)
{}

const JsonStreamParserStateArrayNeedValue& JsonStreamParserStateArrayNeedValue::sharedInstance()
{
    static const JsonStreamParserStateArrayNeedValue instance;
    return instance;
}

void JsonStreamParserStateArrayNeedValue::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                   JsonToken) const
{
    // ArrayNeedValue accepts no ArrayEnd, so in "[1,]" the closing bracket is refused.
    parser.setState(JsonStreamParserStateArrayGotValue::sharedInstance());
}

std::string_view JsonStreamParserStateArrayNeedValue::name() const
{
    return "as array value";
}
