/*
 * Ring information statistics: type 15 reports every SRNG ring of the MAC
 * (a name TLV, tag 5, and the hardware end's configuration, tag 27), type
 * 16 the six SFM clients (a summary, tag 26, then per client a name, a
 * configuration, tag 42, and its users, tag 41).
 *
 * Both run on "WLAN_HIF" as producers of the statistics request dispatch,
 * under the MAC's WHAL register lock, which they release before every
 * commit.  Their output spans several confirmation messages: what was
 * published is remembered in bitmaps of the pdev's statistics sources, a
 * full buffer is committed as partial and the next pass resumes after the
 * last record sent; the complete message clears the bitmaps, so the next
 * request starts again from the first ring.  A pass that publishes nothing
 * while the buffer is full (no room at all) ends the reply instead of
 * trying again.  A reset request does nothing.
 *
 * Ring groups: 0 the UMAC rings of the WHAL ring table (ids 0 to 37), 1 the
 * per-MAC DMA rings of the second ring table (ids 0 to 4), 2 and 3 the
 * receive source and destination rings, whose records this image keeps in
 * no table: their names are published and their configuration is logged
 * as missing.
 */
#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_htt_stats_src.h"
#include "wal/wal_pdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

#define SRING_LOG_MODULE 9
#define SRING_LOG_INFO 1

#define PUB_OK 0u
#define PUB_NONE 3u
#define PUB_FULL 8u

#define SRING_GROUPS 4u
#define SFM_CLIENTS 6u

