#pragma once

// Classes by name: the app registers a factory under a class's name, and code that picks a class
// at run time (a skin naming its clock view, a screen naming its cells) makes an instance from
// the name alone. Registering a name again replaces its factory. Safe on any thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"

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
};

} // namespace ui
