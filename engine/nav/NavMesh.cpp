/*
 * Turns triangles and solid boxes into a tiled Detour navigation mesh by way of Recast, then
 * answers nearest-point and path queries on it. Build checks its input, sorts the geometry into
 * tiles, lets worker threads run the Recast stages for each tile, and joins the results on the
 * calling thread before it creates the query object. Queries fail or return nothing until a Build
 * has succeeded, and each new Build discards the previous mesh first. Path searches share the node
 * pool of one query object, so they must not run at the same time on one NavMesh.
 */
#include "engine/nav/NavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace engine {

namespace {

constexpr unsigned char kWalkableArea = RC_WALKABLE_AREA;
// Written to walkable polygons in Build and required by the filter set in the constructor; the two
// uses must agree or queries find nothing.
constexpr unsigned short kWalkFlag = 1;
// Detour accepts at most six vertices per polygon, so a larger value would make tile creation
// fail.
constexpr int kMaxVertsPerPoly = 6;
// Limits how many nodes one path search can hold. A search that runs out returns the best route
// found so far.
constexpr int kQueryNodes = 4096;

/// Recast stage objects of one tile, freed on scope exit.
struct TileWork {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // The free functions accept null, so a tile abandoned at any stage releases just what it had
    // allocated.
    ~TileWork() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(contours);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

/// Triangles binned by the tiles their horizontal bounds overlap, so each tile rasterises only
/// its own.
struct TileBins {
    // Lists are stored row by row at z * tilesX + x: with tilesX = 4, tile (1, 2) is entry 9. The
    // workers in Build reverse this with % and /.
    int tilesX = 0, tilesZ = 0;
    std::vector<std::vector<int>> triangles; ///< per tile, triangle indices
    std::vector<std::vector<int>> boxes;     ///< per tile, solid box indices
};

// Returns false in every case so that a caller can report and leave in one statement; error may be
// null.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

} // namespace

// Reports the first broken rule only; why may be null. Build relies on these limits when it
// divides by the cell sizes and converts the quotients to int.
bool NavMeshBuildSettings::Valid(std::string* why) const {
    auto bad = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    // The explicit finite tests matter because NaN compares false with everything and would slip
    // through a plain v < 0 check.
    auto positive = [](float v) { return std::isfinite(v) && v > 0; };
    if (!positive(cellSize) || cellSize < 0.05f) return bad("cellSize must be at least 0.05 m");
    if (!positive(cellHeight) || cellHeight < 0.01f) return bad("cellHeight must be at least 0.01 m");
    if (!std::isfinite(agentRadius) || agentRadius < 0) return bad("agentRadius must be 0 or more");
    if (!positive(agentHeight)) return bad("agentHeight must be positive");
    if (!std::isfinite(agentMaxClimb) || agentMaxClimb < 0) return bad("agentMaxClimb must be 0 or more");
    if (!std::isfinite(agentMaxSlope) || agentMaxSlope < 0 || agentMaxSlope >= 90)
        return bad("agentMaxSlope must be in 0..90 degrees");
    if (tileSize < 16 || tileSize > 1024) return bad("tileSize must be 16..1024 cells");
    if (!std::isfinite(maxEdgeLength) || maxEdgeLength < 0) return bad("maxEdgeLength must be 0 or more");
    if (!std::isfinite(maxSimplificationError) || maxSimplificationError < 0)
        return bad("maxSimplificationError must be 0 or more");
    return true;
}

// Vertices are not shared between triangles: with 6 stored already, the new indices are 6, 7 and
// 8. The order a, b, c is kept, and Recast derives the facing of the surface from it.
void NavMeshGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    triangles.push_back(base);
    triangles.push_back(base + 1);
    triangles.push_back(base + 2);
}

// Axis lengths are discarded by the normalisation, so any scale must already be in half. Negative
// half sizes are made positive, which the inside test in RasterizeSolid needs. A box with a
// non-finite value is dropped silently.
void NavMeshGeometry::AddBox(const Vector3& center, const Vector3 (&axes)[3], const Vector3& half) {
    Solid box{center,
              {axes[0].normalized(), axes[1].normalized(), axes[2].normalized()},
              {std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)}};
    if (IsFinite(box.center) && IsFinite(box.half) && IsFinite(box.axes[0]) && IsFinite(box.axes[1]) &&
        IsFinite(box.axes[2]))
        boxes.push_back(box);
}

