/*
 * The feature test and debug commands of the PHY debug dispatcher
 * (phyrf_debug_feature.h).
 */
#include "phy/dbg/phyrf_debug_feature.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_swprofile.h"
#include "phy/phyrf_rtt.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"

#define FEAT_LOG_MODULE 67u
#define FEAT_LOG_MODULE_PHY 3u
#define FEAT_LOG_MODULE_AFC 18u
#define FEAT_LOG_LEVEL 4u

#define FEAT_LOG(...) WLAN_LOG(FEAT_LOG_MODULE, FEAT_LOG_LEVEL, __VA_ARGS__)

namespace {

phyrf_fcs_state g_fcs;
phyrf_rxtd_state g_rxtd[PHYRF_MAX_PHYS];
phyrf_rtt11az_settings g_rtt11az[PHYRF_MAX_PHYS];

/* The context of a PHY id below the number of PHYs, without the error
 * trace of an id the image does not have. */
phyrf_phy_ctx *phy_of(uint32_t phy_id) { return phy_id < PHYRF_MAX_PHYS ? phyrf_GetPhyCtx(phy_id) : nullptr; }

/* ---- 62 ---- */

const phyrf_debug_phy_onoff_ops *g_onoff;
uint32_t g_onoff_status;
constexpr int32_t ONOFF_WAIT_US = 1000;
constexpr uint32_t ONOFF_VREG = 0, ONOFF_TLV_VREG = 1, ONOFF_VREG_TWICE = 2;

void onoff_call(void (*fn)(uint32_t), uint32_t phy_id)
{
    if (fn != nullptr)
        fn(phy_id);
}

/* ---- 89 ---- */

constexpr uint32_t AFC_GRP_RESET = 0, AFC_GRP_PAYLOAD = 1, AFC_GRP_DEPLOY = 2, AFC_GRP_CTL = 3;

void afc_reset(uint32_t mac, uint32_t action)
{
    if (action == 1) {
        FEAT_LOG("AFC Debug cmd: AFC_RESET_TRIGGER ");
        if (phyrf_afc_reset_trigger(mac) == 0) {
            FEAT_LOG("AFC Debug cmd: Afc Query already enabled,saving the reset Flag");
        } else {
            FEAT_LOG("AFC Debug cmd: Reset received while TTL running,AFC query request sent");
            FEAT_LOG("AFC Debug cmd: Triggered AFC request");
        }
    } else if (action == 2) {
        WLAN_LOG(FEAT_LOG_MODULE_AFC, FEAT_LOG_LEVEL, "AFC: Reset status: %d", g_afc_reset_flag);
        FEAT_LOG("AFC Debug cmd: reset status %d", g_afc_reset_flag);
    } else {
        FEAT_LOG("AFC Debug cmd: Invalid test arguments");
    }
}

void afc_payload(uint32_t mac, uint32_t action)
{
    FEAT_LOG("AFC Debug cmd: AFC_PAYLOAD_CLEAR cmd for mac_id = %u", mac);
    switch (action) {
    case 1: {
        const uint32_t st = (uint32_t)(uint8_t)g_AFC_payload_status ^ 1u;
        WLAN_LOG(FEAT_LOG_MODULE_AFC, FEAT_LOG_LEVEL, "AFC : Payload status = %d", st);
        FEAT_LOG("AFC Debug cmd: Payload status= %u", st);
        break;
    }
    case 2:
        if (phyrf_afc_proxy_payload_clear(mac) == 0)
            FEAT_LOG("AFC Debug cmd: AFC Payload cleared and SWITCH_TO_LOW_POWER_MODE Event sent");
        else
            FEAT_LOG("AFC Debug cmd: AFC Payload clear failed");
        break;
    case 3:
        phyrf_afc_ClearPayload();
        FEAT_LOG("AFC Debug cmd: AFC Payload cleared");
        break;
    default: FEAT_LOG("Invalid argument"); break;
    }
}

/* ---- 103 ---- */

constexpr uint32_t FCS_GROUPS = 2, FCS_ITEMS = 4;
/* The enable bits of each item of group 0; group 1's are these << 3. */
constexpr uint32_t k_fcs_item_bits[FCS_ITEMS] = {0x1u, 0x2u, 0x5u, 0x7u};
constexpr uint32_t FCS_GROUP_SHIFT = 3;

void fcs_disable(uint32_t group, uint32_t item)
{
    phyrf_fcs_group_state &g = g_fcs.group[group];
    switch (item) {
    case 0: memset(g.item0, 0, sizeof g.item0); break;
    case 1: g.item1 = 0; break;
    case 2:
        memset(g.item2, 0, sizeof g.item2);
        g.item2_value = 0;
        break;
    default: memset(g.item3, 0, sizeof g.item3); break;
    }
    g_fcs.rriEnableFlag &= ~(k_fcs_item_bits[item] << (FCS_GROUP_SHIFT * group));
}

/* ---- 134 ---- */

constexpr uint32_t AOA_CHAINS = 2;
constexpr uint32_t AOA_GROUPS = 3;

int32_t aoa_degrees(uint16_t phase, uint32_t deg) { return deg ? (int32_t)(((uint32_t)phase * 360u) >> 10) : -1; }

/* One chain's readout and dump: false when the transceiver has no data. */
bool aoa_chain(phyrf_phy_ctx *phy, uint32_t freq, uint32_t chain, uint32_t group, uint32_t deg, bool log_select)
{
    if (log_select)
        FEAT_LOG("Dump_AOA: Phase data for selected chan %u chainIdx %u", freq, chain);
    const uint16_t *phase = nullptr, *stop = nullptr;
    uint32_t count = 0;
    (void)hcaTrxCmd_11792(hcaPtrWord(phy), freq, chain, hcaPtrWord(&phase), hcaPtrWord(&stop), hcaPtrWord(&count));
    if (phase == nullptr || stop == nullptr || count == 0) {
        FEAT_LOG(" Dump_AOA: No Data Available");
        return false;
    }
    phyrf_debug_AoaGroupDump(phase, stop, count, group, deg);
    return true;
}

/* ---- 138 ---- */

constexpr uint32_t RTT11AZ_SET_DELTA = 0, RTT11AZ_SET_POWER = 1, RTT11AZ_SET_CHE = 2, RTT11AZ_PROGRAM = 3;
constexpr uint32_t RTT11AZ_PROGRAM_ARGS = 3, RTT11AZ_SET_ARGS = 7;
constexpr uint32_t RTT11AZ_KIND_PROGRAM = 1;

}  // namespace

