// The controller simulator on the command line, for trying the program
// on-line by hand:
//   yaskawa PORT [REPLY_DELAY_MS] [SECONDS] [DELAY_FILE]
// serves the Ethernet server protocol on 127.0.0.1:PORT (0: any free port,
// printed first) as a controller in remote mode with its home position
// aligned, answers every line REPLY_DELAY_MS late (default 0), and prints
// each command as it arrives with the milliseconds since the start, for
// SECONDS (default 60; at most an hour). A number written into DELAY_FILE
// becomes the reply delay from then on (the controller keeps its state).
#include "YaskawaSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [REPLY_DELAY_MS] [SECONDS]\n", argv[0]);
        return 2;
    }
    peers::YaskawaSimulator sim;
    sim.setAnswerAllVariables(true);
    sim.setIo(50066, 1);    // the home position is aligned
    sim.setIo(80020, 0x40); // no emergency stop
    sim.setMoveBusyReads(20);
    if (!sim.startServer(uint16_t(std::atoi(argv[1])))) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    std::printf("port %u\n", unsigned(sim.serverPort()));
    std::fflush(stdout);
    sim.setReplyDelay(argc >= 3 ? std::max(0, std::atoi(argv[2])) : 0);
    const int seconds = std::clamp(argc >= 4 ? std::atoi(argv[3]) : 60, 1, 3600);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    const std::string delayFile = argc >= 5 ? argv[4] : "";
    int delay = -1;
    size_t printed = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!delayFile.empty()) {
            int wanted = -1;
            if (std::ifstream file(delayFile); file >> wanted && wanted >= 0 && wanted != delay) {
                delay = wanted;
                sim.setReplyDelay(delay);
                std::printf("delay %d\n", delay);
            }
        }
        const auto commands = sim.commands();
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
        for (; printed < commands.size(); ++printed) {
            std::string text = commands[printed];
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            std::printf("%7ld %s\n", ms, text.c_str());
        }
        std::fflush(stdout);
    }
    sim.stop();
    return 0;
}
