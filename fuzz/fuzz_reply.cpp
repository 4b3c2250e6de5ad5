// Arbitrary bytes as what the imager sends, through the reply receiver of both the capture dialog and the
// Sequence page: polls of the sizes the first bytes choose, quiet polls in between, loading into a record
// that already holds a snapshot. A refused reply must leave that record as it was; a loaded one must be
// whole.
#include "SnapshotReply.h"
#include "dez.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "fuzz_reply: check failed: %s (line %d)\n", #cond, __LINE__);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

void Run(const S_ReplyRules& rules, const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const int chunk = 1 + (data[0] << 8 | data[1]) % kReplyReadSize; // bytes a poll brings
    data += 2;
    size -= 2;
    cReplyReceiver rx(rules);
    cDEZ record;
    bool loaded = false;
    for (std::size_t at = 0; at <= size;) {
        const int n = static_cast<int>(std::min<std::size_t>(chunk, size - at));
        eReplyEvent e = rx.Poll(data + at, n, &record);
        if (n == 0) break;
        at += static_cast<std::size_t>(n);
        FUZZ_CHECK(rx.GetCount() >= 0);
        FUZZ_CHECK(rx.GetProgressPos() >= 0 && rx.GetProgressPos() <= kReplyProgressRange);
        FUZZ_CHECK(!rx.GetPercentText().empty());
        // A quiet poll after each chunk whose last byte is odd.
        if (data[at - 1] & 1) {
            e = rx.Poll(nullptr, 0, &record);
            if (e == eReplyEvent::Loaded) loaded = true;
            if (e == eReplyEvent::Refused || e == eReplyEvent::Invalid)
                FUZZ_CHECK(loaded == record.m_bLoaded);
        }
    }
    if (rx.Poll(nullptr, 0, &record) == eReplyEvent::Loaded) loaded = true;
    if (loaded) {
        FUZZ_CHECK(record.m_bLoaded);
        FUZZ_CHECK(record.GetSmoothed() != nullptr);
        record.GetTemperatureAt(80, 60, 1.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run(kCaptureDialogRules, data, size);
    Run(kSequenceRules, data, size);
    return 0;
}
