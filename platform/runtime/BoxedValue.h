#pragma once

// Values as objects. An ns::Value that is not an object (a text, number, data, date, array,
// dictionary, the null object) travels through a message's object argument boxed in a
// BoxedValue, whose runtime class is the platform's class for that kind (NSString, NSNumber,
// NSMutableArray, ...); box() and unbox() turn a value into an object and back without loss.
// EncodedValue (the platform's NSValue) holds the bytes of any other type with its encoding: a
// structure, a pointer, a result returned by value.

#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "runtime/Id.h"

namespace rt {

class BoxedValue : public ns::Object {
public:
    explicit BoxedValue(ns::Value value) : m_value(std::move(value)) {}

    /// `value` as an object: the object itself for an object value, null for an absent value,
    /// else a new box.
    static Id box(const ns::Value& value);
    /// The value an object stands for: a box's value, Value(object) for any other object,
    /// absent for null.
    static ns::Value unbox(const Id& object);

    const ns::Value& value() const { return m_value; }

    std::string className() const override;
    std::string description() const override { return m_value.description(); }
    bool isEqual(const ns::Object& other) const override;
    size_t hash() const override { return m_value.hash(); }

private:
    ns::Value m_value;
};

class EncodedValue : public ns::Object {
public:
    EncodedValue(const void* bytes, size_t size, std::string encoding);

    /// A value holding a copy of `value` (valueWithBytes:objCType:).
    template <class T>
    static std::shared_ptr<EncodedValue> make(const T& value, std::string encoding)
    {
        return std::make_shared<EncodedValue>(&value, sizeof(T), std::move(encoding));
    }

    /// The encoding of the bytes ("{CGRect={CGPoint=dd}{CGSize=dd}}"); may be "" when unknown.
    const std::string& objCType() const { return m_encoding; }
    size_t size() const { return m_bytes.size(); }
    /// Copies the bytes into `buffer` (getValue:).
    void getValue(void* buffer) const;
    /// The bytes as a T; a zero T when the sizes differ.
    template <class T> T value() const
    {
        T result{};
        if (sizeof(T) == m_bytes.size())
            getValue(&result);
        return result;
    }

    std::string className() const override { return "NSValue"; }
    std::string description() const override;
    bool isEqual(const ns::Object& other) const override;
    size_t hash() const override;

private:
    std::vector<unsigned char> m_bytes;
    std::string m_encoding;
};

} // namespace rt
