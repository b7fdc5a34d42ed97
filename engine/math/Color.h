/*
 * Holds colours as floats for arithmetic and as bytes for compact storage, with conversions both
 * ways. Float operations work on the four channels alike and do not clamp results, so values
 * outside 0..1 survive until ToByte limits them. Byte colours are blended by going through floats
 * and rounding once at the end. The hue conversions are defined at the bottom, after the
 * operators.
 */
#pragma once
// Linear RGBA colour in floats (usually 0..1) and its 8-bit packed twin.
#include "engine/math/MathUtil.h"

#include <cmath>
#include <cstdint>

namespace engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 1, 0, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color grey() { return gray(); }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    /// Perceived brightness (Rec. 601 weights).
    float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    float maxColorComponent() const { return std::fmax(r, std::fmax(g, b)); }

    // An index other than 0, 1 or 2 selects alpha, including negative and too large ones.
    float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
    float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

    static Color LerpUnclamped(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static Color Lerp(const Color& x, const Color& y, float t) { return LerpUnclamped(x, y, Clamp01(t)); }

    /// Hue, saturation and value each 0..1 (hue wraps) to an opaque colour.
    static Color HSVToRGB(float h, float s, float v);
    /// Opaque-colour hue, saturation and value, each 0..1.
    static void RGBToHSV(const Color& c, float& h, float& s, float& v);
};

// Alpha is added as well, so two opaque colours sum to alpha 2; subtracting them leaves alpha 0.
inline Color operator+(const Color& x, const Color& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Color operator-(const Color& x, const Color& y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
/// Component-wise product (tinting).
inline Color operator*(const Color& x, const Color& y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
// Scaling includes alpha: an opaque colour times 0.5 becomes half transparent.
inline Color operator*(const Color& x, float s) {
    return {x.r * s, x.g * s, x.b * s, x.a * s};
}
inline Color operator*(float s, const Color& x) {
    return x * s;
}
inline Color operator/(const Color& x, float s) {
    return {x.r / s, x.g / s, x.b / s, x.a / s};
}
/// Approximate: squared difference below 1e-10 over all four channels.
inline bool operator==(const Color& x, const Color& y) {
    const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
    // One channel may differ by just under 0.00001. Neighbouring byte levels are about 0.0039
    // apart, so they stay distinct. Closeness does not chain from colour to colour, which makes
    // this unsuitable for hashing or ordering, and a NaN channel equals nothing, itself included.
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
inline bool operator!=(const Color& x, const Color& y) {
    return !(x == y);
}

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;

    /// Each channel clamped to 0..1 and rounded to the nearest of 0..255 (NaN gives 0).
    static uint8_t ToByte(float v) {
        // Written as a negated test so that NaN, which fails every comparison, leaves here instead
        // of reaching the integer cast.
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
        return static_cast<uint8_t>(v * 255.0f + 0.5f);
    }
    static Color32 FromColor(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    /// Packed as 0xRRGGBBAA.
    uint32_t rgba() const {
        // Widening comes before the shift because a uint8_t promotes to signed int, where 128 or
        // more shifted by 24 would reach the sign bit. Bytes 255, 128, 0, 255 give 0xFF8000FF.
        return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
    }

    static Color32 Lerp(const Color32& x, const Color32& y, float t) {
        return FromColor(Color::Lerp(x.ToColor(), y.ToColor(), t));
    }
};

inline bool operator==(const Color32& x, const Color32& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(const Color32& x, const Color32& y) {
    return !(x == y);
}

inline Color ToColor(const Color32& c) {
    return c.ToColor();
}
inline Color32 ToColor32(const Color& c) {
    return Color32::FromColor(c);
}

// Splits the hue circle into six sectors; in each, one channel holds v, one holds p and the third
// ramps by f. Hue 0.5 with s = v = 1 gives sector 3, p = 0, q = 1, so cyan (0, 1, 1). v is not
// clamped, so values above 1 pass through.
inline Color Color::HSVToRGB(float h, float s, float v) {
    h = Repeat(h, 1.0f) * 6.0f;
    s = Clamp01(s);
    // Repeat may return its upper end, making h exactly 6; the remainder folds that back to sector
    // 0.
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
    case 0:
        return {v, t, p, 1};
    case 1:
        return {q, v, p, 1};
    case 2:
        return {p, v, t, 1};
    case 3:
        return {p, q, v, 1};
    case 4:
        return {t, p, v, 1};
    default:
        return {v, p, q, 1};
    }
}

inline void Color::RGBToHSV(const Color& c, float& h, float& s, float& v) {
    const float mx = std::fmax(c.r, std::fmax(c.g, c.b));
    const float mn = std::fmin(c.r, std::fmin(c.g, c.b));
    const float d = mx - mn;
    v = mx;
    s = mx > 0.0f ? d / mx : 0.0f;
    // Greys have no hue, and returning here also avoids dividing by a zero d.
    if (d <= 0.0f) {
        h = 0.0f;
        return;
    }
    float hh;
    // Exact comparison works because mx is a copy of one channel. Ties agree: yellow gives 1 by
    // the red or the green formula.
    if (mx == c.r)
        hh = (c.g - c.b) / d;
    else if (mx == c.g)
        hh = 2.0f + (c.b - c.r) / d;
    else
        hh = 4.0f + (c.r - c.g) / d;
    // Reds leaning to blue come out negative and wrap: (1, 0, 0.5) gives -0.5 / 6, stored as about
    // 0.917.
    h = Repeat(hh / 6.0f, 1.0f);
    if (h >= 1.0f) h = 0.0f;
}

} // namespace engine
