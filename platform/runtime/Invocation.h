#pragma once

// rt::Invocation (the platform's NSInvocation): one message as an object: a method signature, a
// frame holding the arguments (receiver at 0, selector at 1) and room for the result. Arguments
// and the result are read and written by index, either as raw bytes of their encoded type
// (getArgument/setArgument, exactly the type's size) or as C++ values, converted to and from
// the encoded type: numbers between the integer and floating kinds, objects and values as
// objects (texts, numbers, data, arrays and dictionaries boxed), structures by their bytes.
//
// Object arguments are not owned by the invocation (read back as C++ values, an object that has
// gone reads as null) until retainArguments(); values it had to box and the object it returns
// are kept for its own life. An invocation kept to be sent later can watch its object arguments
// and target through zeroing weak references (watchObjectArguments()), so that one gone before
// the send is sent as nil, and a gone target is not sent anything.

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/Value.h"
#include "runtime/Id.h"
#include "runtime/MethodSignature.h"
#include "runtime/Selector.h"
#include "runtime/WeakReference.h"

namespace rt {

class Invocation;

namespace detail {
template <class T, class Enable = void> struct Codec;
} // namespace detail

class Invocation : public ns::Object, public std::enable_shared_from_this<Invocation> {
    struct Key {};

public:
    /// An invocation for `signature` with every argument and the result zeroed
    /// (invocationWithMethodSignature:).
    static std::shared_ptr<Invocation> make(MethodSignatureRef signature);

    Invocation(Key, MethodSignatureRef signature);
    ~Invocation() override;
    Invocation(const Invocation&) = delete;
    Invocation& operator=(const Invocation&) = delete;

    const MethodSignatureRef& methodSignature() const { return m_signature; }
    Id target() const;
    void setTarget(const Id& target);
    Selector selector() const;
    void setSelector(Selector selector);

    /// Copies argument `index` (as many bytes as its type takes) into `buffer`.
    void getArgument(void* buffer, size_t index) const;
    /// Copies the bytes at `buffer` into argument `index`.
    void setArgument(const void* buffer, size_t index);
    void getReturnValue(void* buffer) const;
    void setReturnValue(const void* buffer);

    /// Argument `index` as a T.
    template <class T> T argument(size_t index) const
    {
        return detail::Codec<std::remove_cvref_t<T>>::load(*this, slot(index));
    }
    /// Sets argument `index` from a C++ value.
    template <class T> void setArgument(size_t index, T&& value)
    {
        detail::Codec<std::decay_t<T>>::store(*this, slot(index), std::forward<T>(value));
    }
    /// The result as a T.
    template <class T> T returnValue() const
    {
        if constexpr (std::is_void_v<T>)
            return;
        else
            return detail::Codec<std::remove_cvref_t<T>>::load(*this, returnSlot());
    }
    template <class T> void setReturnValue(T&& value)
    {
        detail::Codec<std::decay_t<T>>::store(*this, returnSlot(), std::forward<T>(value));
    }

    /// Keeps every object argument (and copies every C-string argument) for the invocation's
    /// life, also those set later.
    void retainArguments();
    bool argumentsRetained() const { return m_retainsArguments; }
    /// Watches every object argument, the target included, and those set later, through a
    /// zeroing weak reference: one that has gone reads as null and is sent as nil; with the
    /// target gone, invoke() sends nothing. Keeps nothing alive.
    void watchObjectArguments();

    /// Sends the message to the target (argument 0); a block target with a block signature is
    /// called with the arguments from index 1.
    void invoke();
    void invokeWithTarget(const Id& target);

    std::string className() const override { return "NSInvocation"; }

