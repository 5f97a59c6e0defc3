#pragma once

// How the client's record lines print a list (the page views of a session record):
// "<owners,count,address>," then "[address--hash] " for each element, in order.

#include <string>

namespace ns {
class Array;
}

/// The list's record-line form; the list has one owner, the record that holds it.
std::string listDescription(const ns::Array& list);
