/*
 * The HTT core of the PCIe-radio image (see htt_core.h).
 */
#include "pcie_radio/platform/htt/htt_core.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/hif/hif_ce.h"

htt_tgt_ctx htt_ctx;
const uint32_t htt_msg_ring_bytes[HTT_MSG_RINGS] = {7168, 7168, 256, 4096, 16384};

namespace {

/* Each message buffer: the HTC descriptor, the HTC header room, then the
 * message; the descriptor's last word names the ring. */
constexpr uint32_t k_desc = sizeof(hif_buf);
constexpr uint32_t k_room = k_desc + HTC_PIPE_HDR;
constexpr uint32_t k_trailer_room = 16;

hif_buf *desc_of(uint8_t *msg) { return reinterpret_cast<hif_buf *>(msg - k_room); }

void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void release(hif_buf *b)
{
    const uint32_t r = b->rsvd1;
    if (r >= HTT_MSG_RINGS || htt_ctx.ring[r] == nullptr)
        return;
    if (htt_ctx.outstanding[r] != 0)
        __atomic_fetch_sub(&htt_ctx.outstanding[r], 1u, __ATOMIC_RELAXED);
    buf_ring_release(htt_ctx.ring[r], b);
}

void stats_req_rx(const uint8_t *msg, uint32_t len);
void tx_latency_cfg(const uint8_t *msg, uint32_t len);
void ignore(const uint8_t *, uint32_t) {}
void connected(void *, uint32_t ep) { htt_ctx.ep = ep; }

/* Statistics types answered as not supported. */
constexpr uint8_t k_not_supported[] = {7,  11, 14, 17, 20, 21, 24, 25, 26, 27, 32, 36, 38, 42, 43, 44,
                                       45, 47, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 67};

void stats_req_rx(const uint8_t *msg, uint32_t len)
{
    (void)len;
    htt_stats_req r = {};
    r.kind = HTT_STATS_REQ_KIND_HOST;
    r.pdev_mask = msg[1];
    r.type = msg[2];
    for (uint32_t i = 0; i < 4; i++)
        r.param[i] = get32(msg + 4 + 4 * i);
    r.reset = static_cast<uint8_t>(get32(msg + 20) & 1u);
    r.cookie[0] = get32(msg + 24);
    r.cookie[1] = get32(msg + 28);
    if (__atomic_exchange_n(&htt_ctx.stats_pending, 1u, __ATOMIC_ACQ_REL) != 0) {
        /* One request at a time: a later one is answered at once. */
        r.kind = HTT_STATS_REQ_KIND_BUSY;
        wal_htt_stats_buf_commit(&r, HTT_STATS_NOT_SUPPORTED, 1);
        return;
    }
    htt_ctx.stats_req = r;
    htt_stats_run(&htt_ctx.stats_req);
}

/* Type 37: word bits 8-10 the vdev, 11 enable, 12-27 interval, 28-31
 * grain; a reset of the vdev's bit when disabled. */
uint8_t g_latency_mask;
uint32_t g_latency_interval, g_latency_grain;

void tx_latency_cfg(const uint8_t *msg, uint32_t)
{
    const uint32_t w = get32(msg);
    const uint32_t vdev = (w >> 8) & 7u;
    const uint32_t enable = (w >> 11) & 1u;
    const uint32_t reset = enable ? 0u : 1u;
    g_latency_mask = static_cast<uint8_t>(g_latency_mask | 1u << vdev);
    if (enable) {
        g_latency_interval = (w >> 12) & 0xFFFFu;
        g_latency_grain = w >> 28;
    }
    PCIE_LOG(3,
             3,
             "GQL: htt cfg: enable %d interval %d grain %d vdev %d reset %d",
             enable,
             g_latency_interval,
             g_latency_grain,
             vdev,
             reset);
}

}  // namespace

uint32_t htt_tgt_dev_ready_sig_hdlr(void *dev)
{
    htt_ctx.dev = dev;
    htt_ctx.dev_ready_calls++;
    return 0;
}

uint32_t htt_stats_sig_hdlr(void *arg)
{
    __atomic_store_n(&htt_ctx.stats_sig_arg, arg, __ATOMIC_RELAXED);
    __atomic_add_fetch(&htt_ctx.stats_sigs, 1u, __ATOMIC_RELEASE);
    return 0;
}

