#include "uikit/Nib.h"

#include <map>
#include <mutex>
#include <set>

#include "foundation/Exception.h"
#include "foundation/MainThread.h"
#include "foundation/NoDestructor.h"
#include "uikit/View.h"

namespace ui {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, Nib::Builder, std::less<>> builders;
};

Registry& registry()
{
    static ns::NoDestructor<Registry> instance;
    return *instance;
}

// Every object of the file once: the top-level objects and the subview trees of the views.
void collect(const std::shared_ptr<ns::Object>& object,
             std::vector<std::shared_ptr<ns::Object>>& ordered, std::set<const ns::Object*>& seen)
{
    if (!object || !seen.insert(object.get()).second)
        return;
    ordered.push_back(object);
    if (auto view = std::dynamic_pointer_cast<View>(object)) {
        for (const ViewRef& subview : view->subviews())
            collect(subview, ordered, seen);
    }
}

} // namespace

void Nib::registerBuilder(std::string name, Builder builder)
{
    std::lock_guard lock(registry().mutex);
    registry().builders[std::move(name)] = std::move(builder);
}

bool Nib::exists(std::string_view name)
{
    std::lock_guard lock(registry().mutex);
    return registry().builders.find(name) != registry().builders.end();
}

Nib::Objects Nib::loadNibNamed(std::string_view name, const std::shared_ptr<ns::Object>& owner)
{
    ns::assertMainThread();
    Builder builder;
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().builders.find(name);
        if (found != registry().builders.end())
            builder = found->second;
    }
    if (!builder) {
        throw ns::Exception(kMissingNibException,
                            "Could not load NIB in bundle with name '" + std::string(name) + "'");
    }
    Objects objects = builder(owner);
    // The file's objects hear awakeFromNib only once all of them exist and are connected.
    // Held strongly: an awakeFromNib may take views out of the tree.
    std::vector<std::shared_ptr<ns::Object>> ordered;
    std::set<const ns::Object*> seen;
    if (owner)
        seen.insert(owner.get()); // the owner was not made by the file
    for (const auto& object : objects)
        collect(object, ordered, seen);
    for (const auto& object : ordered) {
        if (auto* awakable = dynamic_cast<NibAwakable*>(object.get()))
            awakable->awakeFromNib();
    }
    return objects;
}

std::vector<std::string> Nib::names()
{
    std::lock_guard lock(registry().mutex);
    std::vector<std::string> names;
    for (const auto& [name, builder] : registry().builders)
        names.push_back(name);
    return names;
}

} // namespace ui