    // The conversions of C++ values (detail::Codec) work on slots.
    struct Slot {
        std::byte* bytes;
        const TypeInfo* type;
        /// The argument index, or kReturnSlot.
        size_t index;
    };
    static constexpr size_t kReturnSlot = static_cast<size_t>(-1);
    Slot slot(size_t index) const;
    Slot returnSlot() const;
    void storeObject(const Slot& slot, const Id& object);
    Id loadObject(const Slot& slot) const;
    void storeValue(const Slot& slot, const ns::Value& value);
    ns::Value loadValue(const Slot& slot) const;
    void storeInteger(const Slot& slot, int64_t value);
    void storeUnsigned(const Slot& slot, uint64_t value);
    void storeFloating(const Slot& slot, double value);
    int64_t loadInteger(const Slot& slot) const;
    uint64_t loadUnsigned(const Slot& slot) const;
    double loadFloating(const Slot& slot) const;
    void storeCString(const Slot& slot, const std::string& text);
    /// Structures and other plain bytes: `encoding` names the C++ type's layout ("" when
    /// unknown), for boxing into an object slot.
    void storeBytes(const Slot& slot, const void* bytes, size_t size, const std::string& encoding);
    void loadBytes(const Slot& slot, void* bytes, size_t size, const std::string& encoding) const;
    void storePointer(const Slot& slot, const void* pointer);
    const void* loadPointer(const Slot& slot) const;

private:
    void afterRawStore(size_t index);
    void retainSlot(size_t index);

    MethodSignatureRef m_signature;
    std::vector<size_t> m_offsets;
    std::vector<std::max_align_t> m_frame;
    std::vector<std::max_align_t> m_result;
    // Per argument: the owner of an object stored from a handle, so that a gone object reads null.
    std::vector<std::weak_ptr<ns::Object>> m_slotOwners;
    std::vector<Id> m_retained;
    // Per argument, while watched: the zeroing reference to its object.
    std::vector<WeakReference> m_watched;
    std::vector<std::unique_ptr<std::string>> m_texts;
    std::vector<Id> m_kept;
    Id m_returnedObject;
    bool m_retainsArguments = false;
    bool m_watchesArguments = false;
};

using InvocationRef = std::shared_ptr<Invocation>;

namespace detail {

[[noreturn]] void codecMismatch(const Invocation::Slot& slot, const char* cppType);

template <class T> struct IsSharedObject : std::false_type {};
template <class T>
struct IsSharedObject<std::shared_ptr<T>> : std::is_base_of<ns::Object, std::remove_cv_t<T>> {};

template <class T> struct Codec<T, std::enable_if_t<std::is_same_v<T, bool>>> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, bool value)
    {
        if (slot.type->isObject())
            invocation.storeValue(slot, ns::Value(value));
        else
            invocation.storeInteger(slot, value ? 1 : 0);
    }
    static bool load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        if (slot.type->isObject())
            return invocation.loadValue(slot).boolValue();
        return invocation.loadInteger(slot) != 0;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) ||
                                 std::is_enum_v<T>>> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, T value)
    {
        if constexpr (std::is_enum_v<T>)
            Codec<std::underlying_type_t<T>>::store(invocation, slot,
                                                    static_cast<std::underlying_type_t<T>>(value));
        else if constexpr (std::is_floating_point_v<T>)
            invocation.storeFloating(slot, static_cast<double>(value));
        else if constexpr (std::is_signed_v<T>)
            invocation.storeInteger(slot, static_cast<int64_t>(value));
        else
            invocation.storeUnsigned(slot, static_cast<uint64_t>(value));
    }
    static T load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        if constexpr (std::is_enum_v<T>)
            return static_cast<T>(Codec<std::underlying_type_t<T>>::load(invocation, slot));
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<T>(invocation.loadFloating(slot));
        else if constexpr (std::is_signed_v<T>)
            return static_cast<T>(invocation.loadInteger(slot));
        else
            return static_cast<T>(invocation.loadUnsigned(slot));
    }
};

