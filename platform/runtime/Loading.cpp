/*
 * Keeps one process-wide table of load entries: addLoadEntry appends to the pending list,
 * runLoadEntries drains that list in batches and runs each entry with its class, and
 * ranLoadEntries copies the names recorded so far. `mutex` guards both lists and is held only
 * briefly. `running` is held for a whole run, so two concurrent runs never share an entry. An
 * entry that registers another entry lands in pending and runs in a later batch of the same run.
 */
#include "runtime/Loading.h"

#include <exception>
#include <mutex>
#include <vector>

#include "foundation/Log.h"
#include "foundation/NoDestructor.h"
#include "runtime/Class.h"

namespace rt {

namespace {

struct Entry {
    std::string className;
    std::function<void(Class&)> run;
};

struct LoadTable {
    std::mutex mutex;
    std::vector<Entry> pending;
    std::vector<std::string> ran;
    // Serialises runs, so that two threads never run the same entry.
    std::mutex running;
};

LoadTable& table()
{
    // A function-local static is built on the first call, so addLoadEntry works from any other
    // file's static initialiser, whatever their order.
    static ns::NoDestructor<LoadTable> instance;
    return *instance;
}

} // namespace

bool addLoadEntry(std::string className, std::function<void(Class& cls)> entry)
{
    auto& loads = table();
    std::lock_guard lock(loads.mutex);
    loads.pending.push_back({std::move(className), std::move(entry)});
    return true;
}

void runLoadEntries()
{
    // The runtime's own classes (and the routing of foundation delegates) are in place first.
    getClass("NSObject");
    auto& loads = table();
    std::lock_guard running(loads.running);
    // Loops because running a batch can register more entries; it stops only when a swap finds the
    // pending list empty.
    while (true) {
        std::vector<Entry> batch;
        {
            std::lock_guard lock(loads.mutex);
            // The swap leaves the pending list empty, so each entry is taken once and never rerun.
            batch.swap(loads.pending);
        }
        if (batch.empty())
            return;
        for (auto& entry : batch) {
            Class* cls = getClass(entry.className);
            if (!cls) {
                ns::log("*** load entry of unknown class " + entry.className + " skipped");
                continue;
            }
            {
                std::lock_guard lock(loads.mutex);
                // The name is recorded before the entry runs, so an entry that raises still counts
                // as run; an unknown class's entry is never recorded.
                loads.ran.push_back(entry.className);
            }
            try {
                entry.run(*cls);
            } catch (const std::exception& error) {
                ns::log("*** load entry of " + entry.className + " raised: " + error.what());
            }
        }
    }
}

std::vector<std::string> ranLoadEntries()
{
    auto& loads = table();
    std::lock_guard lock(loads.mutex);
    return loads.ran;
}

} // namespace rt
