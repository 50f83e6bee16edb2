/*
 * Pdev parameters applied through the PHY/RF layer.
 *
 * Called on the MAC's owning thread.  It keeps the last record and a
 * count; the power kinds set the transmit power limit, the kind-1 flag
 * and the bands' power fields.  No board-data table turns a chain number
 * into baseband settings.
 */
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"

#include <cstdint>

#include "phy/ctl/phyrf_ctl.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "phy/wal_rate.h"
#include "platform/log/wlan_log.h"

#define PHYRF_BDF_ACC_LOG_MODULE 3u
#define PHYRF_BDF_ACC_LOG_LEVEL 4u

namespace {

phyrf_pdev_param g_last;
uint32_t g_count;
/* The power fields of kind 3 per PHY: 2.4 GHz [0], 5 GHz [1]. */
uint16_t g_power_field[PHYRF_MAX_PHYS][2];

/* The combining gain (half dB) of n transmit chains, 2 to 8; none for
 * other counts. */
constexpr int32_t k_chain_gain[] = {0, 0, 6, 10, 12, 14, 16, 17, 18};
/* Kind 1 keeps bit 28 of the flags word as this value. */
constexpr uint32_t k_kind1_bit = 1u << 28;
constexpr uint32_t k_kind1_on = 4;
/* The largest value taken as the limit itself under power flag bit 4. */
constexpr int32_t k_as_given_max = 125;
/* The host's value is a half-dB power: it is taken within 0..0x7FFF so
 * that twice the limit fits the transceiver's 16-bit field. */
constexpr int32_t k_value_max = 0x7FFF;
constexpr int32_t k_limit_cap = 126;
/* The transceiver's user maximum power command. */
constexpr uint32_t k_cmd_user_max = 0x117CDu;

int32_t lowest(int32_t a, int32_t b) { return a < b ? a : b; }

/* The transmit power limit of value v and the re-apply flag of its
 * set-up: power flag bit 4 (v up to 125) takes v itself with a forced
 * set-up, bit 6 v itself without the CTL step, otherwise v less the
 * combining gain of the current chain mask.  The PHY's lower bound m (the
 * last maximum allowed power, half dB x2) raises the limit to m / 2 (plus
 * the gain) when m exceeds twice the limit. */
int32_t power_limit(phyrf_phy_ctx *phy, int32_t v, uint32_t *flag)
{
    const phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const int32_t m = phyrf_tpc_setup_get()->last_max_x2;
    int32_t g = 0;
    if (v <= k_as_given_max && (rs->powerFlags & PHYRF_TPC_USER_AS_GIVEN) != 0) {
        *flag = PHYRF_TPC_SETUP_FORCED;
    } else if ((rs->powerFlags & PHYRF_TPC_USER_PER_PACKET) != 0) {
        *flag = PHYRF_TPC_SETUP_NO_CTL;
    } else {
        uint16_t tx = 0;
        phyrf_reset_GetCurChanParams(phy, &tx, nullptr);
        const uint32_t n = (uint32_t)__builtin_popcount(tx);
        g = n < sizeof k_chain_gain / sizeof k_chain_gain[0] ? k_chain_gain[n] : 0;
        *flag = 0;
    }
    const int32_t lowered = v - g;
    return m > 2 * lowered ? m / 2 + g : lowered;
}

}  // namespace

