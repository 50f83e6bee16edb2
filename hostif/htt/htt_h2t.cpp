/*
 * HTT host-to-target configuration handlers.
 *
 * The HTT dispatch calls each handler on "WLAN_HIF" with the message and
 * its length, one message at a time.  A handler checks the firmware mode,
 * the length, the pdev id and the ring id, decodes the message into a
 * request and posts it to the owner thread of each addressed pdev; the
 * owner does the ring programming.  Nothing here touches pdev state except
 * the flow-search in-flight count.
 *
 * Never fails: the host's message is not trusted.  A message shorter than
 * the bytes its handler reads, a pdev id above the pdev count, a ring id
 * outside the accepted set and a ring whose size is not a whole number of
 * entries are ignored and counted.  A request that cannot be queued to its
 * owner (no owner yet, or its queue full) is dropped and counted; the image
 * goes on.  The wait for a ready receive ring before a ring-0 set-up is
 * bounded, so a ring that never comes up cannot stall host messages.
 *
 * Locking: none.  Everything here runs on "WLAN_HIF"; the in-flight counts
 * are shared with the owner threads and changed atomically.
 */
#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_h2t_testing.h"

#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "types/le_bytes.h"
#include "wal/umac_recovery.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_mon.h"

#define HTT_H2T_LOG_MODULE 9
#define HTT_H2T_LOG_INFO 1
#define HTT_H2T_LOG_ERR 5

/* Firmware mode in which the configuration handlers stand aside. */
#define HTT_H2T_FW_MODE_IGNORE 1u

static htt_h2t_stats g_htt_h2t_stats;
static uint32_t g_htt_rings_wait;
/* The default word pair copied into every ring set-up. */
static uint32_t g_htt_sring_dflt[2];

const htt_h2t_ops g_htt_h2t_ops_default = {htt_h2t_post_owner, cmnos_delay_us};
htt_h2t_ops g_htt_h2t_ops = g_htt_h2t_ops_default;

htt_h2t_stats *htt_h2t_stats_get(void)
{
    return &g_htt_h2t_stats;
}

uint32_t htt_h2t_rings_wait_flag(void)
{
    return g_htt_rings_wait;
}

void htt_h2t_reset(void)
{
    memset(&g_htt_h2t_stats, 0, sizeof(g_htt_h2t_stats));
    g_htt_rings_wait = 0;
    g_htt_h2t_ops = g_htt_h2t_ops_default;
}

/* ---- helpers ----------------------------------------------------------------- */

static uint32_t rd16(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

using le::rd32;

static void count(uint32_t word)
{
    uint32_t *c = htt_tgt_counters();
    if (c != nullptr && word < HTT_COUNTER_WORDS)
        c[word]++;
}

/* Pdevs a pdev id may name: the table's count, 1 before any pdev exists. */
static uint32_t pdev_limit(void)
{
    uint32_t n = wal_soc_pdev_count();
    return n != 0 ? n : 1u;
}

/* Pdevs a message for every pdev goes to.  Before any pdev exists the one
 * request still goes out, to find no owner and be counted as dropped. */
static uint32_t pdev_loop_count(void)
{
    return pdev_limit();
}

/* The common entry checks; 1 when the handler may go on. */
static uint32_t h2t_accept(uint32_t len, uint32_t need)
{
    if (platform_get_fw_mode() == HTT_H2T_FW_MODE_IGNORE) {
        g_htt_h2t_stats.fw_mode_ignored++;
        return 0;
    }
    if (len < need) {
        g_htt_h2t_stats.short_msg++;
        WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_ERR, "htt h2t: short message len %d need %d", len, need);
        return 0;
    }
    return 1;
}

static uint32_t pdev_ok(uint32_t pdev_id)
{
    if (pdev_id > pdev_limit()) {
        g_htt_h2t_stats.bad_pdev++;
        return 0;
    }
    return 1;
}

/* The pdev a host pdev id names (0 and 1 both name the first). */
static wal_pdev *pdev_of(uint32_t pdev_id)
{
    return wal_soc_get_pdev(pdev_id != 0 ? pdev_id - 1 : 0);
}

