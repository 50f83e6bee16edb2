/*
 * Control-path statistics.
 *
 * The module init calls wlan_cp_stats_init once on "WLAN RT0": one
 * response context per MAC with its 4096-byte buffer.  The device command
 * handler hands request 0x1600f here on "WLAN RT0"; the send completions
 * of the response events come back on "WLAN RT0" as well, so nothing here
 * takes a lock.
 *
 * A get (action 1) walks the requested statistics ids (bits 1 to 20) in
 * ascending order; each id's builder writes its records into the buffer
 * as one array and answers done, more data or failure.  When a builder
 * has more data the buffer goes out as event 0x1600e with the more-data
 * flag, and the walk goes on in an empty buffer with the same id where it
 * stopped; the last buffer goes out with the flag clear.  The event for
 * the buffer after a more-data one is taken before that one goes: when
 * there is none, the buffer goes out as the last and the response ends.  A request that
 * arrives while the events of a response are still on their way is
 * counted and dropped.  A reset (action 2) runs the reset handlers;
 * action 5 keeps the bit-12 period.
 *
 * Everything in a request comes from the host: the pdev id array (the one
 * valid id is 1, MAC 0; 0 and every other id drop the request), the vdev
 * ids and peer addresses are bounded to WLAN_CP_MAX_IDS and checked before
 * use.  Ids whose records this image does not produce (2, 4, 5, 8, 10,
 * 12 with action 1, 14) are cleared without a record; the
 * schedule entries of bit 6 and the capture history of bit 13 are empty
 * in this image, so they give empty arrays.
 */
#include "wlan/wlan_wmi_ctrl_path_stats.h"
#include "wlan/wlan_wmi_ctrl_path_stats_testing.h"

#include <cstring>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define CP_LOG_MODULE 22u
#define CP_LOG_INFO 3u
#define CP_LOG_ERR 5u

#define CP_FIXED_BYTES 16u
#define CP_PDEV_TAG 0x38Au
#define CP_PDEV_REC 452u
#define CP_PDEV_BLK_WORDS 32u /* the record's two 64-byte counter blocks */
#define CP_AWGN_TAG 0x3F9u
#define CP_AWGN_REC 120u
#define CP_SCAN_BLANK_TAG 0x493u
#define CP_SCAN_BLANK_REC 32u
#define CP_ARENA_TAG 0x3ABu
#define CP_ARENA_REC 16u
#define CP_SCHED_TAG 0x3EBu
#define CP_BMISS_TAG 0x40Fu
#define CP_BMISS_REC 128u
#define CP_AFC_TAG 0x42Au
#define CP_AFC_REC 124u
#define CP_PEER_TAG 0x499u
#define CP_PEER_REC 484u
#define CP_VDEV_SNAP_TAG 0x49Du
#define CP_VDEV_SNAP_REC 380u
#define CP_VDEV_CNT_TAG 0x4B0u
#define CP_VDEV_CNT_REC 36u
#define CP_VDEV_REC_TAG 0x4D8u
#define CP_VDEV_REC 104u
#define CP_PDEV_CNT_TAG 0x4D9u
#define CP_PDEV_CNT_REC 60u

#define B_OK 0
#define B_MORE 1
#define B_FAIL 2

static wlan_cp_stats_ctx g_cp[WLAN_NUM_MACS];
static bool g_cp_ready;

static void put32(uint8_t *p, uint32_t v) { wmi_le32_put(p, v); }
static uint32_t hdr(uint32_t tag, uint32_t len) { return tag << 16 | (len & 0xFFFFu); }

/* ---- arenas -------------------------------------------------------------------- */

