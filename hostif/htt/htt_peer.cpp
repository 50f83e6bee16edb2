/*
 * HTT peer and block-ack indications: turns WAL's peer-event, block-ack,
 * ring set-up, forwarded and migration records into target-to-host HTT
 * messages.
 *
 * Threads: every handler runs on "WLAN_HIF" (thread messages 62, 63, 70,
 * 149 and 185, posted by WAL from its threads), which is also the only
 * thread that reserves class-2 buffers for these messages.
 *
 * Never fails: a record shorter than its layout is ignored and counted; a
 * full message ring drops the indication and counts it (the image goes
 * on).  The map and unmap formats follow the host's negotiated versions;
 * a version the image does not build sends nothing.
 *
 * Block-ack delete: the short form (type 6) carries the window from bit 10,
 * where a window above 63 would run into the TID bits.  Such a window is
 * sent in the long form (type 50, the window in its own word) instead, so
 * the TID always reaches the host intact.
 *
 * Locking: none; the statistics are written on "WLAN_HIF" only.
 */
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_peer_testing.h"

#include <cstring>

#include "hostif/hif/wal_hif_prio_mgr.h"
#include "hostif/htt/htt_peer_map_build.h"
#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_ring_buf.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"

#define HTT_PEER_LOG_MODULE 9
#define HTT_PEER_LOG_INFO 1
#define HTT_PEER_LOG_ERR 5

static htt_peer_stats g_htt_peer_stats;

htt_peer_stats *htt_peer_stats_get(void)
{
    return &g_htt_peer_stats;
}

void htt_peer_stats_reset(void)
{
    memset(&g_htt_peer_stats, 0, sizeof(g_htt_peer_stats));
}

using le::rd16;
using le::rd32;
using le::wr32;

static inline void count_type(uint32_t type)
{
    uint32_t *c = htt_tgt_counters();
    if (c != nullptr && type < HTT_COUNTER_WORDS)
        c[type]++;
}

/* A zeroed class-2 (or WoW) buffer for a len-byte message, or null
 * (dropped and counted). */
static hif_nbuf *peer_msg_alloc(uint32_t len, uint32_t wow)
{
    hif_nbuf *b = htt_tgt_hif_svc_msg_alloc(len, wow);
    if (b == nullptr) {
        g_htt_peer_stats.no_buf_drop++;
        return nullptr;
    }
    memset(htt_tgt_msg_of(b), 0, len);
    return b;
}

static int peer_msg_send(hif_nbuf *b, uint32_t len, uint32_t wow)
{
    uint8_t *m = htt_tgt_msg_of(b);
    return wow ? htt_tgt_msg_send_wow(b, m, len) : htt_tgt_msg_send(b, m, len);
}

/* ---- peer map and unmap ---------------------------------------------------------- */

/* Reads a peer-event record's values for a map message.  Every record
 * holds the peer id at byte 0 and the hardware peer id at byte 2.  A
 * record of the short layout (second false) holds the vdev at byte 4 and
 * the address at byte 6.  A record of the long layout holds the AST hash
 * at byte 4, extra AST indexes at bytes 6, 8 and 10, their count at byte
 * 12, flow masks at bytes 13-16, two bytes at 17 and 18, the vdev at 19,
 * the next hop at 20 and the address at 21. */
static htt_peer_map_vals map_vals(const uint8_t *rec, bool second)
{
    htt_peer_map_vals v = {};
    v.peer_id = rd16(rec);
    v.hw_peer_id = rd16(rec + 2);
    if (!second) {
        v.vdev_id = rec[4];
        memcpy(v.mac, rec + 6, 6);
        return v;
    }
    v.vdev_id = rec[19];
    memcpy(v.mac, rec + 21, 6);
    v.ast_hash = rd16(rec + 4);
    v.next_hop = rec[20];
    v.ast_count = rec[12];
    for (uint32_t i = 0; i < 3; i++)
        v.ast_idx[i] = rd16(rec + 6 + 2 * i);
    memcpy(v.ast_flow, rec + 13, 4);
    v.w5_b2 = rec[18];
    v.w5_b3 = rec[17];
    return v;
}

/* The unmap forms' values: the peer id at byte 0, the vdev at byte 2;
 * the second form's WDS flag at byte 3, the peer word at byte 4, the address at byte 8
 * and the 16-bit value at byte 14. */
