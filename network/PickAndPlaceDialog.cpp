/*
 * Turns six number fields, typed or filled from lists, into one task for the station driver.
 * LoadDevices and LoadParts fill two vectors, and the combo boxes take their entries in the same
 * order, so a combo's index is also the vector's index. Choosing an entry writes its id into the
 * field beside it; focusing a combo goes the other way and looks up the field's id. Only the
 * fields are sent: accept checks them, fills the driver's current task, closes the dialog and then
 * calls OnTaskMessage.
 */
#include "network/PickAndPlaceDialog.h"

#include "network/CellTexts.h"
#include "network/DbfTable.h"
#include "network/StationDriver.h"
#include "platform/core/Cp1252.h"
#include "platform/core/TypedText.h"
#include "platform/files/IniFile.h"
#include "platform/files/PathHelper.h"
#include "platform/ui/TypedValidator.h"
#include "services/AppBoxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <sstream>

namespace {

// Bounds the loop in LoadDevices whatever number the settings file holds.
constexpr int kMaxDevices = 1000;
constexpr size_t kMaxName = 15;  // [characters]
constexpr int kMaxEditText = 7; // [characters]
// What seven characters hold.
constexpr long long kLowest = -999999;
// The minus sign takes one of the seven places, hence -999999 but 9999999. Both ends fit the
// int32_t that ShowEntryOfId casts to.
constexpr long long kHighest = 9999999;

QString Q(const std::string &text) { return platform::FromCp1252(text); }

QLabel *Label(QWidget *parent, int id, const char *key)
{
    auto *label = new QLabel(Q(cell::LanguageText("PickAndPlaceDialog", key)), parent);
    label->setObjectName(QString::number(id));
    return label;
}

} // namespace

// Reads PNP_DevNumber, then the entries PNP_Device1 up to that number, each a name, an id and a
// count of places divided by blanks: "ARM 5 20" gives name ARM, id 5 and 20 places. A number of
// zero or less leaves just the blank first entry.
std::vector<PNPListItem> CPCPLCSingle::LoadDevices(const std::string &settingsPath)
{
    // The blank entry must stay first: it stands for "nothing chosen" with id 0, and ShowEntryOfId
    // searches for this very name, one space, when no id matches.
    std::vector<PNPListItem> devices{{" ", 0, 1}};
    const int count = std::min(
        ini::ReadInt(settingsPath, "DKLDriverDefinitions", "PNP_DevNumber", 0), kMaxDevices);
    for (int n = 1; n <= count; ++n) {
        const std::string entry = ini::ReadString(settingsPath, "DKLDriverDefinitions",
                                                  "PNP_Device" + std::to_string(n));
        std::istringstream words(entry);
        PNPListItem item;
        // An empty or missing entry is skipped, so a device's place in the vector can be lower
        // than its number in the file.
        if (!(words >> item.name))
            continue;
        item.name = item.name.substr(0, kMaxName);
        // Numbers that the entry leaves out keep their defaults: "ARM" alone gives id 0 and one
        // place, "ARM 5" gives id 5 and one place.
        words >> item.deviceId >> item.indexCount;
        devices.push_back(item);
    }
    return devices;
}

// Returns the blank entry alone when the folder is empty or PART_DEF.DBF is not there or cannot be
// opened; the template entry is added only after the table was read.
std::vector<PartListItem> CPCPLCSingle::LoadParts(const std::string &cimDataDir)
{
    std::vector<PartListItem> parts{{" ", 0}};
    std::string folder = cimDataDir;
    const size_t first = folder.find_first_not_of(" \t");
    folder = first == std::string::npos ? std::string() : folder.substr(first);
    while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\t'))
        folder.pop_back();
    if (folder.empty())
        return parts;
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    const std::string path = paths::FindExisting(folder + "PART_DEF.DBF");
    DbfTable table;
    if (!paths::FileExists(path) || !table.Open(path))
        return parts;
    const int nameField = table.FieldIndex("PART");
    const int idField = table.FieldIndex("ID");
    // Every record is listed, the last one too.
    for (uint32_t r = 0; r < table.RecordCount(); ++r) {
        if (table.IsDeleted(r))
            continue;
        parts.push_back({table.Text(r, nameField).substr(0, kMaxName), table.Integer(r, idField)});
    }
    // The template shares id 0 with the blank entry. As it comes last, a search for id 0 meets the
    // blank one first.
    parts.push_back({cell::LanguageText("PickAndPlaceDialog", "TEMPLATE").substr(0, kMaxName), 0});
    return parts;
}

std::string CPCPLCSingle::RangeText(int32_t indexCount)
{
    return indexCount == 1 ? std::string("1") : cell::Format("1%s%s", {" - ", indexCount});
}

