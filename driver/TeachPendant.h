#pragma once
// The USB controller's teach pendant: the encoder of its display bytes, its
// modes (teach or auto, dead-man switch, home), the key handling that moves,
// teaches and homes the robot, and the displays other parts ask for. The
// texts come from section TPMessages of the language files.
//
// Calls arrive from the monitor thread and from the GUI thread. One lock
// serialises the key handling; the pendant's state has a lock of its own,
// which is released around every call into the driver, so a display asked
// for by a thread that holds the motion lock never waits for a move.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace driver {

class TPDisplay
{
public:
    virtual ~TPDisplay() = default;
    void Beep(int n);
    void ClearScreen();
    void GotoRowCol(uint8_t row, uint8_t col);
    void ClearToLineEnd();
    void ClearLine(uint8_t row);
    void WriteText(const std::string &text);
    void WriteLine(uint8_t row, const std::string &text);
    void WriteChar(int c);
    void SendDC2();
    void SendDC3();

protected:
    int beepCounter = 0;
};

class TPMain : public TPDisplay
{
public:
    TPMain();
    ~TPMain() override;

    void Init();
    void HandleKey(int key);
    void SetEmergencyDisplay(int on);
    void ShowError(int code);
    void ShowHomingState(uint8_t marker);
    void ShowMotionEnd(uint8_t group);
    void Stop();
    void AttachVector(char group, const char *name);
    void SetControlMaskShown(int mask);
    int GetControlMaskShown();
    int IsConnected() const { return currentKey.load() != 0; }
    int IsActive() const { return teachMode.load() == 1 && currentKey.load() != 0; }
    int IsTeachMode() const { return teachMode.load(); }

    // The description of a key or status byte (at most 80 characters).
    static std::string DescribeKey(uint8_t code);
    // The status line as it is sent (tests compare it byte for byte).
    std::string StatusLineForTest();
    int PendingCommand();
    int SelectedAxis();
    // Replaces a display text (tests use texts of their own).
    void SetTextForTest(const std::string &key, const std::string &text);

private:
    using Guard = std::unique_lock<std::mutex>;
    // Runs f with the state lock released: f calls into the driver.
    template <typename F>
    auto Outside(Guard &g, F f)
    {
        g.unlock();
        auto r = f();
        g.lock();
        return r;
    }

    void LoadTexts();
    const std::string &Text(const char *key);
    void ResetEntry();
    void SelectAxis(uint8_t axis);
    void UpdateGroup();
    void SetCoordMode(uint8_t mode);
    int CurrentSpeed() const;
    int IsUnchanged();
    int AxesMask() const;
    std::string StatusLine();
    void ShowStatus(int force);
    void ClearEntry();
    void SetAxisLayout(uint8_t robot, uint8_t last, uint8_t gripperAxis);
    const std::string &GroupVector() const { return selectedGroup == 0 ? vectorA : vectorB; }
    void HandleStatusByte(Guard &g, int key);
    void HandleKeyCode(Guard &g, int code, bool pressed, bool isNew);
    void NumberEntry(Guard &g, int digit);
    void Execute(Guard &g);
    void ClosingRefresh();

    std::mutex m_keyMutex;   // one key handling at a time
    std::mutex m_stateMutex; // the fields below

    int emergency = 0;
    int emergencyShown = 0;
    std::atomic<int> teachMode{0};
    int deadMan = 0;
    int inHome = 0;
    int previousKey = 0;
    std::atomic<int> currentKey{0};
    std::string vectorA, vectorB;

    int moveRunning = 0;
    std::map<std::string, std::string> texts;
    std::string entry;
    int pendingCommand = 0;
    int programNumber = -1;
    uint8_t selectedAxis = 0;
    uint8_t selectedGroup = 0;
    uint8_t coordMode = 0;
    uint8_t robotAxisCount = 0;
    uint8_t lastPeriphAxis = 0;
    uint8_t maxAxis = 0;
    uint8_t gripperValue = 0;
    char cartesianLetters[8] = {};
    int jointSpeed[3] = {};
    int linearSpeed = 0;
    int splineTarget = 0, splineVia = 0;
    uint8_t displayChanged = 0;
    int controlMaskShown = 0;
};

TPMain &TP();

// Substitutes the first "%d" of a language text with value; every other
// character, a stray '%' included, stays as it is.
std::string FormatWithNumber(const std::string &text, int value);

} // namespace driver