namespace {

struct name_row {
    uint8_t len; /* bytes with the terminating NUL; 0: no name */
    const char *name;
};

#define ROW(s)                                                                                                         \
    {                                                                                                                  \
        sizeof(s), s                                                                                                   \
    }

const name_row g_group0[38] = {
    ROW("TCL_GSE_CMD_RING"),
    ROW("TCL_GSE_STATUS_RING"),
    ROW("TCL2FW_OUTPUT_RING"),
    ROW("TQM_HIPRI_CMD_RING"),
    ROW("TQM_LOWPRI_CMD_RING"),
    ROW("FW2TQM_ENT_RING"),
    ROW("TQM_HIPRI_STATUS_RING"),
    ROW("TQM_LOWPRI_STATUS_RING"),
    ROW("TCL2TQM_ENT_RING"),
    ROW("WBM2TQM_DESC_RING"),
    ROW("TQM2WBM_REL_RING"),
    ROW("WBM2REO_DESC_RING"),
    ROW("REO2WBM_REL_RING"),
    ROW("WBM2FW_REL_BUF_RING"),
    ROW("WBM2FW_LINK_RING"),
    ROW("FW2WBM_REL_RING"),
    ROW("WBM_IDLE_DESC_RING"),
    ROW("SW2TCL1_INPUT_RING"),
    ROW("FW2REO_ENT_RING"),
    ROW("REO2FW_DEST_RING"),
    ROW("WBM2SW0_REL_RING"),
    ROW("WBM2SW1_REL_RING"),
    ROW("WBM2SW2_REL_RING"),
    ROW("WBM2SW3_REL_RING"),
    ROW("REO_CMD_RING"),
    ROW("REO_STATUS_RING"),
    ROW("WBM_IDLE_BUFFER_RING"),
    ROW("TQM2TQM_OUT1_MLO_IPC_RING"),
    ROW("TQM2TQM_OUT2_MLO_IPC_RING"),
    ROW("TQM2TQM_IN1_MLO_IPC_RING"),
    ROW("TQM2TQM_IN2_MLO_IPC_RING"),
    ROW("WBM2WBM_OUT1_MLO_IPC_RING"),
    ROW("WBM2WBM_OUT2_MLO_IPC_RING"),
    ROW("WBM2WBM_IN1_MLO_IPC_RING"),
    ROW("WBM2WBM_IN2_MLO_IPC_RING"),
    {0, nullptr},
    {0, nullptr},
    {0, nullptr},
};
const name_row g_group1[5] = {
    ROW("RXDMA2WBM_REL_RING"),
    ROW("RXDMA2REO_CMD_RING"),
    ROW("WBM2RXDMA_DESC_RING"),
    ROW("RXDMA2REO_MLO_0_IPC_RING"),
    ROW("RXDMA2REO_MLO_1_IPC_RING"),
};
const name_row g_group2[8] = {
    ROW("RX_SRC_RING_LOCAL_STATUS"),
    ROW("RX_SRC_RING_LOCAL_PKT"),
    ROW("RX_SRC_RING_REMOTE_PKT"),
    ROW("RX_SRC_RING_LOCAL_DESC"),
    ROW("RX_SRC_RING_MONITOR_STATUS"),
    ROW("RX_SRC_RING_MONITOR_PKT"),
    ROW("RX_SRC_RING_MONITOR_DESC"),
    ROW("RX_MON_HOST2MON_BUF"),
};
const name_row g_group3[7] = {
    ROW("RX_DEST_RING_FW_DEST"),
    ROW("RX_DEST_RING_MONITOR_DEST"),
    ROW("RX_DEST_RING_HOST_DEST"),
    ROW("RX_DEST_RING_REO_DEST"),
    ROW("RX_DEST_RING_WBM_DEST"),
    ROW("RX_MON_MON2HOST_DEST_RING0"),
    ROW("RX_MON_MON2HOST_DEST_RING1"),
};

struct group_def {
    const name_row *rows;
    uint32_t count;
};
const group_def g_groups[SRING_GROUPS] = {{g_group0, 38}, {g_group1, 5}, {g_group2, 8}, {g_group3, 7}};

struct sfm_row {
    uint8_t len;
    const char *name;
    uint32_t users;
    uint32_t first_user_reg;
};
const sfm_row g_sfm[SFM_CLIENTS] = {
    {sizeof("PMAC_SFM_CLIENT0_RXPCU0"), "PMAC_SFM_CLIENT0_RXPCU0", 6, 0x666C},
    {sizeof("PMAC_SFM_CLIENT1_RXPCU1"), "PMAC_SFM_CLIENT1_RXPCU1", 1, 0x6708},
    {sizeof("PMAC_SFM_CLIENT2_TXPCU0"), "PMAC_SFM_CLIENT2_TXPCU0", 4, 0x67A4},
    {sizeof("PMAC_SFM_CLIENT3_TXPCU1"), "PMAC_SFM_CLIENT3_TXPCU1", 3, 0x6838},
    {sizeof("PMAC_SFM_CLIENT4_HWSCH"), "PMAC_SFM_CLIENT4_HWSCH", 29, 0x6858},
    {sizeof("PMAC_SFM_CLIENT5_PDG"), "PMAC_SFM_CLIENT5_PDG", 4, 0x68CC},
};

using le::wr32;

/* A name TLV: the name with its NUL, padded to whole words. */
uint32_t name_publish(wal_htt_stats_req *req, const char *name, uint32_t len)
{
    const htt_stats_sink sink = wal_htt_stats_sink(req);
    return htt_stats_name_tlv(&sink, name, len) ? PUB_OK : PUB_FULL;
}

whal_sring *ring_of(uint32_t group, uint32_t id)
{
    if (group == 0)
        return whal_ring_table_get(id);
    if (group == 1)
        return whal_ring2_table_get(id);
    return nullptr;
}

bool bit_get(const wal_pdev_htt_src *s, bool cfg, uint32_t group, uint32_t id)
{
    if (group == 0)
        return ((cfg ? s->sring_cfg0 : s->sring_name0) >> id & 1u) != 0;
    return ((cfg ? s->sring_cfg[group - 1] : s->sring_name[group - 1]) >> id & 1u) != 0;
}

void bit_set(wal_pdev_htt_src *s, bool cfg, uint32_t group, uint32_t id)
{
    if (group == 0)
        (cfg ? s->sring_cfg0 : s->sring_name0) |= 1ull << id;
    else
        (cfg ? s->sring_cfg[group - 1] : s->sring_name[group - 1]) |= 1u << id;
}

void bits_clear(wal_pdev_htt_src *s)
{
    s->sring_name0 = s->sring_cfg0 = 0;
    memset(s->sring_name, 0, sizeof(s->sring_name));
    memset(s->sring_cfg, 0, sizeof(s->sring_cfg));
}

}  // namespace

