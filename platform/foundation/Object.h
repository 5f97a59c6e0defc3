#pragma once

// The base of app objects that travel inside values (collections, user info, archives).

#include <string>

namespace ns {

class Object {
public:
    virtual ~Object() = default;
    /// The class name used in descriptions and error texts.
    virtual std::string className() const { return "NSObject"; }
    /// Text shown by "%@" and in logs.
    virtual std::string description() const;
    /// Value equality; by default identity.
    virtual bool isEqual(const Object& other) const { return this == &other; }
};

} // namespace ns
