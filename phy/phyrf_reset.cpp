/*
 * The PHY reset path of a channel change (see phyrf_reset.h).
 *
 * The WAL's device reset and the WHAL's fast channel switch call
 * phyrf_reset_UpdateHomeChanParms with the new channel; it records the
 * channel, sets the band, width and home bits of the reset flags and
 * checks the channel against the board's capabilities.  The switch then
 * runs software profiles through the settings-sequence engine, the fast
 * (paired) variant when phyrf_reset_IsChannelSwitchFCS finds the saved
 * calibration, TPC and INI state still valid.
 *
 * Locking: the PHY access mutex is held inside
 * phyrf_reset_UpdateHomeChanParms only; the rest runs on the WLAN thread
 * that owns the PHY and takes no lock.
 */
#include "phy/phyrf_reset.h"

#include "phy/phyrf_bdf.h"
#include "phy/phyrf_mc_paprd.h"

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_modules.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#include <initializer_list>

#define RESET_LOG_MODULE 12u
#define RESET_LOG_INFO 3u
#define RESET_FW_MODE_MISSION 0u
#define RESET_FW_MODE_FTM 1u
#define RESET_FW_MODE_CAL 5u
#define RESET_PROFILE_PLAIN 30u
/* Reset-cause flags of the transmit-power set-up a channel power change runs. */
#define RESET_TX_CHAN_POWER_FLAGS 0x210000u
/* The TPC dump flag that logs the transmit-power limits. */
#define RESET_TPC_DUMP_LIMITS (1u << 2)
#define RESET_PROFILE_SWITCH_1 35u
#define RESET_PROFILE_SWITCH_2 37u
#define RESET_PROFILE_EMLSR 65u
#define RESET_PROFILE_EMLSR_DONE 66u
#define RESET_PROFILE_EMLSR_FCS 67u
#define RESET_PROFILE_EMLSR_2 68u
#define RESET_RUN_RRI_RESTORE_FAILED 3u
// The three bits of fcsEnableMask together: 1 for the calibration check, 2 for the transmit-power
// check, 4 for the INI check.
#define RESET_FCS_ALL 7u
#define RESET_KIND_SW_PROFILE 2u
#define RESET_EMLSR_MULTI2_KIND 4u

uint32_t g_phyrf_chainmask_config;
uint32_t g_phyrf_phy_option;

namespace {

// The all-ones chain limits leave a mask unchanged when phyrf_reset_GetCurChanParams ANDs them in,
// and the null limits pointer sends phyrf_reset_IsFreqSupported to g_limits. phyrf_reset_Init
// assigns the same values again, so capabilities filled in before that call are lost.
phyrf_dev_caps g_caps{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, WHAL_WLAN_11AG_CAPABILITY, 0, nullptr};
/* Without board-data limits the record spans the bands the WAL's channel
 * records use: 2.4 GHz below WAL_CHAN_5G_FIRST_MHZ, 5 and 6 GHz from it on. */
constexpr phyrf_freq_limits k_default_limits{0, 0, 2300, WAL_CHAN_5G_FIRST_MHZ - 1, WAL_CHAN_5G_FIRST_MHZ, 7200};
phyrf_freq_limits g_limits = k_default_limits;
phyrf_reset_input g_input;
// Builds the start value of the reset record: zeroed, pointing at this file's own capability,
// limit and input objects, with chain 0 alone set in both masks. It serves both the static start
// of g_rs and phyrf_reset_Init, so the pointers stay valid across a re-initialisation.
phyrf_reset_struct make_initial(void)
{
    phyrf_reset_struct r{};
    r.pDevCapsStruct = &g_caps;
    r.pFreqLimits = &g_limits;
    r.pInput = &g_input;
    r.curTxMask = r.curRxMask = 1;
    return r;
}
phyrf_reset_struct g_rs = make_initial();
phyrf_debug_config g_dbg_cfg;
phyrf_trx_read_ent g_trx_reads[3];
uint8_t g_trx_read_next;
uint32_t g_ini_mode;
// 255 matches neither band value that phyrf_reset_IsIniReloadNotNeeded computes (0 or 1), so the
// first comparison that looks at the band reports a reload.
uint8_t g_ini_band = 255;
uint64_t g_cal_timer_ms;

// Returns a reference into the channel-switch state, not a copy. An assignment through it changes
// the current channel for the whole reset path.
wal_channel &cur_chan() { return phyrf_cs_state_get()->cur_chan; }

// The range test comes first because a shift of a 64-bit value by 64 or more is undefined. A mode
// of 64 or above therefore belongs to no set.
uint32_t bit_in(uint32_t mode, uint64_t set) { return mode < 64 && ((set >> mode) & 1u) != 0 ? 1u : 0u; }

// Builds a set with one bit per mode number. The 64-bit constant is needed because the modes reach
// 32, which a 32-bit shift could not hold. For example, bits({14, 19, 27}) is 0x8084000.
constexpr uint64_t bits(std::initializer_list<uint32_t> l)
{
    uint64_t v = 0;
    for (uint32_t b : l)
        v |= 1ull << b;
    return v;
}
// This set and MODES_2G do not overlap and together cover modes 0 to 32 except 2. Mode 2 is in
// neither, which is why phyrf_reset_IsChanSupported and phyrf_reset_UpdateHomeChanParms turn it
// into 1 before they test the band.
constexpr uint64_t MODES_5G = bits({0, 4, 6, 8, 9, 10, 14, 15, 16, 17, 18, 19, 20, 24, 25, 26, 27, 28, 29, 30});
constexpr uint64_t MODES_2G = bits({1, 3, 5, 7, 11, 12, 13, 21, 22, 23, 31, 32});
constexpr uint64_t MODES_160 = bits({15, 20, 28});
constexpr uint64_t MODES_8080 = bits({14, 19, 27});

uint32_t phy_id_of(const phyrf_phy_ctx *phy) { return phy != nullptr ? phy->phy_id : 0u; }

// Asks the transceiver each time instead of caching the state. An answer of 0 means active, and
// any other answer means not active.
uint32_t emlsr_active(phyrf_phy_ctx *phy)
{
    (void)phy;
    return hcaTrxCmdSel_Multi2(RESET_EMLSR_MULTI2_KIND) == 0 ? 1u : 0u;
}

uint32_t phy_is_up(phyrf_phy_ctx *phy) { return phyrf_IsCalProfileBitSet(phy, 0); }

}  // namespace

phyrf_reset_struct *phyrf_reset_struct_get(void) { return &g_rs; }

phyrf_debug_config *phyrf_reset_GetDebugConfig(void) { return &g_dbg_cfg; }

// The edges belong to the lower band: 4800 gives 0, 4801 and 5920 give 1, 5921 gives 2. A cleared
// channel record with frequency 0 counts as band 0.
uint32_t phyrf_reset_Band(uint32_t mhz) { return mhz > 5920 ? 2u : mhz > 4800 ? 1u : 0u; }

uint32_t phyrf_reset_Is5gMode(uint32_t mode) { return bit_in(mode, MODES_5G); }

void phyrf_reset_cmds_reset(void);

void phyrf_reset_Init(void)
{
    g_caps = phyrf_dev_caps{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, WHAL_WLAN_11AG_CAPABILITY, 0, nullptr};
    g_limits = k_default_limits;
    g_input = phyrf_reset_input{};
    g_dbg_cfg = phyrf_debug_config{};
    // The whole record is overwritten here, timers included, so the timer set-up below has to
    // follow it. The same holds for phyrf_reset_SetDefaults, whose values would otherwise be
    // wiped.
    g_rs = make_initial();
    cmnos_timer_init(&g_rs.homeTimer);
    g_cal_timer_ms = 0;
    // The calibration timers share one handler and carry the context of PHY 0 as a 32-bit word,
    // which the handler turns back into a pointer.
    for (cmnos_timer &t : g_rs.calTimer)
        cmnos_timer_setfn(&t, phyrf_reset_CalTimerHandler, hcaPtrWord(phyrf_GetPhyCtx(0)));
    g_phyrf_chainmask_config = 0;
    g_phyrf_phy_option = 0;
    g_trx_read_next = 0;
    phyrf_reset_cmds_reset();
    phyrf_reset_SetDefaults();
    // The INI mode is taken from the baseband, while the band is left unknown. In RF modes 4 and
    // 5, where the band is not compared, the first switch can already count as needing no reload.
    g_ini_mode = hcaBbCmd_init_704();
    g_ini_band = 255;
}

