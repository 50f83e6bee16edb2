/*
 * REO control and the REO/WBM IPC rings of the attached build
 * (whal_reo_ext.h).
 */
#include "ext_radio/whal/whal_reo_ext.h"

#include "chips/ext/reo.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_reo.h"
#include "whal/whal_sring.h"
#include "whal/whal_tqm.h"

#define WHAL_REO_EXT_LOG_MODULE 12u
#define WHAL_REO_EXT_LOG_ERR 1u

namespace {

uint32_t g_refusals;

constexpr uint32_t reg(uint32_t ofs) { return WLSX_BASE_ADDR + ofs; }
constexpr uint32_t k_keep_bits = 0x8180u, k_cfg_reo = 0xA0415u, k_cfg_wbm = 0xA0417u;
constexpr uint32_t k_hi_byte = 0xFFu, k_sel_flag_wbm = 0xFFu;
constexpr uint32_t k_line_role0 = 421, k_line_role1 = 659;

struct role_regs {
    uint8_t role_byte;
    uint32_t reo_slot, reo_ctrl, reo_ptr;
    uint32_t wbm_slot, wbm_ctrl;
    uint32_t line;
};
constexpr role_regs k_roles[2] = {
    {1, EXT_REO_IPC_SLOT_ROLE0, EXT_REO_IPC_CTRL_ROLE0, EXT_REO_IPC_ROLE0_PTR, 4, EXT_WBM_IPC_CTRL_ROLE0, k_line_role0},
    {2, EXT_REO_IPC_SLOT_ROLE1, EXT_REO_IPC_CTRL_ROLE1, EXT_REO_IPC_ROLE1_PTR, 5, EXT_WBM_IPC_CTRL_ROLE1, k_line_role1},
};

uint32_t slot_reg(uint32_t first, uint32_t slot) { return first + 4u * slot; }

/* The body of both roles (r: 0 role 0, 1 role 1). */
uint32_t ipc_cfg(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t sel, uint32_t r)
{
    const role_regs &rr = k_roles[r];
    const bool wbm = sel == WHAL_IPC_SEL_WBM;
    /* The MAC comes from the multi-link configuration, partly the
     * partner's: a link id the map does not hold is refused as foreign. */
    const uint8_t chip = mac < WHAL_HW_LINKS ? whal_get_hw_link_id(mac) : WHAL_HW_LINK_NONE;
    whal_dev *dev = chip < WHAL_MAX_MACS ? &whal_get_soc_ctx()[chip] : nullptr;
    ring->ipc[0] = rr.role_byte;
    ring->ipc[1] = chip;
    ring->ipc[3] = static_cast<uint8_t>(mac);
    ring->ipc[4] = static_cast<uint8_t>(value);
    whal_sring_hw_state &hw = ring->ep[0].hw;
    hw.fwd_ctrl = (hw.fwd_ctrl & k_keep_bits) | (wbm ? k_cfg_wbm : k_cfg_reo);
    if (dev == nullptr || dev->regs == 0) {
        ring->ipc[2] = wbm ? k_sel_flag_wbm : WHAL_HW_LINK_NONE;
        g_refusals++;
        WLAN_LOG(WHAL_REO_EXT_LOG_MODULE,
                 WHAL_REO_EXT_LOG_ERR,
                 "IPC ring set-up refused: link %d is not a MAC of this image (unit %d)",
                 mac,
                 sel);
        cmnos_error_trace_record();
        return WHAL_FWD_FOREIGN_LINK;
    }
    const uint32_t mode = chip == 0 ? dev->pmac_id : WHAL_HW_LINK_NONE;
    ring->ipc[2] = wbm ? k_sel_flag_wbm : static_cast<uint8_t>(mode);
    if (mode > 1)
        cmnos_assert_fail("Assertion FALSE failed", "whal_reo_control", rr.line);
    const uint32_t m = static_cast<uint32_t>(dev->regs);
    const uint32_t slot = wbm ? rr.wbm_slot : rr.reo_slot;
    const uint32_t ptr = wbm ? EXT_WBM_IPC_SEL[r].ptr_reg : rr.reo_ptr;
    const uint64_t src = whal_sring_reg_bus(reg(ptr));
    hwio_write(m + slot_reg(EXT_IPC_SLOT_CTRL, slot), (wbm ? rr.wbm_ctrl : rr.reo_ctrl) | mac << 1);
    hwio_write(m + slot_reg(EXT_IPC_SLOT_LO, slot), static_cast<uint32_t>(src));
    const uint32_t hi = static_cast<uint32_t>(src >> 32) & k_hi_byte;
    if (!wbm) {
        hwio_write(m + slot_reg(EXT_IPC_SLOT_HI, slot), hi);
        if (mode == 0)
            hwio_write(m + slot_reg(EXT_IPC_SLOT_ENABLE, slot), 1);
        hw.fwd_mode = 1;
        hw.fwd_addr = dev->regs_bus + slot_reg(EXT_IPC_SLOT_TARGET, slot);
        whal_sring_fwd_config(ring, 0);
        hwio_write(reg(EXT_REO_RING_CFG), hwio_read(reg(EXT_REO_RING_CFG)) | EXT_REO_RING_CFG_FWD);
        return WHAL_FWD_OK;
    }
    /* The WBM rings carry the high byte in the enable slot on chip mode 1. */
    hwio_write(m + slot_reg(mode == 1 ? EXT_IPC_SLOT_ENABLE : EXT_IPC_SLOT_HI, slot), hi);
    hw.fwd_mode = 1;
    hw.fwd_addr = dev->regs_bus + EXT_WBM_IPC_SEL[r].block_ofs;
    whal_ipc_ring_hw_ep_finish(ring, r, ptr - EXT_WBM_IPC_FINISH_A, ptr - EXT_WBM_IPC_FINISH_B);
    whal_sring_fwd_config(ring, 0);
    hwio_write(reg(EXT_WBM_IPC_FWD_CTRL), hwio_read(reg(EXT_WBM_IPC_FWD_CTRL)) | EXT_WBM_IPC_FWD_BIT);
    return WHAL_FWD_OK;
}

}  // namespace

