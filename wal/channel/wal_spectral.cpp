/*
 * Spectral scan control of a pdev (see wal_spectral.h).
 *
 * The FFT reports reach the host through direct-DMA module 0: enabling a
 * scan needs that module's ring attached (outside factory-test mode), a
 * trigger discards stale captures first and then tells the host the scan's
 * channel and detectors, and a stop or abort flushes the buffers already
 * filled.  A channel information event that finds no buffer is counted and
 * skipped: buffers run out whenever the host stops draining, and that must
 * not stop the image.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_spectral"

#include "wal/wal_spectral.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_spectral.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/util/ring_if.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_spectral_testing.h"
#include "whal/whal_recv.h"

// Bounds mac_id in wal_spectral_state_get as well as sizing the array. A pdev with mac_id 2 has no
// state, so abort and resume return at once for it.
#define WAL_SPECTRAL_MACS 2u
#define SSCAN_LOG_MODULE 5u
#define SSCAN_LOG_INFO 3u
#define SSCAN_LOG_ERR 1u
#define SSCAN_EVT_CLASS 3u
// Sizes the three local detector arrays in wal_spectral_send_chan_info, and with them the longest
// event: 60 fixed bytes plus 2 * 16, or 92.
#define SSCAN_MAX_DETECTORS 2u

namespace {

wal_spectral_state wal_spectral_states[WAL_SPECTRAL_MACS];

bool ftm_mode() { return platform_get_fw_mode() == PLAT_FW_MODE_FTM; }

// The tests run left to right, so a null context or one without a ring yet reads as not attached
// and is never dereferenced.
bool module0_attached(direct_dma_wmi *m)
{
    return m != nullptr && m->ring != nullptr && direct_dma_is_attached(m->ring);
}

// Reads the current filter and changes only the spectral bit, so the other receive filters
// survive: 0x5 becomes 0x10005 when switched on and 0x5 again when switched off.
void rx_filter_spectral(wal_pdev *pdev, bool on)
{
    if (pdev->whal == nullptr)
        return;
    const uint32_t cur = whal_recv_get_rx_filter(pdev->whal);
    whal_recv_update_rx_filter(pdev->whal,
                               on ? (cur | WAL_SPECTRAL_RX_FILTER_BIT) : (cur & ~WAL_SPECTRAL_RX_FILTER_BIT));
}

/* The scan channel saved in the MAC's record at a trigger. */
void save_channel(phyrf_spectral_rec *sr, const wal_channel &c)
{
    sr->cfreq1 = c.band_center_freq1;
    sr->cfreq2 = c.band_center_freq2;
    sr->phy_mode = c.phy_mode;
}

// Compares just what save_channel stored at the last mode 0 trigger. The primary frequency (mhz)
// is not part of it, so a primary that moves inside the same block does not count as a change.
bool channel_changed(const phyrf_spectral_rec *sr, const wal_channel &c)
{
    return sr->cfreq1 != c.band_center_freq1 || sr->cfreq2 != c.band_center_freq2 || sr->phy_mode != c.phy_mode;
}

void trigger_mode(wal_pdev *pdev, uint32_t mode)
{
    direct_dma_wmi *m = wal_spectral_ddma_ctx(pdev);
    // The discard has to come before the trigger. Done afterwards it could also throw away the
    // first captures of the new scan.
    if (m != nullptr && m->ring != nullptr)
        pcss_ring_feeder_discard_stale(&m->ring->feeder);
    phyrf_spectral_trigger(pdev->phy, mode);
    // The running flag and the saved channel belong to mode 0, so a trigger of another mode leaves
    // both as they are.
    if (mode != 0)
        return;
    // The flag takes the PHY's own answer after the trigger instead of assuming that the scan
    // started.
    if (wal_spectral_state *s = wal_spectral_state_get(pdev))
        s->running = phyrf_spectral_is_running(pdev->phy, 0);
    if (phyrf_spectral_rec *sr = phyrf_spectral_rec_get(pdev->mac_id))
        save_channel(sr, pdev->cur_chan);
}

// Writes 32-bit words in little-endian order whatever the CPU's order: 0x037f0008 goes out as 08
// 00 7f 03. There is no bounds check, so the buffer length must be worked out to match the calls
// exactly.
struct evt_writer {
    uint8_t *p;
    uint32_t off;
    void w(uint32_t v)
    {
        for (uint32_t b = 0; b < 4; b++)
            p[off + b] = (uint8_t)(v >> (8 * b));
        off += 4;
    }
};

}  // namespace

