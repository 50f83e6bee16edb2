/*
 * The transceiver's calibration sub-component (phyrf_calsub.h).
 */
#include "phy/phyrf_calsub.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/phydev.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_calsm_adc.h"
#include "phy/phyrf_cbc.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define CALSUB_LOG_MODULE 3
#define CALSUB_LOG_LEVEL 4

namespace {

constexpr uint32_t kFwMission = 0, kFwFtm = 1, kFwMode3 = 3;
constexpr uint32_t kChanFlagFtmSplit = 1u << 9;
constexpr uint32_t kBothChains = 3;
constexpr uint32_t kNfFirst6gMhz = 5920;
constexpr uint32_t kNfSettingDefault = 0x40000;
constexpr uint32_t kNfCtrlMission = 130;
constexpr uint32_t kNfLogBit = 1u << 7;
/* The NF calibration's mode: 2, or with any of these type bits 130 (bit
 * 8) or 2, plus type bits 11 and 12 moved down to bits 3 and 4. */
constexpr uint32_t kNfModeDefault = 2, kNfModeBit8 = 130, kNfModeTypeBits = 0x180100u;
constexpr uint32_t kNfValueBias = 130048; /* (v + 130048) >> 1 as s16 is (v - 1024) / 2 */
/* Read type 64 reads the run-time noise floor; 512 means none was read. */
constexpr uint32_t kNfReadRunTime = 64, kNfValueUnread = 512;

struct nf_kind {
    uint32_t setting;
    uint8_t iter;
};
struct calsub_state {
    nf_kind kind[2]; /* [0] off channel, [1] home channel */
    uint32_t ctrl[2];
    uint32_t read_type;
    uint8_t nf_work[PHYRF_NF_SETTINGS_BYTES];
    uint8_t nf_saved[PHYRF_NF_SETTINGS_BYTES];
    uint32_t nf_applied;
    /* The run-time noise floor of each PHY, chain and segment that read
     * type 64 falls back on for a value of 512. */
    uint32_t nf_cache[PHYRF_MAX_PHYS][PHYRF_NF_CHAIN_VALUES][PHYRF_NF_SEGMENTS_MAX];
    uint16_t saved_tx, saved_rx;
    uint32_t last_profile;
    phyrf_cal_context ctx[PHYRF_MAX_PHYS];
};
calsub_state g;

nf_kind &kind_of(uint32_t chan_flags) { return g.kind[(chan_flags & PHYRF_NF_CHAN_HOME_FLAG) ? 1 : 0]; }

/* Segments of a read: 1, or by bandwidth class when the type asks for
 * them. */
uint32_t segments(uint32_t type, uint32_t bw_class)
{
    if ((type & 0x3800u) == 0)
        return 1;
    static constexpr uint8_t k_by_class[] = {1, 1, 2, 4, 8, 16, 2};
    return bw_class < sizeof(k_by_class) ? k_by_class[bw_class] : 1u;
}

}  // namespace

void phyrf_cal_ForceBothChains(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return;
    phyrf_reset_GetCurChanParams(phy, &g.saved_tx, &g.saved_rx);
    phyrf_reset_SetChainMask(phy, kBothChains, kBothChains);
    hcaBbCmdSel_reset_503(phy, 0);
}

void phyrf_cal_RestoreChains(phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return;
    phyrf_reset_SetChainMask(phy, g.saved_tx, g.saved_rx);
    hcaBbCmdSel_reset_503(phy, 0);
}

void phyrf_cal_SavedChains(uint32_t *tx, uint32_t *rx)
{
    if (tx != nullptr)
        *tx = g.saved_tx;
    if (rx != nullptr)
        *rx = g.saved_rx;
}

void phyrf_cal_DumpCalLuts(phyrf_phy_ctx *phy, uint8_t mask)
{
    WLAN_LOG(CALSUB_LOG_MODULE, CALSUB_LOG_LEVEL, "DumpCalLuts Dump mask = %d", mask);
    if (phy == nullptr) {
        WLAN_LOG(CALSUB_LOG_MODULE, CALSUB_LOG_LEVEL, "pHandle is NULL");
        return;
    }
    uint8_t req[2] = {(uint8_t)(mask & 15u), (uint8_t)(mask >> 4)};
    (void)phyDevCallG(PHYRF_CAL_DUMP_LUTS_OP, req, nullptr);
}

/* Desense thresholds and gain limits of both chains as the chip's NF
 * settings record carries them (14 little-endian words). */
