/*
 * Keeps the arguments and the result of one message, in byte slots laid out from a method
 * signature. Typed store and load functions convert between C++ values, ns::Value and each slot's
 * type code, and throw NSInvalidArgumentException when the two don't fit. An object in an argument
 * slot is found again through one of three records, checked in this order: a strong retained
 * handle (after retainArguments), a weak watched reference (after watchObjectArguments), or the
 * weak owner noted when it was stored. invokeWithTarget sets the target, holds any watched objects
 * still alive, and hands the invocation either to a block or to dispatchInvocation.
 */
#include "runtime/Invocation.h"

#include <cstring>
#include <typeinfo>

#include "foundation/Exception.h"
#include "runtime/Block.h"
#include "runtime/BoxedValue.h"
#include "runtime/Class.h"
#include "runtime/Messaging.h"

namespace rt {

namespace {

// Rounds a byte count up to whole max_align_t units. For example, with a 16-byte max_align_t, 17
// bytes need 2 units and 32 bytes need 2.
size_t unitsFor(size_t bytes)
{
    return (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
}

[[noreturn]] void outOfBounds(size_t index, size_t count)
{
    // With zero slots, the upper bound reads 0 rather than -1.
    throw ns::Exception("NSInvalidArgumentException",
                        "-[NSInvocation getArgument:atIndex:]: index (" + std::to_string(index) +
                            ") out of bounds [-1, " + std::to_string(count ? count - 1 : 0) + "]");
}

// Copying through memcpy reads and writes slot bytes at any alignment, without type-punning
// through casts.
template <class T> void put(std::byte* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof(T));
}

template <class T> T get(const std::byte* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

std::string describeSlot(const Invocation::Slot& slot)
{
    return slot.index == Invocation::kReturnSlot ? std::string("the result")
                                                 : "argument " + std::to_string(slot.index);
}

} // namespace

namespace detail {

// Always throws. The callers rely on that when they reach it at the end of a function with a
// result.
void codecMismatch(const Invocation::Slot& slot, const char* cppType)
{
    throw ns::Exception("NSInvalidArgumentException", std::string("cannot convert ") + cppType +
                                                          " for " + describeSlot(slot) +
                                                          " of type '" + slot.type->text + "'");
}

void Codec<Selector>::store(Invocation& invocation, const Invocation::Slot& slot, Selector value)
{
    // A selector slot holds the selector's name pointer; an object slot holds the name as a string
    // value. A null selector is stored as a null pointer or as nil.
    if (slot.type->kind == ':')
        invocation.storePointer(slot, value.isNull() ? nullptr : value.name());
    else if (slot.type->isObject())
        invocation.storeValue(slot, value.isNull() ? ns::Value() : ns::Value(value.name()));
    else
        codecMismatch(slot, "a selector");
}

Selector Codec<Selector>::load(const Invocation& invocation, const Invocation::Slot& slot)
{
    if (slot.type->kind == ':') {
        auto* name = static_cast<const char*>(invocation.loadPointer(slot));
        return name ? Selector(name) : Selector();
    }
    if (slot.type->isObject()) {
        ns::Value value = invocation.loadValue(slot);
        // An object slot holding anything but a string reads as the null selector.
        return value.isString() ? Selector(value.asString()) : Selector();
    }
    codecMismatch(slot, "a selector");
}

void Codec<Class*>::store(Invocation& invocation, const Invocation::Slot& slot, Class* value)
{
    // A class travels as its runtime object. Loading casts back, so an object that is not a Class
    // reads as null.
    invocation.storeObject(slot, value ? value->object() : nullptr);
}

Class* Codec<Class*>::load(const Invocation& invocation, const Invocation::Slot& slot)
{
    return dynamic_cast<Class*>(invocation.loadObject(slot).get());
}

} // namespace detail

std::shared_ptr<Invocation> Invocation::make(MethodSignatureRef signature)
{
    // A null signature is refused before construction, with NSInvocation's own message.
    if (!signature)
        throw ns::Exception("NSInvalidArgumentException",
                            "+[NSInvocation invocationWithMethodSignature:]: method signature "
                            "argument cannot be nil");
    return std::make_shared<Invocation>(Key{}, std::move(signature));
}

Invocation::Invocation(Key, MethodSignatureRef signature) : m_signature(std::move(signature))
{
    // Layout: each offset is rounded up to its type's alignment, and each slot takes at least a
    // pointer. For '@', ':', 'c', 'd' on a 64-bit target, the offsets come out as 0, 8, 16 and 24,
    // since the char takes 8 bytes. The length is 32, so the frame gets 2 units plus one more.
    size_t count = m_signature->numberOfArguments();
    size_t length = 0;
    for (size_t index = 0; index < count; ++index) {
        const TypeInfo& type = m_signature->argument(index);
        // An alignment of zero is treated as one.
        size_t alignment = type.alignment ? type.alignment : 1;
        length = (length + alignment - 1) / alignment * alignment;
        m_offsets.push_back(length);
        // Every slot holds at least a pointer, so a zero-size type still has an address.
        length += std::max<size_t>(type.size, sizeof(void*));
    }
    m_frame.assign(unitsFor(length) + 1, std::max_align_t{});
    // Both buffers start zeroed, so any object or pointer slot not yet set reads as null.
    std::memset(m_frame.data(), 0, m_frame.size() * sizeof(std::max_align_t));
    m_result.assign(unitsFor(std::max<size_t>(m_signature->methodReturnLength(), sizeof(void*))),
                    std::max_align_t{});
    std::memset(m_result.data(), 0, m_result.size() * sizeof(std::max_align_t));
    // The owner and retained records are sized per argument now; the watched records are sized
    // only when watching starts.
    m_slotOwners.resize(count);
    m_retained.resize(count);
}

Invocation::~Invocation() = default;

Invocation::Slot Invocation::slot(size_t index) const
{
    if (index >= m_offsets.size())
        outOfBounds(index, m_offsets.size());
    // The const_cast is there because Slot carries writable bytes, and the const load functions
    // also go through slot().
    auto* base = reinterpret_cast<std::byte*>(const_cast<std::max_align_t*>(m_frame.data()));
    return Slot{base + m_offsets[index], &m_signature->argument(index), index};
}

Invocation::Slot Invocation::returnSlot() const
{
    auto* base = reinterpret_cast<std::byte*>(const_cast<std::max_align_t*>(m_result.data()));
    return Slot{base, &m_signature->returnInfo(), kReturnSlot};
}

Id Invocation::target() const
{
    // Slot 0 is the target; a signature with no arguments has none, so this reads null.
    return m_offsets.empty() ? nullptr : argument<Id>(0);
}

void Invocation::setTarget(const Id& target)
{
    if (!m_offsets.empty())
        setArgument(0, target);
}

Selector Invocation::selector() const
{
    // Slot 1 counts as the selector only when its type is ':'. Otherwise this reads the null
    // selector and setSelector does nothing.
    if (m_offsets.size() < 2 || m_signature->argument(1).kind != ':')
        return Selector();
    return argument<Selector>(1);
}

void Invocation::setSelector(Selector selector)
{
    if (m_offsets.size() >= 2 && m_signature->argument(1).kind == ':')
        setArgument(1, selector);
}

void Invocation::getArgument(void* buffer, size_t index) const
{
    Slot argument = slot(index);
    // Copies exactly the type's size; the buffer must hold that many bytes. No object is retained
    // for the caller.
    std::memcpy(buffer, argument.bytes, argument.type->size);
}

void Invocation::setArgument(const void* buffer, size_t index)
{
    Slot argument = slot(index);
    std::memcpy(argument.bytes, buffer, argument.type->size);
    // The raw bytes replace whatever object was there, so the owner and retained records made for
    // the old object are cleared.
    m_slotOwners[index].reset();
    m_retained[index].reset();
    if (m_watchesArguments && argument.type->isObject()) {
        // Whoever hands over the bytes vouches for the object now; from here on it is watched.
        auto* object = get<ns::Object*>(argument.bytes);
        m_watched[index].store(object ? handleTo(*object) : nullptr);
    }
    if (m_retainsArguments)
        retainSlot(index);
}

void Invocation::getReturnValue(void* buffer) const
{
    Slot result = returnSlot();
    std::memcpy(buffer, result.bytes, result.type->size);
}

void Invocation::setReturnValue(const void* buffer)
{
    Slot result = returnSlot();
    std::memcpy(result.bytes, buffer, result.type->size);
    // The result is kept, as a returned object is: the callee's own reference may go first.
    if (result.type->isObject())
        m_returnedObject = handleTo(get<ns::Object*>(result.bytes));
}

// Takes a weak reference to every object already in an object slot, then flips the flag. From then
// on, loadObject reads null for any of these objects that has gone. Calling it a second time does
// nothing.
void Invocation::watchObjectArguments()
{
    if (m_watchesArguments)
        return;
    m_watched.resize(m_offsets.size());
    for (size_t index = 0; index < m_offsets.size(); ++index) {
        Slot argument = slot(index);
        if (argument.type->isObject())
            m_watched[index].store(loadObject(argument));
    }
    m_watchesArguments = true;
}

void Invocation::retainArguments()
{
    if (m_retainsArguments)
        return;
    // One-way: once set, every later store also retains.
    m_retainsArguments = true;
    for (size_t index = 0; index < m_offsets.size(); ++index)
        retainSlot(index);
}

void Invocation::retainSlot(size_t index)
{
    Slot argument = slot(index);
    if (argument.type->isObject()) {
        auto* object = get<ns::Object*>(argument.bytes);
        // loadObject may read null here, when a watched object has already gone.
        m_retained[index] = object ? loadObject(argument) : nullptr;
    } else if (argument.type->kind == '*') {
        auto* text = get<const char*>(argument.bytes);
        // The text is copied into storage the invocation owns, so the slot no longer points at the
        // caller's memory.
        if (text)
            storeCString(argument, text);
    }
}

void Invocation::storeObject(const Slot& slot, const Id& object)
{
    if (!slot.type->isObject())
        detail::codecMismatch(slot, "an object");
    detail::noteOwner(object);
    put<ns::Object*>(slot.bytes, object.get());
    // The result keeps its object strongly, apart from the argument records.
    if (slot.index == kReturnSlot) {
        m_returnedObject = object;
        return;
    }
    // An argument keeps only a weak owner, unless arguments are being retained.
    m_slotOwners[slot.index] = object;
    m_retained[slot.index] = m_retainsArguments ? object : nullptr;
    if (m_watchesArguments)
        m_watched[slot.index].store(object);
}

Id Invocation::loadObject(const Slot& slot) const
{
    if (!slot.type->isObject())
        detail::codecMismatch(slot, "an object");
    auto* object = get<ns::Object*>(slot.bytes);
    if (!object)
        return nullptr;
    // A result pointer that no longer matches the kept handle, as after a raw setReturnValue of
    // another object, falls back to handleTo.
    if (slot.index == kReturnSlot)
        return m_returnedObject.get() == object ? m_returnedObject : handleTo(*object);
    if (m_retained[slot.index].get() == object)
        return m_retained[slot.index];
    if (m_watchesArguments) {
        Id watched = m_watched[slot.index].load();
        return watched.get() == object ? watched : nullptr;
    }
    const auto& owner = m_slotOwners[slot.index];
    // Stored from an owning handle: the object reads null once it has gone.
    if (!owner.owner_before(std::weak_ptr<ns::Object>()) &&
        !std::weak_ptr<ns::Object>().owner_before(owner))
        return handleTo(*object);
    auto locked = owner.lock();
    return locked.get() == object ? locked : nullptr;
}

void Invocation::storeValue(const Slot& slot, const ns::Value& value)
{
    const TypeInfo& type = *slot.type;
    if (type.isObject()) {
        Id object = BoxedValue::box(value);
        // The box made for a non-object value has no other owner, and the slot records it only
        // weakly, so m_kept keeps it alive for the invocation's lifetime.
        if (object && !value.isObject())
            m_kept.push_back(object);
        storeObject(slot, object);
        return;
    }
    switch (type.kind) {
    case 'B': storeInteger(slot, value.boolValue() ? 1 : 0); return;
    case 'C':
    case 'S':
    case 'I':
    case 'L':
    case 'Q': storeUnsigned(slot, value.unsignedLongLongValue()); return;
    case 'c':
    case 's':
    case 'i':
    case 'l':
    case 'q': storeInteger(slot, value.integerValue()); return;
    case 'f':
    case 'd': storeFloating(slot, value.doubleValue()); return;
    case '*':
        if (value.isNil())
            storePointer(slot, nullptr);
        else
            storeCString(slot, value.stringValue());
        return;
    case ':':
        storePointer(slot, value.isString() ? Selector(value.asString()).name() : nullptr);
        return;
    case 'v': return;
    default: break;
    }
    // Structures and pointers come boxed in an encoded value of the same size.
    if (auto encoded = value.asObjectOf<EncodedValue>(); encoded && encoded->size() == type.size) {
        encoded->getValue(slot.bytes);
        return;
    }
    if (value.isNil() && type.kind == '^') {
        storePointer(slot, nullptr);
        return;
    }
    detail::codecMismatch(slot, "a value");
}

ns::Value Invocation::loadValue(const Slot& slot) const
{
    const TypeInfo& type = *slot.type;
    if (type.isObject())
        return BoxedValue::unbox(loadObject(slot));
    switch (type.kind) {
    case 'B': return ns::Value(get<bool>(slot.bytes));
    case 'c':
    case 's':
    case 'i':
    case 'l':
    case 'q': return ns::Value(loadInteger(slot));
    case 'C':
    case 'S':
    case 'I':
    case 'L':
    case 'Q': return ns::Value(loadUnsigned(slot));
    case 'f': return ns::Value(get<float>(slot.bytes));
    case 'd': return ns::Value(get<double>(slot.bytes));
    case '*': {
        auto* text = get<const char*>(slot.bytes);
        return text ? ns::Value(text) : ns::Value();
    }
    case ':': {
        auto* name = get<const char*>(slot.bytes);
        return name ? ns::Value(name) : ns::Value();
    }
    case 'v': return ns::Value();
    default: break;
    }
    // Structures, pointers and any other kinds come back as an EncodedValue, carrying a copy of
    // the slot's bytes and its type text.
    return ns::Value(std::make_shared<EncodedValue>(slot.bytes, type.size, type.text));
}

// Narrows by plain truncation to the slot's width. For example, 300 stored in 'c' becomes 44. 'l'
// and 'L' are stored as 32 bits.
void Invocation::storeInteger(const Slot& slot, int64_t value)
{
    switch (slot.type->kind) {
    case 'B': put<bool>(slot.bytes, value != 0); return;
    case 'c':
    case 'C': put<int8_t>(slot.bytes, static_cast<int8_t>(value)); return;
    case 's':
    case 'S': put<int16_t>(slot.bytes, static_cast<int16_t>(value)); return;
    case 'i':
    case 'I':
    case 'l':
    case 'L': put<int32_t>(slot.bytes, static_cast<int32_t>(value)); return;
    case 'q':
    case 'Q': put<int64_t>(slot.bytes, value); return;
    case 'f': put<float>(slot.bytes, static_cast<float>(value)); return;
    case 'd': put<double>(slot.bytes, static_cast<double>(value)); return;
    case '@': storeValue(slot, ns::Value(value)); return;
    default: detail::codecMismatch(slot, "an integer");
    }
}

void Invocation::storeUnsigned(const Slot& slot, uint64_t value)
{
    switch (slot.type->kind) {
    // Converting to floating point from the unsigned value keeps the magnitude of large values.
    // The other kinds reuse the same bits through storeInteger; for example, 2^64-1 stored in 'Q'
    // keeps all 64 bits.
    case 'f': put<float>(slot.bytes, static_cast<float>(value)); return;
    case 'd': put<double>(slot.bytes, static_cast<double>(value)); return;
    case '@': storeValue(slot, ns::Value(value)); return;
    default: storeInteger(slot, static_cast<int64_t>(value));
    }
}

void Invocation::storeFloating(const Slot& slot, double value)
{
    switch (slot.type->kind) {
    case 'f': put<float>(slot.bytes, static_cast<float>(value)); return;
    case 'd': put<double>(slot.bytes, value); return;
    case '@': storeValue(slot, ns::Value(value)); return;
    default:
        // Integer slots take the value truncated toward zero, so 2.9 becomes 2. Any other
        // non-floating kind is a mismatch.
        if (slot.type->isInteger())
            storeInteger(slot, static_cast<int64_t>(value));
        else
            detail::codecMismatch(slot, "a floating-point number");
    }
}

// Each kind is sign- or zero-extended by its own width. 'Q' is read as signed here, so values
// above INT64_MAX come back negative; loadUnsigned and loadFloating read 'Q' unsigned to avoid
// that.
int64_t Invocation::loadInteger(const Slot& slot) const
{
    switch (slot.type->kind) {
    case 'B': return get<bool>(slot.bytes) ? 1 : 0;
    case 'c': return get<int8_t>(slot.bytes);
    case 'C': return get<uint8_t>(slot.bytes);
    case 's': return get<int16_t>(slot.bytes);
    case 'S': return get<uint16_t>(slot.bytes);
    case 'i':
    case 'l': return get<int32_t>(slot.bytes);
    case 'I':
    case 'L': return get<uint32_t>(slot.bytes);
    case 'q':
    case 'Q': return get<int64_t>(slot.bytes);
    case 'f': return static_cast<int64_t>(get<float>(slot.bytes));
    case 'd': return static_cast<int64_t>(get<double>(slot.bytes));
    case '@': return loadValue(slot).integerValue();
    default: detail::codecMismatch(slot, "an integer");
    }
}

uint64_t Invocation::loadUnsigned(const Slot& slot) const
{
    switch (slot.type->kind) {
    case 'Q': return get<uint64_t>(slot.bytes);
    case 'f': return static_cast<uint64_t>(get<float>(slot.bytes));
    case 'd': return static_cast<uint64_t>(get<double>(slot.bytes));
    case '@': return loadValue(slot).unsignedLongLongValue();
    // Goes through the signed read, so an 'i' holding -1 comes back as 2^64-1.
    default: return static_cast<uint64_t>(loadInteger(slot));
    }
}

double Invocation::loadFloating(const Slot& slot) const
{
    switch (slot.type->kind) {
    case 'f': return get<float>(slot.bytes);
    case 'd': return get<double>(slot.bytes);
    case 'Q': return static_cast<double>(get<uint64_t>(slot.bytes));
    case '@': return loadValue(slot).doubleValue();
    default: return static_cast<double>(loadInteger(slot));
    }
}

// Each call adds another owned copy, and none is freed before the invocation goes. Holding each
// string by unique_ptr keeps earlier c_str pointers valid as the vector grows.
void Invocation::storeCString(const Slot& slot, const std::string& text)
{
    if (slot.type->kind != '*')
        detail::codecMismatch(slot, "a C string");
    m_texts.push_back(std::make_unique<std::string>(text));
    put<const char*>(slot.bytes, m_texts.back()->c_str());
}

void Invocation::storeBytes(const Slot& slot, const void* bytes, size_t size,
                            const std::string& encoding)
{
    // An object slot takes the bytes boxed in an EncodedValue, kept alive by m_kept.
    if (slot.type->isObject()) {
        auto boxed = std::make_shared<EncodedValue>(bytes, size, encoding);
        m_kept.push_back(boxed);
        storeObject(slot, boxed);
        return;
    }
    if ((slot.type->kind != '{' && slot.type->kind != '^') || slot.type->size != size)
        detail::codecMismatch(slot, encoding.empty() ? "a structure" : encoding.c_str());
    std::memcpy(slot.bytes, bytes, size);
}

void Invocation::loadBytes(const Slot& slot, void* bytes, size_t size,
                           const std::string& encoding) const
{
    if (slot.type->isObject()) {
        auto encoded = std::dynamic_pointer_cast<EncodedValue>(loadObject(slot));
        // An object slot without a box of the right size leaves the destination untouched.
        if (encoded && encoded->size() == size)
            encoded->getValue(bytes);
        return;
    }
    if ((slot.type->kind != '{' && slot.type->kind != '^') || slot.type->size != size)
        detail::codecMismatch(slot, encoding.empty() ? "a structure" : encoding.c_str());
    std::memcpy(bytes, slot.bytes, size);
}

void Invocation::storePointer(const Slot& slot, const void* pointer)
{
    char kind = slot.type->kind;
    if (kind != '^' && kind != '*' && kind != ':')
        detail::codecMismatch(slot, "a pointer");
    put<const void*>(slot.bytes, pointer);
    // Writing a raw pointer into an argument slot lets afterRawStore copy a C string while
    // arguments are retained. Selector and other pointers are left as they are.
    if (slot.index != kReturnSlot)
        afterRawStore(slot.index);
}

const void* Invocation::loadPointer(const Slot& slot) const
{
    char kind = slot.type->kind;
    if (kind != '^' && kind != '*' && kind != ':')
        detail::codecMismatch(slot, "a pointer");
    return get<const void*>(slot.bytes);
}

void Invocation::afterRawStore(size_t index)
{
    if (m_retainsArguments && slot(index).type->kind == '*') {
        auto* text = get<const char*>(slot(index).bytes);
        // Copying a text the invocation already owns would only make another copy.
        bool owned = false;
        for (const auto& kept : m_texts)
            owned = owned || kept->c_str() == text;
        if (text && !owned)
            storeCString(slot(index), text);
    }
}

void Invocation::invoke()
{
    // Sends to whatever slot 0 already holds.
    invokeWithTarget(target());
}

void Invocation::invokeWithTarget(const Id& target)
{
    setTarget(target);
    // A nil target sends nothing, and the result stays as it was.
    if (!target)
        return;
    // A watched argument that has gone is sent as nil; those still there are held for the send.
    std::vector<Id> held;
    if (m_watchesArguments) {
        // Starts at 1, since the target was just set and is held by the caller's handle.
        for (size_t index = 1; index < m_offsets.size(); ++index) {
            Slot argument = slot(index);
            if (!argument.type->isObject() || !get<ns::Object*>(argument.bytes))
                continue;
            if (Id object = loadObject(argument))
                held.push_back(std::move(object));
            else
                put<ns::Object*>(argument.bytes, nullptr);
        }
    }
    // A block signature whose target really is a Block calls the block directly, bypassing
    // dispatch.
    if (m_signature->numberOfArguments() > 0 && m_signature->argument(0).isBlock()) {
        if (auto block = std::dynamic_pointer_cast<Block>(target)) {
            block->invoke(*this);
            return;
        }
    }
    dispatchInvocation(target, *this);
}

} // namespace rt