// Forwards a calibration tick to the transceiver. The tick is dropped, without a retry here, when
// there is no PHY, the PHY is not up, bit 0 of timerInhibit is set or no channel has been recorded
// yet.
void phyrf_reset_CalTimerHandler(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(arg);
    if (phy == nullptr || !phy_is_up(phy) || (g_rs.timerInhibit & 1u) != 0 || cur_chan().phy_mode == MODE_UNKNOWN)
        return;
    (void)hcaTrxCmdSel_10E05(hcaPtrWord(&g_rs), 0, 0);
    // Stamped after the command, so phyrf_reset_CalTimerSentMs gives the time of the last tick
    // that was forwarded, not of the last expiry. It is 0 until the first one after
    // initialisation.
    g_cal_timer_ms = cmnos_time_ms();
}

uint64_t phyrf_reset_CalTimerSentMs(void) { return g_cal_timer_ms; }

// Puts the power limits back to 126 and drops a forced transmit power. Besides the start-up,
// phyrf_reset_UpdateHomeChanParms runs it when bit 0 of its kind is set; the software-profile kind
// 2 keeps the current limits.
void phyrf_reset_SetDefaults(void)
{
    g_rs.limitBefore = g_rs.maxTxPower = g_rs.maxTxPowerCopy = 126;
    g_rs.limit2[0] = g_rs.limit2[1] = 126;
    phyrf_reset_SetMaxRegPower(126);
    g_rs.forcedTxPower = 0;
    g_rs.defaultsWord = 0xFFFFFFFFu;
    g_rs.defaultsMode = MODE_UNKNOWN;
}

/* The limits of each band the board allows; the board data carries no
 * narrower record in this image. */
void phyrf_reset_UpdateModeLimits(phyrf_phy_ctx *phy)
{
    (void)phy;
    const uint8_t f = g_caps.boardOpFlags;
    // Clearing first means that a band whose capability bit is off ends with the range 0 to 0.
    // With flag 2 alone, the 2.4 GHz range is filled and the 5 GHz one stays empty.
    g_limits = phyrf_freq_limits{};
    if (f & 2u) {
        g_limits.lo2g = k_default_limits.lo2g;
        g_limits.hi2g = k_default_limits.hi2g;
    }
    if (f & 1u) {
        g_limits.lo5g = k_default_limits.lo5g;
        g_limits.hi5g = k_default_limits.hi5g;
    }
}

// Modes outside the lists, including those above the set range, fall into class 0. The 160 and
// 80+80 modes share class 3 here; phyrf_reset_ChanWidthClass tells them apart.
uint32_t phyrf_reset_GetWidthClass(uint32_t m)
{
    if (bit_in(m, bits({6, 7, 9, 12, 17, 22, 25, 32})))
        return 1;
    if (bit_in(m, bits({10, 13, 18, 23, 26})))
        return 2;
    if (bit_in(m, MODES_160 | MODES_8080))
        return 3;
    if (bit_in(m, bits({29, 30})))
        return 5;
    return 0;
}

uint32_t phyrf_reset_ChanWidthClass(const wal_channel *c)
{
    // Either of the two low channel flags overrides the mode and forces class 0, so two records
    // with the same mode can still differ in class and raise the width bit in record_channel.
    if ((c->flags & 0x3u) != 0)
        return 0;
    return bit_in(c->phy_mode, MODES_8080) ? 6u : phyrf_reset_GetWidthClass(c->phy_mode);
}

// Maps a profile to its partner in either direction, so 35 gives 36 and 36 gives 35. Two cases go
// one way: 39 and 40 both give 40, and 41 and 42 both give 42. A profile without a partner, such
// as 65 or 67, comes back unchanged, so a caller can't assume the result differs from the
// argument.
uint32_t phyrf_reset_GetPairedProfile(uint32_t p)
{
    static constexpr uint8_t pairs[][2] = {
        {3, 4}, {5, 6}, {7, 8}, {9, 10}, {13, 14}, {15, 16}, {19, 20}, {21, 22}, {35, 36}, {37, 38}};
    for (const auto &pr : pairs) {
        if (p == pr[0])
            return pr[1];
        if (p == pr[1])
            return pr[0];
    }
    if (p == 39 || p == 40)
        return 40;
    if (p == 41 || p == 42)
        return 42;
    return p;
}

// Looks up the save and restore slot of a profile from 0 to 70; a larger one gives slot 0. The two
// profiles of a pair share a slot, for instance 35 and 36 both use 6, so what one saves the other
// can restore. A new profile needs an entry here as well as in the pair list.
uint32_t phyrf_reset_GetSaveRestoreIdx(uint32_t p)
{
    static constexpr uint8_t idx[71] = {10, 0,  0,  1,  1, 2, 2, 3, 3, 3, 3, 0, 4, 5, 5, 4, 4, 0, 0, 5,  5,  4,  4,  0,
                                        0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 6, 6, 7, 7, 5, 5, 4, 4, 0,  11, 11, 12, 13,
                                        14, 12, 13, 14, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 6, 7, 15, 7,  0,  16};
    return p < sizeof idx ? idx[p] : 0u;
}

void phyrf_reset_ClearRriFlags(uint16_t mask)
{
    // Bit i of the mask clears entry i + 1, so entry 0 can't be reached from here. Mask 25 has
    // bits 0, 3 and 4 set and clears entries 1, 4 and 5.
    for (uint32_t i = 0; i < 16; i++) {
        if ((mask & (1u << i)) == 0)
            continue;
        g_rs.rriSaveSuccess[i + 1] = 0;
        g_rs.rriRestoreSuccess[i + 1] = 0;
    }
}

uint32_t phyrf_reset_IsHomeFreq(uint16_t freq)
{
    // A centre of 0 marks a free slot, so the frequency 0 of an empty channel record is not taken
    // for a home channel.
    for (const phyrf_home_chan_ent &e : g_rs.home)
        if (e.centre != 0 && e.centre == freq)
            return 1;
    return 0;
}

void phyrf_reset_SendResetState(phyrf_phy_ctx *phy)
{
    (void)phy;
    (void)hcaBbCmd_reset_544(hcaPtrWord(&g_rs));
}

uint32_t hcaBbCmd_reset_559(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {hcaPtrWord(phy)};
    return hcaCmdSend(HCA_COMP_BB, 0x559, w, 1, v);
}

uint32_t phyrf_reset_BbResetCmd503_k20(phyrf_phy_ctx *phy)
{
    hcaBbCmdSel_reset_503(phy, 20);
    return 0;
}

uint32_t phyrf_reset_TrxCmd10008_k0(phyrf_phy_ctx *phy, uint32_t value)
{
    return hcaTrxCmdSel_10008(hcaPtrWord(phy), value, 0);
}

uint32_t phyrf_reset_TrxCmd10008_k1(phyrf_phy_ctx *phy, uint32_t mode)
{
    return hcaTrxCmdSel_10008(hcaPtrWord(phy), mode, 1);
}

uint32_t phyrf_reset_IsRestricted160Supported(phyrf_phy_ctx *phy)
{
    return hcaBbCmdSel_reset_505(hcaPtrWord(phy), 9) == 1 ? 1u : 0u;
}

/* ---- chain masks ------------------------------------------------------------------------ */