static htt_peer_unmap_vals unmap_vals(const uint8_t *rec, bool second)
{
    htt_peer_unmap_vals v = {};
    v.peer_id = rd16(rec);
    v.vdev_id = rec[2];
    if (!second)
        return v;
    v.wds = rec[3];
    v.word3 = rd32(rec + 4);
    memcpy(v.mac, rec + 8, 6);
    v.half16 = rd16(rec + 14);
    return v;
}

int htt_tgt_peer_map_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(HTT_PEER_MAP_BYTES, 0);
    if (b == nullptr)
        return -1;
    htt_peer_map_write(htt_tgt_msg_of(b), map_vals(rec, false));
    count_type(HTT_T2H_PEER_MAP);
    peer_msg_send(b, HTT_PEER_MAP_BYTES, 0);
    return 0;
}

int htt_tgt_peer_map_v2_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(HTT_PEER_MAP_V2_BYTES, 0);
    if (b == nullptr)
        return -1;
    htt_peer_map_v2_write(htt_tgt_msg_of(b), map_vals(rec, true));
    count_type(HTT_T2H_PEER_MAP_V2);
    peer_msg_send(b, HTT_PEER_MAP_V2_BYTES, 0);
    return 0;
}

int htt_tgt_peer_map_v3_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(32, 0);
    if (b == nullptr)
        return -1;
    uint8_t *m = htt_tgt_msg_of(b);
    wr32(m, HTT_T2H_PEER_MAP_V3 | (uint32_t)rec[10] << 8 | (uint32_t)rd16(rec) << 16);
    memcpy(m + 4, rec + 15, 6);
    memcpy(m + 10, rec + 2, 2);
    wr32(m + 12, rd16(rec + 4) | (uint32_t)rec[11] << 16 | (uint32_t)rec[12] << 24);
    wr32(m + 16, rd16(rec + 6) | (uint32_t)(rec[14] & 7u) << 16);
    wr32(m + 20, rd16(rec + 8) | (uint32_t)rec[13] << 24);
    count_type(HTT_T2H_PEER_MAP_V3);
    peer_msg_send(b, 32, 0);
    return 0;
}

int htt_tgt_peer_unmap_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(HTT_PEER_UNMAP_BYTES, 0);
    if (b == nullptr)
        return -1;
    htt_peer_unmap_write(htt_tgt_msg_of(b), unmap_vals(rec, false));
    count_type(HTT_T2H_PEER_UNMAP);
    peer_msg_send(b, HTT_PEER_UNMAP_BYTES, 0);
    return 0;
}

int htt_tgt_peer_unmap_v2_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(HTT_PEER_UNMAP_V2_BYTES, 0);
    if (b == nullptr)
        return -1;
    htt_peer_unmap_v2_write(htt_tgt_msg_of(b), unmap_vals(rec, true));
    count_type(HTT_T2H_PEER_UNMAP_V2);
    peer_msg_send(b, HTT_PEER_UNMAP_V2_BYTES, 0);
    return 0;
}

int htt_tgt_mlo_peer_map_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(92, 0);
    if (b == nullptr)
        return -1;
    uint8_t *m = htt_tgt_msg_of(b);
    uint32_t links = rec[2] & 7u;
    wr32(m, HTT_T2H_MLO_PEER_MAP | (uint32_t)rd16(rec) << 8 | links << 24 | (uint32_t)((rec[2] >> 3) & 7u) << 27);
    memcpy(m + 4, rec + 3, 6);
    uint32_t w12 = rd32(rec + 12);
    uint32_t w16 = rd32(rec + 16);
    wr32(m + 12, (uint32_t)rec[9] | (uint32_t)rec[10] << 8 | (uint32_t)(rec[11] & 1u) << 16 |
                     (uint32_t)((rec[11] >> 1) & 7u) << 17 | (w12 & 0xFFFu) << 20);
    wr32(m + 16, ((w12 >> 12) & 0x1FFFFu) | (w16 & 0xFFFu) << 20);
    wr32(m + 20, ((w16 >> 12) & 0x1FFFFu) | (uint32_t)rec[20] << 20 | (uint32_t)(rec[21] & 0xFu) << 28);
    /* The message has room for four link entries; more links are not sent. */
    for (uint32_t i = 0; i < links && i < HTT_PEER_MLO_LINKS_MAX; i++) {
        const uint8_t *l = rec + 22 + 4 * i;
        wr32(m + 4 * (8 + 2 * i), 1u << 14);
        wr32(m + 4 * (9 + 2 * i), rd16(l) | (uint32_t)l[2] << 16 | (uint32_t)l[3] << 24);
    }
    count_type(HTT_T2H_MLO_PEER_MAP);
    peer_msg_send(b, 92, 0);
    return 0;
}

