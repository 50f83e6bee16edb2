/*
 * GreenAP: an access point with no client turns transmit and receive
 * chains off, and turns them back on when a client comes or the host says
 * so.
 *
 * The engine runs on "WLAN RT0", called by the host's GreenAP command, by
 * peer association and deletion (modes 2 and 3) and by vdev stop.  Each
 * call is kept in a 16-entry history per MAC for crash analysis.  What the
 * engine changes it saves first (chain masks, phy mode, channel) and marks
 * valid, so that disabling restores exactly what enabling replaced.
 */
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_local.h"
#include "wlan/wlan_vdev.h"

#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev.h"

/* Flags that tell WAL what a chain-mask change belongs to. */
#define GAP_PROG_RESTORE 0x2u
#define GAP_PROG_HOST 0x8u            /* disabling what the host enabled */
// Shares its bit with GAP_PROG_HOST. gap_disable uses one name and gap_restore the other, so what
// the bit means depends on which of them made the call.
#define GAP_PROG_CHAIN_CFG 0x8u       /* restoring: chains recomputed for the phy mode */
#define GAP_PROG_CHAN 0x10u
#define GAP_PROG_PHY 0x20u
// The three enabling values are sums of bits: 9 is 0x8 + 0x1, 57 adds GAP_PROG_CHAN and
// GAP_PROG_PHY to that, and 49 is those two with 0x1 but without 0x8.
#define GAP_PROG_ENABLE 9u            /* enabling, current phy mode */
#define GAP_PROG_ENABLE_ZERO_CL 57u   /* enabling with no client: phy mode too */
#define GAP_PROG_REAPPLY 49u

// The result serves as both the transmit and the receive mask: 1 is a single chain, 9 (bits 0 and
// 3) is two. Two chains need a phy mode in WLAN_GAP_WIDE_PHYMODES and a 0 from the phyrf call.
uint32_t wlan_greenap_chain_cfg(uint32_t phymode)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    if (phymode < 32 && (WLAN_GAP_WIDE_PHYMODES >> phymode & 1u))
        return phyrf_reset_BbResetCmd505_k8(nullptr) != 0 ? 1u : 9u;
    return 1u;
}

/* The phy modes for the chain configuration and for programming of an
 * enable without clients, by the current frequency. */
static void gap_zero_cl_phymodes(uint32_t mhz, uint32_t *chain_phy, uint32_t *prog_phy)
{
    // For example, 2437 MHz gives 1 and 1, and 5180 MHz gives 0 and 0. Only above 5920 MHz do the
    // two differ: the chains are worked out for mode 16 while mode 0 is programmed.
    if (mhz < 3000) {
        *chain_phy = 1;
        *prog_phy = 1;
    } else if (mhz < 4900) {
        *chain_phy = 16;
        *prog_phy = 16;
    } else if (mhz <= 5920) {
        *chain_phy = 0;
        *prog_phy = 0;
    } else {
        *chain_phy = 16;
        *prog_phy = 0;
    }
}

