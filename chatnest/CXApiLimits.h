#pragma once

// The sizes the Chatnest SDK agrees to pack: texts in UTF-16 units, data in bytes, every limit
// inclusive. They are tested when a message is packed or its URL built, never when a field is
// set.

#include <cstddef>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Text.h"

namespace cxlimits {

inline constexpr size_t kText = 10240;
inline constexpr size_t kTitle = 512;
inline constexpr size_t kDescription = 1024;
inline constexpr size_t kThumbData = 32768;
inline constexpr size_t kMediaTagName = 64;
inline constexpr size_t kMessageExt = 2048;
inline constexpr size_t kMessageAction = 2048;
inline constexpr size_t kUrl = 10240;
inline constexpr size_t kExtInfo = 2048;
inline constexpr size_t kFileExt = 64;
inline constexpr size_t kData = 10485760;
/// Authorisation scope and state (before system version 7), a profile's user name, a web
/// view's user name, a card's id.
inline constexpr size_t kName = 1024;
/// The extra message of profiles, web views and cards.
inline constexpr size_t kExtMsg = 2048;
inline constexpr size_t kMaxCards = 40;

/// Whether an absent text or one of at most `limit` UTF-16 units.
inline bool within(const std::optional<std::string>& text, size_t limit)
{
    return !text || ns::text::utf16Length(*text) <= limit;
}
inline bool within(const std::optional<ns::Data>& data, size_t limit)
{
    return !data || data->length() <= limit;
}
/// Whether a present, non-empty text.
inline bool hasText(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

} // namespace cxlimits
