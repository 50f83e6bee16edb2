// libFuzzer target of the receive duplicate and replay check: any bytes
// as a run of received data frames of two peers and an unknown
// transmitter.  Byte 0 gives the cipher of the first peer (mod 12), byte 1
// the window size of every TID (mod 80) and byte 2 the vdev type; then
// each 14 bytes are one frame {peer (bits 0-1: 0 and 1 the peers, 2 and 3
// unknown), MPDU-word bits selector, TID, sequence number (2), PN (6), key
// id, header length, the timer list to run (bits 0-2, 5 and up none)}.
// The header is the input's tail in a heap block of exactly the given
// length, so that any read past it is a finding.  Every frame must be
// delivered or dropped exactly once, and after a flush of every context
// the pools must be whole.  The harness thread is "WLAN RT0" with a timer
// list of its own; message 45 lands in a stand-in FIFO.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/rx_reorder_fuzz_rig.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_vdev.h"

namespace {

constexpr size_t kHead = 3;
constexpr size_t kFrame = 14;
const uint32_t kMpduBits[8] = {0,
                               DATA_RX_MPDU_PROTECTED,
                               DATA_RX_MPDU_NO_WINDOW,
                               1u << 8,
                               DATA_RX_MPDU_DA_MCBC | DATA_RX_MPDU_DA_VALID,
                               DATA_RX_MPDU_PROTECTED | DATA_RX_MPDU_NO_WINDOW,
                               1u << 29,
                               DATA_RX_MPDU_PROTECTED | DATA_RX_MPDU_DA_VALID};

using rx_reorder_fuzz::check;
using rx_reorder_fuzz::setup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static stand_in::fifo_thread *fifo = setup();
    if (size < kHead)
        return 0;
    rx_reorder_fuzz::input_start();
    static wal_pdev pdev;
    static wal_vdev vdev;
    static wal_peer peers[2];
    static data_rx_peer_state st[2];
    data_rx_peer_state_init(&st[0], 1, (uint8_t)(data[0] % 12), data[2]);
    data_rx_peer_state_init(&st[1], 2, 9, data[2] & 1u);
    for (uint32_t p = 0; p < 2; p++) {
        peers[p].rx_dup_state = &st[p];
        for (data_rx_tid_state &t : st[p].tid)
            t.win_sz = (uint16_t)(data[1] % 80);
    }
    st[1].vdev_sec = data[2];
    st[1].pend_key_id = 1;

    const size_t n = (size - kHead) / kFrame;
    const uint8_t *tail = data + kHead + n * kFrame;
    const size_t tail_len = size - kHead - n * kFrame;
    uint8_t *hdr = static_cast<uint8_t *>(malloc(tail_len != 0 ? tail_len : 1));
    if (tail_len != 0)
        memcpy(hdr, tail, tail_len);
    for (size_t i = 0; i < n; i++) {
        const uint8_t *f = data + kHead + i * kFrame;
        data_rx_desc d{};
        data_rx_status s{};
        d.mpdu_word = kMpduBits[f[1] & 7u];
        d.mpdu_status = (f[1] & 8u) ? DATA_RX_MPDU_STATUS_DIRECT : 0u;
        d.has_mpdu = (f[1] >> 4) & 1u;
        d.kind = f[1] >> 5;
        d.seq = (uint16_t)(f[3] | f[4] << 8);
        memcpy(d.pn, f + 5, 6);
        d.key_id = f[11];
        s.hdr = tail_len != 0 ? hdr : nullptr;
        s.hdr_len = (uint16_t)(f[12] < tail_len ? f[12] : tail_len);
        wal_peer *peer = (f[0] & 3u) < 2 ? &peers[f[0] & 1u] : nullptr;
        data_rx_dup_check(&pdev, &vdev, peer, &d, f[2] % 16u, &s);
        if ((f[13] & 7u) < DATA_RX_TIMER_LISTS)
            data_rx_pn_timer_hdlr(f[13] & 7u);
    }
    (void)fifo->take();
    data_rx_reorder_flush_all();
    const wal_rx_local_rec *r = wal_rx_local_get();
    check(r->notes + r->stats_drops == n);
    check(data_rx_ctx_free_count() == DATA_RX_CTX_POOL);
    check(data_rx_rec_free_count(0) == DATA_RX_REC_POOL);
    check(st[0].ctx_list == nullptr && st[1].ctx_list == nullptr);
    free(hdr);
    return 0;
}
