// libFuzzer target of HTC's receive path: arbitrary bytes as frames the
// host put on the control pipe and on a connected endpoint's pipe, handed
// to HifLayerRecvCallback as the HIF would, over a fake HIF operation
// table.  Byte 0 picks the state (WMI connected, set-up complete, credit
// flow off, bundles on); then each frame is {selector, length (2 bytes),
// bytes}: selector bit 0 picks the pipe, bit 1 chains a second frame of
// the same pipe behind it.  The service gives every buffer straight back
// as the WMI dispatcher does.  The bytes of a receive buffer past the frame
// are poisoned until the buffer is posted again, so a read beyond the
// length HTC was given is caught.  Any overread, overwrite or assertion is
// a finding; every buffer posted back must still own a whole receive area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define HTC_FUZZ_POISON 1
#endif
#endif
#ifndef HTC_FUZZ_POISON
#define ASAN_POISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(a, n) ((void)(a), (void)(n))
#endif

namespace {

constexpr uint32_t kRx = 2048;
constexpr uint32_t kCtrlDown = 0, kWmiDown = 3;

alignas(64) uint8_t g_arena[1u << 20];
int g_ctx;
std::deque<hif_nbuf *> g_posted[12];
std::deque<hif_nbuf *> g_sent;

struct svc_buf {
    alignas(64) uint8_t store[kRx + 128];
    hif_nbuf nb;
};
svc_buf g_svc_bufs[6];
htc_service g_wmi;
/* Keeps the meta read (the read is what is checked). */
volatile uint8_t g_meta_sum;

void *f_init(void) { return &g_ctx; }
void f_cb(void *, const hif_callbacks *) {}
int f_setup(void *, uint32_t, uint32_t) { return 0; }
int f_send(void *, uint32_t pipe, hif_nbuf *b)
{
    if (pipe >= 12 || b->len < HTC_HDR_LEN)
        abort();
    g_sent.push_back(b);
    return 0;
}
int f_post(void *, uint32_t pipe, hif_nbuf *b)
{
    if (pipe >= 12)
        abort();
    /* As the HIF does: 64-aligned data with the whole area behind it. */
    uintptr_t d = ((uintptr_t)b->data + 63) & ~(uintptr_t)63;
    if (b->buf_end == nullptr || (uintptr_t)b->buf_end < d + kRx)
        abort();
    b->data = (uint8_t *)d;
    ASAN_UNPOISON_MEMORY_REGION(b->data, (size_t)(b->buf_end - b->data));
    g_posted[pipe].push_back(b);
    return 0;
}
int f_lookup(uint32_t svc, uint32_t dir)
{
    if (svc == 0x0001)
        return dir & 1 ? 1 : dir & 2 ? 0 : -1;
    if (svc == 0x0100)
        return dir & 1 ? 2 : dir & 2 ? 3 : -1;
    return -1;
}
uint32_t f_max(uint32_t) { return kRx; }

void wmi_recv(uint32_t ep, hif_nbuf *b)
{
    if (b->len > g_wmi.MaxSvcMsgSize || b->data + b->len > b->buf_end)
        abort();
    b->data -= HTC_HDR_LEN;
    htc_return_buffers(0, ep, b);
}
void wmi_send_done(uint32_t, hif_nbuf *) {}
uint32_t wmi_connect(htc_service *, uint32_t, const uint8_t *meta, uint32_t len, uint8_t *, uint32_t *out)
{
    uint8_t sum = 0;
    for (uint32_t i = 0; i < len; i++)
        sum = (uint8_t)(sum ^ meta[i]);
    g_meta_sum = sum;
    *out = 0;
    return 0;
}

void complete_sends()
{
    htc_instance *inst = htc_instance_get(0);
    while (!g_sent.empty()) {
        hif_nbuf *b = g_sent.front();
        g_sent.pop_front();
        htc_send_done(b, inst);
    }
}

/* Puts bytes into the oldest buffer posted on a pipe; null when none. */
hif_nbuf *fill(uint32_t pipe, const uint8_t *p, uint32_t n)
{
    if (g_posted[pipe].empty())
        return nullptr;
    hif_nbuf *b = g_posted[pipe].front();
    g_posted[pipe].pop_front();
    if (n > kRx)
        n = kRx;
    if (n)
        memcpy(b->data, p, n);
    ASAN_POISON_MEMORY_REGION(b->data + n, (size_t)(b->buf_end - (b->data + n)));
    b->len = (uint16_t)n;
    b->next = nullptr;
    return b;
}

void frame(uint32_t pipe, const uint8_t *p, uint32_t n)
{
    hif_nbuf *b = fill(pipe, p, n);
    if (b)
        HifLayerRecvCallback(pipe, 0, b, htc_instance_get(0), b->len, nullptr, 0);
    complete_sends();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    /* A fresh instance per input: the arena starts over, nothing of the
     * previous run is referenced any more. */
    htc_reset();
    ASAN_UNPOISON_MEMORY_REGION(g_arena, sizeof(g_arena));
    ASAN_UNPOISON_MEMORY_REGION(g_svc_bufs, sizeof(g_svc_bufs));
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
    g_hif_ops = t;
    for (auto &q : g_posted)
        q.clear();
    g_sent.clear();

    htc_init(0, nullptr, kRx, nullptr, nullptr);
    htc_instance *inst = htc_instance_get(0);
    g_wmi = htc_service{};
    g_wmi.service_id = 0x100;
    g_wmi.MaxSvcMsgSize = kRx - HTC_HDR_LEN;
    g_wmi.recv = wmi_recv;
    g_wmi.send_done = wmi_send_done;
    g_wmi.connect = wmi_connect;
    htc_service_register(0, &g_wmi);
    htc_rx_start(0);
    for (svc_buf &s : g_svc_bufs) {
        htc_nbuf_init(&s.nb, s.store, sizeof(s.store), 0);
        htc_return_buffers(0, 0, &s.nb);
    }

    const uint8_t mode = data[0];
    inst->bundle_enabled = (mode & 8) ? 1 : 0;
    if (mode & 1) {
        const uint8_t conn[] = {0, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0x00, 0x01, 0x00, 0x04, 0, 0};
        frame(kCtrlDown, conn, sizeof(conn));
    }
    if (mode & 2) {
        const uint8_t setup[] = {0, 0, 8, 0, 0, 0, 0, 0, 5, 0, 0, 0, (uint8_t)((mode & 4) ? 2 : 0), 0, 0, 0};
        frame(kCtrlDown, setup, sizeof(setup));
    }

    size_t i = 1;
    while (i + 3 <= size) {
        const uint8_t sel = data[i];
        uint32_t n = (uint32_t)(data[i + 1] | data[i + 2] << 8);
        i += 3;
        if (n > size - i)
            n = (uint32_t)(size - i);
        const uint32_t pipe = (sel & 1) ? kWmiDown : kCtrlDown;
        hif_nbuf *b = fill(pipe, data + i, n);
        i += n;
        if (b && (sel & 2) && i + 2 <= size) {
            uint32_t m = (uint32_t)(data[i] | data[i + 1] << 8);
            i += 2;
            if (m > size - i)
                m = (uint32_t)(size - i);
            b->next = fill(pipe, data + i, m);
            i += m;
        }
        if (b)
            HifLayerRecvCallback(pipe, 0, b, inst, b->len, nullptr, 0);
        complete_sends();
    }
    /* Every buffer the pipes hold must still own a whole receive area. */
    for (auto &q : g_posted)
        for (hif_nbuf *b : q)
            if (b->buf_end < b->data + kRx)
                abort();
    return 0;
}
