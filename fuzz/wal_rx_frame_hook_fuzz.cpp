// libFuzzer target of the receive frame hook: any bytes as 802.11 frames of
// the air that the MAC hands to the firmware, read by the hook (frame
// control, addresses, sequence number, QoS control, the CCMP/GCMP or TKIP
// header) and passed to the duplicate and replay check.  Byte 0 gives the
// cipher of the transmitter's pairwise key (mod 12) and its key id (bits
// 4-5), byte 1 the window size of every TID (mod 80); then each record is
// {length, flags (bit 0: the transmitter is a known peer), length bytes
// of frame}.  Each frame lies in a heap block of exactly its length, so
// that any read past it is a finding.  The hook answers 0, 1 or a repeat;
// every frame it hands on is delivered or dropped exactly once, and after
// a flush of every context the pools are whole.  The harness thread is
// "WLAN RT0" with a timer list of its own; message 45 lands in a stand-in
// FIFO.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/rx_reorder_fuzz_rig.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_vdev.h"

namespace {

constexpr size_t kHead = 2;

using rx_reorder_fuzz::check;
using rx_reorder_fuzz::setup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static stand_in::fifo_thread *fifo = setup();
    if (size < kHead)
        return 0;
    rx_reorder_fuzz::input_start();
    static wal_rx_ctx rx;
    static wal_pdev pdev;
    static wal_vdev vdev;
    static wal_peer peer;
    static data_rx_peer_state st;
    rx.frame_hook = data_rx_dup_check;
    pdev.rx_ctx = &rx;
    data_rx_peer_state_init(&st, 1, 0, 1);
    data_rx_peer_key_set(&st, data[0] % 12u, (data[0] >> 4) & 3u);
    for (data_rx_tid_state &t : st.tid)
        t.win_sz = (uint16_t)(data[1] % 80);
    peer.rx_dup_state = &st;

    uint32_t handed = 0;
    size_t at = kHead;
    while (at + 2 <= size) {
        const size_t len = data[at];
        const bool known = (data[at + 1] & 1u) != 0;
        at += 2;
        if (len > size - at)
            break;
        uint8_t *f = static_cast<uint8_t *>(malloc(len != 0 ? len : 1));
        if (len != 0)
            memcpy(f, data + at, len);
        at += len;
        const uint32_t r = wal_rx_frame_hook_run(&pdev, &vdev, known ? &peer : nullptr, f, (uint32_t)len);
        check(r == 0 || r == 1 || r == WAL_RX_HOOK_REPEAT);
        handed += r != 0 ? 1u : 0u;
        free(f);
    }
    (void)fifo->take();
    data_rx_reorder_flush_all();
    const wal_rx_local_rec *n = wal_rx_local_get();
    check(n->notes + n->stats_drops == handed);
    check(data_rx_ctx_free_count() == DATA_RX_CTX_POOL);
    check(data_rx_rec_free_count(0) == DATA_RX_REC_POOL);
    check(st.ctx_list == nullptr);
    return 0;
}
