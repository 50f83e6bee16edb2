/*
 * The full-point transmit power calibration (see ftm_tpc_cal.h).
 */
#include "ftm/ftm_tpc_cal.h"

#include <cmath>
#include <cstring>

#include "ftm/ftm_frame.h"
#include "ftm/ftm_tlv2_rsp.h"
#include "ftm/ftm_tlv2_vocab.h"
#include "ftm/ftm_tpc_gen.h"
#include "ftm/ftm_tpc_onepoint.h"
#include "ftm/tcmd.h"
#include "ftm/tcmd_tx.h"
#include "phy/phyrf_bdf_tpc.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_rxcal.h"
#include "phy/phyrf_tpccal.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev_phy.h"

// Steps the transmitter through the bands, channels, chains and gain points, takes the host's
// power measurement of a point at a time and generates the calibration tables from the results.
// tpcCALScheme() resets the store, reads the configuration and requests the first measurement.
// tpcCal_measPower() stores and checks an answer, then advance() has band_loop() choose the next
// position and set_up_point() transmit it, so the sweep is driven by the host's answers. At the
// end generate() runs through tpcCal_afterTxStop. The commands share g_loop, g_tx, g_cur and g_fl.
// A scheme other than 0 goes to the one-point calibration instead.
#define FTM_LOG_MODULE 6u
#define FTM_LOG_INFO 1u

namespace {

using ftm_vocab::field_get;
using ftm_vocab::field_put;

/* Entry and exit points of the command timing record. */
#define TPC_EXIT_FPC 1u
#define TPC_EXIT_OPC 2u
/* The request copy's bytes. */
#define TPC_REQ_BYTES 12u
/* Loop actions. */
#define TPC_NEXT_POINT 0u
#define TPC_NEXT_CHAIN 1u
#define TPC_NEXT_CHAN 2u
#define TPC_NEXT_BAND 3u
/* Attempt limits of a sweep. */
#define TPC_MAX_ATTEMPTS 50u
#define TPC_MAX_INVALID_PER_CHAN 100u
#define TPC_MAX_ATTEMPTS_AT_RESULT 5u
// Marks retryPt as empty. retryPt is a byte that otherwise holds a point index, so point indices
// have to stay below 255.
#define TPC_NO_RETRY 0xFFu
/* Measurement checks. */
#define TPC_POOR_PWR (-401)
#define TPC_WIN_START 40
#define TPC_WIN_END 160
#define TPC_WIN_START_RELAX (-80)
#define TPC_WIN_DROP 8
#define TPC_SLOPE_PDADC_LO 20u
#define TPC_SLOPE_PDADC_HI 199u
#define TPC_IDENTICAL_OK_ABOVE 119
#define TPC_SLOPE_IDENTICAL 100
#define TPC_THERM_PWR_MIN 80
#define TPC_PDADC_ZERO_LIMIT_DEFAULT 64u
#define TPC_PDADC_MODE_NONE 1u
#define TPC_PS_ENABLED 1u
/* Transmission. */
#define TPC_TX_SETTLE_US 2000
#define TPC_TX_MODE_ON 4u
#define TPC_TX_WLAN_MODE 0u
/* The point's gain index, DAC gain and PA configuration, not a power. */
#define TPC_TX_TPCM_GAIN 4u
/* Response 2's frequency bins. */
#define TPC_BIN_2G_BASE 2300
#define TPC_BIN_5G_BASE 4800
#define TPC_BIN_5G_STEP 5
#define TPC_RSP_TX_KIND 2u
#define TPC_FREQ_END8 0xFFu
#define TPC_FREQ_END16 0xFFFFu
#define TPC_CHAIN_MASK_MAX 3u
#define TPC_FBIN_2G 1u
#define TPC_GTX_FLAG_2G 1u
#define TPC_GTX_FLAG_5G 0u
#define TPC_GLUT_ENTRIES_MAX (2u * TPC_CAL_GLUT_ENTRIES)

// The sweep's store, indexed by band and then by channel position, not by frequency. tpc_start()
// zeroes these tables together, and the readers below rely on that: a source that returns null
// leaves its fields at zero.
tpcCfgRec g_cfg[TPC_CAL_BANDS];
tpcCalResultRec g_res[TPC_CAL_BANDS][TPC_CAL_CHANS];
tpcOpcResult g_opc[TPC_CAL_BANDS][TPC_OPC_CHANS];
tpcCalLoop g_loop;
// Either null or the address of g_loop. Non-null means that a point has been set up and its
// measurement is awaited; tpcCal_measPower() ignores an answer to the sweep while it is null.
tpcCalLoop *g_cur;
tpcCalTxParms g_tx;
tpcCalFlags g_fl;
uint8_t g_req[TPC_REQ_BYTES];
// Set when the PHY's current transmit mask differs from the union of the chain masks. It changes
// both the mask reported to the host and the element of the host's power array that is read.
uint8_t g_chainMaskTrans;
// Tells advance() why band_loop() returned null: 1 after too many failures, 0 at the regular end
// of the sweep.
uint8_t g_gaveUp;
uint8_t g_ppVariant;

phyrf_phy_ctx *phy_handle(void) { return (phyrf_phy_ctx *)tcmdCtx.phys[0].phy_handle; }
wal_pdev *pdev0(void) { return tcmdCtx.phys[0].pdev; }

uint32_t popcount64(uint64_t v)
{
    // Clearing the lowest set bit on each pass makes the loop run once per set bit: 0b1011 goes to
    // 0b1010, 0b1000 and 0, so the result is 3.
    uint32_t n = 0;
    for (; v != 0; v &= v - 1)
        n++;
    return n;
}

bool is_gtx_band(uint32_t band)
{
    // Depends on the two flags that tpcCALScheme() reads before the sweep starts, and gives false
    // for the 6 GHz band whatever they hold.
    return (band == TPC_CAL_BAND_2G && g_fl.greenTx2G != 0) || (band == TPC_CAL_BAND_5G && g_fl.greenTx5G != 0);
}

/* A band's channel list, ended at the first 0xFF or 0xFFFF and cut at the
 * band's capacity. */
void read_chans(phyrf_phy_ctx *phy, uint32_t b, tpcCfgRec &c)
{
    // Unused slots stay at 0xFFFF. fill_gen_input() copies the whole array, so the generation can
    // tell an unused channel from a real frequency.
    for (uint16_t &f : c.chanFreq)
        f = TPC_FREQ_END16;
    uint32_t n = 0, isFbin = 0;
    const void *list = phyrf_tpc_GetCalChans(phy, b, &n, &isFbin);
    // A null list leaves numChan at 0, which makes band_usable() pass over the band.
    if (list == nullptr)
        return;
    if (isFbin != 0)
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "TPC: isFbin is TRUE");
    // The 2 GHz band has its own, separate limit; both limits keep i inside chanFreq.
    const uint32_t cap = b == TPC_CAL_BAND_2G ? TPC_CAL_CHANS_2G : TPC_CAL_CHANS;
    for (uint32_t i = 0; i < n && i < cap; i++) {
        uint32_t v;
        if (isFbin != 0) {
            v = static_cast<const uint8_t *>(list)[i];
            if (v == TPC_FREQ_END8)
                break;
            v = phyrf_bdf_Fbin2Freq(v, b == TPC_CAL_BAND_2G ? TPC_FBIN_2G : 0u);
        } else {
            v = static_cast<const uint16_t *>(list)[i];
            // A list of 16-bit frequencies can end with either marker, so 255 is never taken for a
            // frequency here.
            if (v == TPC_FREQ_END8 || v == TPC_FREQ_END16)
                break;
        }
        c.chanFreq[i] = (uint16_t)v;
        // The count grows with the entries stored: a list that starts with an end marker leaves it
        // at 0, and one whose fourth entry is the marker leaves 3.
        c.numChan = (uint8_t)(i + 1);
        if (b == TPC_CAL_BAND_6G)
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal chan::6g %d", v);
    }
}

