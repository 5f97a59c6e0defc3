/*
 * Turns a format text and its argument list into the ordered comparisons a Predicate keeps. A
 * one-use Parser walks the text with a single cursor and reads a key, an operator and a value for
 * each comparison. It hands out arguments in the order their placeholders appear. Each reading
 * step skips leading space itself; a keyword that does not match puts the cursor back, and any
 * other mismatch raises through fail(). A predicate is made only when the whole text reads and
 * every argument is used.
 */
#include "coredata/Predicate.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace cd {

namespace {

bool isIdentifierStart(char c)
{
    // The cast to unsigned char keeps bytes above 127 from reaching isalpha as negative values,
    // which the C library does not accept; for the same reason a key cannot start with a digit.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentifierPart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads one format text from left to right.
class Parser {
public:
    // Keeps only a view of the format, so the text must outlive the parser; predicateWithFormat
    // uses it within its own call.
    Parser(std::string_view format, std::vector<ns::Value> arguments)
        : m_format(format), m_arguments(std::move(arguments))
    {}

    // At least one comparison is always read, so a blank format fails with "expected a key". For
    // "a = 1 b = 2" the loop stops after the first comparison because "b" is not AND, and the
    // check below fails with unexpected text at offset 6.
    std::vector<Predicate::Comparison> parse()
    {
        std::vector<Predicate::Comparison> comparisons;
        do {
            comparisons.push_back(comparison());
        } while (conjunction());
        skipSpace();
        if (m_position != m_format.size())
            fail("unexpected text");
        if (m_nextArgument != m_arguments.size())
            fail("more arguments than placeholders");
        return comparisons;
    }

private:
    [[noreturn]] void fail(std::string_view why) const
    {
        // The message carries the whole format and the byte offset, counted from 0, where reading
        // stopped.
        throw ns::Exception("NSInvalidArgumentException",
                            "Unable to parse the format string \"" + std::string(m_format) +
                                "\" at " + std::to_string(m_position) + ": " + std::string(why));
    }

    void skipSpace()
    {
        while (m_position < m_format.size() &&
               std::isspace(static_cast<unsigned char>(m_format[m_position])))
            ++m_position;
    }

    // Returns an empty string when no identifier starts here, with the cursor left past the
    // skipped space; callers treat empty as none.
    std::string identifier()
    {
        skipSpace();
        size_t start = m_position;
        if (start >= m_format.size() || !isIdentifierStart(m_format[start]))
            return {};
        while (m_position < m_format.size() && isIdentifierPart(m_format[m_position]))
            ++m_position;
        return std::string(m_format.substr(start, m_position - start));
    }

    // Matches only a whole identifier, in any ASCII case, so "contains" matches CONTAINS but
    // "containsx" does not. On a miss the cursor goes back, so the same text can be read again as
    // something else.
    bool keyword(std::string_view word)
    {
        skipSpace();
        size_t start = m_position;
        std::string found = identifier();
        if (!found.empty() && ns::text::asciiLowercase(found) == ns::text::asciiLowercase(word))
            return true;
        m_position = start;
        return false;
    }

    bool conjunction()
    {
        skipSpace();
        // The symbol is tried before the word, so "a=1&&b=2" needs no spaces.
        if (m_format.substr(m_position, 2) == "&&") {
            m_position += 2;
            return true;
        }
        return keyword("and");
    }

    Predicate::Operator comparisonOperator()
    {
        skipSpace();
        using Op = Predicate::Operator;
        // A longer symbol comes before a shorter one with the same start, so "<=" is read whole
        // instead of as "<" followed by a value that begins with "=", and "==" is not read as "="
        // twice.
        static constexpr std::pair<std::string_view, Op> kSymbols[] = {
            {"==", Op::Equal},          {"!=", Op::NotEqual},    {"<>", Op::NotEqual},
            {"<=", Op::LessOrEqual},    {"=<", Op::LessOrEqual}, {">=", Op::GreaterOrEqual},
            {"=>", Op::GreaterOrEqual}, {"=", Op::Equal},        {"<", Op::Less},
            {">", Op::Greater},
        };
        for (const auto& [symbol, op] : kSymbols) {
            if (m_format.substr(m_position, symbol.size()) == symbol) {
                m_position += symbol.size();
                return op;
            }
        }
        if (keyword("contains"))
            return Op::Contains;
        fail("expected an operator");
    }

    ns::Value nextArgument()
    {
        if (m_nextArgument >= m_arguments.size())
            fail("fewer arguments than placeholders");
        // Arguments go out in placeholder order; parse() checks afterwards that none is left over.
        return m_arguments[m_nextArgument++];
    }

    ns::Value value()
    {
        skipSpace();
        std::string_view rest = m_format.substr(m_position);
        if (rest.starts_with("%@")) {
            m_position += 2;
            return nextArgument();
        }
        // Booleans and numbers are stored as the integer that integerValue() gives. Any other kind
        // of argument fails, and its description goes into the message.
        for (std::string_view integer : {"%lld", "%ld", "%d", "%i"}) {
            if (rest.starts_with(integer)) {
                m_position += integer.size();
                ns::Value argument = nextArgument();
                if (!argument.isNumber() && !argument.isBool())
                    fail("an integer placeholder was given " + argument.description());
                return ns::Value(argument.integerValue());
            }
        }
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
            // The next quote of the same kind closes the text, and there is no escape, so a text
            // cannot hold its own opening quote character.
            size_t end = rest.find(rest.front(), 1);
            if (end == std::string_view::npos)
                fail("unterminated text");
            // end is an offset within rest, so the cursor moves past both quotes: for 'abc', end
            // is 4 and the cursor advances 5.
            m_position += end + 1;
            return ns::Value(std::string(rest.substr(1, end - 1)));
        }
        if (!rest.empty() && (std::isdigit(static_cast<unsigned char>(rest.front())) ||
                              rest.front() == '-' || rest.front() == '.'))
            return number(rest);
        // Words are tried only after placeholders, texts and numbers. A bare word that is none of
        // these keywords fails.
        if (keyword("true") || keyword("yes"))
            return ns::Value(true);
        if (keyword("false") || keyword("no"))
            return ns::Value(false);
        if (keyword("nil") || keyword("null"))
            return ns::Value();
        fail("expected a value");
    }

    ns::Value number(std::string_view rest)
    {
        // The run takes digits, minus signs, dots and exponent letters in any order; from_chars
        // then decides whether the whole run reads.
        size_t length = 0;
        while (length < rest.size() &&
               (std::isdigit(static_cast<unsigned char>(rest[length])) || rest[length] == '-' ||
                rest[length] == '.' || rest[length] == 'e' || rest[length] == 'E'))
            ++length;
        std::string_view text = rest.substr(0, length);
        int64_t integer = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
        // The integer reading must take the whole run: "12" stays an integer, "12.5" and "1e3"
        // fall through to the double reading, and "1-2" reads as neither and fails. An integer too
        // large for int64_t is out of range here and is read as a double instead.
        if (error == std::errc() && end == text.data() + text.size()) {
            m_position += length;
            return ns::Value(integer);
        }
        double real = 0;
        auto [realEnd, realError] = std::from_chars(text.data(), text.data() + text.size(), real);
        if (realError != std::errc() || realEnd != text.data() + text.size())
            fail("unreadable number");
        m_position += length;
        return ns::Value(real);
    }

    Predicate::Comparison comparison()
    {
        std::string key = identifier();
        if (key.empty())
            fail("expected a key");
        Predicate::Operator op = comparisonOperator();
        // Braced initialisation runs left to right, so value() reads only after the operator has
        // been consumed.
        return {std::move(key), op, value()};
    }

    std::string_view m_format;
    std::vector<ns::Value> m_arguments;
    // Byte offset of the next unread character; fail() reports it.
    size_t m_position = 0;
    // Reaches the argument count exactly when every argument has been used.
    size_t m_nextArgument = 0;
};

} // namespace

// Parsing is eager, so a bad format raises before any Predicate exists.
Predicate Predicate::predicateWithFormat(std::string_view format, std::vector<ns::Value> arguments)
{
    Predicate predicate;
    predicate.m_comparisons = Parser(format, std::move(arguments)).parse();
    return predicate;
}

} // namespace cd
