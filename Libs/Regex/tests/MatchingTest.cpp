/*
 * Checks the regex helpers' splitting, matching, capture extraction, dictionary building and range
 * queries against expected values, and how they fail. Table-driven tests run each row under
 * SCOPED_TRACE so that a failing row names its subject and pattern. An uncompilable pattern gives
 * a failure value (nullopt, -1, a not-found range or false) and an ns::Error in the ICU regex
 * domain. Misuse, such as a bad range, a bad capture or a null argument, raises an ns::Exception
 * whose name and reason raised() captures. Positions and lengths count UTF-16 units of the
 * subject, although subjects are UTF-8 std::strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/uregex.h>

#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

using namespace regexlibadditions;

namespace {

using Strings = std::vector<std::string>;

// The name and reason of the exception `call` raises; empty when it raises nothing.
template <typename Call> std::pair<std::string, std::string> raised(Call&& call)
{
    // Only ns::Exception is caught; any other exception escapes and fails the test. The empty pair
    // returned when nothing is raised never equals an expected name and reason, so a case that
    // should raise fails if the call returns normally.
    try {
        call();
    } catch (const ns::Exception& exception) {
        return {exception.name(), exception.reason()};
    }
    return {};
}

} // namespace

TEST(Matching, split_pieces_with_and_without_captures)
{
    // One splitting row: the subject, the pattern and the pieces expected in order.
    struct Case {
        const char* subject;
        const char* pattern;
        Strings pieces;
    };
    // Trace of the capture row: in "a1b2c" each digit match adds the piece before it, then capture
    // 1 ("1"), then "" for capture 2, which missed; the final "c" closes the list, giving seven
    // pieces.
    const Case cases[] = {
        {"a,b,,", ",", {"a", "b"}}, // trailing empty pieces are dropped
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"a1b", "(\\d)", {"a", "1", "b"}}, // captures follow the piece before the match
        {"a1b2", "(\\d)", {"a", "1", "b", "2"}},
        {"a1b2c", "(\\d)|(x)", {"a", "1", "", "b", "2", "", "c"}}, // a capture that missed
        {"abc", "x*", {"a", "b", "c"}}, // empty matches right after a piece make no piece
        {"a, b ,c", "\\s*,\\s*", {"a", "b", "c"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.subject) + " / " + test.pattern);
        // The helper returns an optional list; it compares equal to the vector only when engaged
        // and holding exactly these pieces.
        EXPECT_EQ(componentsSeparatedByRegex(test.subject, test.pattern), test.pieces);
    }
}

// Range {2, 3} is location 2, length 3, which is "b,c". The commas at 1 and 5 lie outside it, so
// no empty piece appears at either edge.
TEST(Matching, split_of_a_range_gives_only_its_pieces)
{
    // "b,c" of "a,b,c,d"
    EXPECT_EQ(componentsSeparatedByRegex("a,b,c,d", ",", ns::Range{2, 3}), (Strings{"b", "c"}));
}

TEST(Matching, matched_strings_and_captures)
{
    // Without a capture argument, each whole match is returned in order.
    EXPECT_EQ(componentsMatchedByRegex("a1b22c333", "\\d+"), (Strings{"1", "22", "333"}));
    // The capture did not take part in the second match: the empty string stands for it.
    EXPECT_EQ(componentsMatchedByRegex("x1 y", "([a-z])(\\d)?", 2), (Strings{"1", ""}));
    // Trace: an empty match before "b" at 0, "a" at 1, an empty match at 2 right after it, and an
    // empty match at the end (3), giving four strings.
    EXPECT_EQ(componentsMatchedByRegex("bab", "a*"), (Strings{"", "a", "", ""}));
    // No match gives an engaged empty list, unlike the nullopt of an uncompilable pattern.
    EXPECT_EQ(componentsMatchedByRegex("none", "\\d"), Strings{});

    // Only the first match is used: the whole match, then each capture; "x=y" is never reached.
    EXPECT_EQ(captureComponentsMatchedByRegex("k=v; x=y", "(\\w)=(\\w)"),
              (Strings{"k=v", "k", "v"}));
    EXPECT_EQ(captureComponentsMatchedByRegex("none", "(\\d)"), Strings{});
    // One inner list per match, each shaped like a captureComponentsMatchedByRegex result.
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex("a1b2", "([a-z])(\\d)"),
              (std::vector<Strings>{{"a1", "a", "1"}, {"b2", "b", "2"}}));
    // The second match "b" missed the optional digit, so its last slot is the empty string.
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex("a1b", "([a-z])(\\d)?"),
              (std::vector<Strings>{{"a1", "a", "1"}, {"b", "b", ""}}));
    EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex("none", "(\\d)"), std::vector<Strings>{});
}

TEST(Matching, dictionaries_leave_out_captures_that_missed)
{
    // Capture 1 is the key word, capture 2 the optional digits and capture 3 the optional "!".
    const char* pattern = "(\\w+)=(\\d+)?(!)?";
    // Only the first match "size=12" is read. One capture may feed two keys ("value" and "again"
    // both take 2). "bang" is left out because capture 3 missed.
    EXPECT_EQ(dictionaryByMatchingRegex("size=12 name=", pattern,
                                        {"key", 1, "value", 2, "again", 2, "bang", 3}),
              (ns::Dictionary{{"key", "size"}, {"value", "12"}, {"again", "12"}}));

    // Every match yields its own dictionary; the second match "name=!" missed capture 2, so it has
    // no "value".
    const auto all = arrayOfDictionariesByMatchingRegex("size=12 name=!", pattern,
                                                        {"key", 1, "value", 2, "bang", 3});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0], (ns::Dictionary{{"key", "size"}, {"value", "12"}}));
    // The pair before "bang" was left out; "bang" still gets its own capture.
    EXPECT_EQ((*all)[1], (ns::Dictionary{{"key", "name"}, {"bang", "!"}}));

    // A subject with no match gives an empty dictionary, and an empty list of them, rather than a
    // failure value.
    EXPECT_EQ(dictionaryByMatchingRegex("none", pattern, {"key", 1}), ns::Dictionary());
    EXPECT_EQ(arrayOfDictionariesByMatchingRegex("none", pattern, {"key", 1}),
              std::vector<ns::Dictionary>{});
}

// Three ways of passing pairs: an alternating key/capture list, a first key followed by the rest
// of the list, and parallel key and capture arrays with a count.
TEST(Matching, dictionary_argument_forms_read_the_same_pairs)
{
    const char* pattern = "(\\w)(\\d)";
    const ns::Dictionary expected{{"letter", "a"}, {"digit", "1"}};
    // The first key stands apart and the list continues with its capture: 1, then "digit", 2.
    EXPECT_EQ(dictionaryByMatchingRegex("a1", pattern, 0, kWholeRange, nullptr, "letter",
                                        {1, "digit", 2}),
              expected);
    const RGXNullableText keys[] = {"letter", "digit"};
    const int32_t captures[] = {1, 2};
    // The count 2 says how many entries of each array are read.
    EXPECT_EQ(dictionaryByMatchingRegex("a1", pattern, 0, kWholeRange, nullptr, keys, captures, 2),
              expected);
    // A nil key ends the list; what follows is not read.
    EXPECT_EQ(dictionaryByMatchingRegex("a1", pattern, {"letter", 1, nullptr, "digit", 2}),
              (ns::Dictionary{{"letter", "a"}}));

    // At most 62 pairs are read: the 63rd, with a capture the pattern lacks, is never checked.
#define RGX_EIGHT_PAIRS(p)                                                                         \
    p "0", 1, p "1", 1, p "2", 1, p "3", 1, p "4", 1, p "5", 1, p "6", 1, p "7", 1
    // Seven macro uses give 56 pairs and "h0" to "h5" six more, 62 in all. "beyond" with capture
    // 9, which this two-capture pattern lacks, is the 63rd and would raise if it were checked.
    const auto limited = dictionaryByMatchingRegex("a1", pattern,
                                                   {RGX_EIGHT_PAIRS("a"),
                                                    RGX_EIGHT_PAIRS("b"),
                                                    RGX_EIGHT_PAIRS("c"),
                                                    RGX_EIGHT_PAIRS("d"),
                                                    RGX_EIGHT_PAIRS("e"),
                                                    RGX_EIGHT_PAIRS("f"),
                                                    RGX_EIGHT_PAIRS("g"),
                                                    "h0",
                                                    1,
                                                    "h1",
                                                    1,
                                                    "h2",
                                                    1,
                                                    "h3",
                                                    1,
                                                    "h4",
                                                    1,
                                                    "h5",
                                                    1,
                                                    "beyond",
                                                    9});
#undef RGX_EIGHT_PAIRS
    ASSERT_TRUE(limited);
    // All 62 keys are distinct and each maps capture 1 to "a".
    EXPECT_EQ(limited->size(), 62u);
    EXPECT_FALSE(limited->contains("beyond"));
}

TEST(Matching, ranges_and_texts_of_matches_and_captures)
{
    // The result is a location and a length: "123" starts at 3 and spans 3.
    EXPECT_EQ(rangeOfRegex("abc123", "\\d+"), (ns::Range{3, 3}));
    // Capture 2 is the second digit, at 4.
    EXPECT_EQ(rangeOfRegex("abc123", "(\\d)(\\d)", 2), (ns::Range{4, 1}));
    // No match gives location ns::kNotFound and length 0.
    EXPECT_EQ(rangeOfRegex("abc", "\\d"), (ns::Range{ns::kNotFound, 0}));
    // A capture that did not take part in the first match.
    EXPECT_EQ(rangeOfRegex("a", "a(b)?", 1), (ns::Range{ns::kNotFound, 0}));
    // Positions in a range are positions in the whole subject.
    EXPECT_EQ(rangeOfRegex("a1b2c3", "\\d", ns::Range{2, 4}), (ns::Range{3, 1}));

    EXPECT_TRUE(isMatchedByRegex("abc", "b"));
    // Range {2, 1} covers only "c", so the "b" at 1 is not seen.
    EXPECT_FALSE(isMatchedByRegex("abc", "b", ns::Range{2, 1}));
    // The options come before the range and error arguments; case-insensitive matching lets "b"
    // match "B".
    EXPECT_TRUE(isMatchedByRegex("ABC", "b", UREGEX_CASE_INSENSITIVE, kWholeRange, nullptr));

    // Capture 1 of the first match is returned.
    EXPECT_EQ(stringByMatching("key=value", "=(\\w+)", 1), "value");
    // No match gives nullopt, which is distinct from the empty string returned for an empty match.
    EXPECT_EQ(stringByMatching("key=value", "\\d"), std::nullopt);
    // The empty match is a match.
    EXPECT_EQ(stringByMatching("abc", "x*"), "");
}

TEST(Matching, positions_are_utf16_units_with_cjk_and_astral_text)
{
    // 日本語 (3 units) " abc " 😀 (2 units: outside the BMP) "x 中文1"
    const std::string subject = "\u65e5\u672c\u8a9e abc \U0001F600x \u4e2d\u6587"
                                "1";
    // Units: 日本語 takes 0–2, a space 3, "abc" 4–6, a space 7, the emoji 8–9, "x" 10, a space 11, 中文
    // 12–13 and "1" 14.
    EXPECT_EQ(rangeOfRegex(subject, "abc"), (ns::Range{4, 3}));
    EXPECT_EQ(rangeOfRegex(subject, "\U0001F600"), (ns::Range{8, 2}));
    EXPECT_EQ(rangeOfRegex(subject, "x"), (ns::Range{10, 1}));
    // Range {3, 12} covers units 3–14, so 日本語 before it is skipped and the first Han run found is
    // 中文 at 12.
    EXPECT_EQ(rangeOfRegex(subject, "\\p{Han}+", ns::Range{3, 12}), (ns::Range{12, 2}));
    EXPECT_EQ(rangeOfRegex(subject, "\\d"), (ns::Range{14, 1}));
    // Range {8, 7} covers units 8–14; the first run of non-space characters in it is the emoji
    // plus "x".
    EXPECT_EQ(stringByMatching(subject, "\\S+", ns::Range{8, 7}), "\U0001F600x");
    EXPECT_EQ(componentsSeparatedByRegex(subject, " "),
              (Strings{"\u65e5\u672c\u8a9e", "abc", "\U0001F600x",
                       "\u4e2d\u6587"
                       "1"}));

    std::vector<ns::Range> ranges;
    // The block receives a count, the matched strings, their ranges and a stop flag; captured[0]
    // is the range of the whole match.
    enumerateStringsMatchedByRegex(subject, "\\S+",
                                   [&](int64_t, const std::string*, const ns::Range* captured,
                                       bool*) { ranges.push_back(captured[0]); });
    // The third token (emoji plus "x") spans 3 units, and so does the fourth (中文 plus "1").
    EXPECT_EQ(ranges, (std::vector<ns::Range>{{0, 3}, {4, 3}, {8, 3}, {12, 3}}));
}

TEST(Matching, capture_counts_and_validity)
{
    // Nested groups count too: (a), (b(c)) and (c) make 3.
    EXPECT_EQ(captureCountForRegex("(a)(b(c))"), 3);
    // A non-capturing group (?:…) is not counted.
    EXPECT_EQ(captureCount("(?:a)(b)"), 1);
    EXPECT_TRUE(isRegexValid("a+"));
    EXPECT_FALSE(isRegexValid("a("));
    std::optional<ns::Error> error;
    // An uncompilable pattern gives -1 and fills the optional error.
    EXPECT_EQ(captureCountForRegex("a(", 0, &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kRGXICURegexErrorDomain);
    // The code is ICU's UErrorCode for the failure.
    EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
}

TEST(Matching, uncompilable_pattern_gives_failure_values_and_an_error)
{
    // The error starts out holding a stale value, so the domain check below shows that the call
    // overwrote it.
    std::optional<ns::Error> error = ns::Error("stale", 1);
    EXPECT_EQ(componentsMatchedByRegex("abc", "(", 0, kWholeRange, 0, &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kRGXICURegexErrorDomain);
    // Without an error argument, the failure value is still returned.
    EXPECT_EQ(rangeOfRegex("abc", "("), (ns::Range{ns::kNotFound, 0}));
    EXPECT_FALSE(isMatchedByRegex("abc", "("));
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex("abc", "(", "x"), std::nullopt);
    // A bad range still raises, compiled or not.
    EXPECT_EQ(raised([] { rangeOfRegex("abc", "(", ns::Range{2, 5}); }).first, "NSRangeException");
}

// Each row expects the exact exception name and the exact reason text, including the Objective-C
// style selector of the method the call stands for.
TEST(Matching, programming_errors_raise)
{
    struct Case {
        std::function<void()> call;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {[] {
             // Location 1 plus length kUIntegerMax overflows, which is reported as out of bounds.
             rangeOfRegex("abc", "b", ns::Range{1, kUIntegerMax});
         },
         "NSRangeException",
         "*** -[NSString rangeOfRegex:inRange:]: Range or index out of bounds."},
        {[] {
             // Location 4 lies past the end of the three-unit subject, even with length 0.
             rangeOfRegex("abc", "b", ns::Range{4, 0});
         },
         "NSRangeException",
         "*** -[NSString rangeOfRegex:inRange:]: Range or index out of bounds."},
        // A length that would wrap around past the end is still out of bounds.
        {[] {
             // 2 + (SIZE_MAX - 1) wraps round to 0 in size_t arithmetic, yet the range is still
             // rejected.
             componentsMatchedByRegex("abc", "b", ns::Range{2, SIZE_MAX - 1});
         },
         "NSRangeException",
         "*** -[NSString componentsMatchedByRegex:range:]: Range or index out of bounds."},
        {[] { rangeOfRegex("abc", "(b)", 2); }, "NSInvalidArgumentException",
         "*** -[NSString rangeOfRegex:capture:]: The capture argument is not valid."},
        {[] { componentsMatchedByRegex("abc", "b", -1); }, "NSInvalidArgumentException",
         "*** -[NSString componentsMatchedByRegex:capture:]: The capture argument is not valid."},
        {[] { isMatchedByRegex("abc", std::nullopt); }, "NSInvalidArgumentException",
         "*** -[NSString isMatchedByRegex:]: The regular expression argument is NULL."},
        {[] { captureCountForRegex(std::nullopt); }, "NSInvalidArgumentException",
         "*** +[NSString captureCountForRegex:]: The regular expression argument is NULL."},
        {[] { stringByReplacingOccurrencesOfRegex("abc", "b", std::nullopt); },
         "NSInvalidArgumentException",
         "*** -[NSString stringByReplacingOccurrencesOfRegex:withString:]: The replacement "
         "string argument is NULL."},
        {[] {
             // Null keys are reported even though the count is 0.
             dictionaryByMatchingRegex("a", "(a)", 0, kWholeRange, nullptr, nullptr, nullptr, 0);
         },
         "NSInvalidArgumentException",
         "*** -[NSString dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:"
         "count:]: The keys argument is NULL."},
        {[] {
             const RGXNullableText keys[] = {"k"};
             dictionaryByMatchingRegex("a", "(a)", 0, kWholeRange, nullptr, keys, nullptr, 1);
         },
         "NSInvalidArgumentException",
         "*** -[NSString dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:"
         "count:]: The captures argument is NULL."},
        {[] {
             // In the array form a null key raises, and the reason counts keys from 1; the
             // initializer-list form instead takes a null key as the end of the list.
             const RGXNullableText keys[] = {"k", std::nullopt};
             const int32_t captures[] = {1, 1};
             arrayOfDictionariesByMatchingRegex("a", "(a)", 0, kWholeRange, nullptr, keys, captures,
                                                2);
         },
         "NSInvalidArgumentException",
         "*** -[NSString arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:"
         "forCaptures:count:]: The capture key (key 2 of 2) is NULL."},
        // A recorded reason holding a percent sign is raised as it stands.
        {[] {
             dictionaryByMatchingRegex("a", "(a)", {"100%d", 5});
         },
         "NSInvalidArgumentException",
         "*** -[NSString dictionaryByMatchingRegex:withKeysAndCaptures:]: The capture argument 5 "
         "(capture 1 of 1) for key '100%d' is not valid."},
    };
    // SCOPED_TRACE labels each row by its expected reason.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        EXPECT_EQ(raised(test.call),
                  std::make_pair(std::string(test.name), std::string(test.reason)));
    }
}

TEST(Matching, icu_error_while_matching_raises)
{
    // Backtracking over three million characters overflows ICU's matching stack.
    const std::string subject = "c" + std::string(3'000'000, 'a');
    // The exception escapes from the matching pass rather than turning into a failure value with
    // an error.
    const auto [name, reason] = raised([&] { componentsMatchedByRegex(subject, "(?:a|b)*c"); });
    EXPECT_EQ(name, "RGXICURegexException");
    EXPECT_EQ(reason, "*** -[NSString componentsMatchedByRegex:]: ICU regular expression error "
                      "#66321, U_REGEX_STACK_OVERFLOW.");
    // The cache stays usable.
    EXPECT_EQ(componentsMatchedByRegex("cc", "(?:a|b)*c"), (Strings{"c", "c"}));
}

// Each of the 5000 "kD," units is one match, so totals are easy to predict.
TEST(Matching, many_matches_outgrow_the_first_range_list)
{
    // 5000 matches with a capture each need far more than the 2048 ranges a pass starts with.
    std::string subject;
    for (int index = 0; index < 5000; ++index)
        subject += "k" + std::to_string(index % 10) + ",";

    // Each match "D," adds the piece "k" before it and then capture 1, making 5000 × 2 = 10000
    // pieces; the empty text after the last comma is dropped.
    const auto pieces = componentsSeparatedByRegex(subject, "(\\d),");
    ASSERT_TRUE(pieces);
    ASSERT_EQ(pieces->size(), 10000u);
    // Every "kD" match yields the whole match and its digit.
    const auto groups = arrayOfCaptureComponentsMatchedByRegex(subject, "k(\\d)");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 5000u);
    for (int index = 0; index < 5000; ++index) {
        const std::string digit = std::to_string(index % 10);
        // Piece 2i is the "k" of unit i, and piece 2i + 1 is its digit.
        ASSERT_EQ((*pieces)[2 * index], "k");
        ASSERT_EQ((*pieces)[2 * index + 1], digit);
        ASSERT_EQ((*groups)[index], (Strings{"k" + digit, digit}));
    }
    // There is one comma per unit.
    EXPECT_EQ(componentsMatchedByRegex(subject, ",")->size(), 5000u);
}