void read_points(phyrf_phy_ctx *phy, uint32_t b, tpcCfgRec &c)
{
    const phyrf_tpc_points *p = phyrf_tpc_GetCalPoints(phy, b);
    // A missing record and a record of zero points are treated alike: both get the default number
    // of points. Without a record the gain and target tables stay zero.
    const uint32_t n = p != nullptr ? p->num : 0u;
    /* The points are bounded by the tables that hold them. */
    c.numCalPt = (uint8_t)(n == 0 ? TPC_CAL_POINTS_DEFAULT : n < TPC_CAL_POINTS ? n : TPC_CAL_POINTS);
    if (p != nullptr) {
        // The tables are copied at full size whatever numCalPt is; the sweep limits itself by
        // numCalPt.
        memcpy(c.gainIdx, p->gainIdx, sizeof c.gainIdx);
        memcpy(c.dacGain, p->dacGain, sizeof c.dacGain);
        memcpy(c.paCfg, p->paCfg, sizeof c.paCfg);
        memcpy(c.glutTgtPwr, p->glutTgtPwr, sizeof c.glutTgtPwr);
        memcpy(c.plutPdadcTgt, p->plutPdadcTgt, sizeof c.plutPdadcTgt);
        // Kept apart because the first target power serves as the reference for the relaxed power
        // window and for ending a chain early.
        c.glut0TgtPwr = p->glutTgtPwr[0];
    }
    const phyrf_tpc_pwr_est *e = phyrf_tpc_GetPwrEst(phy, b);
    if (e != nullptr) {
        // May be smaller than numCalPt. set_up_point() then reuses the last estimate, and zero
        // estimates make the request carry a power of 0.
        c.numPwrEst = (uint8_t)(e->num < TPC_CAL_POINTS ? e->num : TPC_CAL_POINTS);
        memcpy(c.pwrEst, e->pwr, sizeof c.pwrEst);
    }
}

void read_gtx(uint32_t b, tpcCfgRec &c)
{
    const uint32_t flag = b == TPC_CAL_BAND_2G ? TPC_GTX_FLAG_2G : TPC_GTX_FLAG_5G;
    // Lets the loop below fill the four separately named fields by group number.
    uint8_t *ends[TPC_CAL_GAIN_GRPS] = {&c.IdxGainEndGrp1, &c.IdxGainEndGrp2, &c.IdxGainEndGrp3, &c.IdxGainEndGrp4};
    uint32_t end = 0;
    for (uint32_t g = 0; g < TPC_CAL_GAIN_GRPS; g++) {
        // A group's gain mask is 64 bits wide and read in two halves: with four groups, group 1 is
        // halves 1 and 5, group 2 is halves 2 and 6.
        const uint64_t lo = phyrf_tpc_GtxGainGrpHalf(flag, g + 1);
        const uint64_t hi = phyrf_tpc_GtxGainGrpHalf(flag, g + 1 + TPC_CAL_GAIN_GRPS);
        // The ends are running totals, so an end is also the index of the next group's first
        // point. Groups of 10 and 6 gains give ends 10 and 16, and point 10 opens the second
        // group. tpcCal_measPower() depends on this when it excuses group boundaries.
        end += popcount64(lo | hi << 32);
        *ends[g] = (uint8_t)(end < TPC_CAL_POINTS ? end : TPC_CAL_POINTS);
        // The mask is unpacked into a list of its set bit numbers: 0b1011 becomes {0, 1, 3} with a
        // count of 3. fill_gen_input() packs the list into a mask again.
        const uint16_t m = phyrf_tpc_GtxGlutGrp(flag, g + 1);
        uint8_t n = 0;
        for (uint32_t i = 0; i < TPC_CAL_GLUT_MAP_BITS; i++)
            if ((m >> i & 1u) != 0)
                c.glutMap[g][n++] = (uint8_t)i;
        c.Max_Glut_Map[g] = n;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             " 5G IdxGainEndGrp1:%d IdxGainEndGrp2:%d IdxGainEndGrp3:%d IdxGainEndGrp4:%d\n",
             c.IdxGainEndGrp1,
             c.IdxGainEndGrp2,
             c.IdxGainEndGrp3,
             c.IdxGainEndGrp4);
    if (const int16_t *ext = phyrf_tpc_GtxExtTgt(flag))
        memcpy(c.extTgtPwr, ext, sizeof c.extTgtPwr);
    // The entry count is cut at twice TPC_CAL_GLUT_ENTRIES, the size assumed for the ordinary and
    // extended targets together.
    const uint32_t n = phyrf_bdf_GetGlutInfo(flag);
    c.numGlutEntries = (uint8_t)(n < TPC_GLUT_ENTRIES_MAX ? n : TPC_GLUT_ENTRIES_MAX);
}

/* The full-point channel of band closest to f: a strictly smaller
 * distance replaces the best, so the first of equal distances wins. */
uint32_t find_closest(tpcCfgRec &c, uint32_t f, uint32_t *dist)
{
    // A band without channels returns index 0 with the distance 65535. The loop has then not
    // touched that record, so its minChanDiff is still 0 and map_opc_chans() skips the channel as
    // too far away.
    uint32_t best = 0, d = TPC_FREQ_END16;
    for (uint32_t i = 0; i < c.numChan; i++) {
        tpcCalChanRec &r = c.chan[i];
        // A fresh record holds 0, which would look like an exact match and refuse any other
        // channel. The mapped flag tells the two apart: an unmapped record is raised to 0xFFFF,
        // while a mapped one with distance 0 keeps it.
        if (r.minChanDiff == 0 && r.mapped == 0)
            r.minChanDiff = TPC_FREQ_END16;
        const uint32_t x = f > c.chanFreq[i] ? f - c.chanFreq[i] : c.chanFreq[i] - f;
        if (x < d) {
            d = x;
            best = i;
        }
    }
    *dist = d;
    return best;
}

void log_opc_skip(uint32_t band, uint32_t j, uint32_t f)
{
    if (band == TPC_CAL_BAND_2G)
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal::2G FPC to OPC chan mapping. OPC channel skipped: opcChan[%u] %u",
                 j,
                 f);
    else if (band == TPC_CAL_BAND_5G)
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal::5G FPC to OPC chan mapping. OPC channel skipped: opcChan[%u] %u",
                 j,
                 f);
    else
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal::6G FPC to OPC chan mapping. OPC channel skipped: opcChan[%u] %u",
                 j,
                 f);
}