static uint32_t post(wal_pdev *pdev, uint32_t msg_id, const void *body, uint32_t len)
{
    if (g_htt_h2t_ops.post(pdev, msg_id, body, len) != 0)
        return 1;
    g_htt_h2t_stats.post_fail++;
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_ERR, "htt h2t: request %d not queued", msg_id);
    return 0;
}

uint32_t htt_h2t_post_owner(wal_pdev *pdev, uint32_t msg_id, const void *body, uint32_t len)
{
    if (pdev == nullptr || pdev->owner == nullptr)
        return 0;
    /* The reservation that does not stop the image: a full queue is the
     * caller's counted drop, not a fatal error. */
    void *p = cmnos_thread_msg_reserve(pdev->owner, msg_id, len);
    if (p == nullptr)
        return 0;
    memcpy(p, body, len);
    cmnos_thread_msg_post(pdev->owner);
    return 1;
}

/* ---- ring set-up (type 11) --------------------------------------------------- */

struct sring_kind {
    uint8_t kind;
    uint8_t flags;
};

/* By ring id; ring 12's kind depends on the pdev and is set apart. */
static const sring_kind k_sring_kinds[15] = {
    {2, 10}, {4, 10}, {5, 10}, {6, 10}, {1, 0x12}, {3, 0x22}, {2, 0x22}, {2, 0x12},
    {0, 0},  {0, 0},  {0, 0},  {7, 2 | 1 << 3}, {5, 2 | 1 << 4}, {0, 0}, {1, 0x22},
};

static uint32_t is_pdev_ring(uint32_t ring_id)
{
    return ring_id == 5 || ring_id == 6 || ring_id == 11 || ring_id == 12 || ring_id == 14;
}

/* Entry count minus one, or 0xFFFFFFFF when the sizes do not make a ring. */
static uint32_t sring_entries_m1(const uint8_t *msg)
{
    const uint32_t ring_size = rd16(msg + 12);
    const uint32_t entry_size = msg[14];
    if (ring_size == 0 || entry_size == 0 || ring_size % entry_size != 0)
        return 0xFFFFFFFFu;
    return ring_size / entry_size - 1;
}

/* Fields shared by the ring set-up and the transmit-monitor ring set-up. */
static void sring_fill_common(htt_sring_setup_req *r, const uint8_t *msg, uint32_t entries_m1)
{
    r->dflt[0] = g_htt_sring_dflt[0];
    r->dflt[1] = g_htt_sring_dflt[1];
    r->ring_id = msg[2];
    r->ring_type = msg[3];
    r->base[0] = rd32(msg + 4);
    r->base[1] = rd32(msg + 8);
    r->hp_addr[0] = rd32(msg + 16);
    r->hp_addr[1] = rd32(msg + 20);
    r->tp_addr[0] = rd32(msg + 24);
    r->tp_addr[1] = rd32(msg + 28);
    r->msi_addr[0] = rd32(msg + 32);
    r->msi_addr[1] = rd32(msg + 36);
    r->msi_data = rd32(msg + 40);
    r->misc = (msg[15] & 0x3Fu) | (msg[50] & 0x3u) << 6;
    r->intr_thresh = rd32(msg + 44) << 1;
    if ((rd16(msg + 44) & 0x7FFFu) != 0 || (rd16(msg + 46) & 0x7FFFu) != 0) {
        r->intr_thresh |= 1u;
        r->flags |= 1u << 2;
    }
    r->low_thresh = (uint16_t)rd16(msg + 48);
    r->entries_m1 = entries_m1;
    r->cleared = 0;
    r->flag_bit = (msg[50] >> 3) & 1u;
}

/* A ring-0 set-up after the per-pdev rings waits for the owner to have one
 * receive ring ready.  Bounded: after the last round the request goes
 * anyway, with an error trace, rather than stalling every host message. */
