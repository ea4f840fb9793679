#pragma once
// Arm configuration bits of a pose: bit 0 elbow, bit 1 wrist, bit 2 side.
// Copies move only these three bits; other bits of the target word stay.
#include <cstdint>

struct JointVector;

struct ArmConfiguration
{
    static constexpr uint16_t kElbow = 1;
    static constexpr uint16_t kWrist = 2;
    static constexpr uint16_t kSide = 4;
    static constexpr uint16_t kMask = 7;

    uint16_t bits = 0;

    ArmConfiguration() = default;
    ArmConfiguration(const ArmConfiguration &o)
        : bits(o.bits & kMask)
    {}
    ArmConfiguration &operator=(const ArmConfiguration &o)
    {
        bits = uint16_t((bits & ~kMask) | (o.bits & kMask));
        return *this;
    }

    void Set(int elbow, int wrist, int side);
    void FromJoints(const JointVector &j);

    int Elbow() const { return (bits & kElbow) ? 1 : 0; }
    int Wrist() const { return (bits & kWrist) ? 1 : 0; }
    int Side() const { return (bits & kSide) ? 1 : 0; }
    void SetBit(uint16_t bit, bool on) { bits = uint16_t(on ? (bits | bit) : (bits & ~bit)); }
};

// The two configurations that the points code uses from load on.
extern const ArmConfiguration kElbowUpWristUp; // elbow 1, wrist 1, side 0
extern const ArmConfiguration kElbowDownSide;  // elbow 0, wrist 0, side 1
