// Save and load times of cells of 50 to 50,000 objects: the whole cell file
// as the cell-setup program saves it (the scene, the controller's keys with
// one machine per object, the camera places of the file it replaces), then
// the scene loaded back into a fresh control, once right after the save and
// once from a copy that another program wrote. The anchor is the same bytes
// written once from memory with one sync; each time is printed against it,
// and against the time of the size ten times smaller: linear work costs
// about ten times as much.
//   bench_cell_file [max objects]   (default 50000)
#include "platform/files/AtomicFile.h"
#include "platform/sim3d/CellFileKeys.h"
#include "platform/sim3d/Lx3DSimControl.h"
#include "platform/sim3d/TextFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace sim3d;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The cell as a file that another program wrote: objects of ten kinds on a
// circle, a third of them parts. Loading it is the linear way to fill a
// control; placing object by object checks each name against all the others.
std::string CellText(int count)
{
    const char *types[] = {"TABLE",  "BOX",     "CYLINDER", "BALL", "FEEDER",
                           "SENSOR", "BELTCVG", "RTABLE",   "VKRM", "GRVFDR"};
    std::string text = "[Scene]\nObjectCount=" + FormatInt(count) + "\n";
    for (int i = 0; i < count; ++i) {
        const std::string type = types[i % 10];
        text += "[SceneObject" + FormatInt(i + 1) + "]\nName=" + type + FormatInt(i + 1)
                + "\nType=" + type + "\nPlace=" + FormatFixed(std::cos(i * 0.7) * 1.3, 4)
                + " 0.0000 " + FormatFixed(std::sin(i * 0.7) * 1.3, 4)
                + " 0.06\nData=" + FormatInt(i + 1 <= 32767 ? i + 1 : 0)
                + " 0.0600 0.0600 0.0600 0.0000 5 0 0 0 0 -1 "
                + FormatInt(0x3060C0 + (i % 64) * 0x0A0A) + "\n";
    }
    return text;
}

CellSystemKeys Keys(const Lx3DSimControl &c)
{
    CellSystemKeys k;
    k.numberInputs = k.numberOutputs = 16;
    k.gripperType = 1;
    k.systemType = "41";
    for (const auto &o : c.Objects())
        k.machines.push_back({o->name(), 10, 0});
    return k;
}

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char **argv)
{
    const int most = argc > 1 ? std::atoi(argv[1]) : 50000;
    char folder[] = "/tmp/bench_cell_file.XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    std::printf("%8s %10s %9s %9s %9s %9s %8s %8s %8s %8s %8s\n", "objects", "bytes", "save [s]",
                "load [s]", "cold [s]", "anchor[s]", "save/a", "load/a", "cold/a", "save x",
                "load x");
    double lastSave = 0, lastLoad = 0;
    for (int count = 50; count <= most; count *= 10) {
        const std::string path = std::string(folder) + "/cell" + std::to_string(count) + ".3DC";
        const std::string seed = path + ".seed.3DC";
        std::ofstream(seed, std::ios::binary) << CellText(count);
        const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, seed.c_str(), past, 0);
        Lx3DSimControl source;
        source.LoadScene(seed);
        const CellSystemKeys keys = Keys(source);
        // A first save makes the file that the timed save replaces.
        source.SaveCell(path, [&keys](const std::string &f) {
            return WriteCellSystemKeys(f, keys) == CellKeysResult::Written;
        });
        auto start = Clock::now();
        const int saved = source.SaveCell(path, [&keys](const std::string &f) {
            return WriteCellSystemKeys(f, keys) == CellKeysResult::Written;
        });
        const double save = Seconds(start);

        Lx3DSimControl loaded;
        start = Clock::now();
        const int read = loaded.LoadScene(path);
        const double load = Seconds(start);

        // The same bytes written by another program a while ago.
        const std::string bytes = Bytes(path);
        const std::string copy = path + ".copy.3DC";
        std::ofstream(copy, std::ios::binary) << bytes;
        ::utimensat(AT_FDCWD, copy.c_str(), past, 0);
        Lx3DSimControl cold;
        start = Clock::now();
        const int coldRead = cold.LoadScene(copy);
        const double coldLoad = Seconds(start);

        start = Clock::now();
        files::WriteReplacing(path + ".anchor", bytes, 0644);
        const double anchor = Seconds(start);

        const bool ok =
            saved == 1 && read == 1 && coldRead == 1 && source.Objects().size() == size_t(count)
            && loaded.Objects().size() == size_t(count) && cold.Objects().size() == size_t(count);
        std::printf("%8d %10zu %9.4f %9.4f %9.4f %9.4f %8.1f %8.1f %8.1f", count, bytes.size(),
                    save, load, coldLoad, anchor, save / anchor, load / anchor, coldLoad / anchor);
        if (lastSave > 0)
            std::printf(" %8.1f %8.1f", save / lastSave, load / lastLoad);
        std::printf("%s\n", ok ? "" : "  (FAILED)");
        std::fflush(stdout);
        lastSave = save;
        lastLoad = load;
        for (const std::string &f : {path, seed, copy, path + ".anchor"})
            ::unlink(f.c_str());
    }
    ::rmdir(folder);
    return 0;
}