// Gives null for a null pdev and for a MAC beyond the array. Callers rely on this as their own
// check of pdev, so it must stay ahead of the indexing.
wal_spectral_state *wal_spectral_state_get(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SPECTRAL_MACS)
        return nullptr;
    return &wal_spectral_states[pdev->mac_id];
}

// Answers from the software flag of mode 0, not from the PHY. The capture signal handler asks the
// PHY instead.
bool wal_spectral_scan_is_running(wal_pdev *pdev)
{
    const wal_spectral_state *s = wal_spectral_state_get(pdev);
    return s != nullptr && s->running != 0;
}

void wal_spectral_ctx_stop(wal_pdev *pdev, uint32_t ctx)
{
    wal_spectral_state *s = wal_spectral_state_get(pdev);
    if (s == nullptr || ctx >= WAL_SPECTRAL_CTXS)
        return;
    s->ctx_stops[ctx]++;
}

// Clears the software state and counters of both MACs. The PHY is not told, so a scan in progress
// is not stopped by this.
void wal_spectral_state_reset(void)
{
    for (auto &s : wal_spectral_states)
        s = wal_spectral_state{};
}

/* ---- channel information ----------------------------------------------------------------- */

uint32_t wal_spectral_chan_width(const wal_channel *chan)
{
    if (chan == nullptr)
        return 0;
    // Indexed by phy_mode 0 to 32; mode 10 gives 80 and mode 29 gives 320. Mode 27 holds 0, the
    // same result as a mode past the table, and wal_spectral_sscan_bw turns a width of 0 into code
    // 0.
    static const uint16_t k_w[33] = {20, 20, 20,  20,  20, 20, 40, 40, 20, 40, 80, 20,  40,  80,  160, 160, 20,
                                     40, 80, 160, 160, 20, 40, 80, 20, 40, 80, 0,  160, 320, 320, 20,  40};
    /* The WAL's channel record keeps no half- or quarter-rate or 80+80
     * marks (its low flag bits are the channel class): the width is the
     * PHY mode's. */
    return chan->phy_mode < 33 ? k_w[chan->phy_mode] : 0u;
}

// Maps a width in MHz to the host's code. For 160 and 320 the second centre frequency picks
// between two codes: 160 gives 3 when cfreq2 is 0 and 4 otherwise, 320 gives 9 when it is 0 and 8
// otherwise. Unknown widths fall back to 0, the code of 20 MHz.
uint32_t wal_spectral_sscan_bw(uint32_t width_mhz, uint32_t cfreq2)
{
    switch (width_mhz) {
    case 20: return 0;
    case 40: return 1;
    case 80: return 2;
    case 160: return cfreq2 == 0 ? 3u : 4u;
    case 165: return 7;
    case 5: return 5;
    case 10: return 6;
    case 320: return cfreq2 == 0 ? 9u : 8u;
    default: return 0;
    }
}

