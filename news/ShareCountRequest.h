#pragma once

// One share-count request of an article list. It remembers the ids it asked for, so each count
// of the reply goes to the rows of its own id whatever the rows are by the time the reply comes;
// the counts reach the list on the main queue. A failed request changes nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "news/NewsWebServicesDelegate.h"

class NewsWebServices;

class ShareCountRequest : public NewsWebServicesDelegate {
public:
    /// The ids asked for and one count per id, in the same order (read with integerValue()).
    using Apply = std::function<void(const std::vector<int32_t>& ids, const ns::Array& counts)>;

    /// Asks the service for the counts of `ids` with the app type "Quorvane"; the request
    /// keeps this object as its delegate, and the service keeps the delegate it had.
    static void send(NewsWebServices& service, std::vector<int32_t> ids, Apply apply);

    ShareCountRequest(std::vector<int32_t> ids, Apply apply);

    void getShareCountOfNewsSuccess(const ns::Array& counts) override;
    void getShareCountOfNewsFailed(const ns::Error&) override {}

private:
    std::vector<int32_t> m_ids;
    Apply m_apply;
};