static void sring_wait_rx_ready(void)
{
    const wal_soc_rx_ring_ctx *rx = &wal_soc_get()->rx_ring_ctx;
    for (uint32_t round = 0; round < HTT_RING_WAIT_ROUNDS; round++) {
        g_htt_h2t_ops.delay_us(HTT_RING_WAIT_US);
        for (uint32_t i = 0; i < WAL_SOC_RX_RINGS; i++)
            if ((__atomic_load_n(&rx->ring[i][0], __ATOMIC_ACQUIRE) & 1u) != 0)
                return;
        if (round >= HTT_RING_WAIT_TRACE_FROM)
            cmnos_error_trace_record();
    }
    g_htt_h2t_stats.ring_wait_timeout++;
    cmnos_error_trace_record();
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_ERR, "htt_tgt_sring_setup: no receive ring ready after %d rounds",
             HTT_RING_WAIT_ROUNDS);
}

static void sring_setup_one(const uint8_t *msg, uint32_t len, uint32_t pdev_id, uint32_t entries_m1)
{
    const uint32_t ring_id = msg[2];
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "htt_tgt_sring_setup [%d] [%d] [%d] [%d] [%d] [%d]\n",
             pdev_id, ring_id, rd32(msg + 4), rd16(msg + 12), msg[14], len);
    htt_sring_setup_req r;
    memset(&r, 0, sizeof(r));
    r.pdev = pdev_id;
    if (ring_id < 15) {
        r.ring_kind = k_sring_kinds[ring_id].kind;
        r.flags = k_sring_kinds[ring_id].flags;
        if (ring_id == 12 && pdev_id != 1)
            r.ring_kind = 6;
    }
    if (ring_id == 11 || ring_id == 12)
        WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "htt_tgt_sring_setup pdev ring code %d flags 0x%x", ring_id,
                 r.flags);
    sring_fill_common(&r, msg, entries_m1);
    count(HTT_CNT_SRING_SETUP);
    if (g_htt_rings_wait != 0 && ring_id == 0)
        sring_wait_rx_ready();
    post(pdev_of(pdev_id), HTT_MSG_SRING_SETUP, &r, sizeof(r));
}

void htt_tgt_sring_setup(uint8_t *msg, uint32_t len)
{
    if (msg != nullptr && len >= 3 && (msg[2] == 9 || msg[2] == 10)) {
        htt_tgt_tx_mon_sring_setup(msg, len);
        return;
    }
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_SRING_SETUP_LEN))
        return;
    uint32_t pdev_id = msg[1];
    const uint32_t ring_id = msg[2];
    if (!pdev_ok(pdev_id))
        return;
    const uint32_t entries_m1 = sring_entries_m1(msg);
    if (entries_m1 == 0xFFFFFFFFu) {
        g_htt_h2t_stats.bad_size++;
        WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_ERR, "htt_tgt_sring_setup: ring %d size %d entry %d refused",
                 ring_id, rd16(msg + 12), msg[14]);
        return;
    }
    if (ring_id == 5 || ring_id == 6 || ring_id == 14)
        g_htt_rings_wait = 1;
    if (!is_pdev_ring(ring_id)) {
        /* A soc-wide ring: set up once, through the first pdev. */
        msg[1] = 0;
        sring_setup_one(msg, len, 0, entries_m1);
        return;
    }
    if (pdev_id != 0) {
        sring_setup_one(msg, len, pdev_id, entries_m1);
        return;
    }
    const uint32_t n = pdev_loop_count();
    for (uint32_t id = 1; id <= n; id++)
        sring_setup_one(msg, len, id, entries_m1);
}

/* The transmit-monitor set-up both builders start from: the pdev, ring
 * index 0 (the MAC's fixed ring registers), 2048-byte buffers. */
static void tx_mon_msg_init(wal_tx_mon_setup_msg *m, uint32_t pdev_id, uint32_t flags)
{
    memset(m, 0, sizeof(*m));
    m->pdev = pdev_of(pdev_id);
    m->idx = 0;
    m->bs = HTT_TX_MON_BUF_SIZE;
    m->hr = 0;
    m->flags = flags;
}

static void tx_mon_post(uint32_t pdev_id, const wal_tx_mon_setup_msg *m)
{
    uint8_t body[WAL_TX_MON_MSG_BYTES];
    wal_tx_mon_setup_msg_pack(m, body);
    post(pdev_of(pdev_id), HTT_MSG_TX_MON, body, sizeof(body));
}

