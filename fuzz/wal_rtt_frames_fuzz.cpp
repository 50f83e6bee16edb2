// libFuzzer target of what fine timing measurement takes from outside:
// byte 0 the report type (mod 5), byte 1 the acknowledgement mode (bits
// 0-1) and the maker flag (bit 2); then records {kind, length, bytes}:
// kind 0 a received timing-measurement frame of that length (bit 0 of the
// frame's first byte keeps its addresses, else they are made the own and
// the peer's so the walk runs) with a receive-offload buffer, kind 1 the
// same without one, kind 2 a message 38 of that length (the first bytes
// the indication's id and sequence), kind 3 and 4 a NULL and a
// timing-measurement completion with the bytes as the MAC's status copy,
// kind 5 a report record of the first two bytes' size.  Each frame sits
// in a heap block of exactly its length, so that a read past it is a
// finding; nothing may write past the report area, and once the
// measurement is cleaned every receive buffer must be back in its pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rtt_frames.h"

namespace {

alignas(64) uint8_t g_soc_mem[4u << 20];
wal_pdev g_pdev;
wal_rtt_ack_rec g_ack;
const uint8_t kSelf[6] = {0x00, 0x03, 0x7F, 0x12, 0x34, 0x56};
const uint8_t kPeer[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
kbf *const kFrame = reinterpret_cast<kbf *>(0x1000);

void on_report(void *, uint32_t, uint8_t *h, uint32_t len)
{
    if (len > WAL_RTT_REPORT_HALF_BYTES - WAL_RTT_REPORT_START)
        abort();
    volatile uint8_t x = h[WAL_RTT_REPORT_START + len - 1];
    (void)x;
}
void on_ind(void *, uint32_t, uint32_t, const uint8_t *, uint32_t, uint32_t) {}
void on_ack(void *, uint32_t, uint32_t, uint64_t, uint64_t) {}

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_thread_register_foreign(1, "WLAN RT0");
    _wal_rtt_psoc_init(nullptr);
    (void)_wal_rtt_attach(&g_pdev);
    _wal_rtt_init(&g_pdev, on_ind, on_report, nullptr, nullptr, nullptr);
    g_ack.cb = on_ack;
    g_ack.pdev = &g_pdev;
    g_ack.last_queued = kFrame;
}

void rx_frame(const uint8_t *p, size_t n, bool with_buf)
{
    uint8_t *f = static_cast<uint8_t *>(malloc(n != 0 ? n : 1));
    memcpy(f, p, n);
    if (n >= 16 && (f[0] & 1u) == 0) {
        memcpy(f + 4, kSelf, 6);
        memcpy(f + 10, kPeer, 6);
    }
    wal_rtt_rx_desc d{};
    d.pdev = &g_pdev;
    d.valid = 1;
    d.toa_clk = n >= 4 ? (uint32_t)p[n - 1] << 8 | p[n - 2] : 0u;
    void *ofld = with_buf ? wal_rtt_rx_buf_alloc(&g_pdev, 2) : nullptr;
    _wal_rtt_tm_rx_hdl(&d, f, (uint32_t)n, ofld);
    free(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 2)
        return 0;
    const uint32_t type = data[0] % 5u;
    _wal_rtt_ctxt_init(&g_pdev, kPeer, kSelf, type, 5180, (data[1] >> 2) & 1u, data[1] & 3u, 8);
    _wal_report_type2_buffer_init(&g_pdev, 0, 36, type);
    wal_report_type2_per_peer_report_buff_init(&g_pdev, kPeer, 3, 0, 0);
    rtt_ctxt *c = wal_rtt_ctxt_get(&g_pdev);
    c->cfr_pending = 0;
    g_ack.report_type = (uint8_t)type;
    size_t off = 2;
    while (off + 2 <= size) {
        const uint8_t kind = data[off];
        const size_t n = data[off + 1] <= size - off - 2 ? data[off + 1] : size - off - 2;
        const uint8_t *p = data + off + 2;
        off += 2 + n;
        switch (kind % 6u) {
        case 0:
        case 1: rx_frame(p, n, kind % 6u == 0); break;
        case 2: {
            wal_rtt_rx_ind_buf *ind = static_cast<wal_rtt_rx_ind_buf *>(wal_rtt_rx_buf_alloc(&g_pdev, 1));
            if (ind != nullptr && n >= 2)
                memcpy(&ind->seq, p, 2);
            wal_rtt_rx_ind_msg m{};
            m.id = n >= 3 ? p[2] : 1u;
            m.pdev = &g_pdev;
            m.data = ind;
            const uint16_t len = (uint16_t)(n >= 4 ? p[3] : WAL_RTT_IND_MSG_BYTES);
            _wal_rtt_mt_cb(nullptr, &m, len);
            if (len < WAL_RTT_IND_MSG_BYTES)
                wal_rtt_rx_buf_free(ind); /* a short message carries no buffer the handler can see */
            break;
        }
        case 3:
        case 4: {
            wal_rtt_tx_status st{};
            memcpy(&st, p, n < sizeof(st) ? n : sizeof(st));
            wal_rtt_tx_status *copy = ar_wal_rtt_tx_status_capture(&g_pdev, &st, 2);
            (kind % 6u == 3 ? _wal_rtt_null_ack_hdl : _wal_rtt_tm_ack_hdl)(&g_ack, nullptr, kFrame, 0, copy);
            c->cfr_pending = 0;
            break;
        }
        default: {
            const uint32_t want = n >= 2 ? (uint32_t)(p[0] | p[1] << 8) : 0u;
            uint8_t *r = _wal_rtt_get_buffer_ptr(c, want);
            if (r != nullptr && (r < c->alloc_buff || r + want > c->alloc_buff + WAL_RTT_REPORT_AREA_BYTES))
                abort();
            break;
        }
        }
        if (c->wr < c->alloc_buff || c->wr > c->alloc_buff + WAL_RTT_REPORT_AREA_BYTES)
            abort();
    }
    wal_report_type2_buffer_update_loop_info(&g_pdev);
    _wal_report_type2_buffer_done(&g_pdev);
    wal_rtt_ctxt_clean(&g_pdev);
    if (wal_rtt_rx_bufs_used() != 0 || c->pending_frame != nullptr || c->pending_ind != nullptr)
        abort();
    return 0;
}
