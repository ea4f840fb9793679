// Points for the Write command: the characters' template strokes, scaled and
// laid out one after the other along one Cartesian axis, stored as an
// absolute start point per character with its strokes as offsets from it,
// and an absolute end point after the text.
//
// The templates are read into a database of their own, so the user's points,
// the remembered points file and its device names stay as they are.
#include "driver/ZR700.h"
#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/DriverState.h"
#include "driver/Points.h"
#include "driver/PointsFile.h"
#include "driver/TraceLog.h"
#include "motion/Kinematics.h"
#include "motion/KinematicsLayout.h"
#include "motion/Motion.h"
#include "motion/MotionErrors.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <cstring>
#include <strings.h>
#include <vector>

namespace driver {
namespace {

constexpr int kMaxCharacters = 40;
constexpr int kMaxCharacterPoints = 30;
// A stroke offset at or above this is not behind the start along the axis. [m]
constexpr double kNoExtent = 5e-7;

struct WriteLayout
{
    int32_t scale = 5;
    int32_t sourceScale = 5;
    char axis = 'X';
    double charBlank = 0.010; // [m]
    double wordBlank = 0.025; // [m]

    // 1 + 0.1 per step of the scale away from the templates' own.
    double Scaled(double length) const
    {
        if (scale == sourceScale)
            return length;
        return length + length * 0.1 * (scale - sourceScale);
    }
    void ScaleXY(XYZVector &pose) const
    {
        pose.x = Scaled(pose.x);
        pose.y = Scaled(pose.y);
    }
    // The text runs toward decreasing X (or Y); another axis never moves.
    void Advance(XYZVector &cursor, double step, bool scaled) const
    {
        const double d = scaled ? Scaled(step) : step;
        if (axis == 'X')
            cursor.x -= d;
        else if (axis == 'Y')
            cursor.y -= d;
    }
    double AlongAxis(const XYZVector &pose) const
    {
        return axis == 'Y' ? pose.y : pose.x;
    }
};

// Loads a template file into its own database; the file's home lines do not
// replace those of the user's points file.
// Called without the motion lock: loading takes the configuration lock first.
bool LoadTemplates(const char *path, LIST &templates)
{
    DKLPositSpecific saved;
    {
        std::lock_guard lock(bridge::MotionMutex());
        saved = PositSpecific();
    }
    templates.Reset();
    const int loaded = templates.Load(path);
    std::lock_guard lock(bridge::MotionMutex());
    PositSpecific() = saved;
    return loaded != 0;
}

} // namespace
} // namespace driver

using namespace driver;