namespace {

/// World bounds of a solid box.
Bounds SolidBounds(const NavMeshGeometry::Solid& b) {
    Vector3 e{};
    for (int i = 0; i < 3; ++i) {
        // Each axis adds its absolute reach. A box with halves of 1, turned 45 degrees about y,
        // reaches 0.707 + 0.707 = 1.414 along x.
        const Vector3 a = b.axes[i] * b.half[i];
        e += Vector3{std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
    }
    return Bounds(b.center, e * 2.0f);
}

/// Fills the heightfield's columns inside a solid box: for each cell centre, the vertical line's
/// stretch inside the box becomes one span, walkable when the face it leaves through at the top is
/// no steeper than the slope limit.
void RasterizeSolid(rcContext& ctx, rcHeightfield& hf, const NavMeshGeometry::Solid& box, float cosSlope,
                    int mergeThreshold) {
    const Bounds bb = SolidBounds(box);
    const float cs = hf.cs, ch = hf.ch;
    // Range of cells under the box, cut to this tile. With 0.5 m cells, a box starting 1.3 m past
    // bmin begins in cell 2. A box wholly to one side gives x0 > x1 or z0 > z1 and is rejected
    // below.
    const int x0 = std::max(0, static_cast<int>(std::floor((bb.min().x - hf.bmin[0]) / cs)));
    const int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((bb.max().x - hf.bmin[0]) / cs)));
    const int z0 = std::max(0, static_cast<int>(std::floor((bb.min().z - hf.bmin[2]) / cs)));
    const int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((bb.max().z - hf.bmin[2]) / cs)));
    if (x0 > x1 || z0 > z1 || bb.max().y < hf.bmin[1] || bb.min().y > hf.bmax[1]) return;
    for (int z = z0; z <= z1; ++z) {
        const float dz = hf.bmin[2] + (static_cast<float>(z) + 0.5f) * cs - box.center.z;
        for (int x = x0; x <= x1; ++x) {
            const float dx = hf.bmin[0] + (static_cast<float>(x) + 0.5f) * cs - box.center.x;
            // lo and hi are heights relative to the box centre. Each axis narrows them to the part
            // of the vertical line between its two faces, and what is left after all three axes
            // lies inside the box.
            float lo = -1e30f, hi = 1e30f;
            int top = -1;
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                const Vector3& u = box.axes[i];
                const float flat = u.x * dx + u.z * dz;
                // The line runs parallel to this pair of faces, so it is between them at every
                // height or at none. Dividing by u.y would blow up here.
                if (std::fabs(u.y) < 1e-6f) {
                    inside = std::fabs(flat) <= box.half[i];
                    continue;
                }
                // Solves |flat + u.y * h| <= half for h. With u = (0.6, 0.8, 0), dx = 1 and half =
                // 1, flat is 0.6 and h runs from -2 to 0.5. A negative u.y reverses the ends,
                // hence the swap.
                float a = (-box.half[i] - flat) / u.y, b = (box.half[i] - flat) / u.y;
                if (a > b) std::swap(a, b);
                lo = std::max(lo, a);
                // The axis giving the lowest upper limit owns the face through which the line
                // leaves the box, and that face decides the slope.
                if (b < hi) hi = b, top = i;
                inside = lo <= hi;
            }
            // top stays -1 when no axis limited the height, and then there is no top face to
            // judge.
            if (!inside || top < 0) continue;
            const float yLo = box.center.y + lo, yHi = box.center.y + hi;
            if (yHi < hf.bmin[1] || yLo > hf.bmax[1]) continue;
            // The bottom rounds down and the top up, so the span covers the whole stretch: with ch
            // = 0.25, heights 0.6 to 1.1 become cells 2 to 5. A very thin box still gets one cell.
            // Capping smin one below the maximum keeps the lower bound of the second clamp from
            // exceeding its upper bound.
            const int smin =
                std::clamp(static_cast<int>(std::floor((yLo - hf.bmin[1]) / ch)), 0, RC_SPAN_MAX_HEIGHT - 1);
            const int smax = std::clamp(static_cast<int>(std::ceil((yHi - hf.bmin[1]) / ch)), smin + 1,
                                        RC_SPAN_MAX_HEIGHT);
            // For a unit axis, |y| is the cosine of the face's slope: a 30 degree face gives 0.866
            // and passes a 45 degree limit of 0.707. The absolute value is needed because either
            // face of the pair can be on top.
            const unsigned char area =
                std::fabs(box.axes[top].y) >= cosSlope ? RC_WALKABLE_AREA : RC_NULL_AREA;
            // Recast merges spans that overlap in a column. When their tops differ by no more than
            // mergeThreshold cells, the walkable mark survives the merge.
            rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax),
                      area, mergeThreshold);
        }
    }
}

} // namespace

