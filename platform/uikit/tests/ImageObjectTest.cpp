/*
 * Checks that an image wrapped by ImageObject survives a keyed archive round trip with its pixels,
 * scale and orientation, and that damaged bytes or a value that is not an image give no image. The
 * halves helper builds a small bitmap whose columns differ, so pixel comparisons can tell them
 * apart.
 */
#include <gtest/gtest.h>

#include "coregraphics/Context.h"
#include "coregraphics/ImageContext.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "uikit/ImageObject.h"

using ui::ImageObject;

namespace {

// A 4 x 2 bitmap, red on the left half and blue on the right.
cg::BitmapRef halves()
{
    // At scale 1 the 4 x 2 point size is also the bitmap's pixel size.
    auto context = cg::Context::imageContext(cg::Size{4, 2}, true, 1);
    context->setFillColor(cg::Color::redColor());
    context->fillRect(cg::Rect(0, 0, 2, 2));
    context->setFillColor(cg::Color::blueColor());
    context->fillRect(cg::Rect(2, 0, 2, 2));
    return context->makeBitmap();
}

} // namespace

TEST(ImageObject, an_archived_image_comes_back_with_its_pixels_scale_and_orientation)
{
    auto image = cg::Image::withBitmap(halves(), 2, cg::Image::Orientation::Right);
    // The image sits inside a dictionary, so it is archived as a nested value rather than as the
    // root.
    ns::Dictionary record{{"title", "photo"}, {"img", ImageObject::valueWithImage(image)}};
    ns::Data archive = ns::KeyedArchiver::archivedDataWithRootObject(record);

    std::optional<ns::Error> error;
    auto root = ns::KeyedUnarchiver::unarchivedObjectFromData(archive, &error);
    ASSERT_TRUE(root) << error->localizedDescription();
    ASSERT_TRUE((*root)["img"].isObject());
    EXPECT_EQ((*root)["img"].asObject()->className(), "UIImage");
    ui::ImageRef back = ImageObject::imageValue((*root)["img"]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->orientation(), cg::Image::Orientation::Right);
    EXPECT_EQ(back->size(), (cg::Size{1, 2})); // 4 x 2 pixels at scale 2, turned a quarter
    ASSERT_EQ(back->bitmap()->width(), 4);
    // Row 1 across all four columns covers both the red and the blue half.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(back->bitmap()->pixel(x, 1), image->bitmap()->pixel(x, 1)) << x;
}

TEST(ImageObject, an_archive_with_damaged_image_bytes_gives_no_image)
{
    auto image = cg::Image::withBitmap(halves());
    ns::Data archive =
        ns::KeyedArchiver::archivedDataWithRootObject(ImageObject::valueWithImage(image));
    // Damage the PNG inside the archive: its signature follows the archive's layout.
    std::string bytes(reinterpret_cast<const char*>(archive.bytes()), archive.length());
    size_t png = bytes.find("\x89PNG");
    ASSERT_NE(png, std::string::npos);
    // Only the image's signature is broken; the archive around it still unarchives below.
    archive.mutableBytes()[png + 1] = 'X';
    auto root = ns::KeyedUnarchiver::unarchivedObjectFromData(archive);
    ASSERT_TRUE(root);
    EXPECT_FALSE(ImageObject::imageValue(*root));
    EXPECT_FALSE(ImageObject::imageValue(ns::Value("not an image")));
    // A null image gives an absent value.
    EXPECT_TRUE(ImageObject::valueWithImage(nullptr).isAbsent());
}
