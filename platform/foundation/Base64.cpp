/*
 * Encodes bytes as Base64, turning each three bytes into four characters. The one or two leftover
 * bytes give two or three characters, plus "=" padding when asked. Decoding folds each character's
 * six bits into a 24-bit group through a 256-entry reverse table built at compile time, and emits
 * three bytes per full group. At the end it checks the padding and turns a partial group of two or
 * three characters into one or two bytes.
 */
#include "foundation/Base64.h"

#include <array>

namespace ns::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotInAlphabet = -1;

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    // Every byte starts as not in the alphabet; the loop then maps each of the 64 alphabet
    // characters to its index.
    std::array<int8_t, 256> table{};
    table.fill(kNotInAlphabet);
    for (int index = 0; index < 64; ++index)
        table[static_cast<uint8_t>(kAlphabet[index])] = static_cast<int8_t>(index);
    return table;
}
constexpr std::array<int8_t, 256> kDecodeTable = makeDecodeTable();

} // namespace

std::string encode(std::span<const uint8_t> bytes, Padding padding)
{
    std::string out;
    // Four characters for every started group of three bytes, e.g. 5 bytes give (5 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        uint32_t group =
            (uint32_t(bytes[index]) << 16) | (uint32_t(bytes[index + 1]) << 8) | bytes[index + 2];
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    size_t rest = bytes.size() - index;
    if (rest > 0) {
        // One leftover byte 'a' (0x61) gives group 0x610000, the characters "YQ" and, with
        // padding, "==".
        uint32_t group = uint32_t(bytes[index]) << 16;
        if (rest == 2)
            group |= uint32_t(bytes[index + 1]) << 8;
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        if (rest == 2)
            out += kAlphabet[(group >> 6) & 0x3F];
        if (padding == Padding::With)
            out.append(3 - rest, '=');
    }
    return out;
}

std::optional<Data> decode(std::string_view text, UnknownCharacters unknown)
{
    Data data;
    data.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    size_t inGroup = 0; // alphabet characters in the current group of four
    size_t padding = 0; // "=" characters read
    for (char c : text) {
        // An "=" is counted wherever it stands; any alphabet character after it fails below, and
        // the count is checked at the end.
        if (c == '=') {
            ++padding;
            continue;
        }
        int8_t value = kDecodeTable[static_cast<uint8_t>(c)];
        if (value == kNotInAlphabet) {
            if (unknown == UnknownCharacters::Skip)
                continue;
            return std::nullopt;
        }
        if (padding > 0)
            return std::nullopt; // data after the padding
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++inGroup == 4) {
            uint8_t bytes[3] = {uint8_t(group >> 16), uint8_t(group >> 8), uint8_t(group)};
            data.append(bytes, 3);
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 1)
        return std::nullopt; // six bits cannot make a byte
    // Padding, when present, must fill the last group exactly.
    if (padding > 0 && (inGroup == 0 || inGroup + padding != 4))
        return std::nullopt;
    if (inGroup == 2) {
        // Two characters hold 12 bits: the top 8 are the byte and the low 4 are dropped. Three
        // characters hold 18 bits, giving bytes from shifts of 10 and 2.
        uint8_t byte = uint8_t(group >> 4);
        data.append(&byte, 1);
    } else if (inGroup == 3) {
        uint8_t bytes[2] = {uint8_t(group >> 10), uint8_t(group >> 2)};
        data.append(bytes, 2);
    }
    return data;
}

} // namespace ns::base64
