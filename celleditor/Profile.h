#pragma once
// The cell-setup program's access to its files: the object catalogue
// TolVander.ini and the language texts TolVander.<lang> in the program folder,
// and the log of language texts that were asked for and not found,
// TolVander.err, in the user's data folder (an installed program folder is
// not the user's to write). A CProfile is small and made wherever it is
// needed; the paths are built once per process.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QTreeWidget;
class QWidget;
class CControllerData;
class CObjectData;

// Tree items carry the image pair of their kind in this data role.
constexpr int kTreeImageRole = 0x0100 + 1; // Qt::UserRole + 1
constexpr int kTreeImageGroup = 0;         // pair 0/1
constexpr int kTreeImageItem = 2;          // pair 2/3

// Fills a language text that holds one %s, or two with the second argument.
std::string FormatText(const std::string &format, const std::string &argument,
                       const std::string &second = std::string());

class CProfile
{
public:
    CProfile();

    // Where the three files live (with its trailing separator). Set by the
    // application before the first CProfile; setting it again starts over
    // (tests), including the error log's first-miss header.
    static void SetProgramFolder(const std::string &folder);
    // The user's data folder, which takes the log of missing texts; until it
    // is known (early start-up) a missing text is not logged. Setting it
    // starts the log over.
    static void SetDataFolder(const std::string &folder);
    static const std::string &CataloguePath();
    static const std::string &LanguagePath();
    // Empty while no data folder is known.
    static const std::string &ErrorLogPath();
    // The language file and the catalogue must both be there; each missing
    // one is reported. False: the program must end.
    static bool CheckFiles();

    // The language text; 1 found, 0 not found ("String not found" and a line
    // in the error log). out holds at most size - 1 bytes and a terminator.
    int GetText(const char *section, const char *key, char *out, int size);
    std::string Text(const char *section, const char *key, int size = 256);

    // Caption = [section] Caption; each control gets [section] <key>. Buttons
    // named "IDOK" and "IDCANCEL" get [ApplicationStrings] OK and Cancel.
    int LocaliseDialog(QWidget *dialog, const char *section,
                       const std::vector<std::pair<QWidget *, const char *>> &controls);

    int FillCatalogueTree(QTreeWidget *tree, const std::string &robotItemType);
    int GetRobotList(std::vector<std::string> &systemTypes, std::vector<std::string> &itemTypes,
                     std::vector<std::string> &treeLabels);
    int ReadRobotData(CControllerData &controller, const std::string &robotItemType);
    std::string FindCatalogueSection(const std::string &text, bool byItemType);
    int GetTreeLabel(const std::string &itemType, std::string &label);
    int FillObjectFromCatalogue(CObjectData &object);
    void GetObjectSignals(const CObjectData &object, std::vector<std::string> &inputs,
                          std::vector<std::string> &outputs, std::vector<std::string> &axisFiles);
    int GetPeripheralItems(std::vector<std::string> &labels, bool robotMountedOnly);
    int ReportCatalogueError();

private:
    std::string Catalogue(const std::string &section, const std::string &key,
                          const char *defaultValue, int size);
    std::string TreeText(const std::string &itemName, const char *defaultValue, int size);
    std::string SignalText(const std::string &signal);
    void LogMissingText(const char *section, const char *key);
};
