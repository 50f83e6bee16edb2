/*
 * The calibration state machine (phyrf_cal_sm_v3.h): profiles, the
 * sequence built from a profile by the per-type builder, its run through
 * the transceiver's calibration commands with timing, statistics, the
 * run's summary log and its packet-log records.
 */
#include "phy/phyrf/phyrf_cal_sm_v3.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phydev.h"
#include "phy/phyrf/phyrf_cal_v3.h"
#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_cal_fcs.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds_engine.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_steps.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define CALSM_LOG_MODULE 3u
#define CALSM_LOG_LEVEL 4u
#define CALSM_FW_MISSION 0u
#define CALSM_FW_FTM 1u
#define CALSM_CTX_FTM 7u
#define CALSM_DB_SIZE 1889348u
#define CALSM_NO_CMD 0u

namespace {

uint32_t g_profile[PHYRF_CAL_CTX_COUNT][PHYRF_CAL_PROFILE_ENTRIES];
/* One record more than the profile can fill: the end marker's. */
phyrf_cal_seq_rec g_seq[PHYRF_CAL_SEQ_RECS + 1];
phyrf_cal_input g_in[PHYRF_CAL_MAX_TYPE];
uint32_t g_out[PHYRF_CAL_MAX_TYPE];
phyrf_cal_timing g_timing[PHYRF_CAL_MAX_TYPE];
phyrf_cal_run_stats g_runs[PHYRF_CAL_TIMED_CTXS][PHYRF_CAL_MAX_TYPE];
const phyrf_tpc_pktlog_ops *g_pktlog;
bool g_db_inited;

/* The transceiver command of each type (0: none, the type always fails). */
constexpr uint32_t k_cmd[PHYRF_CAL_MAX_TYPE] = {0x11000, 0x11002, 0x11004, 0x11006, 0x11008,      0x11009, 0x11023,
                                                0x11024, 0x11025, 0x1100F, 0x11000, 0x11026,      0x11027, 0x11011,
                                                0x11021, 0x1101A, 0x11013, 0x11028, CALSM_NO_CMD, 0x11016, CALSM_NO_CMD,
                                                0x11018, 0x1101C, 0x1101E, 0x11020, 0x1102A};

/* The phy modes whose DPD context runs the RxDCO records: the 64-bit
 * DPD mode mask. */
constexpr uint64_t k_dpd_mode_mask = (uint64_t)0x1u << 32 | 0x024212C0u;

uint32_t word(const void *p) { return hcaPtrWord(p); }

const wal_channel &cur_chan() { return phyrf_cs_state_get()->cur_chan; }

void fill_generic(phyrf_phy_ctx *chanCtx, uint32_t type, uint8_t variance)
{
    phyrf_cal_input &in = g_in[type];
    in = phyrf_cal_input{};
    /* The first word carries the channel context: the transceiver's state
     * machines take their PHY from it. */
    in.req.pHandle = word(chanCtx);
    in.req.calType = (uint8_t)type;
    in.req.calCmd = 1;
    in.req.calMode = (uint8_t)type;
    in.req.reserved = variance;
    g_out[type] = 0;
}

bool phy_mode_in(uint64_t mask, uint32_t mode) { return mode < 64 && ((mask >> mode) & 1u) != 0; }

/* Fills rec for type; the record stays disabled when the type builds none. */
void build(phyrf_phy_ctx *chanCtx, uint32_t ctx, uint32_t type, uint8_t variance, phyrf_cal_seq_rec *rec)
{
    rec->type = (uint8_t)type;
    rec->type2 = (uint8_t)type;
    rec->enable = 0;
    rec->calTypeVarianceId = variance;
    rec->pIn = word(&g_in[type]);
    rec->pOut = word(&g_out[type]);
    const uint32_t idx = type + ((variance & 1u) != 0 ? 32u : 0u);
    const uint8_t on = ctx == CALSM_CTX_FTM ? 2u : 1u;
    bool enabled = false;
    uint8_t v = variance;
    switch (idx) {
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 14:
    case 15:
    case 17:
    case 22:
    case PHYRF_CAL_DPD_MEMORYLESS: enabled = true; break;
    case 10:
        v = 0;
        /* fall through */
    case 0:
    case 32:
        WLAN_LOG(CALSM_LOG_MODULE, CALSM_LOG_LEVEL, "ADC or TIADC: calTypeVarianceId=%d, calType=%d\n", v, type);
        enabled = true;
        break;
    case PHYRF_CAL_BWFILTER:
        WLAN_LOG(CALSM_LOG_MODULE, CALSM_LOG_LEVEL, "BWFILTER=%d: calType=%d", PHYRF_CAL_BWFILTER, type);
        enabled = true;
        break;
    case PHYRF_CAL_RXSPUR:
        WLAN_LOG(CALSM_LOG_MODULE, CALSM_LOG_LEVEL, "RXSPUR=%d: calType=%d\n", PHYRF_CAL_RXSPUR, type);
        enabled = true;
        break;
    case PHYRF_CAL_PADROOP: enabled = true; break;
    case PHYRF_CAL_PDET_AND_PAL: {
        const uint32_t fw = platform_get_fw_mode();
        const uint32_t mode = phyrf_cs_state_get()->cal_state;
        enabled = fw == CALSM_FW_FTM || (fw == CALSM_FW_MISSION && (mode == 0 || mode == 2));
        break;
    }
    case PHYRF_CAL_RXDCO:
    case PHYRF_CAL_RXDCO_DTIM:
        enabled = ctx != PHYRF_CAL_CTX_DPD ||
                  (phy_mode_in(k_dpd_mode_mask, cur_chan().phy_mode) && hcaTrxCmdSel_1161F(word(chanCtx), 0) == 0);
        break;
    case PHYRF_CAL_COMB_TXLO_TXIQ_RXIQ: enabled = ctx != PHYRF_CAL_CTX_DPD; break;
    default:
        /* 3, 19, 20, 24 and the variance-1 types past type 0 build none. */
        enabled = false;
        break;
    }
    if (!enabled)
        return;
    fill_generic(chanCtx, type, v);
    if (type == PHYRF_CAL_PADROOP && chanCtx != nullptr)
        g_in[type].req.reserved = (uint8_t)(chanCtx->phy_id & 1u);
    rec->enable = on;
    rec->built = 1;
}

void count(uint32_t kind, uint32_t ctx, uint32_t type) { phyrf_cal_log_calibration_stats(kind, ctx, type, 0); }

void time_run(uint32_t ctx, uint32_t type, uint32_t start, uint32_t dur)
{
    if (ctx >= PHYRF_CAL_TIMED_CTXS || type >= PHYRF_CAL_MAX_TYPE)
        return;
    phyrf_cal_run_stats &s = g_runs[ctx][type];
    s.ran = 1;
    s.runs++;
    s.last_start_us = start;
    s.last_us = dur;
    s.total_us += dur;
    if (s.runs == 1 || dur < s.min_us)
        s.min_us = dur;
    if (dur > s.max_us)
        s.max_us = dur;
    if (dur < PHYRF_CAL_EXPECTED_US)
        s.below++;
    else if (dur < 2u * PHYRF_CAL_EXPECTED_US)
        s.below_twice++;
    else
        s.above++;
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void post_record(phyrf_phy_ctx *chanCtx, const phyrf_cal_timing &t)
{
    const phyrf_tpc_pktlog_ops *o = g_pktlog;
    if (o == nullptr || o->class_on == nullptr || o->reserve == nullptr || o->commit == nullptr ||
        !o->class_on(PHYRF_CAL_PKTLOG_CLASS))
        return;
    void *d = nullptr;
    if (o->reserve(&d, PHYRF_CAL_PKTLOG_CATEGORY, PHYRF_CAL_PKTLOG_BYTES) == 0 || d == nullptr)
        return;
    uint8_t *r = static_cast<uint8_t *>(d);
    std::memset(r, 0, PHYRF_CAL_PKTLOG_BYTES);
    const wal_channel &ch = cur_chan();
    r[0] = t.type;
    r[1] = t.context;
    put16(r + 2, ch.mhz);
    const uint32_t dur = t.end_us - t.start_us;
    put16(r + 4, dur);
    put16(r + 6, dur >> 16);
    r[8] = (uint8_t)ch.phy_mode;
    r[9] = (uint8_t)t.result;
    put16(r + 10, ch.band_center_freq1);
    o->commit(&d,
              PHYRF_CAL_PKTLOG_CATEGORY,
              PHYRF_CAL_PKTLOG_BYTES,
              0,
              PHYRF_CAL_PKTLOG_SUBTYPE,
              chanCtx != nullptr ? chanCtx->phy_id : 0u);
}

}  // namespace

void phyrf_cal_sm_Reset(void)
{
    for (auto &p : g_profile)
        for (auto &e : p)
            e = PHYRF_CAL_PROFILE_END;
    g_profile[PHYRF_CAL_CTX_DPD][0] = PHYRF_CAL_DPD_MEMORY;
    std::memset(g_seq, 0, sizeof g_seq);
    g_seq[0].type = PHYRF_CAL_SEQ_END;
    std::memset(g_in, 0, sizeof g_in);
    std::memset(g_out, 0, sizeof g_out);
    std::memset(g_timing, 0, sizeof g_timing);
    std::memset(g_runs, 0, sizeof g_runs);
    g_db_inited = false;
}

namespace {
/* The profiles of a fresh image. */
struct sm_start {
    sm_start() { phyrf_cal_sm_Reset(); }
} g_sm_start;
}  // namespace

uint32_t *phyrf_cal_Profile(uint32_t ctx) { return ctx < PHYRF_CAL_CTX_COUNT ? g_profile[ctx] : nullptr; }

void phyrf_cal_SetProfile(uint32_t ctx, const uint32_t *entries, uint32_t n)
{
    uint32_t *p = phyrf_cal_Profile(ctx);
    if (p == nullptr)
        return;
    const uint32_t take = n < PHYRF_CAL_PROFILE_ENTRIES - 1u ? n : PHYRF_CAL_PROFILE_ENTRIES - 1u;
    for (uint32_t i = 0; i < PHYRF_CAL_PROFILE_ENTRIES; i++)
        p[i] = i < take && entries != nullptr ? entries[i] : PHYRF_CAL_PROFILE_END;
}

namespace {
/* The number of usable entries of a profile: up to its end marker, the
 * first entry naming no type (logged) or its last slot. */
uint32_t usable(uint32_t ctx, const uint32_t *p)
{
    for (uint32_t i = 0; i < PHYRF_CAL_PROFILE_ENTRIES; i++) {
        if ((p[i] & 0xFFu) == PHYRF_CAL_PROFILE_END)
            return i;
        if ((p[i] & 0x1Fu) >= PHYRF_CAL_MAX_TYPE || p[i] > 0xFFu) {
            WLAN_LOG(CALSM_LOG_MODULE,
                     CALSM_LOG_LEVEL,
                     "CALSM: profile of callingContext=%d ends at entry %d: 0x%x names no calibration type",
                     ctx,
                     i,
                     p[i]);
            return i;
        }
    }
    return PHYRF_CAL_PROFILE_ENTRIES;
}
}  // namespace

uint32_t phyrf_cal_ProfileMask(uint32_t ctx)
{
    const uint32_t *p = phyrf_cal_Profile(ctx);
    if (p == nullptr)
        return 0;
    uint32_t mask = 0;
    const uint32_t n = usable(ctx, p);
    for (uint32_t i = 0; i < n; i++)
        mask |= 1u << (p[i] & 0x1Fu);
    return mask;
}

uint32_t phyrf_cal_BuildSequence(phyrf_phy_ctx *chanCtx, uint32_t ctx)
{
    const uint32_t *p = phyrf_cal_Profile(ctx);
    if (p == nullptr)
        return 0;
    std::memset(g_seq, 0, sizeof g_seq);
    const uint32_t n = usable(ctx, p);
    const bool ended = n < PHYRF_CAL_PROFILE_ENTRIES && (p[n] & 0xFFu) == PHYRF_CAL_PROFILE_END;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t type = p[i] & 0x1Fu;
        const uint8_t variance = (uint8_t)((p[i] >> 5) & 7u);
        build(chanCtx, ctx, type, variance, &g_seq[i]);
        if (phyrf_caldb_dbgLog) {
            WLAN_LOG(CALSM_LOG_MODULE,
                     CALSM_LOG_LEVEL,
                     "calSeqIdx=%d, rawCurCalTypeIdx = %d, curCalTypeIdx = %d, calTypeVarianceId=%d\n",
                     i,
                     p[i],
                     type,
                     variance);
            WLAN_LOG(CALSM_LOG_MODULE,
                     CALSM_LOG_LEVEL,
                     "CC::: generateCalSmTable=0x%p, callingContext=%d, curCalTypeIdx=%d\n",
                     word(&g_seq[i]),
                     ctx,
                     type);
        }
    }
    if (n > 0 && ended)
        g_seq[n - 1].lastIdx = (uint8_t)(n - 1);
    g_seq[0].first = 0;
    /* n is at most 32: the end marker has its own record. */
    g_seq[n].type = PHYRF_CAL_SEQ_END;
    return n;
}

