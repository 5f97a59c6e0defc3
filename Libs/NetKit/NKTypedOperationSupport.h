#pragma once

// What the typed request operations (JSON, XML, property list, image) share: the definition of
// their class objects, with the request rule they all follow (a claimed path extension, else
// the HTTP operation's "Accept" rule).

#include <set>
#include <string>

#include "Libs/NetKit/NKOperationClass.h"

namespace nk {

/// The class object of a typed operation: a subclass of NKHTTPRequestOperation named `name`
/// made by `make`, taking `contentTypes`, and running a request whose URL path extension is
/// one of `extensions` (exact, case-sensitive) or else whose "Accept" types meet the class's.
NKOperationClass::Definition typedOperationDefinition(std::string name,
                                                      NKOperationClass::Factory make,
                                                      std::set<std::string> contentTypes,
                                                      std::set<std::string> extensions);

} // namespace nk
