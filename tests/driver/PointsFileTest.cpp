// The points file through the driver's exports, on the simulated six-axis arm
// (system type 100, robot "MHJF", two peripheral axes without devices).
#include "driver/ZR700.h"

#include "driver/DriverConfig.h"
#include "driver/Points.h"
#include "driver/PointsFile.h"
#include "DriverTestSupport.h"
#include "driver/MonitorThread.h"
#include "motion/KinematicsLayout.h"
#include "motion/MotionErrors.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using driver::PointRecord;
using driver::POINTS;

namespace {

std::vector<ErrorRecord> g_fileErrors;

void OnFileInitEnd(void *) {}

void OnFileError(void *record) { g_fileErrors.push_back(*static_cast<ErrorRecord *>(record)); }

std::string ReadBytes(const std::string &path)
{
    // Binary mode keeps the CR LF pairs as they are. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines joined with CR LF, the way the writer ends each of them.
std::string Crlf(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &l : lines)
        out += l + "\r\n";
    return out;
}

// The second word of the $ver line is the robot's name, which must match the configured one or the
// file is refused.
const std::vector<std::string> kHead = {
    "#Peripheral devices:  NOC NOC",
    "# Configured robot, version number and version date",
    "$ver MHJF  0.7  Nov  4 2018",
    "",
};

std::string WithHead(const std::vector<std::string> &body)
{
    std::vector<std::string> all = kHead;
    all.insert(all.end(), body.begin(), body.end());
    return Crlf(all);
}

// Values left out stay as EncoderVector sets them. The list must not be longer than the vector.
EncoderVector Enc(std::initializer_list<int32_t> v)
{
    EncoderVector e;
    int i = 0;
    for (int32_t x : v)
        e.values[i++] = x;
    return e;
}

// The two values stand at index 0 and 1 here, whereas a stored record holds them from the first
// peripheral axis on.
PeriphVector Per(int32_t a, int32_t b)
{
    PeriphVector p;
    p.values[0] = a;
    p.values[1] = b;
    return p;
}

class PointsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver::SetMonitorManualPacing(true);
        folders = std::make_unique<DriverFolders>(100, 0);
        ClearDatabase();
        ASSERT_EQ(Initialization(2, 100, &OnFileInitEnd, &OnFileError), 1);
        // The head names this robot, so with another one configured the loads below would fail for
        // the wrong reason.
        ASSERT_EQ(driver::CONFIG().robotName, "MHJF");
        g_fileErrors.clear();
        // File names are appended to this directly, so the path has to end with a separator.
        dir = folders->temp.path();
    }

    void TearDown() override
    {
        // Some tests change the name and the mode; they are put back here so that this also
        // happens when an assertion ends a test early.
        driver::CONFIG().robotName = "MHJF";
        driver::CONFIG().mode = 2;
        driver::SetMonitorManualPacing(false);
    }

    static void ClearDatabase()
    {
        for (driver::PointGroup &g : POINTS().groups)
            g.vectors.clear();
        POINTS().Reset();
    }

    static void Store(const char *vector, int number, const PointRecord &r)
    {
        // A failed assertion leaves only this helper. The test is marked as failed but goes on.
        ASSERT_EQ(POINTS().StorePoint(vector, number, r), 1) << vector << " " << number;
    }

    // A text summary of the database: vector lines and point lines.
    static std::string Dump()
    {
        // Numbers are printed with the stream's usual six significant digits, so tiny rounding
        // differences of a round trip do not show up in a comparison.
        std::ostringstream s;
        for (const driver::PointGroup &g : POINTS().groups)
            for (const driver::PointVector &v : g.vectors) {
                s << g.letter << " " << v.Name() << " d" << v.Dimension() << "\n";
                // Points are numbered from 1, so record 0 is passed over.
                for (size_t i = 1; i < v.records.size(); ++i) {
                    const PointRecord &r = v.records[i];
                    s << "  " << r.number << " k" << int(r.kind) << " ref" << r.reference;
                    for (double x : r.values.values)
                        s << " " << x;
                    s << "\n";
                }
            }
        return s.str();
    }

    std::string Write(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir + name;
        WriteFile(path, bytes);
        return path;
    }

    // The example database: an encoder point, a filler and a Cartesian
    // offset in group 'A'; an absolute and a relative point in group 'B'.
    void DefineExample()
    {
        // The dimension is 3 but point 2 is never stored, which makes the writer put a filler line
        // in its place.
        ASSERT_EQ(DefineVector('A', "LDRXA", 3), 1);
        ASSERT_EQ(DefineVector('B', "LDRXB", 2), 1);
        Store("LDRXA", 1, PointRecord(Enc({1000, 2000, 3000, 4000, 5000, 6000}), "LDRXA", 1, 0));
        XYZVector offset;
        offset.x = 0.010; // [m]
        Store("LDRXA", 3, PointRecord(offset, "LDRXA", 3, -1));
        Store("LDRXB", 1, PointRecord(Per(100, 200), "LDRXB", 1, 0));
        Store("LDRXB", 2, PointRecord(Per(500, 600), "LDRXB", 2, 1));
    }

    const std::vector<std::string> kExampleBody = {
        "$p 1 1 $%^&$ 4 0 0 0 0 0  0",
        "$p 2 1 LDRXA 1000 2000 3000 4000 5000 6000  0",
        "$p 3 1 LDRXA 2147483647 0 0 0 0 0  0",
        "$p 4 1 LDRXA 10000 0 0 0 0 0  -2",
        "$p 1 2 $%^&$ 3 0  0",
        "$p 2 2 LDRXB 100 200  0",
        "$p 3 2 LDRXB 500 600  2",
        "(END)",
    };

    std::unique_ptr<DriverFolders> folders;
    std::string dir;
};

