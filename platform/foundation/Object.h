#pragma once

// The base of app objects that travel inside values (collections, user info, archives).

#include <cstddef>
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
    /// A hash that agrees with isEqual (equal objects hash alike), used by sets and map tables;
    /// a class that overrides isEqual overrides hash too. By default the object's address.
    virtual size_t hash() const;
};

} // namespace ns
