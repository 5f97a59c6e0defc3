#include "chat/DialogArchive.h"

#include <mutex>

#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "dispatch/Queue.h"
#include "foundation/Data.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/UserDefaults.h"

namespace {

// Independent copies of the records, so that the writer reads nothing the main thread changes.
DialogList snapshot(const DialogList& list)
{
    DialogList copies;
    copies.reserve(list.size());
    for (const auto& record : list) {
        if (auto mine = std::dynamic_pointer_cast<MyDialogObj>(record))
            copies.push_back(mine->copy());
        else if (auto staff = std::dynamic_pointer_cast<OtherDialogObj>(record))
            copies.push_back(staff->copy());
    }
    return copies;
}

} // namespace

struct DialogArchive::Writer {
    struct Pending {
        DialogList list;
        std::shared_ptr<ns::UserDefaults> defaults;
    };

    dispatch::QueuePtr queue = dispatch::makeSerialQueue("chat.archive");
    mutable std::mutex mutex;
    std::optional<Pending> pending;
    // The list being stored now; until the defaults hold it, a restore reads it from here.
    std::optional<Pending> storing;
    // A drain is queued or running.
    bool draining = false;

    // On the queue: stores the newest pending list until none is left.
    void drain()
    {
        while (true) {
            Pending next;
            {
                std::lock_guard lock(mutex);
                storing.reset();
                if (!pending) {
                    draining = false;
                    return;
                }
                storing = std::move(*pending);
                pending.reset();
                // The records are copies nobody changes: a restore may read them meanwhile.
                next = *storing;
            }
            next.defaults->setObject(archivedData(next.list), kDefaultsKey);
            next.defaults->synchronize();
        }
    }

    // Copies of the newest list saved for `defaults` and not stored yet, if any.
    std::optional<DialogList> unstored(const std::shared_ptr<ns::UserDefaults>& defaults) const
    {
        std::lock_guard lock(mutex);
        for (const auto* waiting : {&pending, &storing}) {
            if (*waiting && (*waiting)->defaults == defaults)
                return snapshot((*waiting)->list);
        }
        return std::nullopt;
    }
};

DialogArchive::DialogArchive() : m_writer(std::make_shared<Writer>()) {}

DialogArchive::~DialogArchive() = default;

DialogArchive& DialogArchive::shared()
{
    static ns::NoDestructor<DialogArchive> archive;
    return *archive;
}

void DialogArchive::save(const DialogList& list)
{
    Writer::Pending next{snapshot(list), ns::UserDefaults::standardUserDefaults()};
    std::lock_guard lock(m_writer->mutex);
    m_writer->pending = std::move(next);
    if (m_writer->draining)
        return;
    m_writer->draining = true;
    // The writer lives as long as the process (the archive is never destroyed); the block keeps
    // it anyway, so a queued drain never outlives its state.
    dispatch::async(m_writer->queue, [writer = m_writer] { writer->drain(); });
}

bool DialogArchive::isWriting() const
{
    std::lock_guard lock(m_writer->mutex);
    return m_writer->draining;
}

std::optional<DialogList> DialogArchive::restore()
{
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // A write still queued is the newest conversation: a chat reopened meanwhile must see it.
    if (auto waiting = shared().m_writer->unstored(defaults))
        return waiting->empty() ? std::nullopt : std::move(waiting);
    auto stored = defaults->dataForKey(kDefaultsKey);
    if (!stored || stored->empty())
        return std::nullopt;
    auto root = ns::KeyedUnarchiver::unarchivedObjectFromData(*stored);
    const ns::Array* items = root ? root->ifArray() : nullptr;
    if (!items)
        return std::nullopt;
    DialogList list;
    for (const ns::Value& item : *items) {
        if (auto record = item.asObjectOf<DialogObj>())
            list.push_back(std::move(record));
    }
    if (list.empty())
        return std::nullopt;
    return list;
}

ns::Data DialogArchive::archivedData(const DialogList& list)
{
    ns::Array items;
    for (const auto& record : list)
        items.push_back(ns::Value(record));
    return ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(items));
}
