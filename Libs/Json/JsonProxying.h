#pragma once

// An app object (an ns::Object inside a value) that the JSON writer writes as another value.

#include "foundation/Value.h"

class JsonProxying {
public:
    virtual ~JsonProxying() = default;

    /// The value written in place of this object.
    virtual ns::Value proxyForJson() const = 0;
};
