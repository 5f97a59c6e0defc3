/*
 * Builds the portal's HTML list of a request's form fields and registers it for kPortalPath.
 */
#include "devserver/PortalPage.h"

namespace devserver {

std::string portalPage(const Fields& fields)
{
    std::string page = "<html><head><meta charset=\"utf-8\"><title>";
    page += kPortalTitle;
    page += "</title></head><body><h1>";
    page += kPortalTitle;
    page += "</h1><ul>";
    for (const auto& [name, value] : fields)
        page += "<li>" + htmlText(name) + "=" + htmlText(value) + "</li>";
    page += "</ul></body></html>";
    return page;
}

void servePortalPage(Server& server)
{
    server.handle(std::string(kPortalPath), [](const LoggedRequest& request) {
        // Only form-encoded bodies fill formFields, so other requests get an empty list.
        Reply reply = Reply::text(portalPage(request.formFields));
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    });
}

} // namespace devserver
