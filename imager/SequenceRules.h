// The rules of a timed sequence recording, without windows: the spinners' steps and wraps, the checks and
// corrections at Start, what a capture tick does, and the names of the files of each snapshot.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

// Spinners: the new value is field - delta (the up arrow reports a negative delta), then wrapped.
struct S_DelayFields {
    int minutes = 0;
    int seconds = 10;
};
// Minutes wrap within 0..59; at 0 minutes the seconds become at least 6.
void SpinDelayMinutes(S_DelayFields& delay, int delta);
// Seconds: below one minute they stay within 6..59 (both ends go to 6); otherwise they wrap within 0..59.
void SpinDelaySeconds(S_DelayFields& delay, int delta);
int SpinPeriodHours(int hours, int delta);  // wraps within 0..99
int SpinPeriodMinSec(int value, int delta); // wraps within 0..59
int SpinImageLimit(int limit, int delta);   // wraps within 1..9999999

inline constexpr int kMinCaptureDelayMs = 6000;
inline constexpr int kMaxImageLimit = 9999999;

// Start's corrections of the delay, kept even when a later check refuses the start: a field outside 0..59
// (negative ones too) becomes 59, and a delay under 6 s becomes 6 s through the seconds. The delay in ms.
unsigned CorrectDelay(S_DelayFields& delay);
// An image limit below 1 would never let a run request again: it becomes 1. The limit.
int CorrectImageLimit(int& limit);
// The capture period in seconds as the fields give it (negative fields wrap to a period that never ends).
std::uint32_t PeriodSeconds(int hours, int minutes, int seconds);

// The settings Start checks, in order.
struct S_StartCheck {
    bool portChosen = false;
    bool saveImages = false;
    bool saveExcel = false;
    bool folderChosen = false;
    bool stopTimeOn = false;
    std::time_t stopTime = 0;
    std::time_t now = 0;
};
enum class eStartRefusal { None, NoPort, NoFolder, StopTimeReached };
eStartRefusal CheckStart(const S_StartCheck& check);

// What a capture tick sees; the first rule that applies decides.
struct S_TickState {
    bool limitOn = false;
    int limit = 10; // as the field reads, signed
    std::uint32_t imageCount = 0;
    bool startTimeOn = false;
    std::time_t startTime = 0;
    bool stopTimeOn = false;
    std::time_t stopTime = 0;
    bool periodOn = false;
    std::uint32_t period = 0;
    bool firstRequestPending = true;
    std::time_t runStart = 0; // the run's first request
    std::time_t now = 0;
};
enum class eTickAction { Nothing, Stop, Request };
eTickAction DecideTick(const S_TickState& s);

// "ddmmyy_HHMMSS" of a local time.
std::string SnapshotBaseName(const std::tm& local);
// The name itself when neither <name>.dez nor <name>.csv exists in the folder, else <name>_2, <name>_3, ...
// for both files: nothing recorded earlier is overwritten.
std::string UniqueSnapshotName(const std::filesystem::path& folder, const std::string& name);

// A field's text as a signed number: leading blanks, an optional '-', then digits and nothing else; any
// other text (or a number out of range) reads as 0.
int ReadSignedNumber(std::wstring_view text);
