// libFuzzer target of HTT's host-to-target reception: arbitrary messages
// handed to htt_tgt_htc_recv_array in the buffers HTC would hand over (data
// past the 8-byte header), over real HTC and a fake HIF.  Byte 0 picks the
// state (bit 0: the host connected service 0x300 and completed set-up;
// bit 1: host-interface mode 3; without bit 0 the endpoint is forgotten,
// so every reply is refused and released).  Then each step is {count (1-3 buffers in
// one call), for each: length (2 bytes), bytes}.  Any overread, overwrite
// or assertion is a finding; every receive buffer must stay whole and no
// buffer may be lost or handed out twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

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

constexpr uint32_t kMax = 2048;
constexpr uint32_t kCtrlDown = 0, kHttDown = 4;

alignas(64) uint8_t g_arena[1u << 20];
int g_ctx;
std::deque<hif_nbuf *> g_posted[12];
std::deque<hif_nbuf *> g_sent;

void *f_init(void) { return &g_ctx; }
void f_cb(void *, const hif_callbacks *) {}
int f_setup(void *, uint32_t, uint32_t) { return 0; }
int f_send(void *, uint32_t pipe, hif_nbuf *b)
{
    if (pipe >= 12 || b->len < HTC_HDR_LEN || b->len > kMax)
        abort();
    g_sent.push_back(b);
    return 0;
}
int f_post(void *, uint32_t pipe, hif_nbuf *b)
{
    if (pipe >= 12)
        abort();
    uintptr_t d = ((uintptr_t)b->data + 63) & ~(uintptr_t)63;
    if (b->buf_end == nullptr || (uintptr_t)b->buf_end < d + kMax)
        abort();
    b->data = (uint8_t *)d;
    g_posted[pipe].push_back(b);
    return 0;
}
int f_lookup(uint32_t svc, uint32_t dir)
{
    if (svc == 0x0001)
        return dir & 1 ? 1 : dir & 2 ? 0 : -1;
    if (svc == 0x0300)
        return dir & 1 ? 1 : dir & 2 ? 4 : -1;
    return -1;
}
uint32_t f_max(uint32_t) { return kMax; }
uint32_t f_src_free(uint32_t) { return 4; }

void complete_sends()
{
    htc_instance *inst = htc_instance_get(0);
    while (!g_sent.empty()) {
        hif_nbuf *b = g_sent.front();
        g_sent.pop_front();
        htc_send_done(b, inst);
    }
}

void ctrl_frame(const uint8_t *p, uint32_t n)
{
    if (g_posted[kCtrlDown].empty())
        return;
    hif_nbuf *b = g_posted[kCtrlDown].front();
    g_posted[kCtrlDown].pop_front();
    memcpy(b->data, p, n);
    b->len = (uint16_t)n;
    b->next = nullptr;
    HifLayerRecvCallback(kCtrlDown, 0, b, htc_instance_get(0), n, nullptr, 0);
    complete_sends();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    htc_reset();
    htt_tgt_reset();
    ASAN_UNPOISON_MEMORY_REGION(g_arena, sizeof(g_arena));
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    plat_ce_tables_clear();
    hif_ops t = {};
    t.init = f_init;
    t.callbacks_register = f_cb;
    t.pipe_setup = f_setup;
    t.send = f_send;
    t.recv_post = f_post;
    t.lookup = f_lookup;
    t.pipe_max_msg = f_max;
    t.src_free = f_src_free;
    g_hif_ops = t;
    for (auto &q : g_posted)
        q.clear();
    g_sent.clear();

    const uint8_t mode = data[0];
    plat_hif_mode = (mode & 2) ? 3 : PLAT_HIF_MODE_CE;
    htc_init(0, nullptr, kMax, nullptr, nullptr);
    htt_tgt_init();
    htt_tgt_default_done_install();
    htt_tgt_h2t_cfg_handlers_init();
    htc_rx_start(0);
    htt_tgt_ctx *ctx = htt_tgt_ctx_get();
    const uint32_t ep = 1;
    const uint8_t conn[] = {0, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0x00, 0x03, 0x00, 0x00, 0, 0};
    ctrl_frame(conn, sizeof(conn));
    const uint8_t setup[] = {0, 0, 8, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0};
    ctrl_frame(setup, sizeof(setup));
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
            if (n > kMax - HTC_HDR_LEN)
                n = kMax - HTC_HDR_LEN;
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
            htt_tgt_htc_recv_array(ep, bufs, got);
        complete_sends();
        (void)htt_tgt_hif_has_room();
    }

    /* Every receive buffer is in exactly one place and still whole. */
    std::set<hif_nbuf *> seen;
    auto check = [&](hif_nbuf *b, uint32_t stripped) {
        if (!seen.insert(b).second || b->buf_end == nullptr || b->buf_end != b->data - stripped + kMax)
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
    ASAN_UNPOISON_MEMORY_REGION(g_arena, sizeof(g_arena));
    for (uint32_t c = 0; c < HTT_CLASSES; c++)
        if (ctx->pending[c] != 0)
            abort();
    return 0;
}