const phyrf_cal_seq_rec *phyrf_cal_Sequence(void) { return g_seq; }

const phyrf_cal_input *phyrf_cal_Input(uint32_t type) { return type < PHYRF_CAL_MAX_TYPE ? &g_in[type] : nullptr; }

const phyrf_cal_seq_rec *phyrf_cal_RunProfile(phyrf_phy_ctx *chanCtx, uint32_t ctx)
{
    if (ctx > PHYRF_CAL_CTX_LAST)
        return nullptr;
    const uint32_t n = phyrf_cal_BuildSequence(chanCtx, ctx);
    const uint32_t cur = phyrf_curCallingCtx;
    uint32_t total = 0;
    bool ran[PHYRF_CAL_SEQ_RECS] = {};
    /* The records run only while the board enables calibration on the
     * band and the PHY's fast-channel-switch control asks for calibration
     * (the run's set-up, phyrf_cal_SmStart, asks for it); otherwise the
     * sequence is built and summed with nothing run. */
    const phyrf_fcs_ctl *fcs = chanCtx != nullptr ? phyrf_cal_FcsCtl(chanCtx->phy_id) : nullptr;
    const bool asked = fcs != nullptr && fcs->doCalFlag != nullptr && *fcs->doCalFlag != 0;
    if (chanCtx != nullptr && asked && phyrf_cal_IsCalAllowed(chanCtx)) {
        bool last_failed = false;
        for (uint32_t i = 0; i < n && g_seq[i].type != PHYRF_CAL_SEQ_END; i++) {
            const phyrf_cal_seq_rec &r = g_seq[i];
            if (r.enable == 0 || r.built == 0) {
                if (last_failed)
                    count(1, cur, r.type);
                continue;
            }
            phyrf_cal_timing &t = g_timing[r.type];
            t = phyrf_cal_timing{(uint8_t)chanCtx->phy_id, (uint8_t)cur, r.type2, r.calTypeVarianceId, 0, 0, 0};
            t.start_us = (uint32_t)cmnos_time_us();
            count(0, cur, r.type);
            const uint32_t cmd = k_cmd[r.type];
            if (phyrf_caldb_dbgLog)
                WLAN_LOG(CALSM_LOG_MODULE,
                         CALSM_LOG_LEVEL,
                         "CAL SM::: cal type idx=%d, ptrStandalone=%p, pIn=%p, pOut=%p\n",
                         r.type,
                         cmd,
                         r.pIn,
                         r.pOut);
            const uint32_t res = cmd == CALSM_NO_CMD ? 0u : hcaTrxCmdRaw(cmd, r.pIn, r.pOut);
            t.end_us = (uint32_t)cmnos_time_us();
            t.result = res == 1 ? PHYRF_CAL_RESULT_OK : PHYRF_CAL_RESULT_FAIL;
            last_failed = res != 1;
            if (last_failed)
                count(1, cur, r.type);
            const uint32_t dur = t.end_us - t.start_us;
            time_run(cur, r.type, t.start_us, dur);
            total += dur;
            ran[i] = true;
        }
    }
    const wal_channel &ch = cur_chan();
    WLAN_LOG(CALSM_LOG_MODULE,
             CALSM_LOG_LEVEL,
             "CALSM: callingContext=%d, mhz=%d, freq1=%d, freq2=%d, phy_mode=%3d, chainMask=%2X, Total_cal_time=%d us",
             ctx,
             ch.mhz,
             ch.band_center_freq1,
             ch.band_center_freq2,
             ch.phy_mode,
             phyrf_reset_struct_get()->curRxMask,
             total);
    if (phyrf_caldb_dbgLog) {
        WLAN_LOG(CALSM_LOG_MODULE, CALSM_LOG_LEVEL, "Summary starts: calibration with callingContext=%d\n", ctx);
        for (uint32_t i = 0; i < n && g_seq[i].enable != 0; i++) {
            const phyrf_cal_timing &t = g_timing[g_seq[i].type];
            WLAN_LOG(CALSM_LOG_MODULE,
                     CALSM_LOG_LEVEL,
                     " %d\t%d\t%d\t%d\t%d\n",
                     i,
                     g_seq[i].type,
                     g_seq[i].calTypeVarianceId,
                     t.result,
                     t.end_us - t.start_us);
        }
    }
    for (uint32_t i = 0; i < n; i++)
        if (ran[i])
            post_record(chanCtx, g_timing[g_seq[i].type]);
    return g_seq;
}

