/*
 * Receive status reaping, the per-PPDU walk and the status-buffer posting.
 * See wal_rx_status.h.
 */
#include "wal/wal_rx_status.h"

#include <cstring>

#include "chips/int/rx_status_tlv.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/latency_profile.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "types/le_bytes.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_evm.h"
#include "wal/wal_rx_frames.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_soc.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_tlv.h"

#define WAL_RX_STATUS_LOG_MODULE 5u
#define WAL_RX_STATUS_LOG_INFO 2u
#define WAL_RX_FW_MODE_PKTGEN 1u
#define WAL_RX_TLV_HDR RX_TLV_HDR_BYTES
#define WAL_RX_DEADBEEF RX_STATUS_UNWRITTEN
/* The value bytes the walk reads of each TLV (the length must cover them). */
#define L_START RX_PPDU_START_LEN
#define L_USER RX_USER_LEN
#define L_RSSI RX_RSSI_LEN
#define L_PHY_WORDS 96u
#define L_END_INFO RX_END_INFO_LEN
#define L_MPDU RX_MPDU_REC_LEN
#define L_MPDU_END RX_MPDU_REC_END_LEN
#define L_HE_SIG_A 8u
#define L_RSSI_RANGING 72u
/* A walk step's result: go on to the next buffer. */
#define WALK_NEXT_BUF 0u

static wal_rx_soc_status_stats g_soc;
uint8_t wal_rx_progress_snapshot_on;
static uint32_t g_progress_last;
/* The status ring's pointers before and after the last reap loop. */
static uint32_t g_reap_ptrs[2];

wal_rx_soc_status_stats *wal_rx_soc_status_stats_get(void) { return &g_soc; }

namespace {

using le::rd16;
using le::rd32;
using le::rd64;
using le::wr32;
uint32_t tag_of(uint32_t h) { return (h >> RX_TLV_HDR_TAG_SHIFT) & RX_TLV_HDR_TAG_MASK; }
uint32_t len_of(uint32_t h) { return (h >> RX_TLV_HDR_LEN_SHIFT) & RX_TLV_HDR_LEN_MASK; }
uint32_t user_of(uint32_t h) { return h >> RX_TLV_HDR_USER_SHIFT; }
uint32_t align8(uint32_t n) { return (n + 7u) & ~7u; }
uint32_t now_ms32() { return (uint32_t)cmnos_time_ms(); }
/* A MAC byte as dB: minus 96, 0x80 (invalid) kept. */
int8_t mac_db(uint8_t b) { return b == 0x80u ? (int8_t)-128 : (int8_t)(b - 96); }
uint32_t chain_word(const uint8_t *p)
{
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4; i++)
        w |= (uint32_t)(uint8_t)mac_db(p[i]) << (8 * i);
    return w;
}

wal_rx_status_ctx *ctx_alloc(void)
{
    return static_cast<wal_rx_status_ctx *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_rx_status_ctx), 8));
}

/* Entries waiting on the status ring and its free entries. */
uint32_t stat_waiting(wal_rx_status_ctx *c)
{
    if (c->ring_mem == nullptr)
        return 0;
    return whal_sring_data_avail(&c->ring, 0) / WAL_RX_STAT_ENTRY_BYTES;
}
uint32_t stat_space(wal_rx_status_ctx *c)
{
    const uint32_t n = c->ring.num_entries;
    const uint32_t w = stat_waiting(c);
    return n > w + 1 ? n - 1 - w : 0;
}

bool has_hdr(const uint8_t *buf) { return tag_of(rd32(buf)) == RX_TLV_BUF_HEADER; }

void rec_clear(wal_rx_status_ctx *c) { memset(&c->rec, 0, sizeof(c->rec)); }

/* ---- the per-user and per-MPDU TLVs ------------------------------------------------------ */

/* Bit b of w, as 0 or 1. */
uint32_t bit_of(uint32_t w, uint32_t b) { return (w >> b) & 1u; }
/* The field of w at shift, width bits wide. */
uint32_t field_of(uint32_t w, uint32_t shift, uint32_t width) { return (w >> shift) & ((1u << width) - 1u); }

void user_fill(wal_rx_ppdu_user *u, const uint8_t *t, uint32_t index)
{
    memset(u, 0, sizeof(*u));
    const uint32_t rate = rd32(t + RX_USER_RATE_OFS), fail = rd32(t + RX_USER_FAIL_OFS), ok = rd32(t + RX_USER_OK_OFS);
    u->ppdu_id = rd16(t + RX_USER_PPDU_ID_OFS);
    u->sw_peer_id = wal_rx_ast_to_sw_peer_id(rd16(t + RX_USER_AST_INDEX_OFS));
    u->flags_a = (uint16_t)(bit_of(fail, RX_USER_FLAG_A1_BIT) << 1 | bit_of(fail, RX_USER_FLAG_A2_BIT) << 2);
    u->flags_b = (uint16_t)(bit_of(ok, RX_USER_FLAG_B0_BIT) | bit_of(ok, RX_USER_FLAG_B2_BIT) << 2 |
                            bit_of(ok, RX_USER_FLAG_B3_BIT) << 3 | bit_of(ok, RX_USER_FLAG_B4_BIT) << 4);
    u->valid = (uint8_t)(bit_of(ok, RX_USER_FC_VALID_BIT) | bit_of(ok, RX_USER_QOS_VALID_BIT) << 1 |
                         bit_of(ok, RX_USER_HT_CTRL_VALID_BIT) << 2 | bit_of(ok, RX_USER_HT_CTRL_NULL_VALID_BIT) << 3 |
                         bit_of(ok, RX_USER_VALID4_BIT) << 4 | bit_of(t[RX_USER_RESP_OFS], RX_USER_RESP_BIT) << 5);
    u->fc_field = rd16(t + RX_USER_FC_OFS);
    u->seq_ctrl = rd16(t + RX_USER_SEQ_CTRL_OFS);
    u->qos_control_field = rd16(t + RX_USER_QOS_CTRL_OFS);
    u->ht_control_field = rd32(t + RX_USER_HT_CTRL_OFS);
    u->mpdu_counts = field_of(ok, RX_USER_MPDU_OK_SHIFT, RX_USER_MPDU_OK_WIDTH) << 14 |
                     field_of(fail, RX_USER_MPDU_FAIL_SHIFT, RX_USER_MPDU_FAIL_WIDTH) << 23;
    u->rate = (uint16_t)(field_of(rate, RX_USER_MCS_SHIFT, RX_USER_MCS_WIDTH) |
                         field_of(rate, RX_USER_NSS_SHIFT, RX_USER_NSS_WIDTH) << 4);
    u->ul_rate_info = rd32(t + RX_USER_UL_RATE_INFO_OFS);
    const uint32_t ok_bytes = rd32(t + RX_USER_OK_BYTES_OFS), delims = rd32(t + RX_USER_DELIMS_OFS),
                   fail_bytes = rd32(t + RX_USER_FAIL_BYTES_OFS);
    u->rx_mpdu_bytes_count = field_of(ok_bytes, 0, RX_USER_BYTES_WIDTH) + field_of(fail_bytes, 0, RX_USER_BYTES_WIDTH);
    u->received_psdu_ok_bytes = field_of(ok_bytes, 0, RX_USER_BYTES_WIDTH);
    u->qos_data_tid_bitmap = rd16(t + RX_USER_TID_BITMAP_OFS);
    u->qos_data_tid_eosp_bitmap = rd16(t + RX_USER_EOSP_BITMAP_OFS);
    memcpy(u->qsize, t + RX_USER_QSIZE_OFS, sizeof(u->qsize));
    u->ht_control_null_field = rd32(t + RX_USER_HT_CTRL_NULL_OFS);
    u->null_delims = ((ok_bytes >> RX_USER_BYTES_WIDTH) | (delims >> RX_USER_BYTES_WIDTH) << 7 |
                      (fail_bytes >> RX_USER_BYTES_WIDTH) << 14) +
                     field_of(delims, 0, RX_USER_BYTES_WIDTH);
    u->word96 = rd32(t + RX_USER_TRIG_OFS);
    const uint32_t cnt_a = rd32(t + RX_USER_MSDU_CNT_A_OFS), cnt_b = rd32(t + RX_USER_MSDU_CNT_B_OFS);
    u->msdu_cnt[0] = (uint16_t)cnt_a;
    u->msdu_cnt[1] = (uint16_t)cnt_b;
    u->msdu_cnt[2] = (uint16_t)(cnt_a >> 16);
    u->msdu_cnt[3] = rd16(t + RX_USER_TCP_ACK_CNT_OFS);
    u->resp_info = (uint16_t)(rd32(t + RX_USER_RESP_OFS) >> 2);
    u->fw_field = (uint8_t)field_of(ok, RX_USER_FW_FIELD_SHIFT, RX_USER_FW_FIELD_WIDTH);
    u->user_index = (uint8_t)index;
}

