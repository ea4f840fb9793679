// Merging the 3D view's solids into few vertex arrays: winding (back faces
// are culled), scene coordinates and normals, grouping by colour, and which
// objects count as unchanged from one frame to the next.
#include "platform/sim3d/view/SolidBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace sim3d;

namespace {

Vec3 At(const std::vector<float> &v, size_t vertex, int offset = 0)
{
    const size_t i = vertex * 6 + size_t(offset);
    return {v[i], v[i + 1], v[i + 2]};
}

// Triangles whose corners run clockwise seen from the side their normals
// point to; those would vanish with back faces culled.
int InwardTriangles(const std::vector<float> &v)
{
    int inward = 0;
    for (size_t t = 0; t + 3 <= v.size() / 6; t += 3) {
        const Vec3 face = (At(v, t + 1) - At(v, t)).cross(At(v, t + 2) - At(v, t));
        if (face.length() < 1e-9)
            continue; // no area, nothing to see
        for (size_t k = 0; k < 3; ++k)
            inward += face.dot(At(v, t + k, 3)) <= 0;
    }
    return inward;
}

const float kRed[4] = {1, 0, 0, 1}, kBlue[4] = {0, 0, 1, 1};

} // namespace

TEST(SolidBatch, UnitMeshesFaceOutward)
{
    for (SolidMesh mesh : {SolidMesh::Cube, SolidMesh::Cylinder, SolidMesh::Sphere}) {
        const std::vector<float> &v = UnitMesh(mesh);
        ASSERT_GT(v.size(), 0u);
        EXPECT_EQ(v.size() % 18, 0u);
        EXPECT_EQ(InwardTriangles(v), 0) << int(mesh);
    }
}

TEST(SolidBatch, MergedVerticesInSceneCoordinatesStayOutward)
{
    struct Case
    {
        const char *name;
        Mat4 model;
    } cases[] = {
        {"identity", Mat4{}},
        {"moved, turned and stretched", Mat4::translate({1, 2, 3}) * Mat4::rotateY(0.7)
                                            * Mat4::rotateX(-0.3) * Mat4::scale({0.05, 0.8, 2})},
        {"mirrored", Mat4::translate({0, 1, 0}) * Mat4::scale({-1, 0.5, 2})},
    };
    for (const Case &c : cases) {
        for (SolidMesh mesh : {SolidMesh::Cube, SolidMesh::Cylinder, SolidMesh::Sphere}) {
            std::vector<float> v;
            std::vector<SolidRange> ranges;
            MergeSolids({MakeSolidItem(mesh, c.model, kRed)}, v, ranges);
            const std::vector<float> &unit = UnitMesh(mesh);
            ASSERT_EQ(v.size(), unit.size()) << c.name;
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_EQ(ranges[0].first, 0);
            EXPECT_EQ(ranges[0].count, int(unit.size() / 6));
            EXPECT_EQ(InwardTriangles(v), 0) << c.name << " " << int(mesh);
            // The same corners as the unit mesh carried by the model matrix.
            double far = 0;
            for (size_t t = 0; t < unit.size() / 6; t += 3) {
                const Vec3 a = At(v, t), b = At(v, t + 1), p = c.model.transformPoint(At(unit, t));
                far = std::max(far, (a - p).length());
                const Vec3 q = c.model.transformPoint(At(unit, t + 1));
                const Vec3 r = c.model.transformPoint(At(unit, t + 2));
                far = std::max(far, std::min((b - q).length(), (b - r).length()));
            }
            EXPECT_LT(far, 1e-5) << c.name;
        }
    }
    // Normals go through the inverse transpose: a box stretched along x keeps
    // its faces' normals square to the faces.
    std::vector<float> v;
    std::vector<SolidRange> ranges;
    const Mat4 sheared = Mat4::rotateY(0.4) * Mat4::scale({4, 1, 0.25});
    MergeSolids({MakeSolidItem(SolidMesh::Cube, sheared, kRed)}, v, ranges);
    for (size_t t = 0; t < v.size() / 6; t += 3) {
        const Vec3 n = At(v, t, 3).normalized();
        EXPECT_LT(std::abs(n.dot((At(v, t + 1) - At(v, t)).normalized())), 1e-5);
        EXPECT_LT(std::abs(n.dot((At(v, t + 2) - At(v, t)).normalized())), 1e-5);
    }
}

