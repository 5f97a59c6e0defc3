#pragma once

// Classes by name: the app registers a factory under a class's name, and code that picks a class
// at run time (a skin naming its clock view, a screen naming its cells) makes an instance from
// the name alone. Registering a name again replaces its factory. Safe on any thread.
//
// UI_CLASS(Name), the first line of a class's body, gives the class its className() and
// registers it under that name when the program starts (made with its default constructor,
// when it has one; a class without one is known by name but made by no one), here and with the
// class runtime (runtime/ClassRegistration.h), where its superclass is its nearest registered
// C++ base class. The registration lives in every file that includes the class's header, so a
// class that only ever gets made by name needs its header included by some file of the
// program.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "foundation/Object.h"
#include "runtime/ClassRegistration.h"

namespace ui {

class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<ns::Object>()>;

    ClassRegistry() = delete;

    /// Makes `factory` the maker of instances of the class `name`.
    static void registerClass(std::string name, Factory factory);
    /// Registers T under `name`, made with its default constructor.
    template <class T> static void registerClass(std::string name)
    {
        registerClass(std::move(name),
                      [] { return std::static_pointer_cast<ns::Object>(std::make_shared<T>()); });
    }
    /// Registers T under `name` for UI_CLASS: with its default constructor when it has one
    /// (and is not abstract), else without a factory. Answers true.
    template <class T> static bool registerNamedClass(const char* name)
    {
        recordClassName(typeid(T), name);
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            registerClass<T>(name);
        else
            registerClass(name, Factory());
        return rt::registerClass<T>(name);
    }
    /// The name UI_CLASS gave T; empty when T's own body has no UI_CLASS line (a subclass
    /// does not inherit its base's name). Class operations that act on the receiving class's
    /// name (loading the interface file named after it) ask this.
    template <class T> static std::string nameOf() { return nameOf(typeid(T)); }
    static std::string nameOf(const std::type_info& type);
    /// Whether a class of that name is registered.
    static bool classExists(std::string_view name);
    /// A new instance of the class `name`; null when no such class is registered.
    static std::shared_ptr<ns::Object> make(std::string_view name);
    /// A new instance of the class `name` as a T; null when the name is unknown or its instance
    /// is no T.
    template <class T> static std::shared_ptr<T> make(std::string_view name)
    {
        return std::dynamic_pointer_cast<T>(make(name));
    }
    /// The registered names, sorted.
    static std::vector<std::string> classNames();

private:
    static void recordClassName(const std::type_info& type, const char* name);
};

} // namespace ui

/// The first line of a class body: className() answers the class's name, and the class is
/// registered under it. What follows the line is public.
#define UI_CLASS(Name)                                                                             \
public:                                                                                            \
    std::string className() const override                                                         \
    {                                                                                              \
        return #Name;                                                                              \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    [[maybe_unused]] inline static const bool kRegisteredByName =                                  \
        ::ui::ClassRegistry::registerNamedClass<Name>(#Name);                                      \
                                                                                                   \
public:
