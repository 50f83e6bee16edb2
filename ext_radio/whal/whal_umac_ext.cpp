/*
 * Multi-link identity and UMAC reset of the attached chip
 * (whal_umac_ext.h).
 */
#include "ext_radio/whal/whal_umac_ext.h"

#include <cstddef>

#include "chips/ext/regs.h"
#include "chips/ext/umac.h"
#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_sring.h"
#include "whal/whal_umac_cmn.h"

#define WHAL_UMAC_EXT_LOG_MODULE 3u
#define WHAL_UMAC_EXT_LOG_ERR 1u

uint32_t g_whal_mode_switches;

namespace {

uint32_t rd(uint32_t ofs) { return hwio_read(wlsx_reg(ofs)); }
void wr(uint32_t ofs, uint32_t v) { hwio_write(wlsx_reg(ofs), v); }

/* A link of the identity: its 3-bit id and its valid bit. */
struct link_ident {
    uint32_t id;
    uint32_t valid;
};

link_ident own_link(const platform_mlo_chip_row *r)
{
    if (r == nullptr)
        return {0, 0};
    return {r->hw_link_id[0], r->link_flags[0] & 1u};
}

/* The partner in slot k of row r: its row's first link, or nothing (with a
 * log) when the partner row lies outside the table. */
link_ident partner_link(const platform_mlo_chip_row *r, uint32_t k)
{
    if (r == nullptr)
        return {0, 0};
    const uint8_t row = (uint8_t)r->partner_row[k].row;
    const platform_mlo_chip_row *p = platform_mlo_chip_row_get(row);
    if (p == nullptr) {
        WLAN_LOG(WHAL_UMAC_EXT_LOG_MODULE,
                 WHAL_UMAC_EXT_LOG_ERR,
                 "mlo link id: partner %d row %d is outside the chip table",
                 k,
                 row);
        return {0, 0};
    }
    return own_link(p);
}

const platform_mlo_chip_row *own_row(void) { return platform_mlo_chip_row_get(platform_mlo_cur_group()); }

void program_links(const link_ident &own, const link_ident &first, const link_ident &second)
{
    wr(EXT_MLO_LINK_VALID, 0);
    reg_rmw_field(EXT_MLO_LINK_FIELDS, 0, EXT_MLO_FIELD_BITS, own.id);
    wr(EXT_MLO_OWN_LINK, own.id);
    reg_rmw_field(EXT_MLO_LINK_VALID, 0, 1, own.valid);
    reg_rmw_field(EXT_MLO_LINK_FIELDS, EXT_MLO_FIELD_BITS, EXT_MLO_FIELD_BITS, first.id);
    wr(EXT_MLO_PARTNER_LINK, first.id);
    reg_rmw_field(EXT_MLO_LINK_VALID, 1, 1, first.valid);
    reg_rmw_field(EXT_MLO_LINK_FIELDS, 2 * EXT_MLO_FIELD_BITS, EXT_MLO_FIELD_BITS, second.id);
    reg_rmw_field(EXT_MLO_LINK_VALID, 2, 1, second.valid);
}

void program_chip_words(const platform_mlo_chip_row *r)
{
    const uint32_t c = platform_mlo_this_chip_id();
    const uint32_t chips = r != nullptr ? r->chip_count : 0u;
    wr(EXT_MLO_SINGLE_CHIP_ID, chips <= 1 ? c : 0u);
    wr(EXT_MLO_CHIP_NUMBER, c + 1 == 4 ? 12u : c + 1);
}

}  // namespace

void whal_mlo_link_id_program(void)
{
    const platform_mlo_chip_row *r = own_row();
    program_links(own_link(r), partner_link(r, 0), partner_link(r, 1));
    program_chip_words(r);
}

void whal_mlo_link_id_config(void)
{
    const platform_mlo_chip_row *r = own_row();
    if (platform_mlo_enabled() == 0) {
        const link_ident own = own_link(r);
        wr(EXT_MLO_LINK_VALID, 0);
        reg_rmw_field(EXT_MLO_LINK_FIELDS, 0, EXT_MLO_FIELD_BITS, own.id);
        wr(EXT_MLO_OWN_LINK, own.id);
        reg_rmw_field(EXT_MLO_LINK_VALID, 0, 1, own.valid);
        return;
    }
    if (r == nullptr || r->chip_count < 2) {
        /* The fixed ids of the first two rows. */
        program_links(own_link(platform_mlo_chip_row_get(0)), own_link(platform_mlo_chip_row_get(1)), {0, 0});
        program_chip_words(r);
        return;
    }
    whal_mlo_link_id_program();
}

