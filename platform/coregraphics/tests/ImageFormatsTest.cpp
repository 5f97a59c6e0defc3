// The formats decoded through gdk-pixbuf, from small files built byte by byte here so that every
// pixel is known: GIF (first frame, transparency), BMP, TIFF (orientation tag kept), ICO and CUR
// (largest entry).

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "coregraphics/ImageCodec.h"
#include "foundation/Data.h"
#include "support/Probe.h"

using cg::Image;
using cg::ImageRef;
using cg::Pixel;

namespace {

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kClear{0, 0, 0, 0};

class Bytes {
public:
    Bytes& u8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    Bytes& le16(uint32_t value) { return u8(value & 0xFF).u8((value >> 8) & 0xFF); }
    Bytes& le32(uint32_t value) { return le16(value & 0xFFFF).le16(value >> 16); }
    Bytes& text(const char* chars)
    {
        while (*chars)
            u8(uint8_t(*chars++));
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    size_t size() const { return m_bytes.size(); }
    ns::Data data() const { return ns::Data(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Rows top first.
using Pixels = std::vector<std::vector<Pixel>>;

// A device-independent bitmap body: the info header and bottom-up pixel rows, 24-bit (padded to
// four bytes) or 32-bit with alpha. An icon entry doubles the height and adds an AND mask.
Bytes dib(const Pixels& pixels, int bitsPerPixel, bool iconEntry)
{
    int height = int(pixels.size());
    int width = int(pixels[0].size());
    Bytes out;
    out.le32(40).le32(width).le32(iconEntry ? height * 2 : height).le16(1).le16(bitsPerPixel);
    out.le32(0).le32(0).le32(2835).le32(2835).le32(0).le32(0);
    for (int y = height - 1; y >= 0; --y) {
        size_t rowStart = out.size();
        for (const Pixel& p : pixels[y]) {
            out.u8(p.blue).u8(p.green).u8(p.red);
            if (bitsPerPixel == 32)
                out.u8(p.alpha);
        }
        while ((out.size() - rowStart) % 4)
            out.u8(0);
    }
    if (iconEntry) {
        for (int y = 0; y < height; ++y) // an AND mask that hides nothing
            out.le32(0);
    }
    return out;
}

ns::Data bmp(const Pixels& pixels)
{
    Bytes body = dib(pixels, 24, false);
    Bytes file;
    file.text("BM").le32(uint32_t(14 + body.size())).le32(0).le32(54).append(body);
    return file.data();
}

// An icon (type 1) or cursor (type 2) file holding one entry per image, in the given order.
ns::Data iconFile(int type, const std::vector<Pixels>& images)
{
    std::vector<Bytes> bodies;
    for (const Pixels& pixels : images)
        bodies.push_back(dib(pixels, 32, true));
    Bytes file;
    file.le16(0).le16(type).le16(uint32_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        file.u8(uint8_t(images[i][0].size())).u8(uint8_t(images[i].size())).u8(0).u8(0);
        if (type == 2)
            file.le16(0).le16(0); // the cursor's hot spot
        else
            file.le16(1).le16(32);
        file.le32(uint32_t(bodies[i].size())).le32(offset);
        offset += uint32_t(bodies[i].size());
    }
    for (const Bytes& body : bodies)
        file.append(body);
    return file.data();
}

// An uncompressed little-endian RGB TIFF with the orientation tag.
ns::Data tiff(const Pixels& pixels, int orientation)
{
    uint32_t height = uint32_t(pixels.size());
    uint32_t width = uint32_t(pixels[0].size());
    constexpr int kEntries = 11;
    uint32_t bitsOffset = 8 + 2 + kEntries * 12 + 4;
    uint32_t pixelOffset = bitsOffset + 6;
    Bytes file;
    file.text("II").le16(42).le32(8).le16(kEntries);
    auto shortEntry = [&](uint32_t tag, uint32_t value) {
        file.le16(tag).le16(3).le32(1).le16(value).le16(0);
    };
    auto longEntry = [&](uint32_t tag, uint32_t value) {
        file.le16(tag).le16(4).le32(1).le32(value);
    };
    shortEntry(256, width);
    shortEntry(257, height);
    file.le16(258).le16(3).le32(3).le32(bitsOffset); // bits per sample: 8, 8, 8
    shortEntry(259, 1);                              // no compression
    shortEntry(262, 2);                              // RGB
    longEntry(273, pixelOffset);
    shortEntry(274, uint32_t(orientation));
    shortEntry(277, 3);
    shortEntry(278, height);
    longEntry(279, width * height * 3);
    shortEntry(284, 1);
    file.le32(0);
    file.le16(8).le16(8).le16(8);
    for (const auto& row : pixels) {
        for (const Pixel& p : row)
            file.u8(p.red).u8(p.green).u8(p.blue);
    }
    return file.data();
}

// Image data of a GIF frame with 2-bit colour indices, written without compression: 3-bit
// codes, with a clear code after every two pixels so that the code size never grows.
Bytes gifFrame(const std::vector<uint8_t>& indices, int width, int height)
{
    std::vector<int> codes{4};
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            codes.push_back(4);
        codes.push_back(indices[i]);
    }
    codes.push_back(5);
    std::vector<uint8_t> packed;
    uint32_t buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer |= uint32_t(code) << bits;
        bits += 3;
        while (bits >= 8) {
            packed.push_back(uint8_t(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        packed.push_back(uint8_t(buffer));
    Bytes out;
    out.u8(0x2C).le16(0).le16(0).le16(uint32_t(width)).le16(uint32_t(height)).u8(0);
    out.u8(2).u8(uint8_t(packed.size()));
    for (uint8_t byte : packed)
        out.u8(byte);
    out.u8(0);
    return out;
}

// A two-frame GIF over the palette red, green, blue, white, index 3 transparent.
ns::Data gif(const std::vector<uint8_t>& firstFrame, const std::vector<uint8_t>& secondFrame)
{
    Bytes file;
    file.text("GIF89a").le16(2).le16(2).u8(0x91).u8(0).u8(0);
    file.u8(255).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255).u8(255);
    for (const auto* frame : {&firstFrame, &secondFrame}) {
        file.u8(0x21).u8(0xF9).u8(4).u8(0x01).le16(10).u8(3).u8(0); // index 3 transparent
        file.append(gifFrame(*frame, 2, 2));
    }
    file.u8(0x3B);
    return file.data();
}

void expectPixels(const ImageRef& image, const Pixels& expected, const char* what)
{
    ASSERT_TRUE(image) << what;
    ASSERT_EQ(image->bitmap()->height(), int(expected.size())) << what;
    ASSERT_EQ(image->bitmap()->width(), int(expected[0].size())) << what;
    for (size_t y = 0; y < expected.size(); ++y) {
        for (size_t x = 0; x < expected[y].size(); ++x)
            EXPECT_EQ(image->bitmap()->pixel(int(x), int(y)), expected[y][x])
                << what << " at " << x << "," << y;
    }
}

const Pixels kQuadrants{{kRed, kGreen}, {kBlue, kWhite}};

} // namespace

TEST(ImageFormats, small_files_decode_to_their_known_pixels)
{
    Pixels wide{{kRed, kGreen, kBlue}, {kWhite, kBlue, kRed}}; // odd width: padded BMP rows
    std::optional<ns::Error> error;
    expectPixels(Image::withData(bmp(wide), 1, &error), wide, "BMP");
    EXPECT_FALSE(error);
    expectPixels(Image::withData(tiff(kQuadrants, 1)), kQuadrants, "TIFF");
    // The first frame, with its transparent index; the second frame is not shown.
    expectPixels(Image::withData(gif({0, 1, 2, 3}, {3, 3, 3, 3})),
                 Pixels{{kRed, kGreen}, {kBlue, kClear}}, "GIF");
}

TEST(ImageFormats, icon_and_cursor_files_give_their_largest_entry)
{
    Pixels small{{kRed, kRed}, {kRed, kRed}};
    Pixels large(4, std::vector<Pixel>(4, kBlue));
    large[0][0] = kGreen;
    large[3][3] = Pixel{255, 255, 255, 0};
    Pixels expectedLarge = large;
    expectedLarge[3][3] = kClear; // a transparent pixel keeps no colour once premultiplied
    expectPixels(Image::withData(iconFile(1, {small, large})), expectedLarge, "ICO");
    expectPixels(Image::withData(iconFile(2, {large, small})), expectedLarge, "CUR");
}

TEST(ImageFormats, tiff_is_shown_as_its_orientation_tag_says)
{
    // Stored 3 x 2; each tag turns or mirrors it on display (tags 5 to 8 swap the sides).
    const Pixels stored{{kRed, kGreen, kBlue}, {kWhite, kBlue, kRed}};
    const int width = 3;
    const int height = 2;
    for (int tag = 1; tag <= 8; ++tag) {
        bool swaps = tag >= 5;
        int shownWidth = swaps ? height : width;
        int shownHeight = swaps ? width : height;
        Pixels expected(size_t(shownHeight), std::vector<Pixel>(static_cast<size_t>(shownWidth)));
        for (int y = 0; y < shownHeight; ++y) {
            for (int x = 0; x < shownWidth; ++x) {
                // The stored pixel seen at (x, y).
                int sx = x, sy = y;
                switch (tag) {
                case 2: sx = width - 1 - x; break;
                case 3: sx = width - 1 - x, sy = height - 1 - y; break;
                case 4: sy = height - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = height - 1 - x; break;
                case 7: sx = width - 1 - y, sy = height - 1 - x; break;
                case 8: sx = width - 1 - y, sy = x; break;
                default: break;
                }
                expected[size_t(y)][size_t(x)] = stored[size_t(sy)][size_t(sx)];
            }
        }
        ImageRef image = Image::withData(tiff(stored, tag));
        ASSERT_TRUE(image) << tag;
        EXPECT_EQ(image->size(), (cg::Size{double(shownWidth), double(shownHeight)})) << tag;
        expectPixels(image->upright(), expected, ("TIFF tag " + std::to_string(tag)).c_str());
    }
}

TEST(ImageFormats, other_or_damaged_bytes_give_no_image_and_say_why)
{
    ns::Data gifBytes = gif({0, 1, 2, 3}, {0, 1, 2, 3});
    ns::Data bmpBytes = bmp(kQuadrants);
    ns::Data giantGif = gifBytes;
    for (size_t at : {6u, 8u, 38u, 40u}) {  // the screen's and the frame's width and height
        giantGif.mutableBytes()[at] = 0x20; // 20,000 x 20,000 pixels
        giantGif.mutableBytes()[at + 1] = 0x4E;
    }
    struct Case {
        const char* name;
        ns::Data data;
        int64_t code;
    };
    const Case cases[] = {
        {"text body", ns::Data::fromString("<html><body>Not found</body></html>"),
         cg::kImageErrorUnsupportedFormat},
        {"SVG", ns::Data::fromString("<svg xmlns='http://www.w3.org/2000/svg'/>"),
         cg::kImageErrorUnsupportedFormat},
        {"truncated GIF", gifBytes.subdata(0, 20), cg::kImageErrorCorruptData},
        {"truncated BMP", bmpBytes.subdata(0, 30), cg::kImageErrorCorruptData},
        {"giant GIF", giantGif, cg::kImageErrorTooLarge},
    };
    for (const Case& c : cases) {
        std::optional<ns::Error> error;
        EXPECT_FALSE(Image::withData(c.data, 1, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), cg::kImageErrorDomain) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name << ": " << error->localizedDescription();
    }
}

TEST(ImageFormats, threads_decode_at_once)
{
    // Thumbnails are decoded on a global queue: the loaders' first use included.
    const ns::Data files[] = {gif({0, 1, 2, 3}, {3, 3, 3, 3}), bmp(kQuadrants), tiff(kQuadrants, 1),
                              iconFile(1, {kQuadrants})};
    std::vector<std::thread> threads;
    std::vector<int> decoded(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (Image::withData(files[(t + i) % 4]))
                    ++decoded[size_t(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(decoded, std::vector<int>(4, 20));
}
