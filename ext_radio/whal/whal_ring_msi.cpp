/*
 * Ring set-up and MSI routing of the attached build (whal_ring_msi.h).
 */
#include "ext_radio/whal/whal_ring_msi.h"

#include "chips/ext/umac.h"
#include "chips/int/window.h"
#include "ext_radio/regbase/ext_attach.h"
#include "ext_radio/whal/whal_reo_ext.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/mem/platform_allocram.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_reo.h"
#include "whal/whal_tqm.h"

/* Ring id - 1 -> interrupt engine index.  The MSI-capable rings take the
 * engine's indices 8 to 18 in ring order; the others keep 0. */
const uint32_t whal_sring_msi_index[WHAL_SRING_MSI_IDS] = {
    8,                    /* 1: TCL status 0 */
    9,                    /* 2: TCL status 1 */
    10,                   /* 3: TQM command */
    11,                   /* 4: TQM command */
    0,  12,               /* 6: TQM status */
    13,                   /* 7: TQM status */
    0,  0,  0, 0, 0,  14, /* 13: WBM release to the firmware */
    0,  0,  0, 0, 15,     /* 18: WBM hardware to firmware */
    0,  0,  0, 0, 0,  16, /* 24: REO status */
    17,                   /* 25 */
    18,                   /* 26 */
};

ext_radio_ring_row ext_radio_ring_cfg[EXT_RADIO_ROWS];
uint32_t ext_radio_index;

namespace {

constexpr uint32_t k_int_timer = 64;

/* A register of the chip's space at offset ofs, as the ring layer keeps
 * it: the register accessors reach it at the register base. */
constexpr uint32_t reg(uint32_t ofs) { return WLSX_BASE_ADDR + ofs; }
const char *const k_tcl_src = "whal_tcl_control";
const char *const k_tqm_src = "whal_tqm_control";

/* Firmware producer at endpoint 0 on ptr_ofs, hardware consumer at
 * endpoint 1 on group_ofs. */
void fw_producer(whal_sring *ring, uint32_t ptr_ofs, uint32_t group_ofs, const char *src, uint32_t line)
{
    whal_sring_fw_ep_init(&ring->ep[0]);
    whal_sring_ensure_rw_state(ring, 0);
    ring->head_ptr = reg(ptr_ofs);
    ring->tail_ptr = whal_sring_alloc_hp_tp();
    if (ring->tail_ptr == 0)
        cmnos_assert_fail("Assertion cfg->tail_ptr.addr failed", src, line);
    whal_ring_params_init(&ring->ep[1], reg(group_ofs));
    ring->ep[1].hw.sw_int_mode = 0;
    ring->ep[1].hw.int_timer = k_int_timer;
    whal_sring_ensure_rw_state(ring, 1);
    whal_umac_sring_msi_config(ring, 1);
}

/* Hardware producer at endpoint 0 on group_ofs, firmware consumer at
 * endpoint 1 on ptr_ofs. */
void hw_producer(whal_sring *ring, uint32_t ptr_ofs, uint32_t group_ofs, bool check, uint32_t line)
{
    ring->tail_ptr = reg(ptr_ofs);
    ring->head_ptr = whal_sring_alloc_hp_tp();
    if (check && ring->head_ptr == 0)
        cmnos_assert_fail("Assertion cfg->head_ptr.addr failed", k_tqm_src, line);
    whal_sring_fw_ep_init(&ring->ep[1]);
    whal_sring_ensure_rw_state(ring, 1);
    whal_ring_params_init(&ring->ep[0], reg(group_ofs));
    whal_sring_int_defaults(&ring->ep[0], ring, 0);
    whal_sring_ensure_rw_state(ring, 0);
    whal_umac_sring_msi_config(ring, 0);
}

/* A zeroed shadow word of the shadow arena, as a bus address. */
uint64_t shadow_word()
{
    auto *w = static_cast<uint32_t *>(cmnos_allocram(EXT_IPC_SHADOW_ARENA, 4, 0));
    *w = 0;
    return platform_virt_to_phys(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w)));
}

}  // namespace

void whal_ipc_ring_shadow_words(whal_sring *ring)
{
    if (ring->tail_ptr == 0)
        ring->tail_ptr = shadow_word();
    if (ring->head_ptr == 0)
        ring->head_ptr = shadow_word();
    ring->flags |= SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;
}