void phyrf_reset_GetCurChanParams(phyrf_phy_ctx *phy, uint16_t *tx, uint16_t *rx)
{
    A_ASSERT(phy != nullptr && phy->phy_id == 0);
    uint16_t t = g_rs.curTxMask, r = g_rs.curRxMask;
    // A configured chain mask replaces both masks and is also written back to the reset record. It
    // therefore stays in force after the configuration is cleared, until phyrf_reset_SetChainMask
    // stores new masks.
    const uint16_t cfg = (uint16_t)g_phyrf_chainmask_config;
    if (cfg != 0) {
        t = r = cfg;
        g_rs.curTxMask = g_rs.curRxMask = cfg;
    }
    // The band limits narrow the returned values and leave the stored masks alone. With a stored
    // mask of 3 and a 5 GHz limit of 1, the caller gets 1 while the record keeps 3. Before the PHY
    // is up the masks go out unlimited.
    if (phy_is_up(phy) && g_rs.chainLimitOff != 1) {
        const bool five = phyrf_reset_Is5gMode(cur_chan().phy_mode) != 0;
        t &= five ? g_caps.tx_limit_5g : g_caps.tx_limit_2g;
        r &= five ? g_caps.rx_limit_5g : g_caps.rx_limit_2g;
    }
    if (tx != nullptr)
        *tx = t;
    if (rx != nullptr)
        *rx = r;
}

void phyrf_reset_SetChainMask(phyrf_phy_ctx *phy, uint16_t tx, uint16_t rx)
{
    if (phy == nullptr)
        return;
    // Stays 1 while the masks and the transceiver disagree, and is cleared after the command
    // below. An early return added in between would leave it set.
    g_rs.chainMaskUpdating = 1;
    const uint16_t cfg = (uint16_t)g_phyrf_chainmask_config;
    // The debug flag ranks first, then the configured mask, then the arguments. With the debug
    // flag set, an override of 0 falls back to the caller's mask for that direction, and the
    // configured mask is not consulted.
    if (g_dbg_cfg.flags & 1u) {
        g_rs.curTxMask = g_dbg_cfg.txChainMaskOverride != 0 ? g_dbg_cfg.txChainMaskOverride : tx;
        g_rs.curRxMask = g_dbg_cfg.rxChainMaskOverride != 0 ? g_dbg_cfg.rxChainMaskOverride : rx;
    } else if (cfg != 0) {
        g_rs.curTxMask = g_rs.curRxMask = cfg;
    } else {
        g_rs.curTxMask = tx;
        g_rs.curRxMask = rx;
    }
    // Tests the masks passed in, not the ones just stored. A bit among 4 to 7, as in 0x30, sends
    // the value 0. Otherwise the value 1 is sent for PHY 0, except in RF mode 4, where nothing is
    // sent.
    if (((tx | rx) & 0xF0u) != 0)
        (void)phyrf_reset_TrxCmd10008_k0(phy, 0);
    else if (phyrf_init_GetPhyRfMode() != 4 && phy->phy_id == 0)
        (void)phyrf_reset_TrxCmd10008_k0(phy, 1);
    g_rs.chainMaskUpdating = 0;
}

/* ---- channel checks --------------------------------------------------------------------- */

uint32_t phyrf_reset_IsFreqSupported(uint32_t f)
{
    uint32_t m = phyrf_init_GetPhyRfMode();
    if (m > 7)
        m = 0;
    // Outside mission mode, in RF mode 5, the transceiver may accept the frequency by itself. That
    // answer comes before the band limits and the board capability bits, neither of which is then
    // looked at.
    if (platform_get_fw_mode() != RESET_FW_MODE_MISSION && m == 5 &&
        hcaTrxCmdSel_1166F(hcaPtrWord(phyrf_GetPhyCtx(0)), 0, 0, 1) != 0)
        return 1;
    // The board's own limits count only when at least one of their lower edges is set. An empty
    // record falls back to the limits that phyrf_reset_UpdateModeLimits keeps.
    const phyrf_freq_limits *l = g_caps.own_limits;
    if (l == nullptr || (l->lo2g == 0 && l->lo5g == 0))
        l = &g_limits;
    // A range is consulted only when its capability bit is set, and both edges are inside it. With
    // the default limits 7200 passes and 7201 does not.
    if ((g_caps.boardOpFlags & 1u) && f >= l->lo5g && f <= l->hi5g)
        return 1;
    if ((g_caps.boardOpFlags & 2u) && f >= l->lo2g && f <= l->hi2g)
        return 1;
    return 0;
}

uint32_t phyrf_reset_IsChanSupported(const wal_channel *c)
{
    if (c == nullptr || c->phy_mode == MODE_UNKNOWN)
        return 0;
    /* The mode as the channel record stores it (2 and 3 as 1). */
    const uint32_t mode = c->phy_mode == 2 || c->phy_mode == 3 ? 1u : c->phy_mode;
    const uint8_t f = g_caps.boardOpFlags;
    // The capability flags must equal one of the three known values exactly; any other combination
    // supports no channel. A board for both bands skips the test of the mode.
    const bool band_ok = f == WHAL_WLAN_11AG_CAPABILITY ||
                         (f == WHAL_WLAN_11A_CAPABILITY && phyrf_reset_Is5gMode(mode) != 0) ||
                         (f == WHAL_WLAN_11G_CAPABILITY && bit_in(mode, MODES_2G) != 0);
    if (!band_ok)
        return 0;
    // A record without a centre frequency is judged by its primary frequency alone. The second
    // centre is not looked at.
    const uint16_t cf1 = c->band_center_freq1 != 0 ? c->band_center_freq1 : c->mhz;
    return phyrf_reset_IsFreqSupported(c->mhz) != 0 && phyrf_reset_IsFreqSupported(cf1) != 0 ? 1u : 0u;
}

void phyrf_reset_AdjustChanToMaxBw(phyrf_phy_ctx *phy, wal_channel *c)
{
    if (c == nullptr || !bit_in(c->phy_mode, MODES_160 | MODES_8080 | bits({29, 30})))
        return;
    // Bandwidth limits other than 3, 5 and 6 leave the channel as it is. That includes the start
    // value 0, so nothing is adjusted until the board's limit has been filled in.
    const uint32_t mb = g_caps.maxBandwidth;
    if (mb != 3 && mb != 5 && mb != 6)
        return;
    // When the baseband answers non-zero, the second centre becomes the only one, and the 80+80
    // modes 19 and 14 become the 160 modes 20 and 15. The mode has to change with the centres,
    // because the width class and the primary position are derived from both.
    if (hcaBbCmdSel_reset_505(hcaPtrWord(phy), 8) != 0) {
        if (c->band_center_freq2 != 0) {
            c->band_center_freq1 = c->band_center_freq2;
            c->band_center_freq2 = 0;
        }
        if (c->phy_mode == 19)
            c->phy_mode = 20;
        else if (c->phy_mode == 14)
            c->phy_mode = 15;
    } else if (c->band_center_freq2 != 0) {
        // Moves the second centre 40 MHz towards the primary channel. With a primary of 5180 and a
        // second centre of 5250, the result is 5210.
        c->band_center_freq2 =
            (uint16_t)(c->band_center_freq2 > c->mhz ? c->band_center_freq2 - 40 : c->band_center_freq2 + 40);
    }
    WLAN_LOG(RESET_LOG_MODULE,
             RESET_LOG_INFO,
             "pDevCapsStruct->maxBandwidth %d chan->phy_mode %d mhz = %d, fc1 = %d, fc2 = %d",
             mb,
             c->phy_mode,
             c->mhz,
             c->band_center_freq1,
             c->band_center_freq2);
}

/* ---- the channel record ----------------------------------------------------------------- */