const uint8_t kPhyrfNfDesenseSettings[PHYRF_NF_SETTINGS_BYTES] = {
    0x01, 0x00, 0x00, 0x00, 0xC4, 0xFF, 0xFF, 0xFF, 0xC4, 0xFF, 0xFF, 0xFF, 0x0A, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
    0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

void phyrf_cal_NfDesense(phyrf_phy_ctx *phy, uint32_t chan_flags, uint32_t enable)
{
    if (phy == nullptr || (kind_of(chan_flags).setting & PHYRF_NF_DESENSE_SETTING_BIT) == 0)
        return;
    if (g_halphy_debug_mask & kNfLogBit)
        WLAN_LOG(
            CALSUB_LOG_MODULE, CALSUB_LOG_LEVEL, "NfCalibration desense enable %u for phyId %u", enable, phy->phy_id);
    if (enable == 1) {
        (void)phyDevCallG(PHYRF_NF_SETTINGS_OP, g.nf_work, g.nf_saved);
        memcpy(g.nf_work, kPhyrfNfDesenseSettings, sizeof g.nf_work);
    } else if (enable == 0) {
        memcpy(g.nf_work, g.nf_saved, sizeof g.nf_work);
    }
    g.nf_applied = 1;
    (void)phyDevCallG(PHYRF_NF_SETTINGS_OP, g.nf_work, nullptr);
}

const uint8_t *phyrf_cal_NfSettingsWork(void) { return g.nf_work; }
const uint8_t *phyrf_cal_NfSettingsSaved(void) { return g.nf_saved; }
uint32_t phyrf_cal_NfSettingsApplied(void) { return g.nf_applied; }

void phyrf_cal_SetNfInputBytes(phyrf_phy_ctx *phy, uint32_t a, uint32_t b)
{
    if (phy == nullptr)
        return;
    phyInput *in = phyDevGetGlobalInput();
    in->isSBS = (uint8_t)a;
    in->resetOpt27 = (uint8_t)b;
    (void)phyDevCallA0(PHYRF_CAL_NF_INPUT_OP, in);
}

uint32_t phyrf_cal_SelectCalProfile(phyrf_phy_ctx *phy, uint32_t a, uint32_t mode, uint32_t chan_flags)
{
    (void)a;
    phyrf_cal_ForceBothChains(phy);
    const uint32_t fw = platform_get_fw_mode();
    uint32_t p = calProfile;
    if (fw == kFwMission)
        p = (p == 3 || p == 5 || p == 8) ? p : (mode == 1 ? 1u : 2u);
    else if (fw == kFwFtm)
        p = (chan_flags & kChanFlagFtmSplit) ? 8u : 1u;
    else if (fw == kFwMode3)
        p = 1;
    calProfile = (uint8_t)p;
    g.last_profile = p;
    calProfile = PHYRF_CAL_PROFILE_NONE;
    phyrf_cal_RestoreChains(phy);
    return p;
}

uint32_t phyrf_cal_LastSelectedProfile(void) { return g.last_profile; }

uint32_t g_periodicNFcalDisable;

void phyrf_cal_NfCalSettings(phyrf_phy_ctx *phy, uint32_t chan_flags, uint32_t flags, uint32_t *value)
{
    if (value == nullptr)
        return;
    nf_kind &k = kind_of(chan_flags);
    if (flags & (1u << 21)) {
        if ((k.setting & 2u) == 0)
            *value = (k.setting & (1u << 18)) ? 0x80000u : 0x100000u;
        else
            *value = 256;
        return;
    }
    nf_kind &target = g.kind[(flags & (1u << 16)) ? 1 : 0];
    if (flags & (1u << 15))
        *value = k.setting;
    if (flags & (1u << 14))
        target.setting = *value;
    if (flags & (1u << 17))
        target.iter = (uint8_t)*value;
    if (flags & (1u << 22))
        *value = (k.setting & 4u) == 0 ? 0u : k.iter == 8 ? 12u : (uint32_t)k.iter * 65536u / 10u;
    if ((flags & (1u << 24)) && phy != nullptr)
        (void)phyDevCallG(160, nullptr, nullptr);
    if (flags & (1u << 25))
        g.ctrl[0] = *value;
    if (flags & (1u << 26))
        g.ctrl[1] = *value;
    if (flags & (1u << 11))
        g.read_type = *value != 0 ? 16u : 0u;
    if (flags & (1u << 12))
        g.read_type = *value != 0 ? 64u : 0u;
    if (flags & (1u << 13))
        g.read_type = *value != 0 ? 1024u : 0u;
}

int32_t phyrf_cal_NfRegRead(phyrf_phy_ctx *phy, uint32_t type, uint32_t bw_class, uint32_t count, uint32_t *out,
                            uint32_t out_words)
{
    if (phy == nullptr || out == nullptr || phy->phy_id >= PHYRF_MAX_PHYS) {
        if (g_halphy_debug_mask & kNfLogBit)
            WLAN_LOG(CALSUB_LOG_MODULE, CALSUB_LOG_LEVEL, "NfRegRead failure. NULL point error or inactive phy");
        return -1;
    }
    const uint32_t segs = segments(type, bw_class);
    if (2 * segs > count)
        return -1;
    uint32_t read_type = g.read_type;
    if (read_type == 0)
        read_type = (type & 0x810u) ? 16u : (type & 0x2400u) ? 1024u : 64u;
    /* The chip layer's request record carries the read type; its result
     * record names where the registers land, a row of words per chain. */
    uint8_t req[PHYRF_NF_REQ_BYTES] = {};
    for (uint32_t i = 0; i < 4; i++)
        req[PHYRF_NF_REQ_TYPE_AT + i] = (uint8_t)(read_type >> (8 * i));
    uint32_t v[PHYRF_NF_CHAIN_VALUES][PHYRF_NF_ROW_WORDS] = {};
    uint32_t res[2] = {0, hcaPtrWord(v)};
    if (phyDevCallG(PHYRF_NF_CHIP_OP, req, res) == PHYDEV_ABSENT)
        return -1;
    uint32_t vals[PHYRF_NF_CHAIN_VALUES * PHYRF_NF_SEGMENTS_MAX] = {};
    for (uint32_t c = 0; c < PHYRF_NF_CHAIN_VALUES; c++)
        for (uint32_t s = 0; s < segs && s < PHYRF_NF_ROW_WORDS; s++) {
            uint32_t val = v[c][s];
            uint32_t &cached = g.nf_cache[phy->phy_id][c][s];
            if (read_type == kNfReadRunTime && val == kNfValueUnread) {
                val = cached;
                WLAN_LOG(CALSUB_LOG_MODULE,
                         CALSUB_LOG_LEVEL,
                         "NfRegRead : phyId:%d i20MhzSegment %d rfChain :%d g_CacheRunTimeNF:%d",
                         phy->phy_id,
                         s,
                         c,
                         val);
            } else if (read_type == kNfReadRunTime) {
                cached = val;
            }
            if (g_halphy_debug_mask & kNfLogBit)
                WLAN_LOG(CALSUB_LOG_MODULE,
                         CALSUB_LOG_LEVEL,
                         "NfRegRead nfType: 0x%08x, chainIdx: %u, i20MhzSegment: %u, NFValue: %d",
                         type,
                         c,
                         s,
                         ((int32_t)val - 1024) / 2);
            vals[c * segs + s] = val;
        }
    /* The caller's count may exceed both the values read and its output. */
    uint32_t n = count < out_words ? count : out_words;
    if (n > PHYRF_NF_CHAIN_VALUES * PHYRF_NF_SEGMENTS_MAX)
        n = PHYRF_NF_CHAIN_VALUES * PHYRF_NF_SEGMENTS_MAX;
    memcpy(out, vals, n * sizeof(uint32_t));
    return 0;
}

int32_t phyrf_cal_NfRegReadForMode(phyrf_phy_ctx *phy, uint32_t phy_mode, uint32_t type, uint32_t count, uint32_t *out)
{
    /* Width classes 20, 40, 80, 160, (none), 320 and 80+80 MHz as the
     * register read's bandwidth classes. */
    static constexpr uint8_t k_read_class[] = {0, 2, 3, 4, 0, 5, 4};
    const uint32_t w = phyrf_reset_GetWidthClass(phy_mode);
    const uint32_t cls = w < sizeof(k_read_class) ? k_read_class[w] : 0u;
    return phyrf_cal_NfRegRead(phy, type, cls, count, out, PHYRF_NF_CHAIN_VALUES * PHYRF_NF_SEGMENTS_MAX);
}

int16_t phyrf_cal_GetNf(phyrf_phy_ctx *phy, uint32_t chain)
{
    if (chain > 1)
        return 0;
    uint32_t v[2] = {};
    if (phyrf_cal_NfRegRead(phy, 16, 0, 2, v, 2) != 0)
        return 0;
    return (int16_t)((v[chain] + kNfValueBias) >> 1);
}

void phyrf_cal_PrepareCalContext(phyrf_phy_ctx *phy, uint32_t event, uint8_t type, phyrf_cal_prep_rec *rec)
{
    if (phy == nullptr || rec == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return;
    phyrf_cal_context &c = g.ctx[phy->phy_id];
    c.prepared++;
    c.type = type;
    c.event = event;
    rec->run = 1;
    phyrf_cal_stats_Triggered(phy->phy_id, calProfile, type);
}

void PrepareAdcCal(phyrf_phy_ctx *phy, uint32_t event, uint8_t type, phyrf_cal_prep_rec *rec)
{
    if (rec == nullptr)
        return;
    rec->type = type;
    rec->run = 0;
    if (type == 10 || rec->calTypeVarianceId <= 1)
        phyrf_cal_PrepareCalContext(phy, event, type, rec);
}

const phyrf_cal_context *phyrf_cal_GetCalContext(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? &g.ctx[phy_id] : nullptr;
}

void phyrf_cal_ApplyCalDbBandGroups5g(uint16_t *lists, uint32_t n, uint32_t len)
{
    if (lists == nullptr)
        return;
    for (uint32_t l = 0; l < n; l++) {
        uint16_t *list = lists + l * len;
        for (uint32_t i = 0; i < len && list[i] != 0xFFFFu; i++)
            if (list[i] > kNfFirst6gMhz) {
                list[i] = 0xFFFFu;
                break;
            }
    }
}

void phyrf_calsub_reset(void) { g = calsub_state{}; }

void phyrf_calsub_Construct(uint32_t fw_mode)
{
    g = calsub_state{};
    g.kind[0].iter = g.kind[1].iter = 1;
    g.read_type = 0;
    if (fw_mode != kFwMission && fw_mode != kFwFtm)
        return;
    g.kind[0].setting = g.kind[1].setting = kNfSettingDefault;
    g.ctrl[0] = g.ctrl[1] = fw_mode == kFwMission ? kNfCtrlMission : 0u;
}

namespace {

bool nf_logging(void) { return (g_halphy_debug_mask & kNfLogBit) != 0; }

}  // namespace

uint32_t phyrf_cal_NfCalibration(phyrf_phy_ctx *phy, uint32_t chan_flags, uint32_t type)
{
    if (phy == nullptr)
        return 1;
    const uint32_t home = (chan_flags & PHYRF_NF_CHAN_HOME_FLAG) != 0 ? 1u : 0u;
    if (type == 0) {
        if (nf_logging())
            WLAN_LOG(CALSUB_LOG_MODULE,
                     CALSUB_LOG_LEVEL,
                     "NfCalibration disabled for phyId %u isHomeChan %u",
                     phy->phy_id,
                     home);
        return 1;
    }
    const nf_kind &k = kind_of(chan_flags);
    uint32_t mode = kNfModeDefault;
    if (type & kNfModeTypeBits)
        mode = ((type & (1u << 8)) ? kNfModeBit8 : kNfModeDefault) + (((type >> 8) & 0x18u));
    uint8_t in[PHYRF_NF_CAL_INPUT_BYTES] = {};
    in[0] = k.iter;
    in[1] = (uint8_t)mode;
    memcpy(in + 4, &g.ctrl[0], 4);
    memcpy(in + 8, &g.ctrl[1], 4);
    const uint32_t r = phyDevNoiseFloorCal(in, nullptr);
    if (nf_logging()) {
        if (r == 1)
            WLAN_LOG(CALSUB_LOG_MODULE,
                     CALSUB_LOG_LEVEL,
                     "NfCalibration type 0x%x nfCalIterCnt %u trigger success for phyId %u isHomeChan %u",
                     type,
                     k.iter,
                     phy->phy_id,
                     home);
        else
            WLAN_LOG(CALSUB_LOG_MODULE,
                     CALSUB_LOG_LEVEL,
                     "NfCalibration type 0x%x nfCalIterCnt %u trigger failure for phyId %u isHomeChan %u",
                     type,
                     k.iter,
                     phy->phy_id,
                     home);
    }
    return 1;
}

uint16_t phyrf_cal_GetChanSig(void) { return g_phyrf_calsm_chan.mhz; }
