#pragma once

// What the record screens set on the per-cycle graph of every record item before they push it.
// They make it by class name ("RecordGraphController", the way controllerInstance makes it); the
// graph reads the items' titles and keys from the list screen it is given, and scrolls to the
// row of `tag`. Main thread only.

#include <cstdint>
#include <memory>

class RecordListViewController;

class RecordGraphControllerInterface {
public:
    virtual ~RecordGraphControllerInterface() = default;

    /// The list screen whose items the graph shows, held weakly.
    virtual void setDelegate(std::weak_ptr<RecordListViewController> delegate) = 0;
    /// The row of the item the graph opens on.
    virtual void setTag(int32_t tag) = 0;
};