// A non-zero option means no clients: the phy mode and channel are then saved too and a phy mode
// is programmed. Otherwise only the chain masks are saved and changed, with the chains chosen for
// the current phy mode.
static void gap_enable(wlan_pdev *pdev, uint32_t option)
{
    wlan_greenap *gap = &pdev->gap;
    // The flag is dropped while the chains change and raised again at the end only if it was set
    // on entry, so an enable never turns it on by itself.
    const bool awgn = gap->awgn_timer_on != 0;
    if (awgn) {
        gap->awgn_timer_on = 0;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP GAP_ENABLE AWGN_INT_DBG AWGN Timer Disabled");
    }
    // The masks must be read before the WAL call below replaces them; afterwards the values to go
    // back to would be lost.
    wal_get_hw_chainmask(pdev->wal_dev, &gap->saved_tx_chainmask, &gap->saved_rx_chainmask);
    gap->saved_valid |= WLAN_GAP_VLD_TXCH | WLAN_GAP_VLD_RXCH;
    uint32_t chain_phy = pdev->cur_chan.phy_mode;
    uint32_t prog_phy = 0;
    uint32_t flags = GAP_PROG_ENABLE;
    if (option) {
        gap->saved_phymode = pdev->cur_chan.phy_mode;
        pdev->gap_saved_chan = pdev->cur_chan;
        gap->saved_freq = pdev->cur_chan.mhz;
        gap->saved_valid |= WLAN_GAP_VLD_PHY | WLAN_GAP_VLD_CHAN;
        // A channel with flag bit 0 set is copied a second time, into dfs_dbw_chan.
        // WLAN_GAP_VLD_DFS tells gap_disable to make that copy the current channel again.
        if (pdev->cur_chan.flags & 1u) {
            pdev->dfs_dbw_chan = pdev->cur_chan;
            gap->saved_valid |= WLAN_GAP_VLD_DFS;
        }
        gap_zero_cl_phymodes(pdev->cur_chan.mhz, &chain_phy, &prog_phy);
        flags = GAP_PROG_ENABLE_ZERO_CL;
    }
    const uint32_t cfg = wlan_greenap_chain_cfg(chain_phy);
    // With no clients at 2437 MHz this programs phy mode 1 with flags 57; with clients it passes
    // phy mode 0 and flags 9.
    wal_set_hw_chainmask(pdev->wal_dev, cfg, cfg, prog_phy, flags);
    gap->enable = 1;
    if (awgn) {
        gap->awgn_timer_on = 1;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP GAP_ENABLE AWGN_INT_DBG AWGN Timer Enabled");
    }
}

static void gap_disable(wlan_pdev *pdev)
{
    wlan_greenap *gap = &pdev->gap;
    if (gap->saved_valid & WLAN_GAP_VLD_DFS) {
        pdev->cur_chan = pdev->dfs_dbw_chan;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "PROG_DFS GreenAP exit dbw_phymode:%d",
                 pdev->dfs_dbw_chan.phy_mode);
    }
    const bool awgn = gap->awgn_timer_on != 0;
    if (awgn) {
        gap->awgn_timer_on = 0;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP GAP_DISABLE AWGN_INT_DBG AWGN Timer Disabled");
    }
    // The flags name what was saved, so the WAL is told of the channel and phy mode only if the
    // enable recorded them. After an enable without clients they include 0x2, 0x10 and 0x20,
    // together 0x32.
    uint32_t flags = GAP_PROG_RESTORE;
    if (gap->host_bits & WLAN_GAP_HOST_EN)
        flags |= GAP_PROG_HOST;
    if (gap->saved_valid & WLAN_GAP_VLD_CHAN)
        flags |= GAP_PROG_CHAN;
    const bool phy = (gap->saved_valid & WLAN_GAP_VLD_PHY) != 0;
    if (phy)
        flags |= GAP_PROG_PHY;
    wal_set_hw_chainmask(pdev->wal_dev, gap->saved_tx_chainmask, gap->saved_rx_chainmask,
                         phy ? gap->saved_phymode : 0, flags);
    // Cleared only after the valid bits have been used above. A bit left standing would make
    // gap_reapply keep an old channel instead of saving the current one.
    gap->saved_valid = 0;
    gap->enable = 0;
    if (awgn) {
        gap->awgn_timer_on = 1;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP GAP_DISABLE AWGN_INT_DBG AWGN Timer Enabled");
    }
}