/* The set-up of a run: the calibration database on first use, the run's
 * set-up log and the fast-channel-switch flags. */
void phyrf_cal_SmStart(phyrf_phy_ctx *chanCtx, uint32_t callingCtx)
{
    phyrf_step_note(PHYRF_STEP_CAL_SM_START, word(chanCtx), callingCtx, 0);
    if (!g_db_inited) {
        phyrf_caldb_InitFreqGroups();
        g_db_inited = true;
    }
    WLAN_LOG(CALSM_LOG_MODULE,
             CALSM_LOG_LEVEL,
             "CALSM: %p,  callingContext=%d, dB size = %d, masterCalDbExist()=%d, isSBS=%d\n",
             word(chanCtx),
             callingCtx,
             CALSM_DB_SIZE,
             masterCalDbExist(),
             phyrf_cal_IsSbs(chanCtx));
    phyrf_cal_UpdateFcsCtl(chanCtx, callingCtx);
}

namespace {
/* The channel a table index was last calibrated on, as the control's
 * 28-byte record keeps it. */
struct fcs_chan {
    uint16_t mhz, f1, f2;
    uint8_t phy_mode, tbl_idx;
    uint16_t tx, rx;
    uint8_t rf_mode, pwr_mask, valid, pad;
    uint32_t puncture;
};
static_assert(sizeof(fcs_chan) <= PHYRF_FCS_CHAN_REC_BYTES, "the record fits the control's slot");

/* A channel record's line: PHY, chain masks, table index, power mask,
 * mode index, segment-1 centre and puncture bitmap. */
#define LOG_FCS_CHAN(fmt, phy, c)                                                                                      \
    WLAN_LOG(CALSM_LOG_MODULE,                                                                                         \
             CALSM_LOG_LEVEL,                                                                                          \
             fmt,                                                                                                      \
             phy,                                                                                                      \
             (c).rx,                                                                                                   \
             (c).tx,                                                                                                   \
             (c).tbl_idx,                                                                                              \
             (c).pwr_mask,                                                                                             \
             (c).rf_mode,                                                                                              \
             (c).f1,                                                                                                   \
             (c).puncture)
}  // namespace