namespace {

void record_channel(const wal_channel *chan, uint32_t *flags)
{
    wal_channel &cur = cur_chan();
    // The previous channel is saved only when the primary frequency changes. A change of width or
    // centre on the same primary keeps the older record, so prevChan holds the last different
    // primary.
    if (chan->mhz != cur.mhz)
        g_rs.prevChan = cur;
    A_ASSERT(chan->phy_mode != MODE_UNKNOWN);
    // The caller's flag picks which pair of bits reports the change. Both comparisons need the old
    // record, so they must come before the assignment at the end. Going from 2412 to 5180 MHz, for
    // example, changes the band from 0 to 1 and sets a band bit.
    const bool alt = (*flags & PHYRF_RESET_F_CALLER_ALT) != 0;
    if (phyrf_reset_Band(cur.mhz) != phyrf_reset_Band(chan->mhz))
        *flags |= alt ? PHYRF_RESET_F_BAND_ALT : PHYRF_RESET_F_BAND;
    if (phyrf_reset_ChanWidthClass(&cur) != phyrf_reset_ChanWidthClass(chan))
        *flags |= alt ? PHYRF_RESET_F_WIDTH_ALT : PHYRF_RESET_F_WIDTH;
    cur = *chan;
}

void restrict_160(phyrf_phy_ctx *phy, uint32_t *flags)
{
    wal_channel &cur = cur_chan();
    const uint16_t a = cur.band_center_freq1, b = cur.band_center_freq2;
    // Only a 160 mode whose centres are 5690 and 5775, in either order, is rewritten; all other
    // channels pass through untouched.
    if (!bit_in(cur.phy_mode, MODES_160) || !((a == 5690 && b == 5775) || (a == 5775 && b == 5690)))
        return;
    A_ASSERT(phyrf_reset_IsRestricted160Supported(phy) == 1);
    // The two centres merge into their midpoint, 5732.5 cut to 5732, and the second one is
    // cleared. This happens before decide_home, so the home list has to hold 5732 for such a
    // channel to be found there.
    cur.band_center_freq1 = 5732;
    cur.band_center_freq2 = 0;
    cur.flags |= PHYRF_RESET_F_R160;
    *flags |= PHYRF_RESET_F_R160;
}

uint32_t decide_home(void)
{
    wal_channel &cur = cur_chan();
    // The home bit that comes with a channel is a request. It survives only when the centre
    // frequency is in the home list, except in calibration firmware, where every channel is home.
    // Otherwise the bit is cleared, so that later readers of the current channel see the decision
    // and not the request.
    uint32_t home = platform_get_fw_mode() == RESET_FW_MODE_CAL ? 1u : 0u;
    if ((cur.flags & PHYRF_RESET_F_HOME) != 0)
        for (const phyrf_home_chan_ent &e : g_rs.home)
            if (e.centre != 0 && e.centre == cur.band_center_freq1)
                home = 1;
    if (home)
        cur.flags |= PHYRF_RESET_F_HOME;
    else
        cur.flags &= ~PHYRF_RESET_F_HOME;
    return home;
}

void check_capability(void)
{
    const wal_channel &cur = cur_chan();
    const uint8_t boardOpFlags = g_caps.boardOpFlags;
    const bool a = phyrf_reset_Is5gMode(cur.phy_mode) != 0, g = bit_in(cur.phy_mode, MODES_2G) != 0;
// These local macros discard their argument, which lets the assertion name curChan although no
// such variable exists here. They are undefined right after it.
#define WHAL_IS_CHAN_A(c) a
#define WHAL_IS_CHAN_G(c) g
    A_ASSERT((boardOpFlags == WHAL_WLAN_11AG_CAPABILITY) ||
             ((boardOpFlags == WHAL_WLAN_11A_CAPABILITY) && (WHAL_IS_CHAN_A(curChan))) ||
             ((boardOpFlags == WHAL_WLAN_11G_CAPABILITY) && (WHAL_IS_CHAN_G(curChan))));
#undef WHAL_IS_CHAN_A
#undef WHAL_IS_CHAN_G
    /* A masks-only change hands over a record without a frequency; only a
     * channel with one is checked against the band limits. */
    if (cur.band_center_freq1 != 0 && !phyrf_reset_IsFreqSupported(cur.band_center_freq1))
        A_ASSERT(0);
}

void update_phy_option(uint32_t prev_mode, uint32_t home)
{
    const wal_channel &cur = cur_chan();
    // The first channel after start-up sets bit 0 and clears bit 1, whatever the frequency or
    // firmware mode.
    if (prev_mode == MODE_UNKNOWN) {
        g_phyrf_phy_option = (g_phyrf_phy_option | 1u) & ~2u;
        return;
    }
    // Bit 1 ends up set only in mission mode, for a change of mode to a channel that is neither
    // home nor within 4801 to 5920 MHz. A scan that moves from mode 1 to mode 11 at 2437 MHz sets
    // it, and returning to the home channel clears it.
    const bool five = cur.mhz >= 4801 && cur.mhz <= 5920;
    if (home || prev_mode == cur.phy_mode || five)
        g_phyrf_phy_option &= ~2u;
    else if (platform_get_fw_mode() == RESET_FW_MODE_MISSION)
        g_phyrf_phy_option |= 2u;
    else
        g_phyrf_phy_option &= ~2u;
}

}  // namespace

void phyrf_reset_UpdateHomeChanParms(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t kind, uint32_t *flags,
                                     uint32_t *home_out)
{
    uint32_t f = flags != nullptr ? *flags : 0u;
    if (home_out != nullptr)
        *home_out = 0;
    if (phy == nullptr) {
        /* A MAC without a PHY handle: the channel is only recorded. */
        if (chan != nullptr)
            cur_chan() = *chan;
        return;
    }
    // The masks are read before the new channel is recorded, so the band limit applied is the one
    // for the channel being left. phyrf_reset_HdsEmlsrChannelSwitch reads them again once the new
    // channel is in place.
    phyrf_reset_GetCurChanParams(phy, &g_input.tx_mask, &g_input.rx_mask);
    (void)hcaTrxCmdSel_Multi2(RESET_EMLSR_MULTI2_KIND);
    // No path between here and the unlock at the end returns early. An exit added in between must
    // release the mutex first.
    phyrf_LockCalMutex();
    hcaBbCmdSel_reset_507(phy, g_rs.bbOption, 0);
    // Has to be read before record_channel overwrites the channel, because update_phy_option
    // compares it with the new mode and uses the unknown mode to recognise the first channel.
    const uint32_t prev_mode = cur_chan().phy_mode;
    if (chan != nullptr)
        record_channel(chan, &f);
    restrict_160(phy, &f);
    const uint32_t home = decide_home();
    wal_channel &cur = cur_chan();
    if (g_rs.debug != 0)
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "End of phyrf_reset_UpdateHomeChanParms:[2_pri20 %d][2_center %d][1_pri20 %d][1_center %d]",
                 g_rs.prevChan.mhz,
                 g_rs.prevChan.band_center_freq1,
                 cur.mhz,
                 cur.band_center_freq1);
    // Must come before check_capability: mode 2 belongs to neither band set and would fail the
    // assertion on a board with only one band.
    if (cur.phy_mode == 2 || cur.phy_mode == 3)
        cur.phy_mode = 1;
    check_capability();
    if (kind & 1u)
        phyrf_reset_SetDefaults();
    (void)phyrf_cal_DetermineAltTblIdx(phy, home);
    if (flags != nullptr)
        *flags = f;
    if (home_out != nullptr)
        *home_out = home;
    // The flags kept here, not the caller's copy, are what phyrf_reset_IsChannelSwitchFCS later
    // hands to the transceiver. The second copy changes only when bit 0x800 or 0x400000 is set, so
    // it holds the last flags that had one of them.
    g_rs.resetFlags = f;
    if (f & 0x400800u)
        g_rs.resetFlagsCopy = f;
    // Decides which set of checks phyrf_reset_IsChannelSwitchFCS applies to a channel that is not
    // home.
    g_rs.agileScan = (cur.flags & PHYRF_RESET_F_AGILE) != 0 ? 1 : 0;
    if (g_rs.agileScan)
        (void)hcaBbCmd_reset_559(phy);
    update_phy_option(prev_mode, home);
    uint32_t prdd_slot;
    (void)phyrf_debug_PrddUpdateBasicInfo(phy, f, 1, &prdd_slot);
    phyrf_UnlockCalMutex();
}

/* ---- software profiles ------------------------------------------------------------------ */

uint32_t phyrf_reset_IsIniReloadNotNeeded(void)
{
    // Compares the RF mode and band with those of the previous call and then stores the new ones,
    // so asking changes the answer. After a move from 2.4 to 5 GHz in mode 0, the first call
    // returns 0 and the next returns 1. Call it once per profile decision; an extra call, even for
    // a log, would hide a needed reload.
    uint32_t m = phyrf_init_GetPhyRfMode();
    if (m > 7)
        m = 0;
    const uint8_t b = (uint8_t)phyrf_reset_Is5gMode(cur_chan().phy_mode);
    const bool same = m == g_ini_mode && (m == 4 || m == 5 || b == g_ini_band);
    g_ini_mode = m;
    g_ini_band = b;
    return same ? 1u : 0u;
}

