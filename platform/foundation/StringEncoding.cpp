/*
 * Maps the platform's encoding numbers to IANA names and ICU converter names through one fixed
 * table, and converts between UTF-8 text and bytes with ICU. A name lookup resolves both the given
 * name and each table name to ICU's converter identity and compares those, so any alias ICU knows
 * can find its entry. Text that is already valid UTF-8 is passed through without a converter.
 * Other encodings go through UTF-16, because ICU's converters work on UTF-16 units. Encoding opens
 * a converter that either stops or substitutes, then puts the entry's byte-order mark before the
 * bytes. Percent escaping converts each character that must be escaped on its own and writes its
 * bytes as %XX.
 */
#include "foundation/StringEncoding.h"

#include <array>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include "foundation/Data.h"
#include "foundation/Text.h"

namespace ns {

namespace {

struct EncodingEntry {
    // The key that entryFor searches on; each number appears once in the table.
    StringEncoding encoding;
    /// The IANA name the platform gives for the encoding, in lower case.
    const char* ianaName;
    /// ICU's converter for it (it may differ: the platform's UTF-16 writes a little-endian
    /// text behind a mark).
    const char* converterName;
    /// Bytes of the byte-order mark written before the text, or none.
    std::string_view byteOrderMark;
};

// Little-endian marks, matching the UTF-16LE and UTF-32LE converters that the marked entries write
// with; the length is given explicitly because the UTF-32 mark holds NUL bytes.
constexpr std::string_view kUTF16LEMark("\xFF\xFE", 2);
constexpr std::string_view kUTF32LEMark("\xFF\xFE\x00\x00", 4);

// Both lookups scan this table in order, and the first entry that matches wins.
constexpr std::array kEncodings{
    EncodingEntry{kASCIIStringEncoding, "us-ascii", "US-ASCII", {}},
    EncodingEntry{kJapaneseEUCStringEncoding, "euc-jp", "EUC-JP", {}},
    EncodingEntry{kUTF8StringEncoding, "utf-8", "UTF-8", {}},
    EncodingEntry{kISOLatin1StringEncoding, "iso-8859-1", "ISO-8859-1", {}},
    EncodingEntry{kShiftJISStringEncoding, "shift_jis", "Shift_JIS", {}},
    EncodingEntry{kISOLatin2StringEncoding, "iso-8859-2", "ISO-8859-2", {}},
    EncodingEntry{kUnicodeStringEncoding, "utf-16", "UTF-16LE", kUTF16LEMark},
    EncodingEntry{kWindowsCP1251StringEncoding, "windows-1251", "windows-1251", {}},
    EncodingEntry{kWindowsCP1252StringEncoding, "windows-1252", "windows-1252", {}},
    EncodingEntry{kWindowsCP1253StringEncoding, "windows-1253", "windows-1253", {}},
    EncodingEntry{kWindowsCP1254StringEncoding, "windows-1254", "windows-1254", {}},
    EncodingEntry{kWindowsCP1250StringEncoding, "windows-1250", "windows-1250", {}},
    EncodingEntry{kISO2022JPStringEncoding, "iso-2022-jp", "ISO-2022-JP", {}},
    EncodingEntry{kMacOSRomanStringEncoding, "macintosh", "macintosh", {}},
    EncodingEntry{kUTF16BigEndianStringEncoding, "utf-16be", "UTF-16BE", {}},
    EncodingEntry{kUTF16LittleEndianStringEncoding, "utf-16le", "UTF-16LE", {}},
    EncodingEntry{kUTF32StringEncoding, "utf-32", "UTF-32LE", kUTF32LEMark},
    EncodingEntry{kUTF32BigEndianStringEncoding, "utf-32be", "UTF-32BE", {}},
    EncodingEntry{kUTF32LittleEndianStringEncoding, "utf-32le", "UTF-32LE", {}},
    EncodingEntry{kGB18030StringEncoding, "gb18030", "gb18030", {}},
    EncodingEntry{kGBKStringEncoding, "gbk", "GBK", {}},
    EncodingEntry{kEUCCNStringEncoding, "gb2312", "GB2312", {}},
    EncodingEntry{kBig5StringEncoding, "big5", "Big5", {}},
    EncodingEntry{kEUCKRStringEncoding, "euc-kr", "EUC-KR", {}},
    EncodingEntry{kKOI8RStringEncoding, "koi8-r", "KOI8-R", {}},
    EncodingEntry{kISOLatin9StringEncoding, "iso-8859-15", "ISO-8859-15", {}},
};

// Linear search; a null result is what makes an encoding count as unknown everywhere below.
const EncodingEntry* entryFor(StringEncoding encoding)
{
    for (const auto& entry : kEncodings) {
        if (entry.encoding == encoding)
            return &entry;
    }
    return nullptr;
}

// The UTF-16 and UTF-32 encodings with a mark read it to learn the byte order.
const char* decodingConverterName(const EncodingEntry& entry)
{
    // Only for decoding: the marked entries read with ICU's mark-detecting converters instead of
    // the little-endian ones they write with.
    if (entry.encoding == kUnicodeStringEncoding)
        return "UTF-16";
    if (entry.encoding == kUTF32StringEncoding)
        return "UTF-32";
    return entry.converterName;
}

// ICU's own name of the converter an alias stands for ("latin1" and "ISO-8859-1" give the
// same), or none for a name ICU does not know.
const char* converterIdentity(const char* alias)
{
    // The status has to start at zero, because an ICU call given a status that is already a
    // failure does nothing.
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getAlias(alias, 0, &status);
    return U_SUCCESS(status) ? name : nullptr;
}

// Characters a charset name may hold (RFC 2978, with the ":", "." and parentheses of the
// registered names). ICU's alias matching skips everything else, so a quoted name would match.
bool isCharsetNameCharacter(char c)
{
    // ASCII only: spaces, quotes, commas, semicolons and any byte of 0x80 or above reject the
    // whole name before ICU sees it.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'+-^_`{}~:.()").find(c) != std::string_view::npos;
}

// The deleter makes Converter close the ICU converter on every return path.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(const char* name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    // Only a real failure rejects; ICU warnings such as an ambiguous alias still give a usable
    // converter.
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

// UTF-16 units to bytes with an open converter; none when a character does not fit (strict).
std::optional<std::string> fromUnicode(UConverter* converter, std::u16string_view units)
{
    // First guess: four bytes per unit plus 8, so 10 units get 48 bytes. On overflow, ICU returns
    // the length it needs, and the retry uses exactly that size.
    std::string bytes(units.size() * 4 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     units.data(), static_cast<int32_t>(units.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        bytes.assign(static_cast<size_t>(length), '\0');
        status = U_ZERO_ERROR;
        // The retry starts from the converter's initial state and not from whatever the failed
        // pass left behind.
        ucnv_resetFromUnicode(converter);
        length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                                 units.data(), static_cast<int32_t>(units.size()), &status);
    }
    // A buffer of exactly the needed length gives a "not terminated" warning, which is not a
    // failure.
    if (U_FAILURE(status))
        return std::nullopt;
    bytes.resize(static_cast<size_t>(length));
    return bytes;
}

Converter encodingConverter(const EncodingEntry& entry, Conversion conversion)
{
    Converter converter = openConverter(entry.converterName);
    if (!converter)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    // Strict: the stop callback makes the conversion fail on the first character that cannot be
    // mapped, so fromUnicode answers none. Lossy: ICU writes the substitution character instead.
    if (conversion == Conversion::Strict) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    } else {
        // The platform writes "?" for a character a legacy encoding lacks; the UTF encodings
        // can write U+FFFD itself, which ICU substitutes on its own.
        ucnv_setSubstChars(converter.get(), "?", 1, &status);
    }
    // Any failure while setting the callback or the substitute discards the converter.
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Each byte becomes three characters: 0xE9 gives 14 and 9 from its high and low halves, which is
// "%E9".
void appendEscaped(std::string& out, std::string_view bytes)
{
    for (char byte : bytes) {
        auto value = static_cast<uint8_t>(byte);
        out += '%';
        out += kHexDigits[value >> 4];
        out += kHexDigits[value & 0xF];
    }
}

// The set is UTF-8; U8_NEXT advances the index, and ill-formed sequences come out negative and
// never match.
bool containsCodePoint(std::string_view set, char32_t codePoint)
{
    for (size_t index = 0; index < set.size();) {
        UChar32 member = 0;
        U8_NEXT(set.data(), index, set.size(), member);
        if (member >= 0 && static_cast<char32_t>(member) == codePoint)
            return true;
    }
    return false;
}

} // namespace

namespace text {

std::optional<StringEncoding> encodingForIANACharsetName(std::string_view name)
{
    // An empty name is refused before ICU is asked.
    if (name.empty())
        return std::nullopt;
    for (char c : name) {
        if (!isCharsetNameCharacter(c))
            return std::nullopt;
    }
    // The copy adds the NUL terminator that ICU's C API needs.
    std::string terminated(name);
    const char* identity = converterIdentity(terminated.c_str());
    if (!identity)
        return std::nullopt;
    // "latin1" and "ISO-8859-1" both resolve to the same identity as the table's "iso-8859-1", so
    // both give kISOLatin1StringEncoding; ucnv_compareNames also ignores case.
    for (const auto& entry : kEncodings) {
        // The byte-order variants share a converter with their marked form: the name decides.
        const char* entryIdentity = converterIdentity(entry.ianaName);
        if (entryIdentity && ucnv_compareNames(identity, entryIdentity) == 0)
            return entry.encoding;
    }
    return std::nullopt;
}

std::optional<std::string> IANACharsetNameOfEncoding(StringEncoding encoding)
{
    // The table's lower-case name is returned as it stands.
    if (const EncodingEntry* entry = entryFor(encoding))
        return std::string(entry->ianaName);
    return std::nullopt;
}

bool isKnownEncoding(StringEncoding encoding)
{
    return entryFor(encoding) != nullptr;
}

std::optional<std::string> decode(std::string_view bytes, StringEncoding encoding,
                                  Conversion conversion)
{
    const EncodingEntry* entry = entryFor(encoding);
    if (!entry)
        return std::nullopt;
    // Valid UTF-8 is copied unchanged. Invalid UTF-8 is refused when strict, and when lossy it is
    // re-encoded through toUTF16 and fromUTF16 rather than through ICU.
    if (encoding == kUTF8StringEncoding) {
        if (isValidUTF8(bytes))
            return std::string(bytes);
        if (conversion == Conversion::Strict)
            return std::nullopt;
        return fromUTF16(toUTF16(bytes));
    }
    // The marked UTF-16 and UTF-32 entries decode with the converter that reads the mark, not the
    // one they write with.
    Converter converter = openConverter(decodingConverterName(*entry));
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (conversion == Conversion::Strict) {
        // With the stop callback, the first illegal or unmappable sequence fails the call. Without
        // it, ICU's U+FFFD substitution applies.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
    }
    // ICU's default for undecodable input is U+FFFD, which is the lossy answer.
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    // There is a single pass: the buffer gives each input byte room for two units plus 2, so 5
    // bytes get 12 units.
    int32_t length =
        ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // length counts only the units written, and the resize trims the rest.
    units.resize(static_cast<size_t>(length));
    return fromUTF16(units);
}

std::optional<std::string> decode(const Data& bytes, StringEncoding encoding, Conversion conversion)
{
    return decode(bytes.view(), encoding, conversion);
}

std::optional<Data> encode(std::string_view text, StringEncoding encoding, Conversion conversion)
{
    const EncodingEntry* entry = entryFor(encoding);
    if (!entry)
        return std::nullopt;
    // Strict refuses invalid UTF-8 before any converter is opened; lossy goes on with it.
    bool valid = isValidUTF8(text);
    if (!valid && conversion == Conversion::Strict)
        return std::nullopt;
    if (encoding == kUTF8StringEncoding)
        return Data::fromString(valid ? std::string(text) : fromUTF16(toUTF16(text)));
    Converter converter = encodingConverter(*entry, conversion);
    if (!converter)
        return std::nullopt;
    // ICU's fromUChars takes UTF-16, so the text is widened first.
    auto bytes = fromUnicode(converter.get(), toUTF16(text));
    if (!bytes)
        return std::nullopt;
    Data data;
    // The mark is empty for most entries. kUnicodeStringEncoding with "hi" gives FF FE 68 00 69
    // 00.
    data.append(entry->byteOrderMark);
    data.append(*bytes);
    return data;
}

std::optional<std::string> addPercentEscapes(std::string_view text, StringEncoding encoding,
                                             std::string_view leaveUnescaped,
                                             std::string_view alsoEscape)
{
    const EncodingEntry* entry = entryFor(encoding);
    if (!entry)
        return std::nullopt;
    // UTF-8 escaping goes to the overload that takes no encoding.
    if (encoding == kUTF8StringEncoding)
        return addPercentEscapes(text, leaveUnescaped, alsoEscape);
    // Invalid UTF-8 is refused, since U8_NEXT below would give negative code points.
    if (!isValidUTF8(text))
        return std::nullopt;
    // Each character on its own, without a byte-order mark: escapes stand for the character's
    // own bytes.
    Converter converter = encodingConverter(*entry, Conversion::Strict);
    // The converter is strict, so a character to escape that has no mapping makes the whole answer
    // none.
    if (!converter)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3);
    // The text is walked one code point at a time; start keeps the first byte so that an unescaped
    // character is copied byte for byte.
    for (size_t index = 0; index < text.size();) {
        size_t start = index;
        UChar32 codePoint = 0;
        U8_NEXT(text.data(), index, text.size(), codePoint);
        auto character = static_cast<char32_t>(codePoint);
        // leaveUnescaped wins: a character listed both there and in alsoEscape stays as it is.
        bool escape = !containsCodePoint(leaveUnescaped, character) &&
                      (containsCodePoint(alsoEscape, character) || !isURLLegalCharacter(character));
        if (!escape) {
            out.append(text.substr(start, index - start));
            continue;
        }
        // Each character is converted alone. "é" gives the single byte 0xE9 in ISO-8859-1, so
        // "%E9"; in kUnicodeStringEncoding it gives "%E9%00" with no mark.
        auto bytes = fromUnicode(converter.get(), toUTF16(text.substr(start, index - start)));
        if (!bytes)
            return std::nullopt;
        appendEscaped(out, *bytes);
    }
    return out;
}

} // namespace text

} // namespace ns