void log_opc_map(uint32_t band, uint32_t j, uint32_t f, uint32_t i, uint32_t fi, uint32_t d)
{
    if (band == TPC_CAL_BAND_2G)
        WLAN_LOG(
            FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::2G opcChan[%u] %u, tpcChan[%u] %u ,minChanDiff %u", j, f, i, fi, d);
    else if (band == TPC_CAL_BAND_5G)
        WLAN_LOG(
            FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::5G opcChan[%u] %u, tpcChan[%u] %u, minChanDiff %u", j, f, i, fi, d);
    else
        WLAN_LOG(
            FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::6G opcChan[%u] %u, tpcChan[%u] %u,minChanDiff %u", j, f, i, fi, d);
}

/* Maps each one-point channel onto the closest full-point channel of its
 * band; an equal distance replaces the earlier one-point channel. */
void map_opc_chans(phyrf_phy_ctx *phy)
{
    phyrf_opc_chans l;
    // Fills the three lists, which run up to an end marker or to their fixed capacity.
    phyrf_bdf_GetOpcChans(phy, l.g2, l.g5, l.g6);
    struct band_list {
        uint32_t band;
        const uint16_t *f;
        uint32_t n;
    };
    const band_list lists[] = {
        {TPC_CAL_BAND_2G, l.g2, PHYRF_OPC_CHANS_2G},
        {TPC_CAL_BAND_5G, l.g5, PHYRF_OPC_CHANS},
        {TPC_CAL_BAND_6G, l.g6, PHYRF_OPC_CHANS},
    };
    for (const band_list &bl : lists) {
        tpcCfgRec &c = g_cfg[bl.band];
        for (uint32_t j = 0; j < bl.n; j++) {
            const uint32_t f = bl.f[j];
            if (f == TPC_FREQ_END8 || f == TPC_FREQ_END16)
                break;
            uint32_t d = 0;
            const uint32_t i = find_closest(c, f, &d);
            tpcCalChanRec &r = c.chan[i];
            // Suppose full-point channel 2437 already holds one-point channel 2442, at distance 5.
            // A later 2447 is 10 away and is skipped, while a later 2432 is also 5 away and takes
            // the record over.
            if (d > r.minChanDiff) {
                log_opc_skip(bl.band, j, f);
                continue;
            }
            r.opcChanIdx = (uint8_t)j;
            r.fpcFreq = c.chanFreq[i];
            r.opcFreq = (uint16_t)f;
            r.minChanDiff = (uint16_t)d;
            // Has to be set along with the distance, or an exact match with distance 0 would be
            // reset to 0xFFFF by the next search. It also makes tpcCal_measPower() collect thermal
            // values for this channel.
            r.mapped = 1;
            log_opc_map(bl.band, j, f, i, c.chanFreq[i], d);
        }
    }
}

void read_cfg(phyrf_phy_ctx *phy)
{
    for (uint32_t b = 0; b < TPC_CAL_BANDS; b++) {
        tpcCfgRec &c = g_cfg[b];
        c.band = (uint8_t)b;
        c.mode = 2;
        read_chans(phy, b, c);
        read_points(phy, b, c);
        // Also raises g_chainMaskTrans where the masks differ, so tpc_start() must clear that flag
        // before it calls this function and not after.
        tpcCal_readChainMasks(b, c.chainMask, &c.numChain);
        c.PsatRelaxValue1by8DB = phyrf_bdf_TrxCmd1160E_k1(phy, b);
        uint8_t mode = 0;
        uint16_t sw = 0, sel = 0;
        phyrf_tpc_GetPowerSave(phy, b, &mode, &sw, &sel);
        c.psMode = mode;
        c.gainIdxSwitch = (int8_t)sw;
        c.gainIdxSel = sel;
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal:: PowerSave:: Mode %d gainIdxSwitch %d gainIdxSel %d",
                 mode,
                 c.gainIdxSwitch,
                 sel);
        if (b != TPC_CAL_BAND_6G && is_gtx_band(b))
            read_gtx(b, c);
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "chk1 Max_TX_CAL_Gain_ID_5G:%d Max_TX_CAL_Gain_ID_2G %d Max_TX_CAL_Gain_ID_6G %d",
             g_cfg[0].numCalPt,
             g_cfg[1].numCalPt,
             g_cfg[2].numCalPt);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "greenTxGainIndGrpFlag2G:%x, greenTxGainIndGrpFlag5G:%d \n",
             g_fl.greenTx2G,
             g_fl.greenTx5G);
    // Runs after the loop because the mapping searches the channel lists of all three bands.
    map_opc_chans(phy);
}

// The range test comes first, so a band number past the end gives false instead of reading beyond
// g_cfg. A band needs at least one channel and one chain to be swept.
bool band_usable(uint32_t b) { return b < TPC_CAL_BANDS && g_cfg[b].numChan != 0 && g_cfg[b].numChain != 0; }

uint8_t first_chain(uint32_t b)
{
    // With all chains requested, one pass measures them together. Starting at the last index makes
    // the next chainIdx++ reach numChain, so the sweep moves straight on to the next channel: with
    // two chains it starts at 1 and ends at 2. Otherwise the chains are swept one by one from 0.
    return g_fl.userChainMask == TPC_CAL_ALL_CHAINS && g_cfg[b].numChain != 0 ? (uint8_t)(g_cfg[b].numChain - 1) : 0u;
}

/* The next loop position, or null when the sweep ends or gives up. */
tpcCalLoop *band_loop(void)
{
    tpcCalLoop &l = g_loop;
    g_fl.nextAction = TPC_NEXT_POINT;
    // The first call only prepares the position. idxCalPt starts at -1 because the common
    // increment further down brings it to 0, and the action is a new band so that the first point
    // also records the temperature.
    if (g_fl.started == 0) {
        g_fl.started = 1;
        l.idxCalPt = -1;
        g_fl.nextAction = TPC_NEXT_BAND;
        l.invalidPwrCountPerChan = 0;
        l.endOfChain = 0;
        l.calFail = 0;
        l.CalAttempts = 0;
        l.retryPt = TPC_NO_RETRY;
    } else if (l.calFail != 0) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal::CalFail:getNextLoop fail curLoop->idxCalPt %u, Chain %u, Gain %u",
                 l.idxCalPt,
                 l.chainIdx,
                 g_tx.gainIdx);
        // A failure steps back one point, because the check compares neighbours and either of the
        // two may be the bad one. If point 5 fails, retryPt becomes 5 and point 4 is measured
        // again, then 5. Point 0 has no predecessor and is simply repeated.
        if (l.idxCalPt > 0) {
            l.retryPt = (uint8_t)l.idxCalPt;
            l.idxCalPt--;
        }
        l.CalAttempts++;
        l.invalidPwrCountPerChan++;
        if (l.CalAttempts > TPC_MAX_ATTEMPTS || l.invalidPwrCountPerChan > TPC_MAX_INVALID_PER_CHAN) {
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "tpccal::CalFail: CalAttempts(%u)/invalidPwrCountPerChan(%u) Exceeded limit\n",
                     l.CalAttempts,
                     l.invalidPwrCountPerChan);
            // Must be set before returning null, or advance() would take this for the end of the
            // sweep and generate tables.
            g_gaveUp = 1;
            return nullptr;
        }
        return &l;
    } else if (l.retryPt != TPC_NO_RETRY && (int32_t)l.retryPt <= l.idxCalPt) {
        l.retryPt = TPC_NO_RETRY;
        l.CalAttempts = 0;
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "bef, band %d ch %d numCh %d chain %d gain %d\n",
             l.band,
             l.chanIdx,
             band_usable(l.band) ? g_cfg[l.band].numChan : 0,
             l.chainIdx,
             l.idxCalPt);
    // Reached when the current band has no channels or chains, as at the start of a sweep whose
    // first band is empty. The search moves to the next usable band and leaves idxCalPt alone, so
    // the increment below still yields point 0.
    if (!band_usable(l.band)) {
        uint32_t b = l.band;
        while (b < TPC_CAL_BANDS && !band_usable(b))
            b++;
        if (b >= TPC_CAL_BANDS) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "end loop0\n");
            g_fl.started = 0;
            return nullptr;
        }
        l.band = (uint8_t)b;
        l.chanIdx = 0;
        l.chainIdx = first_chain(b);
        g_fl.nextAction = TPC_NEXT_BAND;
    }
    const tpcCfgRec &c = g_cfg[l.band];
    l.idxCalPt++;
    // endOfChain is set by tpcCal_measPower() when the target power is reached; it drops the
    // chain's remaining points as if the last one had been measured.
    if (l.idxCalPt < (int32_t)c.numCalPt && l.endOfChain == 0) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "inc calPt %d ch %d chn %d, numGain %d\n",
                 l.idxCalPt,
                 l.chanIdx,
                 l.chainIdx,
                 c.numCalPt);
        return &l;
    }
    // The three exits below (next chain, channel or band) all start at point 0, where prog_tx()
    // issues a complete transmit command rather than a gain change.
    l.idxCalPt = 0;
    l.endOfChain = 0;
    l.chainIdx++;
    if (l.chainIdx < c.numChain) {
        g_fl.nextAction = TPC_NEXT_CHAIN;
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "inc chain AI %d %d\n", l.chainIdx, g_fl.nextAction);
        return &l;
    }
    // The failure count covers one channel with all its chains, so it restarts here and not at a
    // change of chain.
    l.invalidPwrCountPerChan = 0;
    l.chanIdx++;
    l.chainIdx = first_chain(l.band);
    if (l.chanIdx < c.numChan) {
        g_fl.nextAction = TPC_NEXT_CHAN;
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "inc ch AI %d %d\n", l.chanIdx, g_fl.nextAction);
        return &l;
    }
    l.chanIdx = 0;
    // Skips bands that have nothing to sweep. Clearing started at the end makes a later call begin
    // a new sweep.
    for (;;) {
        l.band++;
        if (l.band >= TPC_CAL_BANDS) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "end loop\n");
            g_fl.started = 0;
            return nullptr;
        }
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "BAND loop curLoop->numBand %d numChan %d numChain %d",
                 l.band,
                 g_cfg[l.band].numChan,
                 g_cfg[l.band].numChain);
        if (band_usable(l.band))
            break;
    }
    l.chainIdx = first_chain(l.band);
    g_fl.nextAction = TPC_NEXT_BAND;
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "inc band AI %d %d\n", l.band, g_fl.nextAction);
    return &l;
}

