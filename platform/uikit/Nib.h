#pragma once

// Interface files. The app's interface files are builder functions registered under the file's
// name ("HomeViewController", "ZolToolbarHeader"): loading one runs its builder, which makes the
// views and other objects, connects the owner's outlets and actions, and answers the top-level
// objects; then every object made that wants it hears awakeFromNib. Registering a name again
// replaces its builder. Registration is safe on any thread; loading happens on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"

namespace ui {

/// Objects made by an interface file that finish their set-up once all of the file's objects
/// exist and are connected.
class NibAwakable {
public:
    virtual ~NibAwakable() = default;
    virtual void awakeFromNib() = 0;
};

class Nib {
public:
    using Objects = std::vector<std::shared_ptr<ns::Object>>;
    /// Makes the file's objects, connecting outlets and actions of `owner` (the file's owner,
    /// possibly null); answers the top-level objects in the file's order.
    using Builder = std::function<Objects(const std::shared_ptr<ns::Object>& owner)>;

    /// The raised exception's name when a file does not exist.
    static constexpr const char* kMissingNibException = "NSInternalInconsistencyException";

    Nib() = delete;

    static void registerBuilder(std::string name, Builder builder);
    /// Whether an interface file of that name exists.
    static bool exists(std::string_view name);
    /// Loads the file with `owner` as its owner: answers its top-level objects after each
    /// object made (the top-level objects and, for views, their subview trees) that is a
    /// NibAwakable has heard awakeFromNib. Raises kMissingNibException when there is no file of
    /// that name.
    static Objects loadNibNamed(std::string_view name, const std::shared_ptr<ns::Object>& owner);
    /// The first top-level object of the file that is a T, or null.
    template <class T>
    static std::shared_ptr<T> firstObjectOfClass(std::string_view name,
                                                 const std::shared_ptr<ns::Object>& owner = nullptr)
    {
        for (const auto& object : loadNibNamed(name, owner)) {
            if (auto typed = std::dynamic_pointer_cast<T>(object))
                return typed;
        }
        return nullptr;
    }
    /// The registered names, sorted.
    static std::vector<std::string> names();
};

} // namespace ui
