// libFuzzer target of the receive duplicate check's readers: any bytes as a
// received frame.  The first byte picks the use index (bits 0-1) and
// whether the frame is checked twice (bit 2, as a retransmission would
// be); the rest is the frame, in a heap block of exactly its length so
// that any read past it is a finding.  The kind's subtype byte must be the
// frame's, a body offset must lie inside the frame, and a frame the check
// finds no kind for must leave the record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wal/wal_peer.h"
#include "wal/wal_rx_dup_chk.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t use = data[0] & 3u;
    const size_t flen = size - 1;
    uint8_t *frame = static_cast<uint8_t *>(malloc(flen != 0 ? flen : 1));
    if (flen != 0)
        memcpy(frame, data + 1, flen);
    const uint32_t len = (uint32_t)flen;

    static wal_peer peer;
    peer.sw_peer_id = WAL_SW_PEER_ID_NONE;
    uint32_t kind = 0;
    const uint32_t has_kind = wlan_rx_frame_kind(&peer, frame, len, &kind);
    if (has_kind != 0)
        check((kind & 0xFFu) == (frame[0] & 0xFCu));
    const uint32_t body = wlan_rx_frame_body(&peer, frame, len);
    check(body == 0 || body < len);

    wlan_rx_dup_chk_rec rec = {0x5A5A5A5Au, 0, 0xFFFu};
    const uint32_t first = wlan_rx_dup_chk_fail(&peer, frame, len, &rec, use);
    check(first <= 1);
    if (has_kind == 0)
        check(rec.kind == 0x5A5A5A5Au && rec.seq == 0xFFFu);
    if (data[0] & 4u)
        check(wlan_rx_dup_chk_fail(&peer, frame, len, &rec, use) <= 1);
    free(frame);
    return 0;
}