void prog_tx(bool stop)
{
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "freq %d gIdx %d dacGain %d paCfg %d chMask %d\n",
             g_tx.freq,
             g_tx.gainIdx,
             g_tx.dacGain,
             g_tx.paCfg,
             g_tx.chainMask);
    /* A later point re-gains the running transmission; a stopped one is
     * started again, whatever the point. */
    if (!stop && g_loop.idxCalPt != 0 && tcmd_state[0].tcmdTxGo != 0) {
        phyrf_tpc_TxGain(phy_handle(),
                         g_tx.band == TPC_CAL_BAND_2G ? 1u : 0u,
                         g_tx.chainMask,
                         g_tx.gainIdx,
                         g_tx.dacGain,
                         g_tx.paCfg);
        return;
    }
    TCMD_CONT_TX r{};
    r.mode = stop ? TCMD_CONT_TX_OFF : TPC_TX_MODE_ON;
    r.freq = g_tx.freq;
    r.freq2 = g_tx.freq;
    r.wlanMode = TPC_TX_WLAN_MODE;
    r.chainMask = g_tx.chainMask;
    r.tpcm = TPC_TX_TPCM_GAIN;
    r.gainIdx = g_tx.gainIdx;
    // Widening through int16_t keeps the sign in the 16-bit field: a gain of -4 is sent as 0xFFFC,
    // not 0x00FC.
    r.dacGain = (uint16_t)(int16_t)g_tx.dacGain;
    r.paCfg = g_tx.paCfg;
    tcmd_cont_tx_cmd(&tcmdCtx.phys[0], &r);
}

uint16_t reported_mask(void)
{
    // The host is told all chains, the single bit of the transmitting chain when the masks differ
    // from the PHY's, or else the configured mask of the loop's chain.
    const tpcCfgRec &c = g_cfg[g_tx.band];
    if (g_fl.userChainMask == TPC_CAL_ALL_CHAINS)
        return tpcCal_GetChainMask(c.numChain);
    if (g_chainMaskTrans != 0)
        return (uint16_t)(1u << g_tx.chain);
    return c.chainMask[g_loop.chainIdx < TPC_CAL_CHAINS ? g_loop.chainIdx : 0];
}

// Runs either directly from set_up_point() or, when the transmission had to stop first, through
// tpcCal_afterTxStop. It therefore takes everything it needs from g_tx and g_loop. It ends with
// the request to the host; the sweep continues when the answer arrives.
void start_tx(void)
{
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "tpccal::Starting tx for Chan %u, Chain %u, Gain %u",
             g_tx.freq,
             g_tx.chain,
             g_tx.gainIdx);
    tpcCfgRec &c = g_cfg[g_tx.band];
    // Moves the switch to the first gain index actually swept at or above it. With a configured
    // switch of 10 and swept gains 8 and 12, it becomes 12. The power checks excuse the switch
    // point by an equality test, which a value between two points would never meet. The flag lets
    // this happen once per calibration.
    if (c.psMode == TPC_PS_ENABLED && (int32_t)c.gainIdxSwitch <= (int32_t)g_tx.gainIdx && g_fl.psSwitchLogged == 0) {
        c.gainIdxSwitch = (int8_t)g_tx.gainIdx;
        g_fl.psSwitchLogged = 1;
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal:: PowerSave:: Gainindex Switch %d", c.gainIdxSwitch);
    }
    // The waits on both sides let the transmitter settle before its gain is changed and before the
    // host is asked to measure.
    cmnos_delay_us(TPC_TX_SETTLE_US);
    prog_tx(false);
    cmnos_delay_us(TPC_TX_SETTLE_US);
    const uint16_t mask = reported_mask();
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "gain %d pwr %d numChain %d numCalpt %d\n",
             g_tx.gainIdx,
             g_tx.pwrEst,
             c.numChain,
             c.numCalPt);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "tpccal::Sending to host to look for measurements inChan2G %u, Chan5G %u, ChainMask(User) %u, Gain %u, "
             "nextLoop->idxChain %u chainMaskTransApplied %u",
             g_tx.band == TPC_CAL_BAND_2G ? g_tx.freq : 0u,
             g_tx.band == TPC_CAL_BAND_2G ? 0u : g_tx.freq,
             g_fl.userChainMask,
             g_tx.gainIdx,
             g_loop.chainIdx,
             g_chainMaskTrans);
    tpcCal_sendMeasReq(g_tx.band, g_tx.freq, mask, g_tx.gainIdx, g_tx.dacGain, g_tx.pwrEst);
}

/* Sets up the loop's point and starts (or restarts) its transmission. */
void set_up_point(void)
{
    const tpcCalLoop &l = g_loop;
    tpcCfgRec &c = g_cfg[l.band];
    g_tx.band = l.band;
    g_tx.freq = c.chanFreq[l.chanIdx];
    // All chains transmit together under a common mask, and g_tx.chain becomes the mask's highest
    // chain: 1 for mask 3. Otherwise the mask is that of the loop's chain alone.
    if (g_fl.userChainMask == TPC_CAL_ALL_CHAINS) {
        const uint16_t mask = tpcCal_GetChainMask(c.numChain);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpcCal:: Requested chainMask 0x%x ", mask);
        phyrf_reset_BbResetCmd54E_k3(phy_handle(), &mask, &mask);
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpcCal:: Translated chainMask 0x%x ", mask);
        g_tx.chainMask = mask;
        g_tx.chain = (uint8_t)tpcCal_GetChainIdx(mask);
    } else {
        const uint16_t mask = c.chainMask[l.chainIdx < TPC_CAL_CHAINS ? l.chainIdx : 0];
        g_tx.chain = (uint8_t)tpcCal_GetChainIdx(mask);
        g_tx.chainMask = mask;
    }
    const uint32_t p = (uint32_t)l.idxCalPt;
    // Points with a power estimate of their own are started from a stopped transmitter; later ones
    // skip the stop. With 3 estimates, points 0 to 2 may stop first, while point 3 onwards
    // re-gains the running transmission and sends the third estimate.
    if (p >= c.numPwrEst)
        g_fl.stopBeforeStart = 0;
    g_tx.gainIdx = c.gainIdx[p];
    g_tx.dacGain = c.dacGain[p];
    g_tx.paCfg = c.paCfg[p];
    /* Without power estimates the request carries none. */
    g_tx.pwrEst = c.numPwrEst == 0 ? (int16_t)0 : c.pwrEst[p < c.numPwrEst ? p : c.numPwrEst - 1u];
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "pwr est %d band %d numEst %d, idx %d", g_tx.pwrEst, l.band, c.numPwrEst, p);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "sG %d %d %d %d %d ",
             g_tx.freq,
             g_tx.chainMask,
             g_tx.gainIdx,
             g_tx.dacGain,
             g_tx.paCfg);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "%d\n", g_tx.pwrEst);
    if (g_fl.stopBeforeStart != 0) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal::Stopping tx before starting for Chan %u, Chain %u, Gain %u",
                 g_tx.freq,
                 g_tx.chain,
                 g_tx.gainIdx);
        // The continuation is stored before the stop is requested, so that it is in place whenever
        // the stop completes. Nothing may follow the stop here, since start_tx() carries on with
        // this point.
        tpcCal_afterTxStop = start_tx;
        prog_tx(true);
        return;
    }
    start_tx();
}