void whal_mlo_link_id_setup(void)
{
    const platform_mlo_chip_row *r = own_row();
    const bool one_link = r != nullptr && (r->group_word >> 4 & 7u) == 1;
    wr(EXT_MLO_HW_FLAG, one_link ? WHAL_MLO_HW_FLAG_ONE_LINK : 0u);
    whal_mlo_link_id_config();
    reg_rmw_field(EXT_MLO_MAC_LINK, 0, EXT_MLO_FIELD_BITS, 7);
    reg_rmw_field(EXT_MLO_MAC_LINK, EXT_MLO_FIELD_BITS, EXT_MLO_FIELD_BITS, 7);
    whal_dev *dev = whal_get_soc_ctx();
    if (dev == nullptr)
        return;
    whal_mlo_set_mac_link_field(0, dev[0].hw_link_id);
    if (dev[0].regs != 0)
        hwio_write((uint32_t)dev[0].regs + WHAL_MLO_INTR_ENABLE, WHAL_MLO_INTR_ENABLE_ALL);
}

void whal_mlo_set_mac_link_field(uint32_t mac_id, uint32_t value)
{
    if (mac_id == 0)
        reg_rmw_field(EXT_MLO_MAC_LINK, 0, EXT_MLO_FIELD_BITS, value);
    else if (mac_id == 1)
        reg_rmw_field(EXT_MLO_MAC_LINK, EXT_MLO_FIELD_BITS, EXT_MLO_FIELD_BITS, value);
}

int whal_efuse_get_cap(uint32_t cap_id, uint32_t *value)
{
    if (cap_id >= EXT_EFUSE_CAPS || value == nullptr)
        return -1;
    const ext_efuse_cap_field &f = EXT_EFUSE_CAP[cap_id];
    if (f.width == 0) {
        *value = 0;
        return 0;
    }
    const uint32_t w = rd(EXT_EFUSE_OFS + f.word);
    if (f.width == 1) {
        *value = ~w >> f.shift & 1u;
        return 0;
    }
    const uint32_t field = w >> f.shift & 3u;
    if (field == EXT_EFUSE_CAP_FIELD_INVALID)
        return -1;
    *value = EXT_EFUSE_CAP_LEVEL[field];
    return 0;
}

namespace {

bool ring_set_up(const whal_sring *r) { return r->head_ptr != 0 || (r->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) != 0; }

uint8_t ring_kick_on(const whal_sring *r) { return ring_set_up(r) && r->no_fwd == 0 ? 1u : 0u; }

const whal_sring *kick_record(const ext_ring_kick &k)
{
    return k.table == 0 ? whal_ring_table_get(k.ring_no) : whal_ring2_table_get(k.ring_no);
}

}  // namespace

void whal_umac_ring_kick(uint32_t reg, uint8_t enable)
{
    if (enable == 0)
        return;
    wr(reg, rd(reg) | EXT_RING_KICK_BIT);
    wr(reg, rd(reg) & ~EXT_RING_KICK_BIT);
}

void whal_umac_ring_kick_rec(const whal_sring *ring, uint32_t reg)
{
    if (ring != nullptr)
        whal_umac_ring_kick(reg, ring_kick_on(ring));
}

uint32_t whal_umac_ring_kick_all(void)
{
    if (platform_mlo_enabled() == 0 || whal_umac_ring_count() == 0)
        return 0;
    uint32_t n = 0;
    kora_rmutex_lock(whal_mlo_shared_ring_mutex());
    for (const ext_ring_kick &k : EXT_RING_KICK) {
        const whal_sring *r = kick_record(k);
        if (r == nullptr || ring_kick_on(r) == 0)
            continue;
        whal_umac_ring_kick_rec(r, k.reg_a);
        whal_umac_ring_kick_rec(r, k.reg_b);
        n++;
    }
    kora_rmutex_unlock(whal_mlo_shared_ring_mutex());
    return n;
}

