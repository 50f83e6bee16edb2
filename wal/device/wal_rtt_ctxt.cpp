/*
 * The WAL's RTT context and report buffer.  See wal_rtt_ctxt.h.
 */
#include "wal/wal_rtt_ctxt.h"

#include <algorithm>
#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rtt.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_rtt_frames.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "whal/whal_rtt.h"

#define WAL_RTT_LOG_MODULE 5u
#define WAL_RTT_LOG_INFO 3u
#define RLOG(...) WLAN_LOG(WAL_RTT_LOG_MODULE, WAL_RTT_LOG_INFO, __VA_ARGS__)

#define WAL_RTT_ARENA_SOC 3u
/* The report areas are copied into events, never handed to the hardware:
 * they take no DMA memory (arena 1 holds the rings). */
#define WAL_RTT_ARENA_REPORT WAL_RTT_ARENA_SOC
#define WAL_RTT_WORK0_BYTES 36u
#define WAL_RTT_WORK1_BYTES 266u
#define WAL_RTT_WORK2_BYTES 196u
#define WAL_RTT_RX_POOL_BYTES (WAL_RTT_RX_IND_BUFS * WAL_RTT_RX_IND_BYTES)
#define WAL_RTT_OFLD_POOL_BYTES (WAL_RTT_RX_OFLD_BUFS * WAL_RTT_RX_OFLD_BYTES)
#define WAL_RTT_TX_POOL_BYTES (WAL_RTT_TX_POOL_BUFS * WAL_RTT_TX_BUF_BYTES)
#define WAL_RTT_PEER_COUNT_SHIFT 20u
#define WAL_RTT_PEER_COUNT_MASK 0x00F00000u
#define WAL_RTT_PEER_LAST_MEAS 0x10000u
#define WAL_RTT_PEER_TOLMAR 0x800u
#define WAL_RTT_DIST_NONE 0x3fffffff
#define WAL_RTT_UNIT_TEST_BAD 17u
#define WAL_RTT_UNIT_TEST_NO_VALUE 14u
#define WAL_RTT_11AZ_FIRST_ID 2u
#define WAL_RTT_11AZ_LAST_ID 4u

namespace {

rtt_psoc_handle *g_psoc;
rtt_burst_save *g_burst;
rtt_pdev_ctxt *g_pdev_ctxt[WAL_SOC_MAX_PDEVS];

uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

void wr32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

rtt_ctxt *ctxt_of(const wal_pdev *pdev)
{
    rtt_pdev_ctxt *r = wal_rtt_pdev_ctxt_get(pdev);
    return r != nullptr ? r->ctxt : nullptr;
}

}  // namespace

void wal_rtt_clear_measurement(rtt_ctxt *c)
{
    c->t1 = c->t2 = c->t3 = c->t4 = 0;
    c->meas_count = 0;
    c->rtt_sum = 0;
    c->sample_count = 0;
    memset(c->samples, 0, sizeof(c->samples));
    c->num_frms_rx = 0;
    c->no_meas_frames = 0;
}

namespace {

/* Makes half idx the current one and tells the report descriptor. */
void switch_half(rtt_ctxt *c, uint32_t idx, uint32_t start)
{
    c->cur_idx = (uint8_t)idx;
    c->cur_buf = c->alloc_buff + idx * c->max_buff_len;
    c->wr = c->cur_buf + start;
    if (c->report_desc != nullptr)
        *c->report_desc = c->cur_buf;
}

void put_word(rtt_ctxt *c, uint32_t v)
{
    if (uint8_t *p = _wal_rtt_get_buffer_ptr(c, 4))
        wr32(p, v);
}

}  // namespace

void wal_rtt_peer_head_refresh(rtt_ctxt *c)
{
    if (c->peer_head == nullptr)
        return;
    const uint32_t since = (uint32_t)cmnos_time_ms() - c->start_ms;
    wr32(c->peer_head + 16, (uint32_t)c->num_frms_rx | (since << 16));
    wr32(c->peer_head + 20,
         (uint32_t)c->ftms_per_burst | (uint32_t)c->retry_after << 8 | (uint32_t)c->num_bursts_exp << 16 |
             (uint32_t)c->extra << 24);
    wr32(c->peer_head + 24, c->burst_idx);
    wr32(c->peer_head + 28, c->start_ts);
}

/* ---- attach and set-up ------------------------------------------------------------------ */

