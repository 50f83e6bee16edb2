// libFuzzer target of HTT's host-to-target reception: arbitrary messages
// handed to htt_tgt_htc_recv in the buffers HTC would hand over (data
// past the 8-byte header), over real HTC and a fake HIF.  Byte 0 picks the
// state (bit 0: the host connected service 0x300 and completed set-up;
// bit 1: host-interface mode 3; without bit 0 the endpoint is forgotten,
// so every reply is refused and released).  Then each step is {count (1-3 buffers in
// one call), for each: length (2 bytes), bytes}.  Any overread, overwrite
// or assertion is a finding; every receive buffer must stay whole and no
// buffer may be lost or handed out twice.  The requests the handlers
// post to the pdev's owner run at once through the receive control's
// "WLAN RT0" handlers, on a pdev of its own (no MAC registers, suspend
// and transmit abort scripted): their ring records, run state and
// counters are what the host's fields reach.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "fuzz/htt_fuzz_rig.h"
#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_h2t_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"
#include "tests/support/wal_rx_rt0.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define HTT_FUZZ_POISON 1
#endif
#endif
#ifndef HTT_FUZZ_POISON
#define ASAN_POISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#endif

namespace {

using namespace htt_rig;

alignas(64) uint8_t g_arena[1u << 20];
/* Arena 0 holds the receive rings' memory and buffers, laid afresh for
 * every input. */
alignas(64) uint8_t g_arena0[4u << 20];
wal_pdev g_pdev;
whal_dev g_whal;

uint32_t post_to_rt0(wal_pdev *pdev, uint32_t msg_id, const void *body, uint32_t len)
{
    if (pdev == nullptr)
        return 0;
    (void)wal_rx_rt0::deliver(msg_id, const_cast<void *>(body), (uint16_t)len);
    return 1;
}

void pdev_start()
{
    memset(&g_pdev, 0, sizeof(g_pdev));
    memset(&g_whal, 0, sizeof(g_whal));
    g_pdev.whal = &g_whal;
    wal_soc *soc = wal_soc_get();
    soc->num_pdevs = 1;
    soc->pdevs[0] = &g_pdev;
    if (wal_rx_attach(&g_pdev) == nullptr)
        abort();
    *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
    htt_h2t_reset();
    g_htt_h2t_ops.post = post_to_rt0;
    g_htt_h2t_ops.delay_us = [](int32_t) {};
}

/* What the host's requests may leave: records within their tables and the
 * run state either pending bits or running. */
void pdev_check()
{
    const wal_rx_ctx *rx = wal_rx_ctx_of(&g_pdev);
    if (rx == nullptr || rx->pdev != &g_pdev)
        abort();
    if ((rx->run_state[0] & ~0x000Fu) != 0 && rx->run_state[0] != WAL_RX_RUNNING_SRC)
        abort();
    if (rx->host_ring_max[0] > WAL_RX_HOST_RING_MAX)
        abort();
    for (const wal_rx_src_ring &r : rx->src)
        if (r.owner != rx || (r.ring_sz & (r.ring_sz - 1u)) != 0)
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    htc_reset();
    htt_tgt_reset();
    ASAN_UNPOISON_MEMORY_REGION(g_arena, sizeof(g_arena));
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    ASAN_UNPOISON_MEMORY_REGION(g_arena0, sizeof(g_arena0));
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    const uint8_t mode = data[0];
    htt_rig_start(nullptr, (mode & 2) ? 3 : PLAT_HIF_MODE_CE);
    htt_tgt_h2t_cfg_handlers_init();
    pdev_start();
    htt_rig_connect();
    htt_tgt_ctx *ctx = htt_tgt_ctx_get();
    const uint32_t ep = 1;
    if (!(mode & 1))
        ctx->endpoint = 0xFFFFFFFFu;

    size_t i = 1;
    while (i < size) {
        uint32_t count = (uint32_t)(data[i++] % 3) + 1;
        hif_nbuf *bufs[3];
        uint32_t got = 0;
        for (uint32_t k = 0; k < count && i + 2 <= size; k++) {
            uint32_t n = (uint32_t)(data[i] | data[i + 1] << 8);
            i += 2;
            if (n > size - i)
                n = (uint32_t)(size - i);
            if (n > rx_payload_max(kHttDown))
                n = rx_payload_max(kHttDown);
            if (g_posted[kHttDown].empty()) {
                i += n;
                continue;
            }
            hif_nbuf *b = g_posted[kHttDown].front();
            g_posted[kHttDown].pop_front();
            /* As HTC hands it over: header stripped in place.  The bytes
             * past the message are poisoned, so a handler that reads
             * beyond the length it was given is caught. */
            ASAN_UNPOISON_MEMORY_REGION(b->data, (size_t)(b->buf_end - b->data));
            b->data += HTC_HDR_LEN;
            memcpy(b->data, data + i, n);
            ASAN_POISON_MEMORY_REGION(b->data + n, (size_t)(b->buf_end - (b->data + n)));
            b->len = (uint16_t)n;
            b->next = nullptr;
            i += n;
            bufs[got++] = b;
        }
        if (got)
            htt_tgt_htc_recv(ep, bufs, got);
        complete_sends();
        (void)htt_tgt_hif_has_room();
    }

    /* Every receive buffer is in exactly one place and still whole. */
    std::set<hif_nbuf *> seen;
    auto check = [&](hif_nbuf *b, uint32_t stripped) {
        if (!seen.insert(b).second || b->buf_end == nullptr)
            abort();
        /* Its end as posted, and room for the largest message past where
         * its data starts. */
        const auto end = g_end.find(b);
        if (end != g_end.end() && end->second != b->buf_end)
            abort();
        if (b->buf_end < b->data - stripped || (uint32_t)(b->buf_end - (b->data - stripped)) < rx_payload_max(kHttDown))
            abort();
    };
    for (hif_nbuf *b = ctx->rx_free; b; b = b->next)
        check(b, 0);
    /* Held buffers keep the header stripped until they are dispatched. */
    for (hif_nbuf *b = ctx->hold_head; b; b = b->next)
        check(b, HTC_HDR_LEN);
    for (hif_nbuf *b : g_posted[kHttDown])
        check(b, 0);
    if (seen.size() != HTT_RX_BUFS)
        abort();
    pdev_check();
    ASAN_UNPOISON_MEMORY_REGION(g_arena, sizeof(g_arena));
    for (uint32_t c = 0; c < HTT_CLASSES; c++)
        if (ctx->pending[c] != 0)
            abort();
    return 0;
}