namespace {

const ext_ring_kick *ring_row(uint32_t ring_id)
{
    for (const ext_ring_kick &k : EXT_RING_KICK)
        if (k.ring_no == ring_id)
            return &k;
    return nullptr;
}

void both_ctrl(const ext_ring_kick &k, uint32_t below, uint32_t mask, uint32_t value)
{
    for (uint32_t reg : {k.reg_a, k.reg_b})
        wr(reg - below, (rd(reg - below) & ~mask) | (value & mask));
}

}  // namespace

uint32_t whal_umac_ring_is_idle(uint32_t ring_id)
{
    const ext_ring_kick *k = ring_row(ring_id);
    if (k == nullptr)
        return 0;
    const uint32_t misc = rd(k->reg_a - EXT_RING_MISC_BELOW_CTRL) | rd(k->reg_b - EXT_RING_MISC_BELOW_CTRL);
    const uint32_t ctrl = rd(k->reg_a) | rd(k->reg_b);
    return (misc & EXT_RING_MISC_BUSY) == 0 && (ctrl & EXT_RING_CTRL_BUSY) == 0 ? 1u : 0u;
}

void whal_umac_ring_set_state(uint32_t ring_id, uint32_t value)
{
    const ext_ring_kick *k = ring_row(ring_id);
    if (k != nullptr)
        both_ctrl(*k, 0, EXT_RING_CTRL_STATE, value << 4);
}

void whal_umac_ring_wait_idle(uint32_t ring_id)
{
    for (uint32_t i = 0; i < WHAL_UMAC_RING_IDLE_TESTS && whal_umac_ring_is_idle(ring_id) == 0; i++)
        cmnos_delay_us(WHAL_UMAC_RING_IDLE_WAIT_US);
}

void whal_umac_ring_set_enable(uint32_t ring_id, uint32_t value)
{
    const ext_ring_kick *k = ring_row(ring_id);
    if (k == nullptr)
        return;
    if (value != 0)
        whal_umac_ring_wait_idle(ring_id);
    both_ctrl(*k, EXT_RING_MISC_BELOW_CTRL, EXT_RING_MISC_ENABLE, value != 0 ? EXT_RING_MISC_ENABLE : 0u);
}

void whal_umac_ring_reg_write(uint32_t selector, uint32_t ring_id, uint32_t value)
{
    const ext_ring_ctrl_reg *rows = nullptr;
    size_t n = 0;
    if (selector == 0 && ring_id <= EXT_RING_CTRL_MAIN_LAST) {
        rows = EXT_RING_CTRL_MAIN;
        n = sizeof EXT_RING_CTRL_MAIN / sizeof EXT_RING_CTRL_MAIN[0];
    } else if (selector == 1 && ring_id <= EXT_RING_CTRL_SECOND_LAST) {
        rows = EXT_RING_CTRL_SECOND;
        n = sizeof EXT_RING_CTRL_SECOND / sizeof EXT_RING_CTRL_SECOND[0];
    }
    for (size_t i = 0; i < n; i++)
        if (rows[i].ring_no == ring_id) {
            wr(rows[i].reg, value);
            return;
        }
}

namespace {

void clear_low_half(uint32_t ofs) { wr(ofs, rd(ofs) & ~EXT_RING_PTR_LOW); }

}  // namespace

void whal_umac_ring_reset_ptrs(const whal_sring *ring)
{
    const ext_ring_kick *k = ring != nullptr ? ring_row(ring->ring_id) : nullptr;
    if (k == nullptr)
        return;
    const ext_ring_ptr_regs &p = EXT_RING_PTRS[k - EXT_RING_KICK];
    whal_umac_ring_wait_idle(k->ring_no);
    whal_umac_ring_ptr_words_zero(ring);
    clear_low_half(k->reg_a + EXT_RING_PTR_VALUE_ABOVE_CTRL);
    clear_low_half(k->reg_b + EXT_RING_PTR_VALUE_ABOVE_CTRL);
    for (uint32_t reg : p.ptr)
        clear_low_half(reg);
    whal_umac_ring_clear_ptrs(p.partner_slot, k->table);
}

