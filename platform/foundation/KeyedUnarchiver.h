#pragma once

// ns::KeyedUnarchiver rebuilds what ns::KeyedArchiver wrote (and archives of the same layout
// from elsewhere, binary or XML): values, the platform's arrays, dictionaries, dates, texts,
// data, numbers, decimals and the null object, and app objects of classes registered with
// ns::registerCodingClass. An object referenced twice comes back as one object.
//
// Nothing in an archive is trusted. Data that is not a keyed archive, a truncated or malformed
// one, an unknown class or a value of the wrong kind under a key fails cleanly: the non-raising
// functions answer nothing and an ns::Error (NSCocoaErrorDomain 4864) saying what was wrong; the
// platform's raising functions throw ns::Exception "NSInvalidArgumentException" for data that is
// not an archive and "NSInvalidUnarchiveOperationException" for an archive that cannot be
// decoded, as the platform does. A key missing from an archive decodes as absent, 0 or false.
// An array or dictionary that contains itself other than through an app object is refused (a
// value holding itself could never be printed or compared); cycles through app objects come
// back as archived.
// One unarchiver serves one archive, on one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"

namespace ns {

class Data;
class Error;

class KeyedUnarchiver {
    struct Key {};

public:
    /// An unarchiver positioned at the archive's top level; none (and the error) when the data
    /// is not a keyed archive.
    static std::unique_ptr<KeyedUnarchiver>
    forReadingFromData(const Data& data, std::optional<Error>* error = nullptr);

    /// The root object of the archive (absent when nil was archived); none, with the error, when
    /// it cannot be decoded.
    static std::optional<Value> unarchivedObjectFromData(const Data& data,
                                                         std::optional<Error>* error = nullptr);
    /// The root object when it is an app object of class T; nullptr (and the error) otherwise.
    template <class T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const Data& data,
                                                      std::optional<Error>* error = nullptr)
    {
        auto root = unarchivedObjectFromData(data, error);
        if (!root)
            return nullptr;
        if (auto object = root->asObjectOf<T>())
            return object;
        reportUnexpectedRoot(*root, error);
        return nullptr;
    }

    /// One element of an archive's root list as salvageRootList() read it.
    struct SalvagedElement {
        /// The element, when it could be decoded.
        std::optional<Value> value;
        /// Why it could not be, otherwise.
        std::string failure;
    };
    /// For an archive that cannot be decoded whole: the elements of its root object, a list,
    /// each decoded on its own, so that one that cannot be (a reference that points nowhere, a
    /// field of the wrong kind) is lost alone, with any later reference to it (it may be half
    /// decoded). None when the data is not a keyed archive whose root is a list.
    static std::optional<std::vector<SalvagedElement>> salvageRootList(const Data& data);

    /// The platform's raising form: the root object, or ns::Exception for anything that is not
    /// a decodable archive.
    static Value unarchiveObjectWithData(const Data& data);
    /// The root object of the archive in the file; absent when the file cannot be read, and
    /// ns::Exception as above for a file that is not a decodable archive.
    static Value unarchiveObjectWithFile(const std::string& path);

    KeyedUnarchiver(Key, Dictionary top, Array objects);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    /// Whether the object being decoded (or the top level) has a value under `key`.
    bool containsValueForKey(std::string_view key) const;
    /// The value or object under `key`; absent when there is none.
    Value decodeObjectForKey(std::string_view key);
    bool decodeBoolForKey(std::string_view key);
    int decodeIntForKey(std::string_view key);
    int32_t decodeInt32ForKey(std::string_view key);
    int64_t decodeInt64ForKey(std::string_view key);
    int64_t decodeIntegerForKey(std::string_view key);
    float decodeFloatForKey(std::string_view key);
    double decodeDoubleForKey(std::string_view key);

    /// Ends decoding; later decoding raises.
    void finishDecoding();

private:
    struct Impl;
    static void reportUnexpectedRoot(const Value& root, std::optional<Error>* error);
    std::unique_ptr<Impl> m_impl;
};

} // namespace ns
