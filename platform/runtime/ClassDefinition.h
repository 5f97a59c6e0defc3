#pragma once

// Describing C++ classes to the runtime. rt::describe<T>("Name", build) registers T under a
// runtime name (normally from a static initialiser); the class is made on first lookup, its
// superclass being the nearest described base class of T (or the one the options name), and
// `build` then fills its method table:
//
//     const bool kDescribed = rt::describe<Lamp>("QVLamp", [](rt::ClassBuilder<Lamp>& lamp) {
//         lamp.method<&Lamp::turnOn>("turnOn");
//         lamp.property<&Lamp::brightness, &Lamp::setBrightness>("brightness", "Td,N");
//         lamp.conformsTo("QVSwitchable");
//     });
//
// Instances are made by T's default constructor when it has one. Classes are made lazily, so
// don't look classes up from static initialisers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "runtime/ClassRegistration.h"
#include "runtime/Implementation.h"

namespace rt {

/// Fills a class's tables with C++ members and functions.
template <class T> class ClassBuilder {
public:
    explicit ClassBuilder(Class& cls) : m_class(cls) {}

    Class& cls() const { return m_class; }

    /// An instance method running the member function `Member` of the receiver.
    template <auto Member> ClassBuilder& method(std::string_view selector, std::string types = {})
    {
        add(m_class, selector, memberImp<Member>(), types.empty() ? memberTypes<Member>() : types);
        return *this;
    }
    /// An instance method running `function(receiver, arguments...)`.
    template <class F>
    ClassBuilder& method(std::string_view selector, F function, std::string types = {})
    {
        if (types.empty())
            types = functionTypes<F>();
        add(m_class, selector, functionImp(std::move(function)), types);
        return *this;
    }
    /// A class method running `function(classObject, arguments...)`.
    template <class F>
    ClassBuilder& classMethod(std::string_view selector, F function, std::string types = {})
    {
        if (types.empty())
            types = functionTypes<F>();
        add(*m_class.metaClass(), selector, functionImp(std::move(function)), types);
        return *this;
    }
    /// A declared property whose getter (and setter, for a writable one) run members of T;
    /// the methods take the names the attributes give (G, S) or the default ones.
    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& property(std::string_view name, std::string attributes)
    {
        m_class.addProperty(std::string(name), attributes);
        const Property* declared = m_class.property(name);
        method<Getter>(declared->getter().name());
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>)
            method<Setter>(declared->setter().name());
        return *this;
    }
    /// Adopts the protocol named `protocol` (which must be described).
    ClassBuilder& conformsTo(std::string_view protocol);

private:
    static void add(Class& cls, std::string_view selector, Imp imp, const std::string& types)
    {
        cls.replaceMethod(Selector(selector), std::move(imp), types);
    }

    Class& m_class;
};

template <class T> ClassBuilder<T>& ClassBuilder<T>::conformsTo(std::string_view protocol)
{
    detail::adoptProtocolNamed(m_class, protocol);
    return *this;
}

/// Registers the C++ class T under `name` (see the top of this file). Several descriptions of
/// one name add up. Answers true, for use in a static initialiser.
template <class T>
bool describe(std::string name, std::function<void(ClassBuilder<T>&)> build = {},
              ClassOptions options = {})
{
    static_assert(std::is_base_of_v<ns::Object, T>, "runtime classes describe ns::Object types");
    std::function<void(Class&)> builder;
    if (build)
        builder = [build = std::move(build)](Class& cls) {
            ClassBuilder<T> builderOfT(cls);
            build(builderOfT);
        };
    return detail::registerDescription(std::move(name), std::move(options), detail::cppTypeOf<T>(),
                                       detail::factoryOf<T>(), std::move(builder));
}

} // namespace rt
