#pragma once
// What the parameter dialogs of programs read of the main frame's
// parameter-set editor: the user parameter folder that holds the sets, and
// the listed parameters of a tab. The main frame installs its editor; with
// none installed the dialogs offer empty lists.
#include <cstdint>
#include <string>
#include <vector>

// One line of a controller parameter file as the editor holds it.
struct ParameterRecord
{
    std::string description;
    std::string section;
    std::string key;
    std::string value;
    int32_t show = 0; // 2: offered to programs
};

class ParameterSetEditor
{
public:
    virtual ~ParameterSetEditor() = default;
    virtual std::string GetUserParameterFolder() const = 0;
    // Tab 0 the robot, 1 to 8 the axes; the list is emptied first.
    virtual void GetParameterList(int tab, std::vector<ParameterRecord> &list) const = 0;
};

void SetParameterSetEditor(const ParameterSetEditor *editor);
const ParameterSetEditor *GetParameterSetEditor();