NavMesh::NavMesh() : filter_(std::make_unique<dtQueryFilter>()) {
    // A polygon needs at least one included flag to pass, so those left with flags 0 are ignored
    // by every query using this filter.
    filter_->setIncludeFlags(kWalkFlag);
    filter_->setExcludeFlags(0);
}

NavMesh::~NavMesh() {
    Clear();
}

// The query goes first because it refers to the mesh. Freeing the mesh also frees the tile data it
// took over in Build. Null pointers are accepted, so this works on a half-built or empty object.
// Settings, bounds and build time keep their last values.
void NavMesh::Clear() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
    query_ = nullptr;
    mesh_ = nullptr;
    tiles_ = polygons_ = 0;
}

// Half extents of the usual search box. Radius 0.5, height 2 and cell size 0.3 give (1, 4, 1).
// With radius 0 the cell size takes over, so the box never shrinks to a line.
Vector3 NavMesh::agentExtents() const {
    const float r = std::max(settings_.agentRadius, settings_.cellSize) * 2.0f;
    return {r, settings_.agentHeight * 2.0f, r};
}

// A failed build leaves no mesh, since the old one is freed up front and later failures call
// Clear. The geometry is read by several threads and must not change during the call. error may be
// null.
bool NavMesh::Build(const NavMeshGeometry& geometry, const NavMeshBuildSettings& s, const Bounds& limit,
                    std::string* error) {
    const auto started = std::chrono::steady_clock::now();
    Clear();
    settings_ = s;
    std::string why;
    if (!s.Valid(&why)) return Fail(error, "navigation mesh settings: " + why);

    // Bounds of the geometry, cut to the limit when one is given.
    const size_t nv = geometry.vertices.size();
    const int nt = static_cast<int>(geometry.triangleCount());
    // Checked once here because the binning below and Recast index the vertex array without tests.
    for (int i : geometry.triangles)
        if (i < 0 || static_cast<size_t>(i) >= nv)
            return Fail(error, "navigation mesh: a triangle index is out of range");
    Bounds all;
    bool any = false;
    for (const Vector3& v : geometry.vertices) {
        if (!IsFinite(v)) return Fail(error, "navigation mesh: a vertex is not finite");
        // The first vertex starts the bounds, so nothing from the default-constructed value gets
        // in.
        if (!any)
            all = Bounds(v, Vector3::zero()), any = true;
        else
            all.Encapsulate(v);
    }
    for (const NavMeshGeometry::Solid& b : geometry.boxes) {
        const Bounds bb = SolidBounds(b);
        if (!any)
            all = bb, any = true;
        else
            all.Encapsulate(bb);
    }
    if (!any || geometry.empty()) return Fail(error, "navigation mesh: no geometry to build from");
    const Vector3 ls = limit.size();
    // A limit with a zero or negative size on any axis counts as no limit.
    if (ls.x > 0 && ls.y > 0 && ls.z > 0) {
        const Vector3 mn = Vector3::Max(all.min(), limit.min()), mx = Vector3::Min(all.max(), limit.max());
        // Height may be zero, since flat ground has none, but x and z must span an area.
        if (mn.x >= mx.x || mn.z >= mx.z || mn.y > mx.y)
            return Fail(error, "navigation mesh: no geometry inside the bounds");
        all.SetMinMax(mn, mx);
    }
    // Room above the highest surface for the agent's height.
    {
        Vector3 mx = all.max();
        mx.y += s.agentHeight;
        all.SetMinMax(all.min(), mx);
    }
    bounds_ = all;

    const float cs = s.cellSize;
    const float tileWorld = cs * static_cast<float>(s.tileSize);
    const Vector3 bmin = all.min(), bmax = all.max();
    TileBins bins;
    // Rounded up so the last, partly filled tile is included: 50 m at 19.2 m per tile gives 3. The
    // minimum of 1 covers geometry with no extent on an axis.
    bins.tilesX = std::max(1, static_cast<int>(std::ceil((bmax.x - bmin.x) / tileWorld)));
    bins.tilesZ = std::max(1, static_cast<int>(std::ceil((bmax.z - bmin.z) / tileWorld)));
    // Multiplied as long long because the product could overflow an int. The limit matches the 20
    // tile bits allowed below.
    if (static_cast<long long>(bins.tilesX) * bins.tilesZ > (1 << 20))
        return Fail(error,
                    "navigation mesh: the area needs more than 2^20 tiles (raise cellSize or tileSize)");

    // Recast's tile border: enough cells for the erosion by the agent radius and the filters.
    const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs));
    const int borderSize = walkableRadius + 3;
    const float borderWorld = static_cast<float>(borderSize) * cs;

    bins.triangles.assign(static_cast<size_t>(bins.tilesX) * bins.tilesZ, {});
    bins.boxes.assign(static_cast<size_t>(bins.tilesX) * bins.tilesZ, {});
    // Calls add for each tile touched by a rectangle. Clamping sends whatever overhangs the bounds
    // to the outermost tiles, so callers must first reject items that lie wholly outside.
    auto binArea = [&](float minX, float maxX, float minZ, float maxZ, auto&& add) {
        const int x0 =
            std::clamp(static_cast<int>(std::floor((minX - bmin.x) / tileWorld)), 0, bins.tilesX - 1);
        const int x1 =
            std::clamp(static_cast<int>(std::floor((maxX - bmin.x) / tileWorld)), 0, bins.tilesX - 1);
        const int z0 =
            std::clamp(static_cast<int>(std::floor((minZ - bmin.z) / tileWorld)), 0, bins.tilesZ - 1);
        const int z1 =
            std::clamp(static_cast<int>(std::floor((maxZ - bmin.z) / tileWorld)), 0, bins.tilesZ - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) add(static_cast<size_t>(z) * bins.tilesX + x);
    };
    for (size_t i = 0; i < geometry.boxes.size(); ++i) {
        const Bounds bb = SolidBounds(geometry.boxes[i]);
        if (bb.max().x + borderWorld < bmin.x || bb.min().x - borderWorld > bmax.x ||
            bb.max().z + borderWorld < bmin.z || bb.min().z - borderWorld > bmax.z || bb.min().y > bmax.y)
            continue;
        // Widened by the border so that a box near a seam also reaches the next tile: with 19.2 m
        // tiles and a 1.5 m border, a box starting at 20 m counts from 18.5 m and enters tile 0
        // too.
        binArea(bb.min().x - borderWorld, bb.max().x + borderWorld, bb.min().z - borderWorld,
                bb.max().z + borderWorld,
                [&](size_t tile) { bins.boxes[tile].push_back(static_cast<int>(i)); });
    }
    // Geometry made of boxes alone has no vertices; one dummy entry keeps the buffer non-empty for
    // the Recast calls.
    std::vector<float> verts(std::max<size_t>(nv, 1) * 3);
    for (size_t i = 0; i < nv; ++i) ToRecast(geometry.vertices[i], &verts[i * 3]);
    for (int t = 0; t < nt; ++t) {
        const float* a = &verts[geometry.triangles[t * 3] * 3];
        const float* b = &verts[geometry.triangles[t * 3 + 1] * 3];
        const float* c = &verts[geometry.triangles[t * 3 + 2] * 3];
        const float minX = std::min({a[0], b[0], c[0]}) - borderWorld,
                    maxX = std::max({a[0], b[0], c[0]}) + borderWorld;
        const float minZ = std::min({a[2], b[2], c[2]}) - borderWorld,
                    maxZ = std::max({a[2], b[2], c[2]}) + borderWorld;
        const float minY = std::min({a[1], b[1], c[1]}), maxY = std::max({a[1], b[1], c[1]});
        // Skips triangles cut away by the limit, which clamping would otherwise push into edge
        // tiles.
        if (maxX < bmin.x || minX > bmax.x || maxZ < bmin.z || minZ > bmax.z ||
            maxY < bmin.y - s.agentHeight || minY > bmax.y)
            continue;
        const int x0 =
            std::clamp(static_cast<int>(std::floor((minX - bmin.x) / tileWorld)), 0, bins.tilesX - 1);
        const int x1 =
            std::clamp(static_cast<int>(std::floor((maxX - bmin.x) / tileWorld)), 0, bins.tilesX - 1);
        const int z0 =
            std::clamp(static_cast<int>(std::floor((minZ - bmin.z) / tileWorld)), 0, bins.tilesZ - 1);
        const int z1 =
            std::clamp(static_cast<int>(std::floor((maxZ - bmin.z) / tileWorld)), 0, bins.tilesZ - 1);
        // Uses the bounding rectangle, so a tile may list a triangle that misses it; rasterising
        // clips it away.
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                bins.triangles[static_cast<size_t>(z) * bins.tilesX + x].push_back(t);
    }

    // The Detour mesh: one tile per grid square.
    mesh_ = dtAllocNavMesh();
    dtNavMeshParams params{};
    // Detour's tile grid starts at the same corner as the binning, so tile numbers mean the same
    // square in both.
    ToRecast(bmin, params.orig);
    params.tileWidth = tileWorld;
    params.tileHeight = tileWorld;
    // Detour packs salt, tile and polygon numbers into a 32-bit reference and refuses fewer than
    // 10 salt bits, so tiles and polygons share 22. A grid of 100 tiles takes 7 bits, leaving 15:
    // 128 tile slots with up to 32768 polygons each.
    int tileBits = 1;
    while ((1 << tileBits) < bins.tilesX * bins.tilesZ) ++tileBits;
    tileBits = std::min(tileBits, 20);
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << (22 - tileBits);
    if (!mesh_ || dtStatusFailed(mesh_->init(&params))) {
        Clear();
        return Fail(error, "navigation mesh: Detour could not set up the tiled mesh");
    }

    // The slope test for boxes; triangles get the same limit through walkableSlopeAngle.
    const float cosSlope = std::cos(s.agentMaxSlope * kDeg2Rad);
    rcConfig cfg{};
    cfg.cs = cs;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Height rounds up and climb rounds down, so both err on the strict side. With 0.25 m cells, a
    // height of 1.8 m becomes 8 cells and a climb of 0.4 m becomes 1.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = walkableRadius;
    // Zero turns off the splitting of long border edges.
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    // Measured in cells: at 0.3 m, isolated regions under 64 cells, or 5.76 m², are dropped.
    // Regions touching the tile border are spared, as they may continue next door.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = borderSize;
    // Border on both sides: 64 cells with a border of 5 make a 74-cell grid.
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cs * 6.0f;
    cfg.detailSampleMaxError = s.cellHeight * 1.0f;

    // Tiles are independent until they join the Detour mesh: workers build them, this thread adds
    // them in tile order, so the result does not depend on the number of workers.
    struct Built {
        unsigned char* data = nullptr;
        int size = 0;
        int polygons = 0;
        std::string failure; ///< a stage that must not fail (memory, rasterising)
    };
    const int tileTotal = bins.tilesX * bins.tilesZ;
    std::vector<Built> built(static_cast<size_t>(tileTotal));
    // Hands out tile numbers; the atomic increment ensures that no two workers get the same one.
    std::atomic<int> next{0};
    auto work = [&] {
        // Context and scratch buffers are per worker; the vectors keep their capacity from tile to
        // tile.
        rcContext ctx(false);
        std::vector<unsigned char> areas;
        std::vector<int> tris;
        for (int index = next++; index < tileTotal; index = next++) {
            const int tx = index % bins.tilesX, tz = index / bins.tilesX;
            const std::vector<int>& mine = bins.triangles[static_cast<size_t>(index)];
            const std::vector<int>& solids = bins.boxes[static_cast<size_t>(index)];
            // The slot keeps its null data, which the join loop skips.
            if (mine.empty() && solids.empty()) continue;
            Built& out = built[static_cast<size_t>(index)];
            rcConfig c = cfg;
            // The tile's square widened by the border on each side. Every tile uses the full
            // height range, so heights are quantised from the same base.
            c.bmin[0] = bmin.x + tx * tileWorld - borderWorld;
            c.bmin[1] = bmin.y;
            c.bmin[2] = bmin.z + tz * tileWorld - borderWorld;
            c.bmax[0] = bmin.x + (tx + 1) * tileWorld + borderWorld;
            c.bmax[1] = bmax.y;
            c.bmax[2] = bmin.z + (tz + 1) * tileWorld + borderWorld;

            // Declared inside the loop, so each continue below releases the tile's Recast objects.
            TileWork w;
            w.solid = rcAllocHeightfield();
            if (!w.solid ||
                !rcCreateHeightfield(&ctx, *w.solid, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch)) {
                out.failure = "out of memory for a tile's heightfield";
                continue;
            }
            tris.clear();
            for (int t : mine)
                for (int k = 0; k < 3; ++k) tris.push_back(geometry.triangles[t * 3 + k]);
            const int count = static_cast<int>(mine.size());
            // Must be zeroed for each tile: the marking call sets walkable triangles only and
            // leaves the rest as they were.
            areas.assign(static_cast<size_t>(count), 0);
            rcMarkWalkableTriangles(&ctx, c.walkableSlopeAngle, verts.data(), static_cast<int>(nv),
                                    tris.data(), count, areas.data());
            if (count > 0 && !rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(nv), tris.data(),
                                                   areas.data(), count, *w.solid, c.walkableClimb)) {
                out.failure = "rasterising a tile failed";
                continue;
            }
            // Boxes join the same heightfield before filtering, so headroom and ledges are judged
            // against both kinds of geometry.
            for (int b : solids)
                RasterizeSolid(ctx, *w.solid, geometry.boxes[static_cast<size_t>(b)], cosSlope,
                               c.walkableClimb);
            // The order matters. This filter can make a low obstacle walkable when it is within
            // climbing height of the walkable surface below; the next two only take the mark away,
            // for ledges and for places with too little headroom.
            rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *w.solid);
            rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *w.solid);
            rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *w.solid);

            w.chf = rcAllocCompactHeightfield();
            if (!w.chf ||
                !rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *w.solid, *w.chf)) {
                out.failure = "building a tile's compact heightfield failed";
                continue;
            }
            // From here a failing stage means the tile has nothing walkable: it is left out.
            if (w.chf->spanCount == 0) continue;
            // Pulls the walkable area back from its edges by the agent radius, so a path can treat
            // the agent as a point.
            if (!rcErodeWalkableArea(&ctx, c.walkableRadius, *w.chf)) continue;
            // Monotone partitioning: fast and enough for open ground and ramps (agents smooth their
            // paths along the polygons anyway).
            if (!rcBuildRegionsMonotone(&ctx, *w.chf, c.borderSize, c.minRegionArea, c.mergeRegionArea))
                continue;
            w.contours = rcAllocContourSet();
            if (!w.contours ||
                !rcBuildContours(&ctx, *w.chf, c.maxSimplificationError, c.maxEdgeLen, *w.contours))
                continue;
            if (w.contours->nconts == 0) continue;
            w.pmesh = rcAllocPolyMesh();
            if (!w.pmesh || !rcBuildPolyMesh(&ctx, *w.contours, c.maxVertsPerPoly, *w.pmesh)) continue;
            w.dmesh = rcAllocPolyMeshDetail();
            if (!w.dmesh || !rcBuildPolyMeshDetail(&ctx, *w.pmesh, *w.chf, c.detailSampleDist,
                                                   c.detailSampleMaxError, *w.dmesh))
                continue;
            if (w.pmesh->npolys == 0) continue;
            // Recast leaves the flags at zero, and the query filter would then reject every
            // polygon.
            for (int i = 0; i < w.pmesh->npolys; ++i)
                w.pmesh->flags[i] = w.pmesh->areas[i] == kWalkableArea ? kWalkFlag : 0;

            dtNavMeshCreateParams p{};
            p.verts = w.pmesh->verts;
            p.vertCount = w.pmesh->nverts;
            p.polys = w.pmesh->polys;
            p.polyAreas = w.pmesh->areas;
            p.polyFlags = w.pmesh->flags;
            p.polyCount = w.pmesh->npolys;
            p.nvp = w.pmesh->nvp;
            p.detailMeshes = w.dmesh->meshes;
            p.detailVerts = w.dmesh->verts;
            p.detailVertsCount = w.dmesh->nverts;
            p.detailTris = w.dmesh->tris;
            p.detailTriCount = w.dmesh->ntris;
            // These three are in world units, unlike the cell counts passed to Recast.
            p.walkableHeight = s.agentHeight;
            p.walkableRadius = s.agentRadius;
            p.walkableClimb = s.agentMaxClimb;
            p.tileX = tx;
            // Detour calls its second grid axis y; here it is the world z axis.
            p.tileY = tz;
            p.tileLayer = 0;
            // The polygon mesh's own bounds are used because Recast has already taken the border
            // off them, while c.bmin and c.bmax still include it.
            std::memcpy(p.bmin, w.pmesh->bmin, sizeof p.bmin);
            std::memcpy(p.bmax, w.pmesh->bmax, sizeof p.bmax);
            p.cs = c.cs;
            p.ch = c.ch;
            p.buildBvTree = true;
            if (!dtCreateNavMeshData(&p, &out.data, &out.size)) continue; // too many vertices for one tile
            out.polygons = w.pmesh->npolys;
        }
    };
    // hardware_concurrency may return 0, which the clamp turns into 1. There are at most 8 workers
    // and never more than tiles.
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   std::min(8, std::max(1, tileTotal)));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker as well.
    for (int i = 1; i < workers; ++i) pool.emplace_back(work);
    work();
    // The slots may be read only after every worker has finished.
    for (std::thread& t : pool) t.join();

    std::string failure;
    for (Built& b : built) {
        // Keeps the first failure in tile order, so the message does not depend on thread timing.
        if (failure.empty() && !b.failure.empty()) failure = b.failure;
        if (!b.data) continue;
        // On success the mesh owns the data and frees it later. When the tile is rejected, or an
        // earlier failure means it is never offered, it must be freed here.
        if (!failure.empty() ||
            dtStatusFailed(mesh_->addTile(b.data, b.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(b.data);
            continue;
        }
        ++tiles_;
        polygons_ += b.polygons;
    }
    // Tiles added before the failing one are released along with the mesh.
    if (!failure.empty()) {
        Clear();
        return Fail(error, "navigation mesh: " + failure);
    }
    if (tiles_ == 0) {
        Clear();
        return Fail(error, "navigation mesh: no walkable surface for the agent size");
    }
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
        Clear();
        return Fail(error, "navigation mesh: Detour could not set up its query");
    }
    buildSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

// onMesh and polygon are written only on success; polygon may be null.
bool NavMesh::SamplePosition(const Vector3& position, const Vector3& halfExtents, Vector3& onMesh,
                             unsigned int* polygon) const {
    if (!query_ || !IsFinite(position) || !IsFinite(halfExtents)) return false;
    float c[3], e[3], nearest[3];
    ToRecast(position, c);
    ToRecast(halfExtents, e);
    dtPolyRef ref = 0;
    // Detour reports success even when the box holds no polygon, so a zero reference has to be
    // tested separately.
    if (dtStatusFailed(query_->findNearestPoly(c, e, filter_.get(), &ref, nearest)) || ref == 0) return false;
    // Detour looks at polygons whose bounds meet the box; the nearest point itself must lie in it.
    const Vector3 found = FromRecast(nearest);
    // The small tolerance keeps rounding from rejecting a point right on the face of the box.
    if (std::fabs(found.x - position.x) > halfExtents.x + 1e-4f ||
        std::fabs(found.y - position.y) > halfExtents.y + 1e-4f ||
        std::fabs(found.z - position.z) > halfExtents.z + 1e-4f)
        return false;
    onMesh = found;
    if (polygon) *polygon = ref;
    return true;
}

// corners is emptied first and stays empty when the start is off the mesh or the search fails. If
// no point near the destination is found either, it holds just the start and the result is
// partial.
NavMeshPathStatus NavMesh::CalculatePath(const Vector3& from, const Vector3& to,
                                         std::vector<Vector3>& corners) const {
    corners.clear();
    Vector3 start, end;
    dtPolyRef startRef = 0, endRef = 0;
    const Vector3 ext = agentExtents();
    if (!SamplePosition(from, ext, start, &startRef)) return NavMeshPathStatus::PathInvalid;
    // The destination may lie off the mesh: the nearest point within a wide box stands in for it.
    bool endOnMesh = SamplePosition(to, ext, end, &endRef);
    if (!endOnMesh && !SamplePosition(to, {64.0f, 64.0f, 64.0f}, end, &endRef)) {
        corners.push_back(start);
        return NavMeshPathStatus::PathPartial;
    }
    constexpr int kMaxPolys = 512;
    // Fixed buffer for the polygon corridor. A longer route is cut off, and its last polygon then
    // differs from endRef.
    dtPolyRef path[kMaxPolys];
    int n = 0;
    float s[3], e[3];
    ToRecast(start, s);
    ToRecast(end, e);
    const dtStatus st = query_->findPath(startRef, endRef, s, e, filter_.get(), path, &n, kMaxPolys);
    if (dtStatusFailed(st) || n == 0) return NavMeshPathStatus::PathInvalid;
    float target[3];
    std::memcpy(target, e, sizeof target);
    // When the goal cannot be reached, Detour returns the route to the polygon it found closest to
    // it. The target then moves to that polygon's nearest point, so the corners end on the
    // corridor.
    const bool reached = path[n - 1] == endRef;
    if (!reached) query_->closestPointOnPoly(path[n - 1], e, target, nullptr);
    float straight[kMaxPolys * 3];
    int ns = 0;
    // Reduces the corridor to the points where a taut line through it has to bend, plus both ends.
    query_->findStraightPath(s, target, path, n, straight, nullptr, nullptr, &ns, kMaxPolys);
    for (int i = 0; i < ns; ++i) corners.push_back(FromRecast(&straight[i * 3]));
    // Also partial when the route is whole but leads to a substitute for an off-mesh destination.
    const bool partial = !reached || !endOnMesh || (st & DT_PARTIAL_RESULT) != 0;
    return partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

// Points come in pairs: entries 0 and 1 form the first line, 2 and 3 the second. Empty when there
// is no mesh.
std::vector<Vector3> NavMesh::DebugEdges() const {
    std::vector<Vector3> lines;
    if (!mesh_) return lines;
    const dtNavMesh& m = *mesh_;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* tile = m.getTile(i);
        // The loop covers all allocated slots, and those without a tile have no header.
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            for (int k = 0; k < poly.vertCount; ++k) {
                // Each shared edge once (from the polygon with the lower index), every border edge.
                const unsigned short nei = poly.neis[k];
                // neis holds the neighbour's index plus one, or 0 at a border. In polygon 5 a
                // value of 3 means polygon 2, which has already drawn the edge. Edges leading into
                // another tile carry DT_EXT_LINK and are kept.
                if (nei != 0 && !(nei & DT_EXT_LINK) && static_cast<int>(nei - 1) < p) continue;
                const float* a = &tile->verts[poly.verts[k] * 3];
                // The modulo joins the last vertex back to the first.
                const float* b = &tile->verts[poly.verts[(k + 1) % poly.vertCount] * 3];
                lines.push_back(FromRecast(a));
                lines.push_back(FromRecast(b));
            }
        }
    }
    return lines;
}

} // namespace engine