int32_t phyrf_bdf_ApplyPdevParam(const phyrf_pdev_param *param)
{
    if (param == nullptr)
        return -1;
    g_last = *param;
    g_count++;
    if (param->param_id < PHYRF_PDEV_PARAM_WAL_KIND0 || param->param_id > PHYRF_PDEV_PARAM_WAL_KIND3)
        return 0;
    phyrf_phy_ctx *phy = param->phy != nullptr ? param->phy : phyrf_GetPhyCtx(0);
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return -1;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint32_t g2 = param->tx != 0 ? 1u : 0u;
    const uint32_t cls = g2 != 0 ? PHYRF_TPC_CLASS_2G : PHYRF_TPC_CLASS_5G6G;
    uint32_t flag = 0;
    switch (param->param_id) {
    case PHYRF_PDEV_PARAM_WAL_KIND1: rs->bdfPowerArg = (param->rx & k_kind1_bit) != 0 ? k_kind1_on : 0u; break;
    case PHYRF_PDEV_PARAM_WAL_KIND3:
        g_power_field[phy->phy_id][g2 != 0 ? 0 : 1] = (uint16_t)(4u * (param->rx & 0xFFu));
        break;
    default: {
        const int32_t v = param->rx > (uint32_t)k_value_max ? k_value_max : (int32_t)param->rx;
        int32_t limit = power_limit(phy, v, &flag);
        limit = limit < 0 ? 0 : lowest(limit, k_value_max);
        if (param->param_id == PHYRF_PDEV_PARAM_WAL_KIND2) {
            rs->limitBefore = (uint16_t)lowest(2 * limit, k_limit_cap);
            break;
        }
        /* The transceiver's user maximum: {PHY, is 2.4 GHz, value}. */
        static constexpr uint8_t k_widths[] = {4, 1, 2};
        const uint32_t vals[] = {hcaPtrWord(phy), g2, (uint32_t)(2 * limit)};
        (void)hcaCmdSend(HCA_COMP_TRX, k_cmd_user_max, k_widths, 3, vals);
        const uint16_t stored = (uint16_t)(limit > 127 ? limit : lowest(limit, k_limit_cap));
        rs->limitBefore = stored;
        rs->limit2[cls] = stored;
        break;
    }
    }
    phyrf_tpc_HdsSetTransmitPower(&phyrf_cs_state_get()->cur_chan, flag + PHYRF_TPC_SETUP_READ_PARAMS);
    return 0;
}

const uint16_t *phyrf_bdf_pdev_power_fields(const phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? g_power_field[phy->phy_id] : nullptr;
}

const phyrf_pdev_param *phyrf_bdf_last_pdev_param(uint32_t *count)
{
    if (count != nullptr)
        *count = g_count;
    return &g_last;
}

static phyrf_bdf_pwr_red_rec g_pwr_red;

void phyrf_bdf_reset(void)
{
    g_last = phyrf_pdev_param{};
    g_count = 0;
    for (auto &f : g_power_field)
        f[0] = f[1] = 0;
    g_pwr_red = phyrf_bdf_pwr_red_rec{};
}

void phyrf_bdf_EnablePwrSaveReduction(uint32_t value, uint32_t application)
{
    g_pwr_red.calls++;
    g_pwr_red.value = value;
    g_pwr_red.application = application;
    if (application >= PHYRF_BDF_PWR_RED_APPS) {
        WLAN_LOG(PHYRF_BDF_ACC_LOG_MODULE,
                 PHYRF_BDF_ACC_LOG_LEVEL,
                 "phyrf_bdf_EnablePwrSaveReduction: Invalid Value =%d, (Max supported is "
                 "MAX_TPC_POWER_REDUCTION_APPS=%d)",
                 application,
                 PHYRF_BDF_PWR_RED_APPS);
        return;
    }
    g_pwr_red.enabled[application] = value != 0 ? 1u : 0u;
    g_pwr_red.values[application] = value;
}

const phyrf_bdf_pwr_red_rec *phyrf_bdf_pwr_red_get(void) { return &g_pwr_red; }

int32_t phyrf_bdf_ReadTrxArray(phyrf_phy_ctx *phy, uint32_t *temps, uint32_t n)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || temps == nullptr)
        return -1;
    /* The transceiver's temperature request (0x11606) writes 16-bit
     * entries: the caller's values go in first so that the chains it
     * leaves keep them. */
    const uint32_t m = n < PHYRF_BDF_TRX_CHAINS ? n : PHYRF_BDF_TRX_CHAINS;
    uint16_t t[PHYRF_BDF_TRX_CHAINS] = {};
    for (uint32_t i = 0; i < m; i++)
        t[i] = (uint16_t)temps[i];
    (void)hcaTrxCmdSel_11606(hcaPtrWord(phy), hcaPtrWord(t), m, 0);
    for (uint32_t i = 0; i < m; i++)
        temps[i] = t[i];
    /* Every read goes into the reset state's three-entry history with its
     * time (its first two values). */
    (void)phyrf_reset_RecordTrxArrayRead(t, m);
    return 0;
}

