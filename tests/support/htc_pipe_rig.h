// HTC over pipes of the PCIe-radio image in one process: fresh arenas, a
// HIF operations table that keeps what HTC sends (each chain's bytes, in
// order, and the chain itself for a completion the test plays), the
// buffers it posts for receive and the pipes it configures, the service
// map the host gives (control 0x001 up 1 down 0, WMI 0x100 up 2 down 3,
// HTT 0x300 up 1 down 4), and the calling thread playing a WLAN thread id.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "kora/kora.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/trace/evt_tracer.h"

namespace htc_rig {

/* The calling thread as WLAN thread id (the block lives as long as the
 * object); the thread it was before comes back at the end. */
class thread_as {
public:
    explicit thread_as(uint32_t id) : blk_(std::make_unique<cmnos_thread_blk>())
    {
        if (!__atomic_load_n(&cmnos_thread_key_ready, __ATOMIC_ACQUIRE)) {
            kora_tls_create_key(&cmnos_thread_key, nullptr);
            __atomic_store_n(&cmnos_thread_key_ready, 1u, __ATOMIC_RELEASE);
        }
        prev_ = cmnos_thread_get_current();
        memset(blk_.get(), 0, sizeof(cmnos_thread_blk));
        blk_->thread_id = id;
        kora_tls_set_specific(cmnos_thread_key, blk_.get());
    }
    ~thread_as() { kora_tls_set_specific(cmnos_thread_key, prev_); }
    thread_as(const thread_as &) = delete;
    thread_as &operator=(const thread_as &) = delete;

private:
    std::unique_ptr<cmnos_thread_blk> blk_;
    cmnos_thread_blk *prev_ = nullptr;
};

struct sent {
    uint32_t pipe;
    std::vector<uint8_t> bytes; /* every buffer of the chain, in order */
    uint32_t nbufs;
    hif_buf *chain;
};

struct state {
    std::vector<sent> sends;
    std::vector<std::pair<uint32_t, hif_buf *>> posted;
    std::vector<std::pair<uint32_t, uint32_t>> configured;
    int send_rc = 0;
};
inline state g;
alignas(64) inline uint8_t g_mem[4][0x40000];
inline uint8_t g_hif_dummy[64];

inline hif_inst *get_inst() { return reinterpret_cast<hif_inst *>(g_hif_dummy); }
inline void register_cb(hif_inst *, const hif_cb_words *) {}
inline void pipe_config(hif_inst *, uint32_t pipe, uint32_t flags) { g.configured.push_back({pipe, flags}); }
inline int send(hif_inst *, uint32_t pipe, hif_buf *chain)
{
    if (g.send_rc != 0)
        return g.send_rc;
    sent s{pipe, {}, 0, chain};
    for (hif_buf *b = chain; b != nullptr; b = b->next) {
        s.bytes.insert(s.bytes.end(), b->data, b->data + b->len);
        s.nbufs++;
    }
    g.sends.push_back(std::move(s));
    return 0;
}
inline int return_recv_buf(hif_inst *, uint32_t pipe, hif_buf *buf)
{
    g.posted.push_back({pipe, buf});
    return 0;
}
inline int service_pipe(uint32_t svc, uint32_t dir)
{
    struct row {
        uint32_t svc, up, down;
    };
    static const row rows[] = {{0x001, 1, 0}, {0x100, 2, 3}, {0x300, 1, 4}};
    for (const row &r : rows)
        if (r.svc == svc)
            return static_cast<int>(dir == 1 ? r.up : dir == 2 ? r.down : 0xFF);
    return -1;
}

/* Arenas, the fake HIF and pipe map, servicing threads (pipes 0, 1, 4:
 * WLAN_HIF; 2, 3: WLAN RT0), firmware mode 0, no HTC or tracer. */
inline void lay()
{
    cmnos_allocram_reset();
    for (uint32_t i = 0; i < 4; i++)
        cmnos_allocram_arena_init(g_mem[i], sizeof g_mem[i], i | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
    g = {};
    memset(&hif_ce_ops, 0, sizeof hif_ce_ops);
    memset(&hif_pipecfg_ops, 0, sizeof hif_pipecfg_ops);
    hif_ce_ops.get_inst = get_inst;
    hif_ce_ops.register_cb = register_cb;
    hif_ce_ops.pipe_config = pipe_config;
    hif_ce_ops.send = send;
    hif_ce_ops.return_recv_buf = return_recv_buf;
    hif_pipecfg_ops.service_pipe = service_pipe;
    const uint32_t threads[PLAT_CE_PIPES] = {0, 0, 1, 1, 0, 10, 10, 10, 10};
    for (uint32_t p = 0; p < PLAT_CE_PIPES; p++)
        plat_ce_cfg.thread[p] = p < 9 ? threads[p] : 10;
    plat_ctx.fw_mode = 0;
    htc_pipe_reset();
    htc_pipe_setup_complete_hook = nullptr;
    evt_trace_reset();
}

/* Everything of lay() given back to the image's state. */
inline void clear()
{
    htc_pipe_reset();
    htc_pipe_setup_complete_hook = nullptr;
    evt_trace_reset();
    memset(&hif_ce_ops, 0, sizeof hif_ce_ops);
    memset(&hif_pipecfg_ops, 0, sizeof hif_pipecfg_ops);
    g = {};
}

/* An instance after its ready message (sent and completed). */
inline htc_pipe_inst *ready(uint32_t credits = 4, uint32_t size = 2048)
{
    htc_pipe_inst *htc = htc_create(0, credits, size, 0);
    _HTC_PipeReady(htc);
    std::vector<sent> s;
    s.swap(g.sends);
    for (sent &x : s)
        htc_send_complete(x.chain, htc);
    g.sends.clear();
    g.posted.clear();
    return htc;
}

/* A host frame (header and payload) in a receive buffer of the pipe. */
inline hif_buf *host_frame(uint8_t ep, const std::vector<uint8_t> &payload, uint8_t flags = 0)
{
    static uint8_t store[8][2048];
    static hif_buf bufs[8];
    static uint32_t next;
    const uint32_t i = next++ % 8;
    htc_buf_init(&bufs[i], store[i], 2048, 0);
    uint8_t *p = store[i];
    p[0] = ep;
    p[1] = flags;
    p[2] = static_cast<uint8_t>(payload.size());
    p[3] = static_cast<uint8_t>(payload.size() >> 8);
    p[4] = p[5] = p[6] = p[7] = 0;
    if (!payload.empty())
        memcpy(p + 8, payload.data(), payload.size());
    bufs[i].len = static_cast<uint16_t>(8 + payload.size());
    return &bufs[i];
}

}  // namespace htc_rig