CPCPLCSingle::CPCPLCSingle(StationDriver &driver, const std::string &settingsPath,
                           const std::string &cimDataDir, QWidget *parent)
    : QDialog(parent)
    , m_driver(driver)
{
    setWindowTitle(Q(cell::LanguageText("PickAndPlaceDialog", "Caption")));
    auto *grid = new QGridLayout(this);
    const auto edit = [this](int id, const char *text) {
        auto *e = new QLineEdit(QString::fromLatin1(text), this);
        // The id as text is the name by which Edit finds the field later; Combo and Range work the
        // same way, and eventFilter turns a combo's name back into its number.
        e->setObjectName(QString::number(id));
        e->setMaxLength(kMaxEditText);
        // Each field is one whole number: a ',' typed into one would shift
        // every later field of the task's parameter text.
        e->setValidator(new platform::ui::TypedValidator(
            platform::ui::TypedValidator::Kind::Integer, true, kMaxEditText, e));
        return e;
    };
    const auto combo = [this](int id) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::number(id));
        c->setMinimumWidth(140);
        c->installEventFilter(this);
        return c;
    };
    m_partId = edit(IdPartId, "0");
    m_sourceId = edit(IdSourceId, "0");
    m_sourceIndex = edit(IdSourceIndex, "1");
    m_targetId = edit(IdTargetId, "0");
    m_targetIndex = edit(IdTargetIndex, "1");
    m_note = edit(IdNote, "0");
    m_partCombo = combo(IdPartCombo);
    m_sourceCombo = combo(IdSourceCombo);
    m_targetCombo = combo(IdTargetCombo);
    m_sourceRange = new QLabel("1", this);
    m_sourceRange->setObjectName(QString::number(IdSourceRange));
    m_targetRange = new QLabel("1", this);
    m_targetRange->setObjectName(QString::number(IdTargetRange));

    grid->addWidget(Label(this, 1518, "PartID"), 0, 0);
    grid->addWidget(m_partId, 0, 1);
    grid->addWidget(m_partCombo, 0, 2);
    grid->addWidget(Label(this, 1532, "SourceID"), 1, 0);
    grid->addWidget(m_sourceId, 1, 1);
    grid->addWidget(m_sourceCombo, 1, 2);
    grid->addWidget(Label(this, 1533, "SourceIndex"), 2, 0);
    grid->addWidget(m_sourceIndex, 2, 1);
    grid->addWidget(m_sourceRange, 2, 2);
    grid->addWidget(Label(this, 1534, "TargetID"), 3, 0);
    grid->addWidget(m_targetId, 3, 1);
    grid->addWidget(m_targetCombo, 3, 2);
    grid->addWidget(Label(this, 1535, "TargetIndex"), 4, 0);
    grid->addWidget(m_targetIndex, 4, 1);
    grid->addWidget(m_targetRange, 4, 2);
    grid->addWidget(Label(this, 1028, "Note"), 5, 0);
    grid->addWidget(m_note, 5, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 6, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPCPLCSingle::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPCPLCSingle::reject);

    m_devices = LoadDevices(settingsPath);
    m_parts = LoadParts(cimDataDir);
    for (const PartListItem &p : m_parts)
        m_partCombo->addItem(Q(p.name));
    for (const PNPListItem &d : m_devices) {
        m_sourceCombo->addItem(Q(d.name));
        m_targetCombo->addItem(Q(d.name));
    }
    m_partCombo->setCurrentIndex(0);
    m_sourceCombo->setCurrentIndex(0);
    m_targetCombo->setCurrentIndex(0);
    m_partId->setText(QString::number(m_parts[0].partId));
    // The activated signal comes only from a user's choice, not from setCurrentIndex.
    // ShowEntryOfId can therefore move the shown entry without ChoosePart or ChooseDevice writing
    // over a typed id.
    connect(m_partCombo, &QComboBox::activated, this, &CPCPLCSingle::ChoosePart);
    connect(m_sourceCombo, &QComboBox::activated, this, [this](int i) { ChooseDevice(true, i); });
    connect(m_targetCombo, &QComboBox::activated, this, [this](int i) { ChooseDevice(false, i); });
}

QLineEdit *CPCPLCSingle::Edit(int id) const
{
    return findChild<QLineEdit *>(QString::number(id));
}
QComboBox *CPCPLCSingle::Combo(int id) const
{
    return findChild<QComboBox *>(QString::number(id));
}
QLabel *CPCPLCSingle::Range(int id) const { return findChild<QLabel *>(QString::number(id)); }

void CPCPLCSingle::ChoosePart(int index)
{
    if (index >= 0 && size_t(index) < m_parts.size())
        m_partId->setText(QString::number(m_parts[size_t(index)].partId));
}

