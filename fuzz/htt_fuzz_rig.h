// The HTT fuzz targets' rig: real HTC over a fake HIF whose pipes keep the
// receive buffers HTC posts and the buffers it sends, HTT's service (0x300)
// connected on endpoint 1 with the set-up completed.  Each target calls
// htt_rig_start at the start of an input (after resetting HTC and HTT and
// setting the soc arena) with its own check of the buffers sent, then its
// own handler installation, then htt_rig_connect; complete_sends hands every
// sent buffer back to HTC.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

namespace htt_rig {

constexpr uint32_t kMax = 2048;
constexpr uint32_t kCtrlDown = 0, kHttUp = 1, kHttDown = 4;

inline int g_ctx;
inline std::deque<hif_nbuf *> g_posted[12];
inline std::deque<hif_nbuf *> g_sent;
inline void (*g_on_send)(uint32_t pipe, const hif_nbuf *b);

inline void *f_init(void) { return &g_ctx; }
inline void f_cb(void *, const hif_callbacks *) {}
inline int f_setup(void *, uint32_t, uint32_t) { return 0; }
inline int f_send(void *, uint32_t pipe, hif_nbuf *b)
{
    if (pipe >= 12 || b->len < HTC_HDR_LEN || b->len > kMax)
        abort();
    if (g_on_send != nullptr)
        g_on_send(pipe, b);
    g_sent.push_back(b);
    return 0;
}
/* The largest message each receive pipe takes: the pipe's own, or less
 * where the service bound it (pipe_rx_limit). */
inline uint32_t g_rx_limit[12];
/* Each buffer's end as it was first posted. */
inline std::map<hif_nbuf *, uint8_t *> g_end;
/* The most a message on a receive pipe carries past its HTC header: what
 * the copy engine writes, cut at the pipe's limit. */
inline uint32_t rx_payload_max(uint32_t pipe)
{
    return (g_rx_limit[pipe] != 0 ? g_rx_limit[pipe] : kMax) - HTC_HDR_LEN;
}
inline void f_rx_limit(void *, uint32_t pipe, uint32_t bytes)
{
    if (pipe < 12 && bytes != 0 && bytes < kMax)
        g_rx_limit[pipe] = bytes;
}
/* As the HIF does: the data moved up to a 64-byte boundary, and a buffer
 * must hold the pipe's largest message, rounded up to a cache line. */
inline int f_post(void *, uint32_t pipe, hif_nbuf *b)
{
    if (pipe >= 12)
        abort();
    uintptr_t d = ((uintptr_t)b->data + 63) & ~(uintptr_t)63;
    const uint32_t limit = g_rx_limit[pipe] != 0 ? g_rx_limit[pipe] : kMax;
    if (b->buf_end == nullptr || (uintptr_t)b->buf_end < d + ((limit + 31u) & ~31u))
        abort();
    b->data = (uint8_t *)d;
    g_end.emplace(b, b->buf_end);
    g_posted[pipe].push_back(b);
    return 0;
}
inline int f_lookup(uint32_t svc, uint32_t dir)
{
    if (svc == 0x0001)
        return dir & 1 ? 1 : dir & 2 ? 0 : -1;
    if (svc == 0x0300)
        return dir & 1 ? 1 : dir & 2 ? 4 : -1;
    return -1;
}
inline uint32_t f_max(uint32_t) { return kMax; }
inline uint32_t f_src_free(uint32_t) { return 4; }

inline void complete_sends()
{
    htc_instance *inst = htc_instance_get(0);
    while (!g_sent.empty()) {
        hif_nbuf *b = g_sent.front();
        g_sent.pop_front();
        htc_send_done(b, inst);
    }
}

inline void ctrl_frame(const uint8_t *p, uint32_t n)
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

/* The fake HIF installed, its pipes emptied, HTC and HTT initialised. */
inline void htt_rig_start(void (*on_send)(uint32_t pipe, const hif_nbuf *b), uint32_t hif_mode)
{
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
    t.pipe_rx_limit = f_rx_limit;
    g_hif_ops = t;
    for (uint32_t &l : g_rx_limit)
        l = 0;
    g_end.clear();
    g_on_send = on_send;
    for (auto &q : g_posted)
        q.clear();
    g_sent.clear();
    plat_hif_mode = hif_mode;
    htc_init(0, nullptr, kMax, nullptr, nullptr);
    htt_tgt_init();
    htt_tgt_default_done_install();
}

/* Receive started; the host connects service 0x300 and completes set-up. */
inline void htt_rig_connect()
{
    htc_rx_start(0);
    const uint8_t conn[] = {0, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0x00, 0x03, 0x00, 0x00, 0, 0};
    ctrl_frame(conn, sizeof(conn));
    const uint8_t setup[] = {0, 0, 8, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0};
    ctrl_frame(setup, sizeof(setup));
}

}  // namespace htt_rig