void htt_tgt_h2t_register(uint32_t type, htt_h2t_fn fn, uint32_t min_len)
{
    if (type >= HTT_H2T_TYPES)
        return;
    htt_ctx.h2t[type] = fn;
    htt_ctx.h2t_min[type] = min_len;
}

void htt_stats_producer_register(uint32_t type, htt_stats_producer_fn fn)
{
    if (type < HTT_STATS_TYPES)
        htt_ctx.producer[type] = fn;
}

void htt_tgt_attach(htc_pipe_inst *htc)
{
    for (uint32_t r = 0; r < HTT_MSG_RINGS; r++) {
        if (htt_ctx.ring[r] == nullptr)
            htt_ctx.ring[r] = buf_ring_create(1, htt_msg_ring_bytes[r], BUF_RING_F_ALIGN4);
        htt_ctx.outstanding[r] = 0;
    }
    htt_tgt_h2t_register(HTT_H2T_VERSION_REQ, htt_tgt_version_conf, 4);
    htt_tgt_h2t_register(HTT_H2T_EXT_STATS_REQ, stats_req_rx, 32);
    htt_tgt_h2t_register(HTT_H2T_TX_LATENCY_CFG, tx_latency_cfg, 4);
    htt_tgt_h2t_register(HTT_H2T_IGNORED_24, ignore, 1);
    htt_ctx.stats_pending = 0;
    htt_ctx.htc = htc;
    htt_ctx.ep = 0;
    htt_ctx.svc = {HTT_SVC,
                   HTC_PIPE_RECV_BUF_BYTES - HTC_PIPE_HDR,
                   htt_tgt_htc_recv,
                   htt_tgt_send_done,
                   connected,
                   nullptr,
                   nullptr};
    if (htc != nullptr)
        htc_pipe_svc_register(htc, &htt_ctx.svc);
}

void htt_tgt_h2t_dispatch(const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len == 0)
        return;
    const uint32_t type = msg[0];
    if (type >= HTT_H2T_TYPES || htt_ctx.h2t[type] == nullptr) {
        htt_ctx.unknown++;
        return;
    }
    if (len < htt_ctx.h2t_min[type]) {
        htt_ctx.short_msgs++;
        PCIE_LOG(3, 3, "htt h2t type %d short: %d bytes", type, len);
        return;
    }
    htt_ctx.h2t[type](msg, len);
}

void htt_tgt_htc_recv(void *, uint32_t ep, hif_buf *buf)
{
    if (buf == nullptr)
        return;
    if (htt_ctx.ep == 0)
        htt_ctx.ep = ep;
    htt_tgt_h2t_dispatch(buf->data, buf->len);
    if (htt_ctx.htc != nullptr)
        htc_pipe_recv_return(htt_ctx.htc, ep, buf);
}

void htt_tgt_send_done(void *, uint32_t, hif_buf *run)
{
    while (run != nullptr) {
        hif_buf *next = run->next;
        run->next = nullptr;
        release(run);
        run = next;
    }
}

uint8_t *htt_tgt_msg_alloc(uint32_t ring, uint32_t len)
{
    if (ring >= HTT_MSG_RINGS || htt_ctx.ring[ring] == nullptr)
        return nullptr;
    const uint32_t extra = plat_host_if_type == HTT_HIF_TYPE_EXTRA ? HTT_HIF_EXTRA_BYTES : 0u;
    const uint32_t body = ((len + 3u) & ~3u) + k_trailer_room + extra;
    auto *store = static_cast<uint8_t *>(buf_ring_alloc(htt_ctx.ring[ring], k_room + body));
    if (store == nullptr)
        return nullptr;
    auto *b = reinterpret_cast<hif_buf *>(store);
    htc_buf_init(b, store + k_desc, static_cast<uint16_t>(HTC_PIPE_HDR + body), HTC_PIPE_HDR);
    b->rsvd1 = ring;
    __atomic_fetch_add(&htt_ctx.outstanding[ring], 1u, __ATOMIC_RELAXED);
    uint8_t *msg = store + k_room;
    memset(msg, 0, body);
    return msg;
}

void htt_tgt_send(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr)
        return;
    hif_buf *b = desc_of(msg);
    b->data = msg;
    b->len = static_cast<uint16_t>(len);
    b->next = nullptr;
    if (htt_ctx.htc == nullptr || htt_ctx.ep == 0 || htt_ctx.ep >= HTC_PIPE_EPS ||
        htt_ctx.htc->ep[htt_ctx.ep].svc == nullptr) {
        release(b);
        return;
    }
    _HTC_PipeSendMsg(htt_ctx.htc, htt_ctx.ep, b);
}