// Fills the id, the index and the range label of one side together. A device with id 5 and 20
// places puts 5 in the id field, 20 in the index field and "1 - 20" in the label.
void CPCPLCSingle::ChooseDevice(bool source, int index)
{
    if (index < 0 || size_t(index) >= m_devices.size())
        return;
    const PNPListItem &d = m_devices[size_t(index)];
    (source ? m_sourceId : m_targetId)->setText(QString::number(d.deviceId));
    (source ? m_sourceIndex : m_targetIndex)
        ->setText(d.indexCount == 1 ? QString("1") : QString::number(d.indexCount));
    (source ? m_sourceRange : m_targetRange)->setText(Q(RangeText(d.indexCount)));
}

// Finds the first entry with the field's id and selects it by its name. An id that no entry has
// selects the blank entry, and an empty field leaves the combo as it was. The number fields and
// the range label are not touched.
void CPCPLCSingle::ShowEntryOfId(int comboId)
{
    QLineEdit *edit = comboId == IdPartCombo     ? m_partId
                      : comboId == IdSourceCombo ? m_sourceId
                                                 : m_targetId;
    QComboBox *combo = Combo(comboId);
    if (!combo || edit->text().isEmpty())
        return;
    // Read as the field shows it: digits of other scripts are digits too.
    const platform::typed::Integer typed =
        platform::typed::ReadInteger(edit->text(), kLowest, kHighest);
    const int32_t id = typed.ok() ? int32_t(typed.value) : 0;
    QString name = " ";
    if (comboId == IdPartCombo) {
        for (const PartListItem &p : m_parts)
            if (p.partId == id) {
                name = Q(p.name);
                break;
            }
    } else {
        for (const PNPListItem &d : m_devices)
            if (d.deviceId == id) {
                name = Q(d.name);
                break;
            }
    }
    const int index = combo->findText(name);
    combo->setCurrentIndex(index);
}

bool CPCPLCSingle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *combo = qobject_cast<QComboBox *>(watched))
            ShowEntryOfId(combo->objectName().toInt());
    return QDialog::eventFilter(watched, event);
}

std::string CPCPLCSingle::ParameterText() const
{
    std::string text;
    // The order is fixed, as the driver reads the values by position: "7,3,1,4,2,0" means part 7
    // from device 3, index 1, to device 4, index 2, note 0, and leads to calls of GET003 and then
    // PUT004.
    for (QLineEdit *e : {m_partId, m_sourceId, m_sourceIndex, m_targetId, m_targetIndex, m_note}) {
        // The second test keeps the comma after an empty first field, when the text is still
        // empty: ",3,1,4,2,0". Without it source id 3 would be read as the part id.
        if (!text.empty() || e != m_partId)
            text += ',';
        // The number as the field shows it, in the digits the task reads; an
        // empty field stays empty (the task reads it as 0).
        const platform::typed::Integer typed =
            platform::typed::ReadInteger(e->text(), kLowest, kHighest);
        if (typed.ok())
            text += std::to_string(typed.value);
    }
    return text;
}

void CPCPLCSingle::accept()
{
    // A field the task would read otherwise than it shows (a sign alone) is
    // refused, naming the field, before anything is sent.
    const struct
    {
        QLineEdit *edit;
        const char *key;
    } fields[] = {{m_partId, "PartID"},           {m_sourceId, "SourceID"},
                  {m_sourceIndex, "SourceIndex"}, {m_targetId, "TargetID"},
                  {m_targetIndex, "TargetIndex"}, {m_note, "Note"}};
    for (const auto &field : fields) {
        const platform::typed::Integer typed =
            platform::typed::ReadInteger(field.edit->text(), kLowest, kHighest);
        if (typed.ok() || typed.fault == platform::typed::Fault::Empty)
            continue;
        std::string what = cell::LanguageText("PickAndPlaceDialog", field.key);
        while (!what.empty() && (what.back() == ':' || what.back() == ' '))
            what.pop_back();
        AppMessageBox(platform::typed::Why(typed, what.c_str(), kLowest, kHighest),
                      cell::LanguageText("PickAndPlaceDialog", "Caption"), BoxIcon::Stop);
        field.edit->setFocus();
        return;
    }
    cell::TaskRecord &task = m_driver.CurrentTask();
    task.SetProgram("PCPLC");
    task.SetParameterCount(6);
    task.SetTaskId(m_driver.PickAndPlaceTaskId());
    task.SetParameters(ParameterText());
    QDialog::accept();
    // Without a record the driver takes its current task, so the setters above must all have run.
    // The call may start the task's run before it returns; the dialog has already been accepted by
    // then.
    m_driver.OnTaskMessage(nullptr);
}