void _wal_rtt_psoc_init(wal_soc *soc)
{
    (void)soc;
    g_psoc = (rtt_psoc_handle *)cmnos_allocram(WAL_RTT_ARENA_SOC, sizeof(rtt_psoc_handle), 8);
    rtt_ctxt *c = (rtt_ctxt *)cmnos_allocram(WAL_RTT_ARENA_SOC, sizeof(rtt_ctxt), 8);
    memset(c, 0, sizeof(*c));
    g_psoc->ctxt = c;
    wal_rtt_init_11az_context(c);
    (void)cmnos_allocram(WAL_RTT_ARENA_SOC, WAL_RTT_WORK0_BYTES, 4);
    (void)cmnos_allocram(WAL_RTT_ARENA_SOC, WAL_RTT_WORK1_BYTES, 4);
    (void)cmnos_allocram(WAL_RTT_ARENA_SOC, WAL_RTT_WORK2_BYTES, 4);
    c->alloc_buff = (uint8_t *)cmnos_allocram(WAL_RTT_ARENA_REPORT, WAL_RTT_REPORT_AREA_BYTES, 8);
    c->work_area = (uint8_t *)cmnos_allocram(WAL_RTT_ARENA_REPORT, WAL_RTT_REPORT_AREA_BYTES, 8);
    c->max_buff_len = WAL_RTT_REPORT_HALF_BYTES;
    switch_half(c, 0, WAL_RTT_REPORT_START);
    g_burst = (rtt_burst_save *)cmnos_allocram(WAL_RTT_ARENA_SOC, WAL_RTT_BURST_SLOTS * sizeof(rtt_burst_save), 8);
    memset(g_burst, 0, WAL_RTT_BURST_SLOTS * sizeof(rtt_burst_save));
    memset(g_pdev_ctxt, 0, sizeof(g_pdev_ctxt));
    RLOG("_wal_rtt_psoc_init() wal_rtt_ctxt idx in rtt_psoc_handle: %d rtt_ctxt: %p alloc_buff_p: %p",
         0u,
         ptr_word(c),
         ptr_word(c->alloc_buff));
    RLOG("_wal_rtt_psoc_init() psoc_rtt handle: %p sizes rtt_tx_pool: %d rtt_rx_pool handle: %d, rtt_rx_ofld_pool: %d",
         ptr_word(g_psoc),
         WAL_RTT_TX_POOL_BYTES,
         WAL_RTT_RX_POOL_BYTES,
         WAL_RTT_OFLD_POOL_BYTES);
}

rtt_psoc_handle *wal_rtt_psoc_handle_get(void) { return g_psoc; }

uint32_t _wal_rtt_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || g_psoc == nullptr)
        return 0;
    wal_cfir_pdev_reset(pdev);
    rtt_pdev_ctxt *r = (rtt_pdev_ctxt *)cmnos_allocram(WAL_RTT_ARENA_SOC, sizeof(rtt_pdev_ctxt), 8);
    memset(r, 0, sizeof(*r));
    r->pdev = pdev;
    r->ctxt = g_psoc->ctxt;
    g_pdev_ctxt[pdev->mac_id] = r;
    (void)wal_rtt_11az_hw_info_pool_create(pdev);
    wal_cfir_req_register(pdev, &r->req);
    return 0;
}

rtt_pdev_ctxt *wal_rtt_pdev_ctxt_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    rtt_pdev_ctxt *r = g_pdev_ctxt[pdev->mac_id];
    return (r != nullptr && r->pdev == pdev) ? r : nullptr;
}

rtt_ctxt *wal_rtt_ctxt_get(const wal_pdev *pdev) { return ctxt_of(pdev); }

void _wal_rtt_init(wal_pdev *pdev, wal_rtt_ind_cb indication_cb, wal_rtt_report_cb report_cb, void *cb_arg,
                   uint8_t **report_desc, wal_rtt_az_status_cb az_status_cb)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr)
        return;
    c->ind_cb = indication_cb;
    c->report_cb = report_cb;
    c->cb_arg = cb_arg;
    c->az_status_cb = az_status_cb;
    c->report_desc = report_desc;
    c->cont = 0;
    c->peer_head = nullptr;
    switch_half(c, 0, WAL_RTT_REPORT_START);
}

