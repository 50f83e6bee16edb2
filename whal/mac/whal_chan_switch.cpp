/*
 * The fast channel switch's MAC half (see whal_chan_switch.h).
 *
 * Called by wal_channel_change on the thread that owns the pdev, with the
 * pdev's traffic paused.  Order: start trace and count; the enable check;
 * MAC mutex; home-channel parameters; transceiver command 0x10005 under
 * the register lock; the MAC state check; MAC reprogramming; the PHY/RF
 * settings-sequence switch; transmit reset; MAC correction; unlock and
 * timing logs.  Every path writes the end trace.  A fallback releases the
 * MAC mutex (when it took it) before the full reset runs.
 */
#include "whal/whal_chan_switch.h"

#include <cstring>

#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "types/wlan_phymode.h"
#include "whal/whal_dev.h"
#include "whal/whal_pdev_ops.h"
#include "whal/whal_xmit_control.h"

// One reason word steers the switch: while it is 0 the next stage runs, and the first stage to set
// it sends control past the remaining ones to the full reset. The per-MAC context keeps the
// counters, the correction and the fallback's cause, and the reset is handed its cause from there.
// A single timing record, cleared as a switch starts, collects the stamps that the logs subtract.
// The context must be initialised first, because a zeroed one has the fast switch off. The
// primary-channel index at the end is plain arithmetic on a channel and touches none of this
// state.
#define WHAL_CS_LOG_MODULE 5u
#define WHAL_CS_LOG_INFO 2u
#define WHAL_CS_FW_MODE_FTM 1u
#define WHAL_CS_CORRECTION_MASK 0x1FFu

namespace {

whal_chan_switch_ctx g_ctx[WHAL_MAX_MACS];
whal_chan_switch_timing g_timing;

uint64_t ticks(void) { return kora_timer_get_ticks(); }

// The thread id goes to bits 8-12 and the MAC id to bits 28-29, which the two trace ids leave
// clear. Id 0x10009 on thread 3 for MAC 1 gives 0x10010309.
uint32_t trace_word(uint32_t id, uint32_t mac_id)
{
    return id | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | (mac_id & 0x3u) << 28;
}

void trace_start(uint32_t mac_id, const wal_channel *c, uint32_t home)
{
    // Bytes 0-3 and 16-23 stay zero; the four channel halfwords fill bytes 4-11 and home bytes
    // 12-15.
    uint8_t rec[24] = {};
    const uint16_t h[4] = {c->mhz, c->phy_mode, c->band_center_freq1, c->band_center_freq2};
    memcpy(rec + 4, h, sizeof h);
    memcpy(rec + 12, &home, 4);
    const uint32_t w = trace_word(WHAL_CS_TRACE_START, mac_id);
    wlan_dbg_trace_record(w & WLAN_DBG_TRACE_W0_MODULE_MASK, w, 1, rec, sizeof rec);
}

void whal_chan_switch_trace_end(uint32_t mac_id, uint32_t origin, uint64_t t0)
{
    // The elapsed word keeps the low 32 bits of the tick difference. The caller records it ahead
    // of a fallback reset, so it covers the attempt but not that reset.
    const uint32_t words[4] = {origin, (uint32_t)t0, (uint32_t)(t0 >> 32), (uint32_t)(ticks() - t0)};
    const uint32_t w = trace_word(WHAL_CS_TRACE_END, mac_id);
    wlan_dbg_trace_record(w & WLAN_DBG_TRACE_W0_MODULE_MASK, w, 1, words, sizeof words);
}

bool mac_ready(const whal_dev *whal)
{
    // The status register is tested for one bit, while the idle register must equal its ready
    // value as a whole word. Both are read even when the first already fails.
    const uint32_t base = (uint32_t)whal->regs;
    const bool status = (hwio_read(base + WHAL_CS_R_MAC_STATUS) & WHAL_CS_MAC_STATUS_READY) != 0;
    const bool idle = hwio_read(base + WHAL_CS_R_MAC_IDLE) == WHAL_CS_MAC_IDLE_READY;
    return status && idle;
}

}  // namespace

whal_chan_switch_ctx *whal_chan_switch_ctx_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_ctx[mac_id] : nullptr;
}

void whal_chan_switch_ctx_init(uint32_t mac_id)
{
    whal_chan_switch_ctx *c = whal_chan_switch_ctx_get(mac_id);
    if (c == nullptr)
        return;
    *c = whal_chan_switch_ctx{};
    c->fast_switch_enabled = 1;
}

const whal_chan_switch_timing *whal_chan_switch_timing_get(void) { return &g_timing; }

