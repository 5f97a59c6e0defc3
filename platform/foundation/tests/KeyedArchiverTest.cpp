/*
 * Tests KeyedArchiver and KeyedUnarchiver. Round trips cover shared and cyclic object graphs and
 * every plain Value kind. Other tests check the platform's keyed property-list layout: a header
 * with $archiver, $version, $top and $objects, UID references between objects, and $class chains.
 * Also covered are defaults for absent keys, decoding from XML as well as binary property lists,
 * and failures reported both as an Error with kCoderReadCorruptError and as a named Exception.
 * Record is the custom Coding class and must be registered with registerRecord before an archive
 * naming it can be decoded. craftArchive and uid build object tables by hand, and salvageRootList
 * recovers what it can from a damaged root list.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/Coding.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"
#include "support/UtcDate.h"

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::KeyedArchiver;
using ns::KeyedUnarchiver;
using ns::Value;

namespace {

// An app record of every scalar kind, plus an object member that may be shared or hold the
// record itself.
class Record : public ns::Object, public ns::Coding {
public:
    // The name written as $classname and looked up among registered classes when decoding.
    std::string className() const override { return "Record"; }

    // Each key must match the one initWithCoder reads. The last key starts with $, which the
    // archiver escapes so it cannot clash with its own $class entry.
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeObject(name, "name");
        coder.encodeInt32(count, "count");
        coder.encodeInt64(big, "big");
        coder.encodeBool(flag, "flag");
        coder.encodeDouble(ratio, "ratio");
        coder.encodeFloat(fraction, "fraction");
        coder.encodeObject(when, "when");
        coder.encodeObject(member, "member");
        coder.encodeObject(dollar, "$class");
    }

    // Reads every field by the keys encodeWithCoder used. The failure cases show that the 32-bit
    // read refuses a stored text or a number that does not fit in 32 bits.
    void initWithCoder(KeyedUnarchiver& coder) override
    {
        name = coder.decodeObjectForKey("name");
        count = coder.decodeInt32ForKey("count");
        big = coder.decodeInt64ForKey("big");
        flag = coder.decodeBoolForKey("flag");
        ratio = coder.decodeDoubleForKey("ratio");
        fraction = coder.decodeFloatForKey("fraction");
        when = coder.decodeObjectForKey("when");
        member = coder.decodeObjectForKey("member");
        dollar = coder.decodeObjectForKey("$class");
    }

    Value name;
    int32_t count = 0;
    int64_t big = 0;
    bool flag = false;
    double ratio = 0;
    float fraction = 0;
    Value when;
    // Absent unless a test sets it; it may hold other objects, the record itself included.
    Value member;
    // Stored under the key $class, to exercise the escaping of keys that start with $.
    Value dollar;
};

// Codable, but never registered: an archive naming it cannot be decoded.
class Unregistered : public ns::Object, public ns::Coding {
public:
    // A class name with no registration behind it, so the unarchiver has nothing to build for it.
    std::string className() const override { return "Unregistered"; }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}
};

void registerRecord()
{
    // Registers Record with RecordBase as its superclass name, so archives list Record,
    // RecordBase, NSObject. Each test that codes a Record calls this first.
    ns::registerCodingClass<Record>("Record", {"RecordBase"});
}

// Values sit at the edges: the smallest int64, 0.1 (which has no exact binary form, so any lossy
// double path would show), and a float that is exact. member is left absent.
std::shared_ptr<Record> makeRecord(std::string name)
{
    auto record = std::make_shared<Record>();
    record->name = std::move(name);
    record->count = -7;
    record->big = std::numeric_limits<int64_t>::min();
    record->flag = true;
    record->ratio = 0.1;
    record->fraction = 0.25f;
    record->when = utcDate(2015, 6, 1, 8, 30);
    record->dollar = "not the class";
    return record;
}

Dictionary archiveTree(const Data& archive)
{
    // Reads the archive as an ordinary property list. On failure the test is marked failed and an
    // empty dictionary is returned, so the test can go on.
    auto tree = ns::PropertyListSerialization::propertyListWithData(archive);
    EXPECT_TRUE(tree && tree->isDictionary());
    return tree ? tree->asDictionary() : Dictionary();
}

uint64_t uidOf(const Value& value)
{
    // Returns the table index a UID reference points at. If value is no UID it marks a failure and
    // returns 0, the $null slot.
    auto reference = value.asObjectOf<ns::PropertyListUID>();
    EXPECT_TRUE(reference) << value.description();
    return reference ? reference->value() : 0;
}

// An archive written by hand: the top dictionary and the object table.
Data craftArchive(Dictionary top, Array objects)
{
    // Wraps top and objects in the header the unarchiver expects and writes them as a binary
    // property list. Each crafted table starts with "$null" at index 0, where the archiver puts
    // it.
    return *ns::PropertyListSerialization::dataWithPropertyList(
        Dictionary{{"$archiver", "NSKeyedArchiver"},
                   {"$version", 100000},
                   {"$top", top},
                   {"$objects", objects}},
        ns::PropertyListFormat::Binary);
}

Value uid(uint64_t index)
{
    // A UID reference to an index of the object table, the form the archiver uses between objects.
    return Value(std::make_shared<ns::PropertyListUID>(index));
}

} // namespace

TEST(KeyedArchiver, shared_object_round_trips_as_one_object)
{
    registerRecord();
    auto shared = makeRecord("shared");
    Array sharedList{1, 2};
    // shared is referenced three times, once from inside a dictionary, and sharedList's storage
    // twice.
    Array root{shared, shared, Dictionary{{"again", shared}}, sharedList, sharedList};

    auto decoded =
        KeyedUnarchiver::unarchivedObjectFromData(KeyedArchiver::archivedDataWithRootObject(root));
    ASSERT_TRUE(decoded);
    const Array& list = decoded->asArray();
    ASSERT_EQ(list.size(), 5u);
    auto first = list[0].asObjectOf<Record>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, list[1].asObjectOf<Record>());
    EXPECT_EQ(first, list[2]["again"].asObjectOf<Record>());
    // The two list references decode to one shared Array, not two equal copies.
    EXPECT_TRUE(list[3].asArray().isSameArray(list[4].asArray()));
    EXPECT_NE(first, shared) << "decoding makes new objects";

    EXPECT_EQ(first->name, Value("shared"));
    EXPECT_EQ(first->count, -7);
    EXPECT_EQ(first->big, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(first->flag);
    EXPECT_EQ(first->ratio, 0.1);
    EXPECT_EQ(first->fraction, 0.25f);
    EXPECT_EQ(first->when, Value(utcDate(2015, 6, 1, 8, 30)));
    // An absent member stays absent after the round trip instead of becoming null.
    EXPECT_TRUE(first->member.isAbsent());
    EXPECT_EQ(first->dollar, Value("not the class")) << "keys starting with $ are escaped";
}

TEST(KeyedArchiver, archive_is_in_the_platforms_keyed_layout)
{
    registerRecord();
    auto record = makeRecord("layout");
    record->member = Dictionary{{"key", "value"}};
    // Holding the record twice, a null and a date lets one archive show object sharing, NSNull,
    // NSDate and a dictionary member.
    Dictionary tree = archiveTree(KeyedArchiver::archivedDataWithRootObject(
        Array{record, record, ns::null, ns::Date::fromTimeIntervalSinceReferenceDate(86400.5)}));

    EXPECT_EQ(tree["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_EQ(tree["$version"], Value(100000));
    Array objects = tree["$objects"].asArray();
    // Index 0 of the object table is the "$null" string, so UID 0 means nil.
    EXPECT_EQ(objects[0], Value("$null"));
    uint64_t rootIndex = uidOf(tree["$top"]["root"]);

    // Follows an object's $class UID to its class dictionary, which holds $classname and $classes.
    auto classOf = [&](const Value& object) { return objects.at(uidOf(object["$class"])); };
    const Value& rootArray = objects.at(rootIndex);
    EXPECT_EQ(classOf(rootArray)["$classname"], Value("NSMutableArray"));
    EXPECT_EQ(classOf(rootArray)["$classes"],
              Value(Array{"NSMutableArray", "NSArray", "NSObject"}));
    Array members = rootArray["NS.objects"].asArray();
    ASSERT_EQ(members.size(), 4u);
    // Both references carry one UID, so the record was written only once.
    EXPECT_EQ(uidOf(members[0]), uidOf(members[1])) << "one object for both references";

    const Value& archivedRecord = objects.at(uidOf(members[0]));
    EXPECT_EQ(classOf(archivedRecord)["$classes"],
              Value(Array{"Record", "RecordBase", "NSObject"}));
    EXPECT_EQ(objects.at(uidOf(archivedRecord["name"])), Value("layout")) << "texts are plain";
    EXPECT_EQ(archivedRecord["count"], Value(-7)) << "scalars are stored in the object";
    EXPECT_EQ(archivedRecord["flag"], Value(true));
    // The record's own "$class" key is stored as "$$class", leaving "$class" free for the class
    // reference.
    EXPECT_EQ(objects.at(uidOf(archivedRecord["$$class"])), Value("not the class"));

    const Value& dictionary = objects.at(uidOf(archivedRecord["member"]));
    EXPECT_EQ(classOf(dictionary)["$classes"],
              Value(Array{"NSMutableDictionary", "NSDictionary", "NSObject"}));
    EXPECT_EQ(objects.at(uidOf(dictionary["NS.keys"][0])), Value("key"));
    EXPECT_EQ(objects.at(uidOf(dictionary["NS.objects"][0])), Value("value"));

    EXPECT_EQ(classOf(objects.at(uidOf(members[2])))["$classname"], Value("NSNull"));
    const Value& date = objects.at(uidOf(members[3]));
    EXPECT_EQ(classOf(date)["$classname"], Value("NSDate"));
    // NS.time holds the seconds since the reference date that the date was built from, 86400.5.
    EXPECT_EQ(date["NS.time"], Value(86400.5));
}

TEST(KeyedArchiver, plain_values_round_trip_exactly)
{
    // One entry per kind, including the largest uint64 and a decimal with 38 digits and a negative
    // exponent.
    Dictionary values{
        {"null", ns::null},
        {"bool", false},
        {"int", -42},
        {"unsigned", std::numeric_limits<uint64_t>::max()},
        {"double", 1.0 / 3.0},
        {"float", 0.1f},
        {"decimal", ns::Decimal::parse("36.5").value()},
        {"bigDecimal", ns::Decimal::parse("-12345678901234567890123456789012345678e-40").value()},
        {"nan", ns::Decimal::notANumber()},
        {"text", "经期 \U0001F338"},
        {"data", Data::fromString(std::string("\0\1\2", 3))},
        {"date", ns::Date::fromTimeIntervalSince1970(1433116800.123456789)},
        {"list", Array{Array{}, Dictionary{}, "x"}},
    };
    auto decoded = KeyedUnarchiver::unarchivedObjectFromData(
        KeyedArchiver::archivedDataWithRootObject(values));
    ASSERT_TRUE(decoded);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        const Value& back = decoded->asDictionary().get(key);
        EXPECT_EQ(back.kind(), value.kind());
        // The NaN decimal is checked below with isNaN rather than by equality.
        if (key != "nan") {
            EXPECT_EQ(back, value);
        }
    }
    EXPECT_TRUE((*decoded)["nan"].asDecimal().isNaN());
    // Also compares the big decimal's digits and exponent through its text form.
    EXPECT_EQ((*decoded)["bigDecimal"].asDecimal().toString(),
              values["bigDecimal"].asDecimal().toString());

    // An absent root archives and decodes back to absent, not to null.
    auto nil = KeyedUnarchiver::unarchivedObjectFromData(
        KeyedArchiver::archivedDataWithRootObject(Value()));
    ASSERT_TRUE(nil);
    EXPECT_TRUE(nil->isAbsent());
}

TEST(KeyedArchiver, missing_keys_decode_as_absent_zero_or_false)
{
    // A table holding only $null and an empty top, so every key lookup misses.
    auto unarchiver =
        KeyedUnarchiver::forReadingFromData(craftArchive(Dictionary{}, Array{"$null"}));
    ASSERT_TRUE(unarchiver);
    EXPECT_FALSE(unarchiver->containsValueForKey("missing"));
    EXPECT_TRUE(unarchiver->decodeObjectForKey("missing").isAbsent());
    EXPECT_FALSE(unarchiver->decodeBoolForKey("missing"));
    EXPECT_EQ(unarchiver->decodeIntForKey("missing"), 0);
    EXPECT_EQ(unarchiver->decodeInt64ForKey("missing"), 0);
    EXPECT_EQ(unarchiver->decodeDoubleForKey("missing"), 0.0);
}

TEST(KeyedArchiver, object_that_holds_itself_decodes_to_the_same_cycle)
{
    registerRecord();
    auto record = makeRecord("loop");
    // The member array holds the record, so the archive has to write the cycle as a back
    // reference.
    record->member = Array{record};
    auto decoded = KeyedUnarchiver::unarchivedObjectOfClass<Record>(
        KeyedArchiver::archivedDataWithRootObject(record));
    ASSERT_TRUE(decoded);
    // After decoding, the member points at the very object that holds it.
    EXPECT_EQ(decoded->member[0].asObjectOf<Record>(), decoded);
    // Break both cycles so that the records are freed.
    decoded->member = Value();
    record->member = Value();
}

TEST(KeyedArchiver, archives_in_xml_form_decode_too)
{
    registerRecord();
    Data binary = KeyedArchiver::archivedDataWithRootObject(Array{makeRecord("xml")});
    // Re-encodes the archive's tree as an XML property list, which the unarchiver must read like
    // the binary one.
    auto xml = ns::PropertyListSerialization::dataWithPropertyList(archiveTree(binary),
                                                                   ns::PropertyListFormat::XML);
    ASSERT_TRUE(xml);
    auto decoded = KeyedUnarchiver::unarchivedObjectFromData(*xml);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].asObjectOf<Record>()->name, Value("xml"));
}

TEST(KeyedArchiver, undecodable_archives_fail_cleanly)
{
    registerRecord();
    Data good = KeyedArchiver::archivedDataWithRootObject(Array{makeRecord("x"), "text", 3});
    // An archive naming a class that was never registered.
    Data unknownClass =
        KeyedArchiver::archivedDataWithRootObject(Array{std::make_shared<Unregistered>()});
    // Class dictionaries for hand-made objects, reached through uid(2) in the crafted tables.
    Dictionary recordClass{{"$classname", "Record"}, {"$classes", Array{"Record", "NSObject"}}};
    Dictionary arrayClass{{"$classname", "NSArray"}, {"$classes", Array{"NSArray", "NSObject"}}};

    struct Case {
        const char* name;
        Data data;
        const char* exception;
        const char* says;
    };
    // Each case fails through both entry points. unarchivedObjectFromData returns nothing, with
    // kCoderReadCorruptError and a message holding says, and unarchiveObjectWithData throws the
    // named exception. The first three are not keyed archives at all; the rest parse but hold a
    // bad root, reference, class or field.
    const Case cases[] = {
        {"garbage", Data::fromString("not an archive at all"), "NSInvalidArgumentException",
         "not a keyed archive"},
        {"truncated", good.subdata(0, good.length() - 10), "NSInvalidArgumentException",
         "not a keyed archive"},
        {"property list that is no archive",
         *ns::PropertyListSerialization::dataWithPropertyList(Dictionary{{"root", 1}},
                                                              ns::PropertyListFormat::Binary),
         "NSInvalidArgumentException", "not a keyed archive"},
        {"unknown class", unknownClass, "NSInvalidUnarchiveOperationException",
         "cannot decode object of class (Unregistered)"},
        {"root that is no reference", craftArchive(Dictionary{{"root", 5}}, Array{"$null"}),
         "NSInvalidUnarchiveOperationException", "not an object reference"},
        {"reference past the objects", craftArchive(Dictionary{{"root", uid(9)}}, Array{"$null"}),
         "NSInvalidUnarchiveOperationException", "points past the objects"},
        {"array without members",
         craftArchive(Dictionary{{"root", uid(1)}},
                      Array{"$null", Dictionary{{"$class", uid(2)}}, arrayClass}),
         "NSInvalidUnarchiveOperationException", "lacks its NS.objects"},
        {"array holding itself",
         craftArchive(Dictionary{{"root", uid(1)}},
                      Array{"$null", Dictionary{{"$class", uid(2)}, {"NS.objects", Array{uid(1)}}},
                            arrayClass}),
         "NSInvalidUnarchiveOperationException", "contains itself"},
        {"object without class",
         craftArchive(Dictionary{{"root", uid(1)}}, Array{"$null", Dictionary{{"a", 1}}}),
         "NSInvalidUnarchiveOperationException", "names no class"},
        {"count that is a text",
         craftArchive(
             Dictionary{{"root", uid(1)}},
             Array{"$null", Dictionary{{"$class", uid(2)}, {"count", "seven"}}, recordClass}),
         "NSInvalidUnarchiveOperationException", "(count) is not a number"},
        {"count beyond 32 bits",
         craftArchive(Dictionary{{"root", uid(1)}},
                      Array{"$null", Dictionary{{"$class", uid(2)}, {"count", int64_t{1} << 40}},
                            recordClass}),
         "NSInvalidUnarchiveOperationException", "(count) is out of range"},
    };
    // Worked: in the count case 1 << 40 is 1099511627776, above the 32-bit limit of 2147483647, so
    // the read reports it out of range. The array holding itself names its own index 1 and is
    // refused, though a Record may hold itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ns::Error> error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectFromData(c.data, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ns::kCoderReadCorruptError);
        EXPECT_NE(error->localizedDescription().find(c.says), std::string::npos)
            << error->localizedDescription();
        try {
            KeyedUnarchiver::unarchiveObjectWithData(c.data);
            ADD_FAILURE() << "no exception";
        } catch (const ns::Exception& exception) {
            EXPECT_EQ(exception.name(), c.exception);
        }
    }
}

TEST(KeyedArchiver, root_of_another_class_is_refused_by_the_typed_decoder)
{
    registerRecord();
    std::optional<ns::Error> error;
    // A dictionary root decodes without trouble, but the typed call wants a Record and names the
    // class it found instead.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass<Record>(
        KeyedArchiver::archivedDataWithRootObject(Dictionary{}), &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("NSDictionary"), std::string::npos);
}

TEST(KeyedArchiver, objects_without_keyed_coding_cannot_be_archived)
{
    try {
        // A plain ns::Object has no Coding, so archiving it throws NSInvalidArgumentException.
        KeyedArchiver::archivedDataWithRootObject(Array{std::make_shared<ns::Object>()});
        ADD_FAILURE() << "no exception";
    } catch (const ns::Exception& exception) {
        EXPECT_EQ(exception.name(), "NSInvalidArgumentException");
    }
}

TEST(KeyedArchiver, archive_files_are_written_and_read_back)
{
    registerRecord();
    std::string path = ns::path::appendingPathComponent(ns::Sandbox::libraryDirectory(), "cache");
    // archiveRootObject writes to path; reading a missing file gives absent rather than an
    // exception.
    ASSERT_TRUE(KeyedArchiver::archiveRootObject("login record", path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path), Value("login record"));
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(path + "-missing").isAbsent());

    // Overwrites the archive with junk; reading it then throws, and the reason names the file.
    ASSERT_TRUE(ns::FileManager::defaultManager().createFileAtPath(path, Data::fromString("junk")));
    try {
        KeyedUnarchiver::unarchiveObjectWithFile(path);
        ADD_FAILURE() << "no exception";
    } catch (const ns::Exception& exception) {
        EXPECT_NE(exception.reason().find(path), std::string::npos);
    }
}

TEST(KeyedUnarchiver, a_root_list_is_salvaged_element_by_element)
{
    // A list of two texts around a damaged inner list referenced twice: the damage is lost
    // alone, and its second reference with it (it may be half decoded).
    Dictionary arrayClass{{"$classname", "NSArray"}, {"$classes", Array{"NSArray", "NSObject"}}};
    // Object table: 1 is the root list, 2 is "before", and 3 is an inner list whose only member
    // points at 99, past the six entries. 4 is "after" and 5 is the class. The root names 3 twice.
    const Data damaged = craftArchive(
        Dictionary{{"root", uid(1)}},
        Array{"$null",
              Dictionary{{"NS.objects", Array{uid(2), uid(3), uid(3), uid(4)}}, {"$class", uid(5)}},
              "before", Dictionary{{"NS.objects", Array{uid(99)}}, {"$class", uid(5)}}, "after",
              arrayClass});
    ASSERT_FALSE(KeyedUnarchiver::unarchivedObjectFromData(damaged));
    // Gives one element per root reference. The first reference to 3 carries the past-objects
    // message; the second gets a fixed message instead of the half-decoded object, while the texts
    // around them survive.
    auto elements = KeyedUnarchiver::salvageRootList(damaged);
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 4u);
    EXPECT_EQ((*elements)[0].value, Value("before"));
    EXPECT_FALSE((*elements)[1].value);
    EXPECT_NE((*elements)[1].failure.find("points past the objects"), std::string::npos)
        << (*elements)[1].failure;
    EXPECT_FALSE((*elements)[2].value);
    EXPECT_EQ((*elements)[2].failure, "the same object as one that cannot be decoded");
    EXPECT_EQ((*elements)[3].value, Value("after"));

    // Nothing to salvage where the root is no list, or the data no archive.
    EXPECT_FALSE(KeyedUnarchiver::salvageRootList(
        craftArchive(Dictionary{{"root", uid(1)}}, Array{"$null", "text"})));
    EXPECT_FALSE(KeyedUnarchiver::salvageRootList(Data::fromString("not an archive at all")));
}
