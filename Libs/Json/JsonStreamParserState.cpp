#include "Libs/Json/JsonStreamParserState.h"

#include "Libs/Json/JsonStreamParser.h"

namespace {

// The tokens that may stand where a value is expected.
bool isValueToken(JsonToken token)
{
    switch (token) {
    case JsonToken::ArrayStart:
    case JsonToken::ObjectStart:
    case JsonToken::Number:
    case JsonToken::String:
    case JsonToken::True:
    case JsonToken::False:
    case JsonToken::Null: return true;
    default: return false;
    }
}

} // namespace

// MARK: Base

bool JsonStreamParserState::parserShouldAcceptToken(JsonStreamParser&, JsonToken) const
{
    return false;
}

JsonStreamParserStatus JsonStreamParserState::parserShouldReturn(JsonStreamParser&) const
{
    return JsonStreamParserStatus::WaitingForData;
}

void JsonStreamParserState::parserShouldTransitionTo(JsonStreamParser&, JsonToken) const {}

bool JsonStreamParserState::needKey() const
{
    return false;
}

std::string_view JsonStreamParserState::name() const
{
    return "<aaiie!>";
}

bool JsonStreamParserState::isError() const
{
    return false;
}

// MARK: Start

const JsonStreamParserStateStart& JsonStreamParserStateStart::sharedInstance()
{
    static const JsonStreamParserStateStart instance;
    return instance;
}

bool JsonStreamParserStateStart::parserShouldAcceptToken(JsonStreamParser&, JsonToken token) const
{
    return token == JsonToken::ArrayStart || token == JsonToken::ObjectStart;
}

void JsonStreamParserStateStart::parserShouldTransitionTo(JsonStreamParser& parser,
                                                          JsonToken token) const
{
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
    default: parser.setState(JsonStreamParserStateError::sharedInstance()); break;
    }
}

std::string_view JsonStreamParserStateStart::name() const
{
    return "before outer-most array or object";
}

// MARK: Complete

const JsonStreamParserStateComplete& JsonStreamParserStateComplete::sharedInstance()
{
    static const JsonStreamParserStateComplete instance;
    return instance;
}

JsonStreamParserStatus JsonStreamParserStateComplete::parserShouldReturn(JsonStreamParser&) const
{
    return JsonStreamParserStatus::Complete;
}

std::string_view JsonStreamParserStateComplete::name() const
{
    return "after outer-most array or object";
}

// MARK: Error

const JsonStreamParserStateError& JsonStreamParserStateError::sharedInstance()
{
    static const JsonStreamParserStateError instance;
    return instance;
}

JsonStreamParserStatus JsonStreamParserStateError::parserShouldReturn(JsonStreamParser&) const
{
    return JsonStreamParserStatus::Error;
}

std::string_view JsonStreamParserStateError::name() const
{
    return "in error";
}

bool JsonStreamParserStateError::isError() const
{
    return true;
}

// MARK: ObjectStart

const JsonStreamParserStateObjectStart& JsonStreamParserStateObjectStart::sharedInstance()
{
    static const JsonStreamParserStateObjectStart instance;
    return instance;
}

bool JsonStreamParserStateObjectStart::parserShouldAcceptToken(JsonStreamParser&,
                                                               JsonToken token) const
{
    return token == JsonToken::ObjectEnd || token == JsonToken::String;
}

void JsonStreamParserStateObjectStart::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                JsonToken) const
{
    parser.setState(JsonStreamParserStateObjectGotKey::sharedInstance());
}

bool JsonStreamParserStateObjectStart::needKey() const
{
    return true;
}

std::string_view JsonStreamParserStateObjectStart::name() const
{
    return "at beginning of object";
}

// MARK: ObjectGotKey

const JsonStreamParserStateObjectGotKey& JsonStreamParserStateObjectGotKey::sharedInstance()
{
    static const JsonStreamParserStateObjectGotKey instance;
    return instance;
}

bool JsonStreamParserStateObjectGotKey::parserShouldAcceptToken(JsonStreamParser&,
                                                                JsonToken token) const
{
    return token == JsonToken::KeyValueSeparator;
}

void JsonStreamParserStateObjectGotKey::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                 JsonToken) const
{
    parser.setState(JsonStreamParserStateObjectSeparator::sharedInstance());
}

std::string_view JsonStreamParserStateObjectGotKey::name() const
{
    return "after object key";
}

// MARK: ObjectSeparator

