/*
 * Turns setting fields and clock times into the decisions of a timed recording, keeping no state
 * between calls. CorrectDelay and CorrectImageLimit first make the fields usable, CheckStart can
 * then refuse the run, and DecideTick judges each later tick from a state its caller fills in.
 * SnapshotBaseName makes a name from a time, and UniqueSnapshotName, which alone looks at the
 * disk, numbers a name that is taken.
 */
#include "SequenceRules.h"

#include <system_error>

namespace {

// The link itself is examined, so a dangling one counts as taken. A lookup error counts as free,
// which lets the numbering loop end in a folder that cannot be read.
bool Exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// A field read outside 0..59, compared unsigned so that negative values are out too.
bool OutsideMinSec(int v) {
    return static_cast<unsigned>(v) > 59u;
}

} // namespace

void SpinDelayMinutes(S_DelayFields& delay, int delta) {
    int v = delay.minutes - delta;
    if (v < 0) v = 59;
    if (v > 59) v = 0;
    delay.minutes = v;
    // Stepping from 1 min 3 s down to 0 min gives 0 min 6 s, so the spinner cannot leave a delay
    // under the minimum.
    if (v == 0 && delay.seconds < 6) delay.seconds = 6;
}

void SpinDelaySeconds(S_DelayFields& delay, int delta) {
    int v = delay.seconds - delta;
    if (delay.minutes < 1) {
        if (v < 6 || v > 59) v = 6;
    } else {
        if (v < 0) v = 59;
        if (v > 59) v = 0;
    }
    delay.seconds = v;
}

int SpinPeriodHours(int hours, int delta) {
    const int v = hours - delta;
    return v < 0 ? 99 : v > 99 ? 0 : v;
}

int SpinPeriodMinSec(int value, int delta) {
    const int v = value - delta;
    return v < 0 ? 59 : v > 59 ? 0 : v;
}

int SpinImageLimit(int limit, int delta) {
    const long long v = static_cast<long long>(limit) - delta;
    return v < 1 ? kMaxImageLimit : v > kMaxImageLimit ? 1 : static_cast<int>(v);
}

unsigned CorrectDelay(S_DelayFields& delay) {
    if (OutsideMinSec(delay.minutes)) delay.minutes = 59;
    if (OutsideMinSec(delay.seconds)) delay.seconds = 59;
    // Both fields are within 0..59 here, so the result is 3599000 at most. Only minutes 0 can fall
    // under the minimum, which is why setting the seconds alone is enough.
    unsigned ms = static_cast<unsigned>(delay.minutes * 60 + delay.seconds) * 1000u;
    if (ms < kMinCaptureDelayMs) {
        delay.seconds = 6;
        ms = kMinCaptureDelayMs;
    }
    return ms;
}

int CorrectImageLimit(int& limit) {
    if (limit < 1) limit = 1;
    return limit;
}

std::uint32_t PeriodSeconds(int hours, int minutes, int seconds) {
    const long long total =
        static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60 + seconds;
    return static_cast<std::uint32_t>(total);
}

eStartRefusal CheckStart(const S_StartCheck& c) {
    if (!c.portChosen) return eStartRefusal::NoPort;
    if (c.saveImages && !c.folderChosen) return eStartRefusal::NoFolder;
    if (c.saveExcel && !c.folderChosen) return eStartRefusal::NoFolder;
    if (c.stopTimeOn && c.now >= c.stopTime) return eStartRefusal::StopTimeReached;
    return eStartRefusal::None;
}

eTickAction DecideTick(const S_TickState& s) {
    // The limit comes first, so a run that has reached it answers Nothing even past its stop time.
    // The cast relies on a limit of at least 1.
    if (s.limitOn && s.imageCount >= static_cast<std::uint32_t>(s.limit)) return eTickAction::Nothing;
    if (s.startTimeOn && s.now < s.startTime) return eTickAction::Nothing;
    if (s.stopTimeOn && s.now >= s.stopTime) return eTickAction::Stop;
    // runStart means nothing before the first request, so the period is not measured until then.
    if (s.periodOn && s.period > 0 && !s.firstRequestPending) {
        const double elapsed = std::difftime(s.now, s.runStart);
        if (elapsed >= static_cast<double>(s.period)) return eTickAction::Stop;
    }
    return eTickAction::Request;
}

std::string SnapshotBaseName(const std::tm& local) {
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%d%m%y_%H%M%S", &local);
    return std::string(buf, n);
}

std::string UniqueSnapshotName(const std::filesystem::path& folder, const std::string& name) {
    std::string candidate = name;
    for (int k = 2; Exists(folder / (candidate + ".dez")) || Exists(folder / (candidate + ".csv")); ++k)
        candidate = name + "_" + std::to_string(k);
    return candidate;
}

int ReadSignedNumber(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    const bool negative = i < text.size() && text[i] == L'-';
    if (negative) ++i;
    if (i == text.size()) return 0;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        v = v * 10 + (text[i] - L'0');
        // Tested after every digit, so v cannot overflow. The sign is applied later, so
        // -2147483648 reads as 0 too.
        if (v > 2147483647LL) return 0;
    }
    return static_cast<int>(negative ? -v : v);
}
