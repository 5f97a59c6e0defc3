#pragma once

// Registering a C++ class with the runtime under a name, without filling its method table
// (ClassDefinition.h does that). Light enough for every class header: UI_CLASS uses it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "foundation/Object.h"
#include "runtime/Id.h"

namespace rt {

struct ClassOptions {
    /// The superclass's name. None: the nearest described C++ base class (NSObject when there is
    /// none); "": a root class.
    std::optional<std::string> superclass;
};

namespace detail {

/// What the runtime knows of a C++ type: enough to tell whether another described type is one
/// of its bases (a thrown T* is caught as a B* exactly when B is an accessible, unambiguous
/// base of T) and whether an object is an instance of it.
struct CppType {
    const std::type_info* type = nullptr;
    void (*throwPointer)() = nullptr;
    bool (*catchesPointer)(void (*thrower)()) = nullptr;
    bool (*isInstance)(const ns::Object& object) = nullptr;
};

template <class T> CppType cppTypeOf()
{
    CppType type;
    type.type = &typeid(T);
    type.throwPointer = [] { throw static_cast<T*>(nullptr); };
    type.catchesPointer = [](void (*thrower)()) {
        try {
            thrower();
        } catch (T*) {
            return true;
        } catch (...) {
            return false;
        }
        return false;
    };
    type.isInstance = [](const ns::Object& object) {
        if constexpr (std::is_same_v<T, ns::Object>)
            return true;
        else
            return dynamic_cast<const T*>(&object) != nullptr;
    };
    return type;
}

/// How instances of T are made: its default constructor, when it has one.
template <class T> std::function<Id()> factoryOf()
{
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return [] { return Id(std::make_shared<T>()); };
    else
        return {};
}

bool registerDescription(std::string name, ClassOptions options, CppType type,
                         std::function<Id()> factory, std::function<void(Class&)> build);
/// Adopts the described protocol `name` (raises NSInvalidArgumentException when unknown).
void adoptProtocolNamed(Class& cls, std::string_view name);

} // namespace detail

/// Registers the C++ class T under `name`, its superclass the nearest registered base class;
/// answers true, for use in a static initialiser.
template <class T> bool registerClass(std::string name)
{
    static_assert(std::is_base_of_v<ns::Object, T>, "runtime classes are ns::Object types");
    return detail::registerDescription(std::move(name), {}, detail::cppTypeOf<T>(),
                                       detail::factoryOf<T>(), {});
}

/// Registers a class that stands for no single C++ type (its objects say its name in their
/// className()); `options.superclass` names its superclass (NSObject when none).
bool describeWithoutType(std::string name, ClassOptions options, std::function<void(Class&)> build);

} // namespace rt