uint32_t whal_umac_ring_count(void)
{
    uint32_t n = 0;
    for (const ext_ring_kick &k : EXT_RING_KICK) {
        const whal_sring *r = kick_record(k);
        n += r != nullptr && ring_set_up(r) ? 1u : 0u;
    }
    return n;
}

void whal_umac_ring_clear_ptrs(uint32_t ring_id, uint32_t selector)
{
    if (whal_umac_ring_count() == 0)
        return;
    whal_umac_ring_ptr_words_zero(selector == 1 ? whal_ring2_table_get(ring_id) : whal_ring_table_get(ring_id));
}

void whal_umac_ring_mlo_op(whal_sring *ring, uint32_t mode, uint32_t variant)
{
    const ext_ring_kick *k = ring != nullptr ? ring_row(ring->ring_id) : nullptr;
    if (k == nullptr || k->table != variant)
        return;
    switch (mode) {
    case WHAL_UMAC_RING_STOP:
        whal_umac_ring_set_state(k->ring_no, 0);
        whal_umac_ring_set_enable(k->ring_no, 0);
        return;
    case WHAL_UMAC_RING_RESET_PTRS: whal_umac_ring_reset_ptrs(ring); return;
    case WHAL_UMAC_RING_RESTART:
        whal_umac_ring_set_state(k->ring_no, 1);
        /* The second-table rings come back with the enables saved before
         * the stop; they are not enabled otherwise. */
        if (variant == 1)
            whal_umac_ring_restore_enable();
        else
            whal_umac_ring_set_enable(k->ring_no, 1);
        return;
    default: return;
    }
}

namespace {

void ring_ctrl_write(uint32_t ring_no, uint32_t value, uint32_t variant)
{
    whal_umac_ring_reg_write(variant, ring_no, value);
}

}  // namespace

const whal_umac_ring_chip_ops whal_umac_ring_ext_ops = {ring_ctrl_write, whal_umac_ring_mlo_op};

void whal_umac_cfg_table_load(uint32_t block, uint32_t selector, uint32_t mode, uint32_t mask)
{
    const uint32_t arrays[3] = {EXT_UMAC_CFG_ARRAY0, EXT_UMAC_CFG_ARRAY1, EXT_UMAC_CFG_ARRAY2};
    if (selector == 1) {
        for (uint32_t i = 0; i < EXT_UMAC_CFG_T1_ENTRIES; i++)
            for (uint32_t a = 0; a < 3; a++)
                wr(block + arrays[a] + 4 * i, EXT_UMAC_CFG_T1[i].w[a]);
        reg_rmw_field(block + EXT_UMAC_CFG_COUNT, 0, 16, EXT_UMAC_CFG_T1_COUNT);
        return;
    }
    if (selector != 0)
        return;
    if (mode > 1) {
        for (uint32_t f = 0; f < 4; f++)
            reg_rmw_field(EXT_UMAC_MODE_FIELDS, 6 * f, 6, 18);
    } else {
        reg_rmw_field(EXT_UMAC_MODE_FIELDS, 0, 6, 8);
        reg_rmw_field(EXT_UMAC_MODE_FIELDS, 6, 6, 8);
        reg_rmw_field(EXT_UMAC_MODE_FIELDS, 12, 6, 0);
        reg_rmw_field(EXT_UMAC_MODE_FIELDS, 18, 6, 0);
        reg_rmw_field(EXT_UMAC_RXDMA_CFG, 0, 7, 0);
        reg_rmw_field(EXT_UMAC_RXCMD_CFG, 18, 1, 1);
    }
    for (uint32_t i = 0; i < EXT_UMAC_CFG_ELEMS; i++)
        for (uint32_t a = 0; a < 3; a++)
            wr(block + arrays[a] + 4 * i, (mask >> i & 1u) != 0 ? EXT_UMAC_CFG_T0[i].w[a] : 0u);
    reg_rmw_field(block + EXT_UMAC_CFG_COUNT, 0, 16, EXT_UMAC_CFG_T0_COUNT);
}