void htt_tgt_tx_mon_sring_setup(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_SRING_SETUP_LEN))
        return;
    const uint32_t pdev_id = msg[1];
    const uint32_t ring_id = msg[2];
    if (!pdev_ok(pdev_id))
        return;
    const uint32_t entries_m1 = sring_entries_m1(msg);
    if (entries_m1 == 0xFFFFFFFFu) {
        g_htt_h2t_stats.bad_size++;
        return;
    }
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "TX_MON htt_tgt_sring_setup [%d] [%d] [%d] [%d] [%d] [%d]\n",
             pdev_id, ring_id, rd32(msg + 4), rd16(msg + 12), msg[14], len);
    wal_tx_mon_setup_msg m;
    tx_mon_msg_init(&m, pdev_id, WAL_TX_MON_F_RING_CFG | (ring_id == 10 ? WAL_TX_MON_F_DEST : WAL_TX_MON_F_SRC));
    m.ring.base = rd32(msg + 4) | (uint64_t)rd32(msg + 8) << 32;
    m.ring.hp_addr = rd32(msg + 16) | (uint64_t)rd32(msg + 20) << 32;
    m.ring.tp_addr = rd32(msg + 24) | (uint64_t)rd32(msg + 28) << 32;
    m.ring.msi_addr = rd32(msg + 32) | (uint64_t)rd32(msg + 36) << 32;
    m.ring.msi_data = rd32(msg + 40);
    m.ring.flags = (uint16_t)((msg[15] & 0x3Fu) | (msg[50] & 0x3u) << 6);
    m.intr.x = rd32(msg + 44) << 1;
    if ((rd16(msg + 44) & 0x7FFFu) != 0 || (rd16(msg + 46) & 0x7FFFu) != 0) {
        m.intr.x |= 1u;
        m.flags |= WAL_TX_MON_F_INTR_CFG;
    }
    m.intr.low_thresh = (uint16_t)rd16(msg + 48);
    m.max_entries = entries_m1;
    count(HTT_CNT_SRING_SETUP);
    tx_mon_post(pdev_id, &m);
}

/* ---- receive ring selection (type 12) ------------------------------------------ */

static uint32_t sel_ring_kind(uint32_t ring_id, uint32_t pdev_id)
{
    switch (ring_id) {
    case 0:
        return 2;
    case 1:
        return 4;
    case 2:
        return 5;
    case 11:
        return 7;
    case 12:
        return pdev_id == 1 ? 5u : 6u;
    default:
        return 0;
    }
}

/* 20-bit field n (0-3) of the bit string that starts at p. */
static uint32_t bits20(const uint8_t *p, uint32_t n)
{
    const uint32_t bit = n * 20;
    const uint32_t v = rd32(p + bit / 8) >> (bit % 8);
    return v & 0xFFFFFu;
}

