#pragma once

// cd::FetchRequest says which objects of one entity a fetch answers: those the predicate lets
// through (all without one), in the order of the sort descriptors (the store's order without
// them), at most fetchLimit of them (0: no limit).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "coredata/Predicate.h"
#include "coredata/SortDescriptor.h"

namespace cd {

class FetchRequest {
public:
    explicit FetchRequest(std::string entityName) : m_entityName(std::move(entityName)) {}
    static FetchRequest fetchRequestWithEntityName(std::string entityName)
    {
        return FetchRequest(std::move(entityName));
    }

    const std::string& entityName() const { return m_entityName; }

    const std::optional<Predicate>& predicate() const { return m_predicate; }
    void setPredicate(std::optional<Predicate> predicate) { m_predicate = std::move(predicate); }

    const std::vector<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors)
    {
        m_sortDescriptors = std::move(descriptors);
    }

    size_t fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(size_t limit) { m_fetchLimit = limit; }

private:
    std::string m_entityName;
    std::optional<Predicate> m_predicate;
    std::vector<SortDescriptor> m_sortDescriptors;
    size_t m_fetchLimit = 0;
};

} // namespace cd
