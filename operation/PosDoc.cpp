/*
 * Keeps the list of positions held in the driver's vectors LDRXA and LDRXB, and opens, saves,
 * deletes and watches them. The driver holds the points; m_entries is a merged copy that
 * ReloadPositions rebuilds after a change, and observers are then told. A view-only document
 * borrows the same two vector names: BackUpVectors moves the robot's points aside before the file
 * is loaded, and RestoreVectors must follow whether the load succeeded or not.
 */
#include "operation/PosDoc.h"

#include "operation/OperationDriver.h"
#include "operation/OperationHost.h"
#include "operation/OperationTexts.h"
#include "operation/TextFormat.h"

#include <QFile>

#include "platform/files/FileKind.h"
#include "platform/files/PathHelper.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <cstring>

using operation::Box;
using operation::Icon;

namespace {

// Walks one vector by asking for the point after the last one found. With points 3 and 7 it asks
// after 0, 3 and 7, and the last call ends the loop. Each entry starts unwatched; ReloadPositions
// carries old watch marks over.
std::vector<PositionEntry> ReadVector(OperationDriver &driver, const char *vector, int16_t group)
{
    std::vector<PositionEntry> list;
    int16_t after = 0;
    int16_t next = 0;
    // A vector hands out each number once, ascending; the bound only guards
    // against a driver that would not.
    while (driver.GetNextPoint(vector, after, &next) && next > after) {
        list.push_back({next, group, 0});
        after = next;
    }
    return list;
}

constexpr uint64_t kMaxPointsFileBytes = 16u * 1024u * 1024u; // [bytes] far above any points file
constexpr const char kEndLine[] = "(END)";

// The file's bytes, when it is not larger than a points file can be.
bool ReadPointsFile(const std::string &path, std::string &bytes, std::string &problem)
{
    // With the error code the call does not throw. When no size can be had, the limit is passed
    // over and the checks below decide.
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(paths::FindExisting(path), error);
    if (!error && size > kMaxPointsFileBytes) {
        problem = "it is " + std::to_string(size) + " bytes long, more than any points file holds";
        return false;
    }
    if (std::string kind = files::NotAFile(paths::FindExisting(path)); !kind.empty()) {
        problem = kind;
        return false;
    }
    // Binary mode keeps carriage returns and null bytes as they are in the file; EndLine and the
    // text test in RefusalReason look for them.
    std::ifstream in(paths::FindExisting(path), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Where the end line "(END)" stands, or npos.
size_t EndLine(const std::string &bytes)
{
    // Only an "(END)" alone on its line counts. In "P1 (END)\n(END)" the hit at 3 follows a space
    // and is skipped; the one at 9 follows a line feed and ends the bytes, so 9 is returned.
    for (size_t at = bytes.find(kEndLine); at != std::string::npos;
         at = bytes.find(kEndLine, at + 1)) {
        // sizeof counts the terminating null, hence the - 1: five characters.
        const size_t after = at + sizeof kEndLine - 1;
        if ((at == 0 || bytes[at - 1] == '\n')
            && (after == bytes.size() || bytes[after] == '\r' || bytes[after] == '\n'))
            return at;
    }
    return std::string::npos;
}

// What the driver's reader would pass over without a word: a file larger
// than any points file, or one that goes on past its end line. Empty when
// neither.
std::string UnreadPart(const std::string &path)
{
    std::string bytes;
    std::string problem;
    if (!ReadPointsFile(path, bytes, problem))
        return problem;
    // A missing end line is no problem here: the driver judges that file, and RefusalReason names
    // the lack if it was refused. Blanks and line ends after the end line are allowed.
    const size_t end = EndLine(bytes);
    if (end != std::string::npos
        && bytes.find_first_not_of(" \t\r\n", end + sizeof kEndLine - 1) != std::string::npos)
        return "it goes on past its end line (END)";
    return {};
}

// Why the driver refused the file: the file as a whole, or the line the
// driver stopped at.
std::string RefusalReason(OperationDriver &driver, const std::string &path)
{
    std::string bytes;
    std::string problem;
    if (!ReadPointsFile(path, bytes, problem))
        return problem;
    // The tests run from the whole file down to one line. An empty file also lacks an end line, so
    // it has to be recognised first to get the fitting reason.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
        return "it is empty";
    if (bytes.find('\0') != std::string::npos)
        return "it is not a text file";
    if (EndLine(bytes) == std::string::npos)
        return "it ends before its end line (END): it was cut short";
    // The driver's reason is used only with a positive line number and a text; the zeroed buffer
    // stays empty if nothing is written to it.
    char reason[256] = {};
    const int32_t line = driver.GetPointsRefusal(reason, sizeof reason);
    if (line > 0 && reason[0])
        return "line " + std::to_string(line) + ": " + reason;
    return "it holds a line that is not a position of this robot";
}

// Points of the file that the driver had no place for (past the count of
// their vector's header): said now, since the next save writes the file
// without them.
void ReportPointsNotLoaded(OperationDriver &driver, const std::string &path)
{
    // The driver returns the full count, which may exceed the array. With 13 points left out, ten
    // line numbers are listed and the text tells of 3 more.
    constexpr int32_t kListed = 10;
    int32_t lines[kListed] = {};
    const int32_t count = driver.GetPointsNotLoaded(lines, kListed);
    if (count <= 0)
        return;
    std::string list;
    for (int32_t i = 0; i < std::min(count, kListed); ++i)
        list += (i ? ", " : "") + std::to_string(lines[i]);
    if (count > kListed)
        list = charts::FormatText(operation::Text("ApplicationStrings", "PointsNotReadMore"),
                                  {list, long(count - kListed)});
    Box(charts::FormatText(operation::Text("ApplicationStrings", "PointsNotRead"),
                           {paths::ForMessage(path), list}),
        Icon::Warning);
}

} // namespace

// The driver is held by reference and must outlive the document. The host may be null;
// ReloadPositions tests for it.
CPosDoc::CPosDoc(OperationDriver &driver, OperationHost *host, bool viewOnly)
    : m_driver(driver)
    , m_host(host)
    , m_viewOnly(viewOnly)
{}

// A view-only document stops after clearing its path, so it leaves the driver's vectors, which
// hold the robot's points, untouched.
bool CPosDoc::OnNewDocument()
{
    ClearPathParts();
    if (m_viewOnly)
        return true;
    operation::DefineVectors(m_driver);
    ReloadPositions(0);
    ReloadPanel();
    return true;
}

// Clears leftovers of an earlier backup, then renames both vectors. The results of the deletes are
// not looked at, since normally there is nothing to delete. Either both vectors are moved aside or
// the caller gets false and must not load.
bool CPosDoc::BackUpVectors()
{
    m_driver.DeletePoint("LDRXA2", -1);
    if (!m_driver.RenameVector("LDRXA", "LDRXA2")) {
        Box("Cannot rename vector LDRXA to LDRXA2");
        return false;
    }
    m_driver.DeletePoint("LDRXB2", -1);
    if (!m_driver.RenameVector("LDRXB", "LDRXB2")) {
        Box("Cannot rename vector LDRXB to LDRXB2");
        // Half a backup would leave the robot's points under another name.
        m_driver.RenameVector("LDRXA2", "LDRXA");
        return false;
    }
    return true;
}

// The loaded points must be deleted before the backups can take their names back. With report,
// each failed step is shown and the remaining ones still run; without it the steps are silent,
// because OnOpenDocument has already shown why the file was refused.
void CPosDoc::RestoreVectors(bool report)
{
    const auto step = [report](int done, const char *failure) {
        if (!done && report)
            Box(failure);
    };
    if (report) {
        step(m_driver.DeletePoint("LDRXA", -1), "!DeletePoint(LDRXA)");
        step(m_driver.DeletePoint("LDRXB", -1), "!DeletePoint(LDRXB)");
        step(m_driver.RenameVector("LDRXA2", "LDRXA"), "!RenameVector(LDRXA2, LDRXA)");
        step(m_driver.RenameVector("LDRXB2", "LDRXB"), "!RenameVector(LDRXB2, LDRXB)");
        return;
    }
    m_driver.DeletePoint("LDRXA", -1);
    m_driver.RenameVector("LDRXA2", "LDRXA");
    m_driver.DeletePoint("LDRXB", -1);
    m_driver.RenameVector("LDRXB2", "LDRXB");
}

bool CPosDoc::OnOpenDocument(const std::string &path)
{
    // Opened only to learn whether and why the file cannot be read. This comes before any vector
    // is touched, so a failure here leaves the points as they were.
    QFile file(paths::ToQt(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        // The reason, as the system gives it ("Permission denied", ...).
        Box("Cannot open the file " + paths::ForMessage(path) + ": "
                + file.errorString().toStdString() + ".",
            Icon::Error);
        return false;
    }
    file.close();
    SetPathParts(path);
    // Must precede DefineVectors and AddPoints, which work on the names the robot's points still
    // have.
    if (m_viewOnly && !BackUpVectors())
        return false;
    operation::DefineVectors(m_driver);
    std::string problem = UnreadPart(path);
    // AddPoints is not called for a file UnreadPart objects to. The list must be read before
    // RestoreVectors, since afterwards LDRXA and LDRXB hold the robot's points again.
    if (problem.empty() && m_driver.AddPoints(path.c_str())) {
        ReloadPositions(0);
        if (!m_viewOnly) {
            ReloadPanel();
            ReportPointsNotLoaded(m_driver, path);
            return true;
        }
        RestoreVectors(true);
        return true;
    }
    // Still empty means that the driver itself refused the file, so its reason is fetched before
    // the vectors are restored.
    if (problem.empty())
        problem = RefusalReason(m_driver, path);
    Box("Invalid position file: " + paths::ForMessage(path) + ": " + problem + ".", Icon::Error);
    if (m_viewOnly)
        RestoreVectors(false);
    else if (m_windowLost)
        m_windowLost();
    return false;
}

bool CPosDoc::OnSaveDocument(const std::string &path)
{
    // Cleared first so that an older error is not shown as the reason for this save.
    errno = 0;
    if (!m_driver.SavePoints(path.c_str())) {
        // A points file that was not written must not count as saved. The
        // driver's writer leaves the system's reason in errno.
        const int reason = errno;
        Box("Cannot save: " + paths::ForMessage(path) + ": "
                + (reason != 0 ? std::string(std::strerror(reason))
                               : std::string("the points could not be written"))
                + ".",
            Icon::Error);
        return false;
    }
    // Taken over only after a successful save; a failed one keeps the former folder and name.
    SetPathParts(path);
    return true;
}

void CPosDoc::SetPathParts(const std::string &path)
{
    // The separator stays with the folder: "jobs/part1.pnt" gives "jobs/" and "part1.pnt", and
    // joining them gives the path again. Without a separator the folder is empty.
    const size_t cut = path.find_last_of("/\\");
    m_folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    m_fileName = cut == std::string::npos ? path : path.substr(cut + 1);
}

void CPosDoc::ClearPathParts()
{
    m_folder.clear();
    m_fileName.clear();
}

// Rebuilds m_entries from the driver. Pass 1 after an edit, so that the project counts as
// modified, and 0 after a mere load.
void CPosDoc::ReloadPositions(int markModified)
{
    if (markModified == 1 && m_host)
        m_host->setProjectModified();
    // Group 1 is LDRXA, 2 is LDRXB and 3 is both. With A holding 1 and 3 and B holding 3 and 5,
    // the result is 1 in group 1, 3 in group 3 and 5 in group 2. The search for the insertion
    // place relies on ascending numbers.
    std::vector<PositionEntry> merged = ReadVector(m_driver, "LDRXA", 1);
    for (const PositionEntry &b : ReadVector(m_driver, "LDRXB", 2)) {
        auto at = std::find_if(merged.begin(), merged.end(),
                               [&](const PositionEntry &a) { return a.number >= b.number; });
        if (at != merged.end() && at->number == b.number)
            at->group = 3;
        else
            merged.insert(at, b);
    }
    // The driver knows nothing of watch marks, so they are carried over by number before the old
    // list is replaced.
    for (PositionEntry &entry : merged) {
        auto old = std::find_if(m_entries.begin(), m_entries.end(),
                                [&](const PositionEntry &e) { return e.number == entry.number; });
        if (old != m_entries.end())
            entry.watched = old->watched;
    }
    m_entries = std::move(merged);
    // A view-only document refills just the observer registered first.
    if (m_viewOnly) {
        if (!m_observers.empty())
            m_observers.front()->Refill();
    } else {
        UpdateAllViews(kHintRefresh);
    }
}

int CPosDoc::GetWatchedCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const PositionEntry &e) { return e.watched == 1; }));
}