void mpdu_add(wal_rx_ppdu_status *r, uint32_t user, const uint8_t *t)
{
    if ((rd16(t + RX_MPDU_REC_SKIP_OFS) & RX_MPDU_REC_SKIP_MASK) != 0)
        return;
    if (r->mpdu_cnt[user] >= WAL_RX_MPDU_TBL_ENTRIES)
        r->mpdu_cnt[user] = 0;
    uint8_t *e = r->mpdu_tbl[user][r->mpdu_cnt[user]++];
    const uint16_t f0 = (uint16_t)(rd32(t + RX_MPDU_REC_KEY_HI_OFS) >> RX_MPDU_REC_KEY_HI_SHIFT);
    const uint16_t f1 = rd16(t + RX_MPDU_REC_KEY_LO_OFS);
    const uint32_t w0 = rd32(t + RX_MPDU_REC_INFO_OFS), w1 = rd32(t + RX_MPDU_REC_KEY_OFS);
    const uint32_t kind = rd32(t + RX_MPDU_REC_KIND_OFS);
    memcpy(e, &f0, 2);
    memcpy(e + 2, &f1, 2);
    memcpy(e + 4, &w0, 4);
    memcpy(e + 8, &w1, 4);
    e[12] = (uint8_t)(bit_of(kind, RX_MPDU_REC_KIND0_BIT) | bit_of(kind, RX_MPDU_REC_KIND1_BIT) << 1 |
                      bit_of(kind, RX_MPDU_REC_KIND2_BIT) << 2 | 1u << 3);
}

/* The user's MPDU table into the MPDU-information ring, then cleared. */
void mpdu_forward(wal_rx_status_ctx *c, uint32_t user, const uint8_t *t195)
{
    wal_rx_ppdu_status *r = &c->rec;
    const uint32_t n = r->mpdu_cnt[user];
    r->mpdu_cnt[user] = 0;
    if (n == 0 || (rd32(t195 + RX_MPDU_REC_END_FLAGS_OFS) & RX_MPDU_REC_END_HOLD_MASK) != 0)
        return;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = r->mpdu_tbl[user][i];
        if ((e[12] & 8u) == 0)
            continue;
        if (c->mpdu_head - c->mpdu_tail >= WAL_RX_MPDU_SLOTS) {
            c->mpdu_overflow++;
            return;
        }
        uint16_t f0, f1;
        uint32_t w0, w1;
        memcpy(&f0, e, 2);
        memcpy(&f1, e + 2, 2);
        memcpy(&w0, e + 4, 4);
        memcpy(&w1, e + 8, 4);
        uint32_t kind = (e[12] & 1u) != 0 ? 0u : (e[12] & 2u) != 0 ? 1u : (e[12] & 4u) != 0 ? 2u : 3u;
        if (kind == 3 || (f0 == 0 && f1 == 0 && w1 == 0) || (w1 & 0xFFFFu) == 0xFFFFu)
            continue; /* the slot goes back */
        const uint32_t key = kind <= 1 ? (w1 & 0xFFFFu) : w1;
        wal_rx_mpdu_slot *s = &c->mpdu_ring[c->mpdu_head % WAL_RX_MPDU_SLOTS];
        *s = wal_rx_mpdu_slot{kind, key, w0, f0, f1};
        c->mpdu_head++;
    }
}

/* ---- the container ------------------------------------------------------------------------ */

/* RSSI of tag 100 (t: the TLV, its 168 value bytes checked). */
void rssi_take(wal_rx_status_ctx *c, uint8_t *t)
{
    wal_rx_ppdu_status *r = &c->rec;
    const uint32_t w = rd32(t + RX_RSSI_INFO_OFS);
    const uint32_t b = (w >> RX_RSSI_BW_SHIFT) & ((1u << RX_RSSI_BW_WIDTH) - 1u);
    const uint32_t m = (w >> RX_RSSI_CHAINS_SHIFT) & ((1u << RX_RSSI_CHAINS_WIDTH) - 1u);
    uint32_t sum = 0;
    bool redo = false;
    if (b >= 1 && b <= 4 && (m == 1 || m == 2 || m == 4 || m == 8)) {
        uint8_t ch[16];
        whal_recv_get_chain_rssi(t + 8, ch, m);
        sum = whal_recv_combine_subband_rssi(w, ch);
        redo = true;
    } else if ((b == 3 || b == 4) && m == 3) {
        uint8_t c0[16], c1[16];
        whal_recv_get_chain_rssi(t + 8, c0, 1);
        whal_recv_get_chain_rssi(t + 8, c1, 2);
        const uint32_t s0 = whal_recv_combine_subband_rssi(w, c0), s1 = whal_recv_combine_subband_rssi(w, c1);
        sum = ((uint32_t)whal_recv_db_add((uint16_t)(s0 * 16u), (uint16_t)(s1 * 16u)) + 8u) / 16u;
        redo = true;
    }
    if (redo) {
        t[RX_RSSI_COMB_OFS] = (uint8_t)(rd32(t + 32) + sum);
        cmnos_cache_clean_range(t + RX_TLV_HDR_BYTES, L_RSSI);
    }
    r->comb_rssi = mac_db(t[RX_RSSI_COMB_OFS]);
    for (uint32_t k = 0; k < 4; k++)
        r->chain_rssi[k] = chain_word(t + RX_RSSI_CHAIN_OFS + RX_RSSI_CHAIN_BYTES * k);
    r->rssi = mac_db(t[RX_RSSI_PPDU_OFS]);
    r->rssi_pad = 0x80;
    r->reception_type = (t[RX_RSSI_INFO_OFS] >> RX_RSSI_RTYPE_SHIFT) & ((1u << RX_RSSI_RTYPE_WIDTH) - 1u);
    r->rssi_seen = 1;
}

/* The nested TLVs of the container [p, end): false on a malformed one. */
bool container_walk(wal_rx_status_ctx *c, uint8_t *p, const uint8_t *end)
{
    wal_rx_ppdu_status *r = &c->rec;
    while (p + WAL_RX_TLV_HDR <= end) {
        const uint32_t h = rd32(p), tag = tag_of(h), len = len_of(h);
        if (tag == 0)
            return true;
        if (p + WAL_RX_TLV_HDR + align8(len) > end)
            return false;
        switch (tag) {
        case RX_TLV_RSSI:
            if (len < L_RSSI)
                return false;
            rssi_take(c, p);
            break;
        case RX_TLV_PHY_WORDS:
            if (len < L_PHY_WORDS + 8)
                return false;
            r->t103[0] = rd32(p + 96);
            r->t103[1] = rd32(p + 100);
            r->flags |= WAL_RX_PF_T103;
            break;
        case RX_TLV_PPDU_END_INFO:
            if (len < L_END_INFO)
                return false;
            r->ppdu_dur_us =
                (rd32(p + RX_END_INFO_DUR_OFS) >> RX_END_INFO_DUR_SHIFT) & ((1u << RX_END_INFO_DUR_WIDTH) - 1u);
            r->phy_err_code = ((p[RX_END_INFO_PHY_ERR_FLAG_OFS] >> RX_END_INFO_PHY_ERR_FLAG_BIT) & 1u) != 0
                                  ? p[RX_END_INFO_PHY_ERR_CODE_OFS]
                                  : WAL_RX_PHY_ERR_NONE;
            r->phy_flags = (uint16_t)((r->phy_flags & ~2u) |
                                      ((p[RX_END_INFO_PHY_FLAG_OFS] >> RX_END_INFO_PHY_FLAG_BIT) & 1u) << 1);
            r->ppdu_timestamp = rd64(p + RX_END_INFO_TSF_OFS);
            break;
        case RX_TLV_UL_COMMON:
            if (len >= 2)
                r->t126 = rd16(p + 8);
            break;
        case RX_TLV_LOCATION:
            if (len >= RX_LOCATION_INFO_LEN) {
                WLAN_LOG(WAL_RX_STATUS_LOG_MODULE,
                         WAL_RX_STATUS_LOG_INFO,
                         "RTT: WIFIPHYRX_LOCATION_E: location_info_valid:%d",
                         rd32(p + RX_LOCATION_INFO_OFS) & 1u);
                memcpy(r->loc_info, p + RX_LOCATION_INFO_OFS, sizeof(r->loc_info));
                r->phy_flags = (uint16_t)((r->phy_flags & ~1u) | (rd32(p + RX_LOCATION_INFO_OFS) & 1u));
            }
            break;
        case RX_TLV_PHY_BLOCK:
            if (len >= 24)
                memcpy(r->t461, p + 8, sizeof(r->t461));
            break;
        case RX_TLV_RSSI_RANGING:
            if (len >= L_RSSI_RANGING) {
                r->t101_seen = 1;
                r->t101_word = rd32(p + 8 + 64);
            }
            break;
        default: break;
        }
        p += WAL_RX_TLV_HDR + align8(len);
    }
    return true;
}

