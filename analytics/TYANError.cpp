/*
 * Error records of type "error", which carry a context text. make() stamps the record.
 * attributes() adds the message type, context and session id to the base set. The context is
 * archived after the base fields, and the coding class is registered under "TYANError".
 */
#include "analytics/TYANError.h"

#include "analytics/TrackleApp.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"

namespace {

const bool kRegistered = [] {
    ns::registerCodingClass<TYANError>("TYANError", {"TYANBaseEvent"});
    return true;
}();

} // namespace

std::shared_ptr<TYANError> TYANError::make()
{
    (void)kRegistered;
    auto record = std::make_shared<TYANError>();
    record->initStamp();
    record->setType("error");
    return record;
}

ns::Dictionary TYANError::attributes() const
{
    ns::Dictionary attributes = TYANBaseEvent::attributes();
    // Context and session_id are set even when unset, as absent values. The session_id entry
    // replaces the base's entry, which it adds only when present.
    attributes.set("message_type", "error");
    attributes.set("context", optionalValue(m_context));
    attributes.set("session_id", optionalValue(session_id()));
    return attributes;
}

void TYANError::outputTYLog() const
{
    if (!TrackleApp::sharedInstance()->logEnabled())
        return;
    ns::log("TYLOG: error: %@", ns::format("session_id=%@, context=%@", optionalValue(session_id()),
                                           optionalValue(m_context)));
}

void TYANError::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    TYANBaseEvent::encodeWithCoder(coder);
    coder.encodeObject(optionalValue(m_context), "self.context");
}

void TYANError::initWithCoder(ns::KeyedUnarchiver& coder)
{
    TYANBaseEvent::initWithCoder(coder);
    // A non-text context in the archive becomes none.
    m_context = optionalText(coder.decodeObjectForKey("self.context"));
}
