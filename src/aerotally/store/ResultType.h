#pragma once
// The state of a result as the database stores it (resLiveType, resRealType, resFlags) and a
// track version keeps it (verType, verFlags). Below the track store so that the store can pass
// it to its version records without knowing the result table.

// Result types, in an order that carries meaning: flown above kDNF, at the end of the speed
// section above kSTPG, in goal at kGOAL. Unscoped: the stored columns are ints that are
// compared with these in many places and in SQL.
enum ResultType : int {
    kNYP = 0,
    kABS = 1,
    kDNF = 2,
    kMIN = 3,
    kLO = 4,
    kSTOP = 5,
    kSTPE = 6,
    kSTPG = 7,
    kMISS = 8,
    kGOAL = 9,
};

// The low four bits of a stored type column hold the type.
constexpr int kResultTypeBits = 0xF;

// The type a stored type column holds.
constexpr ResultType ResultTypeOf(int stored)
{
    return static_cast<ResultType>(stored & kResultTypeBits);
}

// Bits of resFlags (and of a track version's verFlags).
namespace ResultFlag {
constexpr int kBadGRecord = 0x1;
constexpr int kAirspace = 0x2;
constexpr int kAverage = 0x4;  // landed to assist: average points
constexpr int kReserve = 0x8;
constexpr int kNoLanding = 0x10;
constexpr int kExcluded = 0x20;
constexpr int kManualType = 0x40;
constexpr int kIgnoreReserve = 0x80;
constexpr int kLiveReserve = 0x100;
constexpr int kLiveFlying = 0x200;
constexpr int kLiveNotClean = 0x400;
constexpr int kIgnoreAnomalies = 0x800;
constexpr int kNotReturned = 0x2000;  // the scorer answered that the pilot has not returned to base
constexpr int kLiveReset = 0x4000;
constexpr int kAdjusted = 0x8000;
constexpr int kIncident = 0x10000;
constexpr int kReminder = 0x20000;
constexpr int kGotTracker = 0x40000;
constexpr int kLanded = 0x80000;
constexpr int kLiveLanded = 0x100000;
// The leading coefficient is an FS file's, kept until the track is verified here.
constexpr int kFsLeadCoeff = 0x200000;

// Bits that say a dependent row exists (adjustment, incident, reminder) and the average-points
// bit that goes with an adjustment: no update of the result's state may drop them, since the
// rows stay and their penalties, bonuses and reminders must keep applying.
constexpr int kRowBits = kAverage | kAdjusted | kIncident | kReminder;
// The scorer's answers that no verification computes: a verification of the flight must not
// drop them.
constexpr int kScorerBits = kNotReturned;

// What a real update keeps; it recomputes 1, 2, 8, 16 and 0x80000, and its own leading
// coefficient replaces an FS file's.
constexpr int kRealKeep = 0x59fe4 | kRowBits | kScorerBits;
// What a live update keeps; it recomputes 0x100, 0x200, 0x400 and 0x100000.
constexpr int kLiveKeep = 0x588ff | kRowBits | kScorerBits | kFsLeadCoeff;
// What setting a type by hand keeps; it sets kManualType for any type but NYP.
constexpr int kResetKeep = 0x41f20 | kRowBits | kFsLeadCoeff;
}  // namespace ResultFlag

// A result's real state as a track version keeps it: the type and its ResultFlag bits.
struct ResultState {
    ResultType type = kNYP;
    int flags = 0;  // ResultFlag bits
};