/* ---- one buffer ----------------------------------------------------------------------------- */

/* Walks one buffer of the PPDU (first: the PPDU's first buffer).  Returns
 * an outcome, or WALK_NEXT_BUF when the PPDU continues in the next one. */
uint32_t buf_walk(wal_rx_status_ctx *c, uint8_t *buf, bool first)
{
    wal_rx_ppdu_status *r = &c->rec;
    const bool continued = !first;
    uint32_t pos = 0;
    bool other = false; /* a tag other than header and filler */
    while (pos + WAL_RX_TLV_HDR <= WAL_RX_STAT_BUF_LEN) {
        uint8_t *t = buf + pos;
        const uint32_t h = rd32(t), tag = tag_of(h), len = len_of(h), user = user_of(h);
        if (tag == 0)
            return (r->flags & WAL_RX_PF_CONTAINER) != 0 ? WAL_RX_PPDU_NO_CONTAINER : WAL_RX_PPDU_MALFORMED;
        const uint32_t next = pos + WAL_RX_TLV_HDR + align8(len);
        if (next > WAL_RX_STAT_BUF_LEN)
            return WAL_RX_PPDU_MALFORMED;
        if (len >= 4 && rd32(t + len) == WAL_RX_DEADBEEF) {
            r->flags |= WAL_RX_PF_MALFORMED;
            return WAL_RX_PPDU_MALFORMED;
        }
        if (tag != RX_TLV_BUF_HEADER && tag != RX_TLV_FILLER)
            other = true;
        switch (tag) {
        case RX_TLV_BUF_HEADER: {
            whal_recv_tlv_rec hr = {};
            (void)whal_recv_check_tlv_294(t, &hr);
            r->flags |= WAL_RX_PF_HDR;
            r->phy_flags = (uint16_t)((r->phy_flags & ~(1u << 11)) | (hr.status & (1u << 11)));
            if ((r->phy_flags & (1u << 11)) != 0)
                return WAL_RX_PPDU_MALFORMED;
            /* The check saw the filler that carries the status on into the
             * next buffer; the walk meets it at its place. */
            r->flags |= hr.flags & WAL_RX_PF_CONTINUES;
            break;
        }
        case RX_TLV_PPDU_START:
            if (len < L_START)
                return WAL_RX_PPDU_MALFORMED;
            if (first && (r->flags & WAL_RX_PF_START) == 0) {
                r->ppdu_id = rd16(t + RX_PPDU_START_ID_OFS);
                r->ppdu_timestamp = rd64(t + RX_PPDU_START_TSF_OFS);
                r->start_word = rd32(t + RX_PPDU_START_WORD_OFS);
                r->flags |= WAL_RX_PF_START;
            } else if (rd16(t + RX_PPDU_START_ID_OFS) != r->ppdu_id) {
                return WAL_RX_PPDU_MALFORMED; /* the ppdu_id changed within the PPDU */
            }
            break;
        case RX_TLV_USER_INFO:
            if (len + WAL_RX_TLV_HDR >= 40 && r->n310 < 4 && r->n310 <= user)
                memcpy(r->c310[r->n310++], t, 40);
            break;
        case RX_TLV_MPDU_REC:
            if (user >= WAL_RX_STATUS_USERS) {
                c->malformed_users++;
                break;
            }
            if (len >= L_MPDU)
                mpdu_add(r, user, t);
            r->mpdu_rec_cnt = (uint16_t)((r->mpdu_rec_cnt & 0xFF00u) | ((r->mpdu_rec_cnt + 1u) & 0xFFu));
            break;
        case RX_TLV_MPDU_REC_END:
            if (user >= WAL_RX_STATUS_USERS) {
                c->malformed_users++;
                break;
            }
            r->mpdu_rec_cnt = (uint16_t)(r->mpdu_rec_cnt + 0x100u);
            if (len >= L_MPDU_END)
                mpdu_forward(c, user, t);
            else
                r->mpdu_cnt[user] = 0;
            break;
        case RX_TLV_USER_STATS:
            if (user >= WAL_RX_STATUS_USERS) {
                c->malformed_users++;
                break;
            }
            if (len < L_USER)
                return WAL_RX_PPDU_MALFORMED;
            if (rd32(t + RX_USER_LAST_WORD_OFS) == WAL_RX_DEADBEEF)
                return WAL_RX_PPDU_MALFORMED;
            if ((r->flags & WAL_RX_PF_START) == 0 && first) {
                /* the leftover user status of the last PPDU */
                return rd16(t + RX_USER_PPDU_ID_OFS) == c->last_ppdu_id ? WAL_RX_PPDU_LEFTOVER : WAL_RX_PPDU_NO_START;
            }
            if (user >= r->users_done && r->n_users < WAL_RX_STATUS_USERS) {
                user_fill(&r->users[user], t, user);
                r->user_mask = (uint8_t)(r->user_mask | 1u << user);
                r->n_users++;
                r->flags |= WAL_RX_PF_USER;
            }
            break;
        case RX_TLV_PPDU_END_CONT:
            r->flags |= WAL_RX_PF_CONTAINER;
            if (len < 8 || !container_walk(c, t + 16, buf + next))
                return WAL_RX_PPDU_MALFORMED;
            break;
        case RX_TLV_PPDU_END:
            if ((r->flags & WAL_RX_PF_CONTAINER) == 0)
                return continued ? WAL_RX_PPDU_SHORT : WAL_RX_PPDU_NO_CONTAINER;
            r->flags |= WAL_RX_PF_END;
            return r->phy_err_code != WAL_RX_PHY_ERR_NONE ? WAL_RX_PPDU_PHY_ERR : WAL_RX_PPDU_OK;
        case RX_TLV_FILLER:
            if (next != WAL_RX_STAT_BUF_LEN)
                return continued ? WAL_RX_PPDU_SHORT : WAL_RX_PPDU_NO_CONTAINER;
            if (!other && first)
                return WAL_RX_PPDU_SHORT; /* header and filler only */
            r->flags |= WAL_RX_PF_CONTINUES;
            return WALK_NEXT_BUF;
        default: break;
        }
        if (tag == RX_TLV_BUF_HEADER && first && pos == 0) {
            /* the PPDU start follows the header of the first buffer */
            whal_recv_tlv_rec sr = {};
            if (whal_recv_check_tlv_192(buf, &sr) != 0) {
                const uint32_t nh = next + WAL_RX_TLV_HDR <= WAL_RX_STAT_BUF_LEN ? rd32(buf + next) : 0u;
                if (tag_of(nh) == RX_TLV_USER_STATS && len_of(nh) >= 4 &&
                    next + WAL_RX_TLV_HDR + 4 <= WAL_RX_STAT_BUF_LEN)
                    return rd16(buf + next + RX_USER_PPDU_ID_OFS) == c->last_ppdu_id ? WAL_RX_PPDU_LEFTOVER
                                                                                     : WAL_RX_PPDU_NO_START;
                if (tag_of(nh) == RX_TLV_FILLER && next + WAL_RX_TLV_HDR + align8(len_of(nh)) == WAL_RX_STAT_BUF_LEN)
                    return WAL_RX_PPDU_SHORT;
                return WAL_RX_PPDU_NO_START;
            }
        }
        pos = next;
    }
    r->flags |= WAL_RX_PF_CONTINUES;
    return WALK_NEXT_BUF;
}

/* ---- the end of a PPDU ---------------------------------------------------------------------- */