TEST_F(PointsFile, SavesTheWholeDatabaseInTheFileFormat)
{
    DefineExample();
    const std::string path = dir + "example.PNT";
    ASSERT_EQ(SavePoints(path.c_str()), 1);
    EXPECT_EQ(ReadBytes(path), WithHead(kExampleBody));
    EXPECT_EQ(POINTS().pointsFilePath, path);

    // The buffers start with other text, so the names found afterwards must come from the call.
    char name1[16] = "x", name2[16] = "y";
    EXPECT_EQ(GetPointsPeriphID(name1, name2, nullptr), 1);
    EXPECT_STREQ(name1, "NOC");
    EXPECT_STREQ(name2, "NOC");
}

TEST_F(PointsFile, LoadsBackWhatItSaved)
{
    DefineExample();
    // Only point lines carry a vector's name, the header does not, so even an empty vector needs
    // one line below its header to be found again.
    ASSERT_EQ(DefineVector('A', "EMPTY", 0), 1);
    const std::string before = Dump();
    const std::string path = dir + "round.PNT";
    ASSERT_EQ(SavePoints(path.c_str()), 1);

    ClearDatabase();
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    // A vector of dimension 0 comes back with dimension 1 and no point.
    std::string expected = before;
    const size_t at = expected.find("A EMPTY d0");
    ASSERT_NE(at, std::string::npos);
    // The 10 is the length of "A EMPTY d0", so just the dimension changes and the rest of the text
    // must match as it stands.
    expected.replace(at, 10, "A EMPTY d1");
    EXPECT_EQ(Dump(), expected);

    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("LDRXA", 3, r), 1);
    EXPECT_EQ(r.kind, driver::Cartesian);
    EXPECT_EQ(r.reference, -1);
    // The filler line for point 2 must not turn into a position when it is read.
    EXPECT_EQ(POINTS().IsPointDefined("LDRXA", 2), 0);

    // A second load of the same file changes nothing.
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    EXPECT_EQ(Dump(), expected);
}

