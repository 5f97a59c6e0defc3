/*
 * Defines the states a JsonStreamWriter steps through, each one shared instance whose const
 * methods act on the writer passed in. The base defaults accept a write, expect no key, keep the
 * state, write a nonzero separator and start a new line indented per open container. Objects
 * alternate ObjectValue (':') and ObjectKey (','), arrays go from ArrayStart to ArrayValue (','),
 * and the top level goes from Start to Complete, which rejects further writes.
 */
#include "Libs/Json/JsonStreamWriterState.h"

#include "Libs/Json/JsonStreamWriter.h"

// MARK: Base

bool JsonStreamWriterState::isInvalidState(JsonStreamWriter&) const
{
    return false;
}

void JsonStreamWriterState::appendSeparator(JsonStreamWriter& writer) const
{
    // A zero separator writes nothing.
    if (m_separator)
        writer.appendBytes(&m_separator, 1);
}

bool JsonStreamWriterState::expectingKey(JsonStreamWriter&) const
{
    // ObjectStart, and ObjectKey through it, override this to set an error and return true.
    return false;
}

void JsonStreamWriterState::transitionState(JsonStreamWriter&) const {}

void JsonStreamWriterState::appendWhitespace(JsonStreamWriter& writer) const
{
    writer.appendBytes("\n", 1);
    // Two spaces per saved state: with two containers open the stack holds two entries, so the
    // line starts with four spaces.
    for (size_t level = 0; level < writer.stateStack().size(); ++level)
        writer.appendBytes("  ", 2);
}

// MARK: Start

const JsonStreamWriterStateStart& JsonStreamWriterStateStart::sharedInstance()
{
    // Built on first call; every writer points at this same instance.
    static const JsonStreamWriterStateStart instance;
    return instance;
}

void JsonStreamWriterStateStart::transitionState(JsonStreamWriter& writer) const
{
    writer.setState(JsonStreamWriterStateComplete::sharedInstance());
}

// MARK: Complete

const JsonStreamWriterStateComplete& JsonStreamWriterStateComplete::sharedInstance()
{
    static const JsonStreamWriterStateComplete instance;
    return instance;
}

bool JsonStreamWriterStateComplete::isInvalidState(JsonStreamWriter& writer) const
{
    // Any write after the top-level value fails with this message.
    writer.setError("Stream is closed");
    return true;
}

// MARK: ObjectStart

const JsonStreamWriterStateObjectStart& JsonStreamWriterStateObjectStart::sharedInstance()
{
    static const JsonStreamWriterStateObjectStart instance;
    return instance;
}

void JsonStreamWriterStateObjectStart::transitionState(JsonStreamWriter& writer) const
{
    writer.setState(JsonStreamWriterStateObjectValue::sharedInstance());
}

bool JsonStreamWriterStateObjectStart::expectingKey(JsonStreamWriter& writer) const
{
    // True reports that this key position cannot take the token.
    writer.setError("JSON object key must be string");
    return true;
}

// MARK: ObjectKey

const JsonStreamWriterStateObjectKey& JsonStreamWriterStateObjectKey::sharedInstance()
{
    static const JsonStreamWriterStateObjectKey instance;
    return instance;
}

JsonStreamWriterStateObjectKey::JsonStreamWriterStateObjectKey()
    : JsonStreamWriterStateObjectStart(',')
{}

// MARK: ObjectValue

const JsonStreamWriterStateObjectValue& JsonStreamWriterStateObjectValue::sharedInstance()
{
    static const JsonStreamWriterStateObjectValue instance;
    return instance;
}

JsonStreamWriterStateObjectValue::JsonStreamWriterStateObjectValue() : JsonStreamWriterState(':') {}

void JsonStreamWriterStateObjectValue::transitionState(JsonStreamWriter& writer) const
{
    // After a value the object waits for its next key.
    writer.setState(JsonStreamWriterStateObjectKey::sharedInstance());
}

void JsonStreamWriterStateObjectValue::appendWhitespace(JsonStreamWriter& writer) const
{
    // A value follows its colon after one space instead of a new indented line.
    writer.appendBytes(" ", 1);
}

// MARK: ArrayStart

const JsonStreamWriterStateArrayStart& JsonStreamWriterStateArrayStart::sharedInstance()
{
    static const JsonStreamWriterStateArrayStart instance;
    return instance;
}

void JsonStreamWriterStateArrayStart::transitionState(JsonStreamWriter& writer) const
{
    writer.setState(JsonStreamWriterStateArrayValue::sharedInstance());
}

// MARK: ArrayValue

const JsonStreamWriterStateArrayValue& JsonStreamWriterStateArrayValue::sharedInstance()
{
    static const JsonStreamWriterStateArrayValue instance;
    return instance;
}

JsonStreamWriterStateArrayValue::JsonStreamWriterStateArrayValue() : JsonStreamWriterState(',') {}

// MARK: Error

const JsonStreamWriterStateError& JsonStreamWriterStateError::sharedInstance()
{
    static const JsonStreamWriterStateError instance;
    return instance;
}
