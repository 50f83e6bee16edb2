/*
 * The per-PHY contexts of the PHY/RF layer.
 *
 * Each record carries its PHY id and the base of the PHY's register area:
 * no RF transceiver object and no PHY settings.
 */
#include "phy/phyrf_ctx.h"

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

#define PHYRF_CTX_LOG_MODULE 12u
#define PHYRF_CTX_LOG_INFO 3u

namespace {

phyrf_phy_ctx g_phyrf_phy_ctx[PHYRF_MAX_PHYS] = {{0, 0, PHYRF_PHY0_REGS, 0, 0, 0, nullptr, 0}};

}  // namespace

void phyrf_early_attach(void) { (void)phyrf_init_Init(); }

/* Returns the static record of the PHY (the id is set once, here). */
phyrf_phy_ctx *phyrf_GetPhyCtx(uint32_t phy_id)
{
    if (phy_id >= PHYRF_MAX_PHYS) {
        cmnos_error_trace_record();
        return nullptr;
    }
    return &g_phyrf_phy_ctx[phy_id];
}

/* ---- global timer and CTL parameters ------------------------------------------------ */

static uint32_t phyrf_global_timer_is_armed;
static phyrf_ctl_params phyrf_ctl_last;
static uint32_t phyrf_ctl_count;

/* Marks the timer armed; no periodic PHY work runs from it. */
void phyrf_global_timer_arm(void) { phyrf_global_timer_is_armed = 1; }

uint32_t phyrf_global_timer_armed(void) { return phyrf_global_timer_is_armed; }

/* Keeps the parameters; the power tables that use them come later. */
void phyrf_regulatory_SetCtlParams(uint32_t kind, const phyrf_ctl_params *params)
{
    (void)kind;
    if (params != nullptr)
        phyrf_ctl_last = *params;
    phyrf_ctl_count++;
}

const phyrf_ctl_params *phyrf_regulatory_ctl_last(uint32_t *count)
{
    if (count != nullptr)
        *count = phyrf_ctl_count;
    return &phyrf_ctl_last;
}

static phyrf_ctl_record phyrf_ctl_rec;
static uint32_t phyrf_ctl_subband;

void phyrf_regulatory_SetCtlParams(uint32_t reg_word, const uint8_t *record)
{
    if (record == nullptr)
        return;
    phyrf_ctl_rec.reg_word = reg_word;
    for (uint32_t i = 0; i < PHYRF_CTL_RECORD_BYTES; i++)
        phyrf_ctl_rec.entry[i] = record[i] == 0xFFu ? (int8_t)PHYRF_CTL_ENTRY_NONE : (int8_t)record[i];
    phyrf_ctl_rec.count++;
    phyrf_regulatory_StoreCtlParams(reg_word, record, PHYRF_CTL_RECORD_BYTES);
}

const phyrf_ctl_record *phyrf_regulatory_ctl_record(void) { return &phyrf_ctl_rec; }

void phyrf_regulatory_SetSubbandFeature(void) { phyrf_ctl_subband = 1; }

uint32_t phyrf_regulatory_subband_feature(void) { return phyrf_ctl_subband; }

/* ---- current channel chain masks -------------------------------------------------- */

void phyrf_reset_SetCurChanMasks(phyrf_phy_ctx *phy, uint16_t tx, uint16_t rx)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || tx == 0)
        return;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    rs->curTxMask = tx;
    rs->curRxMask = rx;
}

void phyrf_reset_chan_cmd(phyrf_phy_ctx *phy, uint32_t a, uint32_t b)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS)
        return;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    rs->curTxMask = (uint16_t)a;
    rs->curRxMask = (uint16_t)b;
}

/* ---- power mode ------------------------------------------------------------------- */

namespace {

uint32_t g_power_mode[PHYRF_MAX_PHYS] = {PHYRF_POWER_MODE_NORMAL};

}  // namespace

void phyrf_reset_SetPowerMode(phyrf_phy_ctx *phy, uint32_t value)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || platform_get_fw_mode() != 0)
        return;
    WLAN_LOG(PHYRF_CTX_LOG_MODULE,
             PHYRF_CTX_LOG_INFO,
             "PowerMode setting for phyId : 0x%x, value : 0x%x",
             phy->phy_id,
             value);
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {hcaPtrWord(phy), value};
    (void)hcaCmdSend(HCA_COMP_BB, 0x538, w, 2, v);
    g_power_mode[phy->phy_id] = value;
}

uint32_t phyrf_reset_power_mode(const phyrf_phy_ctx *phy)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS ? g_power_mode[phy->phy_id] : PHYRF_POWER_MODE_NORMAL;
}

/* ---- low-power-indoor chain limit and the CCA puncture mask ------------------------- */

namespace {

uint8_t g_lpi_mask[PHYRF_MAX_PHYS];
phyrf_cca_puncture g_cca_puncture[PHYRF_MAX_PHYS];

bool phy_ok(const phyrf_phy_ctx *phy) { return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS; }

}  // namespace

void phyrf_reset_lpi_chain_limit(phyrf_phy_ctx *phy, uint32_t limit)
{
    if (phy_ok(phy))
        g_lpi_mask[phy->phy_id] = (uint8_t)limit;
}

uint32_t phyrf_reset_lpi_chain_mask(const phyrf_phy_ctx *phy) { return phy_ok(phy) ? g_lpi_mask[phy->phy_id] : 0u; }

void phyrf_reset_GetCcaPuncture(phyrf_phy_ctx *phy, phyrf_cca_puncture *out)
{
    if (out == nullptr)
        return;
    *out = phy_ok(phy) ? g_cca_puncture[phy->phy_id] : phyrf_cca_puncture{};
}

void phyrf_reset_cca_puncture_set(uint32_t phy_id, const phyrf_cca_puncture *in)
{
    if (phy_id < PHYRF_MAX_PHYS)
        g_cca_puncture[phy_id] = in != nullptr ? *in : phyrf_cca_puncture{};
}