/* TLV 119 marks a PPDU whose TLV 101 carries the ranging-NDP indication
 * (with the RSSI TLV present).  TLVs 100 and 101 sit in the end-of-PPDU
 * container, where the nested walk took them, or where the buffer's
 * container index names them. */
void ranging_lookup(wal_rx_status_ctx *c, const uint8_t *buf)
{
    wal_rx_ppdu_status *r = &c->rec;
    const uint8_t *sig = whal_recv_tlv_find(buf, RX_TLV_HE_SIG_A, L_HE_SIG_A);
    if (sig == nullptr || (sig[7] & 0x40u) == 0)
        return;
    const bool rssi = r->rssi_seen != 0 || whal_recv_tlv_find(buf, RX_TLV_RSSI, L_RSSI) != nullptr;
    uint32_t word = r->t101_word;
    bool have = r->t101_seen != 0;
    if (!have) {
        const uint8_t *v = whal_recv_tlv_find(buf, RX_TLV_RSSI_RANGING, L_RSSI_RANGING);
        have = v != nullptr;
        word = have ? rd32(v + 64) : 0u;
    }
    if (!rssi || !have || (word >> 31) == 0)
        return;
    r->ranging_ndp = 1;
    c->ranging_ndps++;
}

/* The factory receive test's view of a PPDU: its rate, bandwidth, RSSI,
 * good MPDUs and the MPDUs that failed their FCS. */
void test_tap(const wal_rx_ppdu_status *r)
{
    wal_rx_test_ppdu p{};
    p.rate_code = r->rate_code;
    p.bw = (uint8_t)(r->bw < 4 ? r->bw : 4u);
    p.rssi = r->rssi_seen != 0 ? r->rssi : (int8_t)WAL_RX_TEST_RSSI_NONE;
    for (uint32_t k = 0; k < WAL_EVM_CHAINS; k++)
        p.chain_rssi[k] = r->rssi_seen != 0 ? (int8_t)(r->chain_rssi[k] & 0xFFu) : (int8_t)WAL_RX_TEST_RSSI_NONE;
    uint32_t ok = 0;
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++)
        if ((r->user_mask & (1u << u)) != 0) {
            ok += (r->users[u].mpdu_counts >> 14) & 0x1FFu;
            p.failed += wal_rx_user_mpdu_fail(&r->users[u]);
        }
    p.mpdus = r->user_mask != 0 ? ok : 1u;
    wal_rx_test_tap_call(&p);
}

void ppdu_results(wal_rx_status_ctx *c, uint8_t *buf)
{
    wal_pdev *pdev = c->pdev;
    wal_rx_ppdu_status *r = &c->rec;
    if (r->phy_err_code != WAL_RX_PHY_ERR_NONE) {
        const uint32_t row = r->phy_err_code < WAL_RX_PHYERR_ROWS - 1 ? r->phy_err_code : WAL_RX_PHYERR_ROWS - 1;
        g_soc.phyerr_hist[row]++;
        g_soc.phyerr_total++;
        return;
    }
    r->tlv_buf = buf;
    wal_rc_rx_rate_decode(pdev, r->users, r);
    ranging_lookup(c, buf);
    c->pdev_rssi = r->rssi;
    for (uint32_t k = 0; k < 4; k++)
        for (uint32_t s = 0; s < 4; s++)
            c->pdev_chain_rssi[k][s] = (int8_t)(r->chain_rssi[k] >> (8 * s));
    if (platform_get_fw_mode() == WAL_RX_FW_MODE_PKTGEN)
        WLAN_LOG(WAL_RX_STATUS_LOG_MODULE, WAL_RX_STATUS_LOG_INFO, "RSSI :%d packet %d", r->rssi, c->ppdus + 1);
    (void)wal_rx_ppdu_kind_stats(pdev, buf);
    for (uint32_t u = 0; u < WAL_RX_STATUS_USERS; u++) {
        wal_rx_ppdu_user *pu = &r->users[u];
        if ((r->user_mask & (1u << u)) == 0)
            continue;
        r->flags_a_or |= pu->flags_a;
        r->flags_b_or |= pu->flags_b;
        /* The id comes from the MAC's address search of a received frame:
         * one that names no peer (a stale entry, a table not set up) is
         * no peer, never a stop. */
        qcache_peer *q = pu->sw_peer_id != 0xFFFFu ? _wal_get_qcache_peer(pu->sw_peer_id) : nullptr;
        r->peers[u] = q != nullptr ? q->peer : nullptr;
        wal_rx_ppdu_user_update(pdev, r, u);
        r->users_done++;
    }
    test_tap(r);
}

/* Within one access, reaps the pending ring entries one by one. */
void pending_reap(wal_rx_status_ctx *c)
{
    if (c->ring_mem == nullptr || c->pending_reaps == 0)
        return;
    whal_sring_start_read(&c->ring);
    while (c->pending_reaps != 0) {
        if (whal_sring_reap_begin(&c->ring, WAL_RX_STAT_ENTRY_BYTES) == 0) {
            c->reap_failures++;
            break;
        }
        c->pending_reaps--;
        c->reaped_entries++;
    }
    whal_sring_end_read(&c->ring, 0);
}

/* Moves the list's nodes up to and including n to its back. */
void list_rotate(wal_rx_status_ctx *c, wal_rx_stat_node *n)
{
    if (n == nullptr || n == c->tail)
        return;
    wal_rx_stat_node *first = c->head;
    c->head = n->next;
    c->tail->next = first;
    n->next = nullptr;
    c->tail = n;
}

/* Takes a stale buffer off the list into a free debug slot; false when
 * every slot is taken (the buffer is then recycled as any other). */
bool keep_aside(wal_rx_status_ctx *c, wal_rx_stat_node *n)
{
    if (c->n_kept >= WAL_RX_STALE_KEEP || !wal_rx_status_buf_unlink(c, n))
        return false;
    c->kept[c->n_kept++] = n;
    return true;
}

/* The 28-byte record of every completed PPDU: its timestamp, ppdu_id,
 * the first user's sw_peer_id, the processing time (us), the duration,
 * the ring pointers and a packed word (bits 0-4 flag word B, 5-7 flag
 * word A, 8-15 num_bufs, 16-21 the ring space, 22-31 the flags). */
void ppdu_trace(wal_rx_status_ctx *c, uint64_t now, uint32_t ptrs, uint32_t space)
{
    const wal_rx_ppdu_status *r = &c->rec;
    uint8_t rec[28];
    wr32(rec, (uint32_t)r->ppdu_timestamp);
    wr32(rec + 4, (uint32_t)(r->ppdu_timestamp >> 32));
    const uint16_t peer = (r->user_mask & 1u) != 0 ? r->users[0].sw_peer_id : (uint16_t)0xFFFFu;
    wr32(rec + 8, (uint32_t)r->ppdu_id | (uint32_t)peer << 16);
    wr32(rec + 12, r->t_begin != 0 ? (uint32_t)(now - r->t_begin) : 0u);
    wr32(rec + 16, r->ppdu_dur_us);
    wr32(rec + 20, ptrs);
    const uint32_t space6 = space < 0x3Fu ? space : 0x3Fu;
    wr32(rec + 24,
         (r->flags_b_or & 0x1Fu) | (uint32_t)(r->flags_a_or & 7u) << 5 | (uint32_t)r->num_bufs << 8 | space6 << 16 |
             (r->flags & 0x3FFu) << 22);
    wlan_dbg_trace_record(WAL_RX_STATUS_LOG_MODULE, WAL_RX_TRACE_PPDU, 1, rec, sizeof(rec));
}

