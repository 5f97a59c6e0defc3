#pragma once

// The base of table cells laid out in an interface file named after their class: cellForTable
// reuses a queued cell of the class or loads a new one from that file.

#include <memory>

#include "framework/UIView+RZ.h"
#include "uikit/ClassRegistry.h"
#include "uikit/TableView.h"
#include "uikit/TableViewCell.h"

class ZolTableViewCell : public ui::TableViewCell {
    UI_CLASS(ZolTableViewCell)

    using ui::TableViewCell::TableViewCell;

    /// The table's queued cell whose reuse identifier is T's class name, else the first T of the
    /// interface file of that name (null when the file holds none).
    template <class T> static std::shared_ptr<T> cellForTable(ui::TableView& table)
    {
        static_assert(std::is_base_of_v<ZolTableViewCell, T>);
        if (auto queued = std::dynamic_pointer_cast<T>(
                table.dequeueReusableCellWithIdentifier(ui::ClassRegistry::nameOf<T>())))
            return queued;
        return rz::instanceFromNib<T>();
    }
};