uint32_t wal_htt_sring_name_publish(wal_htt_stats_req *req, uint32_t group, uint32_t id)
{
    const name_row *row = group < SRING_GROUPS && id < g_groups[group].count ? &g_groups[group].rows[id] : nullptr;
    if (row == nullptr || row->len == 0) {
        WLAN_LOG(SRING_LOG_MODULE,
                 SRING_LOG_INFO,
                 "wal_htt_sring_name_publish ring_name is null for ring_id:%d, group_id:%d\n",
                 id,
                 group);
        return PUB_NONE;
    }
    return name_publish(req, row->name, row->len);
}

uint32_t wal_htt_sring_cfg_publish(wal_pdev *pdev, wal_htt_stats_req *req, uint32_t group, uint32_t id)
{
    whal_sring *ring = ring_of(group, id);
    if (ring == nullptr) {
        WLAN_LOG(SRING_LOG_MODULE,
                 SRING_LOG_INFO,
                 "wal_htt_sring_cfg_publish sring is null for ring_id:%d, group_id:%d\n",
                 id,
                 group);
        return PUB_NONE;
    }
    /* The hardware end: the producer, or the consumer when the firmware
     * produces. */
    const uint32_t consumer = ring->ep[0].type == SRING_ENDPOINT_FW ? 1u : 0u;
    const whal_sring_ep *ep = &ring->ep[consumer];
    A_ASSERT(ep->type == SRING_ENDPOINT_HW);
    const uint32_t regs = (uint32_t)ep->hw.regs;
    if (regs == 0)
        return PUB_OK;
    uint8_t *p = wal_htt_stats_buf_reserve(req, 40);
    if (p == nullptr)
        return PUB_FULL;
    wr32(p, wal_htt_stats_tlv_hdr(27, 36));
    uint32_t w1 = wal_htt_stats_pdev_field(pdev) | (uint32_t)ring->ring_id << 8 | (ring->ring_type & 0xFFFFu) << 16;
    if (consumer)
        w1 |= 1u << 24;
    wr32(p + 4, w1);
    const uint32_t r4 = hwio_read(regs + SRNG_R_BASE_HI);
    wr32(p + 8, hwio_read(regs + SRNG_R_BASE_LO));
    wr32(p + 12, r4 & 0xFFu);
    wr32(p + 16, (r4 >> 8) & 0xFFFFu);
    wr32(p + 20, hwio_read(regs + SRNG_R_ENTRY_SZ) & 0xFFu);
    const uint32_t rc = hwio_read(regs + 0x0Cu);
    wr32(p + 24, rc >> 16 | rc << 16);
    uint32_t a = 0xFFFFu, b = 0xFFFFu;
    if (whal_sring_ptr_pair(ring, consumer, &a, &b)) {
        a &= 0xFFFFu;
        b &= 0xFFFFu;
    }
    wr32(p + 28, a | b << 16);
    if (consumer) {
        wr32(p + 32, hwio_read(regs + SRNG_R_CONS_3C) & 0x3FFu);
        const uint32_t r44 = hwio_read(regs + 0x44u);
        wr32(p + 36, ((r44 >> 16) & 0xFFu) | (r44 & 0xFFFFu) << 16);
    } else {
        wr32(p + 32, (hwio_read(regs + SRNG_R_PROD_2C) & 0x3FFu) << 16);
        wr32(p + 36, 0);
    }
    return PUB_OK;
}

/* One pass over every ring; PUB_FULL when the buffer filled, with the
 * number of records published in *published. */
static uint32_t sring_pass(wal_pdev *pdev, wal_htt_stats_req *req, wal_pdev_htt_src *s, uint32_t *published)
{
    for (uint32_t g = 0; g < SRING_GROUPS; g++) {
        for (uint32_t id = 0; id < g_groups[g].count; id++) {
            if (!bit_get(s, false, g, id)) {
                const uint32_t st = wal_htt_sring_name_publish(req, g, id);
                if (st == PUB_NONE)
                    continue;
                if (st == PUB_FULL)
                    return PUB_FULL;
                bit_set(s, false, g, id);
                (*published)++;
            }
            if (!bit_get(s, true, g, id)) {
                const uint32_t st = wal_htt_sring_cfg_publish(pdev, req, g, id);
                if (st == PUB_FULL)
                    return PUB_FULL;
                if (st == PUB_OK) {
                    bit_set(s, true, g, id);
                    (*published)++;
                }
            }
        }
    }
    return PUB_OK;
}