void phyrf_cal_UpdateFcsCtl(phyrf_phy_ctx *chanCtx, uint32_t callingCtx)
{
    const uint32_t phy = chanCtx != nullptr ? chanCtx->phy_id : 0u;
    phyrf_fcs_ctl *f = phyrf_cal_FcsCtl(phy);
    if (f == nullptr || f->doCalFlag == nullptr)
        return;
    uint8_t *flags[] = {
        f->doCalFlag, f->doCalFlagRxDCO, f->doCalFlagCombIQ, f->doCalFlagPdc, f->doCalFlagRxSpur, f->doCalFlagPdet};
    for (uint8_t *b : flags)
        *b = 1;
    f->cur_context = (uint8_t)callingCtx;
    /* The start-up runs calibrate everything. */
    if (f->startup_runs < f->startup_limit && masterCalDbExist()) {
        f->startup_runs++;
        return;
    }
    const wal_channel &ch = cur_chan();
    const phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint32_t slot = callingCtx == 2 ? 0u : rs->cur_tbl_idx % PHYRF_FCS_TBL_IDXS;
    phyrf_cca_puncture punct{};
    phyrf_reset_GetCcaPuncture(chanCtx, &punct);
    const phyInput *in = phyDevGetGlobalInput();
    fcs_chan now{ch.mhz,
                 ch.band_center_freq1,
                 ch.band_center_freq2,
                 ch.phy_mode,
                 rs->cur_tbl_idx,
                 rs->curTxMask,
                 rs->curRxMask,
                 (uint8_t)phyrf_ModeIndex(),
                 (uint8_t)(in != nullptr ? in->pwrMask & 7u : 0u),
                 1,
                 0,
                 punct.cca_puncture_bitmap};
    fcs_chan prev{};
    std::memcpy(&prev, f->prev_chan[slot], sizeof prev);
    /* Only a full channel switch back to the channel its table index was
     * calibrated on, with the same mode index and no forced calibration,
     * keeps what it has; then only the channel slot's requests run. */
    const bool same = callingCtx == 1 && prev.valid == 1 && prev.mhz == now.mhz && prev.f1 == now.f1 &&
                      prev.f2 == now.f2 && prev.phy_mode == now.phy_mode && prev.tbl_idx == now.tbl_idx &&
                      prev.rf_mode == now.rf_mode && phyrf_cs_state_get()->force_cal == 0;
    if (same && prev.tx == now.tx && prev.rx == now.rx) {
        phyrf_fcs_req *req = phyrf_cal_FcsRequest(phyrf_cal_FcsRequestSlot(phy, rs->cur_tbl_idx, callingCtx));
        for (uint32_t i = 0; i < 5; i++)
            *flags[i] = 0;
        if (req != nullptr) {
            req->chain = 0;
            *f->doCalFlagCombIQ = req->combIQ != 0 ? 1 : 0;
            *f->doCalFlagRxDCO = req->rxdco != 0 ? 1 : 0;
            *f->doCalFlagPdc = 0;
            *f->doCalFlagRxSpur = req->rxspur != 0 ? 1 : 0;
            *f->doCalFlag = *f->doCalFlagCombIQ | *f->doCalFlagRxDCO | *f->doCalFlagPdc | *f->doCalFlagRxSpur;
        }
    }
    if (same && prev.puncture == now.puncture)
        *f->doCalFlagPdet = 0;
    std::memcpy(f->prev_chan[slot], &now, sizeof now);
    LOG_FCS_CHAN("Previous: PhyId=%d, rCM=%x, tCM=%x, TalIdx=%d, PwrMask=%d, RFmode=%d, "
                 "FcsCtl->previousChan.previousChan[phyIdIs][currentTalIdx].band_center_freq1=%d ,puncture_bitmap = "
                 "%d\n",
                 phy,
                 prev);
    LOG_FCS_CHAN("current : PhyId=%d, rCM=%x, tCM=%x, TalIdx=%d, PwrMask=%d, RFmode=%d, curChan->band_center_freq1=%d "
                 "puncture_bitmap = %d\n",
                 phy,
                 now);
    WLAN_LOG(
        CALSM_LOG_MODULE,
        CALSM_LOG_LEVEL,
        ":::: PhyId=%d, cur callingContext = %d, FcsCtl->doCalFlag = %d, FcsCtl->doCalFlagCombIQ = %d, "
        "FcsCtl->doCalFlagRxDCO = %d, FcsCtl->doCalFlagPdc = %d, FcsCtl->doCalFlagRxSpur = %d,FcsCtl->doCalFlagPdet "
        "= %d",
        phy,
        callingCtx,
        *f->doCalFlag,
        *f->doCalFlagCombIQ,
        *f->doCalFlagRxDCO,
        *f->doCalFlagPdc,
        *f->doCalFlagRxSpur,
        *f->doCalFlagPdet);
    WLAN_LOG(CALSM_LOG_MODULE,
             CALSM_LOG_LEVEL,
             ":::: preProfileExcludeScan = %d, txloCorrupted = %d, currentRFmode = %d\n",
             f->preProfileExcludeScan,
             f->txloCorrupted,
             now.rf_mode);
    /* A scan keeps the context it interrupted. */
    if (callingCtx != 2)
        f->preProfileExcludeScan = (uint8_t)callingCtx;
}

