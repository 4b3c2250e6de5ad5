// The reply receiver both receivers share: checksum, framing, judging on a quiet poll, loading through a
// scratch record, and the rules in which the capture dialog and the Sequence page differ.
#include "SnapshotReply.h"
#include "dez.h"
#include "reply_fixture.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

using namespace replytest;

namespace {

std::uint16_t Sum(const std::string& text, std::uint16_t init = 0) {
    return CalcReplyChecksum(init, reinterpret_cast<const std::uint8_t*>(text.data()),
                             static_cast<std::uint16_t>(text.size()));
}

// Feeds the bytes as the port delivers them (3000 a poll): every such poll reports data and none judges.
void Feed(cReplyReceiver& rx, const Bytes& bytes, cDEZ* target) {
    for (std::size_t at = 0; at < bytes.size(); at += kReplyReadSize) {
        const int n = static_cast<int>(std::min<std::size_t>(kReplyReadSize, bytes.size() - at));
        const eReplyEvent e = rx.Poll(bytes.data() + at, n, target);
        ASSERT_TRUE(e == eReplyEvent::Data || e == eReplyEvent::Discarded);
    }
}

// A record holding a snapshot of its own (raw values from 5000), to see whether a reply replaced it.
void LoadPrevious(cDEZ& record) {
    cReplyReceiver rx(kCaptureDialogRules);
    S_Snapshot s;
    s.rawBase = 5000;
    Feed(rx, Frame(MakeSnapshot(s)), nullptr);
    ASSERT_EQ(rx.Poll(nullptr, 0, &record), eReplyEvent::Loaded);
}

int RawAt(const cDEZ& record, int x, int y) {
    return record.m_pRaw ? record.m_pRaw[y * kDezWidth + x] : INT_MIN;
}

TEST(ReplyChecksum, MatchesTheWorkedValues) {
    EXPECT_EQ(Sum("abc"), 0x1EE4);
    EXPECT_EQ(Sum("123456789"), 0xBEEF); // not XMODEM's 0x31C3
    EXPECT_EQ(Sum("A"), 0x0041);
    EXPECT_EQ(Sum(std::string("\x01\x02", 2)), 0x0102);
    EXPECT_EQ(Sum("DEZ"), 0x4D1A);
    EXPECT_EQ(Sum(std::string(500, '\0')), 0x0000);
    EXPECT_EQ(Sum("", 0xABCD), 0xABCD);
}

TEST(ReplyChecksum, SnapshotsOf64KOrMoreAreCoveredOnlyByTheirLow16BitCount) {
    // E = 65536: the count is 0, so the field must be 0 whatever the data.
    S_Snapshot s;
    s.spareLength = 65536 - 1024 - 256 - 38400;
    Bytes reply = Frame(MakeSnapshot(s));
    ASSERT_EQ(reply.size(), 65540u);
    EXPECT_EQ(reply[65536], 0);
    EXPECT_EQ(reply[65537], 0);
    cReplyReceiver rx(kCaptureDialogRules);
    cDEZ record;
    Feed(rx, reply, &record);
    EXPECT_EQ(rx.Poll(nullptr, 0, &record), eReplyEvent::Loaded);

    // E = 70000: only the first 4464 bytes count.
    s.spareLength = 70000 - 1024 - 256 - 38400;
    const Bytes base = Frame(MakeSnapshot(s));
    for (const auto& [at, valid] : {std::pair{5000u, true}, std::pair{4463u, false}}) {
        Bytes spoilt = base;
        spoilt[at] ^= 0x40;
        cReplyReceiver r2(kCaptureDialogRules);
        Feed(r2, spoilt, nullptr);
        EXPECT_EQ(r2.IsReplyValid(), valid) << at;
    }
}

// One row per reply; what each receiver reports on the first quiet poll after the last byte.
struct S_FramingCase {
    const char* name;
    Bytes reply;
    eReplyEvent dialog;
    eReplyEvent sequence;
};

std::vector<S_FramingCase> FramingCases() {
    using E = eReplyEvent;
    const Bytes good = Frame(MakeSnapshot());
    std::vector<S_FramingCase> cases;
    cases.push_back({"exact, E = 39680", good, E::Loaded, E::Loaded});

    Bytes extra = good;
    extra.push_back(0);
    cases.push_back({"one extra byte", extra, E::Invalid, E::Invalid});

    Bytes magic = good;
    magic[0] = 'V';
    cases.push_back({"wrong magic", magic, E::Invalid, E::Invalid});

    Bytes checksum = good;
    checksum[39680] ^= 0x01;
    cases.push_back({"bad checksum", checksum, E::Invalid, E::Invalid});

    S_Snapshot big;
    big.spareLength = 100001 - 4 - 1024 - 256 - 38400;
    cases.push_back({"E + 4 = 100001", Frame(MakeSnapshot(big)), E::Invalid, E::Quiet});
    big.spareLength = 60000 - 4 - 1024 - 256 - 38400;
    cases.push_back({"E + 4 = 60000", Frame(MakeSnapshot(big)), E::Loaded, E::Quiet});

    cases.push_back(
        {"1024 bytes, then silence", Bytes(good.begin(), good.begin() + 1024), E::Quiet, E::Quiet});

    S_Snapshot old;
    old.format = 0;
    old.version = 1;
    cases.push_back({"format 0, version 1", Frame(MakeSnapshot(old)), E::Refused, E::Refused});

    S_Snapshot empty;
    empty.pixelLength = 0;
    empty.cameraLength = 0;
    cases.push_back({"pixel length 0 (E = 1024)", Frame(MakeSnapshot(empty)), E::Refused, E::Refused});

    const auto crafted = [&](std::size_t at, std::uint32_t value) {
        Bytes r = good;
        PutBE(r, at, value, 4);
        Reframe(r);
        return r;
    };
    cases.push_back({"pixel block past E", crafted(66, 39680 - 100), E::Refused, E::Refused});
    cases.push_back({"negative pixel offset", crafted(66, 0x80000000u), E::Refused, E::Refused});
    cases.push_back({"camera block past E", crafted(74, 39600), E::Refused, E::Refused});

    // 32-bit sums would wrap to E = 39680 and pass the framing with a 2 GB camera block.
    Bytes wrapped = crafted(78, 256 + 0x80000000u);
    PutBE(wrapped, 86, 0x80000000u, 4);
    Reframe(wrapped);
    cases.push_back({"lengths that wrap 32 bits", wrapped, E::Quiet, E::Quiet});

    S_Snapshot longPixels;
    longPixels.pixelLength = 40000; // one frame is decoded, the rest ignored
    cases.push_back({"pixel length 40000", Frame(MakeSnapshot(longPixels)), E::Loaded, E::Quiet});
    return cases;
}

TEST(ReplyReceiver, FramingTableForBothReceivers) {
    cDEZ reference;
    LoadPrevious(reference);
    const int previousRaw = RawAt(reference, 10, 10);
    const int newRaw = previousRaw - 3000; // the test replies' raw values start 3000 lower
    for (const S_FramingCase& c : FramingCases()) {
        for (const bool sequence : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sequence ? " (sequence page)" : " (capture dialog)"));
            const eReplyEvent want = sequence ? c.sequence : c.dialog;
            cReplyReceiver rx(sequence ? kSequenceRules : kCaptureDialogRules);
            cDEZ record;
            LoadPrevious(record);
            Feed(rx, c.reply, &record);
            EXPECT_EQ(rx.Poll(nullptr, 0, &record), want);
            if (want == eReplyEvent::Loaded) {
                EXPECT_TRUE(record.m_bLoaded);
                EXPECT_NE(record.GetSmoothed(), nullptr);
                EXPECT_EQ(RawAt(record, 10, 10), newRaw);
                continue;
            }
            // Anything else leaves the previous snapshot as it was.
            EXPECT_TRUE(record.m_bLoaded);
            EXPECT_EQ(RawAt(record, 10, 10), previousRaw);
            // The dialog keeps a rejected reply and judges it again the same way; the page drops it.
            const bool rejected = want == eReplyEvent::Invalid || want == eReplyEvent::Refused;
            const eReplyEvent again = sequence && rejected ? eReplyEvent::Quiet : want;
            EXPECT_EQ(rx.Poll(nullptr, 0, &record), again);
            if (rejected) {
                EXPECT_EQ(rx.GetCount() == 0, sequence);
            }
        }
    }
}

