/*
 * Escaping hands each text to ns::text::addPercentEscapes with a fixed set of characters.
 * Unescaping first rewrites characters with replaceAll, then decodes with
 * ns::text::removePercentEscapes.
 */
#include "chatnest/NSString+CXApiNSStringURLArgumentsAdditions.h"

#include "foundation/Text.h"

namespace cxapinsstringurlargumentsadditions {

namespace {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string replaced;
    replaced.reserve(text.size());
    // Scans left to right and never rescans inserted text, so "a+b+c" with "+" to " " gives "a b
    // c".
    while (true) {
        size_t at = text.find(from);
        replaced.append(text.substr(0, at));
        if (at == std::string_view::npos)
            return replaced;
        replaced.append(to);
        text.remove_prefix(at + from.size());
    }
}

} // namespace

std::string cxApi_stringByEscapingForURLArgument(std::string_view text)
{
    return ns::text::addPercentEscapes(text, {}, "!*'();:@&=+$,/?%#[]");
}

std::string cxApi_stringByEscapingForURLArgumentOnly(std::string_view text)
{
    return ns::text::addPercentEscapes(text, ";/?:@=&$-_.+!*'(),%");
}

std::optional<std::string> cxApi_stringByUnescapingFromURLArgument(std::string_view text)
{
    return ns::text::removePercentEscapes(replaceAll(text, "+", " "));
}

std::optional<std::string> cxApi_stringByEncodeByJsonAndUrlEncode(std::string_view text)
{
    // Because "+" turns to space before decoding, a "+" that comes from "%2B" survives.
    std::string spaced = replaceAll(text, "+", " ");
    spaced = replaceAll(replaceAll(spaced, "\\x", "%"), "\\X", "%");
    return ns::text::removePercentEscapes(spaced);
}

} // namespace cxapinsstringurlargumentsadditions