/* The generation's input: the configuration and measurements of the
 * sweep's store. */
tpc_gen_input g_genIn;

void fill_gen_input(tpc_gen_input &in)
{
    in = tpc_gen_input{};
    for (uint32_t b = 0; b < TPC_CAL_BANDS; b++) {
        const tpcCfgRec &c = g_cfg[b];
        tpc_gen_band_cfg &o = in.cfg[b];
        o.numChan = c.numChan;
        o.numChain = c.numChain;
        memcpy(o.chainMask, c.chainMask, sizeof o.chainMask);
        memcpy(o.chanFreq, c.chanFreq, sizeof o.chanFreq);
        o.numCalPts = c.numCalPt;
        memcpy(o.gainIdx, c.gainIdx, sizeof o.gainIdx);
        memcpy(o.dacGain, c.dacGain, sizeof o.dacGain);
        memcpy(o.paCfg, c.paCfg, sizeof o.paCfg);
        memcpy(o.glutTgtPwr, c.glutTgtPwr, sizeof o.glutTgtPwr);
        memcpy(o.glutTgtPwrExt, c.extTgtPwr, sizeof o.glutTgtPwrExt);
        memcpy(o.plutPdadcTgt, c.plutPdadcTgt, sizeof o.plutPdadcTgt);
        const uint8_t ends[TPC_CAL_GAIN_GRPS] = {
            c.IdxGainEndGrp1, c.IdxGainEndGrp2, c.IdxGainEndGrp3, c.IdxGainEndGrp4};
        memcpy(o.IdxGainEndGrp, ends, sizeof o.IdxGainEndGrp);
        for (uint32_t g = 0; g < TPC_CAL_GAIN_GRPS; g++) {
            // Turns the list of bit numbers back into a mask: {0, 1, 3} gives 0xB. The bits are
            // ORed in, so the mask has to be zero beforehand, which the reset at the top of the
            // function provides.
            const uint32_t n = c.Max_Glut_Map[g] < TPC_CAL_GLUT_MAP_BITS ? c.Max_Glut_Map[g] : TPC_CAL_GLUT_MAP_BITS;
            for (uint32_t k = 0; k < n; k++)
                if (c.glutMap[g][k] < TPC_CAL_GLUT_MAP_BITS)
                    o.glutPwrMapGrp[g] |= (uint16_t)(1u << c.glutMap[g][k]);
        }
        o.numGlutGtx = c.numGlutEntries;
        o.pwrSaveMode = c.psMode;
        o.gainIdxSwitch = c.gainIdxSwitch;
        o.gainIdxSel = c.gainIdxSel;
        for (uint32_t ch = 0; ch < TPC_CAL_CHANS; ch++) {
            const tpcCalResultRec &r = g_res[b][ch];
            tpc_gen_chan_result &d = in.result[b][ch];
            d.freq = c.chanFreq[ch];
            memcpy(d.measPwr, r.measPwr, sizeof d.measPwr);
            memcpy(d.pdadc, r.pdadc, sizeof d.pdadc);
        }
    }
    in.greenTx2G = g_fl.greenTx2G;
    in.greenTx5G = g_fl.greenTx5G;
    in.phyId = g_fl.phyId;
}

/* Once the transmission has stopped: the tables are generated from the
 * store, the generation's counts go back into it and the result goes to
 * the host. */
void generate(void)
{
    fill_gen_input(g_genIn);
    const uint32_t v = tpcCal_genCalData(phy_handle(), &g_genIn);
    for (uint32_t b = 0; b < TPC_CAL_BANDS; b++)
        for (uint32_t ch = 0; ch < TPC_CAL_CHANS; ch++) {
            const tpc_gen_chan_result &d = g_genIn.result[b][ch];
            tpcCalResultRec &r = g_res[b][ch];
            memcpy(r.numValidMeas, d.numValidMeas, sizeof r.numValidMeas);
            memcpy(r.startIdx, d.stPwrIdx, sizeof r.startIdx);
            memcpy(r.switchIdx, d.switchPwrIdx, sizeof r.switchIdx);
            r.freq = d.freq;
        }
    // Must be set before tpcCal_sendCalData(), which picks the result code from it.
    g_loop.nonLinear = v != TPC_GEN_RESULT_OK ? 1u : 0u;
    if (g_loop.nonLinear == 0)
        g_fl.fpcRunning = 0;
    tpcCal_sendCalData();
}

/* The sweep has ended: the generation runs once the transmission has
 * stopped. */
void finish(void)
{
    tpcCal_afterTxStop = generate;
    prog_tx(true);
}

void advance(void)
{
    // An earlier point may still be on the air, so the next one asks for a stop first;
    // set_up_point() drops the request for points without an estimate of their own.
    if (g_cur != nullptr)
        g_fl.stopBeforeStart = 1;
    g_cur = band_loop();
    if (g_cur != nullptr) {
        set_up_point();
        return;
    }
    if (g_gaveUp != 0) {
        /* Given up: the transmission stops and nothing is generated. */
        g_fl.fpcRunning = 0;
        prog_tx(true);
        return;
    }
    finish();
}

// Resets the state before read_cfg(), because the reading functions fill in only what their
// sources provide. The flags for the gain groups and the scheme are left alone, since
// tpcCALScheme() has just set them and read_cfg() uses them.
void tpc_start(const uint8_t *a)
{
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::Starting ...");
    memset(g_req, 0, sizeof g_req);
    // The length comes from the command's layout and has to fit the 12 bytes of g_req.
    memcpy(g_req, a, ftm_vocab::layout_bytes(*ftm_vocab::layout_find(FTM_CMD_TPC_CAL_START)));
    tcmdCtx.cur_phy = &tcmdCtx.phys[0];
    g_tx = {};
    g_loop = {};
    g_cur = nullptr;
    g_gaveUp = 0;
    g_fl.calDataSent = 0;
    g_fl.psSwitchLogged = 0;
    g_fl.started = 0;
    g_fl.stopBeforeStart = 0;
    g_chainMaskTrans = 0;
    memset(g_opc, 0, sizeof g_opc);
    memset(g_cfg, 0, sizeof g_cfg);
    memset(g_res, 0, sizeof g_res);
    g_fl.userChainMask = (uint16_t)field_get<FTM_CMD_TPC_CAL_START, 388>(a);
    read_cfg(phy_handle());
    // band_loop() chooses the first chain itself only when it changes band. A sweep that begins in
    // the band it was set to needs its starting chain from here.
    if (g_fl.userChainMask == TPC_CAL_ALL_CHAINS)
        g_loop.chainIdx = first_chain(TPC_CAL_BAND_5G);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "TPC Cal message check \n");
    g_cur = band_loop();
    // No band has both channels and chains: the calibration ends without transmitting.
    if (g_cur == nullptr) {
        g_fl.fpcRunning = 0;
        return;
    }
    g_fl.stopBeforeStart = 0;
    set_up_point();
}

/* The chains a measurement covers: every chain of the band with the user
 * chain mask 0xFF, else the transmission's chain. */
uint32_t calibrated_chains(uint8_t out[TPC_CAL_CHAINS])
{
    const tpcCfgRec &c = g_cfg[g_tx.band];
    if (g_fl.userChainMask != TPC_CAL_ALL_CHAINS) {
        out[0] = g_tx.chain;
        return 1;
    }
    uint32_t n = 0;
    // Gives the chains in the order of their masks, which is also the order of the host's power
    // values; masks 2 and 1 would give chains 1 and 0.
    for (uint32_t k = 0; k < c.numChain && k < TPC_CAL_CHAINS; k++)
        out[n++] = (uint8_t)tpcCal_GetChainIdx(c.chainMask[k]);
    return n;
}