void phyrf_bdf_SetTransmitPower(phyrf_phy_ctx *phy, uint32_t power, uint32_t kind, uint32_t arg, uint32_t flags,
                                uint32_t home)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return;
    (void)hcaTrxCmd_1160B(hcaPtrWord(phy), power & 0xFFFFu, kind, arg, flags, home & 1u);
}

namespace {

/* The phy modes the TPC layer has powers for: every mode with a channel
 * width (0 to 32 but 27). */
constexpr uint64_t k_tpc_phy_modes = 0x1F7FFFFFFull;

}  // namespace

/* The TPC information of each entry, one transceiver command (0x11617) per
 * entry: the entry, the PHY, the rate table, the rate index, the entry's
 * index and whether the current phy mode is outside the TPC layer's;
 * the transceiver writes its answer into the entry. */
int32_t phyrf_bdf_GetTpcInfo(phyrf_phy_ctx *phy, const void *rate_tbl, uint32_t rix, int16_t *pair, uint32_t n)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || rix >= PHYRF_BDF_TPC_RATES || pair == nullptr)
        return -1;
    const uint32_t mode = phyrf_cs_state_get()->cur_chan.phy_mode;
    const uint32_t flag = mode < 64 && ((k_tpc_phy_modes >> mode) & 1u) != 0 ? 0u : 1u;
    for (uint32_t c = 0; c < n && c < PHYRF_BDF_TPC_CHAINS; c++)
        (void)bdf_GetRateTPCWithHWAdjustment(hcaPtrWord(&pair[c]), hcaPtrWord(phy), hcaPtrWord(rate_tbl), rix, c, flag);
    return 0;
}

/* A rate's target power of one chain goes into the board-data context's
 * rate power tables, which the transceiver's answers read. */
void phyrf_bdf_SetTpcTarget(phyrf_phy_ctx *phy, uint32_t rix, uint32_t chain, int16_t power)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || rix >= PHYRF_TPC_RATE_ENTRIES ||
        chain >= PHYRF_BDF_TPC_CHAINS)
        return;
    phyrf_tpc_SetRateTarget(rix, chain, power);
}

/* The per-chain powers of the per-packet computation for the chains of the
 * mask, combined as the lowest plus 6 per further chain. */
int32_t phyrf_bdf_PerPktTpcLog(phyrf_phy_ctx *phy, const void *rate_tbl, uint32_t rix, uint32_t cm_bw, uint32_t a,
                               int16_t *pair, uint32_t n, uint32_t b)
{
    (void)rate_tbl;
    const uint32_t cm = cm_bw & 0xFFFFu;
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || rix >= PHYRF_BDF_TPC_RATES || pair == nullptr ||
        (cm & ((1u << PHYRF_BDF_TPC_CHAINS) - 1u)) == 0)
        return -1;
    int16_t pwr[PHYRF_TPC_CHAINS] = {};
    (void)GetRateTPCPerChain(phy, &wal_rate_table, rix, cm_bw, a, pwr, PHYRF_BDF_TPC_CHAINS, b);
    int32_t lowest = INT32_MAX;
    uint32_t chains = 0;
    for (uint32_t c = 0; c < PHYRF_BDF_TPC_CHAINS; c++) {
        const bool on = ((cm >> c) & 1u) != 0;
        if (c < n)
            pair[c] = on ? pwr[c] : int16_t{0};
        if (on) {
            chains++;
            if (pwr[c] < lowest)
                lowest = pwr[c];
        }
    }
    return lowest + 6 * static_cast<int32_t>(chains - 1);
}

/* ---- the rate-limit block ------------------------------------------------------------- */

static uint8_t g_rate_limit[PHYRF_BDF_RATE_LIMIT_BYTES];

uint32_t phyrf_bdf_rate_limit_query(uint32_t mac_id, uint8_t *out)
{
    (void)mac_id;
    if (out == nullptr)
        return 0;
    for (uint32_t i = 0; i < PHYRF_BDF_RATE_LIMIT_BYTES; i++)
        out[i] = g_rate_limit[i];
    return out[0];
}

void phyrf_bdf_rate_limit_set(const uint8_t *block)
{
    for (uint32_t i = 0; i < PHYRF_BDF_RATE_LIMIT_BYTES; i++)
        g_rate_limit[i] = block != nullptr ? block[i] : 0u;
}
