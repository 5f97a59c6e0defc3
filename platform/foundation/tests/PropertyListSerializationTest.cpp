/*
 * Tests PropertyListSerialization: round trips in both the XML and binary forms, the exact text of
 * the XML form, the precision kept for dates and reals, errors for values a property list cannot
 * hold, refusal of malformed input, and file reading and writing. everyKind supplies one
 * dictionary covering each value kind at the sizes where encodings change, and craftBinary
 * assembles tiny binary lists byte by byte so the reader can be fed structures no writer would
 * emit. Failures are checked through the optional Error out-parameter, by its code and by a
 * description that must stay on one line.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"
#include "support/UtcDate.h"

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::PropertyListFormat;
using ns::PropertyListSerialization;
using ns::Value;
using namespace std::string_literals;

namespace {

// Every kind a property list holds, with the sizes and characters where the encodings change.
Dictionary everyKind()
{
    // Holds zero bytes and bytes with the high bit set, so the data cannot pass for text.
    std::vector<uint8_t> bytes{0, 1, 2, 0xFF, 0, 0x80};
    // Integers step across widths: 255 fits one byte, 256 needs two, 65536 needs four and 1 << 40
    // needs eight. The uint64 maximum must come back as UInt rather than a negative Int64.
    return Dictionary{
        {"text", "plain"},
        {"empty", ""},
        {"chinese", "经期提醒"},
        {"emoji", "beyond the plane \U0001F338"},
        {"long", std::string(300, 'x')},
        {"zero", 0},
        {"byte", 255},
        {"short", 256},
        {"word", 65536},
        {"wide", int64_t{1} << 40},
        {"negative", -1},
        {"minimum", std::numeric_limits<int64_t>::min()},
        {"maximum", std::numeric_limits<int64_t>::max()},
        {"unsigned", std::numeric_limits<uint64_t>::max()},
        {"yes", true},
        {"no", false},
        {"real", 0.1},
        {"tiny", -1e-300},
        {"date", utcDate(2015, 6, 1, 8, 30)},
        {"before2001", utcDate(1990, 5, 3, 12, 34, 56)},
        {"data", Data(std::move(bytes))},
        {"emptyData", Data()},
        {"list", Array{1, "two", Array{}, Dictionary{}, Array{Array{3}}}},
        {"nested", Dictionary{{"inner", Dictionary{{"deeper", Array{true, 2.5}}}}}},
    };
}

Data bytesOf(std::string_view text)
{
    return Data::fromString(text);
}

// A binary property list put together by hand: the objects' bytes (references one byte wide),
// the offset table and the trailer.
Data craftBinary(const std::vector<std::string>& objects, uint64_t top = 0,
                 std::optional<uint64_t> objectCount = std::nullopt)
{
    // Each object's offset is taken before its bytes are appended; every offset and the table
    // offset are cast to one byte, so all objects together must stay under 256 bytes.
    std::string out = "bplist00";
    std::vector<size_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    size_t table = out.size();
    for (size_t offset : offsets)
        out.push_back(static_cast<char>(offset));
    // The 32-byte binary trailer: byte 6 sets the width of offset-table entries and byte 7 the
    // width of object references, both 1 here, and the last byte of each 8-byte big-endian field
    // gives the object count, top object and offset-table position.
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    // Passing objectCount lets a case claim a count that differs from the objects actually
    // written, as "no objects" does.
    trailer[15] = static_cast<char>(objectCount.value_or(objects.size()));
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(table);
    return bytesOf(out + trailer);
}

} // namespace

TEST(PropertyListSerialization, xml_and_binary_read_back_equal)
{
    Dictionary original = everyKind();
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        SCOPED_TRACE(format == PropertyListFormat::XML ? "XML" : "binary");
        std::optional<ns::Error> error;
        auto data = PropertyListSerialization::dataWithPropertyList(original, format, &error);
        ASSERT_TRUE(data) << error->localizedDescription();
        PropertyListFormat detected{};
        auto read = PropertyListSerialization::propertyListWithData(*data, &error, &detected);
        ASSERT_TRUE(read) << error->localizedDescription();
        // The reader reports which form it found.
        EXPECT_EQ(detected, format);
        ASSERT_TRUE(read->isDictionary());
        EXPECT_EQ(read->asDictionary(), original);
        EXPECT_EQ(read->asDictionary().keys(), original.keys()) << "insertion order is kept";
        // The uint64 maximum keeps its unsigned kind after reading.
        EXPECT_EQ((*read)["unsigned"].kind(), Value::Kind::UInt);
        EXPECT_EQ((*read)["minimum"].asInt64(), std::numeric_limits<int64_t>::min());
    }
}

TEST(PropertyListSerialization, xml_is_the_platforms_text_form)
{
    auto data = PropertyListSerialization::dataWithPropertyList(
        Dictionary{{"big", std::numeric_limits<uint64_t>::max()},
                   {"when", utcDate(2015, 6, 1, 8, 30, 5)},
                   {"flag", true}},
        PropertyListFormat::XML);
    ASSERT_TRUE(data);
    std::string xml = data->toString();
    // Nested entries are indented with a tab, and the uint64 maximum is written in full decimal.
    EXPECT_NE(xml.find("<key>big</key>\n\t<integer>18446744073709551615</integer>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<date>2015-06-01T08:30:05Z</date>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<true/>"), std::string::npos) << xml;
}

TEST(PropertyListSerialization, binary_keeps_every_bit_of_dates_and_the_kind_of_reals)
{
    Dictionary exact{
        {"now", ns::Date::fromTimeIntervalSince1970(1433116800.123456789)},
        {"fractionBefore2001", ns::Date::fromTimeIntervalSinceReferenceDate(-4.75)},
        {"distantPast", ns::Date::distantPast()},
        {"distantFuture", ns::Date::distantFuture()},
        {"single", 0.1f},
        {"double", 0.1},
    };
    auto data = PropertyListSerialization::dataWithPropertyList(exact, PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    auto read = PropertyListSerialization::propertyListWithData(*data);
    ASSERT_TRUE(read);
    // Only the dates are compared in this loop; the reals are checked by kind below.
    for (const auto& [key, value] : exact) {
        SCOPED_TRACE(key);
        if (value.isDate()) {
            EXPECT_EQ((*read)[key].asDate(), value.asDate());
        }
    }
    // A float stays a Float, with the same value, instead of widening to Double.
    EXPECT_EQ((*read)["single"].kind(), Value::Kind::Float);
    EXPECT_EQ((*read)["single"].floatValue(), 0.1f);
    EXPECT_EQ((*read)["double"].kind(), Value::Kind::Double);
}

TEST(PropertyListSerialization, decimals_are_written_as_reals)
{
    // 36.5 is exact in binary floating point, so the Double read back can be compared with ==.
    Value decimal(ns::Decimal::parse("36.5").value());
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        auto data = PropertyListSerialization::dataWithPropertyList(Array{decimal}, format);
        ASSERT_TRUE(data);
        auto read = PropertyListSerialization::propertyListWithData(*data);
        ASSERT_TRUE(read);
        EXPECT_EQ((*read)[0].kind(), Value::Kind::Double);
        EXPECT_EQ((*read)[0].doubleValue(), 36.5);
    }
}

TEST(PropertyListSerialization, values_a_property_list_cannot_hold_fail_naming_their_key_path)
{
    Array cycle;
    // Leaves the array holding itself.
    cycle.push_back(cycle);
    struct Case {
        const char* name;
        Value value;
        const char* where;
    };
    // The cycle's expected path lacks a closing quote, so any deeper path beginning with [0][0]
    // matches.
    const Case cases[] = {
        {"null", Dictionary{{"items", Array{1, Dictionary{{"name", ns::null}}}}},
         "\"items[1].name\""},
        {"app object", Array{std::make_shared<ns::Object>()}, "\"[0]\""},
        {"absent root", Value(), "the root"},
        {"container holding itself", cycle, "\"[0][0]"},
    };
    for (const Case& c : cases) {
        for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
            SCOPED_TRACE(std::string(c.name) +
                         (format == PropertyListFormat::XML ? " XML" : " bin"));
            std::optional<ns::Error> error;
            EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(c.value, format, &error));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), ns::kPropertyListWriteInvalidError);
            EXPECT_NE(error->localizedDescription().find(c.where), std::string::npos)
                << error->localizedDescription();
            // The description stays on a single line.
            EXPECT_EQ(error->localizedDescription().find('\n'), std::string::npos);
        }
        // propertyListIsValid rejects the same values the writers refuse.
        EXPECT_FALSE(PropertyListSerialization::propertyListIsValid(c.value));
    }
    cycle.clear(); // the array holds itself; break the cycle so it is freed
    EXPECT_TRUE(PropertyListSerialization::propertyListIsValid(everyKind()));
}

TEST(PropertyListSerialization, xml_refuses_dates_libplist_cannot_hold_instead_of_corrupting_them)
{
    std::optional<ns::Error> error;
    // 1900 cannot be held by the XML form, so the write fails instead of writing a wrong date.
    EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(Array{utcDate(1900, 1, 1)},
                                                                 PropertyListFormat::XML, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("date"), std::string::npos);

    // The reader refuses such a date in XML text as well.
    auto read = PropertyListSerialization::propertyListWithData(
        bytesOf("<plist version=\"1.0\"><date>1900-01-01T00:00:00Z</date></plist>"), &error);
    EXPECT_FALSE(read);
    // The binary form holds them.
    auto data = PropertyListSerialization::dataWithPropertyList(Array{utcDate(1900, 1, 1)},
                                                                PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    EXPECT_EQ((*PropertyListSerialization::propertyListWithData(*data))[0].asDate(),
              utcDate(1900, 1, 1));
}

TEST(PropertyListSerialization, malformed_data_fails_cleanly)
{
    // 100000 nested arrays test that deep nesting is refused with an error rather than read.
    std::string deep = "<plist>";
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    for (int i = 0; i < 100000; ++i)
        deep += "</array>";
    deep += "</plist>";
    std::vector<std::string> exponential;
    // Each of the 40 objects refers twice to the next one, so following every reference would
    // reach the last object 2^40 times.
    for (int i = 0; i < 40; ++i)
        exponential.push_back(std::string("\xA2") + char(i + 1) + char(i + 1));
    // The final object the chain ends at.
    exponential.push_back("\x10\x00"s);

    struct Case {
        const char* name;
        Data data;
    };
    const Case cases[] = {
        {"empty", Data()},
        {"text", bytesOf("hello, world")},
        {"signature only", bytesOf("bplist00")},
        {"unclosed XML", bytesOf("<?xml version=\"1.0\"?><plist><dict><key>a</key>")},
        {"XML nested 100000 deep", bytesOf(deep)},
        {"array holding itself", craftBinary({"\xA1\x00"s})},
        {"shared arrays doubling 40 times", craftBinary(exponential)},
        {"reference past the table", craftBinary({"\xA1\x05"s})},
        {"top object past the table", craftBinary({"\x09"s}, 3)},
        {"no objects", craftBinary({"\x09"s}, 0, 0)},
        {"dictionary key that is a number", craftBinary({"\xD1\x01\x01"s, "\x10\x07"s})},
        {"string longer than the data", craftBinary({"\x5F\x10\x7F"
                                                     "abc"s})},
        {"unknown marker", craftBinary({"\xE0"s})},
        {"integer of 32 bytes", craftBinary({"\x15\x00"s})},
        // Found by fuzzing: such bytes read as a text that no longer wrote back the same.
        {"UTF-8 string that is not UTF-8", craftBinary({"\x72\xC3\x28"s})},
        // Found by fuzzing the XML form: libplist read these as strings or keys that were not
        // the text's, so a written copy no longer read back the same.
        {"XML string that is not UTF-8", bytesOf("<plist><string>lo\xFF\xFFng</string></plist>")},
        {"XML key that is not UTF-8",
         bytesOf("<plist><dict><key>lo\xFFng</key><string>x</string></dict></plist>")},
        {"XML string holding a lone surrogate",
         bytesOf("<plist><string>x&#xD800;y</string></plist>")},
        {"XML string holding a NUL byte",
         bytesOf("<plist><string>\xE7\xBB\x8FJ\0the p</string></plist>"s)},
    };
    // Every case must fail with the corrupt-data code and a one-line description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ns::Error> error;
        EXPECT_FALSE(PropertyListSerialization::propertyListWithData(c.data, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ns::kPropertyListReadCorruptError);
        EXPECT_EQ(error->localizedDescription().find('\n'), std::string::npos);
    }
}

TEST(PropertyListSerialization, every_truncation_and_byte_flip_of_a_binary_list_is_survived)
{
    auto data =
        PropertyListSerialization::dataWithPropertyList(everyKind(), PropertyListFormat::Binary);
    ASSERT_TRUE(data);
    // Every proper prefix, down to zero bytes, must be refused.
    for (size_t length = 0; length < data->length(); ++length)
        EXPECT_FALSE(PropertyListSerialization::propertyListWithData(data->subdata(0, length)))
            << "prefix of " << length << " bytes";
    // A damaged byte may still give a list; it must never crash or read out of bounds.
    for (size_t i = 0; i < data->length(); ++i) {
        // A fresh copy each time, so exactly one byte differs from the valid list.
        Data damaged = *data;
        damaged.mutableBytes()[i] ^= 0xA5;
        // The result is deliberately not checked.
        PropertyListSerialization::propertyListWithData(damaged);
    }
}

TEST(PropertyListSerialization, keyed_archive_references_travel_in_both_formats)
{
    // A keyed-archive reference with value 7 must come back as a PropertyListUID object in both
    // forms.
    Array withReference{Value(std::make_shared<ns::PropertyListUID>(7))};
    for (auto format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        auto data = PropertyListSerialization::dataWithPropertyList(withReference, format);
        ASSERT_TRUE(data);
        auto read = PropertyListSerialization::propertyListWithData(*data);
        ASSERT_TRUE(read);
        auto reference = (*read)[0].asObjectOf<ns::PropertyListUID>();
        ASSERT_TRUE(reference);
        EXPECT_EQ(reference->value(), 7u);
    }
}

TEST(PropertyListSerialization, files_are_written_atomically_and_errors_name_the_path)
{
    // A path inside the sandbox's documents directory; the directory listing below expects only
    // this file there.
    std::string path =
        ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), "settings.plist");
    ASSERT_TRUE(
        PropertyListSerialization::writePropertyList(everyKind(), path, PropertyListFormat::XML));
    auto read = PropertyListSerialization::propertyListWithContentsOfFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->asDictionary(), everyKind());
    auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(
        ns::Sandbox::documentsDirectory());
    EXPECT_EQ(*names, std::vector<std::string>{"settings.plist"}) << "no temporary file is left";

    std::optional<ns::Error> error;
    // Overwrites the list with bytes that are not a property list.
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(path, bytesOf("junk")));
    EXPECT_FALSE(PropertyListSerialization::propertyListWithContentsOfFile(path, &error));
    // A read failure names the path it read.
    EXPECT_NE(error->localizedDescription().find(path), std::string::npos);
    EXPECT_FALSE(
        PropertyListSerialization::propertyListWithContentsOfFile(path + ".missing", &error));
    EXPECT_NE(error->localizedDescription().find(path + ".missing"), std::string::npos);
    // null cannot be written, so this write fails and must leave the junk file untouched.
    EXPECT_FALSE(PropertyListSerialization::writePropertyList(Array{ns::null}, path,
                                                              PropertyListFormat::Binary, &error));
    EXPECT_NE(error->localizedDescription().find(path), std::string::npos);
    EXPECT_EQ(ns::FileManager::defaultManager().contentsAtPath(path)->toString(), "junk")
        << "a failed write leaves the file as it was";
}