/* Publishing in passes: one pass per buffer, each run under the WHAL lock,
 * until a pass ends with room left (the reply completes).  A pass that
 * sent nothing had no room at all (or the reply already ended): the reply
 * ends partial and the next request starts again from the first record.
 * forget clears what the passes published. */
static void publish_in_passes(wal_pdev *pdev, wal_htt_stats_req *req, wal_pdev_htt_src *s,
                              uint32_t (*pass)(wal_pdev *, wal_htt_stats_req *, wal_pdev_htt_src *, uint32_t *),
                              void (*forget)(wal_pdev_htt_src *))
{
    for (;;) {
        uint32_t published = 0;
        whal_lock(pdev->mac_id);
        const uint32_t st = pass(pdev, req, s, &published);
        whal_unlock(pdev->mac_id);
        if (st == PUB_OK) {
            wal_htt_stats_buf_commit(req, WAL_HTT_STATS_COMPLETE, 1);
            forget(s);
            return;
        }
        if (published == 0 || req->done || req->reset) {
            wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 1);
            forget(s);
            return;
        }
        wal_htt_stats_buf_commit(req, WAL_HTT_STATS_PARTIAL, 0);
    }
}

void wal_htt_sring_info_stats(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset)
        return;
    publish_in_passes(pdev, req, wal_pdev_htt_src_get(pdev), sring_pass, bits_clear);
}

/* ---- SFM clients (type 16) ------------------------------------------------------------------ */

static uint32_t sfm_pass(wal_pdev *pdev, wal_htt_stats_req *req, wal_pdev_htt_src *s, uint32_t *published)
{
    const uint32_t regs = pdev->whal != nullptr ? (uint32_t)pdev->whal->regs : 0u;
    auto rd = [regs](uint32_t off) { return regs != 0 ? hwio_read(regs + off) : 0u; };
    const htt_stats_sink sink = wal_htt_stats_sink(req);
    if (s->sfm_name == 0 && s->sfm_cfg == 0) {
        const uint32_t words[3] = {rd(0x60F8), rd(0x7770), rd(0x6664)};
        if (!htt_stats_sfm_summary_tlv(&sink, wal_htt_stats_pdev_field(pdev), words, SFM_CLIENTS))
            return PUB_FULL;
        /* Bit 31 of the configuration bitmap: the summary went out. */
        s->sfm_cfg |= 0x80000000u;
        (*published)++;
    }
    for (uint32_t c = 0; c < SFM_CLIENTS; c++) {
        const sfm_row &r = g_sfm[c];
        if ((s->sfm_name >> c & 1u) == 0) {
            if (name_publish(req, r.name, r.len) == PUB_FULL)
                return PUB_FULL;
            s->sfm_name |= 1u << c;
            (*published)++;
        }
        if ((s->sfm_cfg >> c & 1u) == 0) {
            uint32_t words[HTT_STATS_SFM_CLIENT_WORDS];
            for (uint32_t k = 0; k < HTT_STATS_SFM_CLIENT_WORDS; k++)
                words[k] = rd(0x6000u + 0x30u * k + 4u * c) & 0x3FFu;
            uint32_t users[32];
            for (uint32_t k = 0; k < r.users && k < 32; k++)
                users[k] = rd(r.first_user_reg + 4 * k) & 0x3FFFu;
            if (!htt_stats_sfm_client_tlvs(&sink, c, words, users, r.users, true))
                return PUB_FULL;
            s->sfm_cfg |= 1u << c;
            (*published)++;
        }
    }
    return PUB_OK;
}

static void sfm_forget(wal_pdev_htt_src *s) { s->sfm_name = s->sfm_cfg = 0; }

void wal_htt_sfm_info_stats(wal_pdev *pdev, wal_htt_stats_req *req)
{
    if (req->reset)
        return;
    publish_in_passes(pdev, req, wal_pdev_htt_src_get(pdev), sfm_pass, sfm_forget);
}
