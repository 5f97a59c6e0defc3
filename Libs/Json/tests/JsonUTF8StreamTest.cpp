// The byte buffer's word-at-a-time scans against plain byte-at-a-time answers, at every length,
// in buffers of exactly that length (so the sanitizer build catches a read past the end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libs/Json/JsonUTF8Stream.h"

namespace {

// Strict UTF-8, one code point at a time.
bool referenceValid(const std::vector<uint8_t>& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        uint32_t lead = bytes[i];
        // The lead byte sets how many continuation bytes follow: 0 below 0x80, 1 from 0xC0, 2 from
        // 0xE0 and 3 from 0xF0. A byte from 0x80 to 0xBF cannot start a character, so it gets the
        // marker 9, which is refused at once.
        size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 9;
        // For a multi-byte character the last continuation byte, at i + extra, must lie inside the
        // buffer. With 2 bytes and a two-byte lead at 0, 1 >= 2 is false and decoding goes on;
        // with 1 byte, 1 >= 1 refuses the cut character. The added 1 means a single byte never
        // fails here.
        if (extra == 9 || i + extra >= bytes.size() + (extra == 0 ? 1 : 0))
            return false;
        // The lead keeps 6 − extra payload bits: mask 0x1F for a two-byte lead, 0x0F for three
        // bytes and 0x07 for four.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        // This is the smallest code point each length may carry, and anything smaller is an
        // overlong form: C0 AF decodes to 0x2F, which is below 0x80. Values past 0x10FFFF and the
        // surrogate range are refused as well.
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

TEST(JsonUTF8Stream, validation_agrees_with_a_plain_decoder_at_every_length)
{
    const std::string samples[] = {
        R"({"zts;223372036854775808)"
        "\xF0\x9F\x98\x80"
        R"(u}ta9.57@2086854775-08emp":35.5})",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\xC3\xA9",
        "\xE4\xB8\xAD\xE6\x96\x87 plain text of some length, then \xED\xA0\x80 a surrogate",
        "overlong \xC0\xAF and \xE0\x80\xAF, past the range \xF4\x90\x80\x80, stray \x80\xBF",
    };
    for (const std::string& sample : samples) {
        // Every slice [start, end) of each sample is checked, including empty ones and ones that
        // cut a multi-byte character in two.
        for (size_t start = 0; start < sample.size(); ++start) {
            for (size_t end = start; end <= sample.size(); ++end) {
                std::vector<uint8_t> bytes(sample.begin() + static_cast<std::ptrdiff_t>(start),
                                           sample.begin() + static_cast<std::ptrdiff_t>(end));
                ASSERT_EQ(JsonUTF8Stream::isValidUTF8(bytes.data(), bytes.size()),
                          referenceValid(bytes))
                    << "bytes " << start << " to " << end << " of \"" << sample << "\"";
            }
        }
    }
}

TEST(JsonUTF8Stream, string_fragments_stop_at_quote_backslash_and_control_bytes)
{
    // The quote, the backslash and byte 0x01 all sit past the first 16 bytes, so the stops must
    // still be found after a whole word has been scanned.
    const std::string text = "0123456789abcdef\"x0123456789\\y01234567890123\x01z0123456789abcdef";
    std::vector<size_t> expectedStops;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x20 || ch == '"' || ch == '\\')
            expectedStops.push_back(i);
    }
    JsonUTF8Stream stream;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    stream.appendData(bytes);
    std::vector<size_t> stops;
    std::string_view fragment;
    bool validUTF8;
    // Each call stops at the next quote, backslash or control byte and leaves index() on that
    // byte. skip() steps over it, so the next call resumes just after.
    while (stream.getStringFragment(fragment, validUTF8)) {
        EXPECT_TRUE(validUTF8);
        stops.push_back(stream.index());
        stream.skip();
    }
    EXPECT_EQ(stops, expectedStops);
    EXPECT_EQ(stream.index(), text.size());
}

TEST(JsonUTF8Stream, fragments_are_validated_up_to_their_stop_only)
{
    // A broken byte, or a two-byte character, at every place before, across and after a quote
    // at every place: only the bytes before the quote decide whether the fragment is valid.
    const std::vector<std::vector<uint8_t>> inserts{{0xFF}, {0xC3, 0xA9}};
    for (const std::vector<uint8_t>& insert : inserts) {
        for (size_t stop = 0; stop < 40; ++stop) {
            for (size_t at = 0; at < 44; ++at) {
                std::vector<uint8_t> bytes(48, 'a');
                std::copy(insert.begin(), insert.end(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at));
                // The quote is written after the insert, so it may overwrite part of it. C3 A9 at
                // 10 with the stop at 11 leaves a lone C3 just before the quote, and that fragment
                // must be invalid.
                bytes[stop] = '"';
                JsonUTF8Stream stream;
                stream.appendData(bytes);
                std::string_view fragment;
                bool validUTF8 = false;
                ASSERT_TRUE(stream.getStringFragment(fragment, validUTF8));
                // Neither insert contains a quote, backslash or control byte, so the first stop is
                // always the quote.
                ASSERT_EQ(fragment.size(), stop) << "insert at " << at;
                std::vector<uint8_t> before(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(stop));
                EXPECT_EQ(validUTF8, referenceValid(before))
                    << "insert of " << insert.size() << " at " << at << ", stop at " << stop;
            }
        }
    }
}

} // namespace