// Decides between the full and the fast variant of a profile. It collects three checks in
// fcsEnableMask and returns the profile unchanged when a required one fails, after clearing the
// saved-state entries that can no longer be used; otherwise it returns the paired profile. How
// many checks are required depends on whether the channel is home, an agile scan or an ordinary
// scan.
uint32_t phyrf_reset_IsChannelSwitchFCS(phyrf_phy_ctx *phy, uint32_t profile)
{
    phyrf_cs_state *cs = phyrf_cs_state_get();
    g_rs.fcsEnableMask = 0;
    const uint32_t i = phyrf_reset_GetSaveRestoreIdx(profile);
    const uint32_t home = (cur_chan().flags & PHYRF_RESET_F_HOME) != 0 ? 1u : 0u;
    const uint32_t id = phy_id_of(phy);
    if (g_rs.debug != 0)
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "phyrf_reset_IsChannelSwitchFCS: bHomeChanLocal=%d, ResetStruct->isHome2=%d",
                 home,
                 g_rs.isHome2);
    // Tells the transceiver that profile 3 or 5 is being entered straight from 7 or 9. That relies
    // on pre_sw_profile having been updated before this call, as phyrf_reset_HdsEmlsrRunSwProfile
    // does.
    const uint32_t opt =
        (cs->pre_sw_profile == 7 || cs->pre_sw_profile == 9) && (profile == 3 || profile == 5) ? 4u : 0u;
    // For this check and the next, an answer of 0 means that the kept state still fits, so 0 sets
    // the bit. All three checks run even after one has failed, because the INI check also records
    // the new mode and band.
    if (hcaTrxCmd_1080F(hcaPtrWord(&g_rs), g_rs.resetFlags, opt, 0) == 0)
        g_rs.fcsEnableMask |= 2u;
    if (phyrf_cal_EvaluateProfile(phy, profile) == 0)
        g_rs.fcsEnableMask |= 1u;
    if (phyrf_reset_IsIniReloadNotNeeded())
        g_rs.fcsEnableMask |= 4u;
    const uint32_t m = g_rs.fcsEnableMask;
    // Each value is 1 when its check passed, so a 0 in the log lines below points to the check
    // that stopped the fast switch.
    const uint32_t tpc = (m >> 1) & 1u, cal = m & 1u, ini = (m >> 2) & 1u;
    if (home) {
        if (m != RESET_FCS_ALL) {
            WLAN_LOG(RESET_LOG_MODULE,
                     RESET_LOG_INFO,
                     "phyrf_reset_IsChannelSwitchFCS: Home FCS failed, phyId=%d, doCalTPC=%d, doCalFlagRxDCO=%d, "
                     "doCalFlagCombIQ=%d, reloadIni=%d, PRESETSTRUCT_ISHOME2=%d",
                     id,
                     tpc,
                     cal,
                     cal,
                     ini,
                     g_rs.isHome2);
            // By the shift in phyrf_reset_ClearRriFlags, slot 11 clears entries 4, 5 and 11, slot
            // 1 clears 1, 4 and 5, and any other slot clears 2, 4 and 5.
            phyrf_reset_ClearRriFlags(i == 11 ? 0x418u : i == 1 ? 25u : 26u);
            if (g_rs.debug != 0)
                WLAN_LOG(
                    RESET_LOG_MODULE,
                    RESET_LOG_INFO,
                    "phyrf_reset_IsChannelSwitchFCS: EDPD_CLEAR: pResetStruct->rriSaveSuccess[PHYRF_RETENTION_EDPD] "
                    "= %d",
                    g_rs.rriSaveSuccess[11]);
            return profile;
        }
    } else if (g_rs.agileScan != 0) {
        // The transmit-power bit is forced on before the comparison, so a scan needs the
        // calibration and INI checks alone. A mask of 5 passes, while 4 or 1 fails and clears
        // entry 9. The ordinary scan below uses the same test but clears entry 3.
        if ((m | 2u) != RESET_FCS_ALL) {
            WLAN_LOG(RESET_LOG_MODULE,
                     RESET_LOG_INFO,
                     "phyrf_reset_IsChannelSwitchFCS: Agile Scan FCS failed, phyId=%d, doScanCalFcsFlag=%d, "
                     "reloadIni=%d",
                     id,
                     cal,
                     ini);
            phyrf_reset_ClearRriFlags(0x100u);
            return profile;
        }
    } else if ((m | 2u) != RESET_FCS_ALL) {
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "phyrf_reset_IsChannelSwitchFCS: Scan FCS failed, phyId=%d, doScanCalFcsFlag=%d, doCalTPC=%d, "
                 "reloadIni=%d",
                 id,
                 cal,
                 tpc,
                 ini);
        phyrf_reset_ClearRriFlags(4u);
        return profile;
    }
    // Fills in the transmit-power bit that a scan was allowed to miss: a scan mask of 5 becomes 7
    // and so counts as complete. The log still prints the raw mask.
    const uint32_t eff = home ? m : (m | 2u);
    WLAN_LOG(RESET_LOG_MODULE,
             RESET_LOG_INFO,
             "phyrf_reset_IsChannelSwitchFCS: FCS Successful. phyId=%d, pResetStruct->fcsEnableMask=%d, "
             "currSaveRestoreIdx=%d, rriSaveSuccess[%d]=%d, HomeChan=%d",
             id,
             m,
             i,
             i,
             i < PHYRF_RRI_SLOTS ? g_rs.rriSaveSuccess[i] : 0u,
             home);
    if (eff == RESET_FCS_ALL)
        return phyrf_reset_GetPairedProfile(profile);
    if (i < PHYRF_RRI_SLOTS)
        g_rs.rriSaveSuccess[i] = 0;
    return profile;
}

namespace {

uint32_t run_profile(phyrf_phy_ctx *phy, uint32_t profile)
{
    // The current profile is stored before the sequence runs and is the one actually run, which
    // may be the paired variant and not the profile requested. The receive mask comes from
    // g_input, so the caller must have filled that in.
    phyrf_cs_state_get()->cur_sw_profile = (uint8_t)profile;
    const wal_channel &cur = cur_chan();
    phyrf_hds_SetContext(profile, phyrf_reset_ChanWidthClass(&cur), cur.band_center_freq1, g_input.rx_mask, 1);
    const uint32_t r = phyrf_hds_RunSequence(phy);
    (void)hcaTrxCmd_1021A(hcaPtrWord(phy));
    return r;
}

}  // namespace

void phyrf_reset_HdsEmlsrRunSwProfile(phyrf_phy_ctx *phy, uint32_t flags, uint32_t home, uint32_t profile)
{
    phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint32_t emlsr = emlsr_active(phy);
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    if (home)
        g_rs.maxTxPowerCopy = g_rs.maxTxPower;
    phyrf_reset_SendResetState(phy);
    // While EMLSR is active and either mask is exactly 2, the choice of the alternate table is
    // left as it was.
    if (!emlsr || (tx != 2 && rx != 2))
        (void)phyrf_cal_DetermineAltTblIdx(phy, home);
    // The old profile has to be saved before it is overwritten below, because
    // phyrf_reset_IsChannelSwitchFCS looks at it. When the PHY is not up the function ends with
    // both fields equal and no profile run.
    cs->pre_sw_profile = cs->cur_sw_profile;
    (void)phyrf_reset_BbResetCmd503_k20(phy);
    if (!phy_is_up(phy))
        return;
    cs->cur_sw_profile = (uint8_t)profile;
    g_rs.resetFlags = flags;
    g_rs.resetKind = RESET_KIND_SW_PROFILE;
    uint32_t p = phyrf_reset_IsChannelSwitchFCS(phy, profile);
    // Only this one result triggers a second run. If the fast profile 36 was chosen and its
    // restore failed, the failure is counted for slot 6 and the pair, 35, runs instead. The second
    // result is not examined.
    if (run_profile(phy, p) == RESET_RUN_RRI_RESTORE_FAILED) {
        const uint32_t i = phyrf_reset_GetSaveRestoreIdx(p);
        g_rs.rriFailCount[i]++;
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "phyrf_reset_HdsEmlsrRunSwProfile: RRI restore failed = %d, taking nominal profile",
                 g_rs.rriFailCount[i]);
        p = phyrf_reset_GetPairedProfile(p);
        (void)run_profile(phy, p);
    }
    // These profiles commit the chain masks and the baseband option read earlier;
    // phyrf_reset_UpdateHomeChanParms passes that option on at its next call. The test uses p
    // after a possible fall-back. Profile 67 commits only if EMLSR was active when the function
    // began.
    if (p == 37 || p == 38 || p == 58 || p == 68 || p == 69 || (p == 67 && emlsr)) {
        phyrf_reset_SetChainMask(phy, g_input.tx_mask, g_input.rx_mask);
        g_rs.bbOption = g_input.byte;
    }
}

