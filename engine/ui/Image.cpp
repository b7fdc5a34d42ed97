#include "engine/ui/Image.h"

#include "engine/math/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(Image)

void Image::Describe(Fields<Image>& f) {
    f.base<Graphic>();
    f.field("type", &Image::type);
    f.field("shape", &Image::shape);
    f.field("fillMethod", &Image::fillMethod);
    f.field("fillOrigin", &Image::fillOrigin);
    f.field("fillAmount", &Image::fillAmount);
    f.field("fillClockwise", &Image::fillClockwise);
}

namespace {

// A point given as fractions of the rectangle (0..1 each way, from the bottom left).
struct Frac {
    float u, v;
};

void PushQuad(std::vector<Frac>& tris, Frac lo, Frac hi) {
    const Frac a{lo.u, lo.v}, b{lo.u, hi.v}, c{hi.u, hi.v}, d{hi.u, lo.v};
    tris.insert(tris.end(), {a, b, c, a, c, d});
}

// Where a ray from the centre at `degrees` leaves the rectangle, as fractions.
Frac RimPoint(float degrees) {
    const float r = degrees * kDeg2Rad;
    const float dx = std::cos(r), dy = std::sin(r);
    const float m = std::max(std::fabs(dx), std::fabs(dy));
    return {0.5f + 0.5f * dx / m, 0.5f + 0.5f * dy / m};
}

// A pie slice of the rectangle: exact along the edges because the rim points include every
// corner the sweep passes.
void PushRadial(std::vector<Frac>& tris, int origin, float amount, bool clockwise) {
    static constexpr float kStart[4] = {-90.0f, 0.0f, 90.0f, 180.0f}; // bottom, right, top, left
    const float start = kStart[((origin % 4) + 4) % 4];
    const float sweep = 360.0f * amount * (clockwise ? -1.0f : 1.0f);
    std::vector<float> angles{start};
    // Corners sit at 45° + k·90°; add those strictly inside the sweep, in sweep order.
    const float lo = std::min(start, start + sweep), hi = std::max(start, start + sweep);
    std::vector<float> corners;
    for (float k = std::floor((lo - 45.0f) / 90.0f); 45.0f + k * 90.0f < hi; k += 1.0f) {
        const float a = 45.0f + k * 90.0f;
        if (a > lo && a < hi) corners.push_back(a);
    }
    if (clockwise) std::reverse(corners.begin(), corners.end());
    angles.insert(angles.end(), corners.begin(), corners.end());
    angles.push_back(start + sweep);
    const Frac centre{0.5f, 0.5f};
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        Frac p = RimPoint(angles[i]), q = RimPoint(angles[i + 1]);
        if (clockwise) std::swap(p, q); // keep counter-clockwise winding
        tris.insert(tris.end(), {centre, p, q});
    }
}

// The inscribed ellipse as a fan of thin triangles, fine enough that the rim strays at most a
// quarter of a pixel from the true curve (at most 48 around, at least 12). The rim points of
// each count are worked out once.
constexpr float kRimTolerancePixels = 0.25f;
constexpr int kMinSegments = 12, kMaxSegments = 48;

int EllipseSegments(float radiusPixels) {
    if (!(radiusPixels > kRimTolerancePixels * 2.0f)) return kMinSegments;
    const float c = 1.0f - kRimTolerancePixels / radiusPixels;
    const float n = std::ceil(kPi / std::acos(c));
    return std::isfinite(n) ? std::clamp(static_cast<int>(n), kMinSegments, kMaxSegments) : kMaxSegments;
}

const std::vector<Frac>& Rim(int segments) {
    thread_local std::vector<Frac> rims[kMaxSegments + 1];
    std::vector<Frac>& rim = rims[segments];
    if (rim.empty())
        for (int i = 0; i <= segments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
            rim.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
    return rim;
}

void PushEllipse(std::vector<Frac>& tris, float radiusPixels) {
    const std::vector<Frac>& rim = Rim(EllipseSegments(radiusPixels));
    const Frac centre{0.5f, 0.5f};
    for (size_t i = 0; i + 1 < rim.size(); ++i) tris.insert(tris.end(), {centre, rim[i], rim[i + 1]});
}

} // namespace

void Image::Emit(UiDrawList& out, const Color& tint) const {
    const RectTransform* placed = GetComponent<RectTransform>();
    if (!placed || !placed->laidOut()) return;
    thread_local std::vector<Frac> tris; // kept between calls: no allocation once grown
    tris.clear();
    const float amount = std::isfinite(fillAmount) ? Clamp01(fillAmount) : 1.0f;
    if (type == ImageType::Simple && shape == ImageShape::Ellipse) {
        const Rect& r = placed->rect();
        PushEllipse(tris, 0.5f * std::max(r.width, r.height) * placed->localToScreen().uniformScale());
    } else if (type == ImageType::Simple || amount >= 1.0f) {
        PushQuad(tris, {0, 0}, {1, 1});
    } else if (amount <= 0.0f) {
        return;
    } else if (fillMethod == FillMethod::Horizontal) {
        if (fillOrigin == 1)
            PushQuad(tris, {1 - amount, 0}, {1, 1});
        else
            PushQuad(tris, {0, 0}, {amount, 1});
    } else if (fillMethod == FillMethod::Vertical) {
        if (fillOrigin == 1)
            PushQuad(tris, {0, 1 - amount}, {1, 1});
        else
            PushQuad(tris, {0, 0}, {1, amount});
    } else {
        PushRadial(tris, fillOrigin, amount, fillClockwise);
    }

    const RectTransform& rt = *placed;
    const Rect& r = rt.rect();
    UiDrawCommand& cmd = out.Add(UiDrawCommand::Kind::Triangles);
    cmd.color = color * tint;
    cmd.source = &sceneObject();
    cmd.texture = texture;
    cmd.positions.reserve(tris.size());
    cmd.uvs.reserve(tris.size());
    for (const Frac& f : tris) {
        cmd.positions.push_back(rt.localToScreen().Apply({r.x + f.u * r.width, r.y + f.v * r.height}));
        cmd.uvs.push_back({f.u, 1.0f - f.v});
    }
}

} // namespace engine