/* ---- 62: PHY on/off sequence test ---- */

void phyrf_debug_phy_onoff_ops_register(const phyrf_debug_phy_onoff_ops *ops) { g_onoff = ops; }
uint32_t phyrf_debug_PhyOnOffStatus(void) { return g_onoff_status; }

void phyrf_debug_DebugCmdPhyOnOffSeq(uint32_t n, const uint32_t *a)
{
    if (n != 3) {
        FEAT_LOG("DebugCmdPhyOnOffSeq : Invalid test arguments");
        return;
    }
    const uint32_t phy_id = a[1];
    if (phy_id >= PHYRF_MAX_PHYS) {
        FEAT_LOG("DebugCmdPhyOnOffSeq : Invalid phyId %u", phy_id);
        return;
    }
    phyrf_phy_ctx *phy = phy_of(phy_id);
    phyrf_reset_state *st = phy != nullptr ? phyrf_reset_state_get(phy) : nullptr;
    if (st == nullptr) {
        FEAT_LOG("DebugCmdPhyOnOffSeq : Invalid pHandle for phyId %u", phy_id);
        return;
    }
    FEAT_LOG("DebugCmdPhyOnOffSeq : Pretest Counter phyId %u, cfActiveLow_Fail_cnt %04u, cfActiveLow_Pass_cnt %04u, "
             "phyOffThroughVregCnt %04u",
             phy_id,
             st->cfActiveLow_Fail_cnt,
             st->cfActiveLow_Pass_cnt,
             st->phyOffThroughVregCnt);
    const phyrf_debug_phy_onoff_ops ops = g_onoff != nullptr ? *g_onoff : phyrf_debug_phy_onoff_ops{};
    onoff_call(ops.phy_off, phy_id);
    cmnos_delay_us(ONOFF_WAIT_US);
    onoff_call(ops.stop_pcu_rx, phy_id);
    cmnos_delay_us(ONOFF_WAIT_US);
    uint32_t status = 0;
    switch (a[2]) {
    case ONOFF_VREG:
        FEAT_LOG("DebugCmdPhyOnOffSeq : Validating vreg based phyOff for phyId %u", phy_id);
        status = phyrf_reset_BbResetCmd505_k11(phy);
        break;
    case ONOFF_TLV_VREG:
        FEAT_LOG("DebugCmdPhyOnOffSeq : Validating tlv based phyOff followed by vreg based phyOff for phyId %u",
                 phy_id);
        onoff_call(ops.stop_rx_dma, phy_id);
        status = phyrf_reset_BbResetCmd505_k11(phy);
        break;
    case ONOFF_VREG_TWICE:
        FEAT_LOG("DebugCmdPhyOnOffSeq : Validating calling vreg based phyOff twice for phyId %u", phy_id);
        (void)phyrf_reset_BbResetCmd505_k11(phy);
        status = phyrf_reset_BbResetCmd505_k11(phy);
        break;
    default:
        FEAT_LOG("DebugCmdPhyOnOffSeq : Validating tlv based phyOff for phyId %u", phy_id);
        onoff_call(ops.stop_rx_dma, phy_id);
        break;
    }
    g_onoff_status = status;
    cmnos_delay_us(ONOFF_WAIT_US);
    onoff_call(ops.phy_on, phy_id);
    FEAT_LOG("DebugCmdPhyOnOffSeq : Posttest Counter phyId %u, cfActiveLow_Fail_cnt %04u, cfActiveLow_Pass_cnt %04u, "
             "phyOffThroughVregCnt %04u , phyoff_status=%d",
             phy_id,
             st->cfActiveLow_Fail_cnt,
             st->cfActiveLow_Pass_cnt,
             st->phyOffThroughVregCnt,
             status);
}

