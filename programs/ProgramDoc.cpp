/*
 * Loads and saves the lines of a program window and remembers which file they belong to. The lines
 * stay in the view; the document holds the folder, the file name and, after a failed load, a copy
 * of the lines that were read. KeepsItsFile compares that copy with the view to tell whether
 * anything was edited since. A successful save drops the copy.
 */
#include "programs/ProgramDoc.h"

#include "platform/files/PathHelper.h"

#include "programs/ExportImport.h"
#include "programs/ProgramView.h"
#include "services/AppBoxes.h"
#include "services/INIFileService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string ApplicationName()
{
    return g_iniService ? g_iniService->GetApplicationName() : std::string("Tavmoren V10");
}

bool SameLines(const ProgramLineList &a, const ProgramLineList &b)
{
    // The form with both end iterators also compares the lengths, so a line added or removed makes
    // the lists differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ProgramLine &x, const ProgramLine &y) {
                          return x.active == y.active && x.reserved == y.reserved
                                 && x.code == y.code && x.count == y.count
                                 && std::memcmp(x.parameters, y.parameters, sizeof x.parameters)
                                        == 0;
                      });
}

} // namespace

// Only the file and the partial read are forgotten. The view's lines stay, which lets SetPathName
// use this for an empty path.
void CProgramDoc::OnNewDocument()
{
    m_folder.clear();
    m_fileName.clear();
    m_readInPart = false;
    m_linesRead.clear();
}

bool CProgramDoc::KeepsItsFile() const
{
    return m_readInPart && m_view && SameLines(m_view->Lines(), m_linesRead);
}

void CProgramDoc::SplitPath(const std::string &path)
{
    // Cuts after the last separator of either kind: "cell/a.prg" gives the folder "cell/" and the
    // name "a.prg", while "a.prg" alone gives an empty folder.
    const size_t slash = path.find_last_of("/\\");
    m_folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    m_fileName = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CProgramDoc::OnOpenDocument(const std::string &path, const std::string &afterFailure)
{
    if (!m_view)
        return true;
    std::string reason;
    const int ok = LoadProgramFile(path, m_view->Lines(), &reason);
    m_view->OnUpdate();
    SplitPath(path);
    m_readInPart = !ok;
    // Taken after the load and from the whole view, because KeepsItsFile compares the whole list.
    m_linesRead = ok ? ProgramLineList() : m_view->Lines();
    if (!ok) {
        AppMessageBox("Cannot read program file:\n" + paths::ForMessage(path) + ": " + reason + "."
                          + (afterFailure.empty() ? std::string() : "\n" + afterFailure),
                      ApplicationName(), BoxIcon::Stop);
        return false;
    }
    return true;
}

bool CProgramDoc::OnSaveDocument(const std::string &path)
{
    if (m_view) {
        std::string reason;
        if (!SaveProgramFile(path, m_view->Lines(), kProgramSignature, &reason)) {
            // The document keeps its own file: nothing was written to this one.
            AppMessageBox("Cannot write program file:\n" + paths::ForMessage(path) + ": " + reason
                              + ".",
                          ApplicationName(), BoxIcon::Stop);
            return false;
        }
    }
    // Reached only when no write failed, so a refused save leaves the old name and the
    // partial-read state as they were.
    SplitPath(path);
    m_readInPart = false;
    m_linesRead.clear();
    return true;
}

void CProgramDoc::SetPathName(const std::string &path)
{
    if (path.empty())
        OnNewDocument();
    else
        SplitPath(path);
}

bool ProgramHasRoomFor(const ProgramLineList &lines, size_t count)
{
    if (lines.size() + count <= size_t(ExportImport::kMaxLines))
        return true;
    // A program file counts its lines in 16 bits: more could not be saved.
    const char *key = count == 1 ? "ProgramFullOne" : "ProgramFull";
    // Without the settings service the key itself is the text. It holds no placeholders, so the
    // numbers passed below are ignored.
    const std::string format =
        g_iniService ? g_iniService->GetText("ApplicationStrings", key) : std::string(key);
    char text[512];
    // The texts must match these arguments: the singular takes the limit alone, the plural takes
    // the count and then the limit.
    if (count == 1)
        std::snprintf(text, sizeof text, format.c_str(), ExportImport::kMaxLines);
    else
        std::snprintf(text, sizeof text, format.c_str(), int(count), ExportImport::kMaxLines);
    AppMessageBox(text, ApplicationName(), BoxIcon::Stop);
    return false;
}
