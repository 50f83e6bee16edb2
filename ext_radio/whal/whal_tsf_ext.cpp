/*
 * TSF configuration and timers and the hardware timer enables of the
 * attached chip (whal_tsf_ext.h).
 */
#include "ext_radio/whal/whal_tsf_ext.h"

#include "chips/ext/tsf.h"
#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_scratch_reg.h"

#define WHAL_TSF_EXT_LOG_MODULE 7u
#define WHAL_TSF_EXT_LOG_ERR 1u

uint32_t g_whal_tsf_timer_armed[2];
uint8_t g_whal_tsf_timer_changed;
uint32_t g_whal_timer_grp3_id2_ms;
uint8_t g_whal_timeout_flag_a;
uint32_t g_whal_timeout_flag_b;

namespace {

constexpr uint32_t k_scratch_macs = 2, k_scratch_tsfs = 2;

/* The absolute address of a TSF block's register; 0 for an id outside
 * 0-2 or TSF 2 without a window. */
uint32_t tsf_reg(const whal_dev *h, uint32_t tsf_id, uint32_t ofs)
{
    if (tsf_id == 0)
        return wlsx_reg(EXT_TSF0_BLOCK + ofs);
    if (tsf_id == 1)
        return wlsx_reg(EXT_TSF1_BLOCK + ofs);
    if (tsf_id == 2 && h != nullptr && h->regs != 0)
        return (uint32_t)h->regs + EXT_TSF2_WIN_BLOCK + ofs;
    return 0;
}

uint32_t armed_bit(const whal_dev *h, uint32_t tsf_id) { return tsf_id == 2 ? 4u << (h->pmac_id & 1u) : 1u << tsf_id; }

void set_field(uint32_t addr, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t mask = (width >= 32 ? ~0u : (1u << width) - 1u) << shift;
    hwio_write(addr, (hwio_read(addr) & ~mask) | ((v << shift) & mask));
}

struct timer_regs {
    uint32_t enable, value, period;
};
constexpr timer_regs k_timers[2] = {{EXT_TSF_T1_ENABLE, EXT_TSF_T1_VALUE, EXT_TSF_T1_PERIOD},
                                    {EXT_TSF_T2_ENABLE, EXT_TSF_T2_VALUE, EXT_TSF_T2_PERIOD}};

/* The host left a TSF offset's scratch slot unallocated. */
void scratch_missing(uint32_t mac, uint32_t tsf)
{
    if (mac == 0 && tsf == 0)
        WLAN_LOG(WHAL_TSF_EXT_LOG_MODULE,
                 WHAL_TSF_EXT_LOG_ERR,
                 "scratch registers have not been allocated by host for mac0 tsf1 offset");
    else if (mac == 0)
        WLAN_LOG(WHAL_TSF_EXT_LOG_MODULE,
                 WHAL_TSF_EXT_LOG_ERR,
                 "scratch registers have not been allocated by host for mac0 tsf2 offset");
    else if (tsf == 0)
        WLAN_LOG(WHAL_TSF_EXT_LOG_MODULE,
                 WHAL_TSF_EXT_LOG_ERR,
                 "scratch registers have not been allocated by host for mac1 tsf1 offset");
    else
        WLAN_LOG(WHAL_TSF_EXT_LOG_MODULE,
                 WHAL_TSF_EXT_LOG_ERR,
                 "scratch registers have not been allocated by host for mac1 tsf2 offset");
}

uint32_t grp_reg(const uint32_t *table, uint32_t n, uint32_t mac1_id, uint32_t mac1_reg, const whal_dev *h, uint32_t id)
{
    if (id >= n)
        return 0;
    if (id == mac1_id && h != nullptr && h->pmac_id != 0)
        return mac1_reg;
    return table[id];
}

uint32_t enable_get(uint32_t ofs) { return ofs == 0 ? 0u : reg_read_field(ofs, EXT_TIMER_ENABLE_BIT, 1); }
void enable_set(uint32_t ofs, uint32_t v)
{
    if (ofs != 0)
        reg_rmw_field(ofs, EXT_TIMER_ENABLE_BIT, 1, v);
}

}  // namespace

