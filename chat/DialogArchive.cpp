#include "chat/DialogArchive.h"

#include <mutex>
#include <string>

#include "chat/MyDialogObj.h"
#include "chat/OtherDialogObj.h"
#include "dispatch/Queue.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/FileManager.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"

namespace {

// The name of a damaged archive set aside, beside the store it came from.
constexpr const char* kAsideName = "dataArr.corrupt";
// How many set-aside archives may pile up before a new one replaces the last.
constexpr int kMostAsideFiles = 100;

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

// What an archive's bytes give: every record that could be read and, when something could not
// be, what and why.
struct ReadArchive {
    DialogList records;
    // How many elements of the list are no record; none read at all when `unreadable`.
    size_t damaged = 0;
    size_t total = 0;
    bool unreadable = false;
    std::string reason;

    bool isDamaged() const { return unreadable || damaged > 0; }

    void noteDamage(size_t index, const std::string& why)
    {
        if (damaged++ == 0)
            reason = "record " + std::to_string(index + 1) + ": " + why;
    }
};

// Reads the root list's elements one by one, when reading the whole archive failed: an element
// that cannot be decoded (a reference that points nowhere, a field of the wrong kind) is lost
// alone. Answers false when the archive holds no list to read this way.
bool readElementByElement(const ns::Data& data, ReadArchive& read)
{
    auto elements = ns::KeyedUnarchiver::salvageRootList(data);
    if (!elements)
        return false;
    read.total = elements->size();
    for (size_t i = 0; i < elements->size(); ++i) {
        const auto& element = (*elements)[i];
        if (!element.value)
            read.noteDamage(i, element.failure);
        else if (auto record = element.value->asObjectOf<DialogObj>())
            read.records.push_back(std::move(record));
        else
            read.noteDamage(i, "not a message record");
    }
    return true;
}

ReadArchive readArchive(const ns::Data& data)
{
    ReadArchive read;
    std::optional<ns::Error> error;
    auto root = ns::KeyedUnarchiver::unarchivedObjectFromData(data, &error);
    if (!root) {
        if (!readElementByElement(data, read)) {
            read.unreadable = true;
            read.reason = error ? error->localizedDescription() : std::string("unknown error");
        }
        return read;
    }
    const ns::Array* items = root->ifArray();
    if (!items) {
        read.unreadable = true;
        read.reason = "the archive holds no list of messages";
        return read;
    }
    read.total = items->size();
    for (size_t i = 0; i < items->size(); ++i) {
        if (auto record = (*items)[i].asObjectOf<DialogObj>())
            read.records.push_back(std::move(record));
        else
            read.noteDamage(i, "not a message record");
    }
    return read;
}

// Writes a damaged archive beside the store under a name no earlier one took; answers its
// path, or why it could not be written.
std::optional<std::string> setAside(const ns::Data& bytes, const std::string& directory,
                                    std::string* failure)
{
    std::optional<ns::Error> error;
    for (int attempt = 1; attempt <= kMostAsideFiles; ++attempt) {
        std::string name = kAsideName;
        if (attempt > 1)
            name += "." + std::to_string(attempt);
        const std::string path = ns::path::appendingPathComponent(directory, name);
        const auto options = attempt < kMostAsideFiles ? ns::DataWritingOptions::WithoutOverwriting
                                                       : ns::DataWritingOptions::Atomic;
        error.reset();
        if (ns::writeDataToFile(bytes, path, options, &error))
            return path;
        if (!error || error->code() != ns::kFileWriteFileExistsError)
            break;
    }
    *failure = error ? error->localizedDescription() : std::string("unknown error");
    return std::nullopt;
}

} // namespace

// A damaged archive to keep before the list read from it replaces it.
struct DialogArchive::Aside {
    ns::Data bytes;
    // Where the archive was stored, and what was wrong with it.
    std::string storePath;
    std::string damage;
};

struct DialogArchive::Writer {
    struct Pending {
        DialogList list;
        std::shared_ptr<ns::UserDefaults> defaults;
    };

    dispatch::QueuePtr queue = dispatch::makeSerialQueue("chat.archive");
    mutable std::mutex mutex;
    std::optional<Pending> pending;
    std::optional<Aside> aside;
    // The list being stored now; until the defaults hold it, a restore reads it from here.
    std::optional<Pending> storing;
    // A drain is queued or running.
    bool draining = false;

    // On the queue: sets a damaged archive aside, then stores the newest pending list until
    // none is left.
    void drain()
    {
        while (true) {
            Pending next;
            std::optional<Aside> damaged;
            {
                std::lock_guard lock(mutex);
                damaged = std::exchange(aside, std::nullopt);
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
            if (damaged)
                keep(*damaged);
            next.defaults->setObject(archivedData(next.list), kDefaultsKey);
            next.defaults->synchronize();
        }
    }

    // The one report of a damaged archive, once it is set aside (or could not be).
    static void keep(const Aside& damaged)
    {
        std::string failure;
        std::string folder = ns::path::deletingLastPathComponent(damaged.storePath);
        if (folder.empty())
            folder = ns::Sandbox::preferencesDirectory();
        auto path = setAside(damaged.bytes, folder, &failure);
        if (path)
            ns::log("DialogArchive: the conversation \"%@\" in \"%@\" is damaged (%@); set aside "
                    "as \"%@\"",
                    kDefaultsKey, damaged.storePath, damaged.damage, *path);
        else
            ns::log("DialogArchive: the conversation \"%@\" in \"%@\" is damaged (%@); it cannot "
                    "be set aside: %@",
                    kDefaultsKey, damaged.storePath, damaged.damage, failure);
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
    queue(list, nullptr);
}

void DialogArchive::queue(const DialogList& list, const Aside* aside)
{
    Writer::Pending next{snapshot(list), ns::UserDefaults::standardUserDefaults()};
    std::lock_guard lock(m_writer->mutex);
    m_writer->pending = std::move(next);
    if (aside)
        m_writer->aside = *aside;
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
    const ns::Value stored = defaults->objectForKey(kDefaultsKey);
    const ns::Data* data = stored.ifData();
    if (stored.isAbsent() || (data && data->empty()))
        return std::nullopt;
    ReadArchive read;
    ns::Data bytes;
    if (data) {
        bytes = *data;
        read = readArchive(bytes);
    } else {
        read.unreadable = true;
        read.reason = "it is not data";
        bytes = ns::PropertyListSerialization::dataWithPropertyList(stored,
                                                                    ns::PropertyListFormat::Binary)
                    .value_or(ns::Data());
    }
    if (read.isDamaged()) {
        // What can be read becomes the archive at once, after the damaged one is set aside:
        // nothing readable is lost, nothing damaged is reported twice.
        std::string damage = read.unreadable
                                 ? "it cannot be read: " + read.reason
                                 : ns::format("%d of %d records cannot be read; the first is %@",
                                              int(read.damaged), int(read.total), read.reason);
        const Aside aside{bytes, defaults->path(), std::move(damage)};
        shared().queue(read.records, &aside);
    }
    if (read.records.empty())
        return std::nullopt;
    return std::move(read.records);
}

ns::Data DialogArchive::archivedData(const DialogList& list)
{
    ns::Array items;
    for (const auto& record : list)
        items.push_back(ns::Value(record));
    return ns::KeyedArchiver::archivedDataWithRootObject(ns::Value(items));
}