// Describes pdev->cur_chan as it is now, not the channel saved at the last trigger. The detectors
// are asked for first because their number decides the event's length.
void wal_spectral_send_chan_info(wal_pdev *pdev, uint32_t scan_mode)
{
    if (pdev == nullptr)
        return;
    const wal_channel &c = pdev->cur_chan;
    const uint32_t width = wal_spectral_chan_width(&c);
    const uint32_t bw = wal_spectral_sscan_bw(width, c.band_center_freq2);
    const uint32_t puncture = 0; /* this PHY reports no puncture record */
    /* Mode 0 splits a channel wider than 80 MHz over two detectors (the
     * baseband answers which exist); other modes have none. */
    uint32_t det_start[SSCAN_MAX_DETECTORS], det_end[SSCAN_MAX_DETECTORS], det_idx[SSCAN_MAX_DETECTORS];
    // Counts accepted detectors and is also the next free slot, so the arrays stay packed. If
    // detector 0 is refused and detector 1 accepted, n_det is 1 and det_idx[0] is 1.
    uint32_t n_det = 0;
    if (scan_mode == 0)
        for (uint32_t d = 0; d < SSCAN_MAX_DETECTORS; d++)
            if (hcaBbCmd_spectral_B0E(pdev->phy, &c, width, d, puncture, &det_start[n_det], &det_end[n_det]) != 0)
                det_idx[n_det++] = d;
    // Must equal what the writer puts out: three words (12), one word (4), the ten-word channel
    // block (40), one word (4), then four words per detector. No detector gives 60 bytes, one
    // gives 76.
    const uint32_t len = 12u + 4u + 40u + 4u + 16u * n_det;
    wmi_evt_buf *e = wmi_event_alloc(SSCAN_EVT_CLASS, len);
    if (e == nullptr) {
        if (wal_spectral_state *s = wal_spectral_state_get(pdev))
            s->chan_info_lost++;
        WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_ERR, "SSCAN chanInfo: no event buffer, scan_mode %d skipped", scan_mode);
        return;
    }
    memset(e->payload, 0, len);
    evt_writer w{e->payload, 0};
    w.w(0x037f0008u);
    // The host counts from 1 here: MAC 0 is sent as 1.
    w.w(pdev->mac_id + 1u);
    w.w(scan_mode);
    w.w(0x00120000u);
    w.w(0x04170024u);
    w.w(c.mhz);
    w.w(c.band_center_freq1);
    w.w(c.band_center_freq2);
    w.w(bw);
    w.w(puncture);
    w.w(c.band_center_freq1);
    w.w(c.band_center_freq2);
    w.w(bw);
    w.w(puncture);
    // The low half carries the byte length of the detector records that follow, for example
    // 0x00120020 for two and 0x00120000 for none.
    w.w(0x00120000u | (16u * n_det));
    for (uint32_t i = 0; i < n_det; i++) {
        w.w(0x0418000cu);
        w.w(det_idx[i]);
        w.w(det_start[i]);
        w.w(det_end[i]);
    }
    WLAN_LOG(SSCAN_LOG_MODULE,
             SSCAN_LOG_INFO,
             "SSCAN chanInfo scan_mode %d cfreq1 %d cfreq2 %d sscan_bw %d puncture_bmap %d num_det %d",
             scan_mode,
             c.band_center_freq1,
             c.band_center_freq2,
             bw,
             puncture,
             n_det);
    for (uint32_t i = 0; i < n_det; i++)
        WLAN_LOG(SSCAN_LOG_MODULE,
                 SSCAN_LOG_INFO,
                 "SSCAN DetInfo detector %d startFreq %d endFreq %d",
                 det_idx[i],
                 det_start[i],
                 det_end[i]);
    wmi_event_send(e, WAL_SPECTRAL_CHAN_INFO_EVENTID, len);
}

/* ---- configuration ----------------------------------------------------------------------- */

void wal_spectral_scan_config(wal_pdev *pdev, uint32_t trigger, uint32_t enable, uint32_t scan_mode)
{
    if (pdev == nullptr || pdev->phy == nullptr)
        return;
    phyrf_spectral_rec *sr = phyrf_spectral_rec_get(pdev->mac_id);
    direct_dma_wmi *m0 = wal_spectral_ddma_ctx(pdev);
    // Refuses the whole command before anything is touched, so a bad mode can neither enable nor
    // trigger.
    if (scan_mode >= PHYRF_SPECTRAL_MODES) {
        WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_ERR, "SSCAN: scan_mode %d out of range", scan_mode);
        return;
    }
    // The enable part runs ahead of the trigger part, so one command can do both: with enable 1
    // and trigger 1 the scan is already enabled when the trigger checks for it.
    if (enable == 2) {
        phyrf_spectral_disable(pdev->phy, scan_mode);
        (void)phyrf_GetTrxParam6OfPhy(pdev->phy->phy_id);
        // Looked at after the disable. While the PHY's record is still active the filter bit stays
        // on, since taking it away would cut off the reports.
        if (sr != nullptr && !sr->active)
            rx_filter_spectral(pdev, false);
    } else if (enable == 1) {
        // The module start is attempted in factory-test mode too, but there its failure does not
        // matter. Otherwise a failed start leaves the scan and the filter bit untouched.
        if (direct_dma_module_start(m0) == 0 || ftm_mode()) {
            phyrf_spectral_enable(pdev->phy, scan_mode);
            rx_filter_spectral(pdev, true);
        }
    }
    if (trigger == 2) {
        phyrf_spectral_stop(pdev->phy, scan_mode);
        if (scan_mode == 0)
            if (wal_spectral_state *s = wal_spectral_state_get(pdev))
                s->running = 0;
        direct_dma_module_arm_timer(m0);
    } else if (trigger == 1) {
        // Without the mode enabled and a ring to receive captures (or factory-test mode) the
        // trigger is dropped, and the host gets no channel information either.
        if (phyrf_spectral_IsEnabled(pdev->phy, scan_mode) && (module0_attached(m0) || ftm_mode())) {
            trigger_mode(pdev, scan_mode);
            wal_spectral_send_chan_info(pdev, scan_mode);
        }
    }
    if (sr != nullptr) {
        WLAN_LOG(SSCAN_LOG_MODULE,
                 SSCAN_LOG_INFO,
                 "SSCAN mac_id = %d: num_bufs %d forceAbortCount %d forceResumeCount %d",
                 pdev->mac_id,
                 sr->num_bufs,
                 sr->forceAbortCount,
                 sr->forceResumeCount);
    }
    // The log keeps the low 32 bits of the microsecond clock, which wrap after about 71.6 minutes.
    WLAN_LOG(SSCAN_LOG_MODULE,
             SSCAN_LOG_INFO,
             "SSCAN_DUMP mac_id = %d: trigger = %d enable = %d scan_mode = %d timestamp %ld",
             pdev->mac_id,
             trigger,
             enable,
             scan_mode,
             (uint32_t)cmnos_time_us());
}

