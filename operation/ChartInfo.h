#pragma once
// One sample of one axis and the per-axis state of the axis charts.
#include <array>
#include <cstdint>
#include <vector>

#pragma pack(push, 4)
struct CChartInfo
{
    CChartInfo() = default;
    CChartInfo(double t, int32_t encoderCount, int32_t positionError, int32_t pwmValue,
               double spare)
        : time(t)
        , encoder(encoderCount)
        , pwm(pwmValue)
        , error(positionError)
        , reserved(spare)
    {}

    double time = 0;     // [s] since the first sample of the recording
    int32_t encoder = 0; // [encoder counts]
    int32_t pwm = 0;     // as drawn: clamped to the PWM range
    int32_t error = 0;   // [encoder counts]
    double reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(CChartInfo) == 28);

inline constexpr int kChartAxes = 8;
inline constexpr int kZoomLevels = 24;
// Live display: points held, most dropped in one scroll step, seconds shown.
inline constexpr int kLiveCapacity = 1000;
inline constexpr int kLiveDrop = 40;
inline constexpr int kLiveSpan = 50; // [s]
inline constexpr int kConstructedCapacity = 36000;

struct ZoomEntry
{
    int32_t first = 1; // [s], 1-based
    int32_t last = 1;  // [s]
};

// One point of the live display: X and the drawn Y of the three series.
struct LivePoint
{
    double x = 0;
    std::array<int32_t, 3> y{};
};

struct ChartCtrl
{
    int32_t showEncoder = 0;
    int32_t showError = 0;
    int32_t showPWM = 0;
    std::array<ZoomEntry, kZoomLevels> zoom{};
    int32_t zoomLevel = 0;
    int32_t windowWidth = 0;            // [s]
    int32_t capacity = kConstructedCapacity;
    int32_t dropCount = kLiveDrop;
    int32_t liveSpan = kLiveSpan;       // [s]
    int32_t displayedPoints = 0;
    int32_t recordedSeconds = 0;        // [s]
    int32_t doubleClick = 0;
    int32_t yMax = 0, yMin = 0;         // [encoder counts]
    int32_t errorMax = 0, errorMin = 0; // [encoder counts]
    int32_t pwmMax = 0, pwmMin = 0;
    struct Rect
    {
        int left = -1, top = -1, right = -1, bottom = -1;
    };
    Rect inverted;
    Rect plot;
    Rect drag;
    std::vector<CChartInfo> samples;
    std::vector<LivePoint> live; // the displayed points, oldest first

    bool shown() const { return showEncoder || showError || showPWM; }
    // The series bits of the project file and the history file.
    int flags() const { return (showEncoder ? 1 : 0) | (showError ? 2 : 0) | (showPWM ? 4 : 0); }
    void setFlags(int bits)
    {
        showEncoder = (bits & 1) ? 1 : 0;
        showError = (bits & 2) ? 1 : 0;
        showPWM = (bits & 4) ? 1 : 0;
    }
};

// The chart's drawn value of v on the encoder scale: v * yMax / range, the
// product taken wide so that a large error cannot overflow.
int32_t ScaleToChart(int32_t value, int32_t yMax, int32_t range);
// The PWM value clamped to the chart's PWM range.
int32_t ClampPwm(int32_t pwm, int32_t pwmMin, int32_t pwmMax);