int BuildPositForWrite(int16_t scale, const WriteStruct *chars, int32_t count, const char *vector,
                       int16_t dimension)
{
    Trace(3, "Build Position Data Base for Write command. Scale %d  Vector: %s", scale,
          vector ? vector : "");
    if (!vector || !chars || count <= 0)
        return 0;
    // The end pose takes the slot after the last character.
    if (count > kMaxCharacters) {
        STATE().ReportError(errors::kInvalidParameter, 0);
        return 0;
    }
    for (int32_t c = 0; c < count; ++c) {
        if (chars[c].character != ' '
            && (chars[c].count < 0 || chars[c].count > kMaxCharacterPoints)) {
            STATE().ReportError(errors::kInvalidParameter, 0);
            return 0;
        }
    }

    WriteLayout layout;
    layout.scale = scale;
    {
        DriverConfig &config = CONFIG();
        std::shared_lock lock(config.readLock);
        layout.sourceScale = config.ScaleOfSources;
        layout.axis = char(toupper(static_cast<unsigned char>(config.WriteAlongCartCoor[0])));
        layout.charBlank = config.CharBlank / 1000.0;
        layout.wordBlank = config.WordBlank / 1000.0;
    }

    std::unique_lock lock(bridge::MotionMutex());
    const XYZVector start = motion.m_xyzReported;
    const JointVector startJoints = motion.m_jntReported;
    if (!POINTS().DefineVector('A', vector, dimension))
        return 0;

    // First pass: each character's start and its scaled strokes.
    std::vector<std::vector<XYZVector>> slots(size_t(count) + 1);
    XYZVector cursor = start;
    auto templates = std::make_unique<LIST>();
    std::string loadedFile;
    for (int32_t c = 0; c < count; ++c) {
        const WriteStruct &w = chars[c];
        if (w.character == ' ') {
            layout.Advance(cursor, layout.wordBlank, true);
            continue;
        }
        const std::string file(w.templateFile, strnlen(w.templateFile, sizeof w.templateFile));
        if (file.empty()) {
            STATE().ReportError(errors::kFileNotFound, 0);
            return 0;
        }
        if (strcasecmp(file.c_str(), loadedFile.c_str()) != 0) {
            // The configuration lock comes before the motion lock.
            lock.unlock();
            const bool loaded = LoadTemplates(file.c_str(), *templates);
            lock.lock();
            if (!loaded)
                return 0;
            loadedFile = file;
        }
        std::vector<XYZVector> &slot = slots[size_t(c)];
        slot.assign(size_t(std::max(w.count, 1)), XYZVector{});
        slot[0] = cursor;
        double extent = kNoExtent;
        for (int j = 1; j < w.count; ++j) {
            PointRecord stroke;
            const int number = int16_t(w.templatePoint[j] & 0xFFFF);
            const int32_t type = templates->FindPoint("LDRXA", number, stroke)
                                     ? stroke.GetType()
                                     : 0;
            if (type < -32764 || type > -1) {
                STATE().ReportError(errors::kCharacterTemplateLibrary, 0);
                return 0;
            }
            XYZVector offset = stroke.ToCartesian();
            layout.ScaleXY(offset);
            slot[size_t(j)] = offset;
            if (layout.AlongAxis(offset) < kNoExtent)
                extent = std::min(extent, layout.AlongAxis(offset));
        }
        layout.Advance(cursor, std::abs(extent), false);
        layout.Advance(cursor, layout.charBlank, true);
        // The tool keeps its turn against the base while the base follows the
        // text. The six-axis arm holds the start's orientation itself: its
        // pose angles are not joint values, and a joint's value written into
        // them would tilt the tool (and put the text out of reach).
        if (Layout().systemType != 100) {
            const JointVector at = InverseKinematicsOf(cursor);
            cursor.roll = startJoints.values[4] - (startJoints.values[0] - at.values[0]);
        }
        if (!motion.IsXYZReachable(cursor, &startJoints)) {
            STATE().ReportError(errors::kOutsideCartesianWorkspace, 0);
            return 0;
        }
    }
    slots[size_t(count)].assign(1, cursor);

    // Second pass: store them; the end point follows the largest number used.
    int32_t last = 0;
    for (int32_t c = 0; c < count; ++c) {
        const WriteStruct &w = chars[c];
        if (w.character == ' ')
            continue;
        const std::vector<XYZVector> &slot = slots[size_t(c)];
        const int32_t first = w.targetPoint[0];
        if (first <= 0 || first > 32767)
            return 0;
        PointRecord p0(slot[0], vector, int16_t(first), kTypeCartesianElbowSet);
        if (!POINTS().StorePoint(vector, first, p0))
            return 0;
        last = std::max(last, first);
        for (int j = 1; j < w.count; ++j) {
            const int32_t e = w.targetPoint[j];
            if (e <= 0 || e > 32767)
                return 0;
            PointRecord pj(slot[size_t(j)], vector, int16_t(e), -first);
            if (!POINTS().StorePoint(vector, e, pj))
                return 0;
            last = std::max(last, e);
            PointRecord stored;
            XYZVector resolved;
            if (!POINTS().FindPoint(vector, e, stored) || !stored.ResolveCartesian(resolved)
                || !motion.IsXYZReachable(resolved, &startJoints)) {
                STATE().ReportError(errors::kOutsideCartesianWorkspace, 0);
                return 0;
            }
        }
    }
    const int32_t endNumber = last + 1;
    PointRecord end(slots[size_t(count)][0], vector, int16_t(endNumber), kTypeCartesianElbowSet);
    if (endNumber > 32767 || !POINTS().StorePoint(vector, endNumber, end))
        return 0;
    return 1;
}
