#pragma once
// A save of one or more files all or nothing, also when the program is
// killed half way: the guard that keeps the files it replaces, its journal,
// and the recovery that a later start or save runs on a journal whose save
// died.
#include <functional>
#include <string>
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
class SaveGuard
{
public:
    explicit SaveGuard(std::string journalFolder);
    ~SaveGuard();
    SaveGuard(const SaveGuard &) = delete;
    SaveGuard &operator=(const SaveGuard &) = delete;

    // Writes the journal for these files, then keeps each. False when a step
    // failed: FailedFile() and errno say which file and why; nothing changed.
    bool Begin(const std::vector<std::string> &paths);
    // Runs when the save failed, once the files are back.
    void OnUndo(std::function<void()> undo) { m_undo.push_back(std::move(undo)); }
    // The save is complete: the journal marks it done, the kept files go.
    // False (errno set) when the mark could not be made: the save is undone.
    bool Commit();
    const std::string &FailedFile() const { return m_failedFile; }

    // A writer is about to rename temporary over target: when a guard of
    // this thread covers target, its journal notes the new file first. 0, or
    // the errno that fails the writer's step (the save is then undone).
    static int Placing(const std::string &temporary, const std::string &target);

private:
    struct Kept
    {
        std::string target;
        bool existed = false;
        std::string found; // what stood there, as the journal records it
    };
    bool Keep(Kept &file);
    int Note(const std::string &temporary, const std::string &target);
    void Undo();
    void Release();

    std::string m_folder;
    std::string m_tag;
    std::string m_journal;
    int m_lock = -1;
    std::vector<Kept> m_files;
    std::vector<std::function<void()>> m_undo;
    std::string m_failedFile;
    bool m_done = false;
};

// What a recovery did not do, as a box says it.
struct Recovery
{
    // "file: reason" of a step that failed (the journal stays for the next
    // try), or of a journal that cannot be read; empty when none did.
    std::string failure;
    // Files that changed after their save died: left as they are, and the
    // old file kept for them removed.
    std::vector<std::string> changed;

    // The box's text after lead ("Cannot save: ", say) for a failure;
    // empty when there is nothing to say.
    std::string Text(const std::string &lead) const;
};

// Finishes what saves killed half way left in journalFolder: a save not yet
// complete is undone (the old files back, new ones removed) where its files
// are still what it left, a complete one loses its kept files; their
// temporary files go either way, and so does the temporary of a journal
// whose writer is gone. Journals of a save still running are left alone, and
// so is anything at a journal's name that is not a file.
Recovery RecoverCutSaves(const std::string &journalFolder);

} // namespace files
