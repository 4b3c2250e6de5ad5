// Rules of the timed recording without windows: spinners, Start's checks and corrections, the capture
// tick's decisions with a fixed clock, and the names of the recorded files.
#include "SequenceRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A delta of -1 raises a field and +1 lowers it, so 5 hours with -1 gives 6. Past either end the
// value wraps: hours run 0 to 99, minutes and seconds 0 to 59, and the image limit 1 to 9999999,
// so stepping down from 1 lands on the maximum and not on 0.
TEST(SequenceRules, SpinnersStepAndWrap) {
    struct Row {
        const char* what;
        int from, delta, want;
        int (*spin)(int, int);
    };
    const Row rows[] = {
        {"hours up", 5, -1, 6, SpinPeriodHours},          {"hours 99 up", 99, -1, 0, SpinPeriodHours},
        {"hours 0 down", 0, 1, 99, SpinPeriodHours},      {"minutes 59 up", 59, -1, 0, SpinPeriodMinSec},
        {"seconds 0 down", 0, 1, 59, SpinPeriodMinSec},   {"limit 1 down", 1, 1, 9999999, SpinImageLimit},
        {"limit max up", 9999999, -1, 1, SpinImageLimit}, {"limit up", 10, -1, 11, SpinImageLimit},
    };
    for (const Row& r : rows) EXPECT_EQ(r.spin(r.from, r.delta), r.want) << r.what;

    struct DelayRow {
        const char* what;
        S_DelayFields from;
        bool minutesSpinner;
        int delta;
        S_DelayFields want;
    };
    // With minutes at 0 the seconds may not fall below 6: down from 6 stays, and up from 59 goes
    // to 6 where a plain wrap would give 0. From one minute on, seconds wrap over 0 to 59. The
    // minutes spinner can therefore change both fields, as {1, 3} down to {0, 6} shows, which is
    // why both are compared.
    const DelayRow delays[] = {
        {"minutes 1 -> 0 lifts seconds 3 to 6", {1, 3}, true, 1, {0, 6}},
        {"minutes 0 down wraps to 59", {0, 10}, true, 1, {59, 10}},
        {"minutes 59 up wraps to 0", {59, 30}, true, -1, {0, 30}},
        {"seconds under a minute stop at 6", {0, 6}, false, 1, {0, 6}},
        {"seconds under a minute: 59 up gives 6", {0, 59}, false, -1, {0, 6}},
        {"seconds with minutes wrap 0 -> 59", {2, 0}, false, 1, {2, 59}},
        {"seconds with minutes wrap 59 -> 0", {2, 59}, false, -1, {2, 0}},
    };
    for (const DelayRow& d : delays) {
        S_DelayFields f = d.from;
        if (d.minutesSpinner)
            SpinDelayMinutes(f, d.delta);
        else
            SpinDelaySeconds(f, d.delta);
        EXPECT_EQ(f.minutes, d.want.minutes) << d.what;
        EXPECT_EQ(f.seconds, d.want.seconds) << d.what;
    }
}

TEST(SequenceRules, StartCorrectsDelayAndLimitAndChecksInOrder) {
    struct Row {
        S_DelayFields from;
        S_DelayFields want;
        unsigned ms;
    };
    // A field outside 0 to 59 becomes 59 on either side, so -5 minutes turns into 59, or 59 * 60 *
    // 1000 = 3540000 ms. The floor of 6 seconds applies only while minutes are 0; {1, 0} stays as
    // it is.
    const Row rows[] = {{{0, 3}, {0, 6}, 6000},      {{0, 75}, {0, 59}, 59000}, {{0, -1}, {0, 59}, 59000},
                        {{-5, 0}, {59, 0}, 3540000}, {{1, 0}, {1, 0}, 60000},   {{0, 0}, {0, 6}, 6000}};
    for (const Row& r : rows) {
        S_DelayFields f = r.from;
        EXPECT_EQ(CorrectDelay(f), r.ms);
        EXPECT_EQ(f.minutes, r.want.minutes);
        EXPECT_EQ(f.seconds, r.want.seconds);
    }
    // The first element has to spell out std::pair, since the bare braces after it take their type
    // from it.
    for (const auto& [in, out] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {42, 42}}) {
        int limit = in;
        EXPECT_EQ(CorrectImageLimit(limit), out);
        EXPECT_EQ(limit, out);
    }
    EXPECT_EQ(PeriodSeconds(1, 2, 3), 3723u);
    // The result is unsigned: -60 seconds wraps to 4294967296 - 60, a period of about 136 years.
    EXPECT_EQ(PeriodSeconds(0, -1, 0), 4294967236u); // a negative field never ends a run

    // Every reason to refuse holds at first, bar the port and folder flags that are set later;
    // lifting them one by one shows the order of the checks. A stop time equal to now already
    // counts as reached, and one second later is accepted.
    S_StartCheck c;
    c.now = 1000;
    c.stopTimeOn = true;
    c.stopTime = 1000;
    c.saveExcel = true;
    EXPECT_EQ(CheckStart(c), eStartRefusal::NoPort);
    c.portChosen = true;
    EXPECT_EQ(CheckStart(c), eStartRefusal::NoFolder);
    c.folderChosen = true;
    EXPECT_EQ(CheckStart(c), eStartRefusal::StopTimeReached);
    c.stopTime = 1001;
    EXPECT_EQ(CheckStart(c), eStartRefusal::None);
}

