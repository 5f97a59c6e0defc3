/*
 * Tests the error helpers: reasons prefixed with the method's sign, class and selector; userInfo
 * dictionaries built from compile errors and from calls; the exception for an ICU status; and
 * deferred raising, where the first recorded item wins and an assertion record becomes its own
 * exception. A death test shows that a record missing its function stops the process with an
 * assertion message. Some cases go through public calls such as isRegexValidWithOptions and
 * captureCountForRegex.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/utypes.h>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "Libs/Regex/RGXRangeValue.h"
#include "Libs/Regex/RegexErrors.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

using namespace regexlibadditions;

TEST(RegexErrors, method_prefix_names_sign_class_and_selector)
{
    struct Case {
        RGXCaller caller;
        const char* expected;
    };
    const Case cases[] = {
        {{RGXCaller::Kind::Class, "NSString", "captureCountForRegex:"},
         "*** +[NSString captureCountForRegex:]: why 7"},
        {{RGXCaller::Kind::Instance, "NSMutableString", "replaceOccurrencesOfRegex:withString:"},
         "*** -[NSMutableString replaceOccurrencesOfRegex:withString:]: why 7"},
        {{RGXCaller::Kind::None, "", "captureCount"}, "*** +[<NULL> captureCount]: why 7"},
        {{RGXCaller::Kind::Instance, "NSString", ""}, "*** -[NSString :NULL:]: why 7"},
    };
    // Class gives "+" and Instance gives "-", a None caller prints "+" with "<NULL>", an empty
    // selector prints ":NULL:", and the format arguments are applied.
    for (const Case& test : cases)
        EXPECT_EQ(rgx_methodPrefixedReason(test.caller, "why %d", 7), test.expected);
}

TEST(RegexErrors, compile_error_user_info_holds_the_parse_error)
{
    std::optional<ns::Error> error;
    EXPECT_FALSE(isRegexValidWithOptions("a(b", 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "RGXICURegexErrorDomain");
    EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
    const ns::Dictionary& userInfo = error->userInfo();
    // The test expects exactly these keys, in this order.
    EXPECT_EQ(userInfo.keys(),
              (std::vector<std::string>{"RGXICURegexRegex", "RGXICURegexRegexOptions",
                                        "RGXICURegexErrorCode", "RGXICURegexErrorName",
                                        "RGXICURegexLine", "RGXICURegexOffset",
                                        "RGXICURegexPreContext", "RGXICURegexPostContext",
                                        "NSLocalizedFailureReason", "NSLocalizedDescription"}));
    EXPECT_EQ(userInfo["RGXICURegexRegex"], ns::Value("a(b"));
    EXPECT_EQ(userInfo["RGXICURegexErrorName"], ns::Value("U_REGEX_MISMATCHED_PAREN"));
    EXPECT_EQ(userInfo["RGXICURegexLine"], ns::Value(1));
    // The error is placed after the whole pattern "a(b", so all of it is pre-context and the
    // post-context is empty.
    EXPECT_EQ(userInfo["RGXICURegexOffset"], ns::Value(3));
    EXPECT_EQ(userInfo["RGXICURegexPreContext"], ns::Value("a(b"));
    EXPECT_EQ(userInfo["RGXICURegexPostContext"], ns::Value(""));
    EXPECT_EQ(userInfo["NSLocalizedFailureReason"],
              ns::Value("The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column 3: "
                        "a(b<<HERE>>"));
    EXPECT_EQ(error->localizedDescription(),
              "There was an error compiling the regular expression.");
}

TEST(RegexErrors, compile_error_without_a_parse_position)
{
    // ICU refuses an empty pattern before parsing it: the record keeps line -1.
    std::optional<ns::Error> error;
    // A failed count returns -1; there is no parse position, so the line and context keys are left
    // out and the reason carries no position.
    EXPECT_EQ(captureCountForRegex("", 0, &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), U_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_FALSE(error->userInfo().contains("RGXICURegexLine"));
    EXPECT_FALSE(error->userInfo().contains("RGXICURegexPreContext"));
    EXPECT_EQ(error->userInfo()["NSLocalizedFailureReason"],
              ns::Value("The error U_ILLEGAL_ARGUMENT_ERROR occurred."));
}

TEST(RegexErrors, user_info_of_a_call_and_its_entry_limit)
{
    std::vector<RGXUserInfoPair> pairs;
    std::vector<std::string> keys;
    for (int index = 0; index < 100; ++index)
        keys.push_back("extra" + std::to_string(index));
    for (const std::string& key : keys)
        pairs.push_back({ns::Value(1), key});

    // Given 100 extra pairs, the dictionary stops at 62 entries yet keeps the first extra; the
    // flags add the subject range, the replaced count and the enumeration options.
    const ns::Dictionary userInfo = rgx_errorUserInfo(
        kRGXUserInfoSubjectRange | kRGXUserInfoReplacedCount | kRGXUserInfoEnumerationOptions, "a+",
        2, nullptr, U_STRING_NOT_TERMINATED_WARNING, "subject", ns::Range{1, 3}, "$1", "old", 4,
        RGXEnumerationNoCapturedStrings, pairs);
    EXPECT_EQ(userInfo.size(), 62u);
    EXPECT_EQ(userInfo["RGXICURegexSubjectString"], ns::Value("subject"));
    const auto range = userInfo["RGXICURegexSubjectRange"].asObjectOf<RGXRangeValue>();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->range(), (ns::Range{1, 3}));
    EXPECT_EQ(userInfo["RGXICURegexReplacementString"], ns::Value("$1"));
    EXPECT_EQ(userInfo["RGXICURegexReplacedString"], ns::Value("old"));
    EXPECT_EQ(userInfo["RGXICURegexReplacedCount"], ns::Value(4));
    // The test expects RGXEnumerationNoCapturedStrings to be stored as 0x200.
    EXPECT_EQ(userInfo["RGXICURegexEnumerationOptions"], ns::Value(0x200));
    EXPECT_EQ(userInfo["NSLocalizedFailureReason"],
              ns::Value("The error U_STRING_NOT_TERMINATED_WARNING occurred."));
    EXPECT_TRUE(userInfo.contains("extra0"));

    // Pairs stop at the first absent value.
    const RGXUserInfoPair stopped[] = {
        {ns::Value("kept"), "first"}, {ns::Value(), "nil"}, {ns::Value("lost"), "after"}};
    // With no pattern the regex entry reads "<NULL regex>", and the pairs stop before the absent
    // value, so "after" is dropped.
    const ns::Dictionary short_ = rgx_errorUserInfo(0, std::nullopt, 0, nullptr, 0, std::nullopt,
                                                    {}, std::nullopt, std::nullopt, 0, 0, stopped);
    EXPECT_EQ(short_["RGXICURegexRegex"], ns::Value("<NULL regex>"));
    EXPECT_TRUE(short_.contains("first"));
    EXPECT_FALSE(short_.contains("after"));
}

TEST(RegexErrors, icu_status_exception)
{
    const ns::Exception exception = rgx_icuStatusException("x", 0, U_REGEX_STACK_OVERFLOW);
    EXPECT_EQ(exception.name(), "RGXICURegexException");
    // The reason holds both the numeric code and the name of the status.
    EXPECT_EQ(exception.reason(), "ICU regular expression error #66321, U_REGEX_STACK_OVERFLOW.");
    EXPECT_EQ(exception.userInfo()["RGXICURegexErrorCode"], ns::Value(66321));
    EXPECT_EQ(exception.userInfo()["RGXICURegexRegex"], ns::Value("x"));
}

TEST(RegexErrors, recorded_items_are_raised_once_the_first_one_wins)
{
    const RGXCaller caller{RGXCaller::Kind::Instance, "NSString", "rangeOfRegex:"};
    RGXRecordedItem place;
    // An empty place raises nothing.
    rgx_raiseDeferred(caller, place); // nothing recorded: nothing raised
    rgx_record(place, ns::Exception("NSRangeException", "Range or index out of bounds."));
    // Ignored, because the first recorded exception wins.
    rgx_record(place, ns::Exception("NSInvalidArgumentException", "later"));
    try {
        rgx_raiseDeferred(caller, place);
        FAIL() << "no exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSRangeException");
        EXPECT_EQ(exception.reason(),
                  "*** -[NSString rangeOfRegex:]: Range or index out of bounds.");
    }

    const ns::Dictionary record =
        rgx_assertionRecord("void f()", 42, "Invalid parameter not satisfying: %s", "a < b");
    EXPECT_EQ(record, (ns::Dictionary{{"description", "Invalid parameter not satisfying: a < b"},
                                      {"function", "void f()"},
                                      {"file", "Libs/Regex/RegexLib"},
                                      {"line", 42},
                                      {"exceptionName", "NSInternalInconsistencyException"}}));
    try {
        rgx_raiseDeferred(caller, record);
        FAIL() << "no exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInternalInconsistencyException");
        // An assertion record raises with its description as the reason, with no method prefix.
        EXPECT_EQ(exception.reason(), "Invalid parameter not satisfying: a < b");
    }
}

TEST(RegexErrorsDeathTest, malformed_assertion_record_stops_the_process)
{
    // The threadsafe style runs the death statement in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const RGXCaller caller{RGXCaller::Kind::Instance, "NSString", "rangeOfRegex:"};
    // A record without a function fails an assertion and stops the process, naming the file and
    // line.
    EXPECT_DEATH(rgx_raiseDeferred(caller, ns::Dictionary{{"description", "no function"}}),
                 "Libs/Regex/RegexLib:[0-9]+: Invalid parameter not satisfying: "
                 "\\(functionString != NULL\\)");
}
