#pragma once

// ns::KeyedArchiver writes a graph of values and codable app objects (ns::Coding) as a keyed
// archive in the platform's layout: a binary property list whose "$objects" table holds every
// object once, referenced by UID from "$top" and from each other, with "$class" entries naming
// each object's class and class chain. An object, array or dictionary reached twice is written
// once, so shared references (and cycles) come back as one object. Texts, numbers and data are
// stored plainly; dates, arrays, dictionaries, the null object and decimals in the platform's
// encodings ("NS.time", "NS.objects", "NS.keys", NSDecimalNumber's mantissa form).
//
// Archiving something that cannot be archived (an app object that does not implement
// ns::Coding) raises ns::Exception "NSInvalidArgumentException", as the platform does: it is a
// programming error. One archiver serves one archive, on one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class Data;
class Error;
class Value;

/// The key under which the one-call archiving functions store the root object.
inline constexpr const char* kKeyedArchiveRootObjectKey = "root";

/// The names of the archive layout, shared by the archiver and the unarchiver.
namespace detail::keyed {
inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiverName = "NSKeyedArchiver";
inline constexpr const char* kVersionKey = "$version";
inline constexpr int64_t kVersion = 100000;
inline constexpr const char* kTopKey = "$top";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kNullObject = "$null";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kClassNameKey = "$classname";
inline constexpr const char* kClassesKey = "$classes";
inline constexpr const char* kObjectsMemberKey = "NS.objects";
inline constexpr const char* kKeysMemberKey = "NS.keys";
inline constexpr const char* kTimeKey = "NS.time";
inline constexpr const char* kStringKey = "NS.string";
inline constexpr const char* kDataKey = "NS.data";
inline constexpr const char* kExponentKey = "NS.exponent";
inline constexpr const char* kLengthKey = "NS.length";
inline constexpr const char* kNegativeKey = "NS.negative";
inline constexpr const char* kCompactKey = "NS.compact";
inline constexpr const char* kMantissaByteOrderKey = "NS.mantissa.bo";
inline constexpr const char* kMantissaKey = "NS.mantissa";
inline constexpr const char* kArrayClass = "NSArray";
inline constexpr const char* kMutableArrayClass = "NSMutableArray";
inline constexpr const char* kDictionaryClass = "NSDictionary";
inline constexpr const char* kMutableDictionaryClass = "NSMutableDictionary";
inline constexpr const char* kDateClass = "NSDate";
inline constexpr const char* kNullClass = "NSNull";
inline constexpr const char* kStringClass = "NSString";
inline constexpr const char* kMutableStringClass = "NSMutableString";
inline constexpr const char* kDataClass = "NSData";
inline constexpr const char* kMutableDataClass = "NSMutableData";
inline constexpr const char* kDecimalNumberClass = "NSDecimalNumber";
/// Keys that app classes choose never collide with the layout's: one starting with "$" is
/// stored with another "$" in front.
std::string escapeKey(std::string_view key);
} // namespace detail::keyed

class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    /// The archive of `rootObject` (an absent value archives as nil).
    static Data archivedDataWithRootObject(const Value& rootObject);
    /// Writes the archive of `rootObject` to `path` atomically; false (and the error) when the
    /// file cannot be written.
    static bool archiveRootObject(const Value& rootObject, const std::string& path,
                                  std::optional<Error>* error = nullptr);

    /// Encodes a value or object under `key` of the object being encoded (at the top level:
    /// of the archive's "$top"); an absent value encodes nil.
    void encodeObject(const Value& object, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeInt(int value, std::string_view key);
    void encodeInt32(int32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeInteger(int64_t value, std::string_view key);
    void encodeFloat(float value, std::string_view key);
    void encodeDouble(double value, std::string_view key);

    /// Ends the archive; later encoding raises.
    void finishEncoding();
    /// The archive (finishing it first when that has not been done).
    Data encodedData();

private:
    struct Impl;
    void encodeScalar(Value value, std::string_view key);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ns