void _wal_rtt_ctxt_init(wal_pdev *pdev, const uint8_t *peer_mac, const uint8_t *self_mac, uint32_t report_type,
                        uint16_t freq, uint32_t is_tolmar, uint32_t ack_mode, uint8_t ftms_per_burst)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr)
        return;
    wal_rtt_clear_measurement(c);
    memset(c->saved_rate, 0, sizeof(c->saved_rate));
    if (peer_mac != nullptr)
        memcpy(c->peer_mac, peer_mac, 6);
    else
        memset(c->peer_mac, 0, 6);
    if (self_mac != nullptr)
        memcpy(c->self_mac, self_mac, 6);
    else
        memset(c->self_mac, 0, 6);
    c->report_type = report_type;
    c->freq = freq;
    c->ack_mode = (uint8_t)ack_mode;
    c->ftms_per_burst = ftms_per_burst;
    c->expect_token = 0;
    c->flags = 0;
    if (is_tolmar)
        c->flags |= WAL_RTT_F_TOLMAR;
    if (ack_mode == WAL_RTT_ACK_HT_VHT || (ack_mode == WAL_RTT_ACK_NORMAL && is_tolmar))
        c->flags |= WAL_RTT_F_HT_VHT_ACK;
    RLOG("_wal_rtt_ctxt_init() :freq: %d is_tolmar: %d force_legacy_ack: %d enable_ht_vht_ack :%d self_mac: "
         "%08x%04x",
         freq,
         is_tolmar ? 1u : 0u,
         ack_mode == WAL_RTT_ACK_FORCE_LEGACY ? 1u : 0u,
         (uint32_t)(c->flags & WAL_RTT_F_HT_VHT_ACK),
         (uint32_t)c->self_mac[0] << 24 | (uint32_t)c->self_mac[1] << 16 | (uint32_t)c->self_mac[2] << 8 |
             c->self_mac[3],
         (uint32_t)c->self_mac[4] << 8 | c->self_mac[5]);
}

void wal_rtt_set_start_ts(rtt_ctxt *ctxt)
{
    if (ctxt != nullptr)
        ctxt->start_ms = (uint32_t)cmnos_time_ms();
}

static void restore_after_rtt(wal_pdev *pdev, uint32_t frame_type)
{
    if (pdev->whal != nullptr)
        whal_rtt_frame_recover(pdev->whal, frame_type);
    if (rtt_pdev_ctxt *r = wal_rtt_pdev_ctxt_get(pdev)) {
        r->req.cfg &= ~0xFFu;
        (void)wal_cfir_recompute(pdev);
    }
}

void wal_rtt_ctxt_clean(wal_pdev *pdev)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr)
        return;
    if (c->report_type == 2 || c->report_type == 3)
        _wal_report_type2_update_start_ts(pdev);
    c->expect_token = 0;
    wal_rtt_clear_measurement(c);
    /* buffers of a frame whose second half never came go back */
    if (c->pending_frame != nullptr) {
        wal_rtt_rx_buf_free(c->pending_frame);
        c->pending_frame = nullptr;
        c->debug_cnt[WAL_RTT_CNT_RXOFLD_DROP]++;
    }
    if (c->pending_ind != nullptr) {
        wal_rtt_rx_buf_free(c->pending_ind);
        c->pending_ind = nullptr;
        c->debug_cnt[WAL_RTT_CNT_RXIND_DROP]++;
    }
    c->flags &= (uint8_t)~WAL_RTT_F_TM_DONE;
    const uint16_t *d = c->debug_cnt;
    RLOG("wal_rtt_ctxt_clean: rxoffld_under_cnt: %d rxoffld_alloc_cnt: %d rxind_under_cnt: %d rxind_alloc_cnt: %d "
         "tm_rx_comp_cnt: %d rxoffld_drop_cnt: %d rxind_drop_cnt: %d",
         d[WAL_RTT_CNT_RXOFLD_UNDER],
         d[WAL_RTT_CNT_RXOFLD_ALLOC],
         d[WAL_RTT_CNT_RXIND_UNDER],
         d[WAL_RTT_CNT_RXIND_ALLOC],
         d[WAL_RTT_CNT_TM_RX_COMP],
         d[WAL_RTT_CNT_RXOFLD_DROP],
         d[WAL_RTT_CNT_RXIND_DROP]);
    restore_after_rtt(pdev, 1);
}

void wal_rtt_resp_frame_recover(wal_pdev *pdev)
{
    if (pdev != nullptr)
        restore_after_rtt(pdev, 0);
}

/* ---- saved bursts ----------------------------------------------------------------------- */

uint32_t wal_rtt_save_burst_params(wal_pdev *pdev, uint32_t *slot)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || g_burst == nullptr)
        return 1;
    for (uint32_t i = 0; i < WAL_RTT_BURST_SLOTS; i++) {
        rtt_burst_save *s = &g_burst[i];
        if (s->in_use)
            continue;
        s->in_use = 1;
        s->t1 = c->t1;
        s->t2 = c->t2;
        s->t3 = c->t3;
        s->t4 = c->t4;
        s->expect_token = c->expect_token;
        s->ftms_per_burst = c->ftms_per_burst;
        s->flags = (uint8_t)(c->flags & (WAL_RTT_F_HT_VHT_ACK | WAL_RTT_F_TOLMAR));
        s->ack_mode = c->ack_mode;
        s->num_bursts_exp = c->num_bursts_exp;
        s->burst_idx = c->burst_idx;
        s->extra = c->extra;
        if (slot != nullptr)
            *slot = i;
        return 0;
    }
    return 1;
}