void whal_ipc_ring_prepare(whal_sring *ring, uint32_t group_ofs)
{
    whal_ipc_ring_shadow_words(ring);
    whal_ring_params_init(&ring->ep[0], reg(group_ofs));
    whal_sring_ensure_rw_state(ring, 0);
}

namespace {

/* Status registers of the IPC rings 34 to 37 (TQM role 1 and role 0, WBM
 * role 1 and role 0). */
constexpr uint32_t k_ipc_status[4] = {0xA3C57Cu, 0xA3C60Cu, 0xA3523Cu, 0xA352CCu};
constexpr uint32_t k_ipc_first_id = 34;

}  // namespace

void whal_umac_sring_msi_config(whal_sring *ring, uint32_t endpoint)
{
    whal_sring_ep &ep = ring->ep[endpoint != 0 ? 1 : 0];
    /* A hardware end whose register block was never stored (an unused end
     * of a record reads as hardware) has no MSI registers to write. */
    if (ep.type != SRING_ENDPOINT_HW || ep.hw.regs == 0)
        return;
    const uint8_t i = static_cast<uint8_t>(ring->ring_id - 1u);
    if (i >= WHAL_SRING_MSI_IDS || (WHAL_SRING_MSI_RINGS >> i & 1u) == 0)
        return;
    plat_irq_msi_get(whal_sring_msi_index[i], &ep.hw.msi_addr, &ep.hw.msi_data);
    const uint32_t r = static_cast<uint32_t>(ep.hw.regs);
    hwio_write(r + EXT_SRNG_MSI_ADDR_LO, static_cast<uint32_t>(ep.hw.msi_addr));
    hwio_write(r + EXT_SRNG_MSI_ADDR_HI, (static_cast<uint32_t>(ep.hw.msi_addr >> 32) & 0xFFu) | EXT_SRNG_MSI_ENABLE);
    hwio_write(r + EXT_SRNG_MSI_DATA, ep.hw.msi_data);
}

void whal_tcl_init_sw_input_ring(whal_sring *ring)
{
    fw_producer(ring, EXT_TCL_SW_IN_PTR, EXT_TCL_SW_IN_GROUP, k_tcl_src, 118);
}

void whal_tqm_init_cmd_ring(whal_sring *ring)
{
    if (ring->ring_id == 4)
        fw_producer(ring, EXT_TQM_CMD4_PTR, EXT_TQM_CMD4_GROUP, k_tqm_src, 705);
    else if (ring->ring_id == 3)
        fw_producer(ring, EXT_TQM_CMD3_PTR, EXT_TQM_CMD3_GROUP, k_tqm_src, 705);
}

void whal_tqm_init_status_ring(whal_sring *ring)
{
    if (ring->ring_id == 7)
        hw_producer(ring, EXT_TQM_STATUS7_PTR, EXT_TQM_STATUS7_GROUP, true, 787);
    else if (ring->ring_id == 6)
        hw_producer(ring, EXT_TQM_STATUS6_PTR, EXT_TQM_STATUS6_GROUP, true, 787);
}

void whal_wbm_hw2fw_ring_init(whal_sring *ring) { hw_producer(ring, EXT_WBM_HW2FW_PTR, EXT_WBM_HW2FW_GROUP, false, 0); }

void whal_ipc_ring_hw_ep_finish(whal_sring *ring, uint32_t index, uint32_t reg_a, uint32_t reg_b)
{
    if (ext_radio_index >= EXT_RADIO_ROWS || index >= 6)
        return;
    whal_sring_hw_init(ring, &ring->ep[0], 0);
    const ext_radio_ring_row &row = ext_radio_ring_cfg[ext_radio_index];
    const int32_t level = row.entry[index][0];
    const uint32_t x = level == 3 ? 12u : static_cast<uint32_t>(level + 1);
    hwio_write(reg(reg_a), ((x * 2u) & 0x1Eu) | 1u);
    if ((row.mode >> 3 & 7u) == 2u) {
        const uint32_t b = reg(reg_b);
        hwio_write(b, hwio_read(b) & ~1u);
    }
}

uint32_t whal_tqm_ipc_ring_init(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t role)
{
    whal_ipc_ring_prepare(ring, role == 1 ? EXT_TQM_IPC_ROLE1_GROUP : EXT_TQM_IPC_ROLE0_GROUP);
    return role == 1 ? whal_tqm_ipc_ring_cfg_role1(ring, mac, value) : whal_tqm_ipc_ring_cfg_role0(ring, mac, value, 0);
}

