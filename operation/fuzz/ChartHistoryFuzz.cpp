// Reads arbitrary bytes as a chart history file. A file that is accepted
// must give eight equally long sample lists, and writing its samples back
// and reading them again must give the same numbers.
#include "operation/ChartsHistory.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    charts::HistoryData read;
    const charts::HistoryReadReport report = charts::ParseHistory(text, read);
    if (report.result != charts::HistoryReadResult::Ok)
        return 0;
    const size_t n = read.samples[0].size();
    for (const auto &axis : read.samples)
        if (axis.size() != n)
            std::abort();
    std::string again = charts::HistoryHeader(read.flags);
    for (size_t k = 0; k < n; ++k) {
        charts::TickValues values;
        for (int axis = 0; axis < kChartAxes; ++axis) {
            values.encoders[axis] = read.samples[axis][k].encoder;
            values.errors[axis] = read.samples[axis][k].error;
            values.pwm[axis] = read.samples[axis][k].pwm;
        }
        again += charts::HistorySampleLine(read.samples[0][k].time, values);
    }
    charts::HistoryData back;
    if (charts::ParseHistory(again, back).result != charts::HistoryReadResult::Ok)
        std::abort();
    for (int axis = 0; axis < kChartAxes; ++axis) {
        if (back.samples[axis].size() != n)
            std::abort();
        for (size_t k = 0; k < n; ++k) {
            const CChartInfo &a = read.samples[axis][k];
            const CChartInfo &b = back.samples[axis][k];
            if (a.encoder != b.encoder || a.error != b.error || a.pwm != b.pwm)
                std::abort();
        }
    }
    return 0;
}