void wal_rtt_restore_burst_params(wal_pdev *pdev, uint32_t slot)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || g_burst == nullptr || slot >= WAL_RTT_BURST_SLOTS || !g_burst[slot].in_use)
        return;
    const rtt_burst_save *s = &g_burst[slot];
    c->t1 = s->t1;
    c->t2 = s->t2;
    c->t3 = s->t3;
    c->t4 = s->t4;
    c->expect_token = s->expect_token;
    c->ftms_per_burst = s->ftms_per_burst;
    c->flags = (uint8_t)((c->flags & ~(WAL_RTT_F_HT_VHT_ACK | WAL_RTT_F_TOLMAR)) | s->flags);
    c->ack_mode = s->ack_mode;
    c->num_bursts_exp = s->num_bursts_exp;
    c->burst_idx = (uint16_t)(s->burst_idx + 1u);
    c->extra = s->extra;
    wal_rtt_free_burst_params(slot);
}

void wal_rtt_free_burst_params(uint32_t slot)
{
    if (g_burst == nullptr || slot >= WAL_RTT_BURST_SLOTS || !g_burst[slot].in_use)
        return;
    memset(&g_burst[slot], 0, sizeof(g_burst[slot]));
}

/* ---- receive indications ---------------------------------------------------------------- */

static cmnos_thread_blk *rt_thread_of(const wal_pdev *pdev)
{
    if (pdev->hw_cfg != nullptr && pdev->hw_cfg->intr_thread != nullptr)
        if (cmnos_thread_blk *b = cmnos_thread_find_by_name(pdev->hw_cfg->intr_thread))
            return b;
    return cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
}

void wal_rtt_deliver_rx_ind(wal_pdev *pdev, uint32_t id, uint16_t sw_peer_id, uint8_t a, uint8_t b, void *data)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr)
        return;
    cmnos_thread_blk *t = rt_thread_of(pdev);
    /* a full queue drops the indication: it is counted, the image goes on */
    wal_rtt_rx_ind_msg *m =
        t != nullptr ? (wal_rtt_rx_ind_msg *)cmnos_thread_msg_reserve(t, WAL_RTT_IND_MSG_ID, WAL_RTT_IND_MSG_BYTES)
                     : nullptr;
    if (m == nullptr) {
        c->debug_cnt[WAL_RTT_CNT_RXIND_DROP]++;
        return;
    }
    memset(m, 0, sizeof(*m));
    m->id = id;
    m->s_thr = (uint8_t)cmnos_thread_get_current_id();
    m->pdev = pdev;
    m->data = data;
    m->sw_peer_id = sw_peer_id;
    m->a = a;
    m->b = b;
    cmnos_thread_msg_post(t);
    RLOG("Deliver rtt RX Ind ID:%d  msg:%p s_thr:%d to RT at ticks:0x%x",
         id,
         ptr_word(m),
         (uint32_t)m->s_thr,
         (uint32_t)cmnos_time_ms());
}

/* The 16-bit sequence of an indication buffer (its first halfword) and
 * of a frame's receive-offload buffer. */
static uint16_t ind_seq(const void *buf)
{
    uint16_t s;
    memcpy(&s, buf, 2);
    return s;
}
static uint16_t frame_seq(const void *buf)
{
    uint16_t s;
    memcpy(&s, static_cast<const uint8_t *>(buf) + WAL_RTT_OFLD_SEQ_OFS, 2);
    return s;
}

void _wal_rtt_mt_cb(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < WAL_RTT_IND_MSG_BYTES)
        return;
    wal_rtt_rx_ind_msg m;
    memcpy(&m, payload, sizeof(m));
    RLOG("_wal_rtt_mt_cb: msg:0x%x id:0x%x s_thr:%d d_thr:%d ticks:0x%x",
         ptr_word(payload),
         m.id,
         (uint32_t)m.s_thr,
         cmnos_thread_get_current_id(),
         (uint32_t)cmnos_time_ms());
    rtt_ctxt *c = ctxt_of(m.pdev);
    if (c == nullptr) {
        wal_rtt_rx_buf_free(m.data);
        return;
    }
    if (m.id >= WAL_RTT_11AZ_FIRST_ID && m.id <= WAL_RTT_11AZ_LAST_ID) {
        rtt_11az_process_sequence_status(&m);
        return;
    }
    if (m.data == nullptr)
        return;
    if (c->pending_ind != nullptr) {
        wal_rtt_rx_buf_free(c->pending_ind);
        c->debug_cnt[WAL_RTT_CNT_RXIND_DROP]++;
    }
    if (c->pending_frame != nullptr && frame_seq(c->pending_frame) != ind_seq(m.data)) {
        wal_rtt_rx_buf_free(c->pending_frame);
        c->pending_frame = nullptr;
        c->flags &= (uint8_t)~WAL_RTT_F_TM_DONE;
        c->debug_cnt[WAL_RTT_CNT_RXOFLD_DROP]++;
    }
    c->pending_ind = m.data;
    wal_rtt_tm_rx_complete(m.pdev);
}