TEST(ReplyReceiver, JudgesOnlyOnTheFirstQuietPoll) {
    const Bytes reply = Frame(MakeSnapshot());
    cReplyReceiver rx(kCaptureDialogRules);
    cDEZ record;
    // The whole reply in one poll: that poll only collects.
    EXPECT_EQ(rx.Poll(reply.data(), static_cast<int>(reply.size()), &record), eReplyEvent::Data);
    EXPECT_EQ(rx.GetExpectedLength(), 39680);
    EXPECT_FALSE(record.m_bLoaded);
    EXPECT_EQ(rx.Poll(nullptr, 0, &record), eReplyEvent::Loaded);

    // A quiet poll before the reply is complete judges nothing.
    cReplyReceiver partial(kCaptureDialogRules);
    Feed(partial, Bytes(reply.begin(), reply.end() - 1), &record);
    EXPECT_EQ(partial.Poll(nullptr, 0, &record), eReplyEvent::Quiet);
    EXPECT_EQ(partial.Poll(&reply.back(), 1, &record), eReplyEvent::Data);
    EXPECT_EQ(partial.Poll(nullptr, 0, &record), eReplyEvent::Loaded);
}

TEST(ReplyReceiver, ExpectedLengthIsTakenOnceAfter1024Bytes) {
    Bytes reply = Frame(MakeSnapshot());
    cReplyReceiver rx(kCaptureDialogRules);
    rx.Poll(reply.data(), 1024, nullptr);
    EXPECT_FALSE(rx.IsHeaderParsed());
    EXPECT_EQ(rx.GetExpectedLength(), -1);
    rx.Poll(reply.data() + 1024, 1, nullptr);
    EXPECT_EQ(rx.GetExpectedLength(), 39680);
    // Later bytes never move it, even bytes that land in the header again after the buffer is full.
    PutBE(reply, 70, 1, 4);
    rx.Poll(reply.data(), 200, nullptr);
    EXPECT_EQ(rx.GetExpectedLength(), 39680);
}

