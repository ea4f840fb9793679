/*
 * Builds the unit meshes, turns lists of solids into one vertex array with a range per colour, and
 * tells the solids that changed from those that did not. In each frame a SolidSorter takes begin()
 * for an object and add() for its items, and finish() then splits them into two lists in the form
 * MergeSolids takes. The sorter remembers each owner's items from frame to frame, so the same
 * sorter has to see successive frames. All vertex data here is six floats per vertex, position
 * then normal.
 */
#include "SolidBatch.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim3d {

namespace {

void Push(std::vector<float> &v, const Vec3 &p, const Vec3 &n)
{
    v.insert(v.end(), {float(p.x), float(p.y), float(p.z), float(n.x), float(n.y), float(n.z)});
}

// Bitwise, so that a colour equals its own copy even when it holds a NaN. MergeSolids relies on
// this: the item that opens a range must match it, or the range would stay empty and its box would
// be read past the end of the array.
bool SameColor(const float a[4], const float b[4])
{
    return std::memcmp(a, b, 4 * sizeof(float)) == 0;
}

} // namespace

std::vector<float> CubeMesh()
{
    std::vector<float> v;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3 &n : normals) {
        // Two axes across the face.
        const Vec3 u = std::abs(n.x) > 0.5 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        // As w is n x u, u x w gives n back, so corners taken in the order of p run
        // counter-clockwise seen from outside. For n = +x, u is +y and w is +z. The x faces need
        // another u because n x u would be zero with the x axis.
        const Vec3 w = n.cross(u);
        const Vec3 c = n * 0.5;
        const Vec3 p[4] = {c - u * 0.5 - w * 0.5, c + u * 0.5 - w * 0.5, c + u * 0.5 + w * 0.5,
                           c - u * 0.5 + w * 0.5};
        for (int i : {0, 1, 2, 0, 2, 3})
            Push(v, p[i], n);
    }
    return v;
}

std::vector<float> CylinderMesh(int segments)
{
    std::vector<float> v;
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        const Vec3 n0{std::cos(a0), std::sin(a0), 0}, n1{std::cos(a1), std::sin(a1), 0};
        const Vec3 b0 = n0, b1 = n1, t0 = n0 + Vec3{0, 0, 1}, t1 = n1 + Vec3{0, 0, 1};
        // The side's corners carry their own radial normals, so shading runs smoothly round it.
        // The caps repeat the rim points with flat normals, and the bottom one takes them in
        // reverse order because it is seen from below.
        Push(v, b0, n0), Push(v, b1, n1), Push(v, t1, n1);
        Push(v, b0, n0), Push(v, t1, n1), Push(v, t0, n0);
        Push(v, {0, 0, 1}, {0, 0, 1}), Push(v, t0, {0, 0, 1}), Push(v, t1, {0, 0, 1});
        Push(v, {0, 0, 0}, {0, 0, -1}), Push(v, b1, {0, 0, -1}), Push(v, b0, {0, 0, -1});
    }
    return v;
}