uint32_t wal_rtt_unit_test(rtt_ctxt *ctxt, uint32_t argc, const uint32_t *argv)
{
    if (ctxt == nullptr || argc == 0 || argv == nullptr)
        return WAL_RTT_UNIT_TEST_BAD;
    switch (argv[0]) {
    case 0:
        for (uint32_t i = 0; i < WAL_RTT_DEBUG_COUNTERS; i++)
            RLOG("wal_rtt_unit_test: debug_cnt[%d] = %d", i, (uint32_t)ctxt->debug_cnt[i]);
        if (argc > 1 && argv[1] != 0)
            memset(ctxt->debug_cnt, 0, sizeof(ctxt->debug_cnt));
        return 0;
    case 1:
        if (argc < 2)
            return WAL_RTT_UNIT_TEST_NO_VALUE;
        ctxt->debug_flags = (ctxt->debug_flags & ~1u) | (argv[1] != 0 ? 1u : 0u);
        return 0;
    default: return WAL_RTT_UNIT_TEST_BAD;
    }
}

/* ---- the report buffer ------------------------------------------------------------------ */

uint32_t wal_rtt_report_len(const rtt_ctxt *ctxt)
{
    return (uint32_t)(ctxt->wr - ctxt->cur_buf) - WAL_RTT_REPORT_START;
}

uint8_t *_wal_rtt_get_buffer_ptr(rtt_ctxt *c, uint32_t n)
{
    if (c == nullptr || c->alloc_buff == nullptr || n > WAL_RTT_REPORT_MAX_RECORD)
        return nullptr;
    const uint32_t rem = (uint32_t)(c->cur_buf + c->max_buff_len - c->wr);
    if (n > rem) {
        if (c->report_cb != nullptr)
            c->report_cb(c->cb_arg, 1, c->cur_buf, wal_rtt_report_len(c));
        switch_half(c, c->cur_idx ^ 1u, WAL_RTT_REPORT_CONT_START);
        c->peer_head = nullptr;
        c->cont = 1;
    }
    uint8_t *p = c->wr;
    memset(p, 0, n);
    c->wr += n;
    RLOG("_wal_rtt_get_buffer_ptr:max_len:0x%x rem_len:0x%x reqd_len:0x%x buff:0x%x buf_p:0x%x cur_p:0x%x",
         c->max_buff_len,
         rem,
         n,
         ptr_word(c->cur_buf),
         ptr_word(p),
         ptr_word(c->wr));
    return p;
}

void _wal_report_type2_buffer_init(wal_pdev *pdev, uint32_t value, uint32_t chan, uint32_t report_type)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || c->alloc_buff == nullptr)
        return;
    uint8_t *b = c->cur_buf;
    memset(b + WAL_RTT_REPORT_START, 0, 0x40 - WAL_RTT_REPORT_START);
    wr32(b + 0x10, WAL_RTT_TLV(WAL_RTT_TAG_FIXED, 0x18));
    wr32(b + 0x14, 4);
    wr32(b + 0x18, WAL_RTT_TLV(WAL_RTT_TAG_VALUE, 0) | value);
    wr32(b + 0x28, WAL_RTT_TLV(WAL_RTT_TAG_REPORT, 0x14));
    wr32(b + 0x2c, report_type);
    wr32(b + 0x38, chan);
    wr32(b + 0x3c, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
    c->wr = b + 0x40;
    c->peer_head = nullptr;
    c->cont = 0;
    c->add_ie_data = 0;
    RLOG("_wal_report_type2_buffer_init buff = %p cur_p = %p chan = %d report_type = %d",
         ptr_word(b),
         ptr_word(c->wr),
         chan,
         report_type);
}