int whal_umac_mode_reset(uint32_t mode, uint32_t mask)
{
    reg_rmw_field(EXT_UMAC_RST_CTRL, 2, 1, 1);
    reg_rmw_field(EXT_UMAC_RST_CTRL, 0, 1, 0);
    reg_rmw_field(EXT_UMAC_RST_CTRL, 1, 1, 1);
    whal_umac_cfg_table_load(EXT_UMAC_CFG_BLOCK, 0, mode, mask);
    reg_rmw_field(EXT_UMAC_RST_ENABLE, 0, 1, 1);
    reg_rmw_field(EXT_UMAC_RST_ENABLE, 1, 1, 1);
    wr(EXT_UMAC_RST_REQ, EXT_UMAC_RST_REQ_ALL);
    wr(EXT_UMAC_RST_GO, 1);
    wr(EXT_UMAC_RST_GO2, 1);
    wr(EXT_UMAC_RST_GO3, 1);
    for (uint32_t i = 0; i < WHAL_UMAC_ACK_POLLS && rd(EXT_UMAC_RST_ACK) == 0; i++)
        ;
    reg_rmw_field(EXT_UMAC_RST_CTRL, 0, 1, 1);
    wr(EXT_UMAC_RST_REQ, 0);
    wr(EXT_UMAC_RST_ACK, EXT_UMAC_RST_REQ_ALL);
    for (uint32_t i = 0; i < WHAL_UMAC_DONE_POLLS; i++) {
        if ((rd(EXT_UMAC_RST_CTRL) & EXT_UMAC_RST_DONE) != 0) {
            reg_rmw_field(EXT_UMAC_RST_CTRL, 0, 1, 0);
            reg_rmw_field(EXT_UMAC_RST_CTRL, 1, 1, 1);
            return 1;
        }
    }
    return -1;
}

uint32_t whal_umac_wait_mode_ready(void)
{
    for (uint32_t i = 0; i < WHAL_UMAC_WAIT_POLLS; i++) {
        if (rd(EXT_UMAC_MODE_REG) == EXT_UMAC_MODE_READY)
            return 1;
        cmnos_delay_us(WHAL_UMAC_WAIT_DELAY_US);
    }
    return 0;
}

uint32_t whal_umac_wait_mac_idle(void)
{
    for (uint32_t i = 0; i < WHAL_UMAC_WAIT_POLLS; i++) {
        if ((rd(EXT_PMAC0_STATUS) & EXT_PMAC_IDLE_BITS) == EXT_PMAC_IDLE_BITS &&
            (rd(EXT_PMAC1_STATUS) & EXT_PMAC_IDLE_BITS) == EXT_PMAC_IDLE_BITS)
            return 1;
        cmnos_delay_us(WHAL_UMAC_WAIT_DELAY_US);
    }
    return 0;
}

namespace {

void mode_switch_trace(uint32_t mode)
{
    const whal_mode_switch_trace t = {mode,
                                      g_whal_mode_switches,
                                      (uint32_t)cmnos_time_us(),
                                      rd(EXT_PMAC0_STATUS),
                                      rd(EXT_PMAC1_STATUS),
                                      rd(EXT_UMAC_MODE_REG) & 0x7Fu};
    const uint32_t code = WHAL_MODE_SWITCH_TRACE | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, &t, sizeof t);
}

uint32_t tracer_block(void) { return whal_get_soc_ctx()[0].mac_id; }

}  // namespace

int whal_soc_mode_switch(uint32_t mode, uint32_t mask)
{
    g_whal_mode_switches++;
    mode_switch_trace(mode);
    hw_tracer_reg_write(tracer_block(), WHAL_TRACER_EVT_MODE_SWITCH, mode & 0xFFu);
    const int result = whal_umac_mode_reset(mode, mask);
    mode_switch_trace((uint32_t)result);
    hw_tracer_reg_write(
        tracer_block(), WHAL_TRACER_EVT_MODE_SWITCH, WHAL_MODE_SWITCH_MARK_DONE | ((uint32_t)result & 0xFFu));
    reg_rmw_field(EXT_UMAC_SOC_DONE, 0, 1, 1);
    reg_rmw_field(EXT_UMAC_SOC_EN, 0, 2, 3);
    reg_rmw_field(EXT_UMAC_SOC_EN, 16, 2, 3);
    return result;
}
