/*
 * Hardware scheduler ring layer: posting PPDU descriptors as commands,
 * committing a sub-ring's head, schedule ids, the FES status reader, the
 * ring traces and the scheduler's debug dump.
 *
 * Posting and triggering run on the transmit thread that owns the ring;
 * a post only writes the entry and moves the firmware's head, and the
 * trigger hands every entry posted since the last one to the scheduler by
 * writing the head register.  The FES reader runs in the scheduler's
 * interrupt handling and hands out one TLV at a time, only from pages the
 * hardware has left; the caller consumes it with
 * whal_hwsch_fes_status_advance.
 *
 * Everything the scheduler writes (FES TLVs and their lengths, the head in
 * the shadow word and in the register, CMD_STATUS entries) is hardware
 * input: a head past the ring or a TLV that would cross a page makes the
 * reader return WHAL_HWSCH_EINVAL with the read offset unchanged, never a
 * read outside the ring.  Firmware misuse (a ring index above 20, a full
 * ring) stops the image.  No lock: each ring belongs to one thread.
 */
#include "whal/whal_hwsch.h"

#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_sring.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit_control.h"
#include "whal/whal_xmit_desc.h"

uint32_t g_whal_hwsch_post_log;
uint32_t g_whal_hwsch_fes_tail_redirect[WHAL_MAX_MACS];

