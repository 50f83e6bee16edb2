/*
 * The baseband's ani sub-component (hca_HwComponentBb.h).
 *
 * Every operation that reaches the hardware binds the PHY handle of its
 * first argument word and calls one PHY device operation with the shared
 * phyInput.  A word that names no PHY context of this image reaches no
 * hardware and answers 0.  Called on the PHY/RF thread (the ANI loop, the
 * settings engine, PHY/RF commands); no lock.
 */
#include "phy/hca_HwComponentBb.h"

#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"

#define ANI_LOG_MODULE 3u
#define ANI_LOG_LEVEL 4u

namespace {

constexpr uint32_t k_api_gain_limit = 149, k_api_edcca = 151, k_api_ofdm = 156, k_api_read_field = 154,
                   k_api_switch = 155, k_api_read_err = 148, k_api_prog_field = 147, k_api_cck = 158;
/* The answer area of the field and register reads. */
constexpr uint32_t k_answer_bytes = 48;

/* round(10 log10 n) for n chains. */
uint32_t chain_gain(uint16_t mask)
{
    static const uint8_t k_db[17] = {0, 0, 3, 5, 6, 7, 8, 8, 9, 10, 10, 10, 11, 11, 11, 12, 12};
    return k_db[__builtin_popcount(mask)];
}

void record_level(phyrf_ani_hw *s)
{
    s->recMhz = phyrf_cs_state_get()->cur_chan.mhz;
    s->recMs = cmnos_time_ms();
}

uint32_t set_ofdm_level(phyrf_phy_ctx *h, phyrf_ani_hw *s, uint32_t level)
{
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(h, &tx, &rx);
    const uint32_t index = chain_gain(rx) + level;
    /* The three highest levels program fixed words. */
    static const uint32_t k_fixed[3] = {0x0C0B0B14u, 0x0C0C0C14u, 0x0D0D0D14u};
    constexpr uint32_t k_first_fixed = 8;
    uint32_t word = 0;
    if (level >= k_first_fixed && level < k_first_fixed + 3) {
        word = k_fixed[level - k_first_fixed];
    } else {
        for (uint32_t i = 0; i < 4; i++) {
            const int32_t floor = s->ofdmFloor[i];
            const int32_t v = (int32_t)index > floor ? (int32_t)index : floor;
            word |= ((uint32_t)v & 0xFFu) << (8u * i);
        }
    }
    hcaAniHwRec rec{};
    rec.index = (int32_t)index;
    rec.extra = s->ofdmExtra;
    rec.thresholds = word;
    uint32_t entry = 0;
    hwsBind(h, 1);
    const uint32_t r = phyDevApiCall(phyDevGetGlobalInput(), &rec, &entry, k_api_ofdm);
    s->dlOfdm = level;
    record_level(s);
    return r;
}

uint32_t add_sat(uint32_t word, uint32_t offset, uint8_t ceil)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t b = ((word >> (8u * i)) & 0xFFu) + offset;
        out |= (b < ceil ? b : ceil) << (8u * i);
    }
    return out;
}

uint8_t add_sat8(uint8_t v, uint32_t offset, uint8_t ceil)
{
    const uint64_t b = (uint64_t)v + offset;
    return b < ceil ? (uint8_t)b : ceil;
}

uint32_t edcca_reset(phyrf_phy_ctx *h, phyrf_ani_hw *s, uint32_t flag)
{
    uint32_t q[2] = {hcaPtrWord(h), 64};
    const uint32_t owned = hcaBbSend(0x1115, q, 2);
    if (owned == 0 || owned == HCA_CMD_UNKNOWN)
        return 0;
    s->edA = s->edB = s->edC = 0;
    s->edAU = s->edBU = s->edCU = 0;
    hcaAniHwRec rec{};
    rec.vreg = 1;
    hwsBind(h, 1);
    const uint32_t r = phyDevApiCall(phyDevGetGlobalInput(), &rec, nullptr, k_api_edcca);
    uint32_t w[3] = {hcaPtrWord(h), 64, flag};
    (void)hcaBbSend(0x1116, w, 3);
    return r;
}

uint32_t edcca_update(phyrf_phy_ctx *h, phyrf_ani_hw *s, uint32_t offset)
{
    if (s->edccaOn == 0)
        return edcca_reset(h, s, 0);
    const uint8_t ceil = s->maxEdCca;
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_EDCCA_PHYID%d MAX_ED_CCA=0x%x \n", h->phy_id, ceil);
    /* An offset past a byte's range saturates like any other. */
    const uint32_t off = offset > 0xFFu ? 0xFFu : offset;
    hcaAniHwRec rec{};
    rec.ed[0] = add_sat(s->edA, off, ceil);
    rec.ed[1] = add_sat(s->edB, off, ceil);
    rec.ed[2] = add_sat(s->edC, off, ceil);
    rec.edU[0] = add_sat8(s->edAU, off, ceil);
    rec.edU[1] = add_sat8(s->edBU, off, ceil);
    rec.edU[2] = add_sat8(s->edCU, off, ceil);
    WLAN_LOG(
        ANI_LOG_MODULE,
        ANI_LOG_LEVEL,
        "ANI_EDCCA_PHYID%d ED_A_VAL=0x%x ED_A_U_VAL=0x%x ED_B_VAL=0x%x ED_B_U_VAL=0x%x ED_C_VAL=0x%x ED_C_U_VAL=0x%x",
        h->phy_id,
        rec.ed[0],
        rec.edU[0],
        rec.ed[1],
        rec.edU[1],
        rec.ed[2],
        rec.edU[2]);
    WLAN_LOG(ANI_LOG_MODULE, ANI_LOG_LEVEL, "ANI_EDCCA_PHYID%d : UpdateEdCCA through HW", h->phy_id);
    hwsBind(h, 1);
    return phyDevApiCall(phyDevGetGlobalInput(), &rec, nullptr, k_api_edcca);
}

