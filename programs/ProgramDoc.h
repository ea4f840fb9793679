#pragma once
// The program document: loads and saves the program file of a program
// window. The lines themselves live in the view.
#include "services/ProgramLine.h"

#include <cstddef>
#include <string>

class CProgramView;

class CProgramDoc
{
public:
    explicit CProgramDoc(CProgramView *view)
        : m_view(view)
    {}

    void OnNewDocument();
    // Appends the file's lines to the view's; on failure the lines read
    // before it stay and the failure is shown, followed by afterFailure when
    // not empty (what the caller does not do because of it). False when it
    // failed; the document then still names the file, read in part.
    bool OnOpenDocument(const std::string &path, const std::string &afterFailure = {});
    // False when the file could not be written: the old file is then kept
    // and the save must not count as done.
    bool OnSaveDocument(const std::string &path);
    // Read in part, and its lines are still those read: its file holds more
    // than the document, and a save of the document must not replace it.
    bool KeepsItsFile() const;
    // Its file could be read only in part, and it was not saved since.
    bool ReadInPart() const { return m_readInPart; }
    // The document's own file becomes path (empty: none), nothing written.
    void SetPathName(const std::string &path);

    const std::string &Folder() const { return m_folder; }
    const std::string &FileName() const { return m_fileName; }

private:
    void SplitPath(const std::string &path);

    CProgramView *m_view;
    std::string m_folder;   // with its trailing separator
    std::string m_fileName; // name and extension
    bool m_readInPart = false;
    ProgramLineList m_linesRead; // as read in part
};

// True when count more lines fit the program file of lines; else a box
// says that they are not added.
bool ProgramHasRoomFor(const ProgramLineList &lines, size_t count);
