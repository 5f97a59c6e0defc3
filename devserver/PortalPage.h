#pragma once

// The portal page the app's third tab shows: "/clientportal/menstruation_portal/" answers any
// request with a small HTML page titled kPortalTitle that lists the form fields the request
// carried, one "name=value" item each, in the order sent (values HTML-escaped), so that a test
// or the demo can see what the app posted. Stateless; the app must never depend on it.

#include <string>
#include <string_view>

#include "devserver/Server.h"

namespace devserver {

inline constexpr std::string_view kPortalPath = "/clientportal/menstruation_portal/";
inline constexpr std::string_view kPortalTitle = "Pelloquin 礼物";

/// Answers kPortalPath on `server` with portalPage of each request's form fields.
void servePortalPage(Server& server);
/// The page listing the fields.
std::string portalPage(const Fields& fields);

} // namespace devserver