template <class T> struct Codec<T, std::enable_if_t<IsSharedObject<T>::value>> {
    using Pointee = typename T::element_type;
    static void store(Invocation& invocation, const Invocation::Slot& slot, const T& value)
    {
        invocation.storeObject(slot, std::const_pointer_cast<ns::Object>(
                                         std::static_pointer_cast<const ns::Object>(value)));
    }
    static T load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        Id object = invocation.loadObject(slot);
        if constexpr (std::is_same_v<std::remove_cv_t<Pointee>, ns::Object>)
            return object;
        else
            return std::dynamic_pointer_cast<Pointee>(object);
    }
};

template <> struct Codec<ns::Value> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, const ns::Value& value)
    {
        invocation.storeValue(slot, value);
    }
    static ns::Value load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        return invocation.loadValue(slot);
    }
};

template <> struct Codec<std::string> {
    static void store(Invocation& invocation, const Invocation::Slot& slot,
                      const std::string& value)
    {
        if (slot.type->kind == '*')
            invocation.storeCString(slot, value);
        else if (slot.type->isObject())
            invocation.storeValue(slot, ns::Value(value));
        else
            codecMismatch(slot, "a text");
    }
    static std::string load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        if (slot.type->kind == '*') {
            auto* text = static_cast<const char*>(invocation.loadPointer(slot));
            return text ? text : "";
        }
        if (!slot.type->isObject())
            codecMismatch(slot, "a text");
        return invocation.loadValue(slot).stringValue();
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_same_v<T, ns::Data> || std::is_same_v<T, ns::Array> ||
                                 std::is_same_v<T, ns::Dictionary>>> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, const T& value)
    {
        invocation.storeValue(slot, ns::Value(value));
    }
    static T load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        ns::Value value = invocation.loadValue(slot);
        if constexpr (std::is_same_v<T, ns::Data>)
            return value.ifData() ? *value.ifData() : ns::Data();
        else if constexpr (std::is_same_v<T, ns::Array>)
            return value.ifArray() ? *value.ifArray() : ns::Array();
        else
            return value.ifDictionary() ? *value.ifDictionary() : ns::Dictionary();
    }
};

template <> struct Codec<const char*> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, const char* value)
    {
        if (slot.type->isObject())
            invocation.storeValue(slot, value ? ns::Value(value) : ns::Value());
        else
            invocation.storePointer(slot, value);
    }
    static const char* load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        return static_cast<const char*>(invocation.loadPointer(slot));
    }
};

template <> struct Codec<Selector> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, Selector value);
    static Selector load(const Invocation& invocation, const Invocation::Slot& slot);
};

template <> struct Codec<Class*> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, Class* value);
    static Class* load(const Invocation& invocation, const Invocation::Slot& slot);
};

template <class T> struct Codec<T*, std::enable_if_t<!std::is_same_v<T, Class>>> {
    static void store(Invocation& invocation, const Invocation::Slot& slot, T* value)
    {
        invocation.storePointer(slot, static_cast<const void*>(value));
    }
    static T* load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        return static_cast<T*>(const_cast<void*>(invocation.loadPointer(slot)));
    }
};

template <class T, class = void> struct HasTypeEncoding : std::false_type {};
template <class T>
struct HasTypeEncoding<T, std::void_t<decltype(TypeEncoding<T>::text())>> : std::true_type {};

/// Plain structures travel as their bytes.
template <class T>
struct Codec<T, std::enable_if_t<std::is_class_v<T> && std::is_trivially_copyable_v<T> &&
                                 !IsSharedObject<T>::value && !std::is_same_v<T, Selector>>> {
    static std::string encoding()
    {
        if constexpr (HasTypeEncoding<T>::value)
            return TypeEncoding<T>::text();
        else
            return std::string();
    }
    static void store(Invocation& invocation, const Invocation::Slot& slot, const T& value)
    {
        invocation.storeBytes(slot, &value, sizeof(T), encoding());
    }
    static T load(const Invocation& invocation, const Invocation::Slot& slot)
    {
        T value{};
        invocation.loadBytes(slot, &value, sizeof(T), encoding());
        return value;
    }
};

} // namespace detail

} // namespace rt