static void ring_sel_one(const uint8_t *msg, uint32_t pdev_id)
{
    const uint32_t ring_id = msg[2];
    htt_ring_sel_req r;
    memset(&r, 0, sizeof(r));
    r.pdev = pdev_id;
    r.ring_id = ring_id;
    r.ring_kind = sel_ring_kind(ring_id, pdev_id);
    r.marker = HTT_RING_SEL_MARKER;
    r.buf_size = (uint16_t)rd16(msg + 4);
    r.flags_b3 = msg[3] & 0xFu;
    r.flags_45 = (uint16_t)rd16(msg + 45);
    for (uint32_t i = 0; i < 4; i++)
        r.filter[i] = rd32(msg + 8 + 4 * i);
    r.cfg_word = rd32(msg + 24);
    r.rxmon_enable = (rd32(msg) >> 28) & 1u;
    r.hdr_len = (rd32(msg + 4) >> 25) & 3u;
    if (msg[3] & (1u << 2))
        for (uint32_t i = 0; i < 7; i++)
            r.offsets[i] = (uint16_t)rd16(msg + 28 + 2 * i);
    if (msg[3] & (1u << 3))
        r.val_44 = (uint16_t)(rd16(msg + 44) & 0x3FFu);
    const uint32_t w56 = rd16(msg + 56) | (uint32_t)msg[58] << 16;
    r.mpdu_s = w56 & 0xFFFu;
    r.mpdu_e = w56 >> 12;
    r.msdu_e = rd16(msg + 60) | (uint32_t)msg[62] << 16;
    r.val_64 = (uint16_t)(rd16(msg + 64) & 0x7FFFu);
    r.mpdu_s_v2 = bits20(msg + 68, 0);
    r.mpdu_e_v2 = bits20(msg + 68, 1);
    r.msdu_e_v2 = bits20(msg + 68, 2);
    r.ppdu_e_v2 = bits20(msg + 68, 3);
    r.fpmo1 = rd32(msg + 80);
    r.fpmo2 = rd32(msg + 84);
    if ((ring_id == 0 || ring_id == 11 || ring_id == 12) && r.cfg_word != 0)
        wal_soc_get()->rx_ring_ctx.opt_bits |= msg[24] & 0x1Fu;
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO,
             "ring_selection_cfg RXMON enable: [%x] hdr_len: [%x], fpmo1[%x], fpmo2[%x]\n", r.rxmon_enable,
             r.hdr_len, r.fpmo1, r.fpmo2);
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO,
             "ring_selection_cfg mpdu_s:0x%x mpdu_e:0x%x msdu_e:0x%x mpdu_s_v2:0x%x mpdu_e_v2:0x%x msdu_e_v2:0x%x "
             "ppdu_e_v2:0x%x\n",
             r.mpdu_s, r.mpdu_e, r.msdu_e, r.mpdu_s_v2, r.mpdu_e_v2, r.msdu_e_v2, r.ppdu_e_v2);
    if (ring_id == 11 || ring_id == 12)
        WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "ring_selection_cfg [%x] [%x] [%x] [%x] [%x] [%x] [%x]\n",
                 pdev_id, ring_id, r.buf_size, r.filter[0], r.filter[1], r.filter[2], r.filter[3]);
    count(HTT_CNT_RING_SELECTION);
    post(pdev_of(pdev_id), HTT_MSG_SRING_SETUP, &r, sizeof(r));
}

void htt_tgt_ring_selection_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_RING_SELECTION_LEN))
        return;
    const uint32_t pdev_id = msg[1];
    const uint32_t ring_id = msg[2];
    if (!pdev_ok(pdev_id))
        return;
    if (ring_id <= 6) {
        /* The monitor and status rings are set alike on every pdev. */
        msg[1] = 0;
        const uint32_t n = pdev_loop_count();
        for (uint32_t id = 1; id <= n; id++)
            ring_sel_one(msg, id);
        return;
    }
    if (ring_id == 11 || ring_id == 12) {
        ring_sel_one(msg, pdev_id);
        return;
    }
    g_htt_h2t_stats.bad_ring++;
}

/* ---- flow search (types 18, 19) ------------------------------------------------ */

static void fse_drop(void)
{
    g_htt_h2t_stats.fse_drop++;
    htt_tgt_fse_stats *fs = htt_tgt_fse_stats_get();
    if (fs != nullptr)
        fs->drop_cnt++;
}