// Unlike gap_disable, this puts the saved channel back into cur_chan itself, programs a phy mode
// in every case and leaves gap->enable as it was.
static void gap_restore(wlan_pdev *pdev)
{
    wlan_greenap *gap = &pdev->gap;
    // The channel goes back before the phy mode is chosen, because without a saved phy mode that
    // choice reads cur_chan. This happens after a gap_reapply that saved only the channel.
    const bool chan = (gap->saved_valid & WLAN_GAP_VLD_CHAN) != 0;
    if (chan)
        pdev->cur_chan = pdev->gap_saved_chan;
    uint32_t tx = gap->saved_tx_chainmask;
    uint32_t rx = gap->saved_rx_chainmask;
    uint32_t flags = (chan ? GAP_PROG_RESTORE | GAP_PROG_CHAN : GAP_PROG_RESTORE) | GAP_PROG_PHY;
    const uint32_t phy = (gap->saved_valid & WLAN_GAP_VLD_PHY) ? gap->saved_phymode : pdev->cur_chan.phy_mode;
    // For a wide phy mode the saved masks are set aside and both are worked out afresh, giving 1
    // or 9.
    if (phy < 32 && (WLAN_GAP_WIDE_PHYMODES >> phy & 1u)) {
        tx = rx = wlan_greenap_chain_cfg(phy);
        flags |= GAP_PROG_CHAIN_CFG;
    }
    wal_set_hw_chainmask(pdev->wal_dev, tx, rx, phy, flags);
    gap->saved_valid = 0;
}

static void gap_reapply(wlan_pdev *pdev)
{
    wlan_greenap *gap = &pdev->gap;
    // The channel is saved only if none is held, so repeated calls keep the first one.
    if (!(gap->saved_valid & WLAN_GAP_VLD_CHAN)) {
        pdev->gap_saved_chan = pdev->cur_chan;
        gap->saved_freq = pdev->cur_chan.mhz;
        gap->saved_valid |= WLAN_GAP_VLD_CHAN;
    }
    wal_set_hw_chainmask(pdev->wal_dev, 1, 1, 0, GAP_PROG_REAPPLY);
}

// state is only recorded, as the caller in the history, and option matters only to enabling. A
// null pdev or a mode out of range returns -1 before anything is logged or changed; after that the
// result is 0.
int wlan_pdev_set_greenap_cmd(wlan_pdev *pdev, uint32_t state, uint32_t mode, uint32_t option)
{
    if (pdev == nullptr || mode > WLAN_GAP_MODE_REAPPLY)
        return -1;
    wlan_greenap *gap = &pdev->gap;
    const uint32_t v = gap->saved_valid;
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO,
             "GreenAP wlan_pdev_set_greenap_cmd enable:%d zero_cl:%d saved tx/rxchnmsk:%d/%d phymode:%d vldphy:%d "
             "vldtxch:%d vldrxch:%d vldclk:%d",
             mode, option, gap->saved_tx_chainmask, gap->saved_rx_chainmask, gap->saved_phymode,
             (v & WLAN_GAP_VLD_PHY) != 0, (v & WLAN_GAP_VLD_TXCH) != 0, (v & WLAN_GAP_VLD_RXCH) != 0,
             (v & WLAN_GAP_VLD_CHAN) != 0);
    // The entry is written before the mode is acted on, so the history shows the call even if the
    // change itself never returns. After the last slot the index goes back to 0 and the oldest
    // entry is overwritten.
    wlan_greenap_hist_ent *h = &gap->hist[gap->hist_idx % WLAN_GAP_HIST_LEN];
    h->mode = (uint8_t)mode;
    h->caller = (uint8_t)state;
    h->time_ms = (uint32_t)cmnos_time_ms();
    gap->hist_idx = (gap->hist_idx + 1) % WLAN_GAP_HIST_LEN;

    switch (mode) {
    case WLAN_GAP_MODE_ENABLE:
        gap_enable(pdev, option);
        break;
    case WLAN_GAP_MODE_DISABLE:
        gap_disable(pdev);
        break;
    case WLAN_GAP_MODE_RESTORE:
        gap_restore(pdev);
        break;
    default:
        gap_reapply(pdev);
        break;
    }

    uint32_t tx, rx;
    // The masks are read back from the WAL, so the log shows what is in force, not what was asked
    // for.
    wal_get_hw_chainmask(pdev->wal_dev, &tx, &rx);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP Curr Chainmask: %d/%d, Phy_mode: %d, bw[20/40/80/160]: %d",
             tx, rx, pdev->cur_chan.phy_mode, wlan_phymode_to_bw_mhz(pdev->cur_chan.phy_mode, 0));
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO,
             "GreenAP saved tx/rx chainmask: %d/%d, phymode: %d, freq1: %d, valid flag: %d", gap->saved_tx_chainmask,
             gap->saved_rx_chainmask, gap->saved_phymode, gap->saved_freq, gap->saved_valid);
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO,
             "GreenAP cur_channel mhz: %d, freq1: %d, freq2: %d pdev_dbw_phy_mode:%d", pdev->cur_chan.mhz,
             pdev->cur_chan.band_center_freq1, pdev->cur_chan.band_center_freq2, pdev->dfs_dbw_chan.phy_mode);
    return 0;
}