static const char *const k_arena_names[] = {
    "HRAM",
    "HCRAM",
    "HREMOTE",
    "HCREMOTE",
    "REMOTE",
    "SRAM",
    "SRAM_AUX",
    "PAGEABLE",
    "CMEM",
    "TRAM",
    "HWIO",
    "CALDB",
    "M3",
    "ETMREMOTE",
    "M3_DUMP",
    "EMUPHY",
    "DBG_SRAM",
    "DBG_SRAM_AUX",
    "SRAM_AUX_OVERFLOW",
    "LUSK",
    "MLO_SHMEM",
    "MLO_H_SHMEM",
    "MLO_HC_SHMEM",
    "RRI_CMD",
    "SRAM_CLADE",
    "UNKNOWN",
};
static_assert(sizeof(k_arena_names) / sizeof(k_arena_names[0]) == WLAN_CP_STATS_ARENA_UNKNOWN + 1, "25 names");

const char *wlan_cp_stats_arena_name(uint32_t id)
{
    return k_arena_names[id < WLAN_CP_STATS_ARENA_UNKNOWN ? id : WLAN_CP_STATS_ARENA_UNKNOWN];
}

uint32_t wlan_cp_stats_arena_id(const char *name)
{
    if (name != nullptr)
        for (uint32_t i = 0; i < WLAN_CP_STATS_ARENA_UNKNOWN; i++)
            if (strcmp(k_arena_names[i], name) == 0)
                return i;
    return WLAN_CP_STATS_ARENA_UNKNOWN;
}

/* ---- contexts ------------------------------------------------------------------ */

void wlan_cp_stats_init(wlan_ctx *dev)
{
    (void)dev;
    for (wlan_cp_stats_ctx &c : g_cp) {
        memset(&c, 0, sizeof(c));
        c.buf = static_cast<uint8_t *>(cmnos_allocram(0, WLAN_CP_STATS_BUF_BYTES, 0));
    }
    g_cp_ready = true;
}

wlan_cp_stats_ctx *wlan_cp_stats_ctx_get(uint32_t mac_id)
{
    return g_cp_ready && mac_id < WLAN_NUM_MACS ? &g_cp[mac_id] : nullptr;
}

void wlan_cp_stats_reset(void)
{
    g_cp_ready = false;
    memset(g_cp, 0, sizeof(g_cp));
}

/* ---- builders -------------------------------------------------------------------- */

struct cp_out {
    uint8_t *p;
    uint32_t left;
    uint32_t size;
};

typedef int (*cp_builder_t)(wlan_cp_stats_ctx &c, cp_out &o);

/* An array of n records of rec bytes from the context's cursor on, each
 * written by fill(i, record); done when all fit, more data otherwise. */
template <typename F>
static int cp_array(wlan_cp_stats_ctx &c, cp_out &o, uint32_t n, uint32_t rec, F fill)
{
    if (o.left < 4)
        return B_MORE;
    uint8_t *a = o.p;
    uint32_t bytes = 0;
    while (c.cursor < n && 4 + bytes + rec <= o.left) {
        memset(a + 4 + bytes, 0, rec);
        if (fill(c.cursor, a + 4 + bytes))
            bytes += rec;
        c.cursor++;
    }
    put32(a, hdr(WMI_TLV_TAG_ARRAY_STRUC, bytes));
    o.size = 4 + bytes;
    return c.cursor < n ? B_MORE : B_OK;
}

static int cp_empty(cp_out &o, int rc)
{
    if (o.left < 4)
        return B_MORE;
    put32(o.p, hdr(WMI_TLV_TAG_ARRAY_STRUC, 0));
    o.size = 4;
    return rc;
}

static int b_arenas(wlan_cp_stats_ctx &c, cp_out &o)
{
    (void)c;
    if (o.left <= WLAN_CP_STATS_ARENAS * CP_ARENA_REC)
        return cp_empty(o, B_MORE);
    put32(o.p, hdr(WMI_TLV_TAG_ARRAY_STRUC, WLAN_CP_STATS_ARENAS * CP_ARENA_REC));
    uint8_t *r = o.p + 4;
    for (uint32_t i = 0; i < WLAN_CP_STATS_ARENAS; i++, r += CP_ARENA_REC) {
        memset(r, 0, CP_ARENA_REC);
        put32(r, hdr(CP_ARENA_TAG, CP_ARENA_REC - 4));
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(i);
        if (a == nullptr || a->size == 0)
            continue;
        const char *name = i < MEM_REGION_TBL_ROWS ? mem_region_tbl[i].name : nullptr;
        put32(r + 4, wlan_cp_stats_arena_id(name));
        put32(r + 8, a->size);
        put32(r + 12, a->used);
    }
    o.size = 4 + WLAN_CP_STATS_ARENAS * CP_ARENA_REC;
    return B_OK;
}