void whal_chan_switch_mac_program(whal_dev *whal, uint32_t band)
{
    whal_chan_switch_ctx *c = whal_chan_switch_ctx_get(whal->mac_id);
    if (c == nullptr)
        return;
    c->mac_programs++;
    c->mac_band = band;
}

void whal_chan_switch_mac_apply(whal_dev *whal)
{
    whal_chan_switch_ctx *c = whal_chan_switch_ctx_get(whal->mac_id);
    if (c != nullptr)
        c->mac_applies++;
}

void whal_apply_mac_correction(whal_dev *whal, whal_chan_switch_ctx *ctx)
{
    (void)whal;
    if (ctx != nullptr && ctx->correction_valid != 0)
        ctx->corrections_applied++;
}

uint32_t whal_channel_switch(wal_pdev *pdev, whal_dev *whal, const wal_channel *orig, uint32_t home)
{
    // A call refused here, or for an unknown MAC, leaves no trace and no count, and its 0 is the
    // same answer as a completed fast switch.
    if (pdev == nullptr || whal == nullptr || orig == nullptr || whal_pdev_ops_get() == nullptr)
        return 0;
    whal_chan_switch_ctx *ctx = whal_chan_switch_ctx_get(whal->mac_id);
    if (ctx == nullptr)
        return 0;
    uint64_t *t = g_timing.t;
    // Stages that are not reached keep a zero stamp: a disabled switch leaves only t[0] set, and a
    // failure in the PHY stage leaves t[0] to t[3].
    memset(&g_timing, 0, sizeof g_timing);
    t[0] = ticks();
    const uint32_t mac_id = whal->mac_id;
    trace_start(mac_id, orig, home);
    ctx->switch_count++;
    phyrf_phy_ctx *phy = whal_pdev_ops_get()->pdev_phy(pdev);
    // Sampled once, so that the release on the fallback path matches the lock taken below even if
    // the enable word changes meanwhile.
    const bool locked = ctx->fast_switch_enabled != 0;
    uint32_t reason = 0;
    uint32_t profile = 0x10000u;
    uint32_t b_home = 0;
    if (!locked) {
        reason = WHAL_CS_FALLBACK_DISABLED;
    } else {
        /* The channel the transceiver is told: the PHY/RF layer's own in
         * firmware mode 1, else the MAC's (already orig). */
        wal_channel chanp = *orig;
        if (platform_get_fw_mode() == WHAL_CS_FW_MODE_FTM)
            chanp = phyrf_cs_state_get()->cur_chan;
        t[1] = ticks();
        // The MAC mutex is the outer lock and is held through all stages; the register lock nests
        // inside it around the transceiver command alone.
        whal_mac_mutex_lock_by_id(mac_id);
        phyrf_reset_UpdateHomeChanParms(phy, orig, 0, &profile, &b_home);
        whal_lock(mac_id);
        const uint32_t r = hcaTrxCmd_10005(phy, &chanp);
        whal_unlock(mac_id);
        // A non-zero bypass ignores the transceiver's answer as well as the MAC's state. Without
        // it, a refusal takes precedence over a MAC that is not ready.
        if (ctx->bypass == 0) {
            const bool ready = mac_ready(whal);
            // Only the low byte of the answer counts: 0x1FF is accepted, 0x100 is a refusal.
            if ((r & 0xFFu) != 0xFFu)
                reason = WHAL_CS_FALLBACK_TRX_REFUSED;
            else if (!ready)
                reason = WHAL_CS_FALLBACK_MAC_NOT_READY;
        }
        t[2] = ticks();
        if (reason == 0) {
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            // 2437 MHz selects band 1; 5180 MHz and 5955 MHz both select band 2.
            whal_chan_switch_mac_program(whal, orig->mhz > 2999 ? 2u : 1u);
            whal_chan_switch_mac_apply(whal);
            __atomic_thread_fence(__ATOMIC_SEQ_CST);
            t[3] = ticks();
            // With the sequence switch disabled, reason stays 0 and the switch carries on as
            // successful without it. Otherwise a non-zero result becomes the fallback reason.
            if (phyrf_cs_state_get()->hds_enable != 0)
                reason = phyrf_reset_HdsChannelSwitch(phy, profile, b_home);
        }
        if (reason == 0) {
            t[4] = ticks();
            whalXmitReset(whal, 2, &chanp, profile);
            t[5] = ticks();
            int32_t value = 0;
            // A result other than 0 leaves the context alone, so a correction kept from an earlier
            // switch is still applied below.
            if (phyrf_GetMacCorrection(phy, 16, 8, &value) == 0) {
                ctx->correction_valid = 1;
                // The negated value is kept as 9-bit two's complement: 5 becomes 0x1FB and -3
                // becomes 3.
                ctx->correction = (uint32_t)(-value) & WHAL_CS_CORRECTION_MASK;
            }
            if (ctx->correction_valid != 0)
                whal_apply_mac_correction(whal, ctx);
            // Success releases the mutex here, before the logging; a failed stage keeps it until
            // just before the reset.
            whal_mac_mutex_unlock_by_id(mac_id);
            t[6] = ticks();
            WLAN_LOG(WHAL_CS_LOG_MODULE,
                     WHAL_CS_LOG_INFO,
                     "channelSwitch: HalphyChannelSwitchTime = %d whalXmitReset = %d TotalChannelSwitchTime = %d "
                     "HalPhy_PF = %d Total_PF = %d",
                     (uint32_t)(t[4] - t[3]),
                     (uint32_t)(t[5] - t[4]),
                     (uint32_t)(t[6] - t[0]),
                     0u,
                     0u);
            if (phyrf_cs_state_get()->breakdown != 0)
                WLAN_LOG(WHAL_CS_LOG_MODULE,
                         WHAL_CS_LOG_INFO,
                         "channelSwitch: Homechan = %d Mac = %d HALPHY_CLK_RESET= %d MAC_MTU = %d "
                         "ApplyDSS_MUTEX_UNLOCK = %d",
                         b_home,
                         (uint32_t)(t[1] - t[0]),
                         (uint32_t)(t[2] - t[1]),
                         (uint32_t)(t[3] - t[2]),
                         (uint32_t)(t[6] - t[5]));
            phyrf_prdd_check_channel(
                chanp.band_center_freq1, (uint32_t)(t[6] - t[0]), ctx->fast_switch_enabled, ctx->switch_count);
        }
    }
    // Written on every path that reaches here; a disabled switch stores the initial 0x10000.
    ctx->last_profile = profile;
    if (reason != 0) {
        // A disabled fast switch still ends in the reset but is not counted as a failure.
        if (reason != WHAL_CS_FALLBACK_DISABLED)
            ctx->fallback_count++;
        ctx->fallback_pending = 1;
        ctx->fallback_origin = WHAL_CS_FALLBACK_ORIGIN_CHAN_CHANGE;
        ctx->fallback_reason = reason;
    }
    whal_chan_switch_trace_end(mac_id, WHAL_CS_FALLBACK_ORIGIN_CHAN_CHANGE, t[0]);
    if (ctx->fallback_pending == 0)
        return 0;
    /* The MAC mutex goes before the reset: the reset path may take it, or
     * wait for a thread that does. */
    if (locked)
        whal_mac_mutex_unlock_by_id(mac_id);
    // The reset gets the requested channel orig, not chanp, which may be the PHY/RF layer's own
    // channel.
    whal_pdev_ops_get()->reset_hw(
        whal, orig, home, ctx->fallback_origin, ctx->fallback_reason, WHAL_CS_FALLBACK_RESET_REASON);
    // Cleared only once the reset has returned, so the flag reads 1 while it runs.
    ctx->fallback_pending = 0;
    return 1;
}

