// The positions document over the fake driver: the merged list, the watch
// marks, deleting, the points file through the driver and the view-only open.
#include "OperationFakes.h"

#include "operation/OperationTexts.h"
#include "operation/PosDoc.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

// Exercises CPosDoc without a robot: points go straight into the fake driver's named vectors, the
// document reads them, and its entries, the driver's call log, the recorded boxes and the host's
// modified count are compared. LDRXA and LDRXB are the two vectors it merges. A point changed
// directly in the fake reaches the document only through a reload or an open.
struct DocFixture : ::testing::Test
{
    FakeOperationDriver driver;
    FakeOperationHost host;
    BoxRecorder boxes;
    QTemporaryDir dir;

    // Opening needs a real file, since a missing one is refused before the driver is called. Its
    // text does not matter: the points a load brings come from driver.fileA.
    std::string File(const char *name)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path) << "points";
        return path;
    }
};

std::vector<std::vector<int>> Rows(const CPosDoc &doc)
{
    std::vector<std::vector<int>> rows;
    for (const PositionEntry &e : doc.Entries())
        rows.push_back({e.number, e.group, e.watched});
    return rows;
}

TEST_F(DocFixture, MergesBothVectorsByNumber)
{
    struct Case
    {
        std::vector<int> a, b;
        std::vector<std::vector<int>> expected; // number, group, watched
    };
    // The group tells where a number was found: 1 for LDRXA only, 2 for LDRXB only, 3 for both.
    // From {2, 4} and {4}, 2 gets group 1 and 4 becomes one entry with group 3.
    const Case cases[] = {
        {{}, {}, {}},
        {{1, 5}, {}, {{1, 1, 0}, {5, 1, 0}}},
        {{}, {3}, {{3, 2, 0}}},
        {{2, 4}, {4}, {{2, 1, 0}, {4, 3, 0}}},
        {{2, 9}, {1, 5, 12}, {{1, 2, 0}, {2, 1, 0}, {5, 2, 0}, {9, 1, 0}, {12, 2, 0}}},
    };
    for (const Case &c : cases) {
        driver.vectors["LDRXA"].clear();
        driver.vectors["LDRXB"].clear();
        for (int n : c.a)
            driver.Put("LDRXA", n);
        for (int n : c.b)
            driver.Put("LDRXB", n);
        CPosDoc doc(driver, &host, false);
        doc.ReloadPositions(0);
        EXPECT_EQ(Rows(doc), c.expected);
    }
    // A reload with 0 reports no change to the host; one with 1 does, as the next test checks.
    EXPECT_EQ(host.modified, 0);
}

TEST_F(DocFixture, WatchMarksSurviveAReloadButNotADeletion)
{
    driver.Put("LDRXA", 1);
    driver.Put("LDRXA", 2);
    CPosDoc doc(driver, &host, false);
    doc.ReloadPositions(0);
    doc.AddWatch(1);
    doc.AddWatch(2);
    doc.AddWatch(77); // no such entry: nothing changes
    EXPECT_EQ(doc.GetWatchedCount(), 2);
    driver.vectors["LDRXA"].erase(2);
    doc.ReloadPositions(1);
    EXPECT_EQ(host.modified, 1);
    // Number 2 comes back as a new entry: its mark went with the reload that no longer found it.
    driver.Put("LDRXA", 2);
    doc.ReloadPositions(1);
    EXPECT_EQ(doc.IsWatched(1), 1);
    EXPECT_EQ(doc.IsWatched(2), 0);
    doc.RemoveAllWatches();
    EXPECT_EQ(doc.GetWatchedCount(), 0);
}