uint32_t complete(wal_rx_status_ctx *c, wal_rx_stat_node *cur, uint32_t outcome)
{
    wal_pdev *pdev = c->pdev;
    wal_rx_ppdu_status *r = &c->rec;
    c->last_t126 = r->t126;
    const uint32_t thresh = c->thresh < WAL_RX_STAT_THRESH_MAX ? c->thresh : WAL_RX_STAT_THRESH_MAX;
    if (stat_space(c) >= thresh) {
        /* No entry names the buffers yet: only a complete or a dropped
         * PPDU is taken now; the others wait for their entries. */
        const bool take =
            (c->cfg & WAL_RX_STAT_CFG_RECYCLE) != 0 &&
            (outcome == WAL_RX_PPDU_OK || outcome == WAL_RX_PPDU_SHORT || outcome == WAL_RX_PPDU_MALFORMED);
        if (!take) {
            c->flow_defers++;
            rec_clear(c);
            c->last_outcome = (uint8_t)outcome;
            return 0;
        }
        c->flow_skips++;
    }
    if (r->flags & WAL_RX_PF_START)
        c->last_ppdu_id = r->ppdu_id;
    if (outcome != WAL_RX_PPDU_NO_BUF)
        r->num_bufs++;
    if (outcome == WAL_RX_PPDU_OK || outcome == WAL_RX_PPDU_PHY_ERR) {
        wal_rx_progress_snapshot(pdev);
        wal_rx_uplink_ppdu_done(pdev, r, nullptr);
    }
    /* The buffers of the PPDU: reset, moved to the back, handed on; a
     * stale buffer the debug keep option holds stays as it is, off the
     * list and unposted, until the next PPDU begins. */
    wal_rx_stat_node *first = c->head;
    list_rotate(c, cur);
    for (wal_rx_stat_node *n = first;;) {
        wal_rx_stat_node *const next = n->next;
        if (n == c->keep_pending && keep_aside(c, n)) {
            /* kept: taken off the list */
        } else {
            whal_recv_status_reclaim(n->buf);
            peer_rx_event(pdev, n);
        }
        if (n == cur)
            break;
        n = next;
    }
    c->keep_pending = nullptr;
    const uint32_t space = stat_space(c);
    if (stat_waiting(c) == 0) {
        c->ring_empty++;
        wal_rx_status_trace(c, WAL_RX_TRACE_RING_EMPTY, outcome, cur->buf, space);
    }
    if (outcome < WAL_RX_STAT_OUTCOMES) {
        if (outcome != WAL_RX_PPDU_OK)
            c->outcomes[outcome].ms = cmnos_time_ms();
        c->outcomes[outcome].bufs += r->num_bufs;
    }
    c->total_bufs += r->num_bufs;
    if (r->num_bufs > WAL_RX_STAT_THRESH_MAX)
        cmnos_error_trace_record();
    c->pending_reaps += r->num_bufs;
    pending_reap(c);
    const uint64_t now = cmnos_time_us();
    if (outcome != WAL_RX_PPDU_OK)
        wal_rx_status_trace(
            c, WAL_RX_TRACE_OUTCOME, outcome, cur->buf, (uint32_t)r->num_bufs << 16 | (space & 0xFFFFu));
    hw_tracer_reg_write(13, pdev->mac_id, r->num_bufs);
    const uint32_t ptrs = wal_rx_ring_ptr_trace(pdev, 1, 0);
    g_soc.ppdus++;
    g_soc.bufs += r->num_bufs;
    g_soc.last_ppdu_ms = now_ms32();
    g_soc.progress[1]++;
    c->ppdus++;
    ppdu_trace(c, now, ptrs, space);
    /* An incomplete PPDU of the outcome rows that name an unexpected end
     * (rows 6, 7 and 10 included, which this walk does not give). */
    const uint32_t needed = WAL_RX_PF_HDR | WAL_RX_PF_START | WAL_RX_PF_USER | WAL_RX_PF_CONTAINER | WAL_RX_PF_END;
    const bool odd = outcome == WAL_RX_PPDU_HDR_FAIL || outcome == WAL_RX_PPDU_NO_START ||
                     outcome == WAL_RX_PPDU_NO_CONTAINER || outcome == 6u || outcome == 7u || outcome == 10u;
    if ((r->flags & needed) != needed && odd)
        cmnos_error_trace_record();
    c->last_outcome = (uint8_t)outcome;
    rec_clear(c);
    if (c->head != nullptr) {
        wal_rx_status_hdr_inval(c->head->buf);
        if (has_hdr(c->head->buf))
            return 1;
    }
    return wal_rx_status_ring_ready(pdev, 1, 0) == 0 ? 1u : 0u;
}

/* A first buffer without header: WAL_RX_PPDU_STALE when it is stale (the
 * next buffer is not written either while status entries of buffers not
 * yet taken wait), else the call's result without consuming anything: 1
 * when the buffer has been written meanwhile or the firmware receive ring
 * took it, 0 while the status ring has no entry at this buffer's position
 * and the next buffer is written (the MAC is still writing this one), else
 * the buffer is not ready.
 *
 * The MAC writes a buffer before the status entry that names it, and an
 * MSDU buffer before the firmware receive ring's entry, which comes
 * before the status entries of later buffers.  So the status ring is read
 * first and the buffers and the firmware receive ring after it: a buffer
 * the ring's entries show as written is then seen written, and a buffer
 * still being written is never taken for a stale one.  Entries of buffers
 * already taken (their reap pending) say nothing of this buffer. */
uint32_t first_unwritten(wal_rx_status_ctx *c, wal_rx_stat_node *n)
{
    wal_pdev *pdev = c->pdev;
    const bool recycle = (c->cfg & WAL_RX_STAT_CFG_RECYCLE) != 0;
    const bool waiting = wal_rx_status_ring_ready(pdev, 1, 0) == 0;
    const bool untaken = stat_waiting(c) > c->pending_reaps;
    uint32_t hp = 0, tp = 0;
    whal_sring_get_hp_tp(&c->ring, 1, &hp, &tp);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    wal_rx_status_buf_inval(n->buf);
    if (has_hdr(n->buf))
        return 1;
    /* A buffer that holds an MSDU of the firmware receive ring leaves the
     * list once the peer receive events take it. */
    if (n == c->head && wal_rx_fw_ring_pending(pdev) != 0) {
        peer_rx_event(pdev, nullptr);
        if (c->head != n)
            return 1;
    }
    wal_rx_stat_node *next = n->next;
    bool next_hdr = false;
    if (next != nullptr) {
        wal_rx_status_hdr_inval(next->buf);
        next_hdr = has_hdr(next->buf);
    }
    const uint32_t entries = c->ring.num_entries != 0 ? c->ring.num_entries : 1u;
    const uint32_t words = c->ring.entry_size != 0 ? c->ring.entry_size : 2u;
    const bool at_this = hp / words == ((entries - 1u) & c->total_bufs);
    if (next_hdr && at_this) {
        wal_rx_ring_ptr_trace_record(pdev, WAL_RX_REASON_NOT_WRITTEN, 0);
        return 0;
    }
    const bool stale = next != nullptr && !next_hdr && recycle && untaken;
    if (!stale) {
        /* The peer receive events drain the firmware receive ring; the
         * buffer itself stays posted with the MAC. */
        if (recycle || (c->intr_snap & 0x40u) != 0)
            peer_rx_event(pdev, nullptr);
        wal_rx_ring_ptr_trace_record(pdev, WAL_RX_REASON_NOT_READY, 0);
        return waiting ? 1u : 0u;
    }
    return WAL_RX_PPDU_STALE;
}

}  // namespace

/* ---- attach ------------------------------------------------------------------------------------ */

wal_rx_status_ctx *wal_rx_status_ctx_of(wal_pdev *pdev)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    return rx != nullptr ? rx->status : nullptr;
}

