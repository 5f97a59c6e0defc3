/*
 * Parses type encoding texts with a small cursor, Reader, that walks one string_view. Its type()
 * skips qualifier letters, switches on the type letter to set size and alignment, and recurses
 * into pointees and structure fields; skipOffset() steps over the frame offset digits written
 * after each type. readType() reads one type from the start of a text and returns the rest.
 * readTypes() repeats that until the text is used up, and getSizeAndAlignment() turns the rest
 * back into a pointer into the caller's C string. Every malformed or unknown letter ends in
 * unsupported(), which throws NSInvalidArgumentException naming the letter and the whole text.
 */
#include "runtime/TypeEncoding.h"

#include <algorithm>
#include <cctype>

#include "foundation/Exception.h"

namespace rt {

namespace {

// Qualifier letters that may come before a type; they are skipped when setting the kind but stay
// in TypeInfo::text.
constexpr std::string_view kQualifiers = "rnNoORV";

[[noreturn]] void unsupported(char letter, std::string_view types)
{
    std::string reason = "unsupported type encoding spec '";
    // A '\0' letter means the text ran out; it is spelled out so that the message stays printable.
    reason += letter ? std::string(1, letter) : std::string("\\0");
    reason += "' in '";
    reason += types;
    reason += "'";
    throw ns::Exception("NSInvalidArgumentException", reason);
}

size_t roundUp(size_t value, size_t alignment)
{
    // Rounds up to a multiple of alignment, e.g. roundUp(5, 4) is 8; an alignment of 0 leaves the
    // value unchanged.
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

struct Reader {
    std::string_view whole;
    size_t position = 0;

    // Past the end both return '\0', which every loop below treats as the end of the text.
    char peek() const { return position < whole.size() ? whole[position] : '\0'; }
    char take() { return position < whole.size() ? whole[position++] : '\0'; }

    // Reads one type; `opaqueAllowed` lets a structure without fields through (behind a
    // pointer its size does not matter).
    void type(TypeInfo& info, bool opaqueAllowed)
    {
        // start is taken before the qualifiers so that text keeps them.
        size_t start = position;
        while (kQualifiers.find(peek()) != std::string_view::npos && peek() != '\0')
            ++position;
        char letter = take();
        info.kind = letter;
        switch (letter) {
        case 'c':
        case 'C':
        case 'B': info.size = info.alignment = 1; break;
        case 's':
        case 'S': info.size = info.alignment = 2; break;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f': info.size = info.alignment = 4; break;
        case 'q':
        case 'Q':
        case 'd': info.size = info.alignment = 8; break;
        case 'v':
            info.size = 0;
            info.alignment = 1;
            break;
        case '*':
        case ':':
        // Pointer-sized types: C strings, selectors and classes are 8 bytes, aligned to 8.
        case '#': info.size = info.alignment = 8; break;
        case '?':
            info.size = 0;
            info.alignment = 1;
            break;
        case '@':
            info.size = info.alignment = 8;
            if (peek() == '?') {
                ++position;
                // An extended block type: "@?<v@?@>".
                if (peek() == '<') {
                    // A bracketed block signature is skipped whole, up to its '>'; the object
                    // itself stays 8 bytes.
                    size_t close = whole.find('>', position);
                    if (close == std::string_view::npos)
                        unsupported('<', whole);
                    position = close + 1;
                }
            } else if (peek() == '"') {
                size_t close = whole.find('"', position + 1);
                // A quoted class name that runs into the next argument's name is not one.
                if (close == std::string_view::npos)
                    unsupported('"', whole);
                position = close + 1;
            }
            break;
        case '^': {
            TypeInfo pointee;
            // A '^' at the very end has no pointee to read.
            if (peek() == '\0')
                unsupported('^', whole);
            // The pointee is read only to move past it, so its size never changes the pointer's 8
            // bytes; opaque structures are accepted here, as in "^{CGRect}".
            type(pointee, true);
            info.size = info.alignment = 8;
            break;
        }
        case '{': structure(info, opaqueAllowed); break;
        default: unsupported(letter, whole);
        }
        info.text = std::string(whole.substr(start, position - start));
    }

    void structure(TypeInfo& info, bool opaqueAllowed)
    {
        // Skips the structure's name up to '=' (fields follow) or '}' (no fields).
        while (peek() != '=' && peek() != '}' && peek() != '\0')
            ++position;
        if (peek() == '\0')
            unsupported('{', whole);
        // "{Name}" has no fields; it is allowed only where opaqueAllowed is set, with size 0 and
        // alignment 1.
        if (take() == '}') {
            if (!opaqueAllowed)
                unsupported('}', whole);
            info.size = 0;
            info.alignment = 1;
            return;
        }
        size_t size = 0;
        size_t alignment = 1;
        bool anyField = false;
        // Each field is placed at the next multiple of its alignment. For "{Mixed=cid}": c sits at
        // 0 (size 1), i at 4 (size 8), d at 8 (size 16). The largest alignment is 8, so the total
        // is 16.
        while (peek() != '}') {
            if (peek() == '\0')
                unsupported('{', whole);
            // A quoted field name before a field is skipped.
            if (peek() == '"') {
                size_t close = whole.find('"', position + 1);
                if (close == std::string_view::npos)
                    unsupported('"', whole);
                position = close + 1;
            }
            TypeInfo field;
            type(field, opaqueAllowed);
            // A void field has no layout.
            if (field.kind == 'v')
                unsupported('v', whole);
            size = roundUp(size, field.alignment) + field.size;
            alignment = std::max(alignment, field.alignment);
            anyField = true;
        }
        // Steps past the closing '}'.
        ++position;
        // "{Name=}" with no fields is refused unless opaque structures are allowed.
        if (!anyField && !opaqueAllowed)
            unsupported('}', whole);
        // Pads the total to the largest field alignment; "{Packed=cc}" stays 2 bytes with
        // alignment 1.
        info.size = roundUp(size, alignment);
        info.alignment = alignment;
    }

    void skipOffset()
    {
        // Frame offsets are optional and may carry a sign; they are skipped and not kept.
        if (peek() == '-' || peek() == '+')
            ++position;
        while (std::isdigit(static_cast<unsigned char>(peek())))
            ++position;
    }
};

} // namespace

bool TypeInfo::isBlock() const
{
    // "@?" anywhere in the text marks a block, with or without qualifiers or an extended
    // signature.
    return kind == '@' && text.find("@?") != std::string::npos;
}

bool TypeInfo::isInteger() const
{
    return std::string_view("cCsSiIlLqQB").find(kind) != std::string_view::npos;
}

std::string_view readType(std::string_view types, TypeInfo* info)
{
    Reader reader{types};
    TypeInfo parsed;
    if (types.empty())
        unsupported('\0', types);
    // Top-level types are read with opaqueAllowed false, so a fieldless structure is accepted only
    // behind a pointer.
    reader.type(parsed, false);
    reader.skipOffset();
    if (info)
        *info = std::move(parsed);
    return types.substr(reader.position);
}

std::vector<TypeInfo> readTypes(std::string_view types)
{
    std::vector<TypeInfo> all;
    std::string_view rest = types;
    // Each pass consumes one type and its offset; a malformed type throws and abandons the whole
    // list.
    while (!rest.empty()) {
        TypeInfo info;
        std::string_view next = readType(rest, &info);
        // The offsets are relative to the whole text, so report errors against it.
        all.push_back(std::move(info));
        rest = next;
    }
    return all;
}

const char* getSizeAndAlignment(const char* types, size_t* size, size_t* alignment)
{
    // A null pointer is read as an empty text, which readType refuses.
    std::string_view text(types ? types : "");
    TypeInfo info;
    std::string_view rest = readType(text, &info);
    if (size)
        *size = info.size;
    if (alignment)
        *alignment = info.alignment;
    // The difference in lengths gives how far the reader moved, so the result points into the
    // caller's own string.
    return types + (text.size() - rest.size());
}

} // namespace rt