/* {0x00038800, element {tag 5, length 4, value}}: a request longer than 7
 * bytes naming tag 5 gives its value when it is 1, 2 or 21 (else 21);
 * without one the value is 1. */
void htt_tgt_version_conf(const uint8_t *msg, uint32_t len)
{
    uint16_t value = HTT_VERSION_DEFAULT;
    if (len > 7 && msg[4] == HTT_VERSION_TAG) {
        const uint16_t asked = static_cast<uint16_t>(msg[6] | msg[7] << 8);
        value = asked == 1 || asked == 2 || asked == 21 ? asked : static_cast<uint16_t>(HTT_VERSION_FALLBACK);
    }
    htt_ctx.dp_version = value;
    uint8_t *m = htt_tgt_msg_alloc(HTT_RING_NORMAL, 8);
    if (m == nullptr)
        cmnos_assert_fail("htt_tgt_hif_svc", "htt_tgt_hif_svc_msg_alloc", 610);
    put32(m, HTT_VERSION_CONF_WORD);
    m[4] = HTT_VERSION_TAG;
    m[5] = 4;
    m[6] = static_cast<uint8_t>(value);
    m[7] = static_cast<uint8_t>(value >> 8);
    htt_tgt_send(m, 8);
}

void htt_stats_run(htt_stats_req *req)
{
    bool refused = req->type == 0 || req->type >= HTT_STATS_TYPES || htt_ctx.producer[req->type] == nullptr;
    for (uint8_t t : k_not_supported)
        refused = refused || t == req->type;
    if (refused)
        wal_htt_stats_buf_commit(req, HTT_STATS_NOT_SUPPORTED, 1);
    else
        htt_ctx.producer[req->type](req);
    if (req == &htt_ctx.stats_req)
        __atomic_store_n(&htt_ctx.stats_pending, 0u, __ATOMIC_RELEASE);
}

namespace {

uint8_t *stats_buf_alloc(void) { return htt_tgt_msg_alloc(HTT_RING_NORMAL, HTT_STATS_CONF_HDR + HTT_STATS_BUF_BYTES); }

}  // namespace

uint8_t *wal_htt_stats_buf_reserve(htt_stats_req *req, uint32_t n)
{
    if (req == nullptr || req->done || n > HTT_STATS_BUF_BYTES)
        return nullptr;
    if (req->msg == nullptr) {
        req->msg = stats_buf_alloc();
        if (req->msg == nullptr)
            return nullptr;
        req->used = 0;
    }
    if (req->used + n > HTT_STATS_BUF_BYTES)
        return nullptr;
    uint8_t *p = req->msg + HTT_STATS_CONF_HDR + req->used;
    req->used += n;
    return p;
}

void wal_htt_stats_buf_commit(htt_stats_req *req, uint32_t status, uint32_t done)
{
    if (req == nullptr || req->done)
        return;
    if (req->msg == nullptr) {
        req->msg = htt_tgt_msg_alloc(HTT_RING_NORMAL, HTT_STATS_CONF_HDR);
        req->used = 0;
        if (req->msg == nullptr)
            return;
    }
    uint8_t *m = req->msg;
    put32(m, HTT_T2H_EXT_STATS_CONF);
    put32(m + 4, req->cookie[0]);
    put32(m + 8, req->cookie[1]);
    put32(m + 12, req->type | (status & 7u) << 8 | (done ? 1u : 0u) << 11 | (req->used & 0xFFFFu) << 16);
    req->msg = nullptr;
    htt_tgt_send(m, HTT_STATS_CONF_HDR + req->used);
    req->used = 0;
    req->done = done ? 1u : 0u;
}

bool htt_stats_buf_next(htt_stats_req *req)
{
    if (req == nullptr || req->done)
        return false;
    if (req->msg != nullptr && req->used == 0)
        return true;
    uint8_t *next = stats_buf_alloc();
    if (next == nullptr) {
        wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 1);
        return false;
    }
    if (req->msg != nullptr)
        wal_htt_stats_buf_commit(req, HTT_STATS_MORE, 0);
    req->msg = next;
    req->used = 0;
    return true;
}

void htt_tgt_reset(void)
{
    memset(&htt_ctx, 0, sizeof htt_ctx);
    g_latency_mask = 0;
    g_latency_interval = g_latency_grain = 0;
}