wal_rx_status_ctx *wal_rx_status_attach(wal_pdev *pdev)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (rx == nullptr || rx->buf_block == nullptr || rx->buf_entries != 1 || rx->src[0].ring_mem == nullptr)
        return nullptr;
    wal_rx_status_ctx *c = ctx_alloc();
    if (c == nullptr)
        return nullptr;
    memset(c, 0, sizeof(*c));
    c->pdev = pdev;
    c->budget = WAL_RX_STAT_BUDGET;
    c->thresh = WAL_RX_STAT_THRESH_MAX;
    c->cfg = WAL_RX_STAT_CFG_RECYCLE;
    c->refill = &rx->src[0].sring;
    c->post_enabled = 1;
    c->num_bufs = rx->buf_count < WAL_RX_STAT_BUFS ? rx->buf_count : (uint16_t)WAL_RX_STAT_BUFS;
    /* The status ring: one 8-byte entry per filled buffer. */
    c->ring_mem = cmnos_allocram(1, WAL_RX_STAT_BUFS * WAL_RX_STAT_ENTRY_BYTES, 8);
    whal_sring *s = &c->ring;
    whal_sring_record_init(s, 0, 0, 2, (uint16_t)WAL_RX_STAT_BUFS, 1);
    s->base = (uint64_t)(uintptr_t)c->ring_mem;
    s->head_ptr = (uint64_t)(uintptr_t)cmnos_allocram(0, 8, 8);
    uint64_t bus = 0;
    const bool hw = pdev->mac_id == 0 && platform_virt_to_phys_ok((uint32_t)s->base, &bus) &&
                    platform_virt_to_phys_ok((uint32_t)s->head_ptr, &bus);
    s->tail_ptr = hw ? WAL_RX_STATUS_TAIL_REG : (uint64_t)(uintptr_t)cmnos_allocram(0, 8, 8);
    whal_ring_params_init(&s->ep[0], hw ? WAL_RX_STATUS_GROUP : 0u);
    whal_sring_int_defaults(&s->ep[0], s, 0);
    whal_sring_fw_ep_init(&s->ep[1]);
    whal_sring_ensure_rw_state(s, 0);
    /* The consumer's tail starts at the ring's start. */
    whal_sring_start_read(s);
    whal_sring_end_read(s, 0);
    /* The list in posting order: the buffers the buffer ring posted have
     * sequence numbers 0 on; the others wait. */
    wal_rx_status_window_set(c, WAL_RX_SEQ_WIN_MAX - 1, 0);
    for (uint32_t i = 0; i < c->num_bufs; i++) {
        wal_rx_stat_node *n = &c->nodes[i];
        n->buf = rx->buf_block + (size_t)i * WAL_RX_STAT_BUF_LEN;
        n->next = i + 1 < c->num_bufs ? &c->nodes[i + 1] : nullptr;
        if (i < rx->buf_posted) {
            n->posted = 1;
            n->state = 2;
            uint8_t *tag = n->buf + WAL_RX_BUF_HDR_LEN + WAL_RX_BUF_DATA_OFF - 8u;
            wr32(tag, c->next_seq);
            wr32(tag + 4, (uint32_t)(uintptr_t)n);
            n->seq = c->next_seq++;
            c->slots[c->wr_idx] = n;
            c->wr_idx = (uint8_t)((c->wr_idx + 1u) % (2u * c->win_n));
        } else {
            n->waiting = 1;
            if (c->wait_tail != nullptr)
                c->wait_tail->wnext = n;
            else
                c->wait_head = n;
            c->wait_tail = n;
        }
    }
    c->head = c->num_bufs != 0 ? &c->nodes[0] : nullptr;
    c->tail = c->num_bufs != 0 ? &c->nodes[c->num_bufs - 1] : nullptr;
    rx->status = c;
    wal_rx_fw_ring_attach(pdev, hw);
    return c;
}

/* ---- reaping ------------------------------------------------------------------------------------ */

uint32_t wal_rx_status_ring_ready(wal_pdev *pdev, uint32_t need, uint32_t check)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr || c->ring_mem == nullptr || c->refill == nullptr || c->refill->ring_sz == 0)
        return 1;
    if ((check & 1u) != 0 && wal_rx_fw_ring_pending(pdev) != 0)
        return 0;
    if ((need & 2u) != 0 && whal_sring_space_avail(c->refill, 0) / WAL_RX_STAT_ENTRY_BYTES + 1u < c->win_n)
        return 0;
    const uint32_t thresh = c->thresh < WAL_RX_STAT_THRESH_MAX ? c->thresh : WAL_RX_STAT_THRESH_MAX;
    if ((need & 1u) != 0 && stat_space(c) < thresh)
        return 0;
    return 1;
}

uint32_t wal_rx_status_more(wal_pdev *pdev) { return wal_rx_status_ring_ready(pdev, 1, 0); }

void wal_rx_status_buf_inval(uint8_t *buf) { cmnos_cache_inval_range(buf, WAL_RX_STAT_BUF_LEN); }

void wal_rx_status_hdr_inval(uint8_t *buf) { cmnos_cache_inval_range(buf, 48); }

int32_t wal_rx_status_hdr_check(const uint8_t *buf) { return has_hdr(buf) ? 0 : -1; }

void wal_rx_status_reap(wal_pdev *pdev)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr)
        return;
    uint32_t hp = 0, tp = 0;
    for (uint32_t round = 0; round < WAL_RX_STAT_REAP_ROUNDS; round++) {
        whal_sring_get_hp_tp(&c->ring, 1, &hp, &tp);
        g_reap_ptrs[0] = hp << 16 | tp;
        if (wal_rx_status_ring_ready(pdev, 3, 1) != 0)
            break;
        if (rx_process_recv_status(pdev) == 0)
            break;
    }
    if ((c->cfg & WAL_RX_STAT_CFG_RECYCLE) != 0 && c->pending_reaps != 0 && stat_waiting(c) != 0)
        pending_reap(c);
    whal_sring_get_hp_tp(&c->ring, 1, &hp, &tp);
    g_reap_ptrs[1] = hp << 16 | tp;
    if ((c->cfg & WAL_RX_STAT_CFG_SUSPENDED) == 0 && wal_rx_status_ring_ready(pdev, 1, 0) == 0)
        cmnos_error_trace_record();
}

uint32_t wal_rx_status_intr_process(wal_pdev *pdev)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr)
        return 0;
    const bool pktgen = platform_get_fw_mode() == WAL_RX_FW_MODE_PKTGEN;
    if ((c->cfg & WAL_RX_STAT_CFG_SUSPENDED) != 0) {
        if (!pktgen) {
            c->intr_susp_count++;
            c->intr_susp_ms = now_ms32();
        }
        return 0;
    }
    const uint32_t snap_reg = pdev->mac_id == 0 ? WAL_RX_INTR_SNAP_MAC0 : WAL_RX_INTR_SNAP_MAC1;
    if (!pktgen) {
        c->intr_snap = pdev->mac_id <= 1 ? hwio_read(snap_reg) : 0;
        c->intr_count++;
        c->intr_ms = now_ms32();
    }
    if (pdev->mac_id <= 1)
        whal_rx_intr_status_ack(pdev->whal, snap_reg, c->intr_snap);
    /* The receive DMA writes a buffer before its ring entry: a PPDU taken
     * in between left its ring reap pending, and the entry's arrival is
     * this interrupt.  Reaping here keeps the last PPDU of a burst from
     * waiting for the next one. */
    if (c->pending_reaps != 0 && stat_waiting(c) != 0)
        pending_reap(c);
    uint32_t ret = WAL_RX_STATUS_MORE;
    for (uint32_t i = 0; i < c->budget; i++) {
        latency_profile_enter(WAL_RX_STATUS_LATENCY_POINT);
        const uint32_t more = rx_process_recv_status(pdev);
        latency_profile_exit(WAL_RX_STATUS_LATENCY_POINT);
        if (more == 0) {
            ret = 0;
            break;
        }
    }
    c->intr_snap = 0;
    return ret;
}

void wal_rx_status_resume_reap(wal_pdev *pdev)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr || (c->cfg & WAL_RX_STAT_CFG_SUSPENDED) != 0)
        return;
    /* The interrupts of the PPDUs written while the processing was
     * suspended were only counted, and a MAC whose posted buffers they took
     * raises no other: they are reaped here, and what is left after the
     * runs raises the status interrupt again for the signal's next round. */
    for (uint32_t run = 0; run < WAL_RX_STAT_RESUME_RUNS; run++)
        if (wal_rx_status_intr_process(pdev) != WAL_RX_STATUS_MORE)
            return;
    (void)kora_intr_raise(WAL_RX_STATUS_INTR);
}

uint32_t wal_rx_status_dsr(wal_pdev *pdev)
{
    return wal_rx_status_intr_process(pdev) == WAL_RX_STATUS_MORE ? WAL_RX_STATUS_DSR_MORE : 0u;
}

