#pragma once
// The positions document: the driver's position vectors "LDRXA" (robot) and
// "LDRXB" (peripheral axes) mirrored into one list ordered by number, the
// points file loaded and saved through the driver, deletion with the user's
// confirmation and the user's watch marks. The driver owns the points and
// their file; the document never reads or writes the file itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OperationDriver;
class OperationHost;

struct PositionEntry
{
    int16_t number = 0;
    int16_t group = 0; // 1 "LDRXA" only, 2 "LDRXB" only, 3 both
    int16_t watched = 0;
};

// What the views are told.
enum PositionsHint : int {
    kHintRefresh = 0,
    kHintEncoders = 1,
    kHintJoints = 2,
    kHintXyz = 3,
    kHintAll = 4,
    kHintWatchAdded = 5,
    kHintWatchRemoved = 6,
    kHintWatchesCleared = 7,
};

class PositionsObserver
{
public:
    virtual ~PositionsObserver() = default;
    virtual void OnUpdate(int hint) = 0;
    // A view-only document's view ignores hints: it is refilled directly.
    virtual void Refill() = 0;
};

class CPosDoc
{
public:
    // host may be null (no main frame: nothing to mark modified).
    CPosDoc(OperationDriver &driver, OperationHost *host, bool viewOnly);

    bool OnNewDocument();
    bool OnOpenDocument(const std::string &path);
    // False when the driver did not write the file: the caller keeps the
    // project marked modified.
    bool OnSaveDocument(const std::string &path);

    void SetPathParts(const std::string &path);
    void ClearPathParts();
    const std::string &Folder() const { return m_folder; }
    const std::string &FileName() const { return m_fileName; }
    std::string PathName() const { return m_fileName.empty() ? std::string() : m_folder + m_fileName; }
    bool IsViewOnly() const { return m_viewOnly; }

    void ReloadPositions(int markModified);
    const std::vector<PositionEntry> &Entries() const { return m_entries; }
    int GetPositionCount() const { return int(m_entries.size()); }
    int GetWatchedCount() const;
    int IsWatched(int number) const;
    void AddWatch(int number);
    void RemoveWatch(int number);
    void RemoveAllWatches();
    // -1 deletes every position.
    void DeletePosition(int number);

    // The watch-pane flag of a new view: the first view lists all
    // positions, the second the watched ones.
    int TakePaneToggle();
    void AddObserver(PositionsObserver *observer);
    void RemoveObserver(PositionsObserver *observer);
    void UpdateAllViews(int hint);

    // The teach panel reloads its lists after the document's own changes.
    void SetTeachPanelReload(std::function<void()> reload) { m_reloadPanel = std::move(reload); }
    // The project's window is going away after a failed open.
    void SetWindowLost(std::function<void()> lost) { m_windowLost = std::move(lost); }

    OperationDriver &Driver() const { return m_driver; }

private:
    bool BackUpVectors();
    void RestoreVectors(bool report);
    void ReloadPanel();

    OperationDriver &m_driver;
    OperationHost *m_host;
    const bool m_viewOnly;
    std::string m_folder;
    std::string m_fileName;
    std::vector<PositionEntry> m_entries;
    int m_paneToggle = 1;
    std::vector<PositionsObserver *> m_observers;
    std::function<void()> m_reloadPanel;
    std::function<void()> m_windowLost;
};