void whal_tsf_timer_start(const whal_dev *h, uint32_t tsf_id, uint32_t sel)
{
    const uint32_t t = sel != 0 ? 0u : 1u;
    if (tsf_reg(h, tsf_id, 0) == 0)
        return;
    hwio_write(tsf_reg(h, tsf_id, k_timers[t].value), EXT_TSF_TIMER_VALUE);
    hwio_write(tsf_reg(h, tsf_id, k_timers[t].period), EXT_TSF_TIMER_PERIOD);
    set_field(tsf_reg(h, tsf_id, k_timers[t].enable), 0, 1, 1);
    g_whal_tsf_timer_armed[t] |= armed_bit(h, tsf_id);
}

uint32_t whal_tsf_timer_is_enabled(const whal_dev *h, uint32_t tsf_id, uint32_t sel)
{
    const uint32_t addr = tsf_reg(h, tsf_id, k_timers[sel == 1 ? 1 : 0].enable);
    return addr == 0 ? 0u : hwio_read(addr) & 1u;
}

uint32_t whal_tsf_timer_stop_all(const whal_dev *h, uint32_t tsf_id)
{
    if ((tsf_id != 1 && tsf_id != 2) || tsf_reg(h, tsf_id, 0) == 0)
        return 0;
    const uint32_t bit = armed_bit(h, tsf_id);
    uint32_t stopped = 0;
    for (uint32_t t = 0; t < 2; t++) {
        if ((g_whal_tsf_timer_armed[t] & bit) == 0)
            continue;
        set_field(tsf_reg(h, tsf_id, k_timers[t].enable), 0, 1, 0);
        g_whal_tsf_timer_armed[t] &= ~bit;
        g_whal_tsf_timer_changed = 1;
        stopped = 1;
    }
    return stopped;
}

void whal_tsf_cfg_write(uint32_t tsf_id, const whal_dev *h, uint32_t win_ofs, uint32_t a, uint32_t b, uint32_t c,
                        uint32_t ofs0, uint32_t ofs1)
{
    uint32_t addr = 0;
    if (tsf_id == 2 && h != nullptr && h->regs != 0)
        addr = (uint32_t)h->regs + win_ofs;
    else if (tsf_id == 0)
        addr = wlsx_reg(ofs0);
    else if (tsf_id == 1)
        addr = wlsx_reg(ofs1);
    if (addr == 0)
        return;
    set_field(addr, 16, 1, a);
    set_field(addr, 0, 16, b);
    set_field(addr, 17, 3, c);
}

void whal_tsf_set_cfg0(const whal_dev *h, uint32_t tsf_id, uint32_t a, uint32_t b, uint32_t c)
{
    whal_tsf_cfg_write(tsf_id,
                       h,
                       EXT_TSF2_WIN_BLOCK + EXT_TSF_CFG0,
                       a,
                       b,
                       c,
                       EXT_TSF0_BLOCK + EXT_TSF_CFG0,
                       EXT_TSF1_BLOCK + EXT_TSF_CFG0);
}

void whal_tsf_set_cfg1(const whal_dev *h, uint32_t tsf_id, uint32_t a, uint32_t b, uint32_t c)
{
    whal_tsf_cfg_write(tsf_id,
                       h,
                       EXT_TSF2_WIN_BLOCK + EXT_TSF_CFG1,
                       a,
                       b,
                       c,
                       EXT_TSF0_BLOCK + EXT_TSF_CFG1,
                       EXT_TSF1_BLOCK + EXT_TSF_CFG1);
}

uint64_t whal_get_cached_tsf64(void)
{
    const uint32_t hi = hwio_read(wlsx_reg(EXT_TSF_CACHED_HI));
    const uint32_t lo = hwio_read(wlsx_reg(EXT_TSF_CACHED_LO));
    return (uint64_t)hi << 32 | lo;
}

void whal_tsf_set_scratch(uint32_t mac, uint32_t tsf, uint32_t lo, uint32_t hi)
{
    if (mac >= k_scratch_macs || tsf >= k_scratch_tsfs)
        return;
    const uint32_t i_lo = whal_scratch_reg_index(WAL_SCRATCH_ID_TSF_LO(mac, tsf));
    const uint32_t i_hi = whal_scratch_reg_index(WAL_SCRATCH_ID_TSF_LO(mac, tsf) + 1);
    if (i_lo >= WAL_SCRATCH_REG_NONE || i_hi >= WAL_SCRATCH_REG_NONE) {
        scratch_missing(mac, tsf);
        return;
    }
    hwio_write(wlsx_reg(EXT_SCRATCH_REG_BASE + 4 * i_lo), lo);
    hwio_write(wlsx_reg(EXT_SCRATCH_REG_BASE + 4 * i_hi), hi);
}