void phyrf_cal_RunCalSmNoStart(phyrf_phy_ctx *chanCtx, uint32_t callingCtx)
{
    const uint32_t *p = phyrf_cal_Profile(callingCtx);
    phyrf_step_note(PHYRF_STEP_CAL_RUN_NO_START, word(chanCtx), callingCtx, p != nullptr ? p[0] : 0xFFu);
    (void)phyrf_cal_RunProfile(chanCtx, callingCtx);
}

void phyrf_cal_RunCalSm(phyrf_phy_ctx *chanCtx, uint32_t ctx)
{
    phyrf_cal_SmStart(chanCtx, ctx);
    if (ctx != PHYRF_CAL_CTX_NONE)
        (void)phyrf_cal_RunProfile(chanCtx, ctx);
}

namespace {
uint8_t g_ftm_run_rec[PHYRF_CAL_FTM_RUN_BYTES];
}  // namespace

void phyrf_cal_SetFtmRunRecord(const uint8_t *rec, uint32_t n)
{
    memset(g_ftm_run_rec, 0, sizeof g_ftm_run_rec);
    if (rec != nullptr)
        memcpy(g_ftm_run_rec, rec, n < sizeof g_ftm_run_rec ? n : sizeof g_ftm_run_rec);
}

const uint8_t *phyrf_cal_FtmRunRecord(void) { return g_ftm_run_rec; }