uint8_t g_10log[256];
bool g_10log_built;

}  // namespace

// The accessors return pointers into the live store, not copies, and null for an index out of
// range. A new full-point start zeroes what they point to.
tpcCfgRec *tpcCal_cfg(uint32_t band) { return band < TPC_CAL_BANDS ? &g_cfg[band] : nullptr; }
tpcCalResultRec *tpcCal_result(uint32_t band, uint32_t chan)
{
    return band < TPC_CAL_BANDS && chan < TPC_CAL_CHANS ? &g_res[band][chan] : nullptr;
}
tpcOpcResult *tpcCal_opcResult(uint32_t band, uint32_t idx)
{
    return band < TPC_CAL_BANDS && idx < TPC_OPC_CHANS ? &g_opc[band][idx] : nullptr;
}
tpcCalLoop *tpcCal_loop(void) { return &g_loop; }
const tpcCalLoop *tpcCal_pending(void) { return g_cur; }
const tpcCalTxParms *tpcCal_txParms(void) { return &g_tx; }
tpcCalFlags *tpcCal_flags(void) { return &g_fl; }
const uint8_t *tpcCal_request(void) { return g_req; }

int32_t tpcCal_GetChainIdx(uint32_t mask)
{
    // The highest set bit wins because later bits overwrite the result: mask 3 gives 1. An empty
    // mask gives -1.
    int32_t i = -1;
    for (uint32_t b = 0; b < 32; b++)
        if ((mask >> b & 1u) != 0)
            i = (int32_t)b;
    return i;
}

// Two chains give 3. From 16 upwards the result is all 16 bits, which also keeps the shift count
// below the width of the type.
uint16_t tpcCal_GetChainMask(uint32_t n) { return (uint16_t)(n >= 16 ? 0xFFFFu : (1u << n) - 1u); }

void tpcCal_readChainMasks(uint32_t band, uint16_t masks[TPC_CAL_CHAINS], uint8_t *numChain)
{
    (void)band;
    phyrf_phy_ctx *phy = phy_handle();
    // A count of zero or less leaves numChain at 0 and the masks untouched, so the band is not
    // swept.
    const int32_t n = phyrf_TrxCmd196xx_k17(phy);
    uint32_t taken = 0, all = 0;
    for (uint32_t c = 0; n > 0 && c < (uint32_t)n && c < TPC_CAL_CHAINS; c++) {
        const uint16_t m = hcaTrxCmd_116B2(hcaPtrWord(phy), c);
        /* A chain's index is its mask's highest bit and indexes two-chain
         * tables: a mask outside them ends the chains. */
        if (m == 0 || m > TPC_CHAIN_MASK_MAX) {
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal:: chain %d mask 0x%x refused", c, m);
            break;
        }
        masks[c] = m;
        all |= m;
        taken++;
    }
    *numChain = (uint8_t)taken;
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    // With chain masks 1 and 2 the union is 3; a current transmit mask of 1 then sets the flag.
    // The flag is never cleared here, so one differing band marks the whole sweep.
    if (taken != 0 && tx != 0 && tx != all)
        g_chainMaskTrans = 1;
}

uint8_t tpcCal_10log(uint8_t p)
{
    // The table is built on first use and then kept. It holds 160 * log10(p) - 128, rounded and
    // limited to a byte: 10 gives 32, 100 gives 192, and values up to 6 give 0. Entry 0 is set by
    // hand because the logarithm of 0 is not finite.
    if (!g_10log_built) {
        for (uint32_t i = 1; i < 256; i++) {
            const long v = std::lround(160.0 * std::log10((double)i) - 128.0);
            g_10log[i] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        g_10log[0] = 0;
        g_10log_built = true;
    }
    return g_10log[p];
}

// Compares a point with its predecessor and returns 1 for a failure. The caller must therefore
// have a point before this one. Inside the window, both ends included, power may not fall at all;
// outside it a small drop is tolerated.
uint32_t tpcCal_checkPowerRange(const tpcCal_check_in &in)
{
    const tpcCfgRec &c = *in.cfg;
    int32_t start = TPC_WIN_START, end = TPC_WIN_END;
    if (c.PsatRelaxValue1by8DB != TPC_CAL_NO_RELAX) {
        start = TPC_WIN_START_RELAX;
        // With a first target of 200 and a relaxation of 24 the window ends at 176. The difference
        // is taken as an unsigned byte.
        end = (uint8_t)(c.glut0TgtPwr - c.PsatRelaxValue1by8DB);
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "tpccal:: start_power=%d, end_power=%d, GLUT0 target power=%d, PsatRelaxValue1by8DB=%d",
             start,
             end,
             c.glut0TgtPwr,
             c.PsatRelaxValue1by8DB);
    uint32_t fail = 0;
    if (in.cur < start || in.cur > end) {
        // A drop of exactly 8 passes: after 200, a power of 192 is accepted and 191 fails.
        if (in.cur < in.prev - TPC_WIN_DROP) {
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "tpccal::CalFail: low/hi range power check failed cur %d, prev %d\n",
                     in.cur,
                     in.prev);
            fail = 1;
        }
    } else if (in.cur < in.prev) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 "tpccal::CalFail: Mid range power check failed cur %d, prev %d\n",
                 in.cur,
                 in.prev);
        fail = 1;
    } else if (in.pdadcMode != TPC_PDADC_MODE_NONE && in.pdadc == 0 && in.idxCalPt < (int32_t)in.pdadcZeroLimit) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::CalFail: pdadc being read as 0\n");
        fail = 1;
    }
    // The gain path changes at the power save switch, so a step in power is expected there and any
    // failure found above is withdrawn.
    if (c.psMode == TPC_PS_ENABLED && (int32_t)c.gainIdxSwitch == (int32_t)in.gainIdx) {
        WLAN_LOG(FTM_LOG_MODULE,
                 FTM_LOG_INFO,
                 " tpccal:: PowerSave:: enabled %d ignore non-linearity at Gainidx switch %d",
                 c.psMode,
                 c.gainIdxSwitch);
        fail = 0;
    }
    return fail;
}

// Takes the verdict of the range check and returns it, changed only where two neighbouring powers
// are identical. Readings outside 20 to 199 leave the verdict as it is.
uint32_t tpcCal_checkSlope(const tpcCal_check_in &in, uint8_t prevPdadc, uint32_t failIn)
{
    if (in.pdadc < TPC_SLOPE_PDADC_LO || in.pdadc > TPC_SLOPE_PDADC_HI)
        return failIn;
    const tpcCfgRec &c = *in.cfg;
    const int32_t now = tpcCal_10log(in.pdadc), before = tpcCal_10log(prevPdadc);
    const int32_t diff = (int32_t)in.cur - (int32_t)in.prev;
    uint32_t fail = failIn;
    int32_t slope = TPC_SLOPE_IDENTICAL;
    /* Only a non-zero difference divides; identical measurements above
     * the limit pass without a slope. */
    if (diff != 0) {
        // Readings of 10 and then 100 with a power difference of 80 give (192 - 32) * 100 / 80 =
        // 200. The slope goes to the log and does not alter the verdict.
        slope = (now - before) * 100 / diff;
    } else if (in.cur <= TPC_IDENTICAL_OK_ABOVE) {
        if (c.psMode == TPC_PS_ENABLED && (int32_t)c.gainIdxSwitch == (int32_t)in.gainIdx) {
            fail = 0;
        } else {
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "tpccal::CalFail: Received identical power meas:%d prevMeas:%d .Failing calloop",
                     in.cur,
                     in.prev);
            fail = 1;
        }
    }
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "Get 10Log(pdadc) prev:%d curr:%d slope:%d", before, now, slope);
    return fail;
}

