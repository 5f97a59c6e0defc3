/*
 * Checks the value behaviour of Rect and AffineTransform: how the null rectangle passes through
 * operations, how negative sizes are standardised, half-open containment, and the order in which
 * transforms compose and apply to points, sizes and rectangles. Expected results sit beside the
 * computed ones, so a failing case names itself.
 */
#include <numbers>

#include <gtest/gtest.h>

#include "coregraphics/AffineTransform.h"
#include "coregraphics/Geometry.h"

using cg::AffineTransform;
using cg::EdgeInsets;
using cg::Point;
using cg::Rect;
using cg::Size;

TEST(Rect, null_rectangle_absorbs_operations_and_union_ignores_it)
{
    Rect null = Rect::null();
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    // Zero differs from null: it is empty but not null.
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_TRUE(null.offset(5, 5).isNull());
    EXPECT_TRUE(null.inset(1, 1).isNull());
    EXPECT_TRUE(null.integral().isNull());
    EXPECT_FALSE(null.contains(Point{0, 0}));
    // Union returns the non-null operand unchanged, whichever side the null one is on.
    EXPECT_EQ(null.unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect(1, 2, 3, 4).unionWith(null), Rect(1, 2, 3, 4));
    EXPECT_TRUE(null.intersection(Rect(0, 0, 10, 10)).isNull());
    EXPECT_FALSE(null.intersects(Rect(0, 0, 10, 10)));
}

TEST(Rect, operations_standardise_negative_sizes)
{
    // Width -4 and height -6 from (10, 10) describe the rectangle from (6, 4) to (10, 10);
    // accessors, offset and equality all act on that standardised form.
    Rect flipped(10, 10, -4, -6);
    EXPECT_EQ(flipped.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(flipped.minX(), 6);
    EXPECT_EQ(flipped.maxY(), 10);
    EXPECT_EQ(flipped.width(), 4);
    EXPECT_EQ(flipped.offset(1, 1), Rect(7, 5, 4, 6));
    EXPECT_EQ(flipped, Rect(6, 4, 4, 6));
}

TEST(Rect, inset_offset_union_intersection_and_integral)
{
    struct Case {
        const char* name;
        Rect result;
        Rect expected;
    };
    // Insetting a width of 10 by 6 on each side leaves -2, hence null, while rectangles that only
    // touch meet in a zero-width rectangle rather than null. Integral floors the minimum (0.5,
    // 1.2) to (0, 1) and ceils the maximum (2.6, 5.1) to (3, 6), giving 3 x 5. The edge insets are
    // read as top 5, left 10, bottom 15, right 20.
    const Case cases[] = {
        {"inset shrinks both sides", Rect(0, 0, 10, 20).inset(2, 3), Rect(2, 3, 6, 14)},
        {"negative inset grows", Rect(0, 0, 10, 10).inset(-1, -1), Rect(-1, -1, 12, 12)},
        {"inset past the middle is null", Rect(0, 0, 10, 10).inset(6, 1), Rect::null()},
        {"offset moves", Rect(1, 1, 2, 2).offset(-3, 4), Rect(-2, 5, 2, 2)},
        {"union spans both", Rect(0, 0, 2, 2).unionWith(Rect(5, 5, 1, 1)), Rect(0, 0, 6, 6)},
        {"intersection overlaps", Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)),
         Rect(5, 5, 5, 5)},
        {"touching edges meet in a line", Rect(0, 0, 10, 10).intersection(Rect(10, 0, 5, 5)),
         Rect(10, 0, 0, 5)},
        {"apart is null", Rect(0, 0, 1, 1).intersection(Rect(2, 2, 1, 1)), Rect::null()},
        {"integral grows outwards", Rect(0.5, 1.2, 2.1, 3.9).integral(), Rect(0, 1, 3, 5)},
        {"integral of negative origin", Rect(-0.5, -0.5, 1, 1).integral(), Rect(-1, -1, 2, 2)},
        {"edge insets", Rect(0, 0, 100, 50).insetBy(EdgeInsets{5, 10, 15, 20}),
         Rect(10, 5, 70, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(Rect, containment_is_half_open)
{
    Rect rect(0, 0, 44, 44);
    // Minimum edges are inside and maximum edges outside, so x 43.99 is contained and x 44 is not.
    // A rectangle contains itself, but a null rectangle is never contained.
    EXPECT_TRUE(rect.contains(Point{0, 0}));
    EXPECT_TRUE(rect.contains(Point{43.99, 10}));
    EXPECT_FALSE(rect.contains(Point{44, 10}));
    EXPECT_FALSE(rect.contains(Point{10, 44}));
    EXPECT_FALSE(rect.contains(Point{-0.01, 10}));
    EXPECT_TRUE(rect.contains(Rect(0, 0, 44, 44)));
    EXPECT_TRUE(rect.contains(Rect(10, 10, 5, 5)));
    EXPECT_FALSE(rect.contains(Rect(40, 40, 5, 5)));
    EXPECT_FALSE(rect.contains(Rect::null()));
}

TEST(AffineTransform, rotation_of_a_frame_gives_its_bounding_box)
{
    // A 100 x 50 view turned a quarter turn has a 50 x 100 frame.
    AffineTransform quarter = AffineTransform::makeRotation(std::numbers::pi / 2);
    // Applied to a rectangle, the quarter turn gives the bounding box of its turned corners,
    // swapping 100 x 50 into 50 x 100, and maps (1, 0) to (0, 1); null stays null.
    Rect box = quarter.apply(Rect(0, 0, 100, 50));
    EXPECT_NEAR(box.width(), 50, 1e-9);
    EXPECT_NEAR(box.height(), 100, 1e-9);
    EXPECT_TRUE(quarter.apply(Rect::null()).isNull());
    Point turned = quarter.apply(Point{1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
}

TEST(AffineTransform, translate_scale_and_concat_follow_the_platform_order)
{
    // translate() prepends: the translation acts on the point first, then the scale.
    AffineTransform t = AffineTransform::makeScale(2, 3).translate(10, 20);
    // (1, 1) is first moved by (10, 20) to (11, 21), then scaled by (2, 3) to (22, 63).
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{22, 63}));
    // concat(a, b): a first, then b.
    AffineTransform a = AffineTransform::makeTranslation(5, 0);
    AffineTransform b = AffineTransform::makeScale(2, 2);
    // a then b: (1 + 5) times 2 gives 12; b then a: 1 times 2 plus 5 gives 7.
    EXPECT_EQ(a.concat(b).apply(Point{1, 1}), (Point{12, 2}));
    EXPECT_EQ(b.concat(a).apply(Point{1, 1}), (Point{7, 2}));
    // Applying to a Size uses only the linear part, so the translation drops out and (1, 1)
    // becomes (2, 3).
    EXPECT_EQ(t.apply(Size{1, 1}), (Size{2, 3}));
    AffineTransform inverse = t.inverted();
    Point back = inverse.apply(t.apply(Point{7, -4}));
    EXPECT_NEAR(back.x, 7, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    // A singular transform cannot be inverted and comes back unchanged.
    AffineTransform flat = AffineTransform::makeScale(0, 1);
    EXPECT_EQ(flat.inverted(), flat);
}