uint32_t whal_timer_grp1_get(const whal_dev *h, uint32_t id)
{
    return enable_get(grp_reg(EXT_TIMER_GRP1, EXT_TIMER_GRP1_IDS, EXT_TIMER_GRP1_MAC1_ID, EXT_TIMER_GRP1_MAC1, h, id));
}

void whal_timer_grp1_set(const whal_dev *h, uint32_t id, uint32_t v)
{
    enable_set(grp_reg(EXT_TIMER_GRP1, EXT_TIMER_GRP1_IDS, EXT_TIMER_GRP1_MAC1_ID, EXT_TIMER_GRP1_MAC1, h, id), v);
}

uint32_t whal_timer_grp2_get(const whal_dev *h, uint32_t id)
{
    return enable_get(grp_reg(EXT_TIMER_GRP2, EXT_TIMER_GRP2_IDS, EXT_TIMER_GRP2_MAC1_ID, EXT_TIMER_GRP2_MAC1, h, id));
}

void whal_timer_grp2_set(const whal_dev *h, uint32_t id, uint32_t v)
{
    enable_set(grp_reg(EXT_TIMER_GRP2, EXT_TIMER_GRP2_IDS, EXT_TIMER_GRP2_MAC1_ID, EXT_TIMER_GRP2_MAC1, h, id), v);
}

uint32_t whal_timer_grp3_get(uint32_t id) { return id < EXT_TIMER_GRP3_IDS ? enable_get(EXT_TIMER_GRP3[id]) : 0u; }

void whal_timer_grp3_set(uint32_t id, uint32_t v)
{
    if (id >= EXT_TIMER_GRP3_IDS)
        return;
    enable_set(EXT_TIMER_GRP3[id], v);
    if (id == 2)
        g_whal_timer_grp3_id2_ms = (uint32_t)cmnos_time_ms();
}

namespace {

constexpr uint32_t k_flag_a_bits = (1u << 2) | (1u << 3);
constexpr uint32_t k_flag_b_bits = (1u << 5) | (1u << 10) | (1u << 12) | (1u << 13);

/* Writes counter `bit` with value (and the extra bits when forcing). */
void timeout_write(const whal_dev *h, uint32_t mask, uint32_t bit, uint32_t value, uint32_t extra)
{
    const ext_timeout_ctr &t = EXT_TIMEOUT_CTRS[bit];
    if (t.ofs == 0)
        return;
    const uint32_t field = (t.width >= 32 ? ~0u : (1u << t.width) - 1u) << t.shift;
    const uint32_t v = ((value << t.shift) & field) | extra;
    if (t.window) {
        if (h == nullptr || h->regs == 0)
            return;
        const uint32_t a = (uint32_t)h->regs + t.ofs;
        hwio_write(a, (hwio_read(a) & ~(field | extra)) | v);
        return;
    }
    const uint32_t ofs = h != nullptr && h->pmac_id != 0 ? t.ofs_mac1 : t.ofs;
    (void)reg_write_masked(mask, 1u << bit, ofs, ~(field | extra), v);
}

}  // namespace

void whal_timeout_force(const whal_dev *h, uint32_t mask)
{
    for (uint32_t bit = 0; bit < EXT_TIMEOUT_BITS; bit++)
        if ((mask >> bit & 1u) != 0)
            timeout_write(h, mask, bit, EXT_TIMEOUT_CTRS[bit].forced, bit == 2 ? EXT_TIMEOUT_BIT2_FORCE_EXTRA : 0u);
    if ((mask & k_flag_a_bits) != 0)
        g_whal_timeout_flag_a = 0;
    if ((mask & k_flag_b_bits) != 0)
        g_whal_timeout_flag_b = 1;
}

void whal_timeout_restore(const whal_dev *h, uint32_t mask)
{
    for (uint32_t bit = 0; bit < EXT_TIMEOUT_BITS; bit++)
        if ((mask >> bit & 1u) != 0 && EXT_TIMEOUT_CTRS[bit].restorable)
            timeout_write(h, mask, bit, EXT_TIMEOUT_CTRS[bit].dflt, 0u);
    if ((mask & k_flag_a_bits) != 0)
        g_whal_timeout_flag_a = 1;
    if ((mask & k_flag_b_bits) != 0)
        g_whal_timeout_flag_b = 0;
}