const uint8_t *tpcCal_measReqSegment(uint32_t band, uint16_t freq, uint16_t chainMask, uint8_t gainIdx, int8_t dacGain,
                                     int16_t pwr, uint32_t kind)
{
    // Exactly one of the two counts is 1, so the parameters of the other band are sent with a
    // count of zero. The 6 GHz band uses the 5 GHz parameters.
    const uint32_t n2 = band == TPC_CAL_BAND_2G ? 1u : 0u, n5 = 1u - n2;
    uint8_t bin2 = (uint8_t)(freq - TPC_BIN_2G_BASE);
    // 2412 becomes bin 112 above and 5180 becomes bin 76 here. Bin 255 is 6075, the end of what a
    // byte can hold; the frequency itself travels whole in parameter 495 or 496.
    uint8_t bin5 = (uint8_t)(((int32_t)freq - TPC_BIN_5G_BASE) / TPC_BIN_5G_STEP);
    uint8_t g = gainIdx, d = (uint8_t)dacGain;
    uint16_t m = chainMask, f = freq;
    int16_t p = pwr;
    // The 14 and 50 must match the list: five leading parameters take 14 words, and the nine after
    // them take four words each, which makes 50. Adding or removing a parameter means changing
    // both numbers, and the uintptr_t casts give all the variable arguments one width.
    return ftm_SendRsp(FTM_RSP_TPC_CAL_MEAS,
                       14,
                       50,
                       (uintptr_t)2,
                       (uintptr_t)n2,
                       (uintptr_t)3,
                       (uintptr_t)n2,
                       (uintptr_t)0,
                       (uintptr_t)&bin2,
                       (uintptr_t)4,
                       (uintptr_t)n5,
                       (uintptr_t)5,
                       (uintptr_t)n5,
                       (uintptr_t)0,
                       (uintptr_t)&bin5,
                       (uintptr_t)32,
                       (uintptr_t)kind,
                       (uintptr_t)18,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&g,
                       (uintptr_t)27,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&g,
                       (uintptr_t)20,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&d,
                       (uintptr_t)29,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&d,
                       (uintptr_t)23,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&m,
                       (uintptr_t)33,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&p,
                       (uintptr_t)34,
                       (uintptr_t)1,
                       (uintptr_t)0,
                       (uintptr_t)&p,
                       (uintptr_t)495,
                       (uintptr_t)n2,
                       (uintptr_t)0,
                       (uintptr_t)&f,
                       (uintptr_t)496,
                       (uintptr_t)n5,
                       (uintptr_t)0,
                       (uintptr_t)&f);
}

void tpcCal_sendMeasReq(uint32_t band, uint16_t freq, uint16_t chainMask, uint8_t gainIdx, int8_t dacGain, int16_t pwr)
{
    const uint8_t *seg = tpcCal_measReqSegment(band, freq, chainMask, gainIdx, dacGain, pwr, TPC_RSP_TX_KIND);
    ftmTsDebugCmdExit(0, g_fl.scheme == 0 ? TPC_EXIT_FPC : TPC_EXIT_OPC, FTM_RSP_TPC_CAL_MEAS);
    ftm_send_reply(FTM_RSP_TPC_CAL_MEAS, seg);
}

void tpcCal_sendCalData(void)
{
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::Sending Caldata to host");
    // Stays silent when the last point failed after more than 5 attempts, and leaves calDataSent
    // at 0.
    if (g_loop.calFail != 0 && g_loop.CalAttempts > TPC_MAX_ATTEMPTS_AT_RESULT) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::CalFail: Exceeded %u Cal Attempts\n", g_loop.CalAttempts);
        return;
    }
    uint32_t v = TPC_CAL_RESULT_DONE;
    if (g_loop.nonLinear != 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::CalFail: GLUT/PLUT non -Linear");
        v = TPC_CAL_RESULT_NONLINEAR;
    }
    const uint8_t *seg = ftm_SendRsp(FTM_RSP_TPC_CAL_RESULT, 1, 2, (uintptr_t)32, (uintptr_t)v);
    ftmTsDebugCmdExit(0, g_fl.scheme == 0 ? TPC_EXIT_FPC : TPC_EXIT_OPC, FTM_RSP_TPC_CAL_RESULT);
    ftm_send_reply(FTM_RSP_TPC_CAL_RESULT, seg);
    // From here on a further measurement is answered with the result again, until a new start
    // clears the flag.
    g_fl.calDataSent = 1;
}

void tpcCALScheme(void *area)
{
    uint8_t *a = static_cast<uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_CAL_START, 1>(a);
    field_put<FTM_CMD_TPC_CAL_START, 166>(a, phyId);
    ftmTsDebugCmdEntry(phyId, FTM_CMD_TPC_CAL_START);
    const uint32_t scheme = field_get<FTM_CMD_TPC_CAL_START, 384>(a);
    WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpcCALScheme: %d, phyID %d\n", scheme, phyId);
    g_fl.scheme = (uint8_t)scheme;
    g_fl.phyId = (uint8_t)phyId;
    /* A start of either scheme begins a new calibration: the end of the
     * one before no longer turns its measurements away. */
    g_fl.calDataSent = 0;
    if (scheme != 0) {
        g_fl.opcRunning = 1;
        tpcOnepointCal_start(a);
        return;
    }
    g_fl.fpcRunning = 1;
    phyrf_phy_ctx *phy = phy_handle();
    // The flags must be read before tpc_start(), since read_cfg() decides by them which bands load
    // gain groups.
    g_fl.greenTx2G = (uint8_t)phyrf_bdf_TrxCmd1167A_k2(phy, TPC_GTX_FLAG_2G);
    g_fl.greenTx5G = (uint8_t)phyrf_bdf_TrxCmd1167A_k2(phy, TPC_GTX_FLAG_5G);
    g_ppVariant = g_fl.greenTx2G == 0 && g_fl.greenTx5G == 0 ? TPC_PP_PLAIN : TPC_PP_GTX;
    tpc_start(a);
}

uint32_t tpcCal_ppVariant(void) { return g_ppVariant; }