/* ---- 89: AFC debug ---- */

void phyrf_debug_AfcDebugCmd(uint32_t n, const uint32_t *a)
{
    const uint32_t phy_id = n > 1 ? a[1] : 0;
    if (n < 2 || phy_of(phy_id) == nullptr) {
        FEAT_LOG("AFC Debug cmd: PHY HANDLE Invalid");
        return;
    }
    if (n != 4) {
        FEAT_LOG("AFC Debug cmd: Invalid number of test arguments ");
        return;
    }
    const uint32_t mac = phy_id, action = a[3];
    switch (a[2]) {
    case AFC_GRP_RESET: afc_reset(mac, action); break;
    case AFC_GRP_PAYLOAD: afc_payload(mac, action); break;
    case AFC_GRP_DEPLOY:
        if (action != 1) {
            FEAT_LOG("Invalid argument");
            break;
        }
        FEAT_LOG("AFC Debug cmd: AFC device deployment cmd for mac_id = %u", mac);
        FEAT_LOG("AFC Debug cmd: device deployment information");
        phyrf_afc_LogPowerModeConfig();
        FEAT_LOG("AFC Debug cmd: is_tx_allowed %d", phyrf_afc_is_tx_allowed(&phyrf_cs_state_get()->cur_chan));
        break;
    case AFC_GRP_CTL:
        if (action != 1) {
            FEAT_LOG("Invalid argument");
            break;
        }
        FEAT_LOG("AFC_CTL : CTL regenerattion logs");
        phyrf_afc_LogOobeResults();
        break;
    default: FEAT_LOG("Invalid sub cmd ID"); break;
    }
}

/* ---- 93: software profile override ---- */

