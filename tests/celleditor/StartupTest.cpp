// The command line from the main program and the hand-back of a saved cell.
#include "CellEditorFixture.h"

#include "platform/core/LocalChannel.h"
#include "services/AppMessages.h"

#include <cstdlib>

namespace {

using Refusal = TolVanderCommandLine::Refusal;

// The main program's channel, in a runtime folder of the test's own.
class MainProgram
{
public:
    explicit MainProgram(const TempDir &dir)
    {
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        server.setHandler([this](uint32_t code, const QByteArray &data) {
            received.emplace_back(code, data.toStdString());
            return appmsg::CopyDataReply(1);
        });
    }
    bool listen() { return server.listen(platform::UserChannelName(QStringLiteral("Kestrane"))); }
    platform::ChannelServer server;
    std::vector<std::pair<uint32_t, std::string>> received;
};

} // namespace

TEST(CommandLine, ArgumentsInTheirPlaces)
{
    TempDir dir("tolvcmd");
    WriteFile(dir / "Cells/Lower Case.3dc", "[General]\nSystemType=100\n");
    const std::string cell = dir / "Cells/Lower Case.3dc";
    const std::string longPath = dir.path() + std::string(300, 'x') + ".3DC";
    struct Case
    {
        std::vector<std::string> args;
        bool requested, newCell;
        std::string path;
        int64_t caller;
        int16_t systemType, catalogueSystemType;
        Refusal refusal;
    } cases[] = {
        {{}, false, false, "", 0, 0, 0, Refusal::None},
        {{"NEW", "HWND4711", "SYSTEMTYPE100"}, true, true, "", 4711, 100, 100, Refusal::None},
        {{"new"}, true, true, "", 0, 0, 0, Refusal::None},
        // The path keeps its case; only the extension is compared without it.
        {{cell, "HWND12"}, true, false, cell, 12, 0, 0, Refusal::None},
        {{dir / "Cells/Lower Case.txt"}, false, false, "", 0, 0, 0, Refusal::FileType},
        {{dir / "Cells/None.3DC"}, false, false, "", 0, 0, 0, Refusal::CannotOpen},
        {{longPath}, false, false, "", 0, 0, 0, Refusal::TooLong},
        {{"NEW", "HWNDx", "SYSTEMTYPE92"}, true, true, "", 0, 92, 91, Refusal::None},
        {{"NEW", "HWND1", "SYSTEMTYPE141"}, true, true, "", 1, 141, 141, Refusal::None},
        // Switches count only in their own places.
        {{"NEW", "SYSTEMTYPE100"}, true, true, "", 0, 0, 0, Refusal::None},
    };
    for (const Case &c : cases) {
        const TolVanderCommandLine r = ParseTolVanderCommandLine(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0].substr(0, 40);
        EXPECT_EQ(r.cellRequested, c.requested) << what;
        EXPECT_EQ(r.newCell, c.newCell) << what;
        EXPECT_EQ(r.cellPath, c.path) << what;
        EXPECT_EQ(r.callerWindow, c.caller) << what;
        EXPECT_EQ(r.systemType, c.systemType) << what;
        EXPECT_EQ(r.catalogueSystemType, c.catalogueSystemType) << what;
        EXPECT_EQ(r.refusal, c.refusal) << what;
    }
}

TEST_F(ShippedCatalogue, SystemTypeChecksOfCellsAndOfTheChosenRobot)
{
    struct Case
    {
        const char *general; // null: no file, the robot dialog answers
        int16_t chosen;
        int result;
        int16_t catalogueSystemType;
    } cases[] = {
        {"SystemType=100\n", 0, 1, 100}, {"", 0, 0, 100},       {"SystemType=91\n", 0, 0, 100},
        {nullptr, 100, 1, 100},          {nullptr, 41, 0, 100}, {nullptr, 0, 0, 55},
    };
    for (const Case &c : cases) {
        boxes.boxes.clear();
        AppState().catalogueSystemType = 55;
        std::string path;
        if (c.general) {
            path = dir / "cell.3DC";
            WriteFile(path, std::string("[General]\n") + c.general);
        }
        app.selectRobotDialog = [&] { return c.chosen; };
        EXPECT_EQ(app.CheckSystemType(path), c.result) << (c.general ? c.general : "dialog");
        EXPECT_EQ(AppState().catalogueSystemType, c.catalogueSystemType);
        const bool cancelled = !c.general && c.chosen == 0;
        EXPECT_EQ(boxes.saw("Invalid robot type!"), c.result == 0 && !cancelled);
    }
}

TEST_F(ShippedCatalogue, FileNewAsksForTheRobotOnlyWhereTheSystemTypeNeedsIt)
{
    CTolVanderDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    int asked = 0;
    app.selectRobotDialog = [&] {
        ++asked;
        return int16_t(41);
    };
    AppState().systemType = 100;
    app.OnFileNewCell();
    EXPECT_EQ(asked, 0);
    AppState().systemType = 41;
    app.OnFileNewCell();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.saw("Invalid robot type!"));
}

TEST_F(ShippedCatalogue, TheSavedCellIsHandedBackWhenTheProgramEnds)
{
    MainProgram main(dir);
    ASSERT_TRUE(main.listen());
    struct Case
    {
        int64_t caller;
        bool save;
        bool sent;
    } cases[] = {{4711, true, true}, {4711, false, false}, {0, true, false}};
    for (const Case &c : cases) {
        main.received.clear();
        app.m_commandLine.callerWindow = c.caller;
        CTolVanderDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        const std::string file = dir / "Mixed Case Cell.3DC";
        if (c.save) {
            ASSERT_TRUE(doc.OnSaveDocument(file));
        }
        doc.OnCloseDocument();
        if (!c.sent) {
            EXPECT_TRUE(main.received.empty()) << c.caller << c.save;
            continue;
        }
        ASSERT_EQ(main.received.size(), 1u);
        EXPECT_EQ(main.received[0].first, appmsg::COPYDATA_CELL_CLOSED);
        EXPECT_EQ(main.received[0].second, "ONCLOSE " + file);
        // The main program's own check of the record takes it.
        appmsg::CopyDataRequest request;
        EXPECT_TRUE(appmsg::DecodeCopyData(
            main.received[0].first, QByteArray::fromStdString(main.received[0].second), &request));
    }
}

TEST_F(ShippedCatalogue, TheCellOpenedLastIsHandedBackAndAGoneCallerIsNoError)
{
    MainProgram main(dir);
    ASSERT_TRUE(main.listen());
    app.m_commandLine.callerWindow = 1;
    CTolVanderDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.OnSaveDocument(dir / "first.3DC"));
    WriteFile(dir / "second.3DC", "[General]\r\nSystemType=100\r\n");
    ASSERT_TRUE(doc.OnOpenDocument(dir / "second.3DC"));
    doc.OnCloseDocument();
    ASSERT_EQ(main.received.size(), 1u);
    EXPECT_EQ(main.received[0].second, "ONCLOSE " + dir / "second.3DC");

    main.server.close();
    EXPECT_FALSE(app.HandBack(dir / "second.3DC"));
}