std::vector<float> SphereMesh(int rings, int segments)
{
    std::vector<float> v;
    auto at = [](double th, double ph) {
        return Vec3{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
    };
    for (int r = 0; r < rings; ++r) {
        const double t0 = kPi * r / rings, t1 = kPi * (r + 1) / rings;
        for (int s = 0; s < segments; ++s) {
            const double p0 = 2 * kPi * s / segments, p1 = 2 * kPi * (s + 1) / segments;
            const Vec3 a = at(t0, p0), b = at(t1, p0), c = at(t1, p1), d = at(t0, p1);
            // The pole is +y and the angle ph turns from x towards z, which is clockwise seen from
            // above; hence a, c, b and not a, b, c. On a unit sphere the position is also the
            // normal. At the poles two corners coincide, so one triangle of each pair there has no
            // area.
            Push(v, a, a), Push(v, c, c), Push(v, b, b);
            Push(v, a, a), Push(v, d, d), Push(v, c, c);
        }
    }
    return v;
}

const std::vector<float> &UnitMesh(SolidMesh mesh)
{
    // Built at the first call and kept until the program ends, so the returned references stay
    // valid. The cylinder has 28 * 12 = 336 vertices, the sphere 14 * 24 * 6 = 2016.
    static const std::vector<float> cube = CubeMesh(), cylinder = CylinderMesh(28),
                                    sphere = SphereMesh(14, 24);
    switch (mesh) {
    case SolidMesh::Cylinder:
        return cylinder;
    case SolidMesh::Sphere:
        return sphere;
    case SolidMesh::Cube:
        break;
    }
    return cube;
}

bool SolidItem::operator==(const SolidItem &o) const
{
    // Bitwise: a matrix computed again from the same state is the same bits,
    // and a NaN never makes an item look unchanged for ever.
    return mesh == o.mesh && std::memcmp(model, o.model, sizeof model) == 0
           && std::memcmp(rgba, o.rgba, sizeof rgba) == 0;
}

SolidItem MakeSolidItem(SolidMesh mesh, const Mat4 &model, const float rgba[4])
{
    SolidItem item;
    item.mesh = mesh;
    // Narrowed to float before any comparison, so a movement too small to change a float leaves
    // the item equal to its last one.
    for (int i = 0; i < 16; ++i)
        item.model[i] = float(model.m[i]);
    std::memcpy(item.rgba, rgba, sizeof item.rgba);
    return item;
}

void MergeSolids(const std::vector<SolidItem> &items, std::vector<float> &vertices,
                 std::vector<SolidRange> &ranges)
{
    vertices.clear();
    ranges.clear();
    std::vector<bool> done(items.size(), false);
    for (size_t first = 0; first < items.size(); ++first) {
        if (done[first])
            continue;
        SolidRange range;
        std::memcpy(range.rgba, items[first].rgba, sizeof range.rgba);
        // Counted in vertices, not floats: after a single cube of 216 floats the next range starts
        // at 36.
        range.first = int(vertices.size() / 6);
        for (size_t k = first; k < items.size(); ++k) {
            if (done[k] || !SameColor(items[k].rgba, range.rgba))
                continue;
            done[k] = true;
            const float *m = items[k].model;
            auto at = [m](int r, int c) { return double(m[c * 4 + r]); };
            // The normal matrix: the inverse transpose of the upper 3x3, here
            // its cofactor matrix over the determinant; a singular matrix
            // leaves the normals as they are.
            double n[3][3];
            // Cyclic indices give each cofactor its sign without a separate factor. A scale of (2,
            // 1, 1) has the cofactors 1, 2, 2 and the determinant 2, so the normals are scaled by
            // 0.5, 1, 1.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3,
                              c2 = (c + 2) % 3;
                    n[r][c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
                }
            const double det = at(0, 0) * n[0][0] + at(0, 1) * n[0][1] + at(0, 2) * n[0][2];
            for (auto &row : n)
                for (double &x : row)
                    x = det != 0 ? x / det : 0;
            if (det == 0)
                n[0][0] = n[1][1] = n[2][2] = 1;
            const std::vector<float> &mesh = UnitMesh(items[k].mesh);
            const size_t start = vertices.size();
            for (size_t i = 0; i + 6 <= mesh.size(); i += 6) {
                const double x = mesh[i], y = mesh[i + 1], z = mesh[i + 2];
                const double nx = mesh[i + 3], ny = mesh[i + 4], nz = mesh[i + 5];
                for (int r = 0; r < 3; ++r)
                    vertices.push_back(
                        float(at(r, 0) * x + at(r, 1) * y + at(r, 2) * z + at(r, 3)));
                for (int r = 0; r < 3; ++r)
                    vertices.push_back(float(n[r][0] * nx + n[r][1] * ny + n[r][2] * nz));
            }
            // Dividing by the signed determinant already keeps mirrored normals pointing outward,
            // so only the corner order needs turning. Starting at this item's first float leaves
            // the items merged before it alone.
            if (det < 0) // mirrored: the second and third corner change places
                for (size_t t = start; t + 18 <= vertices.size(); t += 18)
                    for (int j = 0; j < 6; ++j)
                        std::swap(vertices[t + 6 + j], vertices[t + 12 + j]);
        }
        range.count = int(vertices.size() / 6) - range.first;
        for (int a = 0; a < 3; ++a) {
            // The range holds at least the item that opened it, so its first vertex exists and can
            // start both bounds.
            range.lo[a] = range.hi[a] = vertices[size_t(range.first) * 6 + size_t(a)];
            for (size_t i = size_t(range.first) * 6; i < vertices.size(); i += 6) {
                range.lo[a] = std::min(range.lo[a], vertices[i + size_t(a)]);
                range.hi[a] = std::max(range.hi[a], vertices[i + size_t(a)]);
            }
        }
        ranges.push_back(range);
    }
}

double SolidRange::distanceFrom(const Vec3 &eye) const
{
    const double e[3] = {eye.x, eye.y, eye.z};
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
        // At most one of the two differences is positive on an axis. For a box from 0 to 1 on each
        // axis and an eye at (4, 5, 0.5) the parts are 3, 4 and 0, so the distance is 5.
        const double d = std::max({0.0, lo[a] - e[a], e[a] - hi[a]});
        sum += d * d;
    }
    return std::sqrt(sum);
}

void SolidSorter::begin(const void *owner) { m_spans.push_back({owner, m_items.size(), 0}); }

void SolidSorter::add(const SolidItem &item)
{
    // Items added before any begin() share the null owner and are compared between frames like
    // those of any other.
    if (m_spans.empty())
        begin(nullptr);
    m_items.push_back(item);
    ++m_spans.back().count;
}

void SolidSorter::finish(std::vector<SolidItem> &still, std::vector<SolidItem> &moving)
{
    still.clear();
    moving.clear();
    std::unordered_map<const void *, std::vector<SolidItem>> current;
    for (const Span &span : m_spans) {
        const auto begin = m_items.begin() + std::ptrdiff_t(span.first);
        const auto end = begin + std::ptrdiff_t(span.count);
        std::vector<SolidItem> &mine = current[span.owner];
        mine.insert(mine.end(), begin, end);
    }
    // An owner recorded twice in one frame counts as one, with all its items.
    for (const Span &span : m_spans) {
        auto it = current.find(span.owner);
        if (it == current.end() || it->second.empty())
            continue;
        const auto last = m_last.find(span.owner);
        // Equal means the same items in the same order. An owner without remembered items counts
        // as moving, so in the first frame everything does; an object that stops moves to the
        // still list in the first frame that repeats its items.
        std::vector<SolidItem> &to =
            last != m_last.end() && last->second == it->second ? still : moving;
        to.insert(to.end(), it->second.begin(), it->second.end());
        m_last[span.owner] = std::move(it->second);
        // A moved-from vector has no promised content; emptying it makes a later span of the same
        // owner skip above, so its items are not listed twice.
        it->second.clear();
    }
    // Owners gone from the scene are forgotten.
    for (auto it = m_last.begin(); it != m_last.end();)
        it = current.count(it->first) ? std::next(it) : m_last.erase(it);
    m_items.clear();
    m_spans.clear();
}

} // namespace sim3d