// Leading blanks are skipped, but text that is not a number as a whole reads as 0 and not as its
// leading digits: "1a" gives 0, not 1. A value too large for int also gives 0 and is not clamped.
TEST(SequenceRules, FieldsReadAsSignedNumbers) {
    const std::pair<const wchar_t*, int> rows[] = {{L"12", 12}, {L"  7", 7},        {L"-1", -1},
                                                   {L"", 0},    {L"-", 0},          {L"1a", 0},
                                                   {L"x", 0},   {L"99999999999", 0}};
    for (const auto& [text, want] : rows) EXPECT_EQ(ReadSignedNumber(text), want) << text;
}

TEST(SequenceRules, CaptureTickDecidesByTheFirstRuleThatApplies) {
    using A = eTickAction;
    // The run began 60 seconds before now, so a period of 60 is just over and one of 61 is not.
    S_TickState base;
    base.now = 10000;
    base.runStart = 10000 - 60;
    base.firstRequestPending = false;
    struct Row {
        const char* what;
        void (*change)(S_TickState&);
        A want;
    };
    const Row rows[] = {
        {"plain", [](S_TickState&) {}, A::Request},
        {"limit reached", [](S_TickState& s) { s.limitOn = true, s.limit = 3, s.imageCount = 3; },
         A::Nothing},
        {"limit not reached", [](S_TickState& s) { s.limitOn = true, s.limit = 3, s.imageCount = 2; },
         A::Request},
        {"start time ahead", [](S_TickState& s) { s.startTimeOn = true, s.startTime = s.now + 1; },
         A::Nothing},
        {"start time now", [](S_TickState& s) { s.startTimeOn = true, s.startTime = s.now; }, A::Request},
        {"limit before stop time",
         [](S_TickState& s) {
             // A stop time of 0 is long past and would give Stop by itself; the reached limit is
             // tested earlier and gives Nothing.
             s.limitOn = true, s.limit = 1, s.imageCount = 1, s.stopTimeOn = true, s.stopTime = 0;
         },
         A::Nothing},
        {"stop time reached", [](S_TickState& s) { s.stopTimeOn = true, s.stopTime = s.now; }, A::Stop},
        {"period over", [](S_TickState& s) { s.periodOn = true, s.period = 60; }, A::Stop},
        {"period not over", [](S_TickState& s) { s.periodOn = true, s.period = 61; }, A::Request},
        {"period 0 never ends", [](S_TickState& s) { s.periodOn = true, s.period = 0; }, A::Request},
        {"period before the first request",
         [](S_TickState& s) { s.periodOn = true, s.period = 1, s.firstRequestPending = true; }, A::Request},
    };
    for (const Row& r : rows) {
        // Each row changes a fresh copy, so no setting leaks into the next row.
        S_TickState s = base;
        r.change(s);
        EXPECT_EQ(DecideTick(s), r.want) << r.what;
    }
}

TEST(SequenceRules, FileNamesFollowTheTimeAndNeverOverwrite) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and shows as 03 in the day,
    // month, year order of the name.
    t.tm_year = 2009 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9;
    EXPECT_EQ(SnapshotBaseName(t), "050309_140709");

    // The process id keeps test processes running side by side out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vaz_seq_names_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_EQ(UniqueSnapshotName(dir, "050309_140709"), "050309_140709");
    std::ofstream(dir / "050309_140709.csv") << "x";
    EXPECT_EQ(UniqueSnapshotName(dir, "050309_140709"), "050309_140709_2"); // either file taken moves both
    std::ofstream(dir / "050309_140709_2.dez") << "x";
    // The .csv blocks the plain name and the .dez blocks _2, so the search moves on to _3.
    EXPECT_EQ(UniqueSnapshotName(dir, "050309_140709"), "050309_140709_3");
    fs::remove_all(dir);
}

} // namespace
