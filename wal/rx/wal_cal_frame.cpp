/*
 * The calibration frame of a pdev and the answers of its DPD packets.
 *
 * The transmit attach creates the context on "WLAN BE": a 1500-byte frame
 * whose header carries the pdev's address twice, the 1136-byte length the
 * PHY sends, a descriptor area, and the two PHY-facing hooks (the send
 * hook, the PHY layer's command entry with command 44, and an empty
 * completion hook).  The frame is the
 * buffer every MPDU of the pdev's DPD packets points to.
 *
 * On "WLAN RT0", message 72 (a DPD packet completed, was flushed or was
 * refused) fills the PHY's next request from the first pdev with a PHY and
 * hands it to the send hook; message 121 (the packet's DPD start) calls
 * the start hook, which tells the PAPRD layer the frame went out.  The
 * attach also gives the PAPRD layer the background memory-DPD thread.  A message shorter than its 76 bytes is ignored.
 */
#include "wal/wal_cal_frame.h"

#include <cstring>

#include "phy/phyrf_dfs.h"
#include "phy/phyrf_mc_paprd.h"
#include "phy/phyrf_wal_cmd.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_halphy.h"
#include "whal/whal_recv_recipes.h"

#define CAL_LOG_MODULE 5u
#define CAL_LOG_INFO 3u
#define CAL_DESC_ALIGN 128u
#define CAL_DESC_BYTES 512u
#define CAL_CHAN_F_NO_FLAG 0x8u

uint32_t g_wal_cal_count;

static wal_cal_frame_ctx *g_cal[WAL_SOC_MAX_PDEVS];

/* The DPD start of a packet: the PAPRD layer's training-frame start. */
static void cal_frame_started(const void *msg, uint32_t length)
{
    phyrf_mc_PaprdTxStarted(static_cast<const uint8_t *>(msg), length);
}

/* The background memory-DPD thread as the PAPRD layer hands work to it. */
static uint32_t mem_dpd_busy(void) { return wal_mem_dpd_state_get()->active; }
static const phyrf_mem_dpd_ops k_mem_dpd_ops = {schedule_mem_dpd_post_processing, mem_dpd_busy};

void wal_cal_frame_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return;
    wal_cal_frame_ctx *c = (wal_cal_frame_ctx *)wal_alloc_mem(sizeof(*c));
    uint8_t *frame = (uint8_t *)wal_alloc_mem(WAL_CAL_FRAME_BYTES);
    uint8_t *desc_mem = (uint8_t *)wal_alloc_mem(CAL_DESC_BYTES + CAL_DESC_ALIGN);
    if (c == nullptr || frame == nullptr || desc_mem == nullptr)
        return;
    memset(c, 0, sizeof(*c));
    memset(frame, 0, WAL_CAL_FRAME_BYTES);
    c->pdev = pdev;
    c->frame = frame;
    memcpy(frame + WAL_CAL_FRAME_ADDR_OFF, pdev->mac_addr, sizeof(pdev->mac_addr));
    const uint8_t *a = pdev->mac_addr;
    c->addr_words[0] = (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
    c->addr_words[1] = (uint32_t)a[4] | (uint32_t)a[5] << 8 | (uint32_t)a[0] << 16 | (uint32_t)a[1] << 24;
    c->addr_words[2] = (uint32_t)a[2] | (uint32_t)a[3] << 8 | (uint32_t)a[4] << 16 | (uint32_t)a[5] << 24;
    c->length = WAL_CAL_FRAME_LEN;
    c->desc = (uint8_t *)(((uintptr_t)desc_mem + CAL_DESC_ALIGN - 1u) & ~(uintptr_t)(CAL_DESC_ALIGN - 1u));
    c->send_hook = phyrf_wal_cmd;
    c->done_hook = cal_frame_started;
    phyrf_mc_SetMemDpdOps(&k_mem_dpd_ops);
    g_cal[pdev->mac_id] = c;
    wal_tx_halphy_attach(pdev, frame, (uint64_t)(uintptr_t)frame);
}

wal_cal_frame_ctx *wal_cal_frame_ctx_of(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    wal_cal_frame_ctx *c = g_cal[pdev->mac_id];
    return c != nullptr && c->pdev == pdev ? c : nullptr;
}

/* The first pdev of the soc with a PHY handle and a context. */
static wal_cal_frame_ctx *first_cal_ctx(void)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; soc != nullptr && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *p = soc->pdevs[i];
        if (p != nullptr && p->phy != nullptr && wal_cal_frame_ctx_of(p) != nullptr)
            return wal_cal_frame_ctx_of(p);
    }
    return nullptr;
}

void wal_cal_frame_req_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < WAL_HALPHY_MSG_BYTES)
        return;
    wal_cal_frame_ctx *c = first_cal_ctx();
    if (c == nullptr)
        return;
    wal_pdev *pdev = c->pdev;
    phyrf_paprd_req req{};
    req.chan_words[0] = pdev->cur_chan.mhz;
    req.chan_words[1] = pdev->cur_chan.band_center_freq1;
    req.chan_flag = (pdev->cur_chan.flags & CAL_CHAN_F_NO_FLAG) == 0 ? 1u : 0u;
    req.mode_bit = (uint8_t)(pdev->rx_mode_word & 1u);
    req.cfg_word = pdev->ext_cfg_word;
    if (g_wal_cal_count > WAL_CAL_FRAME_MAX_COUNT)
        g_wal_cal_count = 0;
    req.count = g_wal_cal_count;
    memcpy(req.completion, payload, WAL_HALPHY_MSG_BYTES);
    if (c->pending != 0)
        c->pending--;
    uint32_t count = req.count;
    phyrf_wal_cal_frame_args args = {&req, req.cfg_word, c->desc, count, &count};
    (void)c->send_hook(pdev->phy->phy_id, PHYRF_WAL_CMD_CAL_FRAME_SEND, &args);
}

void wal_cal_frame_done_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < WAL_HALPHY_MSG_BYTES)
        return;
    wal_cal_frame_ctx *c = first_cal_ctx();
    if (c != nullptr)
        c->done_hook(payload, length);
}

static wal_pdev *phy0_pdev(uint32_t phy_id)
{
    wal_soc *soc = wal_soc_get();
    if (phy_id != 0 || soc == nullptr || soc->pdevs[0] == nullptr) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return soc->pdevs[0];
}

wal_cal_frame_ctx *wal_phy_cal_ctx_get(uint32_t phy_id)
{
    wal_pdev *p = phy0_pdev(phy_id);
    return p != nullptr ? wal_cal_frame_ctx_of(p) : nullptr;
}

uint32_t wal_phy_rx_dma_stop(uint32_t phy_id)
{
    wal_pdev *p = phy0_pdev(phy_id);
    if (p == nullptr || p->whal == nullptr)
        return 1;
    (void)whalStopPcuReceive(p->whal, 1, 1);
    return 0;
}
