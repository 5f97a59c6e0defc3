#include "history/charts/LengthSlots.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/MenstruationObject.h"
#include "core/NSDate+Zol.h"

namespace lengthchart {

namespace {

constexpr int64_t kShortestScale = 28;

// Slots keyed by the local day of their start ("" for the undated ones); several rows of one
// list on one day take slots of their own, in their order.
class SlotTable {
public:
    template <class Put> void add(const MenArray& rows, Put put)
    {
        std::map<std::string, size_t> used;
        for (const auto& row : rows) {
            if (!row)
                continue;
            const std::string day =
                row->startDate() ? zol::formatTo(*row->startDate(), "yyyy-MM-dd") : std::string();
            std::vector<Slot>& slots = m_slots[day];
            size_t& index = used[day];
            if (index == slots.size())
                slots.push_back(Slot{row->startDate(), std::nullopt, std::nullopt});
            put(slots[index++], *row);
        }
    }

    // "" sorts before every day, and "yyyy-MM-dd" texts sort by date.
    std::vector<Slot> ordered() const
    {
        std::vector<Slot> all;
        for (const auto& [day, slots] : m_slots)
            all.insert(all.end(), slots.begin(), slots.end());
        return all;
    }

private:
    std::map<std::string, std::vector<Slot>> m_slots;
};

} // namespace

std::vector<Slot> slotsOf(const MenArray& cycles, const MenArray& periods)
{
    SlotTable table;
    table.add(periods, [](Slot& slot, const MenstruationObject& row) {
        slot.periodLength = row.bloodDuration().value_or(0);
    });
    table.add(cycles, [](Slot& slot, const MenstruationObject& row) {
        slot.cycleLength = row.cycle().value_or(0);
    });
    return table.ordered();
}

int64_t maxDays(const MenArray& cycles)
{
    int64_t longest = kShortestScale;
    for (const auto& row : cycles) {
        if (row)
            longest = std::max<int64_t>(longest, row->cycle().value_or(0));
    }
    return longest;
}

} // namespace lengthchart