namespace {

constexpr uint32_t HWSCH_LOG_MODULE = 12u;
constexpr uint32_t HWSCH_LOG_INFO = 1u;
constexpr uint32_t HWSCH_TRACER_POST = 4u;
constexpr uint32_t HWSCH_TRACER_ID = 46u;
constexpr uint32_t HWSCH_TRACE_STATE = 12u;
constexpr uint32_t HWSCH_TRACE_POST = 0x1000Cu;
constexpr uint32_t HWSCH_SHADOW_GLITCH = 0x20DAu;
constexpr uint32_t HWSCH_EVT_MODE = 6u;
constexpr uint32_t HWSCH_EVT_DUMP = 7u;

inline uint32_t rd(const whal_dev *dev, uint32_t off) { return hwio_read((uint32_t)dev->regs + off); }
inline void wr(const whal_dev *dev, uint32_t off, uint32_t v) { hwio_write((uint32_t)dev->regs + off, v); }

inline uint32_t rd32(const void *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void wr32(void *p, uint32_t v) { memcpy(p, &v, 4); }

whal_hwsch_ctx *ctx_of(uint32_t mac)
{
    whal_hwsch_ctx *ctx = whal_hwsch_ctx_get(mac);
    A_ASSERT(ctx != nullptr);
    return ctx;
}

/* Payload length of a TLV header word: bits 10-21, or 10-18 with bit 25. */
inline uint32_t tlv_len(uint32_t hdr) { return (hdr & (1u << 25)) ? (hdr >> 10) & 0x1FFu : (hdr >> 10) & 0xFFFu; }
inline uint32_t tlv_tag(uint32_t hdr) { return (hdr >> 1) & 0x1FFu; }
inline uint16_t page_of(uint32_t off) { return (uint16_t)(off / WHAL_HWSCH_FES_PAGE_WORDS); }

/* The time stamp of the post trace and the dump: the low word of the
 * MAC's global TSF, read from its registers. */
uint32_t hwsch_tstamp(whal_dev *dev) { return (uint32_t)whal_get_global_tsf64(dev); }

}  // namespace

/* ---- posting -------------------------------------------------------------------------- */

void _whal_hwsch_post_cmd(whal_dev *dev, uint32_t ring_idx, void *desc, uint32_t flags)
{
    A_ASSERT_AT((ring_idx < 21), 423);
    whal_hwsch_ring_cfg *cfg = ctx_of(dev->mac_id)->ring_cfg[ring_idx];
    const uint32_t s = (flags >> WHAL_HWSCH_POST_SUB_SHIFT) & 3u;
    const uint32_t use_sub = flags & WHAL_HWSCH_POST_USE_SUB;
    const uint32_t reg_sub = (use_sub && s != 0) ? 1u : 0u;
    whal_hwsch_sub_ring *sr = &cfg->sub_ring_info[use_sub ? (s & 1u) : 0u];

    A_ASSERT(sr->base != nullptr && sr->size >= 2);
    sr->tail = rd(dev, WHAL_HWSCH_R_TAIL(ring_idx, reg_sub)) & 0xFFu;
    const uint32_t used = sr->tail <= sr->head ? sr->head - sr->tail : sr->head - sr->tail + sr->size;
    if (used >= (uint32_t)sr->size - 1u)
        A_ASSERT_AT(0, 448);

    sr->drain_wait = 1;
    cfg->post_count[s & 1u] = (uint16_t)((cfg->post_count[s & 1u] + 1u) & 0xFFu);

    auto *d = static_cast<uint8_t *>(desc);
    const uint32_t byte = (flags >> WHAL_HWSCH_POST_BYTE_SHIFT) & 0xFFu;
    uint32_t w76 = rd32(d + 76) & ~(1u << 3);
    if (byte != 0)
        w76 |= 1u << 3;
    wr32(d + 76, w76);
    uint32_t w72 = rd32(d + 72) & ~0xFFF0u;
    w72 |= byte << 4;
    if (flags & WHAL_HWSCH_POST_FLAG12)
        w72 |= 1u << 15;
    wr32(d + 72, w72);

    const uint32_t id = rd32(d + WHAL_HWSCH_CMD_DESC_OFF);
    hw_tracer_reg_write(dev->mac_id, HWSCH_TRACER_POST, id & 0xFFFFFu);

    uint8_t *entry = sr->base + sr->head * WHAL_HWSCH_CMD_LEN;
    memcpy(entry, d + WHAL_HWSCH_CMD_DESC_OFF, WHAL_HWSCH_CMD_LEN);
    cmnos_cache_clean_range(entry, WHAL_HWSCH_CMD_LEN);
    const uint32_t type = d[WHAL_PPDU_DESC_TYPE_OFF];
    if (type <= WHAL_PPDU_DESC_MAX_TYPE)
        cmnos_cache_clean_range(d + WHAL_PPDU_DESC_HDR_LEN, whal_ppdu_desc_user_rec_offset[type]);

    sr->head = sr->head + 1u == sr->size ? 0u : sr->head + 1u;

    if (g_whal_hwsch_post_log)
        WLAN_LOG(
            HWSCH_LOG_MODULE,
            HWSCH_LOG_INFO,
            "_whal_hwsch_post_cmd id 0x%X, ring_index (%lu): HW head/tail=%lu/%lu, WHAL head/tail=%lu/%lu TSF %lu\n",
            id,
            ring_idx,
            rd(dev, WHAL_HWSCH_R_HEAD(ring_idx, reg_sub)) & 0xFFu,
            rd(dev, WHAL_HWSCH_R_TAIL(ring_idx, reg_sub)) & 0xFFu,
            sr->head,
            sr->tail,
            (uint32_t)whal_get_tsf64(dev, 0));

    whal_hwsch_trace_post(dev, ring_idx, sr->head, sr->tail, reg_sub, rd32(entry), rd32(entry + 4));
}

void whal_hwsch_trig_cmd_ring(whal_dev *dev, uint32_t ring_idx, uint32_t sub)
{
    A_ASSERT_AT((ring_idx < 21), 568);
    const uint32_t s = sub == 1 ? 1u : 0u;
    wr(dev, WHAL_HWSCH_R_HEAD(ring_idx, s), ctx_of(dev->mac_id)->ring_cfg[ring_idx]->sub_ring_info[s].head);
}

uint32_t whal_hwsch_get_cmd_ring_head(whal_dev *dev, uint32_t ring_idx, uint32_t sub)
{
    A_ASSERT_AT((ring_idx < 21), 529);
    return ctx_of(dev->mac_id)->ring_cfg[ring_idx]->sub_ring_info[sub == 1 ? 1 : 0].head;
}

uint32_t whal_hwsch_get_ring_state(whal_dev *dev, uint32_t ring_idx, uint32_t *head_out, uint32_t *tail_out)
{
    A_ASSERT(ring_idx < WHAL_HWSCH_RINGS);
    if (head_out != nullptr)
        *head_out = rd(dev, WHAL_HWSCH_R_HEAD(ring_idx, 0)) & 0xFFu;
    if (tail_out != nullptr)
        *tail_out = rd(dev, WHAL_HWSCH_R_TAIL(ring_idx, 0)) & 0xFFu;
    return (rd(dev, WHAL_HWSCH_R_PENDING(0)) >> ring_idx) & 1u;
}

/* The ring index and the entry are checked before the read: either out of
 * range would read outside the ring records. */
uint32_t whal_hwsch_get_schedule_id(uint32_t mac, uint32_t ring_idx, uint32_t entry)
{
    A_ASSERT(ring_idx < WHAL_HWSCH_RINGS);
    const whal_hwsch_sub_ring *sr = &ctx_of(mac)->ring_cfg[ring_idx]->sub_ring_info[0];
    A_ASSERT(entry < sr->size);
    const uint32_t id = rd32(sr->base + entry * WHAL_HWSCH_CMD_LEN);
    const uint32_t queue_id = (id >> 8) & 0x1Fu;
    A_ASSERT_AT(queue_id == ring_idx, 918);
    return id;
}

uint32_t whal_hwsch_set_schedule_id(void *desc, uint32_t mac, uint32_t link, uint32_t ring_idx, uint32_t sub,
                                    uint32_t value6, uint32_t offset, uint32_t use_offset)
{
    A_ASSERT(ring_idx < WHAL_HWSCH_RINGS);
    auto *d = static_cast<uint8_t *>(desc);
    const uint32_t type = d[WHAL_PPDU_DESC_TYPE_OFF];
    A_ASSERT(type <= WHAL_PPDU_DESC_MAX_TYPE);
    const whal_hwsch_ring_cfg *cfg = ctx_of(mac)->ring_cfg[ring_idx];
    uint32_t seq = 0;
    if (sub == 0 || sub == 3)
        seq = cfg->post_count[0];
    else if (sub == 1)
        seq = cfg->post_count[1];
    if (use_offset)
        seq += offset;
    uint32_t id = (seq & 0xFFu) << TX_PPDU_DESC_ID_SEQ_SHIFT | ring_idx << TX_PPDU_DESC_ID_RING_SHIFT |
                  (sub & 3u) << TX_PPDU_DESC_ID_SUB_SHIFT | (value6 & 0x3Fu) << TX_PPDU_DESC_ID_VALUE_SHIFT |
                  (link & 7u) << TX_PPDU_DESC_ID_LINK_SHIFT;
    if (type == 8 || type == 14)
        id |= 1u << TX_PPDU_DESC_ID_LINK_SHIFT;
    wr32(d + WHAL_HWSCH_CMD_DESC_OFF, id);
    wr32(d + whal_ppdu_desc_trailer_offset[type], id);
    return id;
}

void whal_hwsch_trace_schedule_id(whal_dev *dev, uint32_t id)
{
    const whal_dev *d = dev != nullptr ? dev : whal_get_soc_ctx();
    hw_tracer_reg_write(d->mac_id, HWSCH_TRACER_ID, id & 0xFFFFFu);
}

/* ---- FES status ring ------------------------------------------------------------------ */

void whal_hwsch_fes_status_set_tail_idx(whal_dev *dev, uint32_t tail)
{
    A_ASSERT_AT(tail != 0xFFFF, 978);
    ctx_of(dev->mac_id)->status_cfg->tail_idx = tail;
    if (g_whal_hwsch_fes_tail_redirect[dev->mac_id] == 0)
        wr(dev, WHAL_HWSCH_R_FES_TAIL, tail);
}

void whal_hwsch_fes_status_get_head(uint32_t mac)
{
    whal_hwsch_fes_ring *st = ctx_of(mac)->status_cfg;
    st->head = st->reg_read_mode ? st->reg_head : (st->HP != nullptr ? *st->HP : 0u);
}

namespace {

/* The reader's head refresh, with the switch into and out of register-read
 * mode when the shadow cannot be trusted. */
uint32_t fes_head_refresh(whal_dev *dev, whal_hwsch_fes_ring *st)
{
    if (st->reg_read_mode) {
        const uint32_t reg = rd(dev, WHAL_HWSCH_R_FES_HEAD);
        if (reg != st->reg_head)
            cmnos_delay_us(10);
        st->reg_head = reg;
        if (st->HP != nullptr && reg == *st->HP) {
            st->reg_read_mode = 0;
            whal_hwsch_fes_state(dev, HWSCH_EVT_MODE, nullptr);
        } else {
            st->head = reg;
            return reg;
        }
    }
    const uint32_t shadow = st->HP != nullptr ? *st->HP : 0u;
    st->head = shadow;
    if ((shadow & 0xFFFFu) == HWSCH_SHADOW_GLITCH && rd(dev, WHAL_HWSCH_R_FES_HEAD) == 0) {
        st->head = 0;
        st->reg_head = 0;
        st->reg_read_mode = 1;
        whal_hwsch_fes_state(dev, HWSCH_EVT_MODE, nullptr);
        whal_hwsch_stats_get(dev->mac_id)->shadow_glitches++;
    }
    return st->head;
}

}  // namespace

uint32_t whal_hwsch_fes_status_read(whal_dev *dev, uint32_t **entry_out)
{
    whal_hwsch_fes_ring *st = ctx_of(dev->mac_id)->status_cfg;
    whal_hwsch_stats *stats = whal_hwsch_stats_get(dev->mac_id);
    *entry_out = nullptr;
    const uint32_t h = fes_head_refresh(dev, st);
    if (h > st->size)
        return WHAL_HWSCH_EINVAL;
    const uint32_t o = st->read_off;
    if (page_of(o) == page_of(h))
        return WHAL_HWSCH_OK;
    uint32_t *entry = st->base + o;
    if (page_of(o) != st->cur_page) {
        const uintptr_t line = (uintptr_t)entry & ~(uintptr_t)31u;
        cmnos_cache_inval_range((const void *)line, ((uintptr_t)entry & 31u) ? 544u : 512u);
        st->cur_page = page_of(o);
    }
    stats->last_entry = (uintptr_t)entry;
    stats->last_word = entry[0];
    if (page_of(o) != st->cur_page)
        return WHAL_HWSCH_EINVAL;
    /* A 64-bit header that does not fit before the ring's end, or a TLV
     * that would cross a page, is not handed out. */
    const uint32_t next = o + (tlv_len(entry[0]) + 8u) / 4u;
    if (o + 2u > st->size || (page_of(next) != page_of(o) && next % WHAL_HWSCH_FES_PAGE_WORDS != 0))
        return WHAL_HWSCH_EINVAL;
    *entry_out = entry;
    if ((entry[0] >> 26 | (uint64_t)entry[1] << 6) == 42u)
        stats->tlv_42++;
    stats->entry_prev = stats->entry_last;
    stats->entry_last = (uintptr_t)entry;
    return WHAL_HWSCH_OK;
}

uint32_t whal_hwsch_fes_status_advance(uint32_t mac, const uint32_t *entry)
{
    whal_hwsch_fes_ring *st = ctx_of(mac)->status_cfg;
    if (page_of(st->read_off) != st->cur_page)
        return WHAL_HWSCH_EINVAL;
    const uint32_t o = st->read_off + (tlv_len(entry[0]) + 8u) / 4u;
    if (o > st->size)
        return WHAL_HWSCH_EINVAL;
    st->read_off = o == st->size ? 0u : o;
    return WHAL_HWSCH_OK;
}

void whal_hwsch_fes_state(whal_dev *dev, uint32_t event, whal_hwsch_fes_state_rec *buf)
{
    whal_hwsch_fes_state_rec local;
    whal_hwsch_fes_state_rec *r = buf != nullptr ? buf : &local;
    whal_hwsch_ctx *ctx = ctx_of(dev->mac_id);
    const whal_hwsch_fes_ring *st = ctx->status_cfg;
    const whal_sring *cs = ctx->cmd_status_ring;
    r->v[0] = (uint16_t)rd(dev, WHAL_HWSCH_R_FES_HEAD);
    r->v[1] = (uint16_t)(st->HP != nullptr ? *st->HP : 0u);
    r->v[2] = (uint16_t)rd(dev, WHAL_HWSCH_R_FES_TAIL);
    r->v[3] = (uint16_t)st->sw_tail;
    r->v[4] = (uint16_t)rd(dev, WHAL_HWSCH_R_CS_HEAD);
    r->v[5] = (uint16_t)rd(dev, WHAL_HWSCH_R_CS_TAIL);
    r->v[6] = (uint16_t)(cs != nullptr && cs->head_ptr != 0 ? *(volatile uint32_t *)(uintptr_t)cs->head_ptr : 0u);
    r->v[7] = (uint16_t)(cs != nullptr && cs->tail_ptr != 0 ? hwio_read((uint32_t)cs->tail_ptr) : 0u);
    r->v[8] = (uint16_t)st->reg_read_mode;
    const uint32_t code = HWSCH_TRACE_STATE | (event & 0xFFFu) << 16 | (uint32_t)(dev->mac_id & 3u) << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, r->v, 18);
}