void wal_report_type2_per_peer_report_buff_init(wal_pdev *pdev, const uint8_t *mac, uint32_t a, uint32_t b, uint32_t cc)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr)
        return;
    uint8_t *h = _wal_rtt_get_buffer_ptr(c, WAL_RTT_PEER_HDR_BYTES);
    if (h == nullptr)
        return;
    if (!c->cont) {
        const uint32_t w = rd32(c->cur_buf + 0x2c);
        const uint32_t n = ((w & WAL_RTT_PEER_COUNT_MASK) >> WAL_RTT_PEER_COUNT_SHIFT) + 1u;
        wr32(c->cur_buf + 0x2c,
             (w & ~WAL_RTT_PEER_COUNT_MASK) | ((n << WAL_RTT_PEER_COUNT_SHIFT) & WAL_RTT_PEER_COUNT_MASK));
    }
    uint8_t m[6] = {};
    if (mac != nullptr)
        memcpy(m, mac, 6);
    wr32(h, WAL_RTT_TLV(WAL_RTT_TAG_PEER, WAL_RTT_PEER_HDR_BYTES));
    wr32(h + 4, (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24);
    wr32(h + 8, (uint32_t)m[4] | (uint32_t)m[5] << 8);
    wr32(h + 12,
         (a & 7u) << 8 | ((c->flags & WAL_RTT_F_TOLMAR) ? WAL_RTT_PEER_TOLMAR : 0u) | (b & 3u) << 12 | (cc & 3u) << 14);
    c->peer_head = h;
    c->num_frms_rx = 0;
    c->meas_count = 0;
    wal_rtt_peer_head_refresh(c);
    c->add_ie_data = 1;
    c->flags &= (uint8_t)~WAL_RTT_F_IE_ADDED;
    RLOG("wal_report_type2_per_peer_report_buff_init for %08x%02x", rd32(h + 4), (uint32_t)m[5]);
}

void wal_rtt_open_frame_list(rtt_ctxt *c)
{
    if (c == nullptr || !c->add_ie_data)
        return;
    if (!(c->flags & WAL_RTT_F_IE_ADDED))
        put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_IE, 4));
    put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
    c->add_ie_data = 0;
}

uint8_t *wal_rtt_frame_record(rtt_ctxt *c)
{
    uint8_t *r = _wal_rtt_get_buffer_ptr(c, WAL_RTT_FRAME_REC_BYTES);
    if (r == nullptr)
        return nullptr;
    wr32(r, WAL_RTT_TLV(WAL_RTT_TAG_FRAME, WAL_RTT_FRAME_REC_BYTES));
    if (c->peer_head != nullptr) {
        const uint32_t w = rd32(c->peer_head + 12);
        wr32(c->peer_head + 12, (w & ~0xFFu) | ((w + 1u) & 0xFFu));
    }
    return r;
}

void wal_report_type2_buffer_update_loop_info(wal_pdev *pdev)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr)
        return;
    RLOG("wal_report_type2_buffer_update_loop_info: loop_start:%d, loop_end:%d", 0u, 1u);
    if (c->add_ie_data) {
        put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_IE, 4));
        put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
        c->add_ie_data = 0;
    }
    put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_LIST_END, 4));
}

void wal_rtt_update_last_meas(wal_pdev *pdev, uint32_t is_last_meas)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || c->peer_head == nullptr)
        return;
    if (is_last_meas)
        wr32(c->peer_head + 12, rd32(c->peer_head + 12) | WAL_RTT_PEER_LAST_MEAS);
    RLOG("rtt: update_last_meas: peer_head:%p, is_last_meas:%d", ptr_word(c->peer_head), is_last_meas);
}

void _wal_report_type2_update_start_ts(wal_pdev *pdev)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || c->peer_head == nullptr || (rd32(c->peer_head + 12) & 0xFFu) != 0)
        return;
    wr32(c->peer_head + 12, rd32(c->peer_head + 12) | 1u | ((c->flags & WAL_RTT_F_TOLMAR) ? WAL_RTT_PEER_TOLMAR : 0u));
    wr32(c->peer_head + 24, c->burst_idx);
    wr32(c->peer_head + 28, c->start_ts);
    RLOG("_wal_report_type2_update_start_ts: start_ts(peer_head) %u", c->start_ts);
    if (c->add_ie_data) {
        put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_IE, 4));
        put_word(c, WAL_RTT_TLV(WAL_RTT_TAG_LIST_START, 4));
        c->add_ie_data = 0;
    }
    if (uint8_t *r = _wal_rtt_get_buffer_ptr(c, WAL_RTT_FRAME_REC_BYTES))
        wr32(r, WAL_RTT_TLV(WAL_RTT_TAG_FRAME, WAL_RTT_FRAME_REC_BYTES));
}