// Handles the host's answer for the point in g_tx. It stores the powers and the chip's own
// readings, judges the point against the one before and calls advance(), which acts on calFail and
// endOfChain.
void tpcCal_measPower(void *area)
{
    uint8_t *a = static_cast<uint8_t *>(area);
    if (a == nullptr)
        return;
    const uint32_t phyId = field_get<FTM_CMD_TPC_CAL_MEAS, 1>(a);
    field_put<FTM_CMD_TPC_CAL_MEAS, 166>(a, phyId);
    tcmdCtx.cur_phy = &tcmdCtx.phys[0];
    const uint8_t pdadcMode = phyrf_bdf_GetTrxByte4(phy_handle());
    ftmTsDebugCmdEntry(phyId, FTM_CMD_TPC_CAL_MEAS);
    // Tested before the scheme is told apart, so a late answer to either calibration is met with
    // its result and cannot disturb the store.
    if (g_fl.calDataSent != 0) {
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal::Out of sync power measurement report!\n");
        /* The result again: the one-point calibration's own, since the
         * sweep's loop state is not its. */
        if (g_fl.scheme != 0)
            tpcCal_sendResult(phyId, TPC_CAL_RESULT_DONE, TPC_EXIT_OPC);
        else
            tpcCal_sendCalData();
        return;
    }
    if (g_fl.scheme != 0) {
        int16_t pwr[TPC_CAL_CHAINS];
        for (uint32_t k = 0; k < TPC_CAL_CHAINS; k++)
            pwr[k] = (int16_t)field_get<FTM_CMD_TPC_CAL_MEAS, 8>(a, k);
        tpcOnepointCal_measPower((uint8_t)phyId, pwr);
        return;
    }
    if (g_cur == nullptr) {
        /* No point waits for a measurement. */
        WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "tpccal:: no measurement pending");
        return;
    }
    tpcCalLoop &l = g_loop;
    tpcCfgRec &c = g_cfg[l.band];
    tpcCalResultRec &r = g_res[l.band][l.chanIdx];
    const uint32_t p = (uint32_t)l.idxCalPt;
    const uint32_t chain = (uint32_t)tpcCal_GetChainIdx(g_tx.chainMask) & 1u;
    // The host's array is indexed by the transmitting chain, or by the loop's position when the
    // chain masks differ from the PHY's.
    const uint32_t pick = g_chainMaskTrans != 0 ? l.chainIdx & 1u : chain;
    const int16_t meas = (int16_t)field_get<FTM_CMD_TPC_CAL_MEAS, 8>(a, pick);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "tpccal::Got measurement %d from host for Chan %u Chain %u Chain(user) %u Gain %u",
             meas,
             g_tx.freq,
             chain,
             g_fl.userChainMask,
             g_tx.gainIdx);
    uint8_t chains[TPC_CAL_CHAINS] = {};
    const uint32_t nc = calibrated_chains(chains);
    if (g_fl.userChainMask == TPC_CAL_ALL_CHAINS) {
        for (uint32_t k = 0; k < nc; k++)
            r.measPwr[chains[k]][p] = (int16_t)field_get<FTM_CMD_TPC_CAL_MEAS, 8>(a, k);
    } else {
        r.measPwr[chain][p] = meas;
    }
    tpcCalChanRec &cr = c.chan[l.chanIdx];
    if (cr.mapped != 0 && cr.opcChanIdx < TPC_OPC_CHANS) {
        uint8_t therm[TPC_CAL_CHAINS] = {};
        wal_phy_get_chain_therm(pdev0(), therm);
        tpcOpcResult &o = g_opc[l.band][cr.opcChanIdx];
        for (uint32_t k = 0; k < nc; k++) {
            const uint32_t ch = chains[k];
            // The temperature is taken once per chain and channel, at the first point whose power
            // is above 80, so that it belongs to a transmission of useful strength.
            if (cr.thermTaken[ch] != 0 || r.measPwr[ch][p] <= TPC_THERM_PWR_MIN)
                continue;
            cr.thermTaken[ch] = 1;
            o.therm[ch] = therm[ch];
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "tpccal:: latestThermValue %d for Band %u tpcChan %u opcChan[%u] %u  Chain %u",
                     therm[ch],
                     l.band,
                     g_tx.freq,
                     cr.opcChanIdx,
                     cr.opcFreq,
                     ch);
        }
        o.freq = cr.opcFreq;
    }
    // True for the first point of a chain, channel or band, but not for its repetition after a
    // failure. The word holds one byte per chain, so chain 1 is read from bits 8 to 15.
    if (g_fl.nextAction != TPC_NEXT_POINT)
        r.therm[chain] = (uint8_t)(wal_phy_get_therm(pdev0()) >> (8 * chain));
    if (pdadcMode != TPC_PDADC_MODE_NONE) {
        uint8_t rd[TPC_CAL_CHAINS] = {};
        wal_phy_read_pdadc(pdev0(), g_tx.freq & 0xFFu, g_tx.chainMask, rd);
        for (uint32_t k = 0; k < nc; k++) {
            r.pdadc[chains[k]][p] = rd[chains[k]];
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "Got Power from host Chan %d ,  GainIdx %d , MeasPwr  %d , Read pdadc %d curChain %d",
                     g_tx.freq,
                     g_tx.gainIdx,
                     r.measPwr[chains[k]][p],
                     rd[chains[k]],
                     chains[k]);
        }
    }
    // Below this point index a zero reading fails the point: the end of the first 2 GHz gain
    // group, or 64 when that is 0.
    const uint8_t zeroLimit = g_cfg[TPC_CAL_BAND_2G].IdxGainEndGrp1 != 0 ? g_cfg[TPC_CAL_BAND_2G].IdxGainEndGrp1
                                                                         : TPC_PDADC_ZERO_LIMIT_DEFAULT;
    // The verdict of the previous point must go first, since the checks below only ever add
    // failures.
    l.calFail = 0;
    for (uint32_t k = 0; k < nc; k++) {
        if (r.measPwr[chains[k]][p] <= TPC_POOR_PWR) {
            l.calFail = 1;
            WLAN_LOG(FTM_LOG_MODULE,
                     FTM_LOG_INFO,
                     "tpccal::CalFail: Cal fail, Poor measured power %d\n",
                     r.measPwr[chains[k]][p]);
        }
    }
    // The checks need a predecessor, so point 0 is judged by the poor power limit alone.
    if (p > 0 && l.calFail == 0) {
        for (uint32_t k = 0; k < nc; k++) {
            const uint32_t ch = chains[k];
            const tpcCal_check_in in = {r.measPwr[ch][p - 1],
                                        r.measPwr[ch][p],
                                        r.pdadc[ch][p],
                                        pdadcMode,
                                        zeroLimit,
                                        g_tx.gainIdx,
                                        &c,
                                        l.idxCalPt};
            uint32_t fail = tpcCal_checkPowerRange(in);
            if (pdadcMode != TPC_PDADC_MODE_NONE)
                fail = tpcCal_checkSlope(in, r.pdadc[ch][p - 1], fail);
            // One failing chain is enough to repeat the point for all of them.
            l.calFail |= (uint8_t)fail;
        }
    }
    uint32_t skip = 0;
    if (is_gtx_band(l.band)) {
        const int32_t i = l.idxCalPt;
        // At the first point of a new gain group the power may jump against the last point of the
        // old one, so the whole verdict is dropped. With ends 10 and 16 these are points 10 and
        // 16.
        skip = i == c.IdxGainEndGrp1 || i == c.IdxGainEndGrp2 || i == c.IdxGainEndGrp3 || i == c.IdxGainEndGrp4;
        if (skip != 0) {
            l.calFail = 0;
            WLAN_LOG(FTM_LOG_MODULE, FTM_LOG_INFO, "skipping slope for gainIdx = %d", g_tx.gainIdx);
        }
    }
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             "Get Power meas:%d prevMeas:%d",
             r.measPwr[chain][p],
             p > 0 ? r.measPwr[chain][p - 1] : 0);
    WLAN_LOG(FTM_LOG_MODULE,
             FTM_LOG_INFO,
             " calFail:%d, gainIdx:%d, idxCalPt:%d skipSlope_gtx_bndry:%d",
             l.calFail,
             g_tx.gainIdx,
             l.idxCalPt,
             skip);
    // Once the first target power is reached the higher gains are not needed. The rest of the
    // chain is marked as not measured, which keeps values of an earlier attempt out of the
    // generation.
    if (g_fl.greenTx2G == 0 && g_fl.greenTx5G == 0 && g_fl.userChainMask == 1 && l.calFail == 0 &&
        r.measPwr[chain][p] >= c.glut0TgtPwr) {
        // With power save on, the sweep continues below the switch index even if the target is
        // met, because the points up to the switch are still needed.
        if (!(c.psMode == TPC_PS_ENABLED && (int32_t)c.gainIdxSwitch > (int32_t)g_tx.gainIdx)) {
            l.endOfChain = 1;
            for (uint32_t q = p + 1; q < c.numCalPt; q++)
                r.measPwr[chain][q] = TPC_CAL_PWR_NONE;
        }
    }
    advance();
}

#include "ftm/ftm_testing.h"

// The logarithm table is kept because it depends on no state, and g_genIn because fill_gen_input()
// clears it before use. The pending continuation is dropped so that no stop from an earlier test
// runs it.
void ftm_tpc_cal_testing_reset(void)
{
    memset(g_cfg, 0, sizeof g_cfg);
    memset(g_res, 0, sizeof g_res);
    memset(g_opc, 0, sizeof g_opc);
    memset(g_req, 0, sizeof g_req);
    g_loop = {};
    g_cur = nullptr;
    g_tx = {};
    g_fl = {};
    g_chainMaskTrans = 0;
    g_gaveUp = 0;
    g_ppVariant = TPC_PP_PLAIN;
    tpcCal_afterTxStop = nullptr;
}
