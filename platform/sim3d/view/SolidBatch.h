#pragma once
// The shaded solids of a frame merged into few vertex arrays. A software
// rasterizer pays much more per draw call than per vertex, so each solid the
// renderer draws is recorded as an item (a unit mesh, its model matrix and
// its colour); the items of the objects that did not change since the last
// frame are merged once into one world-space array, drawn with one call per
// colour, and merged again only when that set of items changes.
#include "platform/sim3d/SceneMath.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace sim3d {

enum class SolidMesh : uint8_t { Cube, Cylinder, Sphere };

// Unit meshes as x y z nx ny nz per vertex, every triangle counter-clockwise
// seen from outside, so back faces can be culled: a cube of side 1 round the
// origin, a cylinder of radius 1 along z from 0 to 1 with its caps, a sphere
// of radius 1.
std::vector<float> CubeMesh();
std::vector<float> CylinderMesh(int segments);
std::vector<float> SphereMesh(int rings, int segments);
// The meshes the renderer draws, made once.
const std::vector<float> &UnitMesh(SolidMesh mesh);

struct SolidItem
{
    SolidMesh mesh = SolidMesh::Cube;
    float model[16] = {}; // column-major
    float rgba[4] = {};

    bool operator==(const SolidItem &o) const;
    bool operator!=(const SolidItem &o) const { return !(*this == o); }
};

SolidItem MakeSolidItem(SolidMesh mesh, const Mat4 &model, const float rgba[4]);

// One colour's run of vertices in a merged array, and the box round them.
struct SolidRange
{
    float rgba[4] = {};
    int first = 0;
    int count = 0;
    float lo[3] = {}, hi[3] = {};

    // From `eye` to the nearest point of the box; 0 inside it.
    double distanceFrom(const Vec3 &eye) const;
};

// The items' vertices in scene coordinates (x y z nx ny nz; normals through
// the normal matrix, not normalized, as the shader takes them), grouped by
// colour in the order the colours first appear. A mirroring model matrix gets
// its triangles turned round, so they stay counter-clockwise from outside.
void MergeSolids(const std::vector<SolidItem> &items, std::vector<float> &vertices,
                 std::vector<SolidRange> &ranges);

// Sorts a frame's items into those of owners (objects) whose items are the
// same as in the last frame and those of the rest.
class SolidSorter
{
public:
    // The items added next belong to `owner` (any identity stable over frames).
    void begin(const void *owner);
    void add(const SolidItem &item);
    // Ends the frame; both lists keep the order of recording.
    void finish(std::vector<SolidItem> &still, std::vector<SolidItem> &moving);

private:
    struct Span
    {
        const void *owner;
        size_t first, count;
    };
    std::vector<SolidItem> m_items;
    std::vector<Span> m_spans;
    std::unordered_map<const void *, std::vector<SolidItem>> m_last;
};

} // namespace sim3d