void _wal_report_type2_buffer_done(wal_pdev *pdev)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || c->alloc_buff == nullptr)
        return;
    if (c->report_cb != nullptr)
        c->report_cb(c->cb_arg, 0, c->cur_buf, wal_rtt_report_len(c));
    switch_half(c, c->cur_idx ^ 1u, WAL_RTT_REPORT_START);
    c->peer_head = nullptr;
    c->cont = 0;
}

/* ---- samples and distance --------------------------------------------------------------- */

void wal_rtt_add_sample(rtt_ctxt *c, int32_t rtt_ps, uint32_t tx_bw, uint32_t rx_bw, uint32_t tx_ch_idx,
                        uint32_t rx_ch_idx)
{
    if (c == nullptr || c->meas_count > WAL_RTT_MAX_SAMPLES || c->sample_count >= WAL_RTT_MAX_SAMPLES ||
        rtt_ps <= WAL_RTT_MIN_RTT_PS)
        return;
    const uint32_t i = c->sample_count++;
    rtt_sample *s = &c->samples[i];
    s->rtt_ps = rtt_ps;
    s->bw = (uint8_t)((tx_bw & 3u) | (rx_bw & 3u) << 2);
    s->tx_ch_idx = (uint8_t)tx_ch_idx;
    s->rx_ch_idx = (uint8_t)rx_ch_idx;
    c->rtt_sum += rtt_ps;
    RLOG("index: %d count: %d rtt_ps: %d sum_rtt: %d tx_bw: %d, rx_bw: %d tx_ch_idx: %d rx_ch_idx: %d",
         i,
         (uint32_t)c->meas_count,
         (uint32_t)rtt_ps,
         (uint32_t)c->rtt_sum,
         tx_bw & 3u,
         rx_bw & 3u,
         tx_ch_idx,
         rx_ch_idx);
}

void wal_rtt_chain_now(wal_pdev *pdev, uint32_t *tx_ch_idx, uint32_t *rx_ch_idx)
{
    const whal_rtt_chain_cfg *r = pdev != nullptr ? whal_rtt_chain_cfg_get(pdev->mac_id) : nullptr;
    *tx_ch_idx = r != nullptr ? r->rtt_selfgen_tx_chain_idx : 0u;
    *rx_ch_idx = r != nullptr ? r->rtt_rx_chain_idx : 0u;
}

void wal_rtt_set_chain(wal_pdev *pdev, uint32_t chain_idx)
{
    if (pdev == nullptr)
        return;
    const uint32_t mac = pdev->mac_id;
    if (chain_idx == WAL_RTT_CHAIN_RESET) {
        /* the MAC's automatic choice, chains 0 until it chooses */
        const uint32_t args[2] = {0, 0};
        whal_rtt_set_chain_cfg(mac, 2, args);
    } else {
        /* the self-generated half, held fixed on the chain both ways */
        const uint32_t args[4] = {0, 2, chain_idx & 0xFFu, chain_idx & 0xFFu};
        whal_rtt_set_chain_cfg(mac, 4, args);
    }
    /* The MAC's response chain follows at once. */
    if (pdev->whal != nullptr)
        (void)whal_rtt_recv_sta_txrx_chain_handle_event(pdev->whal, 1);
}

