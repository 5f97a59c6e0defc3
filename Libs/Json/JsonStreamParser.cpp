/*
 * Checks the tokeniser's tokens against shared state objects and keeps a stack of the states to
 * return to as containers close. parse() pulls tokens until the input ends or an error occurs. It
 * asks the current state whether each token is allowed, reports structure events to the delegate
 * and then lets the state move on. Once the parser is in the error state it stays there, and later
 * calls to parse return Error at once.
 */
#include "Libs/Json/JsonStreamParser.h"

#include <algorithm>

#include "Libs/Json/JsonStreamParserDelegate.h"
#include "foundation/Data.h"

namespace {

// The state stack is reserved up to the depth limit, but never more than this up front: a huge
// limit set by a caller must not allocate before any input has been read.
constexpr uint64_t kMaxReservedDepth = 256;

} // namespace

// Reserving for the default depth lets typical documents open containers without growing the
// stack.
JsonStreamParser::JsonStreamParser() : m_state(&JsonStreamParserStateStart::sharedInstance())
{
    m_stateStack.reserve(kDefaultMaxDepth);
}

void JsonStreamParser::setDelegate(std::weak_ptr<JsonStreamParserDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void JsonStreamParser::setMaxDepth(uint64_t maxDepth)
{
    m_maxDepth = maxDepth;
    // setMaxDepth(10000) reserves 256 slots and setMaxDepth(8) reserves 8; an earlier, larger
    // reservation stays, since reserve never shrinks.
    m_stateStack.reserve(static_cast<size_t>(std::min(maxDepth, kMaxReservedDepth)));
}

std::string_view JsonStreamParser::tokenName(JsonToken token)
{
    switch (token) {
    case JsonToken::ArrayStart: return "start of array";
    case JsonToken::ArrayEnd: return "end of array";
    case JsonToken::ObjectStart: return "start of object";
    case JsonToken::ObjectEnd: return "end of object";
    case JsonToken::Separator: return "value separator";
    case JsonToken::KeyValueSeparator: return "key-value separator";
    case JsonToken::Number: return "number";
    case JsonToken::String: return "string";
    case JsonToken::True:
    case JsonToken::False: return "boolean";
    case JsonToken::Null: return "null";
    // Tokens with no name here, such as Eof or Error, get a placeholder text.
    default: return "<aaiiie!>";
    }
}

JsonStreamParserStatus JsonStreamParser::parse(const ns::Data& data)
{
    return parse(data.span());
}

JsonStreamParserStatus JsonStreamParser::parse(std::span<const uint8_t> data)
{
    // The bytes are read where they lie; whatever is left unread when this call returns (a token
    // cut short) is copied before the caller's buffer can go away.
    m_tokeniser.borrowData(data);
    // The guard runs keepUnread on every way out of this call, including the early error returns
    // below.
    struct KeepUnread {
        JsonTokeniser& tokeniser;
        ~KeepUnread() { tokeniser.keepUnread(); }
    } keepUnread{m_tokeniser};
    if (m_state->isError())
        return JsonStreamParserStatus::Error;

    // Held for the whole call: one lock a document rather than one an event.
    std::shared_ptr<JsonStreamParserDelegate> delegate = m_delegate.lock();
    for (;;) {
        JsonToken token = m_tokeniser.getToken(m_tokenValue);
        if (token == JsonToken::Error) {
            m_state = &JsonStreamParserStateError::sharedInstance();
            m_error = m_tokeniser.error();
            return JsonStreamParserStatus::Error;
        }
        // At the end of the input, the state decides whether the document is finished or more data
        // is awaited.
        if (token == JsonToken::Eof)
            return m_state->parserShouldReturn(*this);

        // A closing bracket with nothing open can only follow a state set by hand; it is refused
        // like any unexpected token rather than popping an empty stack.
        bool closing = token == JsonToken::ArrayEnd || token == JsonToken::ObjectEnd;
        if (!m_state->parserShouldAcceptToken(*this, token) || (closing && m_stateStack.empty())) {
            // A stray ']' gives "Token 'end of array' not expected " followed by the current
            // state's name.
            m_error = std::string("Token '").append(tokenName(token)) + "' not expected " +
                      std::string(m_state->name());
            m_state = &JsonStreamParserStateError::sharedInstance();
            return JsonStreamParserStatus::Error;
        }

        switch (token) {
        case JsonToken::ArrayStart:
        case JsonToken::ObjectStart:
            // Depth counts open containers. With a limit of 2, "[[" passes, and a third '[' fails
            // because the stack already holds two states. A limit of 0 refuses every container.
            if (m_stateStack.size() >= m_maxDepth) {
                m_error = "Input depth exceeds max depth of " + std::to_string(m_maxDepth);
                m_state = &JsonStreamParserStateError::sharedInstance();
                // Nothing is pushed; the check after the switch sees the error state and returns
                // Error.
                break;
            }
            if (delegate) {
                if (token == JsonToken::ArrayStart)
                    delegate->parserFoundArrayStart(*this);
                else
                    delegate->parserFoundObjectStart(*this);
            }
            // The enclosing state is saved, so the closing bracket can restore it and let it move
            // on as after any finished value.
            m_stateStack.push_back(m_state);
            if (token == JsonToken::ArrayStart)
                m_state = &JsonStreamParserStateArrayStart::sharedInstance();
            else
                m_state = &JsonStreamParserStateObjectStart::sharedInstance();
            break;
        case JsonToken::ArrayEnd:
        case JsonToken::ObjectEnd:
            m_state = m_stateStack.back();
            m_stateStack.pop_back();
            // The inner state accepted the closing token; the restored outer state now takes the
            // token as the end of one of its values.
            m_state->parserShouldTransitionTo(*this, token);
            if (delegate) {
                if (token == JsonToken::ArrayEnd)
                    delegate->parserFoundArrayEnd(*this);
                else
                    delegate->parserFoundObjectEnd(*this);
            }
            break;
        case JsonToken::Separator:
        case JsonToken::KeyValueSeparator: m_state->parserShouldTransitionTo(*this, token); break;
        case JsonToken::Number:
            if (delegate)
                delegate->parserFoundNumber(*this, std::move(m_tokenValue.number));
            m_state->parserShouldTransitionTo(*this, token);
            break;
        case JsonToken::String:
            if (delegate) {
                // The question is asked before the transition, because only the state before the
                // string knows whether a key is expected.
                if (m_state->needKey())
                    delegate->parserFoundObjectKey(*this, m_tokenValue.text);
                else
                    delegate->parserFoundString(*this, m_tokenValue.text);
            }
            m_state->parserShouldTransitionTo(*this, token);
            break;
        case JsonToken::True:
        case JsonToken::False:
            if (delegate)
                delegate->parserFoundBoolean(*this, token == JsonToken::True);
            m_state->parserShouldTransitionTo(*this, token);
            break;
        case JsonToken::Null:
            if (delegate)
                delegate->parserFoundNull(*this);
            m_state->parserShouldTransitionTo(*this, token);
            break;
        default: break;
        }

        // A transition or the depth check may have entered the error state, so the loop checks
        // after every token.
        if (m_state->isError())
            return JsonStreamParserStatus::Error;
    }
}
