/*
 * Declares the signed-in user message over an inherited two-slot store; each field's getter,
 * setter, IsSet test and unset call forward to TYTMessage's string helpers with the field's
 * private index.
 */
#pragma once

// The signed-in user: the account provider and the user's id. Written, read, printed and archived
// as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

// The store base is listed first, so it exists before TYTMessage takes its m_fieldValues.
class TYTActiveUser : private TYTMessage::FieldValues<2>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTActiveUser();
    TYTActiveUser(std::optional<std::string> provider, std::optional<std::string> puid);

    std::optional<std::string> provider() const { return stringField(kProvider); }
    void setProvider(std::optional<std::string> provider)
    {
        setStringField(kProvider, std::move(provider));
    }
    bool providerIsSet() const { return isSet(kProvider); }
    void unsetProvider() { unset(kProvider); }

    std::optional<std::string> puid() const { return stringField(kPuid); }
    void setPuid(std::optional<std::string> puid) { setStringField(kPuid, std::move(puid)); }
    bool puidIsSet() const { return isSet(kPuid); }
    void unsetPuid() { unset(kPuid); }

private:
    // kProvider is 0 and kPuid 1, one below the ids 1 and 2 in the field table.
    enum FieldIndex : size_t { kProvider, kPuid };
};