uint32_t htt_tgt_fse_setup(wal_pdev *pdev, uint32_t pdev_id, const uint8_t *msg, uint32_t len)
{
    htt_fse_req r;
    memset(&r, 0, sizeof(r));
    r.pdev = pdev_id;
    if (msg[0] == HTT_H2T_FSE_SETUP) {
        if (len < HTT_H2T_FSE_SETUP_LEN) {
            g_htt_h2t_stats.short_msg++;
            return 0;
        }
        WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "htt_tgt_fse_setup:[%d] [%d] [%d] [0x%lx] [0x%lx] RT: [%d]\n",
                 pdev_id, rd16(msg + 4), msg[6] & 0xFu, rd32(msg + 8), rd32(msg + 12), (msg[7] >> 4) & 3u);
        r.kind = HTT_FSE_KIND_SETUP;
        r.u.setup.packed = rd16(msg + 4) | (msg[6] & 0xFu) << 16 | ((rd16(msg + 6) >> 4) & 0xFFu) << 20 |
                           ((msg[7] >> 4) & 3u) << 28;
        for (uint32_t i = 0; i < 11; i++)
            r.u.setup.words[i] = rd32(msg + 8 + 4 * i);
        r.u.setup.words[11] = rd16(msg + 52) | (rd16(msg + 54) & 0x3FFu) << 16;
        count(HTT_CNT_FSE_SETUP);
        return post(pdev, HTT_MSG_FSE, &r, sizeof(r));
    }

    if (len < HTT_H2T_FSE_OPERATION_LEN) {
        g_htt_h2t_stats.short_msg++;
        return 0;
    }
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO,
             "htt_tgt_fse_operation pdev,ipsec,src/dest ports,proto:[%d][%d] [%d][%d] [%d]\n", pdev_id, msg[4] & 1u,
             rd16(msg + 40), rd16(msg + 42), msg[44]);
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "IP src [%x][%x][%x][%x] dest [%x][%x][%x][%x]\n",
             rd32(msg + 8), rd32(msg + 12), rd32(msg + 16), rd32(msg + 20), rd32(msg + 24), rd32(msg + 28),
             rd32(msg + 32), rd32(msg + 36));
    if (pdev == nullptr) {
        g_htt_h2t_stats.post_fail++;
        fse_drop();
        return 0;
    }
    if (__atomic_load_n(&pdev->fse_inflight, __ATOMIC_RELAXED) > HTT_FSE_INFLIGHT_MAX) {
        fse_drop();
        return 0;
    }
    r.kind = HTT_FSE_KIND_OPERATION;
    r.u.oper.op = msg[4];
    for (uint32_t i = 0; i < 4; i++) {
        r.u.oper.src[i] = rd32(msg + 8 + 4 * i);
        r.u.oper.dst[i] = rd32(msg + 24 + 4 * i);
    }
    r.u.oper.ports = rd16(msg + 40) | rd16(msg + 42) << 16;
    r.u.oper.proto = msg[44];
    /* Counted in flight before the owner can see it, so its decrement
     * never meets a count that has not been raised yet. */
    __atomic_fetch_add(&pdev->fse_inflight, 1u, __ATOMIC_RELAXED);
    if (g_htt_h2t_ops.post(pdev, HTT_MSG_FSE, &r, sizeof(r)) == 0) {
        /* The owner's queue is full: give it one short while to drain. */
        g_htt_h2t_ops.delay_us(HTT_FSE_RETRY_US);
        if (g_htt_h2t_ops.post(pdev, HTT_MSG_FSE, &r, sizeof(r)) == 0) {
            __atomic_fetch_sub(&pdev->fse_inflight, 1u, __ATOMIC_RELAXED);
            fse_drop();
            return 0;
        }
    }
    count(HTT_CNT_FSE_OPERATION);
    return 1;
}

void htt_tgt_fse_cfg_handler(uint8_t *msg, uint32_t len)
{
    const uint32_t need = msg != nullptr && len >= 1 && msg[0] == HTT_H2T_FSE_SETUP ? HTT_H2T_FSE_SETUP_LEN
                                                                        : HTT_H2T_FSE_OPERATION_LEN;
    if (msg == nullptr || !h2t_accept(len, need))
        return;
    const uint32_t pdev_id = msg[1];
    if (!pdev_ok(pdev_id))
        return;
    if (pdev_id != 0) {
        htt_tgt_fse_setup(pdev_of(pdev_id), pdev_id, msg, len);
        return;
    }
    const uint32_t n = wal_soc_pdev_count();
    const uint32_t op = msg[4] >> 1;
    /* Adding or removing one flow goes to the first pdev only: the table
     * is shared, and doing it per pdev would repeat it. */
    if (msg[0] == HTT_H2T_FSE_OPERATION && (op == 1 || op == 2) && n > 1) {
        htt_tgt_fse_setup(pdev_of(1), 1, msg, len);
        return;
    }
    for (uint32_t id = 1; id <= pdev_loop_count(); id++)
        htt_tgt_fse_setup(pdev_of(id), id, msg, len);
}