void whal_hwsch_trace_post(whal_dev *dev, uint32_t ring_idx, uint32_t head, uint32_t tail, uint32_t sub, uint32_t word0,
                           uint32_t word1)
{
    const uint32_t rec[7] = {
        (ring_idx & 0xFFFFu) | (sub & 3u) << 16, word0, word1 & 3u, (word1 >> 2) & 3u, head, tail, hwsch_tstamp(dev)};
    const uint32_t code = HWSCH_TRACE_POST | (uint32_t)(dev->mac_id & 3u) << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof(rec));
}

/* ---- scheduler registers -------------------------------------------------------------- */

/* 1 when queue q's transmit-queue record holds type 7, AIFS 0 and flag
 * bit 2: the scheduler keeps such a queue paused. */
uint32_t whal_hwsch_queue_stays_paused(uint32_t mac_id, uint32_t q)
{
    const whal_xmit_state *st = whal_xmit_state_get(mac_id);
    if (st == nullptr || q >= WHAL_NUM_TX_QUEUES)
        return 0;
    const whal_xmit_queue &r = st->queue[q];
    return r.type == 7u && r.aifs == 0u && (r.flags & WHAL_XMIT_QF_BIT2) != 0 ? 1u : 0u;
}

/* Clears and sets the queue's enable bit; a queue whose transmit-queue
 * record holds type 7, AIFS 0 and flag bit 2 keeps its bit cleared. */