uint32_t wal_rx_status_sig(void *arg)
{
    wal_pdev *pdev = arg != nullptr ? static_cast<wal_pdev *>(arg) : wal_soc_get_pdev(0);
    if (pdev == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    /* Work left: the bit stays pending and the next round goes on. */
    return wal_rx_status_dsr(pdev) == WAL_RX_STATUS_DSR_MORE ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}

/* ---- one PPDU ------------------------------------------------------------------------------------ */

uint32_t rx_process_recv_status(wal_pdev *pdev)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    if (c == nullptr || (c->cfg & WAL_RX_STAT_CFG_SUSPENDED) != 0)
        return 0;
    wal_rx_ppdu_status *r = &c->rec;
    hw_tracer_reg_write(11, pdev->mac_id, 0);
    wal_rx_stat_node *n = r->resume != nullptr ? r->resume : c->head;
    if (n == nullptr)
        return 0;
    if (r->num_bufs == 0 && (r->attempt & 0x8000u) == 0) {
        wal_rx_status_buf_inval(n->buf);
        if (!has_hdr(n->buf)) {
            const uint32_t v = first_unwritten(c, n);
            if (v != WAL_RX_PPDU_STALE)
                return v;
            if (c->dbg_keep != 0)
                c->keep_pending = n;
            return complete(c, n, WAL_RX_PPDU_STALE);
        }
        wal_rx_stale_buf_reset(c);
        r->t_begin = cmnos_time_us();
        r->phy_err_code = WAL_RX_PHY_ERR_NONE;
        if (c->refill != nullptr && whal_sring_is_empty(c->refill, 0) != 0)
            r->flags |= WAL_RX_PF_REFILL_EMPTY;
        r->attempt |= 0x8000u;
    }
    uint32_t outcome = 0;
    for (;;) {
        r->resume = n;
        r->attempt = (r->attempt & ~0x7FFFu) | ((r->attempt + 1u) & 0x7FFFu);
        if ((r->attempt & 0x7FFFu) > 1 || r->num_bufs != 0)
            wal_rx_status_buf_inval(n->buf);
        r->t_parse = cmnos_time_us();
        if (!has_hdr(n->buf)) {
            /* A later buffer not written yet: the next call resumes here. */
            wal_rx_ring_ptr_trace_record(pdev, WAL_RX_REASON_HDR_WAIT, r->num_bufs);
            return 0;
        }
        outcome = buf_walk(c, n->buf, r->num_bufs == 0);
        if (outcome != WALK_NEXT_BUF)
            break;
        if (n->next == nullptr) {
            outcome = WAL_RX_PPDU_NO_BUF;
            break;
        }
        r->num_bufs++;
        r->last = n;
        r->flags &= ~WAL_RX_PF_CONTINUES;
        n = n->next;
    }
    if (outcome == WAL_RX_PPDU_OK || outcome == WAL_RX_PPDU_PHY_ERR)
        ppdu_results(c, n->buf);
    return complete(c, n, outcome);
}

/* ---- posting ------------------------------------------------------------------------------------- */

void wal_rx_status_window_set(wal_rx_status_ctx *ctx, uint16_t n, uint32_t oldest)
{
    if (ctx == nullptr)
        return;
    ctx->win_n = n == 0 ? 1u : (n > WAL_RX_SEQ_WIN_MAX ? (uint16_t)WAL_RX_SEQ_WIN_MAX : n);
    ctx->oldest = oldest;
    ctx->next_seq = oldest;
    ctx->bitmap = 0;
    ctx->wr_idx = ctx->rd_idx = 0;
    memset(ctx->slots, 0, sizeof(ctx->slots));
}

void wal_rx_status_buf_post(wal_rx_status_ctx *ctx, wal_rx_stat_node *list)
{
    if (ctx == nullptr)
        return;
    for (wal_rx_stat_node *n = list; n != nullptr;) {
        wal_rx_stat_node *next = n->wnext;
        if (n->waiting == 0 && n->posted == 0) {
            /* The list holds posted buffers in posting order: a buffer
             * waiting for its repost leaves it until it goes out. */
            (void)wal_rx_status_buf_unlink(ctx, n);
            n->wnext = nullptr;
            n->waiting = 1;
            if (ctx->wait_tail != nullptr)
                ctx->wait_tail->wnext = n;
            else
                ctx->wait_head = n;
            ctx->wait_tail = n;
            ctx->announced++;
        }
        n = next;
    }
    if (ctx->post_enabled == 0 || ctx->post_blocked != 0 || ctx->refill == nullptr || ctx->refill->ring_sz == 0)
        return;
    if (whal_sring_is_empty(ctx->refill, 0) != 0)
        g_soc.underruns++;
    uint32_t posted = 0;
    whal_sring_start_write(ctx->refill);
    /* Only as many buffers as the window holds go out; the rest wait. */
    while (ctx->wait_head != nullptr && ctx->next_seq - ctx->oldest < ctx->win_n) {
        wal_rx_stat_node *n = ctx->wait_head;
        uint64_t bus = 0;
        uint32_t *e = nullptr;
        if (platform_virt_to_phys_ok((uint32_t)(uintptr_t)n->buf, &bus))
            e = static_cast<uint32_t *>(whal_sring_write_nocopy(ctx->refill, WAL_RX_STAT_ENTRY_BYTES));
        if (e == nullptr) {
            ctx->post_failures++;
            cmnos_error_trace_record();
            break;
        }
        const uint32_t idx = (uint32_t)(n - ctx->nodes);
        /* The MAC fills buffers in the order they are posted: each one
         * joins the list's back as it goes out. */
        if (n->unlinked == 0)
            (void)wal_rx_status_buf_unlink(ctx, n);
        if (n->unlinked != 0) {
            n->unlinked = 0;
            n->next = nullptr;
            if (ctx->tail != nullptr)
                ctx->tail->next = n;
            else
                ctx->head = n;
            ctx->tail = n;
        }
        /* What the firmware receive ring reads back of an MSDU buffer. */
        uint8_t *tag = n->buf + WAL_RX_BUF_HDR_LEN + WAL_RX_BUF_DATA_OFF - 8u;
        wr32(tag, ctx->next_seq);
        wr32(tag + 4, (uint32_t)(uintptr_t)n);
        cmnos_cache_clean_range(tag, 8);
        e[0] = (uint32_t)bus;
        e[1] = ((uint32_t)(bus >> 32) & 0xFFu) | idx << 12;
        ctx->wait_head = n->wnext;
        if (ctx->wait_head == nullptr)
            ctx->wait_tail = nullptr;
        n->wnext = nullptr;
        n->waiting = 0;
        n->posted = 1;
        n->state = 2;
        n->seq = ctx->next_seq++;
        ctx->slots[ctx->wr_idx] = n;
        ctx->wr_idx = (uint8_t)((ctx->wr_idx + 1u) % (2u * ctx->win_n));
        ctx->posts++;
        ctx->last_post_ms = now_ms32();
        posted++;
    }
    whal_sring_end_write(ctx->refill);
    ctx->announced = 0;
    if (posted != 0) {
        g_soc.posted += posted;
        hw_tracer_reg_write(13, posted, 0);
        (void)wal_rx_ring_ptr_trace(ctx->pdev, 1, 1);
    }
}

bool wal_rx_status_buf_unlink(wal_rx_status_ctx *ctx, wal_rx_stat_node *n)
{
    if (ctx == nullptr || n == nullptr || n->unlinked != 0)
        return false;
    wal_rx_stat_node *prev = nullptr;
    for (wal_rx_stat_node *x = ctx->head; x != nullptr; prev = x, x = x->next) {
        if (x != n)
            continue;
        if (prev != nullptr)
            prev->next = n->next;
        else
            ctx->head = n->next;
        if (ctx->tail == n)
            ctx->tail = prev;
        if (ctx->rec.resume == n)
            ctx->rec.resume = nullptr;
        n->next = nullptr;
        n->unlinked = 1;
        return true;
    }
    return false;
}

wal_rx_stat_node *wal_rx_status_node_of(wal_rx_status_ctx *ctx, const uint8_t *buf)
{
    if (ctx == nullptr || buf == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < ctx->num_bufs; i++)
        if (ctx->nodes[i].buf == buf)
            return &ctx->nodes[i];
    return nullptr;
}

/* Takes the posted buffer of window slot idx back for a new posting:
 * logged with its sequence number, traced, appended to the list. */
static void recover_slot(wal_rx_status_ctx *ctx, uint32_t idx, uint32_t seq, const char *what, wal_rx_stat_node **head,
                         wal_rx_stat_node **tail)
{
    wal_rx_stat_node *n = ctx->slots[idx];
    ctx->slots[idx] = nullptr;
    if (n == nullptr)
        return;
    const uint32_t data = (uint32_t)(uintptr_t)(n->buf + WAL_RX_BUF_HDR_LEN);
    if (what[0] == 'e')
        WLAN_LOG(WAL_RX_STATUS_LOG_MODULE,
                 WAL_RX_STATUS_LOG_INFO,
                 "pdev %x, rx empty recovery sq %d, buffer[%x]",
                 ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u,
                 seq,
                 data);
    else
        WLAN_LOG(WAL_RX_STATUS_LOG_MODULE,
                 WAL_RX_STATUS_LOG_INFO,
                 "pdev %x, rx reap recovery sq %d, buffer[%x]",
                 ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u,
                 seq,
                 data);
    /* 27 bytes: type 1, sequence, data address, time (ms) */
    uint8_t rec[27] = {};
    rec[0] = 1;
    wr32(rec + 1, seq);
    wr32(rec + 5, data);
    wr32(rec + 9, now_ms32());
    wlan_dbg_trace_record(WAL_RX_STATUS_LOG_MODULE, WAL_RX_RECOVERY_TRACE_EVT, 1, rec, sizeof(rec));
    n->posted = 0;
    n->waiting = 0;
    n->wnext = nullptr;
    if (*tail != nullptr)
        (*tail)->wnext = n;
    else
        *head = n;
    *tail = n;
    ctx->recovered++;
}