const JsonStreamParserStateObjectSeparator& JsonStreamParserStateObjectSeparator::sharedInstance()
{
    static const JsonStreamParserStateObjectSeparator instance;
    return instance;
}

bool JsonStreamParserStateObjectSeparator::parserShouldAcceptToken(JsonStreamParser&,
                                                                   JsonToken token) const
{
    return isValueToken(token);
}

void JsonStreamParserStateObjectSeparator::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                    JsonToken) const
{
    parser.setState(JsonStreamParserStateObjectGotValue::sharedInstance());
}

std::string_view JsonStreamParserStateObjectSeparator::name() const
{
    return "as object value";
}

// MARK: ObjectGotValue

const JsonStreamParserStateObjectGotValue& JsonStreamParserStateObjectGotValue::sharedInstance()
{
    static const JsonStreamParserStateObjectGotValue instance;
    return instance;
}

bool JsonStreamParserStateObjectGotValue::parserShouldAcceptToken(JsonStreamParser&,
                                                                  JsonToken token) const
{
    return token == JsonToken::ObjectEnd || token == JsonToken::Separator;
}

void JsonStreamParserStateObjectGotValue::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                   JsonToken) const
{
    parser.setState(JsonStreamParserStateObjectNeedKey::sharedInstance());
}

std::string_view JsonStreamParserStateObjectGotValue::name() const
{
    return "after object value";
}

// MARK: ObjectNeedKey

const JsonStreamParserStateObjectNeedKey& JsonStreamParserStateObjectNeedKey::sharedInstance()
{
    static const JsonStreamParserStateObjectNeedKey instance;
    return instance;
}

bool JsonStreamParserStateObjectNeedKey::parserShouldAcceptToken(JsonStreamParser&,
                                                                 JsonToken token) const
{
    return token == JsonToken::String;
}

void JsonStreamParserStateObjectNeedKey::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                  JsonToken) const
{
    parser.setState(JsonStreamParserStateObjectGotKey::sharedInstance());
}

bool JsonStreamParserStateObjectNeedKey::needKey() const
{
    return true;
}

std::string_view JsonStreamParserStateObjectNeedKey::name() const
{
    return "in place of object key";
}

// MARK: ArrayStart

const JsonStreamParserStateArrayStart& JsonStreamParserStateArrayStart::sharedInstance()
{
    static const JsonStreamParserStateArrayStart instance;
    return instance;
}

bool JsonStreamParserStateArrayStart::parserShouldAcceptToken(JsonStreamParser&,
                                                              JsonToken token) const
{
    return token != JsonToken::ObjectEnd && token != JsonToken::Separator &&
           token != JsonToken::KeyValueSeparator;
}

void JsonStreamParserStateArrayStart::parserShouldTransitionTo(JsonStreamParser& parser,
                                                               JsonToken) const
{
    parser.setState(JsonStreamParserStateArrayGotValue::sharedInstance());
}

std::string_view JsonStreamParserStateArrayStart::name() const
{
    return "at array start";
}

// MARK: ArrayGotValue

const JsonStreamParserStateArrayGotValue& JsonStreamParserStateArrayGotValue::sharedInstance()
{
    static const JsonStreamParserStateArrayGotValue instance;
    return instance;
}

bool JsonStreamParserStateArrayGotValue::parserShouldAcceptToken(JsonStreamParser&,
                                                                 JsonToken token) const
{
    return token == JsonToken::ArrayEnd || token == JsonToken::Separator;
}

void JsonStreamParserStateArrayGotValue::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                  JsonToken token) const
{
    if (token == JsonToken::Separator)
        parser.setState(JsonStreamParserStateArrayNeedValue::sharedInstance());
}

std::string_view JsonStreamParserStateArrayGotValue::name() const
{
    return "after array value";
}

// MARK: ArrayNeedValue

const JsonStreamParserStateArrayNeedValue& JsonStreamParserStateArrayNeedValue::sharedInstance()
{
    static const JsonStreamParserStateArrayNeedValue instance;
    return instance;
}

bool JsonStreamParserStateArrayNeedValue::parserShouldAcceptToken(JsonStreamParser&,
                                                                  JsonToken token) const
{
    return isValueToken(token);
}

void JsonStreamParserStateArrayNeedValue::parserShouldTransitionTo(JsonStreamParser& parser,
                                                                   JsonToken) const
{
    parser.setState(JsonStreamParserStateArrayGotValue::sharedInstance());
}

std::string_view JsonStreamParserStateArrayNeedValue::name() const
{
    return "as array value";
}
