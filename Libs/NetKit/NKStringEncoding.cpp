/*
 * Maps the library's string-encoding numbers to ICU converter names and IANA charset names. It
 * also converts UTF-8 text into those encodings through ICU, refusing text the target encoding
 * cannot represent.
 */
#include "Libs/NetKit/NKStringEncoding.h"

#include <unicode/ucnv.h>

#include "foundation/Text.h"

namespace nk {

namespace {

// ICU's converter names for the encodings.
const char* converterName(NKStringEncoding encoding)
{
    // A value outside the four enumerators falls through the switch to nullptr, which encodeText
    // reports as no result.
    switch (encoding) {
    case NKStringEncoding::ASCII: return "US-ASCII";
    case NKStringEncoding::UTF8: return "UTF-8";
    case NKStringEncoding::ISOLatin1: return "ISO-8859-1";
    case NKStringEncoding::Unicode: return "UTF-16";
    }
    return nullptr;
}

} // namespace

std::optional<std::string> IANACharsetName(NKStringEncoding encoding)
{
    switch (encoding) {
    case NKStringEncoding::ASCII: return "us-ascii";
    case NKStringEncoding::UTF8: return "utf-8";
    case NKStringEncoding::ISOLatin1: return "iso-8859-1";
    case NKStringEncoding::Unicode: return "utf-16";
    }
    return std::nullopt;
}

std::optional<ns::Data> encodeText(std::string_view text, NKStringEncoding encoding)
{
    // UTF-8 needs no converter, so the bytes are copied as they are.
    if (encoding == NKStringEncoding::UTF8)
        return ns::Data::fromString(text);
    const char* name = converterName(encoding);
    if (!name)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // A character the encoding cannot write fails the conversion instead of becoming "?".
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string units = ns::text::toUTF16(text);
    // The buffer allows four output bytes per UTF-16 unit plus four spare, so text of 3 units gets
    // a 16-byte buffer.
    std::string bytes(units.size() * 4 + 4, '\0');
    int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     units.data(), static_cast<int32_t>(units.size()), &status);
    // The converter is closed before the status is checked, so a failed conversion still releases
    // it.
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    // Only the length that ICU reports is kept; the rest of the zero-filled buffer is dropped.
    return ns::Data(bytes.data(), static_cast<size_t>(length));
}

} // namespace nk
