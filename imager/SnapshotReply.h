// The one exchange with the imager: the snapshot request, and the reply collected poll by poll, framed,
// checked and turned into a snapshot record. The capture dialog and the Sequence page both receive
// through cReplyReceiver; where they differ, S_ReplyRules says so.
//
// Reply: a snapshot of E bytes (E = 1024 + the pixel, camera and spare block lengths at header offsets 70,
// 78 and 86), a big-endian checksum over it, two bytes nobody looks at; exactly E + 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cDEZ;

inline constexpr std::uint8_t kSnapshotRequest[5] = {0x3E, 0x47, 0x52, 0x3C, 0x00}; // ">GR<" and a NUL
inline constexpr int kReplyBufferSize = 100000;
inline constexpr int kReplyProgressRange = 40000; // a full snapshot is a little under this
inline constexpr int kReplyReadSize = 3000;       // bytes taken per poll
inline constexpr unsigned kReplyPollMs = 200;

// Shift register over polynomial 0x1021, message bits most significant first entering at bit 0, no zero
// bits appended, no final inversion. Count 0 returns init.
std::uint16_t CalcReplyChecksum(std::uint16_t init, const std::uint8_t* data, std::uint16_t count);

// How a receiver treats what arrives.
struct S_ReplyRules {
    // More bytes than the progress range drop the reply so far (the Sequence page: its replies never
    // need more).
    bool discardPastRange = false;
    // The percentage stops at 100.0%.
    bool capPercentage = false;
    // An invalid or unusable reply is dropped at once; otherwise it stays and is judged again (with the
    // same result) on every quiet poll.
    bool dropRejected = false;
};
inline constexpr S_ReplyRules kCaptureDialogRules{false, false, false};
inline constexpr S_ReplyRules kSequenceRules{true, true, true};

// What one poll came to.
enum class eReplyEvent {
    Quiet,     // nothing came and there is nothing to judge
    Data,      // bytes came (possibly dropping the reply so far: see Discarded)
    Discarded, // bytes came and took the reply past the range: dropped
    Invalid,   // a complete reply failed the framing or checksum test
    NoRecord,  // a valid reply but no record to load it into
    Refused,   // a valid reply whose snapshot the record cannot take; the record is unchanged
    Loaded,    // the reply is in the record
};

class cReplyReceiver {
public:
    explicit cReplyReceiver(const S_ReplyRules& rules);

    // Empties the buffer: count 0, length unknown.
    void Reset();

    // One poll: n bytes that came (n <= 0: a quiet poll). A complete reply is judged only on a quiet poll,
    // so the poll that brings the last bytes never judges. A valid reply is parsed and unpacked into a
    // scratch record first; target is replaced only when that succeeded.
    eReplyEvent Poll(const std::uint8_t* bytes, int n, cDEZ* target);

    // Stores what fits in the buffer; the count grows by n in any case, stopping at INT32_MAX.
    void AppendData(const std::uint8_t* bytes, int n);
    // E from the header, once the count passes 1024 (once per reply).
    void ParseReplyLength();
    bool IsComplete() const { return m_HeaderParsed && m_ReplyCount >= m_ExpectedLength + 4; }
    // Magic "DEZ", count exactly E + 4, E + 4 within the buffer, checksum.
    bool IsReplyValid() const;
    // Loads the snapshot of a valid reply: false (record untouched) when it cannot be parsed or unpacked.
    bool BuildSnapshot(cDEZ& target) const;

    std::int32_t GetCount() const { return m_ReplyCount; }
    std::int64_t GetExpectedLength() const { return m_ExpectedLength; } // -1 until known
    bool IsHeaderParsed() const { return m_HeaderParsed; }
    const std::uint8_t* GetBytes() const { return m_Reply; }
    // Progress bar position: the count within 0..kReplyProgressRange.
    int GetProgressPos() const;
    // "%2.1f%%" of 100 / (40000 / count), '.' whatever the locale.
    std::string GetPercentText() const;

private:
    S_ReplyRules m_Rules;
    std::uint8_t m_Reply[kReplyBufferSize];
    std::int32_t m_ReplyCount = 0;
    std::int64_t m_ExpectedLength = -1;
    bool m_HeaderParsed = false;
};

// "%2.1f%%" of a percentage, in the "C" locale.
std::string FormatPercent(double percent);