uint32_t whal_wbm_ipc_ring_init(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t role)
{
    whal_ipc_ring_prepare(ring, role == 1 ? EXT_WBM_IPC_ROLE1_GROUP : EXT_WBM_IPC_ROLE0_GROUP);
    /* The REO's role bodies serve the WBM rings with selector 1. */
    return role == 1 ? whal_reo_wbm_ipc_ring_cfg_role1(ring, mac, value, WHAL_IPC_SEL_WBM)
                     : whal_reo_wbm_ipc_ring_cfg_role0(ring, mac, value, WHAL_IPC_SEL_WBM);
}

namespace {

uint32_t g_tqm_ipc_refusals;

/* One configuration: channel c of the ring's endpoint for link, the
 * configuration value cfg_link << 1 over the channel's base. */
uint32_t tqm_ipc_cfg(whal_sring *ring, whal_fwd_chan c, uint32_t link, uint32_t cfg_link, uint8_t a, uint8_t b)
{
    /* The link ids are bytes, as the integrated set-ups take them. */
    return whal_fwd_chan_setup(ring, c, link & 0xFFu, (cfg_link & 0xFFu) << 1 | c.cfg_base, a, b, &g_tqm_ipc_refusals);
}

void tqm_attached_end(whal_sring *ring, uint32_t group_ofs, uint32_t line)
{
    if (ring->head_ptr == 0 || ring->tail_ptr == 0)
        cmnos_assert_fail("Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed", k_tqm_src, line);
    whal_ring_params_init(&ring->ep[1], reg(group_ofs));
    whal_sring_ensure_rw_state(ring, 1);
    ring->mlo_flag = 1;
}

}  // namespace

uint32_t whal_tqm_ipc_ring_cfg_role1(whal_sring *ring, uint32_t mac, uint32_t value)
{
    const whal_fwd_chan c = {0, 6, 0x31, reg(EXT_TQM_IPC_ROLE1_SRC_PTR), 2};
    return tqm_ipc_cfg(ring, c, mac, value, static_cast<uint8_t>(mac), static_cast<uint8_t>(value));
}

uint32_t whal_tqm_ipc_ring_cfg_role0(whal_sring *ring, uint32_t mac, uint32_t value, uint32_t flag)
{
    if (flag != 0) {
        const whal_fwd_chan c = {1, 7, 0x21, reg(EXT_TQM_IPC_ROLE0_DST_PTR), 2};
        return tqm_ipc_cfg(ring, c, value, mac, static_cast<uint8_t>(mac), static_cast<uint8_t>(value));
    }
    const whal_fwd_chan c = {0, 0, 0x91, reg(EXT_TQM_IPC_ROLE0_SRC_PTR), 1};
    return tqm_ipc_cfg(ring, c, mac, value, static_cast<uint8_t>(mac), static_cast<uint8_t>(value));
}

uint32_t whal_tqm_ipc_ring_cfg_attach(whal_sring *ring, uint32_t mac, uint32_t value)
{
    whal_ring_table_set(38, ring);
    const whal_fwd_chan c = {1, 1, 0x81, reg(EXT_TQM_IPC_ATTACH_DST_PTR), 1};
    return tqm_ipc_cfg(ring, c, value, mac, static_cast<uint8_t>(mac), 1);
}

uint32_t whal_tqm_ring_setup(whal_sring *ring, uint32_t mac, uint32_t value)
{
    tqm_attached_end(ring, EXT_TQM_IPC_ATTACH_GROUP, 396);
    return whal_tqm_ipc_ring_cfg_attach(ring, mac, value);
}

uint32_t whal_tqm_ring_setup_role0(whal_sring *ring, uint32_t mac, uint32_t value)
{
    whal_ring_table_set(39, ring);
    tqm_attached_end(ring, EXT_TQM_IPC_ATTACH_ROLE0_GROUP, 653);
    return whal_tqm_ipc_ring_cfg_role0(ring, mac, value, 1);
}

uint32_t whal_tqm_ipc_refusals(void) { return g_tqm_ipc_refusals; }