/* Device record per requested pdev: the MAC index, then the device's two
 * 64-byte counter blocks. */
static int b_pdev(wlan_cp_stats_ctx &c, cp_out &o)
{
    return cp_array(c, o, c.n_pdev, CP_PDEV_REC, [&](uint32_t i, uint8_t *r) {
        const uint32_t mac = c.pdev_ids[i] - 1;
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "cp_stats print stats for pdev_id =0x%X", c.pdev_ids[i]);
        put32(r, hdr(CP_PDEV_TAG, CP_PDEV_REC - 4));
        put32(r + 4, mac);
        for (uint32_t k = 0; k < CP_PDEV_BLK_WORDS; k++)
            put32(r + 8 + 4 * k, wlan_stats_src_get()->dev_words[mac][k]);
        return true;
    });
}

/* AWGN detection record per requested pdev. */
static int b_awgn(wlan_cp_stats_ctx &c, cp_out &o)
{
    return cp_array(c, o, c.n_pdev, CP_AWGN_REC, [&](uint32_t i, uint8_t *r) {
        const uint32_t *w = wlan_stats_src_get()->awgn_words[c.pdev_ids[i] - 1];
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "cp_stats print stats for awgn_detected");
        put32(r, hdr(CP_AWGN_TAG, CP_AWGN_REC - 4));
        for (uint32_t k = 0; k < (CP_AWGN_REC - 4) / 4; k++)
            put32(r + 4 + 4 * k, w[k]);
        return true;
    });
}

/* Scan-blanking record per requested pdev: its seven counters. */
static int b_scan_blank(wlan_cp_stats_ctx &c, cp_out &o)
{
    return cp_array(c, o, c.n_pdev, CP_SCAN_BLANK_REC, [&](uint32_t i, uint8_t *r) {
        const uint32_t *w = wlan_stats_src_get()->scan_blank[c.pdev_ids[i] - 1];
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "cp_stats print stats for scan blanking");
        put32(r, hdr(CP_SCAN_BLANK_TAG, CP_SCAN_BLANK_REC - 4));
        for (uint32_t k = 0; k < (CP_SCAN_BLANK_REC - 4) / 4; k++)
            put32(r + 4 + 4 * k, w[k]);
        return true;
    });
}

static int b_empty(wlan_cp_stats_ctx &c, cp_out &o)
{
    (void)c;
    return cp_empty(o, B_OK);
}

static int b_bmiss(wlan_cp_stats_ctx &c, cp_out &o)
{
    return cp_array(c, o, c.n_vdev, CP_BMISS_REC, [&](uint32_t i, uint8_t *r) {
        put32(r, hdr(CP_BMISS_TAG, CP_BMISS_REC - 4));
        const uint32_t id = c.vdev_ids[i];
        wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, id);
        const wlan_swbmiss_stats_blk *s = wlan_swbmiss_stats_blk_get(id);
        if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) || v->ic_opmode != WLAN_IC_OPMODE_STA ||
            s == nullptr)
            return true;
        wlan_swbmiss_stats_blk b = *s;
        const wlan_swbmiss_vdev *live = v->swbmiss;
        if (live != nullptr && live->disable_bitmap == 0) {
            memcpy(b.hist, live->hist, sizeof(b.hist));
            b.pre_evts += live->cnt.pre_evts;
            b.first_evts += live->cnt.first_evts;
            b.final_checks += live->cnt.final_checks;
            b.probes_first += live->cnt.probes_first;
            b.probe_fails += live->cnt.probe_fails;
            b.probes_sent += live->cnt.probes_sent;
            b.final_posted += live->cnt.final_posted;
            b.stats_sum += live->stats_sum;
            b.stats_overflow += live->stats_overflow;
            b.stats_overflow_rem += live->stats_overflow_rem;
            b.total_sec += live->total_sec;
        }
        uint8_t *q = r + 4;
        put32(q, b.pre_evts);
        q += 4;
        for (const wlan_swbmiss_hist &h : b.hist) {
            put32(q, h.rssi);
            put32(q + 4, h.time_ms);
            q += 8;
        }
        const uint32_t rest[] = {b.first_evts,
                                 b.final_checks,
                                 b.probes_first,
                                 b.probe_fails,
                                 b.probes_sent,
                                 b.final_posted,
                                 b.stats_sum,
                                 b.stats_overflow,
                                 b.stats_overflow_rem,
                                 b.total_sec};
        for (uint32_t w : rest) {
            put32(q, w);
            q += 4;
        }
        return true;
    });
}

