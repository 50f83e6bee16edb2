/*
 * Baseband component commands of the PHY/RF layer.
 *
 * The wrappers of the reset, phy and receive commands fill an hcaCmdFrame
 * with their arguments as words in parameter order and hand it to the
 * baseband object (hcaComponentTable slot 0).  The sub-components that
 * take them name no operation yet and answer the unknown-command value;
 * where a WAL caller reads an answer back, the wrapper keeps the value
 * the layer holds for it.  platform_deinit resets the baseband (0x52E) on
 * the platform thread after the WLAN threads are gone; the call returns.
 */
#include "phy/phyrf_bb.h"

#include "phy/phyrf_hds.h"

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_ctx.h"

namespace {

uint32_t ctx_word(const phyrf_phy_ctx *phy) { return hcaPtrWord(phy); }

}  // namespace

void hcaBbCmd_reset_52E(void) { (void)hcaBbSend(0x52E, nullptr, 0); }

/* Until the baseband object answers queries, it reports no capability. */
uint32_t hca_bb_query_caps(void)
{
    return 0;
}

void hcaBbCmdSel_reset_539(uint32_t kind) { (void)hcaBbSend(0x539, &kind, 1); }

/* Until the baseband answers, it supports no reset interface. */
uint32_t phyrf_reset_BbResetCmd505_k8(void *bb_ctx)
{
    (void)bb_ctx;
    return 0;
}

/* ---- debug commands of the pdev attach ------------------------------------------ */

/* The pdev attach issues these on "WLAN BE": frames to the baseband's
 * debug interface. */

void hcaBbCmd_debug_D0D(phyrf_phy_ctx *phy, uint32_t value)
{
    static constexpr uint8_t w[] = {4, 1, 4};
    const uint32_t v[] = {ctx_word(phy), value, 0};
    (void)hcaCmdSend(HCA_COMP_BB, 0xD0D, w, 3, v);
}

void phyrf_debug_BbDebugCmdD00_k3(phyrf_phy_ctx *phy)
{
    static constexpr uint8_t w[] = {4};
    const uint32_t v[] = {ctx_word(phy)};
    (void)hcaCmdSend(HCA_COMP_BB, 0xD0B, w, 1, v);
}

/* The PCSS's VREG enable query of a register set (pcssIf command 0x1115):
 * non-zero when the PCSS serves the set; without a baseband object no PCSS
 * serves any. */
uint32_t phyrf_BbPcssIfCmd1115_k1(phyrf_phy_ctx *phy, uint32_t set)
{
    if (hcaComponentTable[HCA_COMP_BB] == nullptr)
        return 0;
    static constexpr uint8_t w[] = {4, 4};
    const uint32_t v[] = {ctx_word(phy), set};
    return hcaCmdSend(HCA_COMP_BB, 0x1115, w, 2, v);
}

/* The request (BB 0x525, kind 10 of the 0x505 selector) is counted as it
 * is sent. */
static uint32_t phyrf_k10_requests;

void phyrf_reset_BbResetCmd505_k10(phyrf_phy_ctx *phy)
{
    phyrf_k10_requests++;
    (void)hcaBbCmdSel_reset_505(ctx_word(phy), 10);
}

uint32_t phyrf_reset_BbResetCmd505_k11(phyrf_phy_ctx *phy)
{
    if (phyrf_reset_state *st = phyrf_reset_state_get(phy))
        st->phyOffThroughVregCnt++;
    return hcaBbCmdSel_reset_505(ctx_word(phy), PHYRF_RESET_KIND_VREG_OFF);
}

uint32_t phyrf_reset_k10_count(void)
{
    return phyrf_k10_requests;
}

/* ---- reset-interface command 0x503 ----------------------------------------------- */

uint32_t hcaBbResetSel503Id(uint32_t kind)
{
    static const uint16_t k_ids[24] = {0x570, 0x56F, 0x56A, 0x569, 0x563, 0x559, 0x553, 0x552,
                                       0x551, 0x550, 0x54D, 0x54A, 0x549, 0x548, 0x547, 0x543,
                                       0x542, 0x53E, 0x53D, 0x53A, 0x536, 0x533, 0x520, 0x508};
    return kind >= 1 && kind <= 24 ? k_ids[kind - 1] : 0x503u;
}

