/*
 * Checks replacement into a new string and in place on a std::string receiver, in both template
 * and block forms. New-string forms return the text of the searched range only, or nullopt for an
 * uncompilable pattern. In-place forms return the number of replacements, or -1 for an
 * uncompilable pattern, and leave the receiver unchanged when they fail or raise.
 */
#include <gtest/gtest.h>

#include <string>

#include "Libs/Regex/NSMutableString+RegexLibAdditions.h"
#include "Libs/Regex/NSString+RegexLibAdditions.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

using namespace regexlibadditions;

TEST(Replacement, templates_into_a_new_text)
{
    struct Case {
        const char* subject;
        const char* pattern;
        const char* replacement;
        ns::Range range;
        const char* expected;
    };
    // Range {2, 3} of "a1b2c3" is "b2c"; only that text, with its digit replaced, is returned. The
    // empty subject still holds one empty match for x*, so it becomes "y".
    const Case cases[] = {
        {"a1b22", "(\\d+)", "<$1>", kWholeRange, "a<1>b<22>"},
        {"price 5", "(\\d)", "\\$$1", kWholeRange, "price $5"}, // escaped dollar sign
        {"abc", "\\d", "x", kWholeRange, "abc"},                // no match: the text itself
        {"aaa", "a", "", kWholeRange, ""},                      // everything deleted
        {"a1b2c3", "\\d", "#", ns::Range{2, 3}, "b#c"},         // only the range's text
        {"\u4e2d\U0001F600\u6587", "\U0001F600", "-", kWholeRange, "\u4e2d-\u6587"},
        {"", "x*", "y", kWholeRange, "y"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.subject) + " / " + test.pattern);
        // The optional result compares equal only when engaged and holding the expected text.
        EXPECT_EQ(stringByReplacingOccurrencesOfRegex(test.subject, test.pattern, test.replacement,
                                                      test.range),
                  test.expected);
    }
}

// The first buffer is 1.5 × 500 + 2 × 40 = 830 units, but the result is 500 × 40 = 20000.
TEST(Replacement, output_longer_than_the_first_buffer_comes_out_whole)
{
    // The first buffer holds 1.5 times the subject plus twice the template: far too little here.
    const std::string subject(500, 'a');
    const std::string longTemplate(40, 'x');
    const auto replaced = stringByReplacingOccurrencesOfRegex(subject, "a", longTemplate);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size(), 500u * 40u);
    EXPECT_EQ(replaced->find_first_not_of('x'), std::string::npos);
}

TEST(Replacement, in_place_template_forms)
{
    struct Case {
        std::string receiver;
        const char* pattern;
        const char* replacement;
        ns::Range range;
        int64_t count;
        const char* expected;
    };
    // The two emoji take 4 UTF-16 units, so range {4, 1} is exactly the "x".
    const Case cases[] = {
        {"a1b22", "\\d", "#", kWholeRange, 3, "a#b##"},
        {"a1b2c3", "\\d", "<$0>", ns::Range{2, 3}, 1, "a1b<2>c3"}, // only the range changes
        {"abc", "\\d", "#", kWholeRange, 0, "abc"},
        {"aaa", "a", "", kWholeRange, 3, ""},
        {"\U0001F600\U0001F600x", "x", "yz", ns::Range{4, 1}, 1, "\U0001F600\U0001F600yz"},
    };
    // Each row is copied so that its receiver can be changed in place.
    for (Case test : cases) {
        SCOPED_TRACE(test.expected);
        EXPECT_EQ(
            replaceOccurrencesOfRegex(test.receiver, test.pattern, test.replacement, test.range),
            test.count);
        EXPECT_EQ(test.receiver, test.expected);
    }
}

