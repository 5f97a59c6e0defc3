/*
 * Validates values and converts them to and from property lists by choosing a format and handing
 * the work to the binary or XML modules, with file reading and writing wrapped around them.
 * Validation walks the value tree recursively: it accepts the scalar kinds, arrays and
 * dictionaries nested within the binary writer's depth limit, and archive UID objects, and rejects
 * every other kind. Reading tries the binary signature, then the XML sniff, and fails with a
 * corrupt-data error when neither matches. The file helpers go through the default file manager
 * and prefix a conversion failure with the path through namePath.
 */
#include "foundation/PropertyListSerialization.h"

#include "foundation/BinaryPropertyList.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/PropertyListUID.h"
#include "foundation/Value.h"
#include "foundation/XMLPropertyList.h"

namespace ns {

namespace {

// `depth` counts the containers above `value`, and a container at depth kMaxDepth or deeper fails.
// With a limit of 2, for example, an array inside an array passes (depths 0 and 1), but a third
// array at depth 2 fails.
bool isValid(const Value& value, int depth)
{
    switch (value.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Float:
    case Value::Kind::Double:
    case Value::Kind::Decimal:
    case Value::Kind::String:
    case Value::Kind::Data:
    case Value::Kind::Date: return true;
    case Value::Kind::Array:
        if (depth >= BinaryPropertyList::kMaxDepth)
            return false;
        for (const Value& element : value.asArray()) {
            if (!isValid(element, depth + 1))
                return false;
        }
        return true;
    case Value::Kind::Dictionary:
        if (depth >= BinaryPropertyList::kMaxDepth)
            return false;
        // Only member values are walked; the dictionary's keys are not examined here.
        for (const auto& [key, member] : value.asDictionary()) {
            if (!isValid(member, depth + 1))
                return false;
        }
        return true;
    // The only object that can be stored is a PropertyListUID, the archive reference; any other
    // object fails.
    case Value::Kind::Object: return value.asObjectOf<PropertyListUID>() != nullptr;
    case Value::Kind::Set:
    case Value::Kind::OrderedSet:
    case Value::Kind::IndexSet:
    case Value::Kind::MapTable:
    case Value::Kind::Null:
    case Value::Kind::Absent: return false;
    }
    // Reached only when the kind holds a value outside the enumerators listed above.
    return false;
}

// Prefixes a failure with the file it concerns, keeping it one line.
void namePath(std::optional<Error>* error, const std::string& path)
{
    // Does nothing when the caller passed no error slot or when no error was set.
    if (!error || !*error)
        return;
    // The copy keeps the other userInfo entries. The error is rebuilt with its own domain and code
    // because its userInfo is replaced as a whole.
    Dictionary userInfo = (*error)->userInfo().copy();
    userInfo.set(kLocalizedDescriptionKey, "\"" + path + "\": " + (*error)->localizedDescription());
    userInfo.set(kFilePathErrorKey, path);
    **error = Error((*error)->domain(), (*error)->code(), std::move(userInfo));
}

} // namespace

bool PropertyListSerialization::propertyListIsValid(const Value& value)
{
    return isValid(value, 0);
}

std::optional<Data> PropertyListSerialization::dataWithPropertyList(const Value& value,
                                                                    PropertyListFormat format,
                                                                    std::optional<Error>* error)
{
    // Any format other than Binary is written as XML.
    return format == PropertyListFormat::Binary ? BinaryPropertyList::write(value, error)
                                                : XMLPropertyList::write(value, error);
}

std::optional<Value> PropertyListSerialization::propertyListWithData(const Data& data,
                                                                     std::optional<Error>* error,
                                                                     PropertyListFormat* format)
{
    // The binary signature is tested before the XML sniff. `format` is set only once a format is
    // recognised, so it is left untouched when the data is unrecognised.
    if (BinaryPropertyList::hasSignature(data)) {
        if (format)
            *format = PropertyListFormat::Binary;
        return BinaryPropertyList::read(data, error);
    }
    if (XMLPropertyList::looksLikeXML(data)) {
        if (format)
            *format = PropertyListFormat::XML;
        return XMLPropertyList::read(data, error);
    }
    if (error) {
        *error = Error::withDescription(kCocoaErrorDomain, kPropertyListReadCorruptError,
                                        "Could not read the property list: the data is neither "
                                        "a binary nor an XML property list");
    }
    return std::nullopt;
}

std::optional<Value> PropertyListSerialization::propertyListWithContentsOfFile(
    const std::string& path, std::optional<Error>* error, PropertyListFormat* format)
{
    // A read failure returns here without namePath, so the error is whatever the file manager set.
    auto data = FileManager::defaultManager().contentsAtPath(path, error);
    if (!data)
        return std::nullopt;
    auto value = propertyListWithData(*data, error, format);
    // Only a parse failure gets the path prefix; a successful read leaves `error` untouched.
    if (!value)
        namePath(error, path);
    return value;
}

bool PropertyListSerialization::writePropertyList(const Value& value, const std::string& path,
                                                  PropertyListFormat format,
                                                  std::optional<Error>* error)
{
    auto data = dataWithPropertyList(value, format, error);
    if (!data) {
        namePath(error, path);
        return false;
    }
    // A write failure's error comes from the file manager unchanged.
    return FileManager::defaultManager().createFileAtPath(path, *data, error);
}

} // namespace ns