TEST(SolidBatch, OneRangePerColourInTheOrderColoursAppear)
{
    const std::vector<SolidItem> items = {
        MakeSolidItem(SolidMesh::Cube, Mat4::translate({1, 0, 0}), kRed),
        MakeSolidItem(SolidMesh::Sphere, Mat4{}, kBlue),
        MakeSolidItem(SolidMesh::Cube, Mat4::translate({2, 0, 0}), kRed),
    };
    std::vector<float> v;
    std::vector<SolidRange> ranges;
    MergeSolids(items, v, ranges);
    const int cube = int(UnitMesh(SolidMesh::Cube).size() / 6);
    const int sphere = int(UnitMesh(SolidMesh::Sphere).size() / 6);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].rgba[0], 1.0f);
    EXPECT_EQ(ranges[0].first, 0);
    EXPECT_EQ(ranges[0].count, 2 * cube);
    EXPECT_EQ(ranges[1].rgba[2], 1.0f);
    EXPECT_EQ(ranges[1].first, 2 * cube);
    EXPECT_EQ(ranges[1].count, sphere);
    EXPECT_EQ(v.size(), size_t(2 * cube + sphere) * 6);
    // Both red cubes are in the first range, at their own places.
    EXPECT_NEAR(At(v, 0).x, 1.5, 1e-6);
    EXPECT_NEAR(At(v, size_t(cube)).x, 2.5, 1e-6);
    // The box round a range tells how near it is, for drawing the near first.
    EXPECT_FLOAT_EQ(ranges[0].lo[0], 0.5f);
    EXPECT_FLOAT_EQ(ranges[0].hi[0], 2.5f);
    EXPECT_FLOAT_EQ(ranges[0].hi[1], 0.5f);
    EXPECT_DOUBLE_EQ(ranges[0].distanceFrom({2, 0, 0}), 0.0);
    EXPECT_NEAR(ranges[0].distanceFrom({5, 0, 0}), 2.5, 1e-6);
    EXPECT_NEAR(ranges[1].distanceFrom({0, 4, 3}), std::hypot(3.0, 2.0), 1e-6);

    MergeSolids({}, v, ranges);
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(ranges.empty());
}

TEST(SolidBatch, ObjectsUnchangedSinceTheLastFrameAreStill)
{
    SolidSorter sorter;
    int table = 0, part = 0, robot = 0; // the owners' identities
    double partX = 0;
    auto frame = [&](bool withPart, std::vector<SolidItem> &still, std::vector<SolidItem> &moving) {
        sorter.begin(&table);
        sorter.add(MakeSolidItem(SolidMesh::Cube, Mat4::scale({1, 0.8, 1}), kRed));
        sorter.add(MakeSolidItem(SolidMesh::Cube, Mat4::translate({0, 0.4, 0}), kBlue));
        if (withPart) {
            sorter.begin(&part);
            sorter.add(MakeSolidItem(SolidMesh::Sphere, Mat4::translate({partX, 1, 0}), kRed));
        }
        sorter.begin(&robot);
        sorter.add(MakeSolidItem(SolidMesh::Cylinder, Mat4{}, kBlue));
        sorter.finish(still, moving);
    };
    std::vector<SolidItem> still, moving;
    frame(true, still, moving);
    EXPECT_EQ(still.size(), 0u) << "nothing is known in the first frame";
    EXPECT_EQ(moving.size(), 4u);

    frame(true, still, moving);
    EXPECT_EQ(still.size(), 4u);
    EXPECT_EQ(moving.size(), 0u);
    EXPECT_EQ(still[2].mesh, SolidMesh::Sphere) << "the order of recording holds";

    partX = 0.25; // the part is carried on
    frame(true, still, moving);
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(moving[0].mesh, SolidMesh::Sphere);
    EXPECT_EQ(still.size(), 3u);

    frame(true, still, moving); // it stopped there
    EXPECT_EQ(still.size(), 4u);
    EXPECT_EQ(moving.size(), 0u);

    frame(false, still, moving); // it went: the rest stays still
    EXPECT_EQ(still.size(), 3u);
    EXPECT_EQ(moving.size(), 0u);
    frame(true, still, moving); // a new one in its place is new
    ASSERT_EQ(moving.size(), 1u);
    EXPECT_EQ(still.size(), 3u);
}