static int b_afc(wlan_cp_stats_ctx &c, cp_out &o)
{
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "AFC_STATS: WMI stats handler: %d", c.req_id);
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "AFC_STATS: num_pdev_id_process: %d", c.n_pdev);
    return cp_array(c, o, c.n_pdev, CP_AFC_REC, [&](uint32_t i, uint8_t *r) {
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "AFC_STATS: pdev_id=%d, mac_id=%d", c.pdev_ids[i], c.pdev_ids[i] - 1);
        put32(r, hdr(CP_AFC_TAG, CP_AFC_REC - 4));
        return true;
    });
}

static int b_cfr(wlan_cp_stats_ctx &c, cp_out &o)
{
    if (c.n_pdev == 0)
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "no cfr peer found");
    return cp_empty(o, B_OK);
}

static int b_peer(wlan_cp_stats_ctx &c, cp_out &o)
{
    return cp_array(c, o, c.n_peer, CP_PEER_REC, [&](uint32_t i, uint8_t *r) {
        uint8_t mac[6];
        for (uint32_t k = 0; k < 4; k++)
            mac[k] = (uint8_t)(c.peer_mac[i][0] >> (8 * k));
        mac[4] = (uint8_t)c.peer_mac[i][1];
        mac[5] = (uint8_t)(c.peer_mac[i][1] >> 8);
        return wlan_peer_fill_stats(mac, 0, r) != 0;
    });
}

static wlan_vdev *named_vdev(const wlan_cp_stats_ctx &c)
{
    if (c.n_vdev == 0)
        return nullptr;
    wlan_vdev *v = wlan_vdev_find_vdev(g_pdev_p, c.vdev_ids[0]);
    return (v != nullptr && !(v->vdev_state & WLAN_VDEV_STATE_FREE)) ? v : nullptr;
}

static int b_vdev_snap(wlan_cp_stats_ctx &c, cp_out &o)
{
    wlan_vdev *v = named_vdev(c);
    if (o.left <= CP_VDEV_SNAP_REC || v == nullptr)
        return cp_empty(o, B_OK);
    uint8_t *r = o.p + 4;
    memset(r, 0, CP_VDEV_SNAP_REC);
    put32(o.p, hdr(WMI_TLV_TAG_ARRAY_STRUC, CP_VDEV_SNAP_REC));
    put32(r, hdr(CP_VDEV_SNAP_TAG, CP_VDEV_SNAP_REC - 4));
    put32(r + 4, v->vdev_id);
    put32(r + 8,
          (uint32_t)v->ic_opmode | (uint32_t)v->sub_opmode << 8 | (uint32_t)v->is_up << 16 | (uint32_t)v->mac_id << 24);
    put32(r + 12, v->vdev_state);
    put32(r + 16,
          (uint32_t)v->mac_addr[0] | (uint32_t)v->mac_addr[1] << 8 | (uint32_t)v->mac_addr[2] << 16 |
              (uint32_t)v->mac_addr[3] << 24);
    put32(r + 20, (uint32_t)v->mac_addr[4] | (uint32_t)v->mac_addr[5] << 8);
    for (uint32_t k = 0; k < 4; k++)
        put32(r + 24 + 4 * k, v->stats_words[k]);
    o.size = 4 + CP_VDEV_SNAP_REC;
    return B_OK;
}

