// Imager replies for tests: a packed snapshot (header, camera block, pixels, optional spare block) and its
// framing (checksum and two trailing bytes), each part open to spoiling.
#pragma once

#include "SnapshotReply.h"

#include <cstdint>
#include <vector>

namespace replytest {

using Bytes = std::vector<std::uint8_t>;

inline void PutBE(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
}

struct S_Snapshot {
    std::uint32_t pixelLength = 38400;
    std::uint32_t cameraLength = 256;
    std::uint32_t spareLength = 0;
    std::uint8_t format = 1;
    std::uint8_t version = 4;
    int rawBase = 2000; // pixel k of the stream is rawBase + k % 160 * 10
};

// Header, camera block, spare block, pixels, with the offsets that say so.
inline Bytes MakeSnapshot(const S_Snapshot& s = {}) {
    const std::size_t total = 1024 + std::size_t(s.cameraLength) + s.spareLength + s.pixelLength;
    Bytes b(total, 0);
    b[0] = 'D', b[1] = 'E', b[2] = 'Z', b[3] = s.format, b[4] = s.version;
    b[5] = 14, b[6] = 7, b[7] = 9, b[8] = 5, b[9] = 3;
    PutBE(b, 10, 2009, 2);
    b[64] = 2;
    const std::uint32_t cameraAt = 1024, spareAt = cameraAt + s.cameraLength;
    const std::uint32_t pixelAt = spareAt + s.spareLength;
    PutBE(b, 66, s.pixelLength ? pixelAt : 0, 4);
    PutBE(b, 70, s.pixelLength, 4);
    PutBE(b, 74, s.cameraLength ? cameraAt : 0, 4);
    PutBE(b, 78, s.cameraLength, 4);
    PutBE(b, 82, s.spareLength ? spareAt : 0, 4);
    PutBE(b, 86, s.spareLength, 4);
    b[104] = 100;
    if (s.cameraLength >= 4) {
        PutBE(b, cameraAt, 2000, 2);
        PutBE(b, cameraAt + 2, 4000, 2);
    }
    for (std::uint32_t i = 0; i + 1 < s.spareLength; i += 2) PutBE(b, spareAt + i, i * 7919u, 2);
    for (std::uint32_t i = 0; 2 * i + 1 < s.pixelLength; ++i)
        PutBE(b, pixelAt + 2 * i, static_cast<std::uint32_t>(s.rawBase + int(i % 160) * 10), 2);
    return b;
}

// The snapshot, its checksum and two trailing bytes.
inline Bytes Frame(const Bytes& snapshot) {
    Bytes r = snapshot;
    const std::uint16_t sum =
        CalcReplyChecksum(0, snapshot.data(), static_cast<std::uint16_t>(snapshot.size() % 65536));
    r.push_back(static_cast<std::uint8_t>(sum >> 8));
    r.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    r.push_back(0x12);
    r.push_back(0x34);
    return r;
}

// A reply whose snapshot has been changed after framing would fail the checksum: Reframe recomputes it.
inline void Reframe(Bytes& reply) {
    const Bytes snapshot(reply.begin(), reply.end() - 4);
    reply = Frame(snapshot);
}

} // namespace replytest
