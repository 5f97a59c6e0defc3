/*
 * Tests for ns::Value and its containers: copies of an Array or Dictionary share storage unless
 * copy() is called. Value equality compares numbers by value but keeps booleans, strings and null
 * apart. Lenient accessors such as integerValue convert across kinds, while strict ones such as
 * asInt64 throw NSInvalidArgumentException on another kind. Later tests cover property-list style
 * descriptions, objects held inside values, and copy, move and assignment of every kind, including
 * assigning a value from one of its own members.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/IndexSet.h"
#include "foundation/OrderedSet.h"
#include "foundation/Set.h"
#include "foundation/Value.h"

using ns::Array;
using ns::Dictionary;
using ns::Value;

TEST(Value, shared_dictionary_mutated_through_one_copy_is_seen_through_another)
{
    Dictionary reply{{"status", 0}};
    Value first = reply;
    Value second = first;
    // The change goes through reply, yet second sees it, because all three hold the same
    // dictionary storage.
    reply.set("menstruation", Dictionary{{"cycle_length", 28}});
    EXPECT_EQ(second["menstruation"]["cycle_length"].integerValue(), 28);

    // copy() detaches, so the change to independent leaves status 0 in the shared dictionary.
    Dictionary independent = reply.copy();
    independent.set("status", 21002);
    EXPECT_EQ(first["status"].integerValue(), 0);
    // isSameDictionary tests identity of storage, not equality of contents.
    EXPECT_TRUE(reply.isSameDictionary(second.asDictionary()));
    EXPECT_FALSE(reply.isSameDictionary(independent));
}

TEST(Value, shared_array_mutated_through_one_copy_is_seen_through_another)
{
    Array list{1, 2};
    Value held = list;
    // push_back on list grows the array that held also refers to, to three elements.
    list.push_back("three");
    ASSERT_EQ(held.asArray().size(), 3u);
    EXPECT_EQ(held[2].stringValue(), "three");
}

TEST(Value, booleans_never_equal_integers)
{
    // true is not 1 and false is not 0, though numbers of different kinds compare by value, so 1
    // equals 1.0 and 1u equals int64 1.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(false), Value(0));
    EXPECT_EQ(Value(true), Value(true));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(1u), Value(int64_t{1}));
    // -1 and UINT64_MAX share a bit pattern in 64 bits but differ as values.
    EXPECT_NE(Value(-1), Value(UINT64_MAX));
    // Decimals compare numerically against integers and doubles.
    EXPECT_EQ(Value(ns::Decimal::parse("1.0").value()), Value(1));
    EXPECT_EQ(Value(ns::Decimal::parse("36.5").value()), Value(36.5));
    EXPECT_NE(Value("1"), Value(1));
}

TEST(Value, null_is_distinct_from_absent)
{
    Value absent;
    Value null = ns::null;
    EXPECT_TRUE(absent.isAbsent());
    // A null is a present value: it is not absent, but it is nil.
    EXPECT_FALSE(null.isAbsent());
    EXPECT_TRUE(null.isNil());
    EXPECT_NE(absent, null);
    // The two descriptions differ: <null> for null, (null) for absent.
    EXPECT_EQ(null.description(), "<null>");
    EXPECT_EQ(absent.description(), "(null)");

    Dictionary dictionary;
    dictionary.set("a", ns::null);
    // Storing null keeps the key; storing an absent Value removes it.
    EXPECT_TRUE(dictionary.contains("a"));
    dictionary.set("a", Value());
    EXPECT_FALSE(dictionary.contains("a")) << "setting no value removes the key";
}

TEST(Value, lenient_accessors_answer_as_the_platform)
{
    struct Case {
        Value value;
        int64_t integer;
        double real;
        bool boolean;
        std::string text;
    };
    // Each row gives the integer, double, bool and string answers. Leading spaces are skipped and
    // parsing stops at the first non-digit, so " 12abc" is 12 and "36.5" is 36 as an integer.
    // "yes" is true but 0, and 2.75 truncates to 2. The decimal -12.5e3 reads as -12500 in every
    // form, while absent and null give zero, false and empty text.
    const Case cases[] = {
        {Value(), 0, 0, false, ""},
        {ns::null, 0, 0, false, ""},
        {Value(" 12abc"), 12, 12, true, " 12abc"},
        {Value("36.5"), 36, 36.5, true, "36.5"},
        {Value("yes"), 0, 0, true, "yes"},
        {Value("no"), 0, 0, false, "no"},
        {Value(true), 1, 1, true, "1"},
        {Value(-7), -7, -7, true, "-7"},
        {Value(2.75), 2, 2.75, true, "2.75"},
        {Value(ns::Decimal::parse("-12.5e3").value()), -12500, -12500, true, "-12500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.integerValue(), c.integer);
        // EXPECT_DOUBLE_EQ allows a few units in the last place.
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real);
        EXPECT_EQ(c.value.boolValue(), c.boolean);
        EXPECT_EQ(c.value.stringValue(), c.text);
    }
}

TEST(Value, strict_accessors_raise_on_another_kind)
{
    Value text = "28";
    EXPECT_EQ(text.asString(), "28");
    try {
        (void)text.asInt64();
        // Reached only if asInt64 accepted the string.
        FAIL() << "expected an exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
    }
    // asBool refuses an integer, in line with booleans never equalling integers.
    EXPECT_THROW((void)Value(1).asBool(), ns::Exception);
    EXPECT_THROW((void)Value().asDictionary(), ns::Exception);
    // UINT64_MAX fits asUInt64 but is out of range for asInt64, which throws.
    EXPECT_EQ(Value(UINT64_MAX).asUInt64(), UINT64_MAX);
    EXPECT_THROW((void)Value(UINT64_MAX).asInt64(), ns::Exception);
    // ifArray answers nullptr for another kind instead of throwing.
    EXPECT_EQ(text.ifArray(), nullptr);
}

TEST(Value, dictionaries_keep_insertion_order_and_find_keys_when_large)
{
    Dictionary dictionary;
    // Keys go in from k40 down to k1, so k40 is first and k(40 - j) sits at index j.
    for (int i = 40; i > 0; --i)
        dictionary.set("k" + std::to_string(i), i);
    // Replacing a value keeps the key's place, so k20 stays at index 20.
    dictionary.set("k20", "replaced");
    std::vector<std::string> keys = dictionary.keys();
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(keys.front(), "k40");
    EXPECT_EQ(keys[20], "k20");
    EXPECT_EQ(dictionary["k20"].stringValue(), "replaced");
    // remove returns true for a present key; the later keys shift forward, so k39 becomes first.
    EXPECT_TRUE(dictionary.remove("k40"));
    EXPECT_FALSE(dictionary.contains("k40"));
    EXPECT_EQ(dictionary["k1"].integerValue(), 1);
    EXPECT_EQ(dictionary.keys().front(), "k39");
}

TEST(Value, containers_compare_deeply_and_dictionaries_ignore_order)
{
    Dictionary a{{"x", 1}, {"y", Array{"p", ns::null}}};
    Dictionary b{{"y", Array{"p", ns::null}}, {"x", 1.0}};
    // The two are equal despite their different key order and 1 against 1.0; nested arrays compare
    // element by element, null included.
    EXPECT_EQ(Value(a), Value(b));
    b.set("x", true);
    // true is not 1, so this one changed member makes the dictionaries unequal.
    EXPECT_NE(Value(a), Value(b));
}

TEST(Value, description_is_property_list_style)
{
    Dictionary reply{{"status", 0}, {"msg", "two words"}, {"list", Array{1, "a"}}};
    // Entries appear in insertion order, four spaces per level, each ending with a semicolon. Text
    // with a space is quoted, while a and numbers are not.
    EXPECT_EQ(Value(reply).description(), "{\n    status = 0;\n    msg = \"two words\";\n    list "
                                          "= (\n        1,\n        a\n    );\n}");
    // Data prints as hex in groups of four bytes, so five bytes give 01020304 05.
    EXPECT_EQ(Value(ns::Data::fromString("\x01\x02\x03\x04\x05")).description(), "<01020304 05>");
    // Dates print in UTC.
    EXPECT_EQ(Value(ns::Date::fromTimeIntervalSince1970(1395878400)).description(),
              "2014-03-27 00:00:00 +0000");
}

TEST(Value, dates_past_any_calendar_year_describe_as_their_interval)
{
    // A date decoded from a damaged archive can lie anywhere a double reaches.
    struct Case {
        double seconds;
        const char* description;
    };
    // Intervals past any calendar year, infinity and NaN included, print as raw seconds from the
    // epoch, with six significant digits and an exponent where needed.
    const Case cases[] = {
        {-6.61517e+251, "-6.61517e+251 seconds from 1970-01-01 00:00:00 +0000"},
        {1e17, "1e+17 seconds from 1970-01-01 00:00:00 +0000"},
        {std::numeric_limits<double>::infinity(), "inf seconds from 1970-01-01 00:00:00 +0000"},
        {std::nan(""), "nan seconds from 1970-01-01 00:00:00 +0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(ns::Date::fromTimeIntervalSince1970(c.seconds)).description(),
                  c.description)
            << c.seconds;
}

TEST(Value, objects_travel_inside_values)
{
    auto error = std::make_shared<ns::Error>("NetKitErrorDomain", -1011);
    Value held = error;
    ASSERT_TRUE(held.isObject());
    // asObjectOf gives the held object as the requested type.
    EXPECT_EQ(held.asObjectOf<ns::Error>()->code(), -1011);
    // An empty shared pointer becomes an absent Value, not an object.
    EXPECT_EQ(Value(std::shared_ptr<ns::Object>()).kind(), Value::Kind::Absent);

    // The underlying error travels in the user info under kUnderlyingErrorKey and comes back as an
    // Error.
    ns::Error outer("Outer", 1, Dictionary{{ns::kUnderlyingErrorKey, error}});
    ASSERT_TRUE(outer.underlyingError());
    EXPECT_EQ(outer.underlyingError()->domain(), "NetKitErrorDomain");
    // With no description in the user info, the text is built from the domain and code; the
    // apostrophe is U+2019.
    EXPECT_EQ(ns::Error("D", 7).localizedDescription(),
              "The operation couldn\u2019t be completed. (D error 7.)");
}

TEST(Value, every_kind_survives_copy_move_and_assignment)
{
    // One value of each kind, with both a short and a 64-character string so both lengths take
    // every step.
    const std::vector<Value> kinds{
        Value(),
        ns::null,
        true,
        -7,
        7u,
        1.5f,
        2.5,
        ns::Decimal::fromMantissa(uint64_t{365}, -1, false),
        "short",
        std::string(64, 'x'),
        ns::Data::fromString("bytes"),
        ns::Date::fromTimeIntervalSince1970(1395878400),
        Array{1, "a"},
        Dictionary{{"k", 1}},
        Value(std::make_shared<ns::Error>("D", 1)),
        ns::Set(Array{1, 2}),
        ns::OrderedSet(Array{1, 2}),
        ns::IndexSet::withRange(1, 3),
    };
    for (const Value& original : kinds) {
        SCOPED_TRACE(original.description());
        Value copy = original;
        EXPECT_EQ(copy.kind(), original.kind());
        EXPECT_EQ(copy.description(), original.description());
        Value moved = std::move(copy);
        EXPECT_EQ(moved.description(), original.description());
        // Copy assignment over a value of another kind.
        Value assigned = "was a text";
        assigned = moved;
        EXPECT_EQ(assigned.description(), original.description());
        // Move assignment follows, this time over an array, so the old contents are replaced as
        // well.
        assigned = Value(Array{std::string(40, 'y')});
        assigned = std::move(moved);
        EXPECT_EQ(assigned.description(), original.description());
        const Value& itself = assigned;
        // Self-assignment through a reference must leave the value unchanged.
        assigned = itself;
        EXPECT_EQ(assigned.description(), original.description());
    }
}

TEST(Value, assigning_a_member_of_itself_keeps_the_member)
{
    // The member lives in a container only the value itself holds: the member must be taken
    // before the container goes.
    Value value = Array{Dictionary{{"inner", std::string(40, 'z')}}};
    value = value.asArray()[0];
    EXPECT_EQ(value["inner"].asString(), std::string(40, 'z'));
    // find points into the dictionary this assignment replaces, the same case one level down.
    value = *value.asDictionary().find("inner");
    EXPECT_EQ(value.asString(), std::string(40, 'z'));
}