void phyrf_cal_log_calibration_stats(uint32_t kind, uint32_t ctx, uint32_t type, uint32_t periodic)
{
    phyrf_cal_stats *s = phyrf_cal_stats_get(0);
    if (s == nullptr)
        return;
    if (periodic) {
        const int ptype = type == 3 ? 0 : type == 13 ? 1 : type == 14 ? 2 : -1;
        if (ctx != 1 || ptype < 0 || kind > 1)
            return;
        s->ctr.periodic[ptype][kind]++;
        WLAN_LOG(
            CALSM_LOG_MODULE,
            CALSM_LOG_LEVEL,
            "phyrf_cal_log_calibration_stats : CAL_STATS periodicCalType %d cal_triggered_cnt: %d cal_fail_cnt: %d",
            (uint32_t)ptype,
            s->ctr.periodic[ptype][0],
            s->ctr.periodic[ptype][1]);
        return;
    }
    if (ctx > PHYRF_CAL_CTX_LAST || type >= PHYRF_CAL_MAX_TYPE || kind >= PHYRF_CAL_STATS_CTRS)
        return;
    s->valid[ctx] = 1;
    if (s->used[ctx][type] == 0) {
        s->used[ctx][type] = 1;
        s->num_types[ctx]++;
    }
    uint32_t *c = s->ctr.cnt[ctx][type];
    c[kind]++;
    if (phyrf_caldb_dbgLog)
        WLAN_LOG(CALSM_LOG_MODULE,
                 CALSM_LOG_LEVEL,
                 "phyrf_cal_log_calibration_stats : CAL_STATS calProfile %d calType %d cal_triggered_cnt: %d "
                 "cal_fail_cnt: %d cal_fcs_cnt: %d cal_fcs_fail_cnt: %d",
                 ctx,
                 type,
                 c[0],
                 c[1],
                 c[2],
                 c[3]);
}

const phyrf_cal_timing *phyrf_cal_Timing(uint32_t type)
{
    return type < PHYRF_CAL_MAX_TYPE ? &g_timing[type] : nullptr;
}

const phyrf_cal_run_stats *phyrf_cal_RunStats(uint32_t ctx, uint32_t type)
{
    return ctx < PHYRF_CAL_TIMED_CTXS && type < PHYRF_CAL_MAX_TYPE ? &g_runs[ctx][type] : nullptr;
}

const phyrf_tpc_pktlog_ops *phyrf_cal_pktlog_register(const phyrf_tpc_pktlog_ops *ops)
{
    const phyrf_tpc_pktlog_ops *held = g_pktlog;
    g_pktlog = ops;
    return held;
}
