// Values typed into the Set Parameters window of the shipped program (the
// real driver in simulation): a number stays a number, and the set the
// driver takes on Apply holds only what the window accepted.
#include "tests/common/ShippedProgramTest.h"

#include "operation/DlgSetParamEx.h"
#include "operation/ParameterSet.h"
#include "platform/core/Cp1252.h"
#include "platform/core/MessageBoxService.h"
#include "platform/files/IniFile.h"
#include "platform/ui/CommandRouter.h"
#include "services/CommandIds.h"
#include "shell/CommandLine.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace {

// The Set Parameters window, shown as its command shows it.
CDlgSetParamEx *ShowEditor(CMainFrame &frame)
{
    const int id = static_cast<int>(NeighbourWindow::SetParameters);
    frame.ShowToolWindow(id, true);
    return qobject_cast<CDlgSetParamEx *>(frame.ToolWindow(id));
}

class ParameterValuesTest : public ShippedProgramTest
{
protected:
    ParameterValuesTest() : ShippedProgramTest({.forgetStartBoxes = true}) {}

    // The names in a folder, sorted: the parameter sets' folders as they stand.
    static std::vector<std::string> SortedNames(const std::filesystem::path &folder)
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Save As as the user does it: the name typed key by key into the box
    // that asks for it, then OK. False when no box asked or the field did
    // not take the text.
    bool SaveAsTyped(CDlgSetParamEx *editor, const QString &text)
    {
        AllowModalLoops(); // a frame closed by an earlier test ended them
        bool typedIn = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QLineEdit *field = dialog ? dialog->findChild<QLineEdit *>() : nullptr;
            if (!field)
                return;
            for (QChar c : text) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
            typedIn = field->text() == text;
            dialog->accept();
        });
        editor->OnSaveAs();
        return typedIn;
    }
};

