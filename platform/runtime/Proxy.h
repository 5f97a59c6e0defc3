#pragma once

// rt::Proxy, the root of proxy classes (the platform's NSProxy): a root class of its own, beside
// NSObject, that answers almost nothing itself, so that messages are forwarded. A subclass
// implements methodSignatureForSelector: and forwardInvocation: (the base raises for both) to
// stand in for other objects. The base answers class, isProxy, isEqual: (identity), hash,
// description, respondsToSelector: and conformsToProtocol: (what its own class implements and
// adopts), and doesNotRecognizeSelector:.

#include <string>

#include "foundation/Object.h"

namespace rt {

class Proxy : public ns::Object {
public:
    std::string className() const override { return "NSProxy"; }
};

} // namespace rt
