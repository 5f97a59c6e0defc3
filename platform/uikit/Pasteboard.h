#pragma once

// Pasteboards: the general pasteboard and named ones, each holding typed values (raw data or
// property-list values) that every process of the same device sees, as the app and the messaging
// app exchange records through them. They are files in one directory shared by those processes:
// $QUORVANE_PASTEBOARD_DIR when set (how two programs run side by side meet), else the
// sandbox's Library/Pasteboards (one data directory stands for one device); each test gets a
// fresh directory of its own. A change
// is written to a temporary file that is renamed into place under an exclusive lock of the
// directory (reads take a shared one), so processes see each other's whole writes and never a
// half-written file. A named pasteboard outlives its creator only once made persistent; the
// general one always does. Handles are cheap: every call reads or writes the shared file. Safe
// from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Object.h"

namespace ns {
class Data;
class Dictionary;
class Value;
} // namespace ns

namespace ui {

class Pasteboard : public ns::Object {
    struct Key {};

public:
    static constexpr const char* kGeneralPasteboardName = "quorvane.pasteboard.general";
    static constexpr const char* kDirectoryVariable = "QUORVANE_PASTEBOARD_DIR";
    /// The folder of the sandbox's Library that holds them when the variable is not set.
    static constexpr const char* kSandboxFolder = "Pasteboards";

    /// The general pasteboard, created on first use.
    static std::shared_ptr<Pasteboard> generalPasteboard();
    /// The pasteboard named `name`. When there is none: with `create` a new, empty one that is
    /// not persistent, else none (also for an empty name).
    static std::shared_ptr<Pasteboard> pasteboardWithName(std::string_view name, bool create);

    Pasteboard(Key, std::string name);

    const std::string& name() const { return m_name; }
    /// Whether the pasteboard outlives the process that created it.
    bool isPersistent() const;
    void setPersistent(bool persistent);

    /// The data under `type`: raw data as stored, a text as its UTF-8 bytes, other values as
    /// their binary property list; none when nothing is stored under the type.
    std::optional<ns::Data> dataForPasteboardType(std::string_view type) const;
    /// Replaces the whole content with `data` under `type`.
    void setData(const ns::Data& data, std::string_view type);
    /// The value under `type` as stored; absent when there is none.
    ns::Value valueForPasteboardType(std::string_view type) const;
    /// Replaces the whole content with `value` under `type`. A value a property list cannot hold
    /// raises ns::Exception "NSInvalidArgumentException".
    void setValue(const ns::Value& value, std::string_view type);
    /// Everything the pasteboard holds, its values by type; empty when it holds nothing.
    ns::Dictionary values() const;
    /// Replaces the whole content with `values` by type (empty: nothing). Values a property
    /// list cannot hold raise ns::Exception "NSInvalidArgumentException".
    void setValues(const ns::Dictionary& values);

    /// The directory that holds the pasteboards (created on first use).
    static std::string directory();
    /// Makes `directory` the pasteboards' directory for this process; none returns to the
    /// default (a test's own directory during a test).
    static void setDirectory(std::optional<std::string> directory);

    std::string className() const override { return "UIPasteboard"; }

private:
    const std::string m_name;
};

} // namespace ui