static uint32_t reset_503(phyrf_phy_ctx *phy, uint32_t kind)
{
    phyrf_hds_log_append(PHYRF_CS_RADAR_RESET_503, kind, 0, 0, 0, 0);
    uint32_t arg = ctx_word(phy);
    return hcaBbSend(hcaBbResetSel503Id(kind), &arg, 1);
}

void hcaBbCmdSel_reset_503(phyrf_phy_ctx *phy, uint32_t kind) { (void)reset_503(phy, kind); }

/* A baseband that names no operation for the kind-11 id has not reset the
 * PHY off: the answer is 0, as for a reset that failed. */
uint32_t phyrf_reset_BbResetCmd503_k11(phyrf_phy_ctx *phy)
{
    const uint32_t r = reset_503(phy, 11);
    return r == HCA_CMD_UNKNOWN ? 0u : r;
}

/* ---- spatial-reuse commands of the receive configuration -------------------------- */

void hcaBbCmd_reset_51F(phyrf_phy_ctx *phy, uint32_t on, uint32_t obss_thresh, uint32_t bss_color)
{
    uint32_t args[4] = {ctx_word(phy), on, obss_thresh, bss_color};
    (void)hcaBbSend(0x51F, args, 4);
}

/* Kind 5 of the 0x501 selector: the spatial-reuse flag (0x545). */
void phyrf_reset_BbResetCmd501_k5(phyrf_phy_ctx *phy, uint32_t on)
{
    (void)hcaBbCmdSel_reset_501(ctx_word(phy), on, 5);
}

/* ---- commands of the MAC's address and transmit-control setters -------------------- */

/* The 0x507 group: hcaBbCmdSel_reset_507 sits in phyrf_bb_cmd507.cpp. */

uint32_t hcaBbCmd_phy_907(phyrf_phy_ctx *phy, uint32_t assoc_id)
{
    static constexpr uint8_t w[] = {4, 2};
    const uint32_t v[] = {ctx_word(phy), assoc_id};
    return hcaCmdSend(HCA_COMP_BB, 0x907, w, 2, v);
}

void hcaBbCmd_phy_90A(phyrf_phy_ctx *phy, uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t args[4] = {ctx_word(phy), a, b, c};
    (void)hcaBbSend(0x90A, args, 4);
}

/* ---- per-peer PHY parameters: phyrf_bb_peer_param.cpp ---------------------------------- */

static uint32_t g_phyrf_ucode_counters[PHYRF_UCODE_COUNTERS];

/* The reset sub-component answers no counter yet: the value set last. */
uint32_t phyrf_reset_BbResetCmd55F_k0(phyrf_phy_ctx *phy, uint32_t id)
{
    /* Kind 0 of the 0x55F selector: its default id, 0x528. */
    const uint32_t r = hcaBbCmdSel_reset_55F(ctx_word(phy), id, 0);
    if (r != HCA_CMD_UNKNOWN)
        return r;
    return id < PHYRF_UCODE_COUNTERS ? g_phyrf_ucode_counters[id] : 0u;
}

void phyrf_ucode_counter_set(uint32_t id, uint32_t value)
{
    if (id < PHYRF_UCODE_COUNTERS)
        g_phyrf_ucode_counters[id] = value;
}

/* The baseband keeps its readings in its register area, one word per
 * selector. */
int32_t phyrf_reset_BbResetCmd555_k1(phyrf_phy_ctx *phy, uint32_t selector)
{
    if (phy == nullptr || phyrf_IsCalProfileBitSet(phy, 0) == 0)
        return PHYRF_BB_READING_NONE;
    return hcaBbCmdSel_reset_555(hcaPtrWord(phy), selector, 1);
}

/* ---- MIMO gain tables ------------------------------------------------------------------ */

namespace {

uint8_t g_mimo_gain[PHYRF_BB_MIMO_GAIN_TABLES][PHYRF_BB_MIMO_GAIN_BYTES];

}  // namespace

uint8_t *phyrf_bb_mimo_gain_table(uint32_t i) { return i < PHYRF_BB_MIMO_GAIN_TABLES ? g_mimo_gain[i] : nullptr; }

void phyrf_bb_mimo_gain_clear(void)
{
    for (auto &t : g_mimo_gain)
        for (uint8_t &b : t)
            b = 0;
}