int htt_tgt_mlo_peer_unmap_send(const uint8_t *rec)
{
    hif_nbuf *b = peer_msg_alloc(32, 0);
    if (b == nullptr)
        return -1;
    uint8_t *m = htt_tgt_msg_of(b);
    wr32(m, HTT_T2H_MLO_PEER_UNMAP | (uint32_t)rd16(rec) << 8);
    count_type(HTT_T2H_MLO_PEER_UNMAP);
    peer_msg_send(b, 32, 0);
    return 0;
}

void htt_tgt_peer_event_msg(void *msg, void *record, uint16_t len)
{
    (void)msg;
    const uint8_t *rec = static_cast<const uint8_t *>(record);
    g_htt_peer_stats.peer_events++;
    /* WAL counted the event as an outstanding high-priority indication
     * when it admitted it: it is handled now. */
    wal_hif_prio_mgr_peer_event_handled();
    if (rec == nullptr || len < HTT_PEER_EVT_REC_BYTES) {
        g_htt_peer_stats.short_rec++;
        WLAN_LOG(HTT_PEER_LOG_MODULE, HTT_PEER_LOG_ERR, "htt peer event: short record %d", len);
        return;
    }
    uint32_t kind = rd32(rec + HTT_PEER_EVT_KIND_OFF);
    WLAN_LOG(HTT_PEER_LOG_MODULE, HTT_PEER_LOG_INFO, "RX event msg buf_len type[%x] peer_id [%x] vdev_id [%x]\n",
             kind, rd16(rec), rec[4]);
    uint32_t ver = wal_soc_get()->htt_peer_fmt_ver;
    uint32_t map_ver = (ver >> 4) & 0xFu;
    uint32_t unmap_ver = ver & 0xFu;
    switch (kind) {
    case HTT_PEER_EVT_MAP:
        if (map_ver == 0)
            htt_tgt_peer_map_send(rec);
        else if (map_ver == 2)
            htt_tgt_peer_map_v2_send(rec);
        else if (map_ver == 3)
            htt_tgt_peer_map_v3_send(rec);
        else
            g_htt_peer_stats.fmt_unsupported++;
        break;
    case HTT_PEER_EVT_UNMAP:
        if (unmap_ver == 0)
            htt_tgt_peer_unmap_send(rec);
        else if (unmap_ver == 2)
            htt_tgt_peer_unmap_v2_send(rec);
        else
            g_htt_peer_stats.fmt_unsupported++;
        break;
    case HTT_PEER_EVT_MLO_MAP:
        htt_tgt_mlo_peer_map_send(rec);
        break;
    case HTT_PEER_EVT_MLO_UNMAP:
        htt_tgt_mlo_peer_unmap_send(rec);
        break;
    case HTT_PEER_EVT_SAWF_AST:
        sawf_htt_send_ast_ind(rec);
        break;
    default:
        break;
    }
}

/* ---- block-ack ---------------------------------------------------------------------- */

void htt_tgt_ba_event_msg(void *msg, void *record, uint16_t len)
{
    (void)msg;
    g_htt_peer_stats.ba_events++;
    if (record == nullptr || len < sizeof(htt_ba_event_rec)) {
        g_htt_peer_stats.short_rec++;
        return;
    }
    htt_ba_event_rec r;
    memcpy(&r, record, sizeof(r));
    if (r.kind != HTT_BA_EVT_ADD && r.kind != HTT_BA_EVT_DEL)
        return;
    const uint32_t tid = r.tid_win & 0xFu;
    const uint32_t win = (r.tid_win >> 4) & 0x3FFu;
    const uint32_t peer = (uint32_t)(r.peer_id & 0xFFFu) << 20;
    const uint32_t wow = wal_soc_get()->wow_active != 0 ? 1u : 0u;

    uint32_t w0;
    uint32_t w1 = 0;
    uint32_t mlen = 4;
    if (r.kind == HTT_BA_EVT_ADD) {
        if (r.flag == 0 && win < 2)
            return;
        if (win <= 256) {
            w0 = HTT_T2H_BA_ADD | (r.flag != 0 ? 0u : ((win - 1) & 0xFFu) << 8) | tid << 16 | peer;
        } else {
            w0 = HTT_T2H_BA_ADD_LARGE | tid << 16 | peer;
            w1 = r.flag != 0 ? 0u : win;
            mlen = 8;
        }
    } else {
        const uint32_t code = (r.tid_win >> 14) & 3u;
        /* Six bits of window fit below the TID in the short form. */
        if (win <= 63) {
            w0 = HTT_T2H_BA_DEL | code << 8 | win << 10 | tid << 16 | peer;
        } else {
            w0 = HTT_T2H_BA_DEL_LARGE | code << 8 | tid << 16 | peer;
            w1 = win;
            mlen = 8;
        }
    }
    hif_nbuf *b = peer_msg_alloc(mlen, wow);
    if (b == nullptr)
        return;
    uint8_t *m = htt_tgt_msg_of(b);
    wr32(m, w0);
    if (mlen == 8)
        wr32(m + 4, w1);
    count_type(r.kind);
    peer_msg_send(b, mlen, wow);
}