TEST_F(PointsFile, WritesReferencesAsLineNumbersOfTheirGroup)
{
    ASSERT_EQ(DefineVector('A', "FIRST", 9), 1);
    ASSERT_EQ(DefineVector('A', "SECOND", 6), 1);
    Store("SECOND", 2, PointRecord(Enc({1, 2, 3, 4, 5, 6}), "SECOND", 2, 0));
    Store("SECOND", 3, PointRecord(Enc({7, 0, 0, 0, 0, 0}), "SECOND", 3, 2));
    XYZVector offset;
    offset.y = -0.005; // [m]
    Store("SECOND", 5, PointRecord(offset, "SECOND", 5, -2));
    // A joint point is written as encoder counts and read back as such.
    PointRecord joint;
    joint.vectorName = "SECOND";
    joint.SetJoints(Enc({0, 0, 0, 0, 0, 0}).ToJoints());
    Store("SECOND", 6, joint);

    const std::string path = dir + "refs.PNT";
    ASSERT_EQ(SavePoints(path.c_str()), 1);
    const std::vector<std::string> lines = ReadLines(path);
    // Four lines of head, ten for FIRST and seven for SECOND; the end line follows them.
    ASSERT_GE(lines.size(), 4u + 17u);
    EXPECT_EQ(lines[4 + 10], "$p 11 1 $%^&$ 7 0 0 0 0 0  0");
    EXPECT_EQ(lines[4 + 12], "$p 13 1 SECOND 1 2 3 4 5 6  0");
    EXPECT_EQ(lines[4 + 13], "$p 14 1 SECOND 7 0 0 0 0 0  13");
    EXPECT_EQ(lines[4 + 15], "$p 16 1 SECOND 0 -5000 0 0 0 0  -13");

    ClearDatabase();
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("SECOND", 3, r), 1);
    // On reading, the line number 13 is turned back into point number 2 of the vector.
    EXPECT_EQ(r.reference, 2);
    ASSERT_EQ(POINTS().FindPoint("SECOND", 5, r), 1);
    EXPECT_EQ(r.reference, -2);
    EXPECT_NEAR(r.values.values[1], -0.005, 1e-9);
    ASSERT_EQ(POINTS().FindPoint("SECOND", 6, r), 1);
    EXPECT_EQ(r.kind, driver::RobotEncoders);
}

TEST_F(PointsFile, KeepsHomeVectorsAsTextAndLoadsOtherVectorsOfDimensionOne)
{
    // All four vectors have one point, so the size cannot tell them apart: "0" and "00" are kept
    // as text because of their names, while ONE and SOLO go into the database.
    const std::string path = Write("home.PNT", WithHead({
                                                   "$p 1 1 $%^&$ 2 0 0 0 0 0  0",
                                                   "$p 2 1 0 11 12 13 14 15 16  0",
                                                   "$p 3 1 $%^&$ 2 0 0 0 0 0  0",
                                                   "$p 4 1 ONE 21 22 23 24 25 26  0",
                                                   "$p 1 2 $%^&$ 2 0  0",
                                                   "$p 2 2 00 31 32  0",
                                                   "$p 3 2 $%^&$ 2 0  0",
                                                   "$p 4 2 SOLO 41 42  0",
                                                   "(END)",
                                               }));
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    // The home vectors must not be found by name; their header and point lines are held unchanged
    // by PositSpecific() instead.
    EXPECT_EQ(POINTS().FindVector("0"), nullptr);
    EXPECT_EQ(POINTS().FindVector("00"), nullptr);
    const driver::DKLPositSpecific &posit = driver::PositSpecific();
    EXPECT_EQ(posit.homeHeaderA, "$p 1 1 $%^&$ 2 0 0 0 0 0  0");
    EXPECT_EQ(posit.homePointA, "$p 2 1 0 11 12 13 14 15 16  0");
    EXPECT_EQ(posit.homeHeaderB, "$p 1 2 $%^&$ 2 0  0");
    EXPECT_EQ(posit.homePointB, "$p 2 2 00 31 32  0");

    PointRecord r;
    ASSERT_EQ(POINTS().FindPoint("ONE", 1, r), 1);
    EXPECT_EQ(r.values.values[0], 21);
    ASSERT_EQ(POINTS().FindPoint("SOLO", 1, r), 1);
    EXPECT_EQ(r.group, 'B');
    // In the database the peripheral values stand at their own axis slots, not at index 0.
    EXPECT_EQ(r.values.values[Layout().firstPeriphAxis], 41);
}