uint32_t phyrf_reset_HdsEmlsrChannelSwitch(phyrf_phy_ctx *phy, uint32_t flags, uint32_t home)
{
    phyrf_cs_state *cs = phyrf_cs_state_get();
    phyrf_reset_GetCurChanParams(phy, &g_input.tx_mask, &g_input.rx_mask);
    if (emlsr_active(phy)) {
        g_rs.eMlsrActiveCount++;
        phyrf_reset_HdsEmlsrRunSwProfile(phy, flags, home, RESET_PROFILE_EMLSR);
        // Profile 65 has no pair, so run_profile itself stores 65. The value 66 can appear here
        // only if the run changed the current profile on its own, and it means that no second run
        // is needed.
        const uint32_t done = cs->cur_sw_profile == RESET_PROFILE_EMLSR_DONE ? 1u : 0u;
        const uint32_t fcs = (g_rs.emlsrMode & 2u) ? 1u : 0u;
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "phyrf_reset_HdsEmlsrChannelSwitch: eMlsrActiveDone = %d, done = %d, eMLSR_FCS = %d",
                 1u,
                 done,
                 fcs);
        if (done)
            return 1;
        (void)hcaBbCmd_reset_559(phy);
        uint32_t next = RESET_PROFILE_EMLSR;
        // Bit 1 of emlsrMode takes precedence over bit 0. With neither set, profile 65 is run a
        // second time.
        if (g_rs.emlsrMode & 2u) {
            hcaBbCmdSel_reset_503(phy, 4);
            next = RESET_PROFILE_EMLSR_FCS;
        } else if (g_rs.emlsrMode & 1u) {
            next = RESET_PROFILE_EMLSR_2;
        }
        phyrf_reset_HdsEmlsrRunSwProfile(phy, flags, home, next);
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "phyrf_reset_HdsEmlsrChannelSwitch: eMlsrActiveDone = %d, done = %d, eMLSR_FCS = %d",
                 1u,
                 1u,
                 fcs);
        return 1;
    }
    // Without active EMLSR the switch takes two profiles in order, 35 and then 37. The first run
    // stores the INI mode and band, so the INI check of the second one normally matches. The
    // listen flag is 1 from the end of the first run to the end of the second.
    phyrf_reset_HdsEmlsrRunSwProfile(phy, flags, home, RESET_PROFILE_SWITCH_1);
    g_rs.listen = 1;
    g_rs.eMlsrListenCount++;
    WLAN_LOG(RESET_LOG_MODULE,
             RESET_LOG_INFO,
             "phyrf_reset_HdsEmlsrChannelSwitch: eMlsrActiveCount %d, eMlsrListenCount %d",
             g_rs.eMlsrActiveCount,
             g_rs.eMlsrListenCount);
    (void)hcaBbCmd_reset_559(phy);
    phyrf_reset_HdsEmlsrRunSwProfile(phy, flags, home, RESET_PROFILE_SWITCH_2);
    g_rs.listen = 0;
    WLAN_LOG(RESET_LOG_MODULE,
             RESET_LOG_INFO,
             "phyrf_reset_HdsEmlsrChannelSwitch: eMlsrActiveCount %d, eMlsrListenCount %d",
             g_rs.eMlsrActiveCount,
             g_rs.eMlsrListenCount);
    return 1;
}

uint64_t phyrf_reset_HdsReset(phyrf_phy_ctx *phy, const wal_channel *chan, uint16_t tx, uint16_t rx)
{
    // The start time is the return value on every path, so a caller can't tell from it whether the
    // reset ran or was skipped for a null argument.
    const uint64_t t0 = cmnos_time_us();
    if (phy == nullptr || chan == nullptr)
        return t0;
    uint32_t flags = 0, home = 0;
    // The channel has to be recorded first, since the width class and centre frequency given to
    // the sequence below are read back from the current channel, after any 160 MHz rewriting.
    phyrf_reset_UpdateHomeChanParms(phy, chan, RESET_KIND_SW_PROFILE, &flags, &home);
    phyrf_reset_SetChainMask(phy, tx, rx);
    if (phy_is_up(phy)) {
        phyrf_cs_state *cs = phyrf_cs_state_get();
        cs->pre_sw_profile = cs->cur_sw_profile;
        cs->cur_sw_profile = RESET_PROFILE_PLAIN;
        const wal_channel &cur = cur_chan();
        // Runs the plain profile directly, without the fast-switch decision and without a
        // fall-back. The receive mask is the caller's argument, not the one in g_input.
        phyrf_hds_SetContext(RESET_PROFILE_PLAIN, phyrf_reset_ChanWidthClass(&cur), cur.band_center_freq1, rx, 1);
        (void)phyrf_hds_RunSequence(phy);
    }
    (void)hcaTrxCmdRaw(0x11793, hcaPtrWord(phy), hcaPtrWord(&cur_chan()));
    return t0;
}

/* ---- home channels ---------------------------------------------------------------------- */

void phyrf_reset_SetHomeChannel(phyrf_phy_ctx *phy, const wal_channel *in, uint32_t set)
{
    if (in == nullptr)
        return;
    // Works on a copy, so narrowing the channel below does not alter the caller's record. The home
    // list then holds the adjusted centre, and a release must pass through the same adjustment to
    // find its entry.
    wal_channel c = *in;
    if (hcaBbCmdSel_reset_505(hcaPtrWord(phy), 8) != 0 && bit_in(c.phy_mode, MODES_160 | bits({30})))
        phyrf_reset_AdjustChanToMaxBw(phy, &c);
    // An entry matches when both centre and primary agree, so the same centre with another primary
    // takes a slot of its own. An index equal to PHYRF_HOME_CHANS means not found.
    uint32_t i = 0;
    while (i < PHYRF_HOME_CHANS && !(g_rs.home[i].centre == c.band_center_freq1 && g_rs.home[i].primary == c.mhz))
        i++;
    WLAN_LOG(RESET_LOG_MODULE,
             RESET_LOG_INFO,
             "SetHomeChannel: phyId %d bSet %d mhz %d freq1 %d i %d",
             phy_id_of(phy),
             set,
             c.mhz,
             c.band_center_freq1,
             i);
    if (set != 0) {
        // Setting a channel that is already listed changes nothing. A new one takes the first slot
        // with centre 0, and when none is free the request is logged and dropped.
        if (i == PHYRF_HOME_CHANS) {
            uint32_t j = 0;
            while (j < PHYRF_HOME_CHANS && g_rs.home[j].centre != 0)
                j++;
            if (j == PHYRF_HOME_CHANS) {
                WLAN_LOG(RESET_LOG_MODULE,
                         RESET_LOG_INFO,
                         "SetHomeChannel: ERROR: Should not get here, no more space for home channel... i = %d",
                         j);
            } else {
                g_rs.home[j].centre = c.band_center_freq1;
                g_rs.home[j].width_class = (uint8_t)phyrf_reset_GetWidthClass(c.phy_mode);
                g_rs.home[j].primary = c.mhz;
                // The first two slots also own the alternate-table frequencies, which the release
                // below clears again by comparing the centre.
                if (j < 2)
                    g_rs.cur_tbl_freq[j] = c.band_center_freq1;
            }
        }
    } else if (i < PHYRF_HOME_CHANS) {
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "ReleaseHomeChannel: phyId %d mhz %d freq1 %d freq2 %d index %d",
                 phy_id_of(phy),
                 c.mhz,
                 c.band_center_freq1,
                 c.band_center_freq2,
                 i);
        // The home timer, the transceiver and the temperature supervision are stopped before the
        // slot is emptied. Releasing a channel that is not in the list does none of this.
        if (g_rs.homeTimerArmed) {
            (void)cmnos_timer_disarm(&g_rs.homeTimer);
            g_rs.homeTimerArmed = 0;
        }
        (void)hcaTrxCmdSel_11200(hcaPtrWord(phy), 5);
        phyrf_mc_StopTempTimer(phy);
        g_rs.home[i] = phyrf_home_chan_ent{};
        g_rs.home[i].cal_state = 8;
        for (uint32_t k = 0; k < 2; k++) {
            if (g_rs.cur_tbl_freq[k] != c.band_center_freq1)
                continue;
            g_rs.cur_tbl_freq[k] = 0;
            WLAN_LOG(RESET_LOG_MODULE,
                     RESET_LOG_INFO,
                     "phyrf_cal_ReleaseAltTblIdx: pResetStruct->cur_tbl_freq[%d]=%d, chan->band_center_freq1=%d\n",
                     k,
                     0u,
                     c.band_center_freq1);
        }
        // If the released channel is the current one, it loses its home bit at once, so the next
        // fast-switch decision applies the scan rules to it.
        wal_channel &cur = cur_chan();
        if (cur.mhz == c.mhz && cur.band_center_freq1 == c.band_center_freq1 &&
            cur.band_center_freq2 == c.band_center_freq2)
            cur.flags &= ~PHYRF_RESET_F_HOME;
    }
    if (g_rs.debug != 0)
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "End of SetHomeChannel: [2_pri20 %d][2_center %d][1_pri20 %d][1_center %d]",
                 g_rs.home[1].primary,
                 g_rs.home[1].centre,
                 g_rs.home[0].primary,
                 g_rs.home[0].centre);
}

