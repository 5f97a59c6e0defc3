#pragma once

// DialogArchive keeps the feedback chat's conversation between runs: the whole list as a keyed
// archive (root: the array; elements archived as "MyDialogObj" and "OtherDialogObj") under the
// user-defaults key "dataArr".
//
// Writes come after server replies and deletions, often several at once. They all go through one
// serial writer off the main thread: save() copies the records on the calling (main) thread, so
// the writer never reads a list the main thread is changing, and the writer stores the newest
// copy it holds, skipping any older one still waiting. So the stored list is always the one of
// the latest save(), whatever the order in which the writes would have finished on their own.

#include <optional>

#include "chat/DialogObj.h"

namespace ns {
class Data;
template <class T> class NoDestructor;
} // namespace ns

class DialogArchive {
public:
    /// The user-defaults key of the archive.
    static constexpr const char* kDefaultsKey = "dataArr";

    /// The process's one writer.
    static DialogArchive& shared();

    /// Queues the write of a copy of `list`, taken now, into the current standard user defaults.
    void save(const DialogList& list);
    /// True while a write is queued or under way.
    bool isWriting() const;

    /// The stored conversation (a list saved and not stored yet first): none when there is no
    /// archive, its data is empty, it cannot be read, or it holds no message record. A damaged
    /// archive gives the records that can still be read; it is set aside beside the user
    /// defaults' file ("dataArr.corrupt", numbered when taken), reported in one log line
    /// naming both files, and replaced by those records.
    static std::optional<DialogList> restore();
    /// The keyed archive of the list.
    static ns::Data archivedData(const DialogList& list);

    DialogArchive(const DialogArchive&) = delete;
    DialogArchive& operator=(const DialogArchive&) = delete;

private:
    friend class ns::NoDestructor<DialogArchive>;
    struct Writer;
    struct Aside;
    DialogArchive();
    ~DialogArchive();
    /// Queues the write of `list`, after setting the damaged archive `aside` aside when given.
    void queue(const DialogList& list, const Aside* aside);

    std::shared_ptr<Writer> m_writer;
};