void whal_wbm_hw_ring_init(whal_sring *ring)
{
    ring->tail_ptr = ring->head_ptr = 0;
    whal_ring_params_init(&ring->ep[0], reg(EXT_WBM_HW_RING_GROUP));
    ring->ep[0].hw.misc_bits |= 6;
    whal_sring_ensure_rw_state(ring, 0);
    whal_ring_params_init(&ring->ep[1], reg(EXT_WBM_HW_RING_GROUP));
    whal_sring_ensure_rw_state(ring, 1);
}

uint32_t whal_sring_hw_status_get(const whal_sring *ring, uint32_t kind)
{
    uint32_t ofs = 0;
    if (kind == 1 && ring->ring_id == 4)
        ofs = 0xA38214u;
    else if (kind == 1 && ring->ring_id == 3)
        ofs = 0xA38184u;
    else if (kind == 0 && ring->ring_id >= k_ipc_first_id && ring->ring_id < k_ipc_first_id + 4)
        ofs = k_ipc_status[ring->ring_id - k_ipc_first_id];
    else
        return 1;
    return hwio_read(reg(ofs)) >> 7 & 3u;
}

namespace {

uint32_t mlo_src_setup(uint32_t kind, uint32_t side, whal_sring *rec, uint32_t link, uint32_t far)
{
    uint32_t r;
    switch (kind) {
    case WHAL_MLO_HW_KIND_FIRST: r = whal_tqm_ipc_ring_init(rec, link, far, side); break;
    case WHAL_MLO_HW_KIND_FIRST + 1: r = whal_wbm_ipc_ring_init(rec, link, far, side); break;
    case WHAL_MLO_HW_KIND_FIRST + 2: r = whal_reo_ipc_ring_init(rec, link, far, side); break;
    default: return 0;
    }
    return r == WHAL_FWD_OK ? 1u : 0u;
}

constexpr uint32_t k_mlo_ring_type = 11; /* the multi-link ring records' type */

/* The TQM channel's destination end of side s is ring-table ring 38 + s,
 * the partner of ring 34 + s.  Its record is the multi-link set-up's
 * (whal_mlo_ipc_ring_rec_a), one per ring.  When that set-up has already
 * set the ring up, the channel keeps it: the record takes the channel's
 * ring and the end is programmed at the chip's group directly, so the
 * ring's block row stays the set-up's.  Otherwise the channel sets the
 * ring up on that record with the attached TQM ring set-up of the side. */
uint32_t mlo_dst_setup(uint32_t kind, uint32_t side, const whal_mlo_hw_ring *ring, uint32_t link, uint32_t far)
{
    if (kind != WHAL_MLO_HW_KIND_FIRST || side > 1)
        return WHAL_MLO_HW_DIRECT;
    const uint32_t words = ring != nullptr ? ring->entries * ring->entry_words : 0u;
    if (words == 0 || words > 0xFFFFu || ring->entries > 0xFFFFu)
        return 0;
    const uint32_t ring_no = 38 + side;
    const whal_sring *was = whal_ring_table_get(ring_no);
    const bool set_up = was != nullptr && was->mlo_flag != 0;
    whal_sring *rec = whal_mlo_ipc_ring_rec_a(ring_no);
    if (rec == nullptr)
        return 0;
    if (!set_up)
        whal_sring_record_init(
            rec, (uint8_t)ring_no, k_mlo_ring_type, (uint16_t)ring->entry_words, (uint16_t)ring->entries, 0);
    rec->entry_size = (uint16_t)ring->entry_words;
    rec->num_entries = (uint16_t)ring->entries;
    rec->ring_sz = words;
    rec->base = ring->base_pa;
    rec->head_ptr = ring->hp_pa;
    rec->tail_ptr = ring->tp_pa;
    rec->flags |= SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;
    if (set_up)
        return WHAL_MLO_HW_DIRECT;
    /* The set-ups take the far link first and find their MAC by the second. */
    const uint32_t r = side == 0 ? whal_tqm_ring_setup(rec, far, link) : whal_tqm_ring_setup_role0(rec, far, link);
    return r == WHAL_FWD_OK ? 1u : 0u;
}

uint32_t mlo_group(uint32_t row, uint32_t dest_end)
{
    if (row >= EXT_RING_KICKS)
        return 0;
    return reg(dest_end != 0 ? EXT_MLO_RING_GROUPS[row].dst : EXT_MLO_RING_GROUPS[row].src);
}

}  // namespace

const whal_mlo_hw_ring_chip_ops whal_mlo_hw_ring_ext_ops = {mlo_src_setup, mlo_dst_setup, mlo_group};