// Point lines that the database has no place for are passed over and the
// file still loads, but their file lines are told; a filler line holds
// nothing and home and dimension-1 vectors are read whole, so none of them
// is told.
TEST_F(PointsFile, TellsTheLinesOfPointsItHadNoPlaceFor)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> body;
        // Line numbers of the file itself, counted with the head, not the numbers written after
        // $p.
        std::vector<int32_t> notLoaded;
    };
    const Case cases[] = {
        {"points past the header's count",
         {"$p 1 1 $%^&$ 4 0 0 0 0 0  0", "$p 2 1 LDRXA -12000 -898 19996 0 -42388 0  0",
          "$p 3 1 LDRXA 0 -898 19996 0 -42388 0  0", "$p 4 1 LDRXA 12000 -898 19996 0 -42388 0  0",
          "$p 5 1 LDRXA 0 -898 19996 30000 10000 0  0",
          "$p 6 1 LDRXA 0 -898 19996 -30000 10000 0  0", "(END)"},
         {9, 10}},
        {"a point numbered past the dimension inside its block",
         {"$p 1 2 $%^&$ 3 0  0", "$p 2 2 P 1 2  0", "$p 9 2 P 3 4  0", "(END)"},
         {7}},
        {"a filler line past the header's count",
         {"$p 1 1 $%^&$ 2 0 0 0 0 0  0", "$p 2 1 V 1 2 3 4 5 6  0",
          "$p 3 1 V 2147483647 0 0 0 0 0  0", "(END)"},
         {}},
        {"home and dimension-1 vectors",
         {"$p 1 1 $%^&$ 2 0 0 0 0 0  0", "$p 2 1 0 11 12 13 14 15 16  0",
          "$p 3 1 $%^&$ 2 0 0 0 0 0  0", "$p 4 1 ONE 21 22 23 24 25 26  0", "$p 1 2 $%^&$ 2 0  0",
          "$p 2 2 00 31 32  0", "$p 3 2 $%^&$ 2 0  0", "$p 4 2 SOLO 41 42  0", "(END)"},
         {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        ClearDatabase();
        const std::string path = Write("lie" + std::to_string(n++) + ".PNT", WithHead(c.body));
        EXPECT_EQ(AddPoints(path.c_str()), 1) << c.what;
        int32_t lines[8] = {};
        const int32_t count = GetPointsNotLoaded(lines, 8);
        // The count is limited to the array before it is used as a range, so a wrong count fails
        // the comparison and does not read past the eight entries.
        EXPECT_EQ(std::vector<int32_t>(lines, lines + std::clamp(count, 0, 8)), c.notLoaded)
            << c.what;
    }
    // The points the header counts are loaded, and only they.
    ClearDatabase();
    ASSERT_EQ(AddPoints((dir + "lie0.PNT").c_str()), 1);
    EXPECT_EQ(IsPointExist("LDRXA", 3), 1);
    EXPECT_EQ(IsPointExist("LDRXA", 4), 0);
    // A refused file tells of no line.
    ASSERT_EQ(AddPoints(Write("refused.PNT", WithHead({"garbage", "(END)"})).c_str()), 0);
    // The load before the refused one had two such lines, so a count of 0 shows that the refusal
    // cleared them.
    EXPECT_EQ(GetPointsNotLoaded(nullptr, 0), 0);
}

TEST_F(PointsFile, RefusesDamagedFilesAndKeepsTheDatabase)
{
    // This vector stands in for a user's data: after every refusal the dump must still be exactly
    // this.
    ASSERT_EQ(DefineVector('A', "KEEP", 2), 1);
    Store("KEEP", 1, PointRecord(Enc({9, 9, 9, 9, 9, 9}), "KEEP", 1, 0));
    const std::string kept = Dump();
    // Lines 5 to 7 after the four of the head.
    const std::string good = "$p 1 1 $%^&$ 3 0 0 0 0 0  0\r\n"
                             "$p 2 1 NEW 1 2 3 4 5 6  0\r\n"
                             "$p 3 1 NEW 1 2 3 4 5 6  0\r\n";
    const std::string head = Crlf(kHead);
    const auto one = [&head](const std::string &line) { return head + line + "\r\n(END)\r\n"; };
    struct Case
    {
        const char *what;
        std::string bytes;
        // A file refused as a whole, such as one without its end line, has no line to name and
        // gives 0.
        int32_t line; // where the refusal is said, 0 for none
        std::string reason;
    };
    const Case cases[] = {
        {"empty file", "", 0, ""},
        {"another robot",
         "#Peripheral devices:  NOC NOC\r\n$ver LX-2a  0.7  Nov  4 2018\r\n" + good + "(END)\r\n",
         2, "it is for the robot \"LX-2a\", not for \"MHJF\""},
        {"no robot name", "#Peripheral devices:  NOC NOC\r\n$ver\r\n" + good + "(END)\r\n", 2,
         "it names no robot"},
        {"stray text", head + good + "garbage\r\n(END)\r\n", 8, "it is not a position line"},
        {"no end line", head + good, 0, "it ends before its end line (END)"},
        {"unknown group at a block", head + good + "$p 1 4 X 1 2  0\r\n(END)\r\n", 8,
         "its group 4 is none of 1, 2 and 3"},
        {"unknown group in a block",
         head
             + "$p 1 1 $%^&$ 3 0 0 0 0 0  0\r\n"
               "$p 2 1 NEW 1 2 3 4 5 6  0\r\n"
               "$p 3 4 NEW 1 2  0\r\n(END)\r\n",
         7, "its group 4 is none of 1, 2 and 3"},
        {"block cut short",
         head
             + "$p 1 1 $%^&$ 5 0 0 0 0 0  0\r\n"
               "$p 2 1 NEW 1 2 3 4 5 6  0\r\n(END)\r\n",
         7, "the vector begun on line 5 ends before its 4 points"},
        {"point of another group",
         head
             + "$p 1 1 $%^&$ 3 0 0 0 0 0  0\r\n"
               "$p 2 1 NEW 1 2 3 4 5 6  0\r\n"
               "$p 2 2 NEW 1 2  0\r\n(END)\r\n",
         7, "a point of another group stands inside the vector begun on line 5"},
        {"wrong value count",
         head
             + "$p 1 1 $%^&$ 2 0 0 0 0 0  0\r\n"
               "$p 2 1 NEW 1 2 3 4 5  0\r\n(END)\r\n",
         6, "it has 5 values where 6 belong"},
        {"too many values", one("$p 1 1 NEW 1 2 3 4 5 6 7 8 9  0"), 5, "it has more than 8 values"},
        {"negative type in B", one("$p 1 2 NEW 1 2  -1"), 5, "its type -1 is negative"},
        {"huge dimension", one("$p 1 1 $%^&$ 99999999999 0 0 0 0 0  0"), 5,
         "its vector size 99999999999 is out of range"},
        {"negative dimension", one("$p 1 1 $%^&$ -5 0 0 0 0 0  0"), 5,
         "its vector size -5 is out of range"},
        {"line number past 16 bits",
         head
             + "$p 1 1 $%^&$ 2 0 0 0 0 0  0\r\n"
               "$p 99999 1 NEW 1 2 3 4 5 6  0\r\n(END)\r\n",
         6, "its line number 99999 is out of range"},
        {"type past 16 bits", one("$p 1 1 NEW 1 2 3 4 5 6  70000"), 5,
         "its type 70000 does not fit in 16 bits"},
        {"bad vector name",
         head
             + "$p 1 1 $%^&$ 2 0 0 0 0 0  0\r\n"
               "$p 2 1 N.W 1 2 3 4 5 6  0\r\n(END)\r\n",
         6, "the vector name \"N.W\" cannot be used"},
        // A coordinate past 32 bits was taken as the largest one, which is
        // the marker of an undefined position; text after digits was dropped.
        {"coordinate one past 32 bits", one("$p 1 1 NEW 1 2 2147483648 4 5 6  0"), 5,
         "the value \"2147483648\" does not fit in 32 bits"},
        {"coordinate below 32 bits", one("$p 1 1 NEW 1 2 3 -2147483649 5 6  0"), 5,
         "the value \"-2147483649\" does not fit in 32 bits"},
        {"coordinate past 64 bits", one("$p 1 2 NEW 99999999999999999999999 2  0"), 5,
         "the value \"99999999999999999999999\" does not fit in 32 bits"},
        {"text after a coordinate", one("$p 1 1 NEW 1 2 3mm 4 5 6  0"), 5,
         "\"3mm\" is not a whole number"},
        {"a coordinate of no digits", one("$p 1 3 NEW - 8  0"), 5, "\"-\" is not a whole number"},
        {"text after the type", one("$p 1 1 NEW 1 2 3 4 5 6  0x10"), 5,
         "\"0x10\" is not a whole number"},
        {"text after the line number", one("$p 1a 1 NEW 1 2 3 4 5 6  0"), 5,
         "\"1a\" is not a whole number"},
        {"text after the group", one("$p 1 1. NEW 1 2 3 4 5 6  0"), 5,
         "\"1.\" is not a whole number"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = Write("bad" + std::to_string(n++) + ".PNT", c.bytes);
        EXPECT_EQ(AddPoints(path.c_str()), 0) << c.what;
        // Several of these files hold good NEW lines before the bad one. None of them may have
        // reached the database: a file is taken as a whole or not at all.
        EXPECT_EQ(Dump(), kept) << c.what;
        EXPECT_EQ(POINTS().pointsFilePath, "") << c.what;
        EXPECT_EQ(POINTS().formatError, 0) << c.what;
        char reason[256] = {};
        // The return value is the line number, and the text goes into the caller's buffer.
        EXPECT_EQ(GetPointsRefusal(reason, sizeof reason), c.line) << c.what;
        EXPECT_EQ(std::string(reason), c.reason) << c.what;
    }
    EXPECT_EQ(AddPoints((dir + "missing.PNT").c_str()), 0);
    EXPECT_EQ(Dump(), kept);
    // A pipe or a device in the file's place is refused, never waited on.
    ASSERT_EQ(::mkfifo((dir + "pipe.PNT").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "zero.PNT");
    for (const char *name : {"pipe.PNT", "zero.PNT"}) {
        EXPECT_EQ(AddPoints((dir + name).c_str()), 0) << name;
        EXPECT_EQ(Dump(), kept) << name;
    }

    // The same lines with their end marker load, and so do the ends of the
    // 32-bit range; a file read leaves no refusal behind.
    const std::string path =
        Write("good.PNT", head + good
                              + "$p 1 2 $%^&$ 2 0  0\r\n$p 2 2 EDGE -2147483648 +2147483646  0\r\n"
                                "(END)\r\n");
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    EXPECT_EQ(POINTS().IsPointDefined("NEW", 2), 1);
    PointRecord edge;
    ASSERT_EQ(POINTS().FindPoint("EDGE", 1, edge), 1);
    EXPECT_EQ(edge.ToPeriph().values[0], INT32_MIN);
    // One below 2147483647, which marks an undefined position, so this is the largest value a
    // point can hold. The file writes it with a plus sign, which is accepted.
    EXPECT_EQ(edge.ToPeriph().values[1], 2147483646);
    // The buffer starts with text to show that the call empties it when there is no refusal to
    // tell.
    char reason[64] = "x";
    EXPECT_EQ(GetPointsRefusal(reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "");
}

TEST_F(PointsFile, ReadsTheDeviceLine)
{
    const std::string body = "$p 1 1 $%^&$ 2 0 0 0 0 0  0\r\n$p 2 1 V 1 2 3 4 5 6  0\r\n"
                             "(END)\r\n";
    // Everything but the first line, so that each file below can begin with a device line of its
    // own.
    const std::string tail = "# Configured robot, version number and version date\r\n"
                             "$ver MHJF  0.7  Nov  4 2018\r\n\r\n"
                             + body;
    // One device (a configuration with one peripheral axis writes such files).
    std::string path = Write("one.PNT", "#Peripheral devices:  CONVEYOR\r\n" + tail);
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    char name1[16] = "x", name2[16] = "y";
    // Without a path the two-name form answers for the points already loaded and reports 0 when
    // there is just one device. Given the file, it returns 1 and leaves the second name empty.
    EXPECT_EQ(GetPointsPeriphID(name1, name2, nullptr), 0);
    EXPECT_EQ(GetPointsPeriphID(name1, name2, path.c_str()), 1);
    EXPECT_STREQ(name1, "CONVEYOR");
    EXPECT_STREQ(name2, "");

    // Nine names, one longer than an entry holds; the tenth is not kept.
    path = Write("nine.PNT",
                 "#Peripheral devices:  A B C D E F G H ABCDEFGHIJKLMNOPQRST J\r\n" + tail);
    // Nine entries of 15 characters and a terminating zero. The twenty letters of the ninth name
    // are therefore cut after the O.
    char names[9][16] = {};
    int32_t count = 0;
    ASSERT_EQ(GetPointsPeriphID(names, count, path.c_str()), 1);
    EXPECT_EQ(count, 9);
    EXPECT_STREQ(names[7], "H");
    EXPECT_STREQ(names[8], "ABCDEFGHIJKLMNO");
    ASSERT_EQ(AddPoints(path.c_str()), 1);

    // A first line that is no device line leaves the list empty; the rest loads.
    ClearDatabase();
    path = Write("nodev.PNT", "# no devices\r\n" + tail);
    ASSERT_EQ(AddPoints(path.c_str()), 1);
    EXPECT_EQ(POINTS().IsPointDefined("V", 1), 1);
    // Starting from 5 shows that the call sets the count to 0 even though it returns 0.
    count = 5;
    EXPECT_EQ(GetPointsPeriphID(names, count, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetPointsPeriphID(names, count, path.c_str()), 0);

    ClearPointsAttributes();
    EXPECT_EQ(POINTS().pointsFilePath, "");
    EXPECT_EQ(GetPointsPeriphID(name1, name2, nullptr), 0);
}

TEST_F(PointsFile, ChecksTheDevicesOnLine)
{
    const std::string tail = Crlf({kHead[1], kHead[2], kHead[3], "$p 1 1 $%^&$ 2 0 0 0 0 0  0",
                                   "$p 2 1 V 1 2 3 4 5 6  0", "(END)"});
    struct Case
    {
        const char *line;
        bool reported;
    };
    // The configured devices are NOC NOC. Case does not matter, but the number of names does: one,
    // three or none are all reported.
    const Case cases[] = {
        {"#Peripheral devices:  NOC NOC", false},    {"#Peripheral devices:  noc Noc", false},
        {"#Peripheral devices:  NOC TABLE", true},   {"#Peripheral devices:  NOC", true},
        {"#Peripheral devices:  NOC NOC NOC", true}, {"#Peripheral devices: ", true},
    };
    driver::CONFIG().mode = 1;
    int n = 0;
    for (const Case &c : cases) {
        ClearDatabase();
        g_fileErrors.clear();
        const std::string path =
            Write("dev" + std::to_string(n++) + ".PNT", std::string(c.line) + "\r\n" + tail);
        // A difference in the devices is reported as an error, yet the load succeeds and the
        // points are there.
        EXPECT_EQ(AddPoints(path.c_str()), 1) << c.line;
        EXPECT_EQ(POINTS().IsPointDefined("V", 1), 1) << c.line;
        ASSERT_EQ(g_fileErrors.size(), c.reported ? 1u : 0u) << c.line;
        if (c.reported) {
            EXPECT_EQ(g_fileErrors[0].code, errors::kPeripheralConfiguration);
        }
    }
    // Off-line the devices are not checked.
    driver::CONFIG().mode = 2;
    g_fileErrors.clear();
    const std::string path = Write("devoff.PNT", "#Peripheral devices:  X\r\n" + tail);
    EXPECT_EQ(AddPoints(path.c_str()), 1);
    EXPECT_TRUE(g_fileErrors.empty());
}

TEST_F(PointsFile, AcceptsOnlyItsOwnRobotAndTheLx5aAlias)
{
    struct Case
    {
        const char *configured;
        const char *inFile;
        int result;
    };
    // The comparison heeds case, so "mhjf" is refused. The alias works one way: a configured
    // LX-5kd takes files of the LX-5a, but an LX-5a does not take those of the LX-5kd.
    const Case cases[] = {
        {"MHJF", "MHJF", 1},     {"MHJF", "mhjf", 0},   {"LX-5kd", "LX-5a", 1},
        {"LX-5kd", "LX-5kd", 1}, {"LX-5a", "LX-5a", 1}, {"LX-5a", "LX-5kd", 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        driver::CONFIG().robotName = c.configured;
        const std::string path =
            Write("robot" + std::to_string(n++) + ".PNT",
                  Crlf({kHead[0], kHead[1], std::string("$ver ") + c.inFile + "  0.7  Nov  4 2018",
                        "", "$p 1 1 $%^&$ 2 0 0 0 0 0  0", "$p 2 1 V 1 2 3 4 5 6  0", "(END)"}));
        EXPECT_EQ(AddPoints(path.c_str()), c.result) << c.configured << " " << c.inFile;
    }
}

TEST_F(PointsFile, AFailedSaveLeavesTheOldFileAndTheAttributes)
{
    DefineExample();
    const std::string path = dir + "keep.PNT";
    WriteFile(path, "old contents\r\n");
    // A recognisable path, to show that a failed save does not record its own file name.
    POINTS().pointsFilePath = "before.PNT";
    // The folder does not exist: nothing can be written.
    EXPECT_EQ(SavePoints((dir + "nofolder/x.PNT").c_str()), 0);
    EXPECT_EQ(POINTS().pointsFilePath, "before.PNT");
    EXPECT_EQ(ReadBytes(path), "old contents\r\n");

    // A save over the file that fails part way (the disk full after 16
    // bytes) keeps every old byte: a writer that truncated the file first
    // would leave it cut.
    {
        struct rlimit saved = {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. When
        // it is ignored, the write fails with an error that SavePoints can see.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered, because an ordinary process could not raise the hard one
        // again.
        small.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const int result = SavePoints(path.c_str());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        // Checked after the limit and the signal handler are restored, so neither can affect the
        // test's own output.
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(POINTS().pointsFilePath, "before.PNT");
    EXPECT_EQ(ReadBytes(path), "old contents\r\n");

    // A save replaces the old file as a whole and leaves nothing beside it.
    ASSERT_EQ(SavePoints(path.c_str()), 1);
    EXPECT_EQ(ReadBytes(path), WithHead(kExampleBody));
    // Counting the regular files in the folder would reveal a temporary file left next to
    // keep.PNT.
    int files = 0;
    for (const auto &entry : fs::directory_iterator(dir))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(PointsFile, ControllerType20NumbersLinesFromTwoAndScalesCartesianValues)
{
    // The type is held both by the kinematics and by the configuration, so the two are changed
    // together and put back together.
    Kinematics().constants.controllerType = 20;
    driver::CONFIG().controllerType = 20;
    ASSERT_EQ(DefineVector('A', "T", 2), 1);
    XYZVector pose;
    pose.x = 0.25; // [m]
    Store("T", 2, PointRecord(pose, "T", 2, -1));
    const std::string path = dir + "t20.PNT";
    // The results are kept and checked further down. An assertion here would leave the test with
    // type 20 still set for the tests that follow.
    const int saved = SavePoints(path.c_str());
    const std::vector<std::string> lines = ReadLines(path);
    ClearDatabase();
    const int loaded = AddPoints(path.c_str());
    PointRecord r;
    const int found = POINTS().FindPoint("T", 2, r);
    Kinematics().constants.controllerType = 100;
    driver::CONFIG().controllerType = 100;
    driver::PositSpecific().SetController(100, "MHJF");

    ASSERT_EQ(saved, 1);
    // Four lines of head, then the header, two points and the end line.
    ASSERT_EQ(lines.size(), 4u + 4u);
    EXPECT_EQ(lines[4], "$p 2 1 $%^&$ 3 0 0 0 0 0  0");
    EXPECT_EQ(lines[5], "$p 3 1 T 32767 0 0 0 0 0  0");
    // The 0.25 m are written as 2500, in tenths of a millimetre, where the other type would write
    // micrometres. The reference to point 1 becomes -3, its line number.
    EXPECT_EQ(lines[6], "$p 4 1 T 2500 0 0 0 0 0  -3");
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(r.reference, -1);
    EXPECT_NEAR(r.values.values[0], 0.25, 1e-9);
}

} // namespace