TEST(ReplyReceiver, NoRecordIsReportedAndTheReplyKept) {
    const Bytes reply = Frame(MakeSnapshot());
    for (const S_ReplyRules& rules : {kCaptureDialogRules, kSequenceRules}) {
        cReplyReceiver rx(rules);
        Feed(rx, reply, nullptr);
        EXPECT_EQ(rx.Poll(nullptr, 0, nullptr), eReplyEvent::NoRecord);
        EXPECT_EQ(rx.GetCount(), static_cast<int>(reply.size()));
    }
}

TEST(ReplyReceiver, CountSaturatesAndBytesPastTheBufferAreDropped) {
    cReplyReceiver rx(kCaptureDialogRules);
    const Bytes chunk(kReplyReadSize, 0x44);
    // Far more than 2^31 bytes in 3000-byte polls.
    for (long long sent = 0; sent < (1LL << 31) + 3LL * kReplyReadSize; sent += kReplyReadSize)
        rx.AppendData(chunk.data(), kReplyReadSize);
    EXPECT_EQ(rx.GetCount(), INT32_MAX);
    EXPECT_EQ(rx.GetProgressPos(), kReplyProgressRange);
    rx.ParseReplyLength();
    EXPECT_EQ(rx.GetExpectedLength(), 1024 + 3 * 0x44444444LL);
    EXPECT_EQ(rx.Poll(nullptr, 0, nullptr), eReplyEvent::Quiet); // E + 4 is beyond even a saturated count
}

TEST(ReplyReceiver, PercentageAndProgressFollowTheCount) {
    struct Row {
        int count;
        const char* dialog;
        const char* sequence;
        int progress;
    };
    const Row rows[] = {
        {0, "0.0%", "0.0%", 0},
        {1, "0.0%", "0.0%", 1},
        {400, "1.0%", "1.0%", 400},
        {39999, "100.0%", "100.0%", 39999},
        {40000, "100.0%", "100.0%", 40000},
        {41000, "102.5%", "0.0%", 40000}, // the page dropped that reply
    };
    vaztest::cDecimalCommaLocale comma; // the decimal point stays a point
    const Bytes bytes(41000, 0x20);
    for (const Row& r : rows) {
        cReplyReceiver dialog(kCaptureDialogRules), page(kSequenceRules);
        if (r.count) {
            dialog.Poll(bytes.data(), r.count, nullptr);
            page.Poll(bytes.data(), r.count, nullptr);
        }
        EXPECT_EQ(dialog.GetPercentText(), r.dialog) << r.count;
        EXPECT_EQ(page.GetPercentText(), r.sequence) << r.count;
        EXPECT_EQ(dialog.GetProgressPos(), r.progress) << r.count;
    }
    EXPECT_EQ(FormatPercent(5.25), "5.2%"); // the double nearest 5.25 is a tie: to even, as printf
    EXPECT_EQ(FormatPercent(0.05), "0.1%");
}

} // namespace