int32_t rtt_compute_distance(rtt_ctxt *c, uint32_t mode, int32_t *distance_cm)
{
    /* the inlier window around the median by the narrower bandwidth code */
    static const int32_t k_window_ps[4] = {105000, 46330, 35000, 28000};
    if (c == nullptr || distance_cm == nullptr)
        return -1;
    const uint32_t n = std::min<uint32_t>(c->sample_count, WAL_RTT_MAX_SAMPLES);
    if (n == 0)
        return -1;
    int32_t mean = 0, median = 0;
    if (mode == 2 && n > 2) {
        int32_t sorted[WAL_RTT_MAX_SAMPLES];
        for (uint32_t i = 0; i < n; i++)
            sorted[i] = c->samples[i].rtt_ps;
        std::sort(sorted, sorted + n);
        median = (n & 1u) ? sorted[n / 2] : (int32_t)(((int64_t)sorted[n / 2 - 1] + sorted[n / 2]) / 2);
        int64_t sum[2] = {0, 0};
        uint32_t cnt[2] = {0, 0};
        for (uint32_t i = 0; i < n; i++) {
            const rtt_sample &s = c->samples[i];
            const uint32_t bw = std::min<uint32_t>(s.bw & 3u, (s.bw >> 2) & 3u);
            const int64_t w = k_window_ps[bw];
            if ((int64_t)s.rtt_ps < (int64_t)median - w || (int64_t)s.rtt_ps > (int64_t)median + w) {
                RLOG("Detected Outlier. i: %d rtt: %d bw: %d", i, (uint32_t)s.rtt_ps, bw);
                continue;
            }
            const uint32_t ch = (s.tx_ch_idx <= 1 && s.tx_ch_idx == s.rx_ch_idx) ? s.tx_ch_idx : 0u;
            sum[ch] += s.rtt_ps;
            cnt[ch]++;
        }
        if (cnt[0] + cnt[1] == 0)
            return -1;
        int32_t min_mean = WAL_RTT_DIST_NONE;
        for (uint32_t ch = 0; ch < 2; ch++) {
            if (cnt[ch] == 0)
                continue;
            const int32_t m = (int32_t)(sum[ch] / (int64_t)cnt[ch]);
            min_mean = std::min(min_mean, m);
            RLOG("chain: %d cumilative_rtt_per_chain: %d, num_samples: %d min_mean_rtt: %d",
                 ch,
                 (uint32_t)sum[ch],
                 cnt[ch],
                 (uint32_t)min_mean);
        }
        mean = min_mean;
    } else {
        mean = (int32_t)(c->rtt_sum / (int64_t)n);
    }
    *distance_cm = (int32_t)((int64_t)mean * 3 / 200);
    RLOG("rtt_compute_distance num_meas: %d mean_rtt: %d median_rtt: %d distance_cm: %d",
         n,
         (uint32_t)mean,
         (uint32_t)median,
         (uint32_t)*distance_cm);
    return 0;
}

uint32_t wal_rtt_pack_rssi(const int8_t rssi[4])
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4; i++) {
        const int32_t r = rssi[i];
        const uint32_t v = r == -128 ? 128u : r > 27 ? 127u : (uint32_t)(uint8_t)(r + 100);
        w |= v << (8 * i);
    }
    return w;
}

/* ---- the second half of a received timing-measurement frame ----------------------------- */

void wal_rtt_tm_rx_complete(wal_pdev *pdev)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || c->pending_frame == nullptr)
        return;
    if (!(c->flags & WAL_RTT_F_TM_DONE)) {
        wal_rtt_tm_rx_process(pdev);
        c->flags |= WAL_RTT_F_TM_DONE;
    }
    if (c->pending_ind == nullptr)
        return;
    wal_rtt_tm_rx_ofld_ts(pdev);
    wal_rtt_rx_buf_free(c->pending_frame);
    wal_rtt_rx_buf_free(c->pending_ind);
    c->pending_frame = nullptr;
    c->pending_ind = nullptr;
    c->debug_cnt[WAL_RTT_CNT_TM_RX_COMP]++;
    c->flags &= (uint8_t)~WAL_RTT_F_TM_DONE;
}

/* ---- ranging peers and the location information of received PPDUs -------------------- */

rtt_peer_entry *wal_rtt_find_peer_entry(wal_pdev *pdev, const uint8_t *mac, uint32_t add)
{
    rtt_ctxt *c = ctxt_of(pdev);
    if (c == nullptr || mac == nullptr)
        return nullptr;
    rtt_peer_entry *free_e = nullptr;
    for (rtt_peer_entry &e : c->peers) {
        if (e.used && memcmp(e.mac, mac, 6) == 0)
            return &e;
        if (!e.used && free_e == nullptr)
            free_e = &e;
    }
    if (!add || free_e == nullptr)
        return nullptr;
    memset(free_e, 0, sizeof(*free_e));
    memcpy(free_e->mac, mac, 6);
    free_e->used = 1;
    return free_e;
}

void wal_rx_loc_info_copy(uint32_t loc_word0, rtt_peer_entry *entry, uint32_t phy_flags, const uint8_t *loc_info,
                          const uint8_t *t461)
{
    const uint32_t kind = (loc_word0 >> 2) & 3u;
    if (entry == nullptr || loc_info == nullptr || (kind != 1 && kind != 2))
        return;
    entry->flags |= WAL_RTT_PE_LOC;
    entry->flags = (entry->flags & ~WAL_RTT_PE_LOC_VALID) | ((phy_flags & 1u) ? WAL_RTT_PE_LOC_VALID : 0u);
    entry->flags = (entry->flags & ~WAL_RTT_PE_PHY_B1) | ((phy_flags & 2u) ? WAL_RTT_PE_PHY_B1 : 0u);
    memcpy(entry->loc_info, loc_info, WAL_RTT_LOC_INFO_BYTES);
    if (t461 != nullptr)
        memcpy(entry->t461, t461, WAL_RTT_T461_BYTES);
    entry->flags |= WAL_RTT_PE_COPIED;
}