/* ---- reset-time routines ---------------------------------------------------------------- */

void phyrf_reset_UpdatePpet(uint32_t n, uint32_t w, phyrf_ppet_record *rec)
{
    if (rec == nullptr)
        return;
    if (n > 2) {
        WLAN_LOG(RESET_LOG_MODULE, RESET_LOG_INFO, "Invalid number of chains %d. Resetting PPET to all 0s", n);
        *rec = phyrf_ppet_record{};
        return;
    }
    // Width 0 gives one resource-unit bit, 1 gives two, 2 gives three, and any larger width gives
    // all four.
    rec->ruMask = w == 0 ? 0x1u : w == 1 ? 0x3u : w == 2 ? 0x7u : 0xFu;
    rec->numNss_m1 = n - 1u;
    for (uint32_t i = 0; i < n; i++) {
        // Keeps the top byte and rebuilds the lower 24 bits as four 6-bit fields, one per resource
        // unit. In a selected field the upper three bits are set. With width 1 the mask is 3 and
        // the low bits become 0x38 | 0xE00 = 0xE38.
        uint32_t v = rec->ppet16_8ru0_3[i] & 0xFF000000u;
        for (uint32_t j = 0; j < 4; j++)
            if (rec->ruMask & (1u << j))
                v |= 7u << (6 * j + 3);
        rec->ppet16_8ru0_3[i] = v;
        WLAN_LOG(RESET_LOG_MODULE, RESET_LOG_INFO, "ppet16_8ru0_3[%d] = 0x%x", i, v);
    }
    WLAN_LOG(RESET_LOG_MODULE,
             RESET_LOG_INFO,
             "update_ppet->numNss_m1 %d, update_ppet->ruMask 0x%x",
             rec->numNss_m1,
             rec->ruMask);
}

uint8_t phyrf_reset_GetPrimaryChanPosition(const wal_channel *c)
{
    int32_t d = (int32_t)c->mhz - (int32_t)c->band_center_freq1;
    // Numbers the sixteen 20 MHz positions from 0 upwards above the centre and from 8 to 15 below
    // it. An offset of 10 gives 0, 150 gives 7, -150 gives 8 and -10 gives 15.
    if (c->phy_mode == 29 || c->phy_mode == 30)
        return (uint8_t)((d - 10) / 20 + (d <= -10 ? 16 : 0));
    // Positions rise with frequency inside the primary's 80 MHz, and 4 is added when the other
    // half lies higher. An offset of 10 with a higher second centre gives 2 + 4 = 6. An offset
    // that is not listed counts as 0.
    if (bit_in(c->phy_mode, MODES_8080) && c->band_center_freq2 != 0) {
        const uint8_t base = d == -30 ? 0 : d == -10 ? 1 : d == 10 ? 2 : d == 30 ? 3 : 0;
        return (uint8_t)(base + (c->band_center_freq2 > c->band_center_freq1 ? 4 : 0));
    }
    // Takes 3 MHz off the offset, so that a primary above a shifted centre lands on one of the
    // cases below: 5745 against 5732 differs by 13, which becomes 10 and gives position 0.
    if (bit_in(c->phy_mode, MODES_160) && (c->flags & 0x3000u) != 0 && c->mhz > c->band_center_freq1)
        d = ((int32_t)c->mhz - 5) - ((int32_t)c->band_center_freq1 - 2);
    // Above the centre the positions count up from 0, and below it from 4 at -70 to 7 at -10. Any
    // other offset, including 0 when primary and centre are equal, gives 0.
    switch (d) {
    case 10: return 0;
    case 30: return 1;
    case 50: return 2;
    case 70: return 3;
    case -70: return 4;
    case -50: return 5;
    case -30: return 6;
    case -10: return 7;
    default: return 0;
    }
}

uint64_t phyrf_reset_RecordTrxArrayRead(const uint16_t *values, uint32_t count)
{
    // Overwrites the oldest of three entries in turn. Two values at most are kept, and a null
    // array or a count of 0 still uses up an entry, with both values 0.
    phyrf_trx_read_ent &e = g_trx_reads[g_trx_read_next];
    e.time_ms = cmnos_time_ms();
    e.value[0] = e.value[1] = 0;
    for (uint32_t i = 0; values != nullptr && i < count && i < 2; i++)
        e.value[i] = values[i];
    g_trx_read_next = (uint8_t)((g_trx_read_next + 1) % 3);
    return e.time_ms;
}

const phyrf_trx_read_ent *phyrf_reset_trx_reads(uint32_t *next)
{
    // The index handed out is the slot to be written next, which is also the oldest entry once all
    // three have been filled.
    if (next != nullptr)
        *next = g_trx_read_next;
    return g_trx_reads;
}

void phyrf_reset_SetTxChanPower(phyrf_phy_ctx *phy, uint32_t power)
{
    const uint16_t p = (uint16_t)power;
    // Values up to 127 are capped at 126, while larger 16-bit values are kept as they are: 100
    // stays 100, 127 becomes 126, 200 stays 200. The value is stored even without a PHY handle;
    // only its application below is skipped.
    g_rs.forcedTxPower = p > 127 ? p : (uint16_t)(power < 126 ? power : 126);
    if (phy == nullptr)
        return;
    const wal_channel &cur = cur_chan();
    // Home is decided here by the list of home centres and not by the channel's home bit.
    const uint32_t home = phyrf_reset_IsHomeFreq(cur.band_center_freq1) != 0 ? 1u : 0u;
    if ((g_dbg_cfg.tpcDumpArg & RESET_TPC_DUMP_LIMITS) != 0)
        WLAN_LOG(RESET_LOG_MODULE,
                 RESET_LOG_INFO,
                 "DumpTpc-3: set trasmit chan power: %d, forced: %d, max tx: %d",
                 (int32_t)phyrf_reset_MaxRegPower(),
                 (uint32_t)g_rs.forcedTxPower,
                 (uint32_t)g_rs.maxTxPower);
    phyrf_bdf_SetTransmitPower(phy, g_rs.forcedTxPower, 1, 0, RESET_TX_CHAN_POWER_FLAGS, home);
}

