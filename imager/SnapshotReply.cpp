/*
 * Collects a reply in a fixed buffer and turns it into a snapshot record once the line falls
 * quiet. Poll drives everything: arriving bytes go through AppendData, and the header yields the
 * expected length as soon as it is in. A later poll without bytes checks the framing and checksum,
 * then has BuildSnapshot fill the record. The count, the expected length and the parsed flag
 * describe one reply and are cleared together by Reset.
 */
#include "SnapshotReply.h"

#include "dez.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

constexpr int kLengthOffsets[3] = {70, 78, 86}; // pixel, camera, spare block lengths

std::uint32_t GetBE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

} // namespace

std::uint16_t CalcReplyChecksum(std::uint16_t init, const std::uint8_t* data, std::uint16_t count) {
    if (count == 0) return init;
    std::uint32_t reg = init;
    for (std::uint16_t n = 0; n < count; ++n) {
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit must be read before the shift pushes it out. From init 0 the first two
            // bytes merely fill the register: 0x41, 0x42 give 0x4142, and the polynomial can act
            // from the third byte on.
            const bool top = (reg & 0x8000u) != 0;
            reg = ((reg << 1) & 0xFFFFu) | ((data[n] >> bit) & 1u);
            if (top) reg ^= 0x1021u;
        }
    }
    return static_cast<std::uint16_t>(reg);
}

std::string FormatPercent(double percent) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, percent, std::chars_format::fixed, 1);
    std::string text(buf, r.ptr);
    if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
    return text + '%';
}

cReplyReceiver::cReplyReceiver(const S_ReplyRules& rules) : m_Rules(rules) {
    Reset();
}

void cReplyReceiver::Reset() {
    std::memset(m_Reply, 0, sizeof m_Reply);
    m_ReplyCount = 0;
    m_ExpectedLength = -1;
    m_HeaderParsed = false;
}

void cReplyReceiver::AppendData(const std::uint8_t* bytes, int n) {
    if (n <= 0 || !bytes) return;
    const std::int64_t at = m_ReplyCount;
    // Bytes beyond the buffer are dropped but still counted, so an oversized reply cannot pass for
    // a shorter one. At count 99000, 3000 new bytes store 1000 and make the count 102000.
    if (at < kReplyBufferSize) {
        const std::int64_t room = kReplyBufferSize - at;
        std::memcpy(m_Reply + at, bytes, static_cast<std::size_t>(std::min<std::int64_t>(room, n)));
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    m_ReplyCount = static_cast<std::int32_t>(std::min<std::int64_t>(at + n, kMax));
}

void cReplyReceiver::ParseReplyLength() {
    // 64 bits: lengths near 4 GB must not wrap to a small, plausible total.
    std::int64_t e = kDezHeaderSize;
    // Needs the whole header in the buffer. Block lengths 100, 20 and 0 give 1144, and the reply
    // is then complete at 1148 bytes.
    for (int off : kLengthOffsets) e += GetBE32(m_Reply + off);
    m_ExpectedLength = e;
    m_HeaderParsed = true;
}

bool cReplyReceiver::IsReplyValid() const {
    if (!m_HeaderParsed) return false;
    if (std::memcmp(m_Reply, "DEZ", 3) != 0) return false;
    const std::int64_t total = m_ExpectedLength + 4;
    if (m_ReplyCount != total) return false;
    // This must precede the checksum read below, which indexes the buffer at the expected length.
    if (total > kReplyBufferSize) return false;
    const std::size_t e = static_cast<std::size_t>(m_ExpectedLength);
    const std::uint16_t field = static_cast<std::uint16_t>(m_Reply[e] << 8 | m_Reply[e + 1]);
    // The count is E's low 16 bits: a snapshot of 65536 bytes or more is covered only in part.
    return field == CalcReplyChecksum(0, m_Reply, static_cast<std::uint16_t>(e & 0xFFFFu));
}

bool cReplyReceiver::BuildSnapshot(cDEZ& target) const {
    // Checks only the length, not the checksum; Poll calls IsReplyValid first.
    if (!m_HeaderParsed || m_ExpectedLength + 4 > kReplyBufferSize) return false;
    const std::size_t e = static_cast<std::size_t>(m_ExpectedLength);
    // The scratch record shows whether the reply makes a whole snapshot before the target is touched;
    // the parse is deterministic, so the target then takes it the same way.
    cDEZ scratch;
    if (!scratch.ParseHeader(m_Reply, e) || !scratch.UnpackPixels(kDezWidth, kDezHeight)) return false;
    target.Reset();
    if (!target.ParseHeader(m_Reply, e) || !target.UnpackPixels(kDezWidth, kDezHeight)) return false;
    target.SetDefaultIsotherms(false);
    return true;
}

int cReplyReceiver::GetProgressPos() const {
    return static_cast<int>(std::clamp<std::int32_t>(m_ReplyCount, 0, kReplyProgressRange));
}

std::string cReplyReceiver::GetPercentText() const {
    // Kept as the imager's software computes it; count / 400 can differ in the last bit.
    double percent = 100.0 / (static_cast<double>(kReplyProgressRange) / m_ReplyCount);
    if (m_Rules.capPercentage) percent = std::min(100.0, percent);
    return FormatPercent(percent);
}

eReplyEvent cReplyReceiver::Poll(const std::uint8_t* bytes, int n, cDEZ* target) {
    if (n > 0) {
        AppendData(bytes, n);
        eReplyEvent event = eReplyEvent::Data;
        // Exactly 40000 bytes are still kept. After a drop the count is 0, so the header test
        // below does not run on the cleared buffer.
        if (m_Rules.discardPastRange && m_ReplyCount > kReplyProgressRange) {
            Reset();
            event = eReplyEvent::Discarded;
        }
        if (m_ReplyCount > kDezHeaderSize && !m_HeaderParsed) ParseReplyLength();
        return event;
    }
    if (!IsComplete()) return eReplyEvent::Quiet;
    if (!IsReplyValid()) {
        if (m_Rules.dropRejected) Reset();
        return eReplyEvent::Invalid;
    }
    // The reply stays even under dropRejected, so a later quiet poll that brings a record can
    // still load it.
    if (!target) return eReplyEvent::NoRecord;
    if (!BuildSnapshot(*target)) {
        if (m_Rules.dropRejected) Reset();
        return eReplyEvent::Refused;
    }
    // The buffer is not emptied here: without a Reset by the caller, the next quiet poll loads the
    // same reply again.
    return eReplyEvent::Loaded;
}
