// Save and load times of cells of 50, 500 and 5,000 objects: the whole cell
// file as the cell-setup program saves it (the scene, the controller's keys
// with one machine per object, the camera places of the file it replaces),
// then the scene loaded back into a fresh control, once right after the save
// and once from a copy that another program wrote. The anchor is the same
// bytes written once from memory with one sync. Each tenfold size should cost
// about tenfold time.
//   bench_cell_file [max objects]   (default 5000)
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

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BuildCell(Lx3DSimControl &c, int count)
{
    const char *types[] = {"TABLE",  "BOX",     "CYLINDER", "BALL", "FEEDER",
                           "SENSOR", "BELTCVG", "RTABLE",   "VKRM", "GRVFDR"};
    for (int i = 0; i < count; ++i) {
        lxObjectData r = EmptyObjectRecord();
        const std::string type = types[i % 10];
        SetRecordType(r, type);
        SetRecordName(r, type + std::to_string(i + 1));
        r.index = r.index2 = int16_t(i + 1);
        r.size1 = r.size2 = r.size3 = 0.06f;
        r.parts = 5;
        r.color = 0x3060C0 + (i % 64) * 0x0A0A;
        r.material = -1;
        c.PlaceRobot(r, float(std::cos(i * 0.7) * 1.3), 0, float(std::sin(i * 0.7) * 1.3), 1);
    }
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
    const int most = argc > 1 ? std::atoi(argv[1]) : 5000;
    char folder[] = "/tmp/bench_cell_file.XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    std::printf("%8s %10s %10s %10s %10s %10s\n", "objects", "bytes", "save [s]", "load [s]",
                "cold [s]", "anchor [s]");
    for (int count = 50; count <= most; count *= 10) {
        const std::string path = std::string(folder) + "/cell" + std::to_string(count) + ".3DC";
        Lx3DSimControl source;
        BuildCell(source, count);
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
        const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, copy.c_str(), past, 0);
        Lx3DSimControl cold;
        start = Clock::now();
        const int coldRead = cold.LoadScene(copy);
        const double coldLoad = Seconds(start);

        start = Clock::now();
        files::WriteReplacing(path + ".anchor", bytes, 0644);
        const double anchor = Seconds(start);

        std::printf("%8d %10zu %10.4f %10.4f %10.4f %10.4f%s\n", count, bytes.size(), save, load,
                    coldLoad, anchor,
                    saved == 1 && read == 1 && coldRead == 1
                            && loaded.Objects().size() == size_t(count)
                            && cold.Objects().size() == size_t(count)
                        ? ""
                        : "  (FAILED)");
        std::fflush(stdout);
        for (const std::string &f : {path, copy, path + ".anchor"})
            ::unlink(f.c_str());
    }
    ::rmdir(folder);
    return 0;
}
