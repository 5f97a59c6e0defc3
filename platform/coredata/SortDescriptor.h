#pragma once

// cd::SortDescriptor orders a fetch's results by one attribute.

#include <string>

namespace cd {

struct SortDescriptor {
    std::string key;
    bool ascending = true;
};

} // namespace cd
