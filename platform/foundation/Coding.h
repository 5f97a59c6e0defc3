#pragma once

// Keyed coding: the interface an app class implements so that the keyed archiver can write it
// and the keyed unarchiver rebuild it, and the class registry the unarchiver makes objects from.
//
// A codable class derives from ns::Object (naming itself through className()) and from
// ns::Coding, and registers its name once at start-up:
//
//     class Message : public ns::Object, public ns::Coding {
//         std::string className() const override { return "Message"; }
//         void encodeWithCoder(ns::KeyedArchiver& coder) const override;
//         void initWithCoder(ns::KeyedUnarchiver& coder) override;
//     };
//     ns::registerCodingClass<Message>("Message");
//
// Decoding makes the object with its factory (for registerCodingClass<T>, a default-constructed
// T), then calls initWithCoder on it; a factory that makes no object decodes the archived object
// as nil. Registration is safe from any thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Object.h"

namespace ns {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding {
public:
    virtual ~Coding() = default;
    /// Writes the object's state into the archiver, one value per key.
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    /// Reads the state back from the unarchiver into a freshly made object; a key the archive
    /// lacks reads as absent, 0 or false.
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;
};

/// Makes a new, empty object of a registered class for decoding.
using CodingFactory = std::function<std::shared_ptr<Object>()>;

/// Registers `className` for decoding. `superclassNames` are its ancestors, nearest first, as
/// the archive's class chain lists them ("NSObject" ends every chain without being named).
/// Registering a name again replaces the earlier registration.
void registerCodingClass(std::string className, CodingFactory factory,
                         std::vector<std::string> superclassNames = {});

template <class T>
void registerCodingClass(std::string className, std::vector<std::string> superclassNames = {})
{
    static_assert(std::is_base_of_v<Object, T> && std::is_base_of_v<Coding, T>,
                  "a codable class derives from ns::Object and ns::Coding");
    registerCodingClass(
        std::move(className),
        [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); },
        std::move(superclassNames));
}

/// The factory registered for `className`, or an empty function.
CodingFactory codingFactoryForClassName(std::string_view className);
/// The class chain an archive records for `className`: the name, its registered ancestors and
/// "NSObject" (just the name and "NSObject" for a class that was not registered).
std::vector<std::string> codingClassChain(std::string_view className);

} // namespace ns