int CPosDoc::IsWatched(int number) const
{
    for (const PositionEntry &e : m_entries)
        if (e.number == number)
            return e.watched == 1 ? 1 : 0;
    return 0;
}

// Watch marks live in m_entries only and do not mark the project as modified. An unknown number
// changes nothing, yet the views are still told.
void CPosDoc::AddWatch(int number)
{
    for (PositionEntry &e : m_entries)
        if (e.number == number)
            e.watched = 1;
    UpdateAllViews(kHintWatchAdded);
}

void CPosDoc::RemoveWatch(int number)
{
    for (PositionEntry &e : m_entries)
        if (e.number == number)
            e.watched = 0;
    UpdateAllViews(kHintWatchRemoved);
}

void CPosDoc::RemoveAllWatches()
{
    for (PositionEntry &e : m_entries)
        e.watched = 0;
    UpdateAllViews(kHintWatchesCleared);
}

// Deletes one position from both vectors, or all of them for -1. Nothing is changed until the user
// has answered OK.
void CPosDoc::DeletePosition(int number)
{
    // A single position that either vector reports as a base is refused; if both do, the message
    // shows the number from LDRXA. Deleting everything skips this test.
    if (number != -1) {
        int32_t baseA = 0;
        int32_t baseB = 0;
        int16_t relA = 0;
        int16_t relB = 0;
        const bool a = m_driver.IsTheBasePosition("LDRXA", int16_t(number), baseA, relA) && baseA;
        const bool b = m_driver.IsTheBasePosition("LDRXB", int16_t(number), baseB, relB) && baseB;
        if (a || b) {
            Box(operation::FormatInts("ApplicationErrors", "ErrDelAbsPos", number,
                                      a ? relA : relB));
            return;
        }
    }
    const std::string question =
        number == -1 ? operation::Text("ApplicationStrings", "WantDelAll")
                     : operation::FormatInts("ApplicationStrings", "WantDelPos", number);
    if (Box(question, Icon::None, operation::kOkCancel) != operation::kAnswerOk)
        return;
    // The results are ignored because a position may be in only one of the vectors.
    m_driver.DeletePoint("LDRXA", int16_t(number));
    m_driver.DeletePoint("LDRXB", int16_t(number));
    if (number == -1) {
        // After deleting all, both vectors are defined and attached anew, with 1000 as the size
        // when the configuration cannot be had. A failure with A does not keep B from being set
        // up.
        int16_t sizeA = 1000;
        int16_t sizeB = 1000;
        ConfigData config;
        if (m_driver.GetConfig(config)) {
            sizeA = config.sizeA;
            sizeB = config.sizeB;
        }
        if (m_driver.DefineVector('A', "LDRXA", sizeA))
            m_driver.AttachPosit('A', "LDRXA");
        else
            Box("Cannot define vector A", Icon::Error);
        if (m_driver.DefineVector('B', "LDRXB", sizeB))
            m_driver.AttachPosit('B', "LDRXB");
        else
            Box("Cannot define vector B", Icon::Error);
    }
    ReloadPanel();
    ReloadPositions(1);
}

// Each call flips the state between 0 and 1 and returns the new one, so it cannot be used just to
// look.
int CPosDoc::TakePaneToggle()
{
    m_paneToggle = m_paneToggle ? 0 : 1;
    return m_paneToggle;
}

// Only the pointer is kept: an observer must be removed before it is destroyed.
void CPosDoc::AddObserver(PositionsObserver *observer) { m_observers.push_back(observer); }

void CPosDoc::RemoveObserver(PositionsObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void CPosDoc::UpdateAllViews(int hint)
{
    // A view may go away while it is told (its window closes): tell a copy.
    const std::vector<PositionsObserver *> observers = m_observers;
    // The live list is checked before each call, so an observer removed by an earlier OnUpdate is
    // not called. One added meanwhile has to wait for the next update.
    for (PositionsObserver *observer : observers)
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            observer->OnUpdate(hint);
}

void CPosDoc::ReloadPanel()
{
    if (m_reloadPanel)
        m_reloadPanel();
}
