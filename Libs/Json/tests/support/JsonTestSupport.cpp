/*
 * Implements the helpers shared by the JSON tests. identical walks the expected and actual values
 * side by side and reports the first difference, with a path from $ such as $.b[1]. readFile
 * returns a file's bytes, or nothing when the file cannot be opened. LogCapture swaps in a log
 * sink that collects lines and puts the previous sink back when it is destroyed.
 */
#include "support/JsonTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/Log.h"

namespace jsontest {

namespace {

std::string kindName(ns::Value::Kind kind)
{
    // The table is indexed by the Kind's underlying value, so the names must follow the enum's
    // order.
    static const char* const kNames[] = {"absent", "null",   "bool",       "int",    "uint",
                                         "float",  "double", "decimal",    "string", "data",
                                         "date",   "array",  "dictionary", "object"};
    return kNames[static_cast<size_t>(kind)];
}

// Returns an empty string when the values match; otherwise it returns one message naming the path
// where they first differ.
std::string compare(const ns::Value& expected, const ns::Value& actual, const std::string& path)
{
    if (expected.kind() != actual.kind()) {
        return path + ": expected a " + kindName(expected.kind()) + " (" + expected.description() +
               "), got a " + kindName(actual.kind()) + " (" + actual.description() + ")";
    }
    switch (expected.kind()) {
    case ns::Value::Kind::Array: {
        const ns::Array& a = expected.asArray();
        const ns::Array& b = actual.asArray();
        if (a.size() != b.size())
            return path + ": expected " + std::to_string(a.size()) + " elements, got " +
                   std::to_string(b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            std::string difference = compare(a[i], b[i], path + "[" + std::to_string(i) + "]");
            if (!difference.empty())
                return difference;
        }
        return "";
    }
    case ns::Value::Kind::Dictionary: {
        const ns::Dictionary& a = expected.asDictionary();
        const ns::Dictionary& b = actual.asDictionary();
        if (a.size() != b.size())
            return path + ": expected " + std::to_string(a.size()) + " members, got " +
                   std::to_string(b.size());
        // The sizes are equal and every expected key is found, so both sides have the same keys;
        // member order is not compared.
        for (const auto& [key, value] : a) {
            const ns::Value* theirs = b.find(key);
            if (!theirs)
                return path + ": member \"" + key + "\" missing";
            std::string difference = compare(value, *theirs, path + "." + key);
            if (!difference.empty())
                return difference;
        }
        return "";
    }
    case ns::Value::Kind::Float:
        // This is checked before ==, because == treats the two float zeros as equal and they must
        // still differ here.
        if (std::signbit(expected.doubleValue()) != std::signbit(actual.doubleValue()))
            return path + ": float zeros of different signs";
        [[fallthrough]];
    default:
        if (!(expected == actual))
            return path + ": expected " + expected.description() + ", got " + actual.description();
        return "";
    }
}

} // namespace

::testing::AssertionResult identical(const ns::Value& expected, const ns::Value& actual)
{
    std::string difference = compare(expected, actual, "$");
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

std::optional<std::string> readFile(const std::string& path)
{
    // Binary mode returns the bytes without any line-ending translation.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

LogCapture::LogCapture()
{
    // setLogSink returns the sink it replaces, which is kept so the destructor can put it back.
    m_previous = ns::setLogSink([this](std::string_view line) { m_lines.emplace_back(line); });
}

LogCapture::~LogCapture()
{
    ns::setLogSink(std::move(m_previous));
}

} // namespace jsontest