TEST_F(ParameterValuesTest, TextThatIsNoNumberIsRefusedAndNeverApplied)
{
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(1); // the base axis
    QTableWidget *grid = editor->Grid();
    const auto rowOf = [&](const char *key) {
        int row = 1;
        while (row < grid->rowCount() && grid->item(row, 1)->text() != QLatin1String(key))
            ++row;
        return row;
    };
    const int speed = rowOf("MaxSpeed");    // a whole number
    const int accel = rowOf("MaxAccel");    // another
    ASSERT_LT(speed, grid->rowCount());
    ASSERT_LT(accel, grid->rowCount());
    const QString shipped = grid->item(speed, 3)->text();
    ParameterSets *sets = operations->Parameters();
    char axisFile[260] = {};
    ASSERT_TRUE(g_iniService->GetRobotIniFileName(1, axisFile, sizeof axisFile));
    const std::string current = sets->SetPath("$CURRENT") + "/" + axisFile;

    for (const char *typed : {"abc", "", "1e3", "5;6", "a=b", "12.5", "-", "7 8"}) {
        SCOPED_TRACE(typed);
        boxes.boxes.clear();
        grid->item(speed, 3)->setText(QString::fromLatin1(typed));
        EXPECT_EQ(grid->item(speed, 3)->text(), shipped);
        ASSERT_EQ(boxes.texts().size(), 1u);
        // The language file's words, not the key they are looked up by.
        std::string refusal = g_iniService->GetText("ApplicationErrors", "InvalPar2");
        ASSERT_NE(refusal.find("%s"), std::string::npos) << refusal;
        refusal.replace(refusal.find("%s"), 2, std::string("MaxSpeed=") + typed);
        EXPECT_EQ(boxes.texts()[0], refusal);
    }
    // Numbers pass, blanks around them too; Apply gives the driver only those.
    boxes.boxes.clear();
    grid->item(speed, 3)->setText(QStringLiteral(" 45000"));
    grid->item(accel, 3)->setText(QStringLiteral("190000"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    editor->OnApply();
    Pump(20);
    EXPECT_EQ(ini::ReadString(current, "Speed", "MaxSpeed", "?"), "45000");
    EXPECT_EQ(ini::ReadString(current, "Speed", "MaxAccel", "?"), "190000");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// A text value (not a number) that the set's Windows-1252 file cannot hold,
// or that holds a control character, was stored with a '?' in its place
// unseen: it is refused naming the letter, and Apply writes the old value.
TEST_F(ParameterValuesTest, ATextValueTheFileCannotHoldIsRefusedNamingTheLetter)
{
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(0); // the robot's own file
    QTableWidget *grid = editor->Grid();
    int row = 1;
    while (row < grid->rowCount()
           && grid->item(row, 1)->text() != QLatin1String("NeutralPositionLX5MAX"))
        ++row;
    ASSERT_LT(row, grid->rowCount());
    const QString shipped = grid->item(row, 3)->text();
    char robotFile[260] = {};
    ASSERT_TRUE(g_iniService->GetRobotIniFileName(0, robotFile, sizeof robotFile));
    const std::string current = operations->Parameters()->SetPath("$CURRENT") + "/" + robotFile;
    const std::string before = ini::ReadString(current, "DeterminateWorkspaceParam", "NeutralPositionLX5MAX", "?");

    struct Case
    {
        const char *typed, *shown; // UTF-8; the letter as the box names it
    };
    for (const Case &c : {Case{"0,0,\xCE\xA9", "U+03A9"}, Case{"\xE4\xB8\xAD", "U+4E2D"},
                          Case{"0,0\x01", "\\x01"}}) {
        SCOPED_TRACE(c.shown);
        boxes.boxes.clear();
        grid->item(row, 3)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(grid->item(row, 3)->text(), shipped);
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_NE(boxes.texts()[0].find(c.shown), std::string::npos) << boxes.texts()[0];
    }
    // A Windows-1252 text is kept as typed.
    boxes.boxes.clear();
    grid->item(row, 3)->setText(QStringLiteral("0,0,\u00C4"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    grid->item(row, 3)->setText(shipped);
    editor->OnApply();
    Pump(20);
    EXPECT_EQ(ini::ReadString(current, "DeterminateWorkspaceParam", "NeutralPositionLX5MAX", "?"), before);
}

// Set names with letters outside ASCII, typed into Save As: the folder is
// named as the file system spells names (UTF-8), a name that begins with
// such a letter is a name, and the sets are listed and opened by it.
TEST_F(ParameterValuesTest, SetNamesOutsideAsciiAreFoldersOfTheirOwnName)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    ParameterSets &sets = editor->Sets();
    const fs::path folder = fs::path(sets.SetPath("$CURRENT")).parent_path();
    for (const char *typed : {"M\xC3\xBCll", "\xC3\x84rger"}) {
        const std::string name = platform::ToCp1252(QString::fromUtf8(typed));
        const std::string upper =
            platform::ToCp1252(QString::fromUtf8(typed).toUpper()); // MÜLL, ÄRGER
        SCOPED_TRACE(upper);
        boxes.boxes.clear();
        editor->SaveAs(name);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        const fs::path made = folder / QString::fromUtf8(typed).toUpper().toStdString();
        EXPECT_TRUE(fs::is_directory(made)) << made;
        EXPECT_FALSE(fs::is_directory(made) && fs::is_empty(made)) << "the set's files";
        const std::vector<std::string> listed = sets.ListSets();
        EXPECT_NE(std::find(listed.begin(), listed.end(), upper), listed.end())
            << ::testing::PrintToString(listed);
        EXPECT_EQ(sets.Selected(), upper);
        EXPECT_EQ(sets.LoadSet(name), 1);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    }
    // Nothing in the folder is named in Windows-1252 bytes.
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(QString::fromUtf8(file).toUtf8().toStdString(), file) << "not UTF-8: " << file;
    }
}

// Save As typed with a letter outside Windows-1252 made a folder with a '?'
// in its place ("AΩ" became "A?"), or refused the name showing the '?': the
// name is refused naming the letter, and no folder is made.
TEST_F(ParameterValuesTest, SaveAsRefusesANameTheCodePageLacksNamingTheLetter)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    const fs::path folder = fs::path(editor->Sets().SetPath("$CURRENT")).parent_path();
    const auto folders = [&] { return SortedNames(folder); };
    const std::vector<std::string> before = folders();
    for (const char *typed : {"A\xCE\xA9", "\xCE\xA9mega", "Zelle_\xE4\xB8\xAD"}) {
        const QString text = QString::fromUtf8(typed);
        SCOPED_TRACE(typed);
        boxes.boxes.clear();
        ASSERT_TRUE(SaveAsTyped(editor, text)) << "Save As asked for no name";
        ASSERT_EQ(boxes.texts().size(), 1u);
        const std::string letter = text.contains(QChar(0x03A9)) ? "U+03A9" : "U+4E2D";
        EXPECT_NE(boxes.texts()[0].find("cannot hold the letter " + letter), std::string::npos)
            << boxes.texts()[0];
        EXPECT_EQ(boxes.texts()[0].find('?'), std::string::npos) << boxes.texts()[0];
        EXPECT_EQ(folders(), before);
    }
}

// An empty or blank name was refused as "Invalid parameter set name: " with
// nothing after it, and a name of 300 letters was put whole into one box as
// wide as the name: the box says that the name is empty, or shows a long
// name cut with an ellipsis and says how long a name may be.
TEST_F(ParameterValuesTest, SaveAsSaysWhyAnEmptyOrLongNameIsRefused)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    const fs::path folder = fs::path(editor->Sets().SetPath("$CURRENT")).parent_path();
    const auto folders = [&] { return SortedNames(folder); };
    const std::vector<std::string> before = folders();
    const std::string empty = g_iniService->GetText("ApplicationStrings", "InvalNameEmpty");
    std::string tooLong = g_iniService->GetText("ApplicationStrings", "InvalNameLong");
    ASSERT_NE(tooLong.find("%d"), std::string::npos) << tooLong;
    tooLong.replace(tooLong.find("%d"), 2, "64");
    const std::string invalid = g_iniService->GetText("ApplicationStrings", "InvalName");
    const QString letters(300, QLatin1Char('A'));
    struct Case
    {
        QString typed;
        std::string box;
    };
    for (const Case &c :
         {Case{QString(), empty}, Case{QStringLiteral("   "), empty},
          Case{letters, invalid + std::string(32, 'A') + "\x85\n" + tooLong},
          Case{QLatin1Char('1') + letters,
               invalid + "1" + std::string(31, 'A') + "\x85\n" + tooLong},
          Case{letters.left(65), invalid + std::string(32, 'A') + "\x85\n" + tooLong},
          Case{letters.left(200) + QChar(0x03A9), invalid + std::string(32, 'A') + "\x85\n"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes.boxes.clear();
        ASSERT_TRUE(SaveAsTyped(editor, c.typed));
        ASSERT_EQ(boxes.texts().size(), 1u);
        EXPECT_EQ(boxes.texts()[0].substr(0, c.box.size()), c.box);
        EXPECT_LT(boxes.texts()[0].size(), 200u) << boxes.texts()[0];
        EXPECT_EQ(folders(), before);
    }
    // A name of 64 letters is a name.
    boxes.boxes.clear();
    ASSERT_TRUE(SaveAsTyped(editor, letters.left(64)));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(folder / std::string(64, 'A')));
}

// A set folder named with letters outside ASCII was shown in its UTF-8 bytes
// read as Windows-1252 (MÜLL as MÃœLL): the box names it as the file system
// spells it.
TEST_F(ParameterValuesTest, ABoxNamesASetFolderAsTheFileSystemSpellsIt)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    editor->SaveAs("M\xFCll"); // typed as Müll: the set MÜLL, selected
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    const fs::path made = fs::path(editor->Sets().SetPath("$CURRENT")).parent_path()
                          / QString::fromUtf8("M\xC3\x9CLL").toStdString();
    ASSERT_TRUE(fs::is_directory(made));
    fs::remove_all(made); // gone behind the window's back
    editor->SaveAs("Other");
    ASSERT_FALSE(boxes.texts().empty());
    const std::string box = boxes.texts()[0];
    EXPECT_NE(box.find("/M\xDCLL"), std::string::npos) << box;
    EXPECT_EQ(box.find("\xC3"), std::string::npos) << "UTF-8 bytes shown as letters: " << box;
}

// Save As over a set that holds a named pipe in place of one of its files:
// the pipe is named as such before anything is copied, and the set's other
// files stay as they were, not half old, half new.
TEST_F(ParameterValuesTest, SaveAsOverASetHoldingAPipeSaysSoBeforeCopying)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    ParameterSets &sets = editor->Sets();
    const fs::path shown = sets.SetPath(sets.Selected());
    const fs::path piped = sets.SetPath("PIPESET");
    fs::create_directories(piped);
    for (const auto &entry : fs::directory_iterator(shown))
        std::ofstream(piped / entry.path().filename(), std::ios::binary) << "[Old]\r\nKept=1\r\n";
    const fs::path pipe = piped / "MHJF_S.INI";
    ASSERT_TRUE(fs::exists(pipe));
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::vector<std::string> before = SortedNames(piped);
    boxes.boxes.clear();
    editor->SaveAs("PIPESET");
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts().back(),
              "Couldn't copy file: " + pipe.string() + " (it is not a file but a named pipe)");
    EXPECT_EQ(SortedNames(piped), before);
    for (const auto &entry : fs::directory_iterator(piped)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes, "[Old]\r\nKept=1\r\n") << entry.path();
        }
    }
}

} // namespace