/* ---- hash, pdev flags, soc flags (types 22, 23, 25) ----------------------------- */

static void post_flags_each(uint32_t pdev_id, uint32_t msg_id, uint32_t value, uint32_t counter)
{
    htt_flags_req r = {0, value};
    if (pdev_id != 0) {
        r.pdev = pdev_id;
        count(counter);
        post(pdev_of(pdev_id), msg_id, &r, sizeof(r));
        return;
    }
    const uint32_t n = pdev_loop_count();
    count(counter);
    for (uint32_t id = 1; id <= n; id++) {
        r.pdev = id;
        post(pdev_of(id), msg_id, &r, sizeof(r));
    }
}

void htt_tgt_3tuple_hash_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_3TUPLE_HASH_LEN) || !pdev_ok(msg[1]))
        return;
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO,
             "3-tuple Configuration value rcvd : \n flow_id_toeplitz_enable : [%x]\n toeplitz_2_or_4_field_enable : "
             "[%x]\n 3_tuple_flow_classification_field_enable : [:%x]\n",
             msg[4] & 1u, (msg[4] >> 1) & 1u, (msg[4] >> 2) & 1u);
    post_flags_each(msg[1], HTT_MSG_3TUPLE_HASH, msg[4] & 7u, HTT_CNT_3TUPLE_HASH);
}

void htt_tgt_pdev_flags_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_PDEV_FLAGS_LEN) || !pdev_ok(msg[1]))
        return;
    const uint32_t v = (msg[4] & 7u) | ((rd16(msg + 4) >> 3) & 0xFFu) << 3;
    post_flags_each(msg[1], HTT_MSG_PDEV_FLAGS, v, HTT_CNT_PDEV_FLAGS);
}

void htt_tgt_soc_flags_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_SOC_FLAGS_LEN))
        return;
    htt_flags_req r = {0, (uint32_t)msg[1] | (msg[2] & 7u) << 8};
    count(HTT_CNT_SOC_FLAGS);
    post(pdev_of(0), HTT_MSG_SOC_FLAGS, &r, sizeof(r));
}

/* ---- transmit monitor (type 27) ------------------------------------------------ */

void htt_tgt_tx_monitor_cfg(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_TX_MONITOR_LEN))
        return;
    const uint32_t pdev_id = msg[1];
    if (!pdev_ok(pdev_id))
        return;
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "TX_MON after tx_monitor_cfg [%x] [%x]", pdev_id, msg[2]);
    const uint32_t w0 = rd32(msg);
    wal_tx_mon_setup_msg m;
    tx_mon_msg_init(&m, pdev_id, WAL_TX_MON_F_FILTER);
    uint32_t *f = m.filter;
    f[0] = (rd16(msg + 6) & 0x1FFu) | ((msg[3] >> 1) & 1u) << 9 | (msg[3] & 1u) << 10 | (msg[8] & 7u) << 11 |
           (msg[38] & 0x3Fu) << 14 | ((uint32_t)msg[8] >> 3) << 20 | (msg[9] & 0x7Fu) << 25;
    f[1] = rd32(msg + 12);
    f[2] = rd32(msg + 16);
    f[3] = rd32(msg + 20);
    f[4] = rd32(msg + 24);
    f[5] = rd32(msg + 28);
    f[6] = rd32(msg + 32);
    f[7] = (uint32_t)msg[36] | (uint32_t)msg[37] << 8 | ((w0 >> 26) & 1u) << 16 | (rd16(msg + 48) & 0x7FFu) << 17 |
           ((uint32_t)msg[9] >> 7) << 28 | ((w0 >> 27) & 1u) << 29;
    f[8] = rd16(msg + 40) | (uint32_t)msg[42] << 16;
    f[9] = rd16(msg + 44) << 10;
    m.filter16 = (uint16_t)rd16(msg + 46);
    tx_mon_post(pdev_id, &m);
}

/* ---- MSI (type 31) ------------------------------------------------------------- */

