#pragma once
// Parameter sets: folders under the user parameter folder holding one copy
// of the robot's and the axes' parameter files. The driver always works with
// "$CURRENT"; "$DEFAULT" is the delivered set, "$BACKUP" the copy of
// "$CURRENT" taken before a set is applied. User sets are stored in upper
// case, so that one name never means two folders.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SetupDriver;

// One shown parameter of a parameter file.
struct ParameterRecord
{
    std::string description;
    std::string section;
    std::string key;
    std::string value;
    int flag = 2; // 0 hidden, 1 read-only, 2 editable
};

// What the sets need from the application; every member must be set.
struct ParameterSetHost
{
    // The user parameter folder, ending in a separator.
    std::function<std::string()> folder;
    // The file of tab 0 (robot) to 8 (axes); false when there is none.
    std::function<bool(int tab, std::string &name)> fileName;
    // [GENERAL] ParamAccess is not 0: every parameter is editable.
    std::function<bool()> fullAccess;
    // The shown description of a key of tab 0 (robot) or an axis tab.
    std::function<std::string(int tab, const std::string &key)> description;
    // A language text.
    std::function<std::string(const char *section, const char *key)> text;
    // A message box with an OK button.
    std::function<void(const std::string &text)> report;
};

class ParameterSets
{
public:
    static constexpr int kTabs = 9;
    static constexpr size_t kMaxSetName = 64; // [characters] of a set's name

    ParameterSets(SetupDriver &driver, ParameterSetHost host);

    // A name that may form a set folder: one plain folder name of at most
    // kMaxSetName characters.
    static bool IsPlainSetName(const std::string &name);
    // The existing set folder of that name in any case, else the name in
    // upper case for a user set and as given for a "$" set.
    std::string SetFolderName(const std::string &name) const;
    bool SetExists(const std::string &name) const;
    // Sub-folders of the parameter folder, upper case, except $BACKUP and
    // $CURRENT, sorted.
    std::vector<std::string> ListSets() const;
    std::string SetPath(const std::string &name) const;

    // Copies every INI file of source into target. A set copied over
    // "$CURRENT" is checked first (DamageOf): a damaged one is refused and
    // reported, so the set the driver works with is never replaced by it.
    int CopySet(const std::string &source, const std::string &target);
    // Removes a user's set folder that a failed Save As made; never a "$" set.
    void RemoveSet(const std::string &name);
    // Why the set cannot stand in for target: one of its INI files is empty
    // or unreadable, or lacks a section that the file of that name in
    // target has. Empty when the set is sound.
    std::string DamageOf(const std::string &source, const std::string &target) const;
    // Reads the set's files into the lists; 0, the lists as they were, when
    // one cannot be read: LoadProblem() then says which and why (empty when
    // a box said it already).
    int LoadLists(const std::string &name, bool peripheralsOnly);
    const std::string &LoadProblem() const { return m_loadProblem; }
    int SaveSet(const std::string &name);
    int UseParameterSet(const std::string &name);
    int SetParameterValue(const std::string &tabName, const std::string &key,
                          const std::string &value);
    int ChangeParameter(int tab, const std::string &section, const std::string &key,
                        const std::string &value);
    // One key of one tab's file, for WriteCurrentValues.
    struct FileValue
    {
        int tab = 0;
        std::string section, key, value;
    };
    // Writes the values into the files of "$CURRENT" as one change: all of
    // them, or none when a step failed. Says nothing itself: on failure the
    // file that failed is in failedFile and errno holds the reason.
    bool WriteCurrentValues(const std::vector<FileValue> &values, std::string &failedFile);
    void SetRecordValue(int tab, const std::string &key, const std::string &value);
    int GetParameterValue(int tab, const std::string &key, std::string &value) const;
    int ApplySelectedSet();
    int RestoreDefaultSet();

    const std::string &Selected() const { return m_selected; }
    void SetSelected(const std::string &name) { m_selected = name; }
    bool SaveLocked() const { return !m_selected.empty() && m_selected[0] == '$'; }
    std::vector<ParameterRecord> &List(int tab) { return m_lists[tab]; }
    const std::vector<ParameterRecord> &List(int tab) const { return m_lists[tab]; }
    std::vector<std::string> &TabNames() { return m_tabNames; }

    // The window follows these: a set was loaded, a record changed.
    std::function<void()> loaded;
    std::function<void(int tab)> recordChanged;
    // Before a save the window puts the shown tab's edits into its list.
    std::function<void()> readBack;
    // A set other than the selected one became current.
    std::function<void(const std::string &)> selectedChanged;
    // The driver took a set: what shows poses shows them again.
    std::function<void()> applied;

    int LoadSet(const std::string &name);
    void SelectSet(const std::string &name);
    // The program's start: the delivered set becomes the current one and is
    // selected. Its lists are read when the driver starts (ApplySelectedSet)
    // or when the editor is first shown, not here.
    int Start();
    // Whether the start refused the delivered set and holds its box: the
    // driver's start-up that follows reads that set as well.
    bool HoldsStartRefusal() const { return !m_heldReport.empty(); }
    // The driver's start-up was asked for: a driver that read its
    // configuration took the set, and the refusal is said now; one that could
    // not said why itself, and the refusal is dropped.
    void EndStartRefusal(bool configurationRead);
    // Whether a set has been read into the lists yet.
    bool ListsLoaded() const { return m_listsLoaded; }

    // What a folder's INI files are on disk (name, identity, size, times):
    // equal stamps mean files untouched since.
    struct FileStamp
    {
        std::string name;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0; // [ns]
        bool operator==(const FileStamp &) const = default;
    };

private:
    // Makes the new "$CURRENT" beside the old one with fill() and puts it in
    // its place in one step; 0, the old one kept, when any step failed. With
    // failedFile, its own failures are not reported but named there.
    // With take, the new set is put in place and take() decides: 0 puts the
    // old set back as it was.
    int ReplaceCurrent(const std::function<int(const std::string &stage)> &fill,
                       std::string *failedFile = nullptr, const std::function<int()> &take = {});
    // The first value of the set in folder outside the driver's range, as a
    // sentence naming file, key and range; empty when there is none.
    std::string RangeFaultIn(const std::string &folder) const;
    int SaveSetInto(const std::string &folder, const std::string &name);
    void Report(const std::string &text) const
    {
        if (m_holdReports)
            m_heldReport = text;
        else
            m_host.report(text);
    }
    std::vector<FileStamp> Stamps(const std::string &set) const;

    SetupDriver &m_driver;
    ParameterSetHost m_host;
    std::string m_selected = "$DEFAULT";
    std::vector<std::string> m_tabNames;
    std::vector<ParameterRecord> m_lists[kTabs];
    // The lists as last read from a set: what differs in m_lists was typed
    // and not yet saved.
    std::vector<ParameterRecord> m_read[kTabs];
    bool m_listsLoaded = false;
    std::string m_loadProblem;
    // The last set copied over "$CURRENT", and both folders' stamps right
    // after: while neither changed, copying it again would write the same
    // files (the start copies "$DEFAULT", the driver's start applies it).
    std::string m_currentCopyOf;
    std::vector<FileStamp> m_copiedSource, m_copiedCurrent;
    // The selected set as it was refused (by the start, or by a start-up of
    // the driver): each later start-up (a mode chosen, a project opened)
    // would refuse the same files again, and that refusal was said already.
    std::string m_refusedSet;
    std::string m_goneSet; // the selected set found gone, already said
    std::vector<FileStamp> m_refusedStamps;
    bool m_holdReports = false;
    mutable std::string m_heldReport;
};
