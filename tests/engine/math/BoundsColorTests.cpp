/*
 * Checks axis-aligned boxes and colour conversions against values worked out by hand. The first
 * box test changes one Bounds step by step, so each expectation builds on the earlier calls; the
 * other box test queries a constant box spanning -1 to 1 on each axis. The colour tests cover byte
 * rounding, blending and round trips through Color32 and HSV.
 */
#include "MathTestUtil.h"

#include <limits>

namespace engine {
namespace {

TEST(Bounds, SizeMinMaxAndEncapsulate) {
    // The arguments are centre and full size, so the extents are half the second vector.
    Bounds b({1, 2, 3}, {2, 4, 6});
    EXPECT_EQ(b.extents, (Vector3{1, 2, 3}));
    EXPECT_EQ(b.min(), (Vector3{0, 0, 0}));
    EXPECT_EQ(b.max(), (Vector3{2, 4, 6}));
    b.Encapsulate(Vector3{-1, 1, 10});
    EXPECT_EQ(b.min(), (Vector3{-1, 0, 0}));
    EXPECT_EQ(b.max(), (Vector3{2, 4, 10}));
    // A NaN coordinate must not spread into the box; the other two coordinates already lie inside
    // it.
    b.Encapsulate(Vector3{0, std::numeric_limits<float>::quiet_NaN(), 0});
    EXPECT_EQ(b.max(), (Vector3{2, 4, 10}));
    // This box spans 4 to 6, so it raises max x and y to 6 while z keeps its larger 10.
    b.Encapsulate(Bounds({5, 5, 5}, {2, 2, 2}));
    EXPECT_EQ(b.max(), (Vector3{6, 6, 10}));
    EXPECT_EQ(b.min(), (Vector3{-1, 0, 0}));
    // Expand adds to the total size, so each face moves by half: min x goes from -1 to -2.
    b.Expand(2.0f);
    EXPECT_EQ(b.min(), (Vector3{-2, -1, -1}));
    b.SetMinMax({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(b.center, (Vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(b.size(), Vector3::one());
}

TEST(Bounds, ClosestPointContainsAndDistance) {
    const Bounds b({0, 0, 0}, {2, 2, 2});
    struct Row {
        Vector3 p, closest;
        bool inside;
    };
    const Row rows[] = {
        {{0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, true},
        {{3, 0, 0}, {1, 0, 0}, false},
        {{0, -4, 0.5f}, {0, -1, 0.5f}, false},
        {{2, 2, 2}, {1, 1, 1}, false},
        {{1, 1, 1}, {1, 1, 1}, true},
        {{-5, 0.2f, -7}, {-1, 0.2f, -1}, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(b.ClosestPoint(r.p), r.closest) << r.p;
        EXPECT_EQ(b.Contains(r.p), r.inside) << r.p;
        EXPECT_NEAR(b.SqrDistance(r.p), (r.p - r.closest).sqrMagnitude(), 1e-5f);
    }
    EXPECT_TRUE(b.Intersects(Bounds({2, 0, 0}, {2, 2, 2}))) << "touching faces";
    // The other box starts at 2.1 - 1 = 1.1, just past this one's face at 1.
    EXPECT_FALSE(b.Intersects(Bounds({2.1f, 0, 0}, {2, 2, 2})));
    EXPECT_TRUE(b.Intersects(Bounds({0, 0, 0}, {0.1f, 0.1f, 0.1f})));

    float d = -1;
    // The ray starts at x = -5 and meets the face at x = -1, a distance of 4.
    EXPECT_TRUE(b.IntersectRay({-5, 0, 0}, {1, 0, 0}, d));
    EXPECT_NEAR(d, 4.0f, 1e-5f);
    EXPECT_FALSE(b.IntersectRay({-5, 2, 0}, {1, 0, 0}, d));
    EXPECT_FALSE(b.IntersectRay({-5, 0, 0}, {-1, 0, 0}, d));
    // A ray starting inside the box counts as a hit at distance 0, not at the exit face.
    EXPECT_TRUE(b.IntersectRay({0, 0, 0}, {0, 1, 0}, d));
    EXPECT_EQ(d, 0.0f);
}

TEST(Color, Color32ConversionRoundsAndClamps) {
    // 0.5 * 255 = 127.5, which rounds up to 128; truncation would give 127.
    EXPECT_EQ(Color32::FromColor({1, 0.5f, 0, 1}), (Color32{255, 128, 0, 255}));
    // Out-of-range channels clamp to 0 or 255 and NaN becomes 0, while 0.2 * 255 gives 51.
    EXPECT_EQ(Color32::FromColor({2, -1, std::numeric_limits<float>::quiet_NaN(), 0.2f}),
              (Color32{255, 0, 0, 51}));
    for (int v : {0, 1, 127, 128, 254, 255}) {
        const Color32 c{uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
        EXPECT_EQ(ToColor32(ToColor(c)), c) << v;
    }
    EXPECT_EQ((Color32{0x12, 0x34, 0x56, 0x78}).rgba(), 0x12345678u);
}

TEST(Color, BlendsGrayscaleAndHsv) {
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 3.0f), Color::white());
    EXPECT_EQ(Color::red() * Color::gray(), (Color{0.5f, 0, 0, 1}));
    EXPECT_NEAR(Color::white().grayscale(), 1.0f, 1e-6f);
    EXPECT_NEAR(Color::green().grayscale(), 0.587f, 1e-6f);
    EXPECT_EQ(Color::clear().a, 0.0f);
    // Yellow and cyan have two channels tied for the maximum, and gray has zero saturation, so its
    // hue carries no information. The round trip must still restore them.
    const Color samples[] = {
        Color::red(), Color::yellow(), Color::cyan(), {0.2f, 0.4f, 0.9f, 1}, Color::gray()};
    for (const Color& c : samples) {
        float h, s, v;
        Color::RGBToHSV(c, h, s, v);
        EXPECT_EQ(Color::HSVToRGB(h, s, v), c) << h << " " << s << " " << v;
    }
    // Hue runs from 0 to 1 rather than in degrees, so a third of the circle is green.
    EXPECT_EQ(Color::HSVToRGB(1.0f / 3.0f, 1, 1), Color::green());
}

} // namespace
} // namespace engine
