// Loads an arbitrary cell file; what loads must save and load again to the
// same objects. Also reads the input's first bytes as an object record, which
// must write back byte for byte.
#include "Sim3dFuzzCell.h"
#include "platform/sim3d/Lx3DSimControl.h"
#include "platform/sim3d/lxObjectData.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= sim3d::kObjectRecordSize) {
        const lxObjectData record = sim3d::ReadObjectRecord(data);
        uint8_t again[sim3d::kObjectRecordSize];
        sim3d::WriteObjectRecord(record, again);
        if (std::memcmp(again, data, sizeof again) != 0)
            std::abort();
        sim3d::RecordName(record);
        sim3d::RecordType(record);
    }
    const std::string path = sim3dfuzz::WriteFile("Fuzz.3DC", data, size);
    sim3d::Lx3DSimControl control;
    control.SetProgramFolder(sim3dfuzz::Folder());
    if (control.LoadScene(path) != 1)
        return 0;
    const size_t count = control.Objects().size();
    const std::string saved = sim3dfuzz::Folder() + "Saved.3DC";
    if (control.SaveScene(saved) != 1)
        std::abort();
    sim3d::Lx3DSimControl reloaded;
    reloaded.SetProgramFolder(sim3dfuzz::Folder());
    if (reloaded.LoadScene(saved) != 1 || reloaded.Objects().size() != count)
        std::abort();
    return 0;
}