void htt_tgt_msi_setup(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || !h2t_accept(len, HTT_H2T_MSI_SETUP_LEN))
        return;
    const uint32_t pdev_id = msg[1];
    if (!pdev_ok(pdev_id))
        return;
    htt_msi_req r = {pdev_id, msg[2], {rd32(msg + 4), rd32(msg + 8), rd32(msg + 12)}};
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "htt_tgt_msi_setup [%d] [%d] [%d]\n", r.words[0], r.words[1],
             r.words[2]);
    count(HTT_CNT_MSI_SETUP);
    post(pdev_of(pdev_id), HTT_MSG_MSI_SETUP, &r, sizeof(r));
}

/* ---- primary peer migration response (type 36) ----------------------------------- */

void htt_tgt_rx_primary_peer_migrate(uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < HTT_H2T_PRI_PEER_MIGRATE_LEN) {
        g_htt_h2t_stats.short_msg++;
        return;
    }
    const uint32_t w0 = rd32(msg);
    const uint32_t w2 = rd32(msg + 8);
    const uint32_t chip = (w0 >> 8) & 0xFu;
    const uint32_t pdev_idx = (w0 >> 12) & 0xFu;
    htt_pri_peer_migrate_req r;
    r.word0 = ((w0 >> 8) & 0xFFu) << 8 | rd16(msg + 2) << 16;
    r.peer_id[0] = (uint16_t)rd16(msg + 4);
    r.peer_id[1] = (uint16_t)rd16(msg + 6);
    r.resp = msg[8];
    if (w2 & (1u << 24))
        r.resp |= w2 & 0x00FFFF00u;
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "PRI_UMAC_MIG: htt_tgt_rx_primary_peer_migrate [%d] [%d] [%d] [%d] \n",
             chip, pdev_idx, r.peer_id[0], r.peer_id[1]);
    WLAN_LOG(HTT_H2T_LOG_MODULE, HTT_H2T_LOG_INFO, "PRI_UMAC_MIG: htt_tgt_rx_primary_peer_migrate [%d] [%d] [%d] \n",
             msg[8], (w2 >> 8) & 0xFFFFu, (w2 >> 24) & 1u);
    if (pdev_idx >= wal_soc_pdev_count()) {
        g_htt_h2t_stats.bad_pdev++;
        return;
    }
    post(wal_soc_get_pdev(pdev_idx), HTT_MSG_PRI_PEER_MIGRATE_RESP, &r, sizeof(r));
}

/* ---- installer ----------------------------------------------------------------- */

void htt_tgt_h2t_cfg_handlers_init(void)
{
    htt_tgt_ctx *c = htt_tgt_ctx_get();
    A_ASSERT(c != nullptr);
    c->h2t_handler[HTT_H2T_SRING_SETUP] = htt_tgt_sring_setup;
    c->h2t_handler[HTT_H2T_RING_SELECTION] = htt_tgt_ring_selection_cfg;
    c->h2t_handler[HTT_H2T_FSE_SETUP] = htt_tgt_fse_cfg_handler;
    c->h2t_handler[HTT_H2T_FSE_OPERATION] = htt_tgt_fse_cfg_handler;
    c->h2t_handler[HTT_H2T_3TUPLE_HASH] = htt_tgt_3tuple_hash_cfg;
    c->h2t_handler[HTT_H2T_PDEV_FLAGS] = htt_tgt_pdev_flags_cfg;
    c->h2t_handler[HTT_H2T_SOC_FLAGS] = htt_tgt_soc_flags_cfg;
    c->h2t_handler[HTT_H2T_TX_MONITOR] = htt_tgt_tx_monitor_cfg;
    c->h2t_handler[HTT_H2T_MSI_SETUP] = htt_tgt_msi_setup;
    c->h2t_handler[HTT_H2T_UMAC_RECOVERY_SETUP] = htt_tgt_umac_recovery_setup;
    c->h2t_handler[HTT_H2T_UMAC_RECOVERY_START] = htt_tgt_umac_recovery_soc_start_pre_reset;
    c->h2t_handler[HTT_H2T_PRI_PEER_MIGRATE] = htt_tgt_rx_primary_peer_migrate;
}