/* ---- ring set-up done, forwarded and migration messages ------------------------------ */

void htt_tgt_sring_setup_done(const uint8_t *record, uint32_t tag)
{
    WLAN_LOG(HTT_PEER_LOG_MODULE, HTT_PEER_LOG_INFO, "htt_tgt_sring_setup_done -[%d]\n", tag);
    hif_nbuf *b = peer_msg_alloc(4, 0);
    if (b == nullptr)
        return;
    uint8_t *m = htt_tgt_msg_of(b);
    m[0] = HTT_T2H_SRING_SETUP_DONE;
    m[1] = record[1];
    m[2] = record[2];
    m[3] = record[3];
    count_type(HTT_T2H_SRING_SETUP_DONE);
    peer_msg_send(b, 4, 0);
}

void htt_tgt_sring_setup_done_msg(void *msg, void *record, uint16_t len)
{
    (void)msg;
    if (record == nullptr || len < HTT_SRING_DONE_REC_BYTES) {
        g_htt_peer_stats.short_rec++;
        return;
    }
    const uint8_t *rec = static_cast<const uint8_t *>(record);
    htt_tgt_sring_setup_done(rec, rec[0]);
}

void htt_tgt_fwd_prebuilt_msg(void *msg, void *record, uint16_t len)
{
    (void)msg;
    if (record == nullptr || len < HTT_PREBUILT_BYTES) {
        g_htt_peer_stats.short_rec++;
        return;
    }
    /* Only this message checks the room first: it may be dropped quietly. */
    if (cmnos_ring_buf_space(htt_tgt_class_ring(HTT_CLASS_T2H)) < htt_tgt_alloc_need(HTT_PREBUILT_BYTES)) {
        g_htt_peer_stats.prebuilt_drop++;
        return;
    }
    hif_nbuf *b = peer_msg_alloc(HTT_PREBUILT_BYTES, 0);
    if (b == nullptr)
        return;
    memcpy(htt_tgt_msg_of(b), record, HTT_PREBUILT_BYTES);
    count_type(HTT_T2H_PREBUILT);
    peer_msg_send(b, HTT_PREBUILT_BYTES, 0);
}

void htt_tgt_tx_pri_peer_migrate_msg_handler(void *msg, void *record, uint16_t len)
{
    (void)msg;
    if (record == nullptr || len < HTT_PRI_MIGRATE_BYTES) {
        g_htt_peer_stats.short_rec++;
        return;
    }
    const uint8_t *rec = static_cast<const uint8_t *>(record);
    uint32_t w0 = rd32(rec);
    uint32_t w1 = rd32(rec + 4);
    WLAN_LOG(HTT_PEER_LOG_MODULE, HTT_PEER_LOG_INFO,
             "PRI_UMAC_MIG : SM : htt_tgt_tx_pri_peer_migrate_msg_handler : chip_id %d pdev_id %d vdev_id %d "
             "sw_peer_id %d, ml_peer_id %d",
             (w0 >> 8) & 0xFu, (w0 >> 12) & 0xFu, w0 >> 16, w1 & 0xFFFFu, w1 >> 16);
    hif_nbuf *b = peer_msg_alloc(HTT_PRI_MIGRATE_BYTES, 0);
    if (b == nullptr)
        return;
    memcpy(htt_tgt_msg_of(b), rec, HTT_PRI_MIGRATE_BYTES);
    peer_msg_send(b, HTT_PRI_MIGRATE_BYTES, 0);
}