void whal_hwsch_unpause_queue(whal_dev *dev, uint32_t q)
{
    A_ASSERT(q < WHAL_HWSCH_RINGS);
    const uint32_t v = rd(dev, WHAL_HWSCH_R_TXQ_EN);
    wr(dev, WHAL_HWSCH_R_TXQ_EN, v & ~(1u << q));
    if (!whal_hwsch_queue_stays_paused(dev->mac_id, q))
        wr(dev, WHAL_HWSCH_R_TXQ_EN, v | 1u << q);
}

/* Writes the queue's slot threshold byte and keeps the value in the
 * queue's transmit-queue record. */
void whal_hwsch_set_queue_slot_threshold(whal_dev *dev, uint32_t queue_id)
{
    A_ASSERT_AT((queue_id < 21), 821);
    const uint32_t q = queue_id;
    const uint32_t t = whal_reset_get_timing(dev->mac_id, 2);
    A_ASSERT(t != 0);
    const uint32_t x = (60u - 60u % t + t - 1u) & 0xFFu;
    const uint32_t shift = 8u * (q & 3u);
    const uint32_t v = rd(dev, WHAL_HWSCH_R_SLOT_TH(q));
    wr(dev, WHAL_HWSCH_R_SLOT_TH(q), (v & ~(0xFFu << shift)) | x << shift);
    whal_xmit_state *st = whal_xmit_state_get(dev->mac_id);
    if (st != nullptr)
        st->queue[q].slot_threshold = x;
}