TEST(Replacement, after_in_place_change_the_next_operation_sees_the_new_text)
{
    std::string receiver = "cat";
    EXPECT_TRUE(isMatchedByRegex(receiver, "c"));
    // Same length as before: only the contents tell the old text from the new.
    EXPECT_EQ(replaceOccurrencesOfRegex(receiver, "c", "b"), 1);
    EXPECT_EQ(receiver, "bat");
    EXPECT_FALSE(isMatchedByRegex(receiver, "c"));
    EXPECT_EQ(rangeOfRegex(receiver, "b"), (ns::Range{0, 1}));
}

TEST(Replacement, in_place_failures_leave_the_receiver)
{
    std::string receiver = "abc";
    std::optional<ns::Error> error;
    // An uncompilable pattern gives -1 and an error, and leaves the receiver untouched.
    EXPECT_EQ(replaceOccurrencesOfRegex(receiver, "(", "x", 0, kWholeRange, &error), -1);
    EXPECT_TRUE(error);
    EXPECT_EQ(receiver, "abc");
    try {
        // Range {2, 2} ends at 4, past the three-unit receiver, so the call raises before any
        // change is made.
        replaceOccurrencesOfRegex(receiver, "b", "x", ns::Range{2, 2});
        FAIL() << "no exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.reason(), "*** -[NSMutableString replaceOccurrencesOfRegex:withString:"
                                      "range:]: Range or index out of bounds.");
    }
    EXPECT_EQ(receiver, "abc");
}

TEST(Replacement, blocks_replace_each_match)
{
    // strings[0] is the whole match, so each digit run is doubled.
    const auto doubled = stringByReplacingOccurrencesOfRegex(
        "a1b22", "\\d+",
        [](int64_t, const std::string* strings, const ns::Range*,
           bool*) -> std::optional<std::string> { return strings[0] + strings[0]; });
    EXPECT_EQ(doubled, "a11b2222");

    // Nothing returned deletes the match.
    const auto deleted = stringByReplacingOccurrencesOfRegex(
        "a1b2", "\\d",
        [](int64_t, const std::string*, const ns::Range*, bool*) { return std::nullopt; });
    EXPECT_EQ(deleted, "ab");

    // Stopping keeps the rest of the range as it was.
    const auto first = stringByReplacingOccurrencesOfRegex(
        "a1b2", "\\d", [](int64_t, const std::string*, const ns::Range*, bool* stop) {
            *stop = true;
            return std::optional<std::string>("#");
        });
    EXPECT_EQ(first, "a#b2");

    // count is the number of strings passed (whole match plus captures), so strings[count - 1] is
    // the last capture. The output holds only range {2, 3}, "b2c".
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(
                  "a1b2c3", "(\\d)", 0, ns::Range{2, 3}, nullptr, 0,
                  [](int64_t count, const std::string* strings, const ns::Range*, bool*) {
                      return std::optional<std::string>("<" + strings[count - 1] + ">");
                  }),
              "b<2>c");
}

TEST(Replacement, in_place_block_forms)
{
    std::string receiver = "x1y2";
    int calls = 0;
    EXPECT_EQ(replaceOccurrencesOfRegex(receiver, "\\d",
                                        [&](int64_t, const std::string* strings, const ns::Range*,
                                            bool*) -> std::optional<std::string> {
                                            // The block runs once per match, and the return value
                                            // counts the same two replacements.
                                            ++calls;
                                            return "[" + strings[0] + "]";
                                        }),
              2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(receiver, "x[1]y[2]");

    // No block call leaves the receiver untouched.
    EXPECT_EQ(replaceOccurrencesOfRegex(
                  receiver, "z",
                  [](int64_t, const std::string*, const ns::Range*, bool*) { return "!"; }),
              0);
    EXPECT_EQ(receiver, "x[1]y[2]");

    // Range {4, 4} is "y[2]", so only its digit changes; the "1" at 2 is outside the range.
    EXPECT_EQ(replaceOccurrencesOfRegex(receiver, "\\d", 0, ns::Range{4, 4}, nullptr, 0,
                                        [](int64_t, const std::string*, const ns::Range*, bool*) {
                                            return std::optional<std::string>("#");
                                        }),
              1);
    EXPECT_EQ(receiver, "x[1]y[#]");
}