/* ---- 6 GHz power mode ------------------------------------------------------------------- */

namespace {

/* The channel record keeps no regulatory power byte of its own here. */
int8_t g_max_reg_power;

#define AFC_LOG(...) WLAN_LOG(RESET_LOG_MODULE, RESET_LOG_INFO, __VA_ARGS__)

}  // namespace

int8_t phyrf_reset_MaxRegPower(void) { return g_max_reg_power; }

void phyrf_reset_SetMaxRegPower(int8_t power) { g_max_reg_power = power; }

// Chooses the 6 GHz power type for the current channel by comparing three candidates: sp from the
// AFC values (type 1), lpi (type 0) and vlp (type 2). The largest wins, the regulatory domain is
// switched to its type, and half of its value becomes the maximum regulatory power.
void phyrf_reset_AfcOffchanPowerSetup(phyrf_phy_ctx *phy)
{
    const wal_channel &cur = cur_chan();
    uint64_t t0 = cmnos_time_us();
    const int16_t eirp = phyrf_afc_TpcWmiEirp(), psd = phyrf_afc_GetCenterPsd();
    g_afc_timer = (uint32_t)(cmnos_time_us() - t0);
    int16_t sp = REGDB_POWER_NONE, best = REGDB_POWER_NONE;
    // Both AFC values must be present for the sp candidate. If either is missing, sp stays at
    // REGDB_POWER_NONE and the comparison starts from lpi.
    if (eirp != PHYRF_AFC_EIRP_NONE && psd != PHYRF_AFC_PSD_NONE) {
        int16_t list[16];
        // Every 20 MHz subchannel gets the same power. The list has room for 16 of them, which is
        // a channel of 320 MHz.
        const uint32_t n = phyrf_GetNum20MhzSubchans(cur.phy_mode);
        for (uint32_t i = 0; i < n; i++)
            list[i] = eirp;
        sp = Compute6GRegpwr(list, n, 0, (uint8_t)eirp, &cur);
        best = sp > REGDB_POWER_NONE ? sp : (int16_t)REGDB_POWER_NONE;
        AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: sp_max_reg_power %d", sp);
        AFC_LOG(
            "AFC_offchan HALPHY_RESET_SETUP Channel found in AFC database psd %d eirp %d final reg power %d %d time "
            "in us = %d",
            (int8_t)psd,
            eirp,
            best,
            g_phyrf_power_type6G,
            g_afc_timer);
    }
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: sp_max_reg_power %d", sp);
    t0 = cmnos_time_us();
    const int16_t lpi = phyrf_regulatory_Get6GRegPower(&cur, 0);
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: lpi_max_reg_power %d", lpi);
    if (lpi != REGDB_POWER_NONE)
        best = sp > lpi ? sp : lpi;
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: max_reg_power %d", best);
    const int16_t vlp = phyrf_regulatory_Get6GRegPower(&cur, 2);
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: VPI_max_reg_power %d", vlp);
    if (vlp != REGDB_POWER_NONE && vlp >= best)
        best = vlp;
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: max_reg_power %d", best);
    bool typed = false;
    if (sp == REGDB_POWER_NONE) {
        // The regulatory sp value stands in for the AFC one only when sp is the sole enabled type.
        // With lpi or vlp also enabled, sp stays out of the comparison.
        if (g_sp_enabled && !g_lpi_enabled && !g_vlp_enabled) {
            sp = phyrf_regulatory_Get6GRegPower(&cur, 1);
            AFC_LOG(" When sp is the only power mode and AFC payload/channel not available");
            AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: sp_max_reg_power %d", sp);
            best = sp;
        }
        if (lpi == REGDB_POWER_NONE && vlp == REGDB_POWER_NONE && sp == REGDB_POWER_NONE && best == REGDB_POWER_NONE) {
            // With no candidate left, the type follows the enable flags in the order lpi, vlp, sp,
            // and stays as it was if none is set. typed then skips the comparison below, where
            // best and sp are both REGDB_POWER_NONE and would select type 1.
            g_phyrf_power_type6G = g_lpi_enabled == 1   ? 0
                                   : g_vlp_enabled == 1 ? 2
                                   : g_sp_enabled == 1  ? 1
                                                        : g_phyrf_power_type6G;
            AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: No Powers available. So default power mode %d is set",
                    g_phyrf_power_type6G);
            typed = true;
        }
    }
    if (!typed) {
        // The order settles ties: with sp 30, lpi 24 and vlp 30, best is 30 and type 1 is chosen,
        // because sp is compared first.
        if (best == sp)
            g_phyrf_power_type6G = 1;
        else if (best == lpi)
            g_phyrf_power_type6G = 0;
        else if (best == vlp)
            g_phyrf_power_type6G = 2;
    }
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: best power mode %d", g_phyrf_power_type6G);
    (void)phyrf_reset_LpiChainLimit(phy);
    // t0 was restarted before the regulatory look-ups, so this span covers them together with the
    // logging and the choice in between, while g_afc_timer covers just the two AFC reads.
    g_regdb_timer = (uint32_t)(cmnos_time_us() - t0);
    g_total_timer = g_afc_timer + g_regdb_timer;
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: g_afc_timer %d,g_regdb_timer %d,g_total_timer %d",
            g_afc_timer,
            g_regdb_timer,
            g_total_timer);
    phyrf_regulatory_Set6GDomainCtl(g_phyrf_power_type6G);
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP:g_prev_Home_phyrf_power_type6G %d g_phyrf_power_type6G %d "
            "max_reg_power%d curChan %d",
            g_prev_Home_phyrf_power_type6G,
            g_phyrf_power_type6G,
            best,
            cur.band_center_freq1);
    // The integer division cuts off the half, so 61 gives 30.
    g_max_reg_power = (int8_t)(best / 2);
}

void phyrf_reset_AfcScanChannelChange(phyrf_phy_ctx *phy)
{
    if (cur_chan().mhz <= 5920)
        return;
    const phyrf_cs_state *cs = phyrf_cs_state_get();
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: Cache HomeChan Pwr: preSwProfile=%d, curSwProfile=%d\n",
            cs->pre_sw_profile,
            cs->cur_sw_profile);
    // Only a move from one of the first profiles to one of the second saves the home power type.
    // Going from scan to scan keeps what was saved earlier, so the type a scan channel chose does
    // not replace the home one.
    if (bit_in(cs->pre_sw_profile, bits({3, 4, 5, 6, 27, 44, 45, 46, 47, 49, 50})) &&
        bit_in(cs->cur_sw_profile, bits({7, 8, 9, 10, 48, 51}))) {
        // The type goes into the high byte and the low byte is set to 1, so a saved type 0 still
        // gives a non-zero word. Type 2 is stored as 0x0201. This must happen before
        // phyrf_reset_AfcOffchanPowerSetup overwrites the type.
        g_prev_Home_phyrf_power_type6G = (uint16_t)((g_phyrf_power_type6G << 8) | 1u);
        AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: HOME TO SCAN \n");
    } else {
        AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: SCAN-SCAN: ACS SCAN/STA before associating!\n");
    }
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: SCAN Channel change\n");
    phyrf_reset_AfcOffchanPowerSetup(phy);
}

// Brings back the power type saved when the scan began. The current channel must already be the
// home channel, since it is the one tested; below 6 GHz nothing is restored and the saved word is
// kept.
void phyrf_reset_AfcScanToHome(void)
{
    if (cur_chan().mhz <= 5920 || g_prev_Home_phyrf_power_type6G == 0)
        return;
    g_phyrf_power_type6G = (uint8_t)(g_prev_Home_phyrf_power_type6G >> 8);
    // Clearing the word makes a second call do nothing until the next move from home to scan saves
    // a type again.
    g_prev_Home_phyrf_power_type6G = 0;
    phyrf_regulatory_Set6GDomainCtl(g_phyrf_power_type6G);
    AFC_LOG("AFC_offchan HALPHY_RESET_SETUP: SCAN TO HOME, g_prev_Home_phyrf_power_type6G = %d",
            g_prev_Home_phyrf_power_type6G);
    (void)phyrf_afc_RestoreHomePower(phyrf_GetPhyCtx(0));
}