void program_gain(phyrf_phy_ctx *h, uint32_t enable, uint32_t timer, uint32_t limit)
{
    hcaAniHwRec rec{};
    rec.gainOn = enable;
    for (uint32_t i = 0; i < 3; i++)
        rec.gainTimer[i] = (uint8_t)(timer >> (8u * i));
    rec.gainLimit = limit;
    hwsBind(h, 1);
    (void)phyDevApiCall(phyDevGetGlobalInput(), &rec, nullptr, k_api_gain_limit);
}

uint32_t strong_detect_check(phyrf_phy_ctx *h, phyrf_ani_hw *s)
{
    constexpr uint32_t k_down_timer = 1000000u, k_up_timer = 640000u;
    if (s->sdFailures < s->sdThreshold) {
        WLAN_LOG(ANI_LOG_MODULE,
                 ANI_LOG_LEVEL,
                 "STR_DET_WAR ERROR RATE %d < %d THR %d\n",
                 s->sdFailures,
                 s->sdThreshold,
                 s->gainLimit);
        s->sdQuietTotal++;
        s->sdQuiet = s->sdQuiet + 1 < s->sdSaturation ? s->sdQuiet + 1 : s->sdSaturation;
        if (s->sdLastUp != 0) {
            s->sdHoldoff = s->sdHoldoffStart;
            s->sdLastUp = 0;
        }
    } else {
        if (s->gainLimit > s->gainFloor) {
            s->gainLimit--;
            program_gain(h, 0, k_down_timer, s->gainLimit);
        }
        s->sdQuiet = 0;
        s->sdQuietTotal = 0;
        if (s->sdLastUp != 0) {
            s->sdHoldoff = 2 * s->sdHoldoff < s->sdHoldoffMax ? 2 * s->sdHoldoff : s->sdHoldoffMax;
            s->sdLastUp = 0;
        }
        WLAN_LOG(ANI_LOG_MODULE,
                 ANI_LOG_LEVEL,
                 "STR_DET_WAR ERROR RATE %d > %d THR %d\n",
                 s->sdFailures,
                 s->sdThreshold,
                 s->gainLimit);
    }
    if (s->sdQuietTotal > s->sdHoldoff && s->sdQuiet >= s->sdSaturation) {
        if (s->gainLimit < s->gainCeil) {
            s->gainLimit++;
            program_gain(h, 1, k_up_timer, s->gainLimit);
        }
        s->sdLastUp = 1;
        s->sdQuiet = 0;
        s->sdQuietTotal = 0;
        WLAN_LOG(ANI_LOG_MODULE,
                 ANI_LOG_LEVEL,
                 "STR_DET_WAR ERROR RATE CONSECUTIVE LESS ERROR Reset Regs THR %d\n",
                 s->gainLimit);
    }
    s->sdFailures = 0;
    s->sdTimeMs = 0;
    return 0;
}

}  // namespace

uint32_t HcaHwComponentBbBase_ani::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)n;
    (void)nargs;
    if (frame == nullptr)
        return HCA_CMD_UNKNOWN;
    const uint32_t id = frame->cmdId;
    if (id == 0x115) {
        phyrf_ani_option_word = a[0];
        return 0;
    }
    if (id == 0x116)
        return phyrf_ani_option_word;
    if (id == 0x107)
        return 0;
    phyrf_phy_ctx *h = hcaBbPhyOfWord(a[0]);
    phyrf_ani_hw *s = h != nullptr ? phyrf_ani_hw_get(h->phy_id) : nullptr;
    if (s == nullptr)
        return 0;
    phyInput *in = phyDevGetGlobalInput();
    hcaAniHwRec rec{};
    uint32_t out = 0;
    switch (id) {
    case 0x10A: return set_ofdm_level(h, s, a[1]);
    case 0x10C:
    case 0x10F:
    case 0x110:
    case 0x111: {
        rec.selector = a[1];
        rec.value = a[1];
        rec.enable = a[1];
        const uint32_t api = id == 0x10C   ? k_api_read_field
                             : id == 0x10F ? k_api_read_err
                             : id == 0x110 ? k_api_prog_field
                                           : k_api_cck;
        /* The field read also answers the thresholds (+36), the enable
         * bits (+40) and the upper bits (+44) after its word. */
        uint8_t ans[k_answer_bytes] = {};
        hwsBind(h, 1);
        const uint32_t r = phyDevApiCall(in, &rec, ans, api);
        out = (uint32_t)ans[0] | (uint32_t)ans[1] << 8 | (uint32_t)ans[2] << 16 | (uint32_t)ans[3] << 24;
        return id == 0x10C || id == 0x10F ? out : r;
    }
    case 0x10D:
    case 0x10E:
        rec.enable = id == 0x10D ? 1u : 0u;
        for (uint32_t i = 0; i < 8; i++)
            reinterpret_cast<uint8_t *>(rec.restore)[i] = s->offRestore[i];
        hwsBind(h, 1);
        return phyDevApiCall(in, &rec, nullptr, k_api_switch);
    case 0x112: return strong_detect_check(h, s);
    case 0x113: return edcca_update(h, s, a[1]);
    case 0x118: return edcca_reset(h, s, a[1]);
    case 0x119: return s->mode == PHYRF_ANI_MODE_STATIC ? 1u : 0u;
    default: return 0;
    }
}