static int b_vdev_counters(wlan_cp_stats_ctx &c, cp_out &o)
{
    if (o.left <= 39)
        return B_FAIL;
    wlan_vdev *v = named_vdev(c);
    if (v == nullptr)
        return cp_empty(o, B_OK);
    const uint32_t *n = wlan_stats_src_get()->vdev[v->vdev_id].cp_counters;
    put32(o.p, hdr(WMI_TLV_TAG_ARRAY_STRUC, CP_VDEV_CNT_REC));
    put32(o.p + 4, hdr(CP_VDEV_CNT_TAG, CP_VDEV_CNT_REC - 4));
    for (uint32_t k = 0; k < 8; k++)
        put32(o.p + 8 + 4 * k, n[k]);
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "NEW_LOG GroupTX = %d GroupRX = %d TX_OK = %d ack_fail = %d TX_fail = %d FCS_err = %d RTS_OK = %d "
             "RTS_Fail = %d",
             n[0],
             n[1],
             n[2],
             n[3],
             n[4],
             n[5],
             n[6],
             n[7]);
    o.size = 4 + CP_VDEV_CNT_REC;
    return B_OK;
}

static int b_vdev_rec(wlan_cp_stats_ctx &c, cp_out &o)
{
    wlan_vdev *v = named_vdev(c);
    if (o.left <= CP_VDEV_REC || v == nullptr)
        return cp_empty(o, B_OK);
    memset(o.p + 4, 0, CP_VDEV_REC);
    put32(o.p, hdr(WMI_TLV_TAG_ARRAY_STRUC, CP_VDEV_REC));
    put32(o.p + 4, hdr(CP_VDEV_REC_TAG, CP_VDEV_REC - 4));
    put32(o.p + 8, v->vdev_id);
    o.size = 4 + CP_VDEV_REC;
    return B_OK;
}

static int b_pdev_counters(wlan_cp_stats_ctx &c, cp_out &o)
{
    return cp_array(c, o, c.n_pdev, CP_PDEV_CNT_REC, [&](uint32_t i, uint8_t *r) {
        const uint32_t mac = c.pdev_ids[i] - 1;
        put32(r, hdr(CP_PDEV_CNT_TAG, CP_PDEV_CNT_REC - 4));
        for (uint32_t k = 0; k < 13; k++)
            put32(r + 8 + 4 * k, wlan_stats_src_get()->dev_words[mac][k]);
        return true;
    });
}

/* Builders by statistics id; null ids produce nothing. */
static const cp_builder_t k_builders[21] = {
    nullptr, b_pdev,       nullptr, b_arenas,    nullptr,         nullptr,    b_empty,
    b_awgn,  nullptr,      b_bmiss, nullptr,     b_afc,           nullptr,    b_cfr,
    nullptr, b_scan_blank, b_peer,  b_vdev_snap, b_vdev_counters, b_vdev_rec, b_pdev_counters,
};

/* ---- the response --------------------------------------------------------------------- */

static void cp_evt_done(void *arg, uint32_t status)
{
    (void)status;
    wlan_cp_stats_ctx *c = static_cast<wlan_cp_stats_ctx *>(arg);
    c->completions++;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "wmi_cp_stats event_send_complete & released buffer= 0x%X mac_id:%d",
             (uint32_t)(uintptr_t)c->buf,
             (uint32_t)(c - g_cp));
    if (!c->more)
        c->in_progress = 0;
}

static void cp_buf_fail(wlan_cp_stats_ctx &c)
{
    c.buf_fails++;
    c.buf_fail_us = cmnos_time_us();
}

/* Sends the buffer; false when the response ends here: no event buffer
 * was had for it, or a more-data buffer found no event for the one after
 * it and went out as the last (the failure counted either way). */