uint8_t whal_chan_pri20_index(const wal_channel *c)
{
    const uint32_t bw = wlan_phymode_to_bw_mhz(c->phy_mode, 0);
    if (bw < 40 || c->mhz == 0)
        return 0;
    // For 80 MHz centred on 5210, primary 5180 gives (5180 - 10 + 40 - 5210) / 20 = 0 and primary
    // 5240 gives 3.
    int32_t centre = c->band_center_freq1, half = (int32_t)bw / 2;
    // Primary 5260 with centres 5290 and 5250 is contiguous and gives (5260 - 10 + 80 - 5250) / 20
    // = 4. With centres 5210 and 5775, primary 5200 is counted in its own 80 MHz and gives 1.
    if (bw >= 160 && c->band_center_freq2 != 0) {
        const int32_t d = (int32_t)c->band_center_freq2 - (int32_t)c->band_center_freq1;
        if (d == 40 || d == -40)
            centre = c->band_center_freq2;
        else
            half = 40;
    }
    const int32_t idx = ((int32_t)c->mhz - 10 + half - centre) / 20;
    // Primary 5260 against an 80 MHz centre of 5210 gives 4, past the last index 3, so it is
    // traced and answered with 0.
    if (idx < 0 || idx >= (int32_t)(bw / 20)) {
        cmnos_error_trace_record();
        return 0;
    }
    return (uint8_t)idx;
}