void phyrf_debug_OverrideSwProfile(uint32_t n, const uint32_t *a)
{
    if (n != 4 && n != 5) {
        FEAT_LOG("OverrideSwProfile: Invalid number of  arguments %u. Must be 4 or 5", n);
        return;
    }
    if (a[2] != 0 && a[2] != HDS_SW_PROFILE_ALL) {
        FEAT_LOG("OverrideSwProfile: Invalid phyId");
        return;
    }
    if (phy_of(0) == nullptr)
        return;
    const uint8_t profile = (uint8_t)a[3];
    uint32_t st;
    if (a[1] == 0)
        st = phyrf_hds_ClearSwProfileOverride(profile);
    else if (a[1] == 1 && n == 5)
        st = phyrf_hds_SetSwProfileOverride(profile, (uint8_t)a[4]);
    else {
        FEAT_LOG("OverrideSwProfile: Invalid sub command; should be 0 or 1");
        return;
    }
    if (st != HDS_SW_PROFILE_OK)
        FEAT_LOG("OverrideSwProfile: Invalid SW profile");
}

/* ---- 103: FCS/RRI enable ---- */

phyrf_fcs_state *phyrf_debug_FcsState(void) { return &g_fcs; }

void phyrf_debug_MMHostCmdEnableDisableFcs(uint32_t n, const uint32_t *a)
{
    if (n != 4 || a[1] >= FCS_GROUPS || a[2] >= FCS_ITEMS || a[3] >= 2) {
        WLAN_LOG(
            FEAT_LOG_MODULE_PHY,
            FEAT_LOG_LEVEL,
            "phyrf_debug_MMHostCmdEnableDisableFcs: Command arguments Invalid, num_args:%d, args 1:%d, 2:%d, 3:%d,",
            n,
            n > 1 ? a[1] : 0,
            n > 2 ? a[2] : 0,
            n > 3 ? a[3] : 0);
        return;
    }
    const uint32_t group = a[1], item = a[2];
    if (a[3] != 0)
        g_fcs.rriEnableFlag |= k_fcs_item_bits[item] << (FCS_GROUP_SHIFT * group);
    else
        fcs_disable(group, item);
    FEAT_LOG("rri_iwpriv RRI Enable/Disable iwpriv: value of rriEnableFlag = %d\n", g_fcs.rriEnableFlag);
}

/* ---- 122: RXTD event log ---- */

const phyrf_rxtd_state *phyrf_debug_RxtdState(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? &g_rxtd[phy_id] : nullptr;
}

void phyrf_debug_RxtdEvtLogOp(uint32_t n, const uint32_t *a)
{
    if (n < 2)
        return;
    phyrf_phy_ctx *phy = phy_of(a[1]);
    if (phy == nullptr)
        return;
    uint32_t req[4] = {n > 2 ? a[2] : 0, n > 3 ? a[3] : 0, n > 4 ? a[4] : 0, 0};
    if (a[1] == 0) {
        phyrf_rxtd_state &s = g_rxtd[0];
        const uint32_t bypass = req[0] == PHYRF_RXTD_BYPASS ? 1u : 0u;
        s.bypass = bypass;
        s.configured = 1;
        s.enable_mask = (s.enable_mask & ~1u) | bypass;
        WLAN_LOG(
            FEAT_LOG_MODULE_PHY, FEAT_LOG_LEVEL, "VregDbgFeatureRxtdEvtLogOp bypass phyId %d enable %d", a[1], bypass);
    }
    (void)hcaBbCmd_debug_D22(hcaPtrWord(phy), hcaPtrWord(req));
}

/* ---- 134: angle of arrival ---- */

void phyrf_debug_AoaGroupRange(uint32_t count, uint32_t group, uint32_t *first, uint32_t *end)
{
    if (group >= AOA_GROUPS) {
        *first = 0;
        *end = count;
        return;
    }
    const uint32_t third = (count * 171u) >> 9;
    *first = group * third;
    *end = (group + 1u) * third;
}

void phyrf_debug_AoaGroupDump(const uint16_t *phase, const uint16_t *stop, uint32_t count, uint32_t group, uint32_t deg)
{
    uint32_t first = 0, end = 0;
    phyrf_debug_AoaGroupRange(count, group, &first, &end);
    uint32_t gain = 0;
    for (uint32_t i = first; i < end; i++) {
        const uint32_t s = stop[i] & 0xFFu;
        const int32_t d = aoa_degrees(phase[i], deg);
        for (; gain <= s; gain++)
            FEAT_LOG("Dump_AOA: Extrapol: Gain[%u] = %u:%dd", gain, phase[i], d);
        FEAT_LOG("Dump_AOA: AoaGrpStopIdx[%u] = %u : %d", s, phase[i], d);
        gain = s + 1u;
    }
}

