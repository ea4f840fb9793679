/*
 * Builds six different dialogs from one table of layouts. RegisterDialogs puts one factory per
 * layout into the dispatcher, and each factory hands its layout to the constructor, which makes a
 * label and an edit field per entry. Because the fields are kept in table order, the constructor
 * and OnOK can pair field n with parameter n without knowing which command they serve.
 */
#include "programs/DlgVision.h"

#include "programs/DlgXtraDrive.h"
#include "programs/DlgYaskawaJob.h"
#include "programs/ProgramServices.h"
#include "services/INIFileService.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstring>

const std::vector<CDlgVision::Layout> &CDlgVision::Layouts()
{
    // The order of the fields in a row is the order of the parameters in the program line, so
    // moving a field changes what stored lines mean. The number of fields also has to agree with
    // the count that the dispatch table in EditCommand.cpp imposes, for example four for code 75.
    static const std::vector<Layout> layouts = {
        {72, "CDlgFindObject", "FindObjectDialog",
         {{1139, 1377, "ModelName", false}, {1282, 1378, "NumberObject", true}}},
        {73, "CDlgFindBlobs", "FindBlobsDialog",
         {{1283, 1379, "BlobsName", false}, {1282, 1380, "NumberBlobs", true}}},
        {74, "CDlgSetPosition", "SetPositionDialog",
         {{1284, 1381, "Position", true}, {1285, 1382, "Row", true}, {1100, 1383, "Z", true}}},
        {75, "CDlgRunProgram", "ExternalFunctionDialog",
         {{1286, 1384, "ScriptName", false},
          {1287, 1385, "Function", false},
          {1140, 1386, "Parameter", false},
          {1282, 1387, "Return", true}}},
        {76, "CDlgGetValue", "GetValueDialog",
         {{1282, 1388, "VariableName", true}, {1285, 1382, "Row", true}, {1289, 1389, "Column", false}}},
        {77, "CDlgChangeTable", "ChangeTableDialog",
         {{1285, 1382, "Row", true}, {1289, 1389, "Column", false}, {1282, 1329, "Value", true}}},
    };
    return layouts;
}

const CDlgVision::Layout *CDlgVision::LayoutOf(int16_t code)
{
    for (const Layout &layout : Layouts())
        if (layout.code == code)
            return &layout;
    return nullptr;
}

void CDlgVision::RegisterDialogs()
{
    for (const Layout &layout : Layouts()) {
        // The factory outlives this loop, and the dialog keeps only a reference to its layout.
        // Both hold because the table is a static that is not changed after it is built.
        const Layout *chosen = &layout;
        ProgramServices::RegisterDialog(
            layout.dialogClass,
            [chosen](ProgramLine *copy, QWidget *parent, const CommandDialogContext &) {
                return std::unique_ptr<CommandDialog>(new CDlgVision(copy, parent, *chosen));
            });
    }
}

CDlgVision::CDlgVision(ProgramLine *copy, QWidget *parent, const Layout &layout)
    : CommandDialog(copy, parent)
    , m_layout(layout)
{
    auto *column = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    std::vector<DialogTextEntry> texts;
    int row = 0;
    for (const Field &field : layout.fields) {
        QLabel *label = dlgkit::Label(this, field.labelId);
        QLineEdit *edit = dlgkit::Edit(this, field.editId, field.upperCase);
        LimitTo(edit, Long127);
        edit->setMinimumWidth(240);
        // The table's place and the part's position are numbers (or variables).
        for (const char *number : {"Position", "Row", "Z"})
            if (std::strcmp(field.labelKey, number) == 0)
                TakesNumbers(edit);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        m_labels.push_back(label);
        m_edits.push_back(edit);
        texts.push_back({field.labelId, field.labelKey});
    }
    // Only a bare pointer is passed on, so the entry with id 0 and a null key has to mark the end.
    texts.push_back({0, nullptr});
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    dlgkit::AddOkCancel(this, column);
    SetTexts(layout.section, texts.data());
    if (copy)
        for (size_t n = 0; n < m_edits.size(); ++n)
            dlgkit::SetText(m_edits[n], copy->Parameter(int(n)));
    if (!m_edits.empty())
        m_edits.front()->setFocus();
}

bool CDlgVision::OnOK()
{
    ProgramLine *line = Copy();
    if (!line)
        return true;
    for (size_t n = 0; n < m_edits.size(); ++n)
        WriteParameter(*line, int(n), dlgkit::Text(m_edits[n]), Long127);
    // The count comes from the layout: code 74 has three fields and gives 3, even when some are
    // left empty.
    line->count = uint8_t(m_edits.size());
    return true;
}

// EditCommand can open these dialogs only once their class names are in its factory map, so this
// has to run before the first such command is edited.
void RegisterDeviceDialogs()
{
    CDlgVision::RegisterDialogs();
    DlgXtraDriveKSTRVarInterchange::RegisterDialogs();
    CDlgVarInterchage::RegisterDialogs();
}
