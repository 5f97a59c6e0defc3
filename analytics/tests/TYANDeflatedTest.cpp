// Compression into zlib streams, checked by inflating them with an independent reader (the
// stand-in server's).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "analytics/Encode/TYANDeflated.h"
#include "analytics/Encode/TYANDeflater.h"
#include "devserver/Server.h"

namespace {

std::optional<std::string> inflated(const ns::Data& stream)
{
    return devserver::gzipDecompress(stream.view());
}

// `length` bytes of xorshift noise from `seed`: data that does not compress.
std::string noiseOf(size_t length, uint32_t seed)
{
    std::string noise(length, '\0');
    uint32_t state = seed;
    for (char& byte : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return noise;
}

TEST(TYANDeflated, streams_inflate_back_to_their_source)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "session " + std::to_string(i % 7) + " ";
    for (const std::string& source : {std::string(), std::string("a"), text}) {
        SCOPED_TRACE(source.size());
        auto stream = TYANDeflated::deflatedData(ns::Data::fromString(source));
        ASSERT_TRUE(stream);
        // A zlib stream: the header's method is deflate with a 32 KiB window.
        ASSERT_GE(stream->length(), 2u);
        EXPECT_EQ(stream->bytes()[0], 0x78);
        EXPECT_EQ(((stream->bytes()[0] << 8) | stream->bytes()[1]) % 31, 0);
        EXPECT_EQ(inflated(*stream), source);
    }
}

TEST(TYANDeflated, a_prefix_stands_unchanged_before_the_stream)
{
    ns::Data prefix = ns::Data::fromString(std::string("\x00\x01head", 6));
    ns::Data source = ns::Data::fromString("the log entry, the log entry, the log entry");
    for (int level : {-1, 0, 1, 9}) {
        SCOPED_TRACE(level);
        auto packed = TYANDeflated::deflatedDataPrefixedWith(prefix, level, source);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->subdata(0, prefix.length()), prefix);
        EXPECT_EQ(inflated(packed->subdata(prefix.length(), packed->length() - prefix.length())),
                  source.toString());
    }
    auto empty = TYANDeflated::deflatedDataPrefixedWith(prefix, -1, ns::Data());
    ASSERT_TRUE(empty);
    EXPECT_EQ(inflated(empty->subdata(prefix.length(), empty->length() - prefix.length())), "");
    EXPECT_FALSE(TYANDeflated::deflatedDataPrefixedWith(prefix, 10, source)) << "no such level";
}

TEST(TYANDeflated, incompressible_data_of_several_megabytes_fits_its_room)
{
    // Random bytes grow a little when compressed: the room must be zlib's own bound, worked out
    // in full-width lengths.
    std::string noise = noiseOf(3 * 1024 * 1024, 2463534242u);
    auto stream = TYANDeflated::deflatedData(ns::Data::fromString(noise));
    ASSERT_TRUE(stream);
    EXPECT_GT(stream->length(), noise.size());
    EXPECT_EQ(inflated(*stream), noise);
}

TEST(TYANDeflater, a_kept_compressor_makes_the_same_stream_as_a_fresh_one_every_time)
{
    // Used again and again, from large to small and back, it must carry nothing of one source
    // into the next: its streams are byte for byte those of the one-off compression.
    std::string large;
    for (int i = 0; i < 40000; ++i)
        large += "event " + std::to_string(i % 23) + ";";
    std::string noise = noiseOf(70000, 88172645u);
    TYANDeflater deflater;
    for (const std::string& source :
         {large, std::string("event 1;"), std::string(), noise, large.substr(0, 5000), large}) {
        SCOPED_TRACE(source.size());
        ns::Data bytes = ns::Data::fromString(source);
        auto kept = deflater.deflatedData(bytes.span());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept, TYANDeflated::deflatedData(bytes));
        EXPECT_EQ(inflated(*kept), source);
    }
}

} // namespace
