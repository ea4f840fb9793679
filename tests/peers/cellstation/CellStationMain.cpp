// The station simulator on the command line, to drive a running station
// driver by hand:
//   cellstation LISTEN_PORT [DRIVER_PORT TASK_ID COUNT PROGRAM PARAMETERS] [SECONDS]
// listens on 127.0.0.1:LISTEN_PORT, optionally sends one task to the driver,
// and prints every frame that arrives within SECONDS (default 5), one line
// each: the wire id, the sender, the data length and the data in hex.
#include "CellStationSimulator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LISTEN_PORT [DRIVER_PORT TASK_ID COUNT PROGRAM "
                             "PARAMETERS] [SECONDS]\n", argv[0]);
        return 2;
    }
    CellStationSimulator station;
    if (!station.Start(uint16_t(std::atoi(argv[1])))) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    int seconds = 5;
    if (argc >= 7) {
        const std::string frame = CellStationSimulator::MakeFrame(
            2032, CellStationSimulator::TaskRecord(std::atoi(argv[3]), std::atoi(argv[4]), argv[5],
                                                   argv[6]));
        if (!CellStationSimulator::Send(uint16_t(std::atoi(argv[2])), frame)) {
            std::fprintf(stderr, "cannot reach the driver on port %s\n", argv[2]);
            return 1;
        }
        if (argc >= 8)
            seconds = std::atoi(argv[7]);
    } else if (argc >= 3) {
        seconds = std::atoi(argv[2]);
    }
    size_t printed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        station.WaitForFrames(printed + 1, 100);
        const auto frames = station.Frames();
        for (; printed < frames.size(); ++printed) {
            const auto &f = frames[printed];
            if (f.text) {
                std::printf("text %s\n", f.bytes.c_str());
                continue;
            }
            std::printf("idwm=%u on=%d sname=%s length=%u data=", unsigned(f.idwm), f.on,
                        f.sname.c_str(), unsigned(f.dataLength));
            for (size_t i = 0; i < f.dataLength && i < f.data.size(); ++i)
                std::printf("%02x", unsigned(uint8_t(f.data[i])));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