/* Mode 1: every posted buffer that never came back is posted again. */
static void seq_recover(wal_rx_status_ctx *ctx)
{
    wal_rx_stat_node *head = nullptr, *tail = nullptr;
    const uint32_t slots = 2u * ctx->win_n;
    for (uint32_t i = 0; i < ctx->win_n && ctx->rd_idx != ctx->wr_idx; i++) {
        if ((ctx->bitmap & 1u) == 0)
            recover_slot(ctx, ctx->rd_idx, ctx->oldest, "empty", &head, &tail);
        else
            ctx->slots[ctx->rd_idx] = nullptr;
        ctx->bitmap >>= 1;
        ctx->oldest++;
        ctx->rd_idx = (uint8_t)((ctx->rd_idx + 1u) % slots);
    }
    while (ctx->rd_idx != ctx->wr_idx) {
        recover_slot(ctx, ctx->rd_idx, ctx->oldest, "reap", &head, &tail);
        ctx->oldest++;
        ctx->rd_idx = (uint8_t)((ctx->rd_idx + 1u) % slots);
    }
    ctx->bitmap = 0;
    /* The numbering goes on from the last posting. */
    ctx->oldest = ctx->next_seq;
    wal_rx_status_buf_post(ctx, head);
}

uint32_t wal_rx_status_buf_seq_check(wal_rx_status_ctx *ctx, uint32_t seq, const wal_rx_stat_node *b, uint32_t mode)
{
    if (ctx == nullptr || mode > 1)
        return 1;
    if (mode == 1) {
        seq_recover(ctx);
        return 0;
    }
    const uint32_t off = seq - ctx->oldest;
    if (off >= ctx->win_n) {
        ctx->outside_returns++;
        return 1;
    }
    const uint32_t slot = (ctx->rd_idx + off) % (2u * ctx->win_n);
    if (ctx->slots[slot] != b) {
        ctx->slot_mismatch++;
        return 1;
    }
    if ((ctx->bitmap >> off & 1u) != 0) {
        ctx->dup_returns++;
        return 1;
    }
    ctx->bitmap |= 1ull << off;
    for (uint32_t i = 0; i < ctx->win_n && (ctx->bitmap & 1u) != 0; i++) {
        ctx->bitmap >>= 1;
        ctx->slots[ctx->rd_idx] = nullptr;
        ctx->oldest++;
        ctx->rd_idx = (uint8_t)((ctx->rd_idx + 1u) % (2u * ctx->win_n));
    }
    return 0;
}

void wal_rx_status_buf_return_msg(void *arg, void *payload, uint16_t len)
{
    (void)arg;
    if (payload == nullptr || len < sizeof(wal_rx_status_buf_return))
        return;
    wal_rx_status_buf_return m;
    memcpy(&m, payload, sizeof(m));
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(m.pdev);
    if (c == nullptr)
        return;
    /* Only nodes of this pdev's list are taken, at most its buffer count. */
    uint32_t n = 0;
    for (wal_rx_stat_node *x = m.chain; x != nullptr && n < c->num_bufs; x = x->wnext, n++) {
        if (x < c->nodes || x >= c->nodes + c->num_bufs) {
            cmnos_error_trace_record();
            return;
        }
        x->state |= 1u << 12;
    }
    g_soc.returned += n;
    wal_rx_status_buf_post(c, m.chain);
}

/* ---- traces and small counters -------------------------------------------------------------------- */

uint32_t wal_rx_ring_ptr_trace(wal_pdev *pdev, uint32_t table, uint32_t ring)
{
    wal_rx_status_ctx *c = wal_rx_status_ctx_of(pdev);
    /* Ring masks: ring 0 of the refill table in the first, none in the
     * second (table 0). */
    if (c == nullptr || table != 1 || ring > 6 || (0x1u & (1u << ring)) == 0)
        return 0;
    uint32_t hp = 0, tp = 0;
    whal_sring *s = ring == 0 ? c->refill : nullptr;
    if (s == nullptr || s->ring_sz == 0)
        return 0;
    whal_sring_get_hp_tp(s, 0, &hp, &tp);
    const uint32_t mac = pdev->mac_id != 0 ? 3u : 0u;
    const uint32_t id_hp = ring <= 3 ? 14u : 18u;
    hw_tracer_reg_write(id_hp, mac << 8 | ring, hp);
    hw_tracer_reg_write(id_hp + 1u, mac << 8 | ring, tp);
    return (hp & 0xFFFFu) << 16 | (tp & 0xFFFFu);
}

void wal_rx_ring_ptr_trace_record(wal_pdev *pdev, uint32_t code, uint32_t value)
{
    const uint32_t ptrs = wal_rx_ring_ptr_trace(pdev, 1, 0);
    const uint32_t rec[4] = {code + 4u, ptrs, value, (uint32_t)cmnos_time_us()};
    wlan_dbg_trace_record(WAL_RX_STATUS_LOG_MODULE, code + 4u, 1, rec, sizeof(rec));
}

const uint8_t *wal_rx_ppdu_kind_stats(wal_pdev *pdev, const uint8_t *buf)
{
    (void)pdev;
    if (buf == nullptr)
        return nullptr;
    const uint8_t *v = whal_recv_tlv_find(buf, RX_TLV_USER_STATS, L_USER);
    if (v == nullptr)
        return nullptr;
    /* value offsets: the flags word at 8, the info word at 12 */
    const uint32_t flags = rd32(v + 8), info = rd32(v + 12);
    if ((flags & 8u) != 0 && ((info >> 18) & 3u) == 2u && ((info >> 20) & 7u) == 0) {
        g_soc.kind_ppdus[0]++;
        if ((info & (1u << 27)) != 0)
            g_soc.kind_ppdus[1]++;
    }
    return v;
}

void wal_rx_progress_snapshot(wal_pdev *pdev)
{
    (void)pdev;
    if (wal_rx_progress_snapshot_on != 0 && g_progress_last != g_soc.progress[1])
        g_progress_last = g_soc.progress[1];
}

void wal_rx_stale_buf_reset(wal_rx_status_ctx *ctx)
{
    if (ctx == nullptr || ctx->n_kept == 0)
        return;
    for (uint32_t i = 0; i < ctx->n_kept; i++) {
        wal_rx_stat_node *n = ctx->kept[i];
        ctx->kept[i] = nullptr;
        whal_recv_status_reclaim(n->buf);
        ctx->stale_resets++;
        peer_rx_event(ctx->pdev, n);
    }
    ctx->n_kept = 0;
}

void wal_rx_status_trace(wal_rx_status_ctx *ctx, uint32_t code, uint32_t arg, const uint8_t *buf, uint32_t word)
{
    uint8_t rec[24];
    const uint64_t us = cmnos_time_us();
    wr32(rec, arg);
    wr32(rec + 4, (uint32_t)us);
    wr32(rec + 8, (uint32_t)(us >> 32));
    wr32(rec + 12, (uint32_t)(uintptr_t)buf);
    wr32(rec + 16, word);
    wr32(rec + 20, ctx != nullptr && ctx->pdev != nullptr ? ctx->pdev->mac_id : 0u);
    wlan_dbg_trace_record(WAL_RX_STATUS_LOG_MODULE, code, 1, rec, sizeof(rec));
}

uint16_t wal_rx_ast_to_sw_peer_id(uint32_t index)
{
    wal_soc *soc = wal_soc_get();
    if (index == 0xFFFFu || soc == nullptr || soc->ast == nullptr)
        return (uint16_t)index;
    const wal_peer *p = wal_ast_rx_check_peer(soc->ast, index);
    return p != nullptr ? p->sw_peer_id : (uint16_t)0xFFFFu;
}