static bool cp_send(wlan_cp_stats_ctx &c, bool more)
{
    const uint32_t len = c.used;
    wmi_evt_buf *e = c.next;
    const bool large = e != nullptr || len > WMI_EVT_PAYLOAD_MAX;
    c.next = nullptr;
    if (e == nullptr)
        e = large ? wmi_event_alloc_large(len) : wmi_event_buf_alloc(3, len, WMI_EVT_ALLOC_SILENT);
    if (e == nullptr) {
        cp_buf_fail(c);
        c.in_progress = 0;
        return false;
    }
    bool go_on = true;
    if (more) {
        c.next = wmi_event_alloc_large(WLAN_CP_STATS_LIMIT);
        if (c.next == nullptr) {
            cp_buf_fail(c);
            more = false;
            go_on = false;
        }
    }
    put32(c.buf, hdr(WLAN_CP_STATS_FIXED_TAG, CP_FIXED_BYTES - 4));
    put32(c.buf + 4, c.req_id);
    put32(c.buf + 8, 0);
    put32(c.buf + 12, more ? 1u : 0u);
    memcpy(large ? e->data : e->payload, c.buf, len);
    c.more = more;
    e->owner_cb = cp_evt_done;
    e->owner_arg = &c;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "wmi_cp_stats send wmi event with more data = 0x%X  event_status = 0x%X, msg_bytes = %d",
             more ? 1u : 0u,
             0,
             len);
    c.events_sent++;
    wmi_event_send(e, WLAN_CP_STATS_EVENTID, len);
    return go_on;
}

static void cp_respond(wlan_cp_stats_ctx &c)
{
    c.in_progress = 1;
    c.used = CP_FIXED_BYTES;
    c.cursor = 0;
    uint32_t bit = 1;
    while (bit <= 20) {
        if (!(c.bitmap & 1u << bit)) {
            bit++;
            continue;
        }
        const cp_builder_t fn = k_builders[bit];
        int rc = B_OK;
        if (fn != nullptr) {
            cp_out o = {c.buf + c.used, WLAN_CP_STATS_LIMIT - c.used, 0};
            rc = fn(c, o);
            c.used += o.size;
        }
        if (rc == B_MORE) {
            if (!cp_send(c, true))
                return;
            c.used = CP_FIXED_BYTES;
            continue;
        }
        c.bitmap &= ~(1u << bit);
        c.cursor = 0;
        bit++;
    }
    (void)cp_send(c, false);
}

static void cp_reset_handlers(wlan_cp_stats_ctx &c)
{
    c.resets++;
    for (uint32_t id = 0; id < WLAN_SWBMISS_STATS_VDEVS; id++)
        wlan_swbmiss_stats_blk_clear(id);
    for (wlan_stats_src_vdev &v : wlan_stats_src_get()->vdev)
        memset(v.cp_counters, 0, sizeof(v.cp_counters));
    memset(wlan_stats_src_get()->scan_blank, 0, sizeof(wlan_stats_src_get()->scan_blank));
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "cp_stats print stats reset scan blanking stats");
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "AFC_STATS: WMI AFC stats reset handler");
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "AFC_STATS: PHYRF AFC stats reset handler");
}

/* The ids of one array entry, at most WLAN_CP_MAX_IDS (each of words
 * words). */
static uint32_t array_ids(const wmi_parsed_ent *e, uint32_t *out, uint32_t words)
{
    if (e == nullptr || e->value == nullptr)
        return 0;
    const uint8_t *v = static_cast<const uint8_t *>(e->value);
    uint32_t n = e->count / words;
    if (n > WLAN_CP_MAX_IDS)
        n = WLAN_CP_MAX_IDS;
    for (uint32_t i = 0; i < n * words; i++)
        out[i] = wmi_le32_get(v + 4 * i);
    return n;
}

/* The pdev ids of a request: false (logged) when one names no pdev. */
static bool pdev_ids_ok(const uint32_t *ids, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (ids[i] != 1) {
            WLAN_LOG(
                CP_LOG_MODULE, CP_LOG_ERR, "wlan_get_pdev_id_from_param_tlv - Received Invalid pdev_id = %d", ids[i]);
            return false;
        }
    return true;
}