/* ---- abort and resume -------------------------------------------------------------------- */

void wal_abort_spectral_scan(wal_pdev *pdev)
{
    wal_spectral_state *s = wal_spectral_state_get(pdev);
    phyrf_spectral_rec *sr = pdev != nullptr ? phyrf_spectral_rec_get(pdev->mac_id) : nullptr;
    // A null pdev also ends here, which is why pdev can be used freely below.
    if (s == nullptr)
        return;
    const uint64_t now = cmnos_time_us();
    // Counts every abort call, also when no scan runs; s->aborts below counts only those that
    // stopped one.
    if (sr != nullptr)
        sr->forceAbortCount++;
    WLAN_LOG(SSCAN_LOG_MODULE,
             SSCAN_LOG_INFO,
             "SSCAN wal_abort_spectral_scan : mac_id = %d timestamp_us %ld forceAbortCount %d",
             pdev->mac_id,
             (uint32_t)now,
             sr != nullptr ? sr->forceAbortCount : 0u);
    if (s->running) {
        if (sr != nullptr)
            memset(sr->saved_cfg, 0, sizeof(sr->saved_cfg));
        phyrf_spectral_stop(pdev->phy, 0);
        s->running = 0;
        s->aborts++;
        WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "SSCAN: Spectral mode %d aborted", 0u);
    }
    // Done even when nothing was running, so buffers filled earlier still reach the host.
    direct_dma_report_buffers(wal_spectral_ddma_ctx(pdev), 0);
}

void wal_resume_spectral_scan(wal_pdev *pdev)
{
    wal_spectral_state *s = wal_spectral_state_get(pdev);
    if (s == nullptr)
        return;
    phyrf_spectral_rec *sr = phyrf_spectral_rec_get(pdev->mac_id);
    direct_dma_wmi *m0 = wal_spectral_ddma_ctx(pdev);
    if (m0 != nullptr && m0->ring != nullptr) {
        /* What waits in the output ring from before the abort, in the two
         * runs that may hold it. */
        ring_if *out = m0->ring->feeder.out_ring;
        const uint32_t pending = ring_if_num_pending(out);
        WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "Resume SSCAN : pending elements in out_ring %d", pending);
        // The marking has to be done before trigger_mode runs, because its discard works on this
        // same feeder. With three elements pending, pending_stale becomes 3.
        if (pending != 0) {
            m0->ring->feeder.in_sync = 0;
            m0->ring->feeder.pending_stale = pending;
        }
    }
    if (!s->running) {
        // The comparison must come before trigger_mode, which overwrites the saved channel with
        // the current one and so would hide the change.
        if (sr != nullptr && sr->active && channel_changed(sr, pdev->cur_chan))
            wal_spectral_send_chan_info(pdev, 0);
        trigger_mode(pdev, 0);
        s->running = 1;
        s->resumes++;
        WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "SSCAN: Spectral mode %d RESUMED", 0u);
    }
    const uint64_t now = cmnos_time_us();
    if (sr != nullptr) {
        // A resume_us of 0 means there was no earlier resume, and the delta is then logged as 0
        // instead of the whole uptime.
        const uint64_t delta = sr->resume_us != 0 ? now - sr->resume_us : 0;
        sr->forceResumeCount++;
        sr->resume_us = now;
        WLAN_LOG(SSCAN_LOG_MODULE,
                 SSCAN_LOG_INFO,
                 "SSCAN wal_resume_spectral_scan : mac_id = %d forceResumeCount %d timestamp_us %ld time_delta = %ld",
                 pdev->mac_id,
                 sr->forceResumeCount,
                 (uint32_t)now,
                 (uint32_t)delta);
    }
}

/* ---- the host's force-disable events ----------------------------------------------------- */

