#pragma once
// A save of one or more files all or nothing, also when the program is
// killed half way: the guard that keeps the files it replaces, its journal,
// and the recovery that a later start or save runs on a journal whose save
// died.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace files {

// Before a file of the save is written, the one there is kept under a
// second name: a hard link, which takes no room on a full disk (every save
// puts a new file in place, so the link keeps the old bytes), else a copy.
// A journal in journalFolder lists the files first; it is locked while the
// save runs. When any part fails, the files go back as they were, those that
// were not there go, and the OnUndo actions run. Killed before Commit, the
// journal is left: RecoverCutSaves puts the files back then. Without Begin
// it only runs the OnUndo actions of a save that did not complete.
//
// The journal records what stood at each file and, just before each new file
// is put in place (Placing), which file that is: a recovery puts the old file
// back only over the one its dead save put there, never over a later save.
// The guard's own undo holds to the same rule: a file another save put in
// place while this one ran (the other program's, while a failure box was
// open) stays, and Left() names it.
//
// Short writes that read a file and write it back (the camera list's write
// of a cell, the setup program's save of it) take turns, in this program or
// the other one that keeps its journals in the same folder: Begin waits for
// the one running, and a write that reads the file under its guard finds
// the other's change in it. Other saves take no turn: a failed save's box
// may stay open while the other program saves.
class SaveGuard
{
public:
    // Whether the save takes turns with the other short writes of its files.
    enum class Turn { Alone, Taken };
    explicit SaveGuard(std::string journalFolder, Turn turn = Turn::Alone);
    ~SaveGuard();
    SaveGuard(const SaveGuard &) = delete;
    SaveGuard &operator=(const SaveGuard &) = delete;

    // Writes the journal for these files, then keeps each. False when a step
    // failed: FailedFile() and errno say which file and why; nothing changed.
    // A turn another write holds past the wait fails it with EBUSY.
    bool Begin(const std::vector<std::string> &paths);
    // Runs when the save failed, once the files are back.
    void OnUndo(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }
    // The save is complete: the journal marks it done, the kept files go.
    // False (errno set) when the mark could not be made: the save is undone.
    bool Commit();
    const std::string &FailedFile() const { return m_failedFile; }
    // Begin or Commit failed at the journal, in the journal folder.
    bool JournalFailed() const { return !m_failedFile.empty() && m_failedFile == m_journal; }
    // Why Begin or Commit failed, error being its errno, as a box says it:
    // a journal folder that is full or not writable, or a file another save
    // holds, in words; else the file and the system's reason.
    std::string FailureText(int error) const;
    // Files the undo left as they were, for a later save replaced them; the
    // OnUndo actions may read it. LeftText(Left()) says it.
    const std::vector<std::string> &Left() const { return m_left; }

    // A writer is about to rename temporary over target: when a guard of
    // this thread covers target, its journal notes the new file first. 0, or
    // the errno that fails the writer's step (the save is then undone).
    static int Placing(const std::string &temporary, const std::string &target);

    // How long Begin waits for another save of its files (5 s unless set).
    static void SetHeldWait(int milliseconds);
    // Tests: called with the file once each time a Begin finds it held.
    static void SetHeldHook(std::function<void(const std::string &file)> hook);

private:
    struct Kept
    {
        std::string target;
        bool existed = false;
        std::string found; // what stood there, as the journal records it
        bool kept = false; // the old file has its second name
        std::vector<std::string> placed; // the new files this save put there
    };
    bool TakeTurn();
    bool Keep(Kept &file);
    int Note(const std::string &temporary, Kept &file);
    int PutBack(const Kept &file);
    int RemoveNew(const Kept &file);
    void Undo();
    void Release();

    std::string m_folder;
    bool m_dataFolder = false; // the folder was given, not the files' own
    std::string m_tag;
    std::string m_journal;
    int m_lock = -1;
    std::vector<Kept> m_files;
    std::vector<std::function<void()>> m_undo;
    std::string m_failedFile;
    std::vector<std::string> m_left;
    bool m_done = false;
    bool m_held = false; // Begin failed for another write's turn
    Turn m_turn = Turn::Alone;
    int m_turnLock = -1;
};

// What a failed save says of the files its undo left (empty: none).
std::string LeftText(const std::vector<std::string> &left);

// What a recovery did and did not do, as a box says it.
struct Recovery
{
    // "file: reason" of the first journal left unfinished (a step failed, it
    // cannot be read, its files cannot be reached), as a box shows it; empty
    // when none was.
    std::string failure;
    // Journals left for a later start, each with why and the files it names:
    // a save of one of those files waits until it is finished.
    struct Unfinished
    {
        std::string why;
        std::vector<std::string> files;
    };
    std::vector<Unfinished> unfinished;
    // Files that changed after their save died: left as they are, and the
    // old file kept for them removed.
    std::vector<std::string> changed;
    // Files a save cut short was undone at: its old file back, or its new
    // one removed.
    std::vector<std::string> undone;
    // Files whose cut save could not be undone: the old file kept for each
    // is gone, and each holds what that save wrote.
    std::vector<std::string> lost;
    // Files a save cut short was not undone at, each with the old file kept
    // for it, which stays: they cannot be told from a later save's (the
    // folder came back as a copy, with new inode numbers).
    std::vector<std::pair<std::string, std::string>> unsure;
    // Files of saves cut short that were let go: none of their files, nor
    // the old ones kept, is there any more.
    std::vector<std::string> gone;
    // Journals that could not be read as such: "journal: what was done".
    std::vector<std::string> unreadable;
    // Not the recovery's: files the undo of the save that ran it left, as a
    // save that failed reports them with its failure (see LeftText).
    std::vector<std::string> left;

    // Why a save of these files must wait: the first unfinished journal
    // that names one of them; empty when none does.
    std::string Holding(const std::vector<std::string> &targets) const;
    // The box's text, lead ("Cannot save: ", say) before each journal left
    // unfinished; empty when there is nothing to say.
    std::string Text(const std::string &lead) const;
    // What this recovery did that the user must hear of, said once (a save
    // that finished another's dead save says it; the unfinished journals
    // were said at the start); empty when nothing.
    std::string Finished() const;
};

// Finishes what saves killed half way left in journalFolder: a save not yet
// complete is undone (the old files back, new ones removed) where its files
// are still what it left, a complete one loses its kept files; their
// temporary files go either way, and so does the temporary of a journal
// whose writer is gone. Journals of a save still running are left alone, and
// so is anything at a journal's name that is not a file. A journal whose files
// cannot be reached now (a folder gone, a disk not mounted) is kept for a
// later start, unless nothing of its save is left there (the project gone for
// good); one that cannot be parsed is moved aside, its kept files left.
Recovery RecoverCutSaves(const std::string &journalFolder);

} // namespace files