void whal_reo_cmd_word_write(uint32_t value)
{
    const uint32_t addr = wlsx_reg(EXT_REO_CMD_WORD);
    hwio_write(addr, value);
    hwio_write(addr, value | EXT_REO_CMD_WORD_GO);
}

uint32_t whal_reo_wbm_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t sel)
{
    return ipc_cfg(ring, mac, value, sel, 0);
}

uint32_t whal_reo_wbm_ipc_ring_cfg_role1(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t sel)
{
    return ipc_cfg(ring, mac, value, sel, 1);
}

uint32_t whal_reo_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value)
{
    return whal_reo_wbm_ipc_ring_cfg_role0(ring, mac, value, WHAL_IPC_SEL_REO);
}

uint32_t whal_wbm_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value)
{
    return whal_reo_wbm_ipc_ring_cfg_role0(ring, mac, value, WHAL_IPC_SEL_WBM);
}

uint32_t whal_reo_ipc_ring_init(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t role)
{
    whal_ipc_ring_prepare(ring, role == 1 ? EXT_REO_IPC_ROLE1_GROUP : EXT_REO_IPC_ROLE0_GROUP);
    return role == 1 ? whal_reo_wbm_ipc_ring_cfg_role1(ring, mac, value, WHAL_IPC_SEL_REO)
                     : whal_reo_wbm_ipc_ring_cfg_role0(ring, mac, value, WHAL_IPC_SEL_REO);
}

uint32_t whal_reo_ipc_refusals(void) { return g_refusals; }

namespace {

constexpr uint32_t k_reo_role0_id = 3, k_reo_consumer_id = 5, k_wbm_role0_id = 36;
constexpr uint32_t k_tqm_role0_id = 34, k_tqm_attach_id = 38;

}  // namespace

uint32_t whal_reo_ext_ipc_rings_setup(uint8_t hw_link)
{
    uint32_t n = 0;
    for (uint32_t role = 0; role < 2; role++)
        n +=
            whal_reo_ipc_ring_init(whal_mlo_ipc_ring_rec(k_reo_role0_id + role), hw_link, hw_link, role) == WHAL_FWD_OK;
    for (uint32_t v = 0; v < 2; v++) {
        whal_sring *r = whal_mlo_ipc_ring_rec(k_reo_consumer_id + v);
        whal_ipc_ring_shadow_words(r);
        n += whal_reo_ipc_consumer_setup(r, hw_link, hw_link, v) == WHAL_FWD_OK;
    }
    for (uint32_t role = 0; role < 2; role++)
        n += whal_wbm_ipc_ring_init(whal_mlo_ipc_ring_rec_a(k_wbm_role0_id + role), hw_link, hw_link, role) ==
             WHAL_FWD_OK;
    for (uint32_t role = 0; role < 2; role++)
        n += whal_tqm_ipc_ring_init(whal_mlo_ipc_ring_rec_a(k_tqm_role0_id + role), hw_link, hw_link, role) ==
             WHAL_FWD_OK;
    whal_sring *attach = whal_mlo_ipc_ring_rec_a(k_tqm_attach_id);
    whal_ipc_ring_shadow_words(attach);
    n += whal_tqm_ring_setup(attach, hw_link, hw_link) == WHAL_FWD_OK;
    whal_sring *attach0 = whal_mlo_ipc_ring_rec_a(k_tqm_attach_id + 1);
    whal_ipc_ring_shadow_words(attach0);
    n += whal_tqm_ring_setup_role0(attach0, hw_link, hw_link) == WHAL_FWD_OK;
    return n;
}
