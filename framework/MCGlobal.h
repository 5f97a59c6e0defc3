#pragma once

// Where the month calendar finds its resource files: paths inside the app's resource directory
// (the main bundle).

#include <string>
#include <string_view>

class MCGlobal {
public:
    MCGlobal() = delete;

    /// The resource directory joined with `relativePath` as a path component.
    static std::string fullBundlePath(std::string_view relativePath);
};