void wal_spectral_force_disable(wal_pdev *pdev)
{
    phyrf_spectral_rec *sr = pdev != nullptr ? phyrf_spectral_rec_get(pdev->mac_id) : nullptr;
    if (sr == nullptr)
        return;
    if (sr->active)
        wal_abort_spectral_scan(pdev);
    // Raised after the abort, while the force-enable clears it before the resume.
    sr->force_disabled = 1;
    WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "SSCAN: Spectral Force disabled flag set");
}

void wal_spectral_force_enable(wal_pdev *pdev)
{
    phyrf_spectral_rec *sr = pdev != nullptr ? phyrf_spectral_rec_get(pdev->mac_id) : nullptr;
    if (sr == nullptr)
        return;
    sr->force_disabled = 0;
    if (sr->active)
        wal_resume_spectral_scan(pdev);
    WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "SSCAN: Spectral Force disable flag cleared");
}

void wal_spectral_hif_event(uint32_t id, wal_pdev *pdev)
{
    switch (id) {
    case 0: wal_spectral_force_disable(pdev); return;
    case 1: wal_spectral_force_enable(pdev); return;
    default:
        if (wal_spectral_state *s = wal_spectral_state_get(pdev))
            s->bad_hif_events++;
        WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_ERR, "SSCAN: Invalid HIF event received with Id: %d", id);
        return;
    }
}

/* ---- capture signals --------------------------------------------------------------------- */

wal_pdev *wal_spectral_pdev_by_phy(const void *phy)
{
    wal_soc *soc = wal_soc_get();
    // Refusing a null handle matters: without it a pdev whose phy is not set yet would match.
    if (soc == nullptr || phy == nullptr)
        return nullptr;
    for (wal_pdev *p : soc->pdevs)
        if (p != nullptr && p->phy == phy)
            return p;
    return nullptr;
}

// Finds the pdev of the signalling PHY, falling back to PHY 0, and feeds module 0's ring with the
// new captures.
uint32_t wal_spectral_sig_hdlr(void *phy)
{
    wal_pdev *pdev = wal_spectral_pdev_by_phy(phy);
    if (pdev == nullptr)
        pdev = wal_spectral_pdev_by_phy(phyrf_GetPhyCtx(0));
    if (pdev == nullptr)
        return 0;
    WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "pdev_id = %d: spectral sig handler", pdev->mac_id);
    // The signal can still arrive after the scan has stopped, so the PHY is asked and a late one
    // is ignored.
    if (!phyrf_spectral_is_running(pdev->phy, 0))
        return 0;
    if (ftm_mode()) {
        hcaBbCmd_spectral_B08(pdev->phy, nullptr);
        return 0;
    }
    (void)phyrf_GetTrxParam6OfPhy(pdev->phy->phy_id);
    direct_dma_wmi *m0 = wal_spectral_ddma_ctx(pdev);
    if (m0 != nullptr)
        direct_dma_ring_feed(m0->ring);
    return 0;
}

// Unlike the spectral handler it does not check for a running scan, and in factory-test mode it
// does nothing at all.
uint32_t wal_wifiradar_sig_hdlr(void *phy)
{
    wal_pdev *pdev = wal_spectral_pdev_by_phy(phy);
    if (pdev == nullptr)
        pdev = wal_spectral_pdev_by_phy(phyrf_GetPhyCtx(0));
    if (pdev == nullptr || ftm_mode())
        return 0;
    WLAN_LOG(SSCAN_LOG_MODULE, SSCAN_LOG_INFO, "wifiradar: pdev_id = %d: wifiradar sig handler", pdev->mac_id);
    direct_dma_wmi *m3 = wal_spectral_get_ctx(pdev, DDMA_MODULE_WIFIRADAR);
    if (m3 != nullptr)
        direct_dma_ring_feed(m3->ring);
    return 0;
}

/* ---- capture-ring capabilities ----------------------------------------------------------- */

void wal_spectral_ring_caps(uint32_t pdev_idx, wal_ring_caps *rec)
{
    if (rec == nullptr)
        return;
    (void)phyrf_GetTrxParam6OfPhy(pdev_idx);
    // Fields 2, 3 and 5 are not written, so the caller must have set them beforehand.
    rec->f[0] = 256;
    rec->f[1] = 4096;
    rec->f[4] = 1;
}

void wal_wifiradar_ring_caps(uint32_t pdev_idx, wal_ring_caps *rec)
{
    (void)pdev_idx;
    if (rec == nullptr)
        return;
    // Here fields 0 and 3 are the ones left to the caller.
    rec->f[1] = 24;
    rec->f[2] = 15360;
    rec->f[4] = 1;
    rec->f[5] = 257;
}