TEST_F(DocFixture, DeletingAskedAndRefused)
{
    driver.Put("LDRXA", 3).base = 8;
    driver.Put("LDRXA", 8, 3);
    driver.Put("LDRXB", 8);
    CPosDoc doc(driver, &host, false);
    int panelReloads = 0;
    doc.SetTeachPanelReload([&] { ++panelReloads; });
    doc.ReloadPositions(0);

    // A base of another position stays; the box names both.
    doc.DeletePosition(3);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "ErrDelAbsPos"); // no texts loaded: the key
    EXPECT_EQ(driver.Count("DeletePoint"), 0);

    // Cancel deletes nothing; OK deletes the number from both vectors.
    boxes.answers = {platform::IDCANCEL};
    doc.DeletePosition(8);
    EXPECT_EQ(driver.Count("DeletePoint"), 0);
    boxes.answers = {platform::IDOK};
    doc.DeletePosition(8);
    EXPECT_TRUE(driver.Has("DeletePoint LDRXA 8"));
    EXPECT_TRUE(driver.Has("DeletePoint LDRXB 8"));
    EXPECT_EQ(Rows(doc), (std::vector<std::vector<int>>{{3, 1, 0}}));
    // One panel reload and one change in total, so the refused and the cancelled attempts reported
    // nothing.
    EXPECT_EQ(panelReloads, 1);
    EXPECT_EQ(host.modified, 1);
}

TEST_F(DocFixture, DeleteAllDefinesTheVectorsAgain)
{
    driver.Put("LDRXA", 1);
    driver.configReadable = false;
    CPosDoc doc(driver, &host, false);
    doc.ReloadPositions(0);
    boxes.answers = {platform::IDOK};
    // -1 stands for all positions. Both vectors are defined again, although only LDRXA held a
    // point.
    doc.DeletePosition(-1);
    EXPECT_TRUE(driver.Has("DefineVector A LDRXA"));
    EXPECT_TRUE(driver.Has("DefineVector B LDRXB"));
    EXPECT_EQ(driver.defined, (std::vector<int16_t>{1000, 1000}));
    EXPECT_EQ(doc.GetPositionCount(), 0);
}

TEST_F(DocFixture, AFailedSaveIsReportedAndNotCountedAsSaved)
{
    CPosDoc doc(driver, &host, false);
    ASSERT_TRUE(doc.OnNewDocument());
    driver.savePointsResult = false;
    EXPECT_FALSE(doc.OnSaveDocument("/tmp/x/POS.PNT"));
    EXPECT_TRUE(boxes.Shown("Cannot save: /tmp/x/POS.PNT"));
    // The path is taken over only by a successful save, so the document is still unnamed here.
    EXPECT_EQ(doc.PathName(), "");
    driver.savePointsResult = true;
    EXPECT_TRUE(doc.OnSaveDocument("/tmp/x/POS.PNT"));
    EXPECT_EQ(doc.Folder(), "/tmp/x/");
    EXPECT_EQ(doc.FileName(), "POS.PNT");
}

TEST_F(DocFixture, ProjectOpenLoadsTheFileOrLeavesEmptyVectors)
{
    driver.Put("LDRXA", 4);
    driver.fileA[7] = FakePoint{};
    CPosDoc doc(driver, &host, false);
    ASSERT_TRUE(doc.OnOpenDocument(File("A.PNT")));
    EXPECT_EQ(Rows(doc), (std::vector<std::vector<int>>{{7, 1, 0}}));
    EXPECT_EQ(host.modified, 0);

    driver.addPointsResult = false;
    bool lost = false;
    doc.SetWindowLost([&] { lost = true; });
    EXPECT_FALSE(doc.OnOpenDocument(File("B.PNT")));
    EXPECT_TRUE(boxes.Shown("Invalid position file: "));
    EXPECT_TRUE(lost);
    // count comes first because operator[] would create a missing vector and hide its loss.
    EXPECT_TRUE(driver.vectors.count("LDRXA") && driver.vectors["LDRXA"].empty());
    EXPECT_TRUE(driver.vectors.count("LDRXB"));

    // A missing file is refused before the driver is touched.
    driver.calls.clear();
    const std::string missing = dir.path().toStdString() + "/missing.PNT";
    EXPECT_FALSE(doc.OnOpenDocument(missing));
    EXPECT_TRUE(driver.calls.empty());
    // The box names the file and why it could not be opened.
    EXPECT_TRUE(boxes.Shown("Cannot open the file " + missing + ": No such file or directory."));
}

