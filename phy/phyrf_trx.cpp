/*
 * Transceiver commands.  Those not yet sent to the transceiver object
 * answer 0 (no capability, no flag); the board-record selector asks the
 * object.
 */
#include "phy/phyrf_trx.h"
#include "phy/phyrf_wifiradar.h"

#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"

#include "phy/phyrf_ctx.h"

/* The 6 GHz capability bits the transceiver answers to kind 2; set by the
 * board's regulatory set-up (and tests) until the component layer reads
 * them from the transceiver. */
static uint32_t phyrf_trx_6g_caps;

void phyrf_trx_6g_caps_set(uint32_t caps)
{
    phyrf_trx_6g_caps = caps;
}

uint32_t hcaTrxCmdSel_11764(uint32_t kind)
{
    return kind == PHYRF_TRX_KIND_6G_CAPS ? (phyrf_trx_6g_caps & 0xFFu) : 0;
}

uint32_t hcaTrxCmdSel_117xx(uint32_t kind)
{
    static const uint32_t k_ids[] = {HCA_TRX_CMD_11724, 0x1175Du, 0x1175Cu, 0x1175Bu, 0x1175Au, 0x11727u};
    const uint32_t id = kind < sizeof k_ids / sizeof k_ids[0] ? k_ids[kind] : HCA_TRX_CMD_11724;
    const uint32_t a = hcaTrxSend(id, nullptr, 0);
    return a == HCA_CMD_UNKNOWN ? 0u : a;
}

uint32_t hcaTrxCmdSel_196xx(uint32_t kind)
{
    (void)kind;
    return 0;
}

uint32_t phyrf_trx_BoardSetup(phyrf_phy_ctx *phy)
{
    const uint8_t *image = hcaWordPtr<const uint8_t>(hcaTrxCmdSel_117xx(0));
    if (phy == nullptr || image == nullptr)
        return HCA_CMD_UNKNOWN;
    uint32_t args[2] = {hcaPtrWord(phy), image[PHYRF_TRX_BOARD_SETUP_AT]};
    return hcaTrxSend(HCA_TRX_CMD_BOARD_SETUP, args, 2);
}

/* No transceiver reports a status before its command set exists: 0. */
uint32_t phyrf_trx_status_query(phyrf_phy_ctx *phy)
{
    (void)phy;
    return 0;
}

/* Transceiver parameter 18: phyrf_trx_param18.cpp. */

/* ---- the response chain-mask command --------------------------------------------------- */

namespace {

struct phyrf_trx_resp_masks {
    uint32_t resp;
    uint32_t bw3;
};
phyrf_trx_resp_masks g_trx_resp_masks[PHYRF_MAX_PHYS];

}  // namespace

void phyrf_trx_resp_chainmask_set(uint32_t phy_id, uint32_t resp_mask, uint32_t bw3_mask)
{
    if (phy_id < PHYRF_MAX_PHYS)
        g_trx_resp_masks[phy_id] = {resp_mask, bw3_mask};
}

int32_t hcaTrxCmdSel_1160C(phyrf_phy_ctx *phy, uint32_t *out, uint32_t sel, uint32_t kind)
{
    if (phy == nullptr || phy->phy_id >= PHYRF_MAX_PHYS || out == nullptr || kind != PHYRF_TRX_1160C_KIND_RESP)
        return -1;
    const phyrf_trx_resp_masks &m = g_trx_resp_masks[phy->phy_id];
    if (sel == PHYRF_TRX_1160C_SEL_RESP) {
        *out = m.resp;
        return 0;
    }
    if (sel == PHYRF_TRX_1160C_SEL_BW3) {
        uint16_t tx = 0;
        phyrf_reset_GetCurChanParams(phy, &tx, nullptr);
        *out = m.bw3 != 0 ? m.bw3 : tx;
        return 0;
    }
    return -1;
}

/* ---- after a MAC reset ------------------------------------------------------------------ */

static phyrf_trx_reset_calls g_trx_reset_calls;

void phyrf_trx_post_reset(phyrf_phy_ctx *phy)
{
    g_trx_reset_calls.post_reset++;
    g_trx_reset_calls.last_phy = phy;
}

void phyrf_wifiradar_abort_cal(phyrf_phy_ctx *phy)
{
    g_trx_reset_calls.radar_abort++;
    g_trx_reset_calls.last_phy = phy;
    phyrf_sdbc_AbortWiFiRadarCal(phy != nullptr ? phy->phy_id : 0u);
}

const phyrf_trx_reset_calls *phyrf_trx_reset_calls_get(void) { return &g_trx_reset_calls; }

/* ---- capture acknowledgement -------------------------------------------------------------- */

static uint32_t phyrf_trx_param6_calls;

/* Kind 6 of the transceiver's record command. */
static constexpr uint32_t k_record_kind6 = 6;

uint32_t phyrf_GetTrxParam6OfPhy(uint32_t phy_id)
{
    __atomic_fetch_add(&phyrf_trx_param6_calls, 1u, __ATOMIC_RELAXED);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(phy_id);
    if (phy == nullptr)
        return 0;
    return hcaTrxCmdSel_11633(hcaPtrWord(phy), k_record_kind6);
}

uint32_t phyrf_bdf_GetChainConfigMode(phyrf_phy_ctx *phy)
{
    phyrf_phy_ctx *p = phy != nullptr ? phy : phyrf_GetPhyCtx(0);
    if (p == nullptr)
        return 0;
    /* The kind-6 answer is the address of the board's RF capability
     * record: its first byte holds the mode bits. */
    const uint32_t at = hcaTrxCmdSel_11633(hcaPtrWord(p), k_record_kind6);
    const uint8_t *rec = at != HCA_CMD_UNKNOWN ? hcaWordPtr<const uint8_t>(at) : nullptr;
    if (rec == nullptr)
        return 0;
    const uint32_t w = rec[0];
    if ((w & 3u) == 3u)
        return 3;
    if ((w & 1u) != 0)
        return 1;
    return (w & 2u) != 0 ? 2u : 0u;
}

uint32_t phyrf_trx_param6_count(void) { return __atomic_load_n(&phyrf_trx_param6_calls, __ATOMIC_RELAXED); }