// A value was checked by how the old value looked, not by its parameter:
// a decimal limit that happened to be whole refused 170.5, and a value past
// its range was taken and stored until Apply. The edit checks the kind and
// the range, refusing with one box naming the parameter and its range.
TEST_F(ParameterValuesTest, ATypedValueIsCheckedByItsParametersKindAndRange)
{
    CDlgSetParamEx *editor = ShowEditor(*frame);
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(0); // the robot's own file
    QTableWidget *grid = editor->Grid();
    const auto rowOf = [&](const char *key) {
        int row = 1;
        while (row < grid->rowCount() && grid->item(row, 1)->text() != QLatin1String(key))
            ++row;
        return row;
    };
    struct Case
    {
        const char *key, *typed;
        const char *range; // null: taken
    };
    const std::string nines(300, '9');
    const Case cases[] = {
        {"BaseAngle1", "170.5", nullptr},
        {"BaseAngle2", "-170.25", nullptr},
        {"BiasAxis_1", "2147483648", "-2147483648 to 2147483647"},
        {"BiasAxis_2", "-2147483649", "-2147483648 to 2147483647"},
        {"ShoulderAngle1", nines.c_str(), "-100000 to 100000"},
        {"ShoulderAngle2", "-100000.5", "-100000 to 100000"},
        {"Gearing_1", "2", "-1 to 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.typed);
        const int row = rowOf(c.key);
        ASSERT_LT(row, grid->rowCount());
        const QString shipped = grid->item(row, 3)->text();
        boxes.boxes.clear();
        grid->item(row, 3)->setText(QString::fromLatin1(c.typed));
        if (!c.range) {
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
            EXPECT_EQ(grid->item(row, 3)->text(), QString::fromLatin1(c.typed));
            continue;
        }
        EXPECT_EQ(grid->item(row, 3)->text(), shipped);
        ASSERT_EQ(boxes.texts().size(), 1u);
        const std::string description =
            platform::ToCp1252(grid->item(row, 2)->text());
        EXPECT_NE(boxes.texts()[0].find(description), std::string::npos) << boxes.texts()[0];
        EXPECT_NE(boxes.texts()[0].find(c.range), std::string::npos) << boxes.texts()[0];
    }
}

// The Set Parameters window, shown as its command shows it, on its robot tab.
static CDlgSetParamEx *ShowEditorOnRobotTab(CMainFrame &frame)
{
    CDlgSetParamEx *editor = ShowEditor(frame);
    if (editor)
        editor->Tabs()->setCurrentIndex(0);
    return editor;
}

// The value cell of the key's row on the editor's shown tab; null when none.
static QTableWidgetItem *ValueCell(const CDlgSetParamEx &editor, const char *key)
{
    const QTableWidget &grid = *editor.Grid();
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.item(row, 1) && grid.item(row, 1)->text() == QLatin1String(key))
            return grid.item(row, 3);
    return nullptr;
}