/* No client on the MAC unless an up AP vdev of sub-type 0 has some. */
static uint32_t gap_zero_client(const wlan_ctx *dev, uint32_t mac_id)
{
    for (uint32_t i = 0; i < WLAN_MAX_VDEVS; i++) {
        const wlan_vdev *v = dev->vdev_tbl[i];
        if (v != nullptr && v->mac_id == mac_id && v->is_up && v->ic_opmode == WLAN_IC_OPMODE_AP &&
            v->sub_opmode == 0 && v->has_clients)
            return 0;
    }
    return 1;
}

static void gap_host_set_one(wlan_ctx *dev, wlan_pdev *pdev, uint32_t enable)
{
    wlan_greenap *gap = &pdev->gap;
    const uint32_t zero_cl = gap_zero_client(dev, pdev->mac_id);
    if (enable) {
        // A MAC that is not capable never gets WLAN_GAP_HOST_EN, so a later disable from the host
        // ends in the already-disabled count.
        if (!gap->capable) {
            gap->skip_enable_cnt++;
            WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP skip enabling for mac_id:%d", pdev->mac_id);
            return;
        }
        gap->host_bits |= WLAN_GAP_HOST_EN;
        wlan_pdev_set_greenap_cmd(pdev, 0, WLAN_GAP_MODE_ENABLE, zero_cl);
        return;
    }
    // A repeated disable stops here. gap_disable programs the saved masks without looking at their
    // valid bits, so letting it through would write old masks again.
    if (!(gap->host_bits & WLAN_GAP_HOST_EN)) {
        gap->already_disabled_cnt++;
        WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP is already disabled for mac_id:%d", pdev->mac_id);
        return;
    }
    gap->host_bits &= (uint8_t)~(WLAN_GAP_HOST_EN | WLAN_GAP_HOST_ZERO_CL);
    wlan_pdev_set_greenap_cmd(pdev, 0, WLAN_GAP_MODE_DISABLE, zero_cl);
}

// Returns 3 for a missing device or MAC, otherwise 0. The 0 also covers a MAC that was skipped as
// not capable or was already disabled; only the counters and the log tell.
int wlan_pdev_greenap_host_set(wlan_ctx *dev, uint32_t pdev_id, uint32_t enable)
{
    WLAN_LOG(WLAN_DEV_LOG_MODULE, WLAN_DEV_LOG_INFO, "GreenAP WMI CMD:%d pdev_id:%d", enable, pdev_id);
    if (dev == nullptr)
        return 3;
    /* The host names a MAC as its id + 1, or 0 for all of them. */
    if (pdev_id != 0) {
        wlan_pdev *pdev = wlan_get_pdev(dev, pdev_id - 1);
        if (pdev == nullptr)
            return 3;
        gap_host_set_one(dev, pdev, enable);
        return 0;
    }
    for (uint32_t m = 0; m < dev->dev_count && m < WLAN_NUM_MACS; m++)
        if (dev->pdevs[m] != nullptr)
            gap_host_set_one(dev, dev->pdevs[m], enable);
    return 0;
}
