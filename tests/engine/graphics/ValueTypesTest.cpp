/*
 * Checks the small value types of the graphics code: packed colours, rectangle intersection, 2D
 * vector helpers and the order in which Matrix3x3 composes operations. It also checks when
 * ImageTransform keeps its simple translate, rotate, translate form and when it falls back to a
 * full matrix.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/Color.h"
#include "engine/graphics/ImageTransform.h"
#include "engine/graphics/KivoVector2.h"
#include "engine/graphics/Matrix3x3.h"
#include "engine/graphics/TRect.h"

using namespace Kivo;

TEST(ColorTest, PackedValuesAndToInt)
{
    // A packed value whose top byte is zero reads as opaque, while any non-zero top byte, even
    // 0x01, is taken as the alpha.
    EXPECT_EQ(Color(0x00123456u), Color(0x12, 0x34, 0x56, 255));
    EXPECT_EQ(Color(0x80123456u).mAlpha, 128);
    EXPECT_EQ(Color(0x01000000u), Color(0, 0, 0, 1));
    EXPECT_EQ(Color(255, 0, 0, 255).ToInt(), 0xFFFF0000u);
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color::Opaque(Color(1, 2, 3, 4)), Color(1, 2, 3, 255));
    EXPECT_NE(Color::White, Color::Black);
}

TEST(RectTest, IntersectionTouchingAndDisjoint)
{
    // Rectangles that only touch give a zero-width rectangle at the shared edge, but disjoint ones
    // give an all-zero rectangle.
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersection(Rect(10, 0, 5, 10)), Rect(10, 0, 0, 10));
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersection(Rect(11, 0, 5, 10)), Rect(0, 0, 0, 0));
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersection(Rect(2, 3, 4, 20)), Rect(2, 3, 4, 7));
    EXPECT_EQ(DRect(0, 0, 1.5, 1).Intersection(DRect(1, 0, 1, 1)), DRect(1, 0, 0.5, 1));
}

TEST(VectorTest, Normalize)
{
    // Normalizing a zero vector gives zero back instead of dividing by a zero length.
    KivoVector2 z = KivoVector2(0, 0).Normalize();
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
    KivoVector2 n = KivoVector2(3, 4).Normalize();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    EXPECT_FLOAT_EQ(KivoVector2(1, 2).Dot(KivoVector2(3, 4)), 11);
    // Perp puts -y into x: (1, 2) gives x = -2.
    EXPECT_EQ(KivoVector2(1, 2).Perp().x, -2);
}

TEST(MatrixTest, OperationsApplyAfterExistingOnes)
{
    Matrix3x3 m;
    m.Scale(2, 3);
    m.Translate(5, 7); // scale first, then translate
    KivoVector2 p = m.TransformPoint(KivoVector2(1, 1));
    // (1, 1) scaled by (2, 3) is (2, 3), and moving it by (5, 7) gives (7, 10).
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 10);
    Matrix3x3 r;
    r.Rotate(float(M_PI / 2));
    KivoVector2 q = r.TransformPoint(KivoVector2(1, 0));
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, -1, 1e-6); // positive angles turn counter-clockwise on a y-down screen
}

TEST(ImageTransformTest, SimpleFormAndMatrixFallback)
{
    float a = 0.3f;
    ImageTransform t;
    t.Translate(5, 0);
    t.Rotate(a);
    t.Translate(7, 0);
    EXPECT_FALSE(t.mMatrixMode);
    EXPECT_EQ(t.mPreTransX, 5);
    EXPECT_EQ(t.mPostTransX, 7);
    // The pre-translation is rotated by the angle and the post-translation is added unrotated, so
    // the origin lands at 7 + 5 cos a across and -5 sin a down.
    KivoVector2 p = t.GetMatrix().TransformPoint(KivoVector2(0, 0));
    EXPECT_NEAR(p.x, 7 + 5 * std::cos(a), 1e-5);
    EXPECT_NEAR(p.y, -5 * std::sin(a), 1e-5);

    ImageTransform s;
    s.Translate(5, 0);
    s.Scale(2, 2);
    EXPECT_TRUE(s.mMatrixMode);
    KivoVector2 q = s.GetMatrix().TransformPoint(KivoVector2(0, 0));
    // A scale after a translation scales the translation too, moving the origin by 10 rather than
    // 5, which the simple form cannot hold.
    EXPECT_FLOAT_EQ(q.x, 10);
    EXPECT_FLOAT_EQ(q.y, 0);
}

TEST(ImageTransformTest, MirrorAndScaleCases)
{
    struct Case {
        float sx1, sy1;
        bool second;
        float sx2, sy2;
        bool matrix;
    } cases[] = {
        {-1, 1, false, 0, 0, false},   {-1, 1, true, -1, 1, true}, {-2, 1, false, 0, 0, true},
        {0.5f, 2, false, 0, 0, false}, {1, -1, false, 0, 0, true},
    };
    // Per the cases, a single flip of x by exactly -1 or a positive scale stays simple; flipping
    // twice, scaling x by -2 or flipping y needs the matrix.
    for (const Case& c : cases) {
        ImageTransform t;
        t.Scale(c.sx1, c.sy1);
        if (c.second)
            t.Scale(c.sx2, c.sy2);
        EXPECT_EQ(t.mMatrixMode, c.matrix) << c.sx1 << "," << c.sy1;
    }
    ImageTransform t;
    t.Scale(2, 2);
    t.Rotate(0.5f);
    EXPECT_TRUE(t.mMatrixMode);
    Matrix3x3 expect;
    expect.Scale(2, 2);
    expect.Rotate(0.5f);
    // Once in matrix mode, the transform must match a Matrix3x3 built with the same operations in
    // the same order.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(t.GetMatrix().m[r][c], expect.m[r][c]);
}
