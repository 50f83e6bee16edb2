/*
 * The coexistence source's interrupt routine (see whal_coex_isr.h).
 */
#include "pcie_radio/whal/coex/whal_coex_isr.h"

#include "chips/pcie/coex.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/whal/coex/whal_coex_ctx.h"
#include "pcie_radio/whal/coex/whal_coex_io.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/coex/whal_mws.h"
#include "pcie_radio/whal/whal_umac_intr.h"

namespace {

constexpr uint32_t k_sub_bits = 0x7Fu;
constexpr uint32_t SUB_BMH = 1u << 0, SUB_LMH = 1u << 1, SUB_PMH = 1u << 2, SUB_SMH = 1u << 3, SUB_MCIM = 1u << 4;
constexpr uint32_t SUB_MWS = 1u << 6;
/* Bits of the first cellular status word a re-read does not count. */
constexpr uint32_t k_mws_reread_dropped = 1u << 0 | 1u << 6 | 1u << 10;
/* What each saved enable gets back. */
constexpr uint32_t k_bmh_int_kept = ~(1u << 10 | 1u << 30), k_bmh_int1_kept = 0x7FFFFFFFu;
constexpr uint32_t k_bmh_msg_kept = 0xFFCu, k_smh_kept = 0x3FFu, k_pmh_kept = 0xFFFu, k_lmh_kept = 0x3FFu;
constexpr uint32_t k_mcim_kept = 0x7FFFFu;
constexpr uint32_t k_mws_b_bits = 0x1FFFu, k_mws_c_bits = 0xFFu, k_mws_d_bits = 0xFu;

struct saved_enables {
    uint32_t bmh_int, bmh_msg, bmh_int1, smh, pmh, lmh, mcim;
    bool mws;
    uint32_t mws_a, mws_b, mws_c, mws_d;
};

saved_enables save(void)
{
    saved_enables s{};
    s.bmh_int = coex_rd(BMH_INT_EN);
    s.bmh_msg = coex_rd(BMH_MSG_EN);
    s.bmh_int1 = coex_rd(BMH_INT1_EN);
    s.smh = coex_rd(SMH_EN);
    s.pmh = coex_rd(PMH_EN);
    s.lmh = coex_rd(LMH_EN);
    s.mcim = coex_rd(MCIM_EN);
    const mws_ctx *c = g_mws_ctx;
    s.mws = c != nullptr;
    if (s.mws) {
        s.mws_a = coex_rd(MWS_CTL0) & c->mask_a;
        s.mws_b = coex_rd(MWS_CTL1) & k_mws_b_bits & c->mask_b;
        s.mws_c = coex_rd(MWS_CTL2) & k_mws_c_bits & c->mask_c;
        s.mws_d = coex_rd(MWS_CTL3) & k_mws_d_bits & c->mask_d;
    }
    return s;
}

void restore(const saved_enables &s)
{
    coex_wr(BMH_INT_EN, s.bmh_int & k_bmh_int_kept);
    coex_wr(BMH_INT1_EN, s.bmh_int1 & k_bmh_int1_kept);
    coex_wr(BMH_MSG_EN, s.bmh_msg & k_bmh_msg_kept);
    coex_wr(SMH_EN, s.smh & k_smh_kept);
    coex_wr(PMH_EN, s.pmh & k_pmh_kept);
    coex_wr(LMH_EN, s.lmh & k_lmh_kept);
    coex_wr(MCIM_EN, s.mcim & k_mcim_kept);
    if (s.mws)
        whal_mws_set_masks(s.mws_a, s.mws_b, s.mws_c, s.mws_d);
}

/* The cellular-coex messages, at most the drain limit's passes. */
void mws_drain(void)
{
    uint32_t a = 0, b = 0, c = 0, d = 0;
    whal_mws_get_status(&a, &b, &c, &d);
    const uint32_t limit = g_whal_coex_hw != nullptr ? g_whal_coex_hw->wci2_drain_limit : 0u;
    int32_t passes = -1;
    while ((a | b | c | d) != 0) {
        coex_wr(MWS_CLR0, a);
        coex_wr(MWS_CLR1, b);
        coex_wr(MWS_CLR2, c);
        coex_wr(MWS_CLR3, d);
        whal_mws_dispatch(a, 0, 0, 0);
        whal_mws_dispatch(b, 32, 0, 0);
        a = b = c = d = 0;
        whal_mws_get_status(&a, &b, &c, &d);
        a &= ~k_mws_reread_dropped;
        passes++;
        if (passes > static_cast<int32_t>(limit)) {
            PCIE_LOG(4, 5, "COEX_MCI_ISR_IntRaw: LCMH ISR overflow");
            break;
        }
    }
}

}  // namespace

void whal_mws_wci2_isr(void)
{
    if ((whal_umac_intr_summary() & UMAC_SRC_COEX) == 0)
        return;
    const uint32_t sub = coex_rd(UMAC_COEX_SUB) & coex_rd(UMAC_COEX_SUB_EN) & k_sub_bits;
    const saved_enables saved = save();
    whal_mci_int_disable_all();
    if ((sub & SUB_BMH) != 0)
        (void)WHAL_COEX_BMH_ISR();
    if ((sub & SUB_LMH) != 0)
        (void)WHAL_COEX_LMH_ISR();
    if ((sub & SUB_PMH) != 0)
        (void)WHAL_COEX_PMH_ISR();
    if ((sub & SUB_SMH) != 0)
        (void)WHAL_COEX_SMH_ISR();
    if ((sub & SUB_MCIM) != 0)
        (void)COEX_MCIM_ISR();
    if ((sub & SUB_MWS) != 0)
        mws_drain();
    coex_wr(UMAC_COEX_SUB, sub);
    coex_wr(UMAC_SUMMARY, UMAC_SRC_COEX);
    restore(saved);
}
