#pragma once

// The private copy a block enumeration walks on: a clone of the cached compiled pattern and a
// copy of the subject with the walked range set as the clone's text. The cache lock is held only
// while the copy is taken, so blocks run without it and may call any regular-expression
// operation themselves. Internal to Libs/Regex.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Libs/Regex/RegexCache.h"

namespace ns {
class Error;
}

class RGXBlockEnumerationHelper {
public:
    /// The copy for a walk of `range` of `string`, or null when the pattern does not compile
    /// (the error filled when asked) or ICU returned a warning; an ICU error raises
    /// "RGXICURegexException".
    static std::unique_ptr<RGXBlockEnumerationHelper>
    initWithRegex(std::string_view regex, RGXRegexOptions options, std::string_view string,
                  ns::Range range, std::optional<ns::Error>* error);
    /// An empty copy; initWithRegex() fills it.
    RGXBlockEnumerationHelper() = default;
    ~RGXBlockEnumerationHelper();
    RGXBlockEnumerationHelper(const RGXBlockEnumerationHelper&) = delete;
    RGXBlockEnumerationHelper& operator=(const RGXBlockEnumerationHelper&) = delete;

    /// The walk's own slot: the clone, with the subject copy set.
    RGXCachedRegex& cachedRegex() { return m_cachedRegex; }
    /// The subject copy: its text and its UTF-16 units.
    const RGXCharacterBuffer& buffer() const { return m_buffer; }
    /// Where the walk's find-all passes grow their range lists.
    std::vector<ns::Range>& scratchBuffer() { return m_scratchBuffer; }

private:
    RGXCachedRegex m_cachedRegex;
    RGXCharacterBuffer m_buffer;
    std::vector<ns::Range> m_scratchBuffer;
    bool m_needToFreeBufferUniChar = false;
};