// Every file of the parameter folder, by path, with its sha256.
static std::map<std::string, std::string> SetFiles(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> sums;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        QFile file(QString::fromStdString(entry.path().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << entry.path();
        sums[entry.path().string()] =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
    }
    return sums;
}

// An Apply the driver refuses (a set whose file holds a value out of its
// range, opened after a Save As) wrote the editor's values into $CURRENT and
// $CURRENT into $BACKUP, rolled back from there, and said it in two boxes,
// the driver's among them, leaving the driver to be started again. It
// changes no file of any set, says once what was refused, and the driver
// keeps the set it had.
TEST_F(ParameterValuesTest, ARefusedApplyChangesNoFileAndSaysOnceWhatWasRefused)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditorOnRobotTab(*frame);
    ASSERT_NE(editor, nullptr);
    ParameterSets &sets = editor->Sets();
    char robotFile[260] = {};
    ASSERT_TRUE(g_iniService->GetRobotIniFileName(0, robotFile, sizeof robotFile));
    // An Apply taken first, so that $BACKUP and $CURRENT differ.
    QTableWidgetItem *limit = ValueCell(*editor, "BaseAngle1");
    ASSERT_NE(limit, nullptr);
    limit->setText(QStringLiteral("165.5"));
    editor->OnApply();
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    editor->SaveAs("User");
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    const std::string user = sets.SetPath("USER") + "/" + robotFile;
    ASSERT_TRUE(ini::WriteString(user, "Gearing", "Gearing_1", "5"));
    ASSERT_EQ(sets.LoadSet("USER"), 1);
    const fs::path folder = fs::path(sets.SetPath("$CURRENT")).parent_path();
    const std::map<std::string, std::string> before = SetFiles(folder);
    ASSERT_NE(before.at(sets.SetPath("$BACKUP") + "/" + robotFile),
              before.at(sets.SetPath("$CURRENT") + "/" + robotFile));

    const auto changedFiles = [&] {
        const std::map<std::string, std::string> after = SetFiles(folder);
        std::vector<std::string> changed;
        for (const auto &[file, sum] : after)
            if (!before.count(file) || before.at(file) != sum)
                changed.push_back(file);
        for (const auto &[file, sum] : before)
            if (!after.count(file))
                changed.push_back(file + " (gone)");
        return changed;
    };
    // The folder as the user finds it while the box waits for an answer.
    std::vector<std::string> changedWhileShown;
    platform::MessageBoxService::instance().setBackend([&](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        changedWhileShown = changedFiles();
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
    const std::function<void()> applies[] = {[&] { editor->OnApply(); },
                                             [&] { sets.UseParameterSet("User"); }};
    for (const auto &apply : applies) {
        boxes.boxes.clear();
        changedWhileShown.clear();
        apply();
        Pump(200); // the driver's reports come queued
        EXPECT_EQ(changedFiles(), std::vector<std::string>{});
        EXPECT_EQ(changedWhileShown, std::vector<std::string>{});
        ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
        EXPECT_NE(boxes.texts()[0].find("Error set parameter folder: USER"), std::string::npos)
            << boxes.texts()[0];
        EXPECT_NE(boxes.texts()[0].find("Gearing_1=5 is outside -1 to 1"), std::string::npos)
            << boxes.texts()[0];
        EXPECT_EQ(::GetMode(), 2) << "the driver was left to be started again";
        EXPECT_TRUE(Settled());
    }
    platform::MessageBoxService::instance().setBackend([this](const platform::BoxRequest &r) {
        boxes.boxes.push_back(r);
        return platform::MessageBoxService::defaultAnswer(r.buttons, r.defaultButton);
    });
}

// The servo bias of an axis is a 32-bit value of the robot's file, added to
// the axis's zero offset and sent to the controller in a 32-bit field: a
// bias past 16 bits is taken when typed, and Apply gives it to the driver.
TEST_F(ParameterValuesTest, AServoBiasPast16BitsIsTakenAndApplied)
{
    CDlgSetParamEx *editor = ShowEditorOnRobotTab(*frame);
    ASSERT_NE(editor, nullptr);
    QTableWidgetItem *cell = ValueCell(*editor, "BiasAxis_2");
    ASSERT_NE(cell, nullptr);
    char robotFile[260] = {};
    ASSERT_TRUE(g_iniService->GetRobotIniFileName(0, robotFile, sizeof robotFile));
    const std::string current = editor->Sets().SetPath("$CURRENT") + "/" + robotFile;
    const int32_t zero = driver::CONFIG().axes[1].ZeroOffsetBias - driver::CONFIG().BiasAxis[1];
    for (const int32_t bias : {65536, 65538, -65534}) {
        SCOPED_TRACE(bias);
        boxes.boxes.clear();
        cell->setText(QString::number(bias));
        EXPECT_EQ(cell->text(), QString::number(bias));
        editor->OnApply();
        Pump(20);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        EXPECT_EQ(ini::ReadString(current, "Servo", "BiasAxis_2", "?"), std::to_string(bias));
        EXPECT_EQ(driver::CONFIG().BiasAxis[1], bias);
        EXPECT_EQ(driver::CONFIG().axes[1].ZeroOffsetBias, zero + bias);
        EXPECT_TRUE(Settled());
    }
}

// A number typed on an axis page is read as every field reads one (digits of
// any script, blanks around), the set keeps the number read, and a refused
// text puts back what the cell held before it, an edit not yet applied
// included. The rows run in turn on one cell, each applied.
TEST_F(ParameterValuesTest, ATypedNumberIsKeptAsReadAndARefusalKeepsTheCellsValue)
{
    CDlgSetParamEx *editor = ShowEditorOnRobotTab(*frame);
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(1); // the base axis
    QTableWidgetItem *cell = ValueCell(*editor, "ExactEpsilon");
    ASSERT_NE(cell, nullptr);
    char axisFile[260] = {};
    ASSERT_TRUE(g_iniService->GetRobotIniFileName(1, axisFile, sizeof axisFile));
    const std::string current = editor->Sets().SetPath("$CURRENT") + "/" + axisFile;
    // The line as the file holds it, blanks included.
    const auto storedLine = [&] {
        QFile file(QString::fromStdString(current));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith("ExactEpsilon="))
                return line.left(line.size() - (line.endsWith('\r') ? 1 : 0)).toStdString();
        return std::string("?");
    };
    struct Case
    {
        std::vector<const char *> typed; // UTF-8, in turn into the cell
        const char *shown;               // the cell after the last
        const char *box;                 // in the one box; null: no box
    };
    const Case cases[] = {
        {{"\xD9\xA5\xD9\xA0"}, "50", nullptr},         // Arabic-Indic 50
        {{"\xEF\xBC\x95\xEF\xBC\x90"}, "50", nullptr}, // fullwidth 50
        {{" 7 "}, "7", nullptr},
        {{"9", "\xCE\xA9"}, "9", "ExactEpsilon=U+03A9"},
        {{"\xEF\xBC\x8D\xEF\xBC\x95"}, "9", "0 to 2147483647"}, // fullwidth -5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.back());
        boxes.boxes.clear();
        for (const char *typed : c.typed)
            cell->setText(QString::fromUtf8(typed));
        EXPECT_EQ(cell->text(), QLatin1String(c.shown));
        if (c.box) {
            ASSERT_EQ(boxes.texts().size(), 1u);
            EXPECT_NE(boxes.texts()[0].find(c.box), std::string::npos) << boxes.texts()[0];
        } else {
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        }
        boxes.boxes.clear();
        editor->OnApply();
        Pump(20);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
        EXPECT_EQ(storedLine(), std::string("ExactEpsilon=") + c.shown);
        EXPECT_TRUE(Settled());
    }
}

// A second start of the program with these switches, as another process on
// the user's channel, while this one's loop goes on.
static void SecondStart(const std::vector<std::string> &switches)
{
    CMyCommandLineInfo info;
    ParseCommandLine(info, switches);
    std::atomic<bool> done{false};
    bool taken = false;
    std::string why;
    std::thread other([&] {
        const QString channel = instance::ChannelName();
        taken = instance::FindOtherInstance(channel, instance::kForwardTimeoutMs,
                                            instance::BringsForward(info))
                    == 0
                && instance::ForwardToRunningInstance(info, channel, instance::kForwardTimeoutMs,
                                                      &why);
        done = true;
    });
    EXPECT_TRUE(real_driver::PumpUntil([&] { return done.load(); }, 60000));
    other.join();
    EXPECT_TRUE(taken) << why;
}

class ParameterHandOverTest : public ShippedProgramTest
{
protected:
    // The sample's cell is opened too: its hardware starts the driver again.
    ParameterHandOverTest() : ShippedProgramTest({.cellWindows = true, .forgetStartBoxes = true})
    {}
};

// A project handed over by a second start ("kestrane /L:", a double click
// on a project) while Set Parameters held a value typed and not saved: the
// window was hidden with the others, as any opening of a project hides them,
// and the start-up of the driver that the project's cell brought read the
// set again over the typed value, which was gone without a word. The window
// keeps it, as it does when it is only hidden.
TEST_F(ParameterHandOverTest, AValueTypedAndNotSavedOutlivesAHandOver)
{
    namespace fs = std::filesystem;
    CDlgSetParamEx *editor = ShowEditorOnRobotTab(*frame);
    ASSERT_NE(editor, nullptr);
    const auto valueOf = [editor](const char *key) {
        const QTableWidgetItem *cell = ValueCell(*editor, key);
        return cell ? cell->text().toStdString() : std::string("(no row)");
    };
    QTableWidgetItem *limit = ValueCell(*editor, "BaseAngle1");
    ASSERT_NE(limit, nullptr);
    limit->setText(QStringLiteral("165.5"));
    ASSERT_EQ(valueOf("BaseAngle1"), "165.5");
    const fs::path project = fs::path(home.path()) / "work" / "Sample";
    fs::create_directories(project.parent_path());
    fs::copy(app.Folders().project + "Sample", project, fs::copy_options::recursive);
    // The start-up the project's cell brings reads the set again.
    int reads = 0;
    ParameterSets &sets = editor->Sets();
    sets.loaded = [&reads, shown = sets.loaded] {
        ++reads;
        shown();
    };

    SecondStart({"/L:" + (project / "Sample.WS").string()});
    ASSERT_TRUE(real_driver::PumpUntil(
        [&] { return app.IsProjectOpen() && reads > 0 && Settled(); },
        60000))
        << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    ASSERT_EQ(ShowEditorOnRobotTab(*frame), editor);
    EXPECT_EQ(valueOf("BaseAngle1"), "165.5");
    EXPECT_EQ(valueOf("BaseAngle2"), "-170") << "the set as shipped";
}

// How the program ends.
enum class ProgramEnd {
    ExitCommand,
    WindowClosed,
    SecondStartsClose, // "kestrane /C"
    WindowDestroyed,   // the application ends with its window up, no close asked
};

class ParameterEditAtExitTest : public ShippedProgramTest,
                                public ::testing::WithParamInterface<ProgramEnd>
{
protected:
    ParameterEditAtExitTest()
        : ShippedProgramTest({.window = ShippedProgram::Window::Shown, .forgetStartBoxes = true})
    {}
};

// A value still being typed into Set Parameters when the program ended went
// through the value check as the windows were hidden or destroyed, and its
// refusal raised a box over half-destroyed windows. The program ends without
// a box, whichever way it ends: the half-typed value goes with the window's
// other edits that were neither saved nor applied.
TEST_P(ParameterEditAtExitTest, AValueBeingTypedEndsWithTheProgramWithoutABox)
{
    CDlgSetParamEx *editor = ShowEditorOnRobotTab(*frame);
    ASSERT_NE(editor, nullptr);
    editor->Tabs()->setCurrentIndex(1); // the base axis
    QTableWidgetItem *cell = ValueCell(*editor, "MaxSpeed");
    ASSERT_NE(cell, nullptr);
    QTableWidget *grid = editor->Grid();
    editor->activateWindow();
    grid->setFocus();
    grid->setCurrentItem(cell);
    grid->editItem(cell);
    auto *field = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr) << "no editor opened on the cell";
    field->setFocus();
    field->selectAll();
    for (QChar c : QStringLiteral("abc")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    ASSERT_EQ(field->text(), QStringLiteral("abc"));
    Pump(20);
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});

    switch (GetParam()) {
    case ProgramEnd::ExitCommand:
        frame->Router().execute(cmd::ID_APP_EXIT);
        break;
    case ProgramEnd::WindowClosed:
        frame->close();
        break;
    case ProgramEnd::SecondStartsClose:
        SecondStart({"/C"});
        break;
    case ProgramEnd::WindowDestroyed:
        break;
    }
    if (GetParam() != ProgramEnd::WindowDestroyed) {
        ASSERT_TRUE(real_driver::PumpUntil([this] { return frame->IsClosing(); }))
            << ::testing::PrintToString(boxes.texts());
    }
    frame = nullptr;
    app.ExitInstance();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

static std::string ProgramEndName(const ::testing::TestParamInfo<ProgramEnd> &info)
{
    switch (info.param) {
    case ProgramEnd::ExitCommand:
        return "ExitCommand";
    case ProgramEnd::WindowClosed:
        return "WindowClosed";
    case ProgramEnd::SecondStartsClose:
        return "SecondStartsClose";
    case ProgramEnd::WindowDestroyed:
        break;
    }
    return "WindowDestroyed";
}

INSTANTIATE_TEST_SUITE_P(, ParameterEditAtExitTest,
                         ::testing::Values(ProgramEnd::ExitCommand, ProgramEnd::WindowClosed,
                                           ProgramEnd::SecondStartsClose,
                                           ProgramEnd::WindowDestroyed),
                         ProgramEndName);