static void cp_stats_cmd(const wmi_parsed_ent *tlvs)
{
    const wmi_tlv_view f = wmi_tlv_view_of(tlvs);
    const uint32_t bitmap = wmi_tlv_view_word(f, 4), req_id = wmi_tlv_view_word(f, 8);
    const uint32_t action = wmi_tlv_view_word(f, 12), period = wmi_tlv_view_word(f, 16);
    WLAN_LOG(CP_LOG_MODULE, CP_LOG_INFO, "wmi_cp_stats received cmd stats_id_mask - %x", bitmap);
    uint32_t pdev_ids[WLAN_CP_MAX_IDS];
    const uint32_t n_pdev = array_ids(&tlvs[1], pdev_ids, 1);
    if (!pdev_ids_ok(pdev_ids, n_pdev))
        return;
    wlan_cp_stats_ctx &c = g_cp[0];
    c.requests++;
    if (c.in_progress) {
        c.dropped_busy++;
        return;
    }
    c.n_pdev = n_pdev;
    memcpy(c.pdev_ids, pdev_ids, sizeof(uint32_t) * n_pdev);
    c.n_vdev = array_ids(&tlvs[2], c.vdev_ids, 1);
    c.n_peer = array_ids(&tlvs[3], &c.peer_mac[0][0], 2);
    c.req_id = req_id;
    switch (action) {
    case WLAN_CP_ACTION_GET:
        c.bitmap = bitmap & WLAN_CP_STATS_MASK;
        cp_respond(c);
        return;
    case WLAN_CP_ACTION_RESET: cp_reset_handlers(c); return;
    case WLAN_CP_ACTION_PERIOD:
        if ((bitmap & 1u << 12) && period >= 500 && period <= 5000)
            c.period_ms = period;
        return;
    default: return;
    }
}

/* ---- the PHY's statistics -------------------------------------------------------------- */

uint32_t g_halphy_stats_in_req;

static void halphy_stats_cmd(const wmi_parsed_ent *tlvs)
{
    const wmi_tlv_view f = wmi_tlv_view_of(tlvs);
    const uint32_t bitmap = wmi_tlv_view_word(f, 4), req_id = wmi_tlv_view_word(f, 8);
    const uint32_t action = wmi_tlv_view_word(f, 12);
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "cp_stats Received cp stats_req with stats_id_mask =0x%X  action =0x%X req_id %d",
             bitmap,
             action,
             req_id);
    uint32_t pdev_ids[WLAN_CP_MAX_IDS];
    const uint32_t n_pdev = array_ids(&tlvs[1], pdev_ids, 1);
    if (!pdev_ids_ok(pdev_ids, n_pdev))
        return;
    if (action != WLAN_CP_ACTION_GET)
        return;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "halphy_cp_stats Received cp stats_req with stats_id_mask =0x%X  action =0x%X req_id %d",
             bitmap,
             action,
             req_id);
    if (!(bitmap & 1u))
        return;
    const uint8_t ext = g_wmi_tpc_ext_report;
    const uint32_t id = g_wmi_tpc_ext_id;
    g_halphy_stats_in_req = 1;
    g_wmi_tpc_ext_report = 1;
    g_wmi_tpc_ext_id = req_id;
    wlan_wmi_send_tpc_stats(nullptr, n_pdev != 0 ? pdev_ids[0] : 1u);
    g_wmi_tpc_ext_report = ext;
    g_wmi_tpc_ext_id = id;
    g_halphy_stats_in_req = 0;
}

void wlan_ctrl_path_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, const wmi_parsed_ent *tlvs)
{
    const wmi_tlv_view f = wmi_tlv_view_of(tlvs);
    wlan_stats_call_record(cmd_id, wmi_tlv_view_word(f, 4), 0);
    if (dev == nullptr || tlvs == nullptr || !g_cp_ready)
        return;
    if (cmd_id == WLAN_CP_STATS_REQ_CMDID)
        cp_stats_cmd(tlvs);
    else if (cmd_id == WLAN_HALPHY_STATS_REQ_CMDID)
        halphy_stats_cmd(tlvs);
}
