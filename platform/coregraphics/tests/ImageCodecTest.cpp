/*
 * Tests encoding to PNG and JPEG, decoding from data and files, and the errors reported when these
 * fail. A helper draws a four-colour image whose known quadrant colours let decoded pixels be
 * checked directly, and a fixture gives each file test its own temporary directory. Covered are
 * pixel fidelity, JPEG quality and orientation tags, scale taken from "@2x" names, error domains
 * and codes, failed writes, and decoding, encoding and drawing from four threads at once.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "coregraphics/Context.h"
#include "coregraphics/ImageCodec.h"
#include "coregraphics/ImageContext.h"
#include "support/Probe.h"

using cg::Color;
using cg::Context;
using cg::Image;
using cg::ImageRef;
using cg::Pixel;
using cg::Rect;
using cg::Size;

namespace {

// Four quadrants (red, green, blue, half-transparent white) of a w x h pixel image at scale 1.
ImageRef quadrants(int width, int height)
{
    // At scale 1 points and pixels coincide, so each quadrant is exactly half the width and height
    // in pixels when both are even, as every caller passes.
    auto context = Context::imageContext(Size{double(width), double(height)}, false, 1);
    double halfWidth = width / 2.0;
    double halfHeight = height / 2.0;
    context->setFillColor(Color::redColor());
    context->fillRect(Rect(0, 0, halfWidth, halfHeight));
    context->setFillColor(Color::greenColor());
    context->fillRect(Rect(halfWidth, 0, halfWidth, halfHeight));
    context->setFillColor(Color::blueColor());
    context->fillRect(Rect(0, halfHeight, halfWidth, halfHeight));
    context->setFillColor(Color::white(1, 0.5));
    context->fillRect(Rect(halfWidth, halfHeight, halfWidth, halfHeight));
    return Image::withBitmap(context->makeBitmap());
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in the writable buffer and returns null on failure,
        // and the fatal assertion stops the test before any path is built.
        char pattern[] = "/tmp/cg-images-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_directory = pattern;
    }
    // The whole directory is removed, including every file the test wrote into it.
    void TearDown() override { std::filesystem::remove_all(m_directory); }
    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    std::filesystem::path m_directory;
};

} // namespace

TEST(ImageCodec, png_round_trip_keeps_every_pixel_and_alpha)
{
    ImageRef original = quadrants(8, 6);
    ns::Data png = cg::pngRepresentation(original);
    ASSERT_FALSE(png.empty());
    std::optional<ns::Error> error;
    ImageRef decoded = Image::withData(png, 1, &error);
    ASSERT_TRUE(decoded) << error->localizedDescription();
    ASSERT_EQ(decoded->bitmap()->width(), 8);
    ASSERT_EQ(decoded->bitmap()->height(), 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(
                cgtest::near(decoded->bitmap()->pixel(x, y), original->bitmap()->pixel(x, y), 1))
                << x << "," << y;
    }
    EXPECT_EQ(decoded->bitmap()->pixel(7, 5).alpha, 128);
}

TEST(ImageCodec, jpeg_round_trip_is_close_and_quality_trades_size)
{
    ImageRef original = quadrants(64, 64);
    ns::Data best = cg::jpegRepresentation(original, 1.0);
    ns::Data rough = cg::jpegRepresentation(original, 0.1);
    ASSERT_FALSE(best.empty());
    // Quality 0.1 must produce fewer bytes than quality 1.0. The sample points below lie well
    // inside the 32-pixel quadrants.
    EXPECT_LT(rough.length(), best.length());
    ImageRef decoded = Image::withData(best);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->bitmap()->hasAlpha());
    EXPECT_TRUE(cgtest::near(decoded->bitmap()->pixel(10, 10), Pixel{255, 0, 0, 255}, 6));
    EXPECT_TRUE(cgtest::near(decoded->bitmap()->pixel(50, 10), Pixel{0, 255, 0, 255}, 6));
    EXPECT_TRUE(cgtest::near(decoded->bitmap()->pixel(10, 50), Pixel{0, 0, 255, 255}, 6));
    // Premultiplied white at half alpha is encoded without its alpha: a mid grey.
    EXPECT_TRUE(cgtest::near(decoded->bitmap()->pixel(50, 50), Pixel{128, 128, 128, 255}, 6));
}

TEST(ImageCodec, jpeg_keeps_the_orientation_in_its_tag)
{
    // The 16 x 8 bitmap tagged Right reports width and height swapped, 8 x 16; the JPEG must carry
    // that tag back, while an untagged encode decodes as Up.
    ImageRef photo = Image::withBitmap(quadrants(16, 8)->bitmap(), 1, Image::Orientation::Right);
    ImageRef decoded = Image::withData(cg::jpegRepresentation(photo, 0.6));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->orientation(), Image::Orientation::Right);
    EXPECT_EQ(decoded->size(), (Size{8, 16}));
    ImageRef plain = Image::withData(cg::jpegRepresentation(quadrants(16, 8), 0.6));
    EXPECT_EQ(plain->orientation(), Image::Orientation::Up);
}

TEST(ImageCodec, damaged_or_unknown_data_gives_a_clear_error)
{
    struct Case {
        const char* name;
        ns::Data data;
        int64_t code;
    };
    ns::Data png = cg::pngRepresentation(quadrants(8, 8));
    ns::Data jpeg = cg::jpegRepresentation(quadrants(8, 8), 0.8);
    ns::Data giantPng = png;
    giantPng.mutableBytes()[16] = 0x7F; // width of about two billion pixels
    // Each case must fail with an error in kImageErrorDomain whose code separates unsupported
    // formats, corrupt data and oversized dimensions; half a PNG and the first 40 bytes of a JPEG
    // count as corrupt, not as unsupported.
    const Case cases[] = {
        {"empty", ns::Data(), cg::kImageErrorUnsupportedFormat},
        {"webp", ns::Data::fromString("RIFF....WEBPVP8 "), cg::kImageErrorUnsupportedFormat},
        {"truncated png", png.subdata(0, png.length() / 2), cg::kImageErrorCorruptData},
        {"truncated jpeg", jpeg.subdata(0, 40), cg::kImageErrorCorruptData},
        {"giant png", giantPng, cg::kImageErrorTooLarge},
    };
    for (const Case& c : cases) {
        std::optional<ns::Error> error;
        EXPECT_FALSE(Image::withData(c.data, 1, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->domain(), cg::kImageErrorDomain) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name << ": " << error->localizedDescription();
    }
    // Without an error pointer decoding still fails and returns null.
    EXPECT_FALSE(Image::withData(ns::Data::fromString("nothing"))); // no error asked for
}

TEST_F(ImageFiles, double_density_file_loads_at_scale_two_with_its_size_in_points)
{
    ns::Data png = cg::pngRepresentation(quadrants(46, 44));
    // 46 x 44 pixels under an "@2x" name load at scale 2, so the size in points halves to 23 x 22.
    std::ofstream(path("tile@2x.png"), std::ios::binary).write(png.view().data(), png.length());

    ImageRef image = Image::withContentsOfFile(path("tile@2x.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size{23, 22}));

    // On a double-density screen the plain name finds the "@2x" file beside it.
    cg::setMainScreenScale(2);
    ImageRef byName = Image::named(m_directory.string(), "tile");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->scale(), 2);
    EXPECT_EQ(byName->size(), (Size{23, 22}));
    EXPECT_FALSE(Image::named(m_directory.string(), "missing"));

    std::optional<ns::Error> error;
    EXPECT_FALSE(Image::withContentsOfFile(path("missing.png"), &error));
    ASSERT_TRUE(error);
    // The error description names the missing file.
    EXPECT_NE(error->localizedDescription().find("missing.png"), std::string::npos);
}

TEST_F(ImageFiles, write_png_stores_the_upright_image_and_reports_failures)
{
    ImageRef turned = Image::withBitmap(quadrants(4, 2)->bitmap(), 1, Image::Orientation::Left);
    // writePNG returns no error on success. The Left orientation is applied on write, so the 4 x 2
    // bitmap is stored as an upright 2 x 4 image.
    ASSERT_FALSE(cg::writePNG(turned, path("shot.png")));
    ImageRef read = Image::withContentsOfFile(path("shot.png"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), (Size{2, 4}));
    EXPECT_EQ(read->bitmap()->pixel(0, 3), (Pixel{255, 0, 0, 255})); // red corner turned left
    // Only "shot.png" may be present in the directory afterwards.
    for (const auto& entry : std::filesystem::directory_iterator(m_directory))
        EXPECT_EQ(entry.path().filename(), "shot.png"); // no temporary file left behind

    // A path under missing directories fails with an error quoting the path, and a null image also
    // yields an error.
    std::optional<ns::Error> error = cg::writePNG(turned, path("no/such/dir/shot.png"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->localizedDescription().find("no/such/dir/shot.png"), std::string::npos);
    EXPECT_TRUE(cg::writePNG(nullptr, path("none.png")));
}

TEST(ImageCodec, decoding_and_drawing_are_safe_on_background_threads)
{
    ns::Data png = cg::pngRepresentation(quadrants(32, 32));
    ns::Data jpeg = cg::jpegRepresentation(quadrants(32, 32), 0.9);
    std::vector<std::thread> threads;
    // Each thread counts failures in its own slot, so no two threads write the same int, and every
    // thread is joined before the counts are read.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Every iteration decodes both formats, checks a red pixel, re-encodes as JPEG and
            // draws into a context created on that thread.
            for (int i = 0; i < 20; ++i) {
                ImageRef a = Image::withData(png);
                ImageRef b = Image::withData(jpeg);
                if (!a || !b || a->bitmap()->pixel(1, 1) != Pixel{255, 0, 0, 255} ||
                    cg::jpegRepresentation(a, 0.5).empty())
                    ++failures[static_cast<size_t>(t)];
                auto context = Context::imageContext(Size{8, 8}, false, 2);
                a->drawInRect(*context, Rect(0, 0, 8, 8));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : failures)
        EXPECT_EQ(count, 0);
}