TEST_F(DocFixture, ViewingAFileKeepsTheRobotsPoints)
{
    driver.Put("LDRXA", 1, 0, 5);
    driver.Put("LDRXB", 2);
    driver.fileA[30] = FakePoint{};
    // The robot's vectors must come back after a good load and after a failed one.
    for (bool loads : {true, false}) {
        driver.addPointsResult = loads;
        CPosDoc view(driver, &host, true);
        EXPECT_EQ(view.OnOpenDocument(File("V.PNT")), loads);
        EXPECT_EQ(driver.vectors["LDRXA"].size(), 1u);
        // Seed 5 gives a first encoder count of 5000, so the point itself came back and not just
        // its number.
        EXPECT_EQ(driver.vectors["LDRXA"][1].enc[0], 5000);
        EXPECT_EQ(driver.vectors["LDRXB"].size(), 1u);
        EXPECT_FALSE(driver.vectors.count("LDRXA2"));
        if (loads) {
            EXPECT_EQ(Rows(view), (std::vector<std::vector<int>>{{30, 1, 0}}));
        }
    }
}

TEST_F(DocFixture, ViewingStopsWhenTheBackupFails)
{
    driver.Put("LDRXA", 1);
    driver.Put("LDRXB", 2);
    // A refused rename is written as from>to. When the second is refused, LDRXA may already be
    // called LDRXA2 and must get its name back.
    for (const char *refused : {"LDRXA>LDRXA2", "LDRXB>LDRXB2"}) {
        driver.renameRefused = {refused};
        driver.calls.clear();
        boxes.boxes.clear();
        CPosDoc view(driver, &host, true);
        EXPECT_FALSE(view.OnOpenDocument(File("V.PNT")));
        // The robot's points were never deleted and keep their names.
        EXPECT_EQ(driver.Count("AddPoints"), 0);
        EXPECT_EQ(driver.Count("DefineVector"), 0);
        EXPECT_EQ(driver.vectors["LDRXA"].count(1), 1u);
        EXPECT_EQ(driver.vectors["LDRXB"].count(2), 1u);
        EXPECT_FALSE(driver.vectors.count("LDRXA2"));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find("Cannot rename vector"), std::string::npos);
    }
}

TEST(PositionKinds, KindTexts)
{
    // 0, 32767 and -32767 to -32765 have fixed texts; for the others the sign decides, positive
    // for RelJoint and negative for RelXYZ. 40000 is beyond 16 bits and still an ordinary positive
    // kind.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "AbsJoint"},       {5, "RelJoint"},   {32767, "RelCurJoint"},
        {-32767, "RelCurXYZ"}, {-32766, "AbsXYZ"}, {-32765, "AbsXYZ"},
        {-12, "RelXYZ"},       {40000, "RelJoint"},
    };
    for (const auto &[kind, text] : cases)
        EXPECT_EQ(operation::KindText(kind), text) << kind;
    int32_t joints[8] = {1000, 2000, 3000, 4000, 5000, 6000, 0, 0};
    int32_t shown[6];
    // Values are thousandths of a degree. Type 100 shows joint 2 as -2000 - 90000 = -92000 and
    // joint 3 as 90000 - 3000 = 87000.
    operation::MapJointsForDisplay(100, joints, shown);
    EXPECT_EQ(std::vector<int32_t>(shown, shown + 6),
              (std::vector<int32_t>{1000, -92000, 87000, -4000, -5000, -6000}));
    // Type 92 leaves joint 2 as it is. The array still held -92000, so 2000 proves it was written
    // again.
    operation::MapJointsForDisplay(92, joints, shown);
    EXPECT_EQ(shown[1], 2000);
}

} // namespace