void whal_hwsch_set_fes_mask(whal_dev *dev, uint32_t idx, uint32_t mask)
{
    if (idx > 3) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t v = 0;
    if ((mask & 0xFFu) != 0)
        v = ((mask & 0xFFu) * 0x01010101u) & ~(0xFFu << (8u * idx));
    wr(dev, WHAL_HWSCH_R_FES_MASK, v);
}

void whal_hwsch_init_regs(whal_dev *dev)
{
    wr(dev, 0xF030, rd(dev, 0xF030) & ~(0xE0u | 1u << 11 | 0x1Fu << 13));
    wr(dev, 0xC2CC, rd(dev, 0xC2CC) | 1u << 3);
    wr(dev, 0xC5AC, 0x3FFFF);
    wr(dev, 0xC5B0, 0x37FFFD);
    wr(dev, 0xF084, (rd(dev, 0xF084) & 0xFFFFu) | 1u << 24);
}

/* ---- debug dump --------------------------------------------------------------------------- */

void whal_hwsch_dump_cmd_status(whal_dev *dev)
{
    whal_hwsch_ctx *ctx = ctx_of(dev->mac_id);
    WLAN_LOG(HWSCH_LOG_MODULE,
             HWSCH_LOG_INFO,
             "MAC-%u cur_hw_tstamp=%x latency_cnt=%x fes_ring_th=%x latency_migtigation=%x, cca_hist=%x %x",
             dev->mac_id,
             hwsch_tstamp(dev),
             rd(dev, 0x17A58),
             rd(dev, WHAL_HWSCH_R_FES_CFG),
             rd(dev, 0x17A50),
             rd(dev, 0x152CC),
             rd(dev, 0x152C8));
    whal_hwsch_fes_state_rec s;
    whal_hwsch_fes_state(dev, HWSCH_EVT_DUMP, &s);
    WLAN_LOG(HWSCH_LOG_MODULE,
             HWSCH_LOG_INFO,
             "FES hw_head=%x hw_head_mem=%x hw_tail=%x sw_tail=%x reg_read_mode=%x CMD_STATUS head=%x tail=%x "
             "head_mem=%x tail_mem=%x",
             s.v[0],
             s.v[1],
             s.v[2],
             s.v[3],
             s.v[8],
             s.v[4],
             s.v[5],
             s.v[6],
             s.v[7]);

    const whal_sring *cs = ctx->cmd_status_ring;
    if (cs != nullptr && cs->base != 0) {
        const uint32_t n = cs->num_entries;
        const auto *mem = (const uint8_t *)(uintptr_t)cs->base;
        cmnos_cache_inval_range(mem, (uint32_t)cs->entry_size * n * 4u);
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *e = mem + (uint32_t)cs->entry_size * 4u * i;
            const uint32_t hdr = rd32(e);
            if (tlv_tag(hdr) != WHAL_HWSCH_TAG_CMD_STATUS) {
                WLAN_LOG(HWSCH_LOG_MODULE, HWSCH_LOG_INFO, "CMD_STATUS(%u): tag=%x", i, tlv_tag(hdr));
                continue;
            }
            const uint32_t w16 = rd32(e + 16), w44 = rd32(e + 44), w48 = rd32(e + 48);
            uint32_t dbg = (w44 >> 14) & 0x1FFFFu;
            dbg |= (w44 >> 31) << 20;
            if ((rd32(e + 12) >> 24) & 0xFu)
                dbg |= 1u << 24;
            WLAN_LOG(HWSCH_LOG_MODULE,
                     HWSCH_LOG_INFO,
                     "CMD_STATUS(%u): schedule_id=%x cmd_result=%x flush_req_reason=%x eval_tstamp=%x %x dbg_info=%x "
                     "fes_offset=%x %x",
                     i,
                     rd32(e + 8),
                     w16 >> 27,
                     (w16 >> 18) & 0xFFu,
                     rd32(e + 20),
                     rd32(e + 28),
                     dbg,
                     w48 & 0xFFFFu,
                     w48 >> 16);
        }
    }

    const whal_hwsch_fes_ring *st = ctx->status_cfg;
    if (st == nullptr || st->base == nullptr || st->size == 0)
        return;
    cmnos_cache_inval_range(st->base, st->size * 4u);
    const uint32_t head = st->head < st->size ? st->head : 0u;
    uint32_t off = st->sw_tail < st->size ? st->sw_tail : 0u;
    uint32_t walked = 0;
    while (off != head && walked < st->size) {
        if (off % 8u != 0) {
            WLAN_LOG(HWSCH_LOG_MODULE, HWSCH_LOG_INFO, "FES offset=%x invalid", off);
            return;
        }
        const uint32_t *e = st->base + off;
        const uint32_t words = (tlv_len(e[0]) + 8u) / 4u;
        const uint32_t tag = tlv_tag(e[0]);
        if (tag == WHAL_HWSCH_TAG_FES_END)
            WLAN_LOG(HWSCH_LOG_MODULE, HWSCH_LOG_INFO, "FES offset=%x length=%x FES_END", off, words);
        else if (tag == WHAL_HWSCH_TAG_FES_START)
            WLAN_LOG(HWSCH_LOG_MODULE,
                     HWSCH_LOG_INFO,
                     "FES offset=%x length=%x FES_START id=%x",
                     off,
                     words,
                     off + 2u < st->size ? e[2] : 0u);
        else
            WLAN_LOG(HWSCH_LOG_MODULE, HWSCH_LOG_INFO, "FES offset=%x length=%x tag=%x", off, words, tag);
        walked += words;
        off = (off + words) % st->size;
    }
}