void phyrf_debug_DumpAoa(uint32_t n, const uint32_t *a)
{
    if (n < 3 || a[1] != 1) {
        FEAT_LOG(" Dump_AOA: Invalid case");
        return;
    }
    uint32_t deg = 0, phy_id, chain = 0, group = AOA_GROUPS;
    if (n == 6) {
        deg = a[2];
        phy_id = a[3];
        chain = a[4];
        group = a[5];
    } else {
        phy_id = a[2];
        if (n > 4)
            group = a[4];
    }
    if (phy_id != 0) {
        FEAT_LOG("Dump_AOA : Invalid phyId %u", phy_id);
        return;
    }
    phyrf_phy_ctx *phy = phy_of(0);
    if (phy == nullptr) {
        FEAT_LOG("Dump_AOA  : PHY HANDLE Invalid");
        return;
    }
    const uint32_t freq = phyrf_cs_state_get()->cur_chan.mhz;
    if (chain < AOA_CHAINS) {
        (void)aoa_chain(phy, freq, chain, group, deg, true);
        return;
    }
    for (uint32_t c = 0; c < AOA_CHAINS; c++)
        if (!aoa_chain(phy, freq, c, group, deg, true))
            return;
}

/* ---- 138: 11az ranging ---- */

const phyrf_rtt11az_settings *phyrf_debug_Rtt11azSettings(uint32_t phy_id)
{
    return phy_id < PHYRF_MAX_PHYS ? &g_rtt11az[phy_id] : nullptr;
}

void phyrf_debug_Rtt11azCmd(uint32_t n, const uint32_t *a)
{
    const uint32_t phy_id = n > 1 ? a[1] : 0;
    if (phy_id != 0) {
        FEAT_LOG("RTT_11AZ: invalid phyId %u", phy_id);
        return;
    }
    phyrf_phy_ctx *phy = phy_of(0);
    if (phy == nullptr) {
        FEAT_LOG("RTT_11AZ: invalid pHandle for phyId %u", phy_id);
        return;
    }
    phyrf_rtt11az_settings &s = g_rtt11az[0];
    if (n == RTT11AZ_PROGRAM_ARGS && a[2] == RTT11AZ_PROGRAM) {
        FEAT_LOG("RTT_11AZ: Program PHY Integrity VREG for security level tuning");
        s.integrity_programmed = 1;
        hcaBbCmdSel_rtt_305(phy, reinterpret_cast<const uint8_t *>(&s.block), RTT11AZ_KIND_PROGRAM);
        return;
    }
    if (n != RTT11AZ_SET_ARGS) {
        FEAT_LOG("RTT_11AZ: invalid test arguments. input num_args is %d required args is 7 for updating "
                 "global<0/1/2> and 3 - Program Vreg<3>",
                 n);
        return;
    }
    switch (a[2]) {
    case RTT11AZ_SET_DELTA:
        FEAT_LOG("RTT_11AZ: Updating global for delta thresholds");
        for (uint32_t i = 0; i < 4; i++)
            s.block.delta_threshold[i] = (uint16_t)a[3 + i];
        break;
    case RTT11AZ_SET_POWER:
        FEAT_LOG("RTT_11AZ: Updating global for power scale");
        for (uint32_t i = 0; i < 4; i++)
            s.block.power_scale[i] = (uint16_t)a[3 + i];
        break;
    case RTT11AZ_SET_CHE:
        FEAT_LOG("RTT_11AZ: Updating global for number_corrupted_che_limit");
        for (uint32_t i = 0; i < 4; i++)
            s.block.corrupted_che_limit[i] = (uint8_t)a[3 + i];
        break;
    default: FEAT_LOG("RTT_11AZ: invalid choice"); break;
    }
}

void phyrf_debug_feature_forget(void)
{
    g_onoff_status = 0;
    g_fcs = {};
    memset(g_rxtd, 0, sizeof g_rxtd);
    memset(g_rtt11az, 0, sizeof g_rtt11az);
    phyrf_hds_swprofile_forget();
}
