/*
 * The baseband's init sub-component (hca_HwComponentBb.h): the start-up
 * questions of the PHY/RF layer, command ids 0x700-0x8FF.
 *
 * Asked by phyrf_init_Init on the WHAL attach thread: the PHY register
 * bases of the current PHY RF mode, the chip layer's input record, the
 * PHY version words and the WLAN block's base for the chip layer.
 */
#include "phy/hca_HwComponentBb.h"

#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/phydev.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_reg_base.h"

#define HCA_INIT_LOG_MODULE 3u
#define HCA_INIT_LOG_LEVEL 4u

uint32_t hcaPcssBase;

namespace {

/* The chip layer's PHY version operation and its set parameter. */
constexpr uint32_t k_op_version = 356;
constexpr uint32_t k_op_set_param = 365;
constexpr uint32_t k_param_wlan_base = 1;
/* What 0x703 starts the extension word with, to see whether 0x700
 * answered it. */
constexpr uint32_t k_not_answered = 0xFFFFFFFFu;

uint32_t version_word(uint32_t field)
{
    uint8_t answer[4] = {};
    if (phyDevApiCall(phyDevGetGlobalInput(), nullptr, answer, k_op_version) == PHYDEV_ABSENT)
        return 0;
    return ((uint32_t)answer[2 * field] << 8) | answer[2 * field + 1];
}

}  // namespace

uint32_t HcaHwComponentBbBase_init::modeCheck(uint32_t a, uint32_t b)
{
    if (a >= PHYRF_MODES || b >= PHYRF_MODES)
        return 0;
    return phyrf_ModeTableLookup(a, b) != 0 ? 1u : 0u;
}

void HcaHwComponentBbBase_init::phyBases(const void *handle, uint32_t out[2])
{
    (void)handle;
    const bool mode0 = phyrf_ModeIndex() == 0;
    out[0] = mode0 ? HCA_PHY0_BASE : 0u;
    out[1] = 0;
    hcaPcssBase = out[0] + HCA_PCSS_OFFSET;
}

void HcaHwComponentBbBase_init::initPhyInput()
{
    uint32_t bases[2] = {0, k_not_answered};
    phyBases(nullptr, bases);
    if (bases[0] == 0 || bases[1] == k_not_answered)
        cmnos_error_trace_record();
    phyInput *in = phyDevGetGlobalInput();
    phyWr32(in->phyBase, bases[0]);
    phyWr32(in->phyBaseExt, bases[1] == k_not_answered ? 0u : bases[1]);
    in->boardId[0] = (uint8_t)HWS_BOARD_ID_NONE;
    in->boardId[1] = (uint8_t)(HWS_BOARD_ID_NONE >> 8);
    in->phyId = 0;
}

uint32_t HcaHwComponentBbBase_init::phyVersionA() { return version_word(0); }
uint32_t HcaHwComponentBbBase_init::phyVersionB() { return version_word(1); }

void HcaHwComponentBbBase_init::setHdlWlanBase()
{
    /* An attached radio's base is the one its MHI device reported. */
    const bool attached = fw_image_slot_get().attached != 0;
    const uint32_t base_va = attached ? target_reg_base.wlsx_base_coex : HCA_WLAN_BASE_VA;
    const uint32_t base_pa = attached ? (uint32_t)target_reg_base.wlsx_base_pa : HCA_WLAN_BASE_PA;
    uint8_t va[4];
    phyWr32(va, base_va);
    (void)phyDevApiCall(nullptr, (void *)(uintptr_t)k_param_wlan_base, va, k_op_set_param);
    WLAN_LOG(
        HCA_INIT_LOG_MODULE, HCA_INIT_LOG_LEVEL, "SetHdlWlanBase: WLAN_VESK_BASE PA= 0x%x VA=0x%x", base_pa, base_va);
}

uint32_t hcaBbInitCmd(HcaHwComponentBb_init *init, hcaCmdFrame *frame)
{
    uint32_t a[HCA_OP_ARGS];
    (void)hcaLoadArgs(frame, a);
    auto arg = [&a](uint32_t i) { return a[i]; };
    switch (frame->cmdId) {
    case 0x700: {
        uint32_t *out = hcaWordPtr<uint32_t>(arg(1));
        if (out == nullptr)
            return 0;
        init->phyBases(hcaWordPtr<const void>(arg(0)), out);
        return 0;
    }
    case 0x701: init->op701(); return 0;
    case 0x702: return init->op702();
    case 0x703: init->initPhyInput(); return 0;
    case 0x704: return init->phyRfMode();
    case 0x705: return init->numPhys();
    case 0x706: return init->phyVersionA();
    case 0x707: return init->modeCheck(arg(0), arg(1));
    case 0x708: return init->phyVersionB();
    case 0x709: init->setHdlWlanBase(); return 0;
    case 0x70A: return init->op70A(hcaWordPtr<uint32_t>(arg(0)));
    default: return HCA_CMD_UNKNOWN;
    }
}
