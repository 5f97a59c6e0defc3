#pragma once

// The send-control policy of a log entry: the delayed-send state. Written, read, printed and
// archived as TYTMessage tells.

#include <cstdint>
#include <memory>

#include "analytics/Thrift/TYTMessage.h"

class TYTLatent;

class TYTControlPolicy : private TYTMessage::FieldValues<1>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTControlPolicy();
    explicit TYTControlPolicy(std::shared_ptr<TYTLatent> latent);

    std::shared_ptr<TYTLatent> latent() const;
    void setLatent(std::shared_ptr<TYTLatent> latent);
    bool latentIsSet() const { return isSet(kLatent); }
    void unsetLatent() { unset(kLatent); }

private:
    enum FieldIndex : size_t { kLatent };
};
