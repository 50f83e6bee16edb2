// libFuzzer target of the HTT statistics requests: the extended-statistics
// request (H2T 16), the PPDU-statistics selection (17), the periodic vdev
// statistics (26), the stream statistics (32) and the transmit-latency
// configuration (37): host messages handed to HTT's reception over real
// HTC and a fake HIF, with one pdev (a vdev table of 8 slots) in the soc,
// dispatched to the handlers and the statistics producers.  Timers are
// recorded, not armed; a stream buffer is sent as if on "WLAN_HIF".  Byte 0 picks the state: bit 0
// bounds the confirmation buffers to a few TLVs, bit 1 marks the static
// request as pending, bits 2-4 the vdevs present, bit 5 a pdev reset in
// progress.  Then each step is {length (1 byte), bytes}; a message's byte 0
// is forced to type 16 unless its top bit is set.  Any overread, overwrite
// or assertion is a finding; every confirmation the image sends must carry
// a length field that matches its bytes and TLVs that stay inside it, and
// every class ring must be released when the sends complete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "fuzz/htt_fuzz_rig.h"
#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"
#include "hostif/htt/htt_tgt_tx.h"
#include "hostif/htt/htt_tgt_tx_testing.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hostif/htt/wal_htt_ppdu_stats_testing.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

using namespace htt_rig;

constexpr uint32_t kVdevs = 8;

alignas(64) uint8_t g_arena[1u << 21];
wal_pdev g_pdev;
void *g_vdev_slots[kVdevs];
wal_vdev g_vdev_objs[kVdevs];

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* Timers: the last arming is kept so that the input can tick them. */
uint64_t g_armed_us;
void rec_arm(cmnos_timer *, uint64_t us, uint32_t) { g_armed_us = us; }
uint32_t rec_disarm(cmnos_timer *) { return 0; }
uint32_t on_hif(void) { return 1; }
uint32_t no_post(uint32_t) { return 0; }

alignas(64) uint8_t g_arena1[1u << 16];

/* A statistics confirmation must describe exactly its own bytes. */
void check_sent(const hif_nbuf *b)
{
    const uint8_t *m = b->data + HTC_HDR_LEN;
    const uint32_t n = b->len - HTC_HDR_LEN;
    if (n == 0 || m[0] != HTT_T2H_EXT_STATS_CONF)
        return;
    if (n < 16 || 16 + (rd32(m + 12) >> 16) != n)
        abort();
    for (uint32_t at = 16; at < n;) {
        if (n - at < 4)
            abort();
        const uint32_t len = rd32(m + at) >> 12;
        if (len > n - at - 4)
            abort();
        at += 4 + ((len + 3) & ~3u);
    }
}

void on_send(uint32_t pipe, const hif_nbuf *b)
{
    if (pipe == kHttUp)
        check_sent(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    htc_reset();
    htt_tgt_reset();
    wal_htt_stats_reset_state();
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    const uint8_t mode = data[0];
    cmnos_allocram_arena_set(1, g_arena1, sizeof(g_arena1), 8, 1);
    htt_rig_start(on_send, PLAT_HIF_MODE_CE);
    wal_htt_stats_handlers_init();
    htt_tgt_tx_reset();
    wal_htt_ppdu_stats_reset();
    g_htt_vdev_stats_timer_ops = {rec_arm, rec_disarm};
    htt_tgt_tx_handlers_init();
    wal_htt_ppdu_stats_init();
    wal_htt_strm_stats_init();
    g_wal_htt_strm_ops = {rec_arm, rec_disarm, on_hif, no_post};
    htt_rig_connect();
    htt_tgt_ctx *ctx = htt_tgt_ctx_get();

    /* One pdev with a vdev table; its statistics sources are created on
     * first use from the arena, so they are fresh for every input. */
    memset(&g_pdev, 0, sizeof(g_pdev));
    memset(g_vdev_slots, 0, sizeof(g_vdev_slots));
    memset(g_vdev_objs, 0, sizeof(g_vdev_objs));
    for (uint32_t v = 0; v < ((mode >> 2) & 7u); v++)
        g_vdev_slots[v * 2 % kVdevs] = &g_vdev_objs[v];
    g_pdev.max_vdevs = kVdevs;
    g_pdev.vdev_table = g_vdev_slots;
    g_pdev.reset_inprog = (mode & 0x20) ? 1u : 0u;
    wal_soc saved = *wal_soc_get();
    wal_soc *soc = wal_soc_get();
    soc->num_pdevs = 1;
    for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
        soc->pdevs[i] = i == 0 ? &g_pdev : nullptr;
    wal_htt_stats_max_len_set((mode & 1) ? WAL_HTT_STATS_HDR_LEN + 64 : 0);
    wal_htt_stats_req_get()->pending = (mode & 2) ? 1u : 0u;

    size_t i = 1;
    while (i < size) {
        uint32_t n = data[i++];
        if (n > size - i)
            n = (uint32_t)(size - i);
        if (n > rx_payload_max(kHttDown))
            n = rx_payload_max(kHttDown);
        if (g_posted[kHttDown].empty())
            break;
        hif_nbuf *b = g_posted[kHttDown].front();
        g_posted[kHttDown].pop_front();
        /* As HTC hands it over: the header stripped in place; the bytes
         * after the message are garbage the handler must not read. */
        b->data += HTC_HDR_LEN;
        memset(b->data, 0xEE, (size_t)(b->buf_end - b->data));
        memcpy(b->data, data + i, n);
        if (n > 0 && (b->data[0] & 0x80u) == 0)
            b->data[0] = HTT_H2T_EXT_STATS_REQ;
        else if (n > 0)
            b->data[0] &= 0x7Fu;
        b->len = (uint16_t)n;
        b->next = nullptr;
        i += n;
        htt_tgt_htc_recv(1, &b, 1);
        complete_sends();
        if (n == 0) {
            htt_tgt_vdev_stats_timer(&htt_tgt_vdev_stats_state()->timer, 0);
            if (wal_htt_strm_stats_reserve(8) != nullptr) {
                wal_htt_strm_stats_timer(&wal_htt_strm_state_get()->timer, 0);
                wal_htt_strm_stats_timer(&wal_htt_strm_state_get()->timer, 0);
            }
            complete_sends();
        }
    }

    for (uint32_t c = 0; c < HTT_CLASSES; c++)
        if (ctx->pending[c] != 0)
            abort();
    g_htt_vdev_stats_timer_ops = g_htt_vdev_stats_timer_ops_default;
    *wal_soc_get() = saved;
    return 0;
}
