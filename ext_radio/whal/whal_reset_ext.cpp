/*
 * MAC reset pulses, UMAC error reset and the MAC clock of the attached
 * chip (whal_reset_ext.h).
 */
#include "ext_radio/whal/whal_reset_ext.h"

#include "chips/ext/umac.h"
#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

#define WHAL_RESET_EXT_LOG_MODULE 7u
#define WHAL_RESET_EXT_LOG_INFO 2u

uint64_t whal_chan_class1_mask;
whal_reset_ext_rec g_whal_reset_ext;

namespace {

constexpr uint32_t k_clk_max_mhz = 383, k_clk_mid_mhz = 320;
constexpr uint32_t k_clk_field_low = 159;
constexpr uint32_t k_clk_base_mhz = 160, k_clk_step_mhz = 80, k_clk_codes = 3;
constexpr int32_t k_chan_bits = 64;

void set_bit(uint32_t ofs, uint32_t bit, uint32_t v) { reg_rmw_field(ofs, bit, 1, v); }

}  // namespace

void whal_mac_clk_field_set(uint32_t clock_mhz)
{
    uint32_t field = k_clk_field_low;
    if (clock_mhz > k_clk_max_mhz)
        field = k_clk_max_mhz;
    else if (clock_mhz >= k_clk_mid_mhz)
        field = k_clk_mid_mhz - 1;
    reg_rmw_field(EXT_MAC_CLK_FIELD, 0, 10, field);
}

void whal_mac_reset_pulse(uint32_t mac_id)
{
    if (mac_id != 0)
        return;
    set_bit(EXT_MAC_RESET_REQ, 1, 1);
    set_bit(EXT_MAC_RESET_CTRL_A, 2, 1);
    cmnos_delay_us(WHAL_MAC_RESET_HOLD_US);
    set_bit(EXT_MAC_RESET_RELEASE_A, 0, 1);
    set_bit(EXT_MAC_RESET_CTRL_A, 2, 0);
    set_bit(EXT_MAC_RESET_REQ, 1, 0);
    reg_pulse_bit(EXT_MAC_RESET_EDGE, 10, true);
}

void whal_mac_soft_reset(void)
{
    set_bit(EXT_MAC_RESET_REQ, 5, 1);
    set_bit(EXT_MAC_SOFT_RESET_CTRL, 2, 1);
    cmnos_delay_us(WHAL_MAC_RESET_HOLD_US);
    set_bit(EXT_MAC_SOFT_RESET_CTRL, 0, 1);
    set_bit(EXT_MAC_SOFT_RESET_CTRL, 2, 0);
    set_bit(EXT_MAC_RESET_REQ, 5, 0);
    g_whal_reset_ext.last_soft_reset_us = cmnos_time_us();
    g_whal_reset_ext.soft_resets++;
    whal_mac_reset_edge();
}

void whal_mac_reset_edge(void)
{
    reg_pulse_bit(EXT_MAC_RESET_EDGE, 10, true);
    reg_pulse_bit(EXT_MAC_RESET_EDGE, 11, true);
}

void whal_umac_err_reset(void)
{
    const uint32_t soft_reset_reg_value = hwio_read(wlsx_reg(EXT_UMAC_SOFT_RESET));
    A_ASSERT(!soft_reset_reg_value);
    hwio_write(wlsx_reg(EXT_UMAC_SOFT_RESET), EXT_UMAC_SOFT_RESET_VALUE);
    set_bit(EXT_UMAC_CTRL, 3, 0);
    set_bit(EXT_UMAC_CTRL, 0, 0);
    cmnos_delay_us(WHAL_UMAC_ERR_RESET_HOLD_US);
    hwio_write(wlsx_reg(EXT_UMAC_SOFT_RESET), 0);
    g_whal_reset_ext.umac_resets++;
}

uint32_t whal_chan_timing_class(int32_t chan_index)
{
    /* The index is host and channel-table data: no shift outside the
     * 64-bit word. */
    if (chan_index < 0 || chan_index >= k_chan_bits)
        return 0;
    const uint64_t b = 1ull << chan_index;
    const uint32_t low = (uint32_t)b;
    if ((low & EXT_CHAN_CLASS4_MASK) != 0)
        return 4;
    if ((low & EXT_CHAN_CLASS3_MASK) != 0)
        return 3;
    if ((low & EXT_CHAN_CLASS2_MASK) != 0)
        return 2;
    return (b & whal_chan_class1_mask) != 0 ? 1u : 0u;
}

void whal_mac_clk_set_dynamic(uint32_t mac_id, uint32_t code)
{
    whal_reset_state *st = whal_reset_state_get(mac_id);
    if (st == nullptr)
        return;
    uint32_t clock = st->timing0;
    WLAN_LOG(WHAL_RESET_EXT_LOG_MODULE, WHAL_RESET_EXT_LOG_INFO, "DYNAMIC : Current MAC Clk settings %d", clock);
    if (code >= k_clk_codes)
        WLAN_LOG(WHAL_RESET_EXT_LOG_MODULE, WHAL_RESET_EXT_LOG_INFO, "DYNAMIC : Invalid MAC Clock frequency !!! ");
    else
        clock = k_clk_base_mhz + k_clk_step_mhz * code;
    WLAN_LOG(WHAL_RESET_EXT_LOG_MODULE, WHAL_RESET_EXT_LOG_INFO, "DYNAMIC : MAC Clk Changed to ==> %d", clock);
    st->timing0 = clock;
}
