/*
 * Tests the block walks over matches and over separated pieces: what each call receives, the stop
 * flag, how enumeration options are checked, nested use of the cache, and how range errors,
 * compile errors and ICU errors during a walk are reported. Recorder copies every call's strings
 * and ranges so the expected calls can be compared whole, and it can set the stop flag after a
 * chosen number of calls. Replacement calls are checked for the same failures, including the count
 * of block calls and an unchanged receiver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unicode/utypes.h>

#include "Libs/Regex/NSMutableString+RegexLibAdditions.h"
#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "Libs/Regex/RegexLib.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

using namespace regexlibadditions;

namespace {

// One block call as the block saw it.
struct Call {
    std::vector<std::string> strings;
    std::vector<ns::Range> ranges;
    bool operator==(const Call&) const = default;
};

// A strings block that records every call; `stopAfter` calls set the stop flag.
struct Recorder {
    std::vector<Call> calls;
    size_t stopAfter = SIZE_MAX;
    bool sawNullStrings = false;

    RGXStringsBlock block()
    {
        return
            [this](int64_t count, const std::string* strings, const ns::Range* ranges, bool* stop) {
                Call call;
                // Holds only what the last call passed.
                sawNullStrings = strings == nullptr;
                // Copies during the call, because with the reused option the same string objects
                // are refilled for the next match.
                for (int64_t index = 0; index < count; ++index) {
                    if (strings)
                        call.strings.push_back(strings[index]);
                    call.ranges.push_back(ranges[index]);
                }
                calls.push_back(std::move(call));
                // The default SIZE_MAX never stops the walk.
                if (calls.size() >= stopAfter)
                    *stop = true;
            };
    }
    std::vector<std::vector<std::string>> strings() const
    {
        std::vector<std::vector<std::string>> all;
        for (const Call& call : calls)
            all.push_back(call.strings);
        return all;
    }
};

// Range of a capture group that took no part in the match.
constexpr ns::Range kMissed{ns::kNotFound, 0};

} // namespace

TEST(Enumeration, separated_walks_give_one_piece_per_call)
{
    struct Case {
        const char* subject;
        const char* pattern;
        std::vector<std::vector<std::string>> calls;
    };
    // Trailing empty pieces are dropped ("a,," gives only "a"), leading ones are kept, and a
    // subject with no match is one whole piece.
    const Case cases[] = {
        {"a,,b", ",", {{"a"}, {""}, {"b"}}},
        {"a,,", ",", {{"a"}}},
        {",a", ",", {{""}, {"a"}}},
        {"abc", ",", {{"abc"}}},
        {"a1b", "(\\d)", {{"a", "1"}, {"b"}}}, // the piece, then the captures of its match
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.subject) + " / " + test.pattern);
        Recorder recorder;
        EXPECT_TRUE(enumerateStringsSeparatedByRegex(test.subject, test.pattern, recorder.block()));
        EXPECT_EQ(recorder.strings(), test.calls);
    }
}

TEST(Enumeration, matched_walks_pass_the_match_and_every_capture)
{
    Recorder recorder;
    // "a1" matches at 0 with both groups; "b" matches at 3, where the optional group gives "" and
    // kMissed.
    EXPECT_TRUE(enumerateStringsMatchedByRegex("a1 b", "([a-z])(\\d)?", recorder.block()));
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{{"a1", "a", "1"}, {{0, 2}, {0, 1}, {1, 1}}},
                                                 {{"b", "b", ""}, {{3, 1}, {3, 1}, kMissed}}}));

    Recorder none;
    // No match means no call, and the walk still succeeds.
    EXPECT_TRUE(enumerateStringsMatchedByRegex("abc", "\\d", none.block()));
    EXPECT_TRUE(none.calls.empty());
}

TEST(Enumeration, stop_flag_and_ranges_of_a_part_of_the_subject)
{
    Recorder first;
    first.stopAfter = 1;
    // The flag set in the first call ends the walk before "2".
    EXPECT_TRUE(enumerateStringsMatchedByRegex("1 2 3", "\\d", first.block()));
    EXPECT_EQ(first.strings(), (std::vector<std::vector<std::string>>{{"1"}}));

    // Ranges are positions in the whole subject.
    Recorder part;
    std::optional<ns::Error> error;
    // Range {2, 3} covers "2 3", so "1" and "4" are skipped, and the ranges stay in whole-subject
    // positions {2, 1} and {4, 1}.
    EXPECT_TRUE(enumerateStringsMatchedByRegex("1 2 3 4", "\\d", 0, ns::Range{2, 3}, &error, 0,
                                               part.block()));
    EXPECT_FALSE(error);
    EXPECT_EQ(part.calls, (std::vector<Call>{{{"2"}, {{2, 1}}}, {{"3"}, {{4, 1}}}}));
}

TEST(Enumeration, option_variants)
{
    Recorder noStrings;
    // Without strings the block gets null but still every range.
    EXPECT_TRUE(enumerateStringsMatchedByRegex("a1", "(\\w)(\\d)", 0, kWholeRange, nullptr,
                                               RGXEnumerationNoCapturedStrings, noStrings.block()));
    EXPECT_TRUE(noStrings.sawNullStrings);
    EXPECT_EQ(noStrings.calls, (std::vector<Call>{{{}, {{0, 2}, {0, 1}, {1, 1}}}}));

    // Reused strings are the same objects at every call, refilled for each match.
    std::vector<const std::string*> addresses;
    std::vector<std::string> texts;
    EXPECT_TRUE(enumerateStringsMatchedByRegex(
        "ab cd ef", "\\w+", 0, kWholeRange, nullptr, RGXEnumerationReusedCapturedStrings,
        [&](int64_t, const std::string* strings, const ns::Range*, bool*) {
            addresses.push_back(strings);
            texts.push_back(strings[0]);
        }));
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", "cd", "ef"}));
    // All three calls got the very first address.
    EXPECT_EQ(addresses, (std::vector<const std::string*>(3, addresses.front())));

    struct Invalid {
        RGXRegexEnumerationOptions options;
        bool replacing;
    };
    // Both string options together are rejected for walks and for replacements, and the release
    // option is rejected where no replacement is built.
    const Invalid invalid[] = {
        {RGXEnumerationNoCapturedStrings | RGXEnumerationReusedCapturedStrings, false},
        {RGXEnumerationReleaseReplacement, false},
        {0x1, false},
        {RGXEnumerationNoCapturedStrings | RGXEnumerationReusedCapturedStrings, true},
    };
    for (const Invalid& test : invalid) {
        SCOPED_TRACE(test.options);
        int calls = 0;
        try {
            if (test.replacing) {
                stringByReplacingOccurrencesOfRegex(
                    "a1", "\\d", 0, kWholeRange, nullptr, test.options,
                    [&](int64_t, const std::string*, const ns::Range*, bool*) {
                        ++calls;
                        return std::nullopt;
                    });
            } else {
                enumerateStringsMatchedByRegex(
                    "a1", "\\d", 0, kWholeRange, nullptr, test.options,
                    [&](int64_t, const std::string*, const ns::Range*, bool*) { ++calls; });
            }
            ADD_FAILURE() << "no exception";
        } catch (const ns::Exception& exception) {
            EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
            // Only the suffix is checked, because the reason opens with the method name.
            EXPECT_NE(
                exception.reason().find("]: The RGXRegexEnumerationOptions argument is not valid."),
                std::string::npos);
        }
        // The options are checked before the block is ever called.
        EXPECT_EQ(calls, 0);
    }
    // The release option is fine where a replacement is built.
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(
                  "a1", "\\d", 0, kWholeRange, nullptr, RGXEnumerationReleaseReplacement,
                  [](int64_t, const std::string*, const ns::Range*, bool*) { return "#"; }),
              "a#");
}

TEST(Enumeration, blocks_may_run_other_operations_with_the_same_pattern_and_subject)
{
    const std::string subject = "k1=v1;k2=v2;k3=v3";
    const char* pattern = "(\\w+)=(\\w+)";
    std::vector<std::string> seen;
    EXPECT_TRUE(enumerateStringsMatchedByRegex(
        subject, pattern, [&](int64_t, const std::string* strings, const ns::Range*, bool*) {
            // The same pattern and subject through the shared cache, and a nested walk.
            const auto all = componentsMatchedByRegex(subject, pattern, 2);
            ASSERT_TRUE(all);
            EXPECT_EQ(all->size(), 3u);
            clearStringCache();
            int inner = 0;
            enumerateStringsMatchedByRegex(
                subject, pattern,
                [&](int64_t, const std::string*, const ns::Range*, bool*) { ++inner; });
            EXPECT_EQ(inner, 3);
            seen.push_back(strings[1]);
        }));
    // The outer walk still delivers all three keys after its cache entries were cleared under it.
    EXPECT_EQ(seen, (std::vector<std::string>{"k1", "k2", "k3"}));
}

TEST(Enumeration, range_errors_raise_before_any_call)
{
    int calls = 0;
    const RGXStringsBlock count = [&](int64_t, const std::string*, const ns::Range*, bool*) {
        ++calls;
    };
    try {
        // A length reaching kUIntegerMax cannot fit in "abc".
        enumerateStringsSeparatedByRegex("abc", ",", 0, ns::Range{1, kUIntegerMax}, nullptr, 0,
                                         count);
        FAIL() << "no exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSRangeException");
        EXPECT_EQ(exception.reason(),
                  "*** -[NSString enumerateStringsSeparatedByRegex:options:inRange:error:"
                  "enumerationOptions:usingBlock:]: Range or index out of bounds.");
    }
    EXPECT_EQ(calls, 0);
}

TEST(Enumeration, uncompilable_pattern_fails_the_walk)
{
    std::optional<ns::Error> error;
    int calls = 0;
    // "(" does not compile: the walk returns false and fills the error.
    EXPECT_FALSE(enumerateStringsMatchedByRegex(
        "abc", "(", 0, kWholeRange, &error, 0,
        [&](int64_t, const std::string*, const ns::Range*, bool*) { ++calls; }));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
    EXPECT_EQ(error->userInfo()["NSLocalizedDescription"],
              ns::Value("There was an error compiling the regular expression."));

    std::string receiver = "abc";
    // The in-place replacement returns -1 on failure and leaves the receiver unchanged.
    EXPECT_EQ(replaceOccurrencesOfRegex(
                  receiver, "(",
                  [](int64_t, const std::string*, const ns::Range*, bool*) { return "x"; }),
              -1);
    EXPECT_EQ(receiver, "abc");
}

TEST(Enumeration, icu_error_during_the_walk_is_a_failure)
{
    // The first match is found; the second search overflows ICU's matching stack.
    const std::string subject = "c" + std::string(3'000'000, 'a');
    const char* pattern = "(?:a|b)*c";

    int calls = 0;
    std::optional<ns::Error> error;
    EXPECT_FALSE(enumerateStringsMatchedByRegex(
        subject, pattern, 0, kWholeRange, &error, 0,
        [&](int64_t, const std::string*, const ns::Range*, bool*) { ++calls; }));
    // The block ran for the first match before the ICU error ended the walk.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), kRGXICURegexErrorDomain);
    EXPECT_EQ(error->code(), U_REGEX_STACK_OVERFLOW);
    EXPECT_EQ(error->userInfo()["NSLocalizedDescription"],
              ns::Value("An unexpected error occurred."));
    EXPECT_EQ(error->userInfo()["RGXICURegexEnumerationOptions"], ns::Value(0));

    std::optional<ns::Error> replaceError;
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(
                  subject, pattern, 0, kWholeRange, &replaceError, 0,
                  [](int64_t, const std::string*, const ns::Range*, bool*) { return "#"; }),
              std::nullopt);
    ASSERT_TRUE(replaceError);
    EXPECT_EQ(replaceError->code(), U_REGEX_STACK_OVERFLOW);
    // The replaced count records the block calls made before the failure.
    EXPECT_EQ(replaceError->userInfo()["RGXICURegexReplacedCount"], ns::Value(1)); // block calls

    std::string receiver = subject;
    EXPECT_EQ(replaceOccurrencesOfRegex(
                  receiver, pattern,
                  [](int64_t, const std::string*, const ns::Range*, bool*) { return "#"; }),
              -1);
    EXPECT_EQ(receiver, subject);
}
