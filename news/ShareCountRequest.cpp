/*
 * Sends one share-count request with a new request object as the delegate for that one call, then
 * passes the reply's counts to the apply callback on the main queue.
 */
#include "news/ShareCountRequest.h"

#include <string>

#include "dispatch/Queue.h"
#include "news/NewsWebServices.h"

void ShareCountRequest::send(NewsWebServices& service, std::vector<int32_t> ids, Apply apply)
{
    std::string idList;
    for (int32_t id : ids)
        idList += (idList.empty() ? "" : ",") + std::to_string(id);
    auto request = std::make_shared<ShareCountRequest>(std::move(ids), std::move(apply));
    std::shared_ptr<NewsWebServicesDelegate> previous = service.delegate();
    // post captures the delegate as it is at send time, so that capture keeps the request object
    // alive after previous is restored and send returns.
    service.setDelegate(request);
    service.getShareCountOfNews(NewsWebServices::kAppType, idList);
    service.setDelegate(previous);
}

ShareCountRequest::ShareCountRequest(std::vector<int32_t> ids, Apply apply)
    : m_ids(std::move(ids)), m_apply(std::move(apply))
{}

void ShareCountRequest::getShareCountOfNewsSuccess(const ns::Array& counts)
{
    dispatch::async(dispatch::mainQueue(),
                    [ids = m_ids, apply = m_apply, counts = counts.copy()] { apply(ids, counts); });
}
