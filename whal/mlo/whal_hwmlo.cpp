/*
 * The hardware multi-link reset recipe (see whal_hwmlo.h).
 *
 * The step word of the hardware multi-link state moves through 1 to 21 in
 * phase 1, 22 to 29 in phase 2 and 30 to 34 in phase 3; a time-out leaves
 * its failure code (6, 9, 13, 16, 19, 28, 37) there while its dump runs.
 * Between the pause and phase 3 the multi-link rings' pointer forwarding
 * points at the parking register and bits 0-21 of window 0x21308 are held
 * in the state.  All waits are busy-waits on the calling thread: the
 * freeze wait lasts up to about 10 ms, each of the next four waits about
 * 1 ms.
 */
#include "whal/whal_hwmlo.h"

#include <initializer_list>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_sring.h"
#include "whal/whal_umac_cmn.h"
#include "whal/whal_wbm.h"

#define WHAL_HWMLO_LOG_MODULE 3u
#define WHAL_HWMLO_LOG_LEVEL 2u

namespace {

/* Window offsets. */
constexpr uint32_t k_client6_ini = 0x6960u; /* four counters, bits 0-13 */
constexpr uint32_t k_sfm_wr_ovflow = 0x70E0u;
constexpr uint32_t k_pulse_reg = 0x9270u;   /* bit 19 */
constexpr uint32_t k_pulse_src = 0x212F0u;  /* three words */
constexpr uint32_t k_held_21308 = 0x21308u; /* bits 0-21 */
constexpr uint32_t k_ctrl_2101c = 0x2101Cu; /* bit 0 */
constexpr uint32_t k_busy_242b8 = 0x242B8u;
constexpr uint32_t k_busy_24170 = 0x24170u;
constexpr uint32_t k_busy_243a0 = 0x243A0u;
constexpr uint32_t k_dump_first = 0x24120u;
constexpr uint32_t k_dump_regs = 24;
constexpr uint32_t k_park_target = 0x19114u;
/* Absolute. */
constexpr uint32_t k_wsib_d010 = WSIB_REG_1010; /* bits 8-14 */
constexpr uint32_t k_wsib_ready = 0x3u;       /* bits 0 and 1 of the WSIB status */

constexpr uint32_t k_held_mask = 0x3FFFFFu;
constexpr uint32_t k_d010_mask = 0x7F00u;
constexpr uint32_t k_freeze_polls = 1000, k_poll_pulse_every = 100;
constexpr uint32_t k_busy_polls = 1000, k_busy_relax_after = 30;
constexpr uint32_t k_sfm_reads = 10;
constexpr uint32_t k_wbm_cmd_hwmlo = 44;
constexpr uint32_t k_park_hi = 0x10u;
constexpr uint32_t k_marker_dump_reg = 0xFFu, k_marker_dump_end = 0xAAu;

/* Reads left of the SFM clear that runs. */
uint32_t g_sfm_reads_left;
const whal_hwmlo_ring_ops *g_ring_ops = nullptr;
uint32_t (*g_wait_steps)(whal_dev *dev) = nullptr;

whal_dev *dev_or_mac0(whal_dev *dev) { return dev != nullptr ? dev : &whal_get_soc_ctx()[0]; }

uint32_t reg(const whal_dev *dev, uint32_t off) { return (uint32_t)dev->regs + off; }

void set_bit(uint32_t addr, uint32_t bit) { hwio_write_masked(addr, 1u << bit, 1u << bit); }
void clear_bit(uint32_t addr, uint32_t bit) { hwio_write_masked(addr, 1u << bit, 0); }
void barrier(void) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

void step(whal_dev *dev, uint32_t code)
{
    if (dev->hwmlo_state != nullptr)
        dev->hwmlo_state->step = code;
}

void step_marker(whal_dev *dev, uint32_t code, uint32_t value)
{
    step(dev, code);
    whal_hwmlo_marker(dev, code, value);
}

/* The dump of a wait that ran out; the recipe goes on after it. */
void whal_hwmlo_fail_dump(uint32_t f, whal_dev *dev)
{
    whal_hwmlo_reset_log_state(dev);
    whal_hwmlo_marker(dev, f, f);
    for (uint32_t i = 0; i < k_dump_regs; i++) {
        whal_hwmlo_marker(dev, k_marker_dump_reg, 0x40u + i);
        whal_hwmlo_marker_word(dev, hwio_read(reg(dev, k_dump_first + 4u * i)));
    }
    whal_hwmlo_marker(dev, k_marker_dump_end, 0xAA0u);
    whal_hwmlo_marker_word(dev, hwio_read(reg(dev, WHAL_MLO_FREEZE_CTRL)));
}

void fail(whal_dev *dev, uint32_t f)
{
    step(dev, f);
    whal_hwmlo_fail_dump(f, dev);
}

void whal_hwmlo_reg_pulse(whal_dev *dev)
{
    uint32_t v[3];
    for (uint32_t i = 0; i < 3; i++) {
        v[i] = hwio_read(reg(dev, k_pulse_src + 4u * i));
        if (dev->hwmlo_state != nullptr)
            dev->hwmlo_state->pulse_copy[i] = v[i];
    }
    set_bit(reg(dev, k_pulse_reg), 19);
    barrier();
    cmnos_delay_us(10);
    clear_bit(reg(dev, k_pulse_reg), 19);
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD_LO), v[0]);
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD_HI), v[1]);
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD_EXT), v[2]);
    hwio_write(reg(dev, WHAL_MLO_TS_LOAD), 1);
}

void whal_hwmlo_sfm_clear(whal_dev *dev)
{
    const uint32_t r = reg(dev, WHAL_MLO_SFM_CLR);
    for (uint32_t b = 0; b < 4; b++) {
        g_sfm_reads_left = k_sfm_reads;
        barrier();
        cmnos_delay_us(10);
        hwio_write(r, 1u << b);
        barrier();
        cmnos_delay_us(10);
        bool done = false;
        while (!done && g_sfm_reads_left != 0) {
            g_sfm_reads_left--;
            cmnos_delay_us(10);
            done = hwio_read(r) == 0;
        }
        if (!done)
            fail(dev, WHAL_HWMLO_FAIL_SFM);
    }
}

/* Every forwarding-address register of the twelve groups points at the
 * parking register. */
void whal_hwmlo_park_fwd(whal_dev *dev)
{
    if (g_ring_ops != nullptr && g_ring_ops->park != nullptr) {
        g_ring_ops->park(static_cast<uint32_t>(dev->regs));
        return;
    }
    const uint32_t a = (reg(dev, k_park_target)) & 0xFFFFFFu;
    const whal_umac_mlo_ring *rows = whal_umac_mlo_rings();
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++)
        for (uint32_t g : {rows[i].group_a, rows[i].group_b}) {
            hwio_write(g + SRNG_R_FWD_ADDR_LO, a);
            hwio_write(g + SRNG_R_FWD_ADDR_HI, k_park_hi);
        }
}

void restore_one(const whal_sring *ring, uint32_t side, uint32_t group)
{
    if (ring == nullptr || ring->mlo_flag == 0)
        return;
    const uint64_t a = ring->ep[side].hw.fwd_addr;
    hwio_write(group + SRNG_R_FWD_ADDR_LO, (uint32_t)a);
    hwio_write(group + SRNG_R_FWD_ADDR_HI, (uint32_t)(a >> 32));
}

/* Each ring and its partner record give back their own forwarding
 * address: the producer's into group B, the partner's consumer into
 * group A of the same ring. */
void whal_hwmlo_restore_fwd_all(void)
{
    if (g_ring_ops != nullptr && g_ring_ops->restore_all != nullptr) {
        g_ring_ops->restore_all();
        return;
    }
    const whal_umac_mlo_ring *rows = whal_umac_mlo_rings();
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++)
        if (rows[i].variant == 0)
            restore_one(whal_ring_table_get(rows[i].ring_no), 0, rows[i].group_b);
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++)
        if (rows[i].variant == 0)
            restore_one(whal_ring_table_get(rows[i].partner_slot), 1, rows[i].group_a);
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++)
        if (rows[i].variant == 1)
            restore_one(whal_ring2_table_get(rows[i].ring_no), 0, rows[i].group_b);
    for (uint32_t i = 0; i < WHAL_UMAC_MLO_RINGS; i++)
        if (rows[i].variant == 1)
            restore_one(whal_ring2_table_get(rows[i].partner_slot), 1, rows[i].group_a);
}

/* Phase 1 step 4: waits for the freeze status; while it is not there and
 * bit 26 is clear, the link's bit 5 is pulsed every 100 polls. */
void freeze_wait(whal_dev *dev)
{
    step_marker(dev, 4, 0);
    const uint32_t ctrl = reg(dev, WHAL_MLO_FREEZE_CTRL);
    uint32_t left = k_freeze_polls;
    for (; left > 0; left--) {
        const uint32_t v = hwio_read(ctrl);
        if ((v & WHAL_MLO_FRZ_ST_B) == WHAL_MLO_FRZ_ST_B)
            break;
        cmnos_delay_us(10);
        if (left % k_poll_pulse_every == 0 && (v & WHAL_MLO_FRZ_ST_26) == 0) {
            clear_bit(reg(dev, WHAL_MLO_LINK_CTRL), 5);
            set_bit(reg(dev, WHAL_MLO_LINK_CTRL), 5);
            step_marker(dev, 5, left);
        }
    }
    if (left == 0)
        fail(dev, WHAL_HWMLO_FAIL_FREEZE);
    step_marker(dev, 7, left);
}

/* Polls until done(dev, polls so far) says 1 (done) or 2 (done through
 * the relaxed state), 1 us apart; the polls left, 0 after a time-out. */
uint32_t busy_wait(whal_dev *dev, uint32_t (*done)(whal_dev *dev, uint32_t polls), uint32_t fail_code, uint32_t *how)
{
    uint32_t left = k_busy_polls;
    for (; left > 0; left--) {
        *how = done(dev, k_busy_polls - left + 1);
        if (*how != 0)
            return left;
        cmnos_delay_us(1);
    }
    fail(dev, fail_code);
    return 0;
}

/* Phase 1's three busy-status waits, in order: windows 0x242B8, 0x24170
 * (the one beside the WSI bridge) and 0x243A0. */
uint32_t phase1_first_block_idle(whal_dev *dev, uint32_t)
{
    return (hwio_read(reg(dev, k_busy_242b8)) & 0xFu) == 0 ? 1u : 0u;
}

uint32_t phase1_wsi_block_idle(whal_dev *dev, uint32_t polls)
{
    const uint32_t v = hwio_read(reg(dev, k_busy_24170));
    if ((v & 0xFu) == 0)
        return 1;
    /* After 30 polls the bridge's ready state with only bit 2 left busy
     * also counts. */
    if (polls > k_busy_relax_after && (hwio_read(WHAL_WSIB_STATUS) & k_wsib_ready) == k_wsib_ready &&
        (v & 0xDu) == 0x4u)
        return 2;
    return 0;
}

uint32_t phase1_third_block_idle(whal_dev *dev, uint32_t)
{
    return (hwio_read(reg(dev, k_busy_243a0)) & 0x7u) == 0 ? 1u : 0u;
}

uint32_t wsib_ready(whal_dev *, uint32_t) { return (hwio_read(WHAL_WSIB_STATUS) & k_wsib_ready) == k_wsib_ready; }

bool client6_clear(const whal_dev *dev)
{
    for (uint32_t i = 0; i < 4; i++)
        if ((hwio_read(reg(dev, k_client6_ini + 4u * i)) & 0x3FFFu) != 0)
            return false;
    return true;
}

}  // namespace

void whal_hwmlo_ring_ops_select(const whal_hwmlo_ring_ops *ops) { g_ring_ops = ops; }

void whal_hwmlo_wait_steps_select(uint32_t (*wait_steps)(whal_dev *dev)) { g_wait_steps = wait_steps; }

void whal_hwmlo_step_set(whal_dev *dev, uint32_t code) { step(dev_or_mac0(dev), code); }

void whal_hwmlo_step_fail(uint32_t f, whal_dev *dev) { fail(dev_or_mac0(dev), f); }

void whal_hwmlo_marker(whal_dev *dev, uint32_t code, uint32_t value)
{
    dev = dev_or_mac0(dev);
    hw_tracer_reg_write(dev->mac_id, WHAL_HWMLO_TRACER_BLOCK, (code & 0xFFu) << 12 | (value & 0xFFFu));
}

void whal_hwmlo_marker_word(whal_dev *dev, uint32_t v)
{
    whal_hwmlo_marker(dev, WHAL_HWMLO_MARKER_WORD, v & 0xFFFFu);
    whal_hwmlo_marker(dev, WHAL_HWMLO_MARKER_WORD, v >> 16);
}

void whal_hwmlo_reset_log_state(whal_dev *dev)
{
    dev = dev_or_mac0(dev);
    if (dev->regs == 0)
        return;
    uint32_t c[4];
    for (uint32_t i = 0; i < 4; i++)
        c[i] = hwio_read(reg(dev, k_client6_ini + 4u * i));
    WLAN_LOG(WHAL_HWMLO_LOG_MODULE,
             WHAL_HWMLO_LOG_LEVEL,
             "hwmlo_reset  USED_CLIENT6_PMAC_INI mlo_ts :0x%x  0:0x%x, 1:0x%x 2:0x%x 3:0x%x wsib_r1_idle:0x%x, "
             "wsib_r1_sm_states:0x%x, sfm_clr:0x%x, sfm_wr_ovflow:0x%x\n",
             (uint32_t)whal_mlo_get_mlo_ts(dev),
             c[0],
             c[1],
             c[2],
             c[3],
             0u,
             0u,
             hwio_read(reg(dev, WHAL_MLO_SFM_CLR)),
             hwio_read(reg(dev, k_sfm_wr_ovflow)));
    WLAN_LOG(WHAL_HWMLO_LOG_MODULE, WHAL_HWMLO_LOG_LEVEL, "hwmlo_reset t6_ts : 0x%x", (uint32_t)cmnos_time_us());
}

void whal_hwmlo_pause(whal_dev *dev)
{
    dev = dev_or_mac0(dev);
    if (dev->regs == 0)
        return;
    hwio_write_masked(reg(dev, WHAL_MLO_FREEZE_CTRL), WHAL_MLO_FRZ_REQ_C, WHAL_MLO_FRZ_REQ_C);
    set_bit(reg(dev, WHAL_MLO_LINK_CTRL), 5);
    hwio_write_masked(reg(dev, WHAL_MLO_FREEZE_CTRL), WHAL_MLO_FRZ_REQ_A, WHAL_MLO_FRZ_REQ_A);
    set_bit(reg(dev, WHAL_MLO_LINK_CTRL), 12);
}

void whal_hwmlo_recipe_phase1(whal_dev *dev)
{
    dev = dev_or_mac0(dev);
    if (dev->regs == 0)
        return;
    step_marker(dev, 1, 0);
    whal_wbm_ctrl_write(dev, k_wbm_cmd_hwmlo);
    step(dev, 2);
    whal_hwmlo_park_fwd(dev);
    whal_hwmlo_reset_log_state(dev);
    hwio_write_masked(k_wsib_d010, k_d010_mask, 0);
    const uint32_t held = hwio_read(reg(dev, k_held_21308)) & k_held_mask;
    if (dev->hwmlo_state != nullptr)
        dev->hwmlo_state->saved_21308 = held;
    if (held != 0)
        hwio_write_masked(reg(dev, k_held_21308), k_held_mask, 0);
    step(dev, 3);
    freeze_wait(dev);

    uint32_t how = 0;
    step(dev, 8);
    uint32_t left = busy_wait(dev, phase1_first_block_idle, WHAL_HWMLO_FAIL_242B8, &how);
    step_marker(dev, 10, left);
    if (g_wait_steps != nullptr) {
        (void)g_wait_steps(dev);
    } else {
        step(dev, 11);
        left = busy_wait(dev, phase1_wsi_block_idle, WHAL_HWMLO_FAIL_24170, &how);
        if (how == 2)
            step_marker(dev, 12, left);
        step_marker(dev, 14, left);
        step(dev, 15);
        left = busy_wait(dev, phase1_third_block_idle, WHAL_HWMLO_FAIL_243A0, &how);
        step_marker(dev, 17, left);
        step(dev, 18);
        left = busy_wait(dev, wsib_ready, WHAL_HWMLO_FAIL_WSIB, &how);
        step_marker(dev, 20, left);
    }

    hwio_write_masked(reg(dev, WHAL_MLO_FREEZE_CTRL), WHAL_MLO_FRZ_REQ_D, WHAL_MLO_FRZ_REQ_D);
    set_bit(reg(dev, k_ctrl_2101c), 0);
    step(dev, 21);
    barrier();
    cmnos_delay_us(10);
}

void whal_hwmlo_recipe_phase2(whal_dev *dev)
{
    dev = dev_or_mac0(dev);
    if (dev->regs == 0)
        return;
    step_marker(dev, 22, 0);
    whal_hwmlo_reg_pulse(dev);
    step_marker(dev, 23, 0);
    barrier();
    cmnos_delay_us(10);
    step_marker(dev, 24, 0);
    whal_hwmlo_sfm_clear(dev);
    step_marker(dev, 25, 0);
    hwio_write_masked(k_wsib_d010, k_d010_mask, 0);
    whal_hwmlo_reg_pulse(dev);
    step_marker(dev, 26, 0);
    uint32_t n = 0;
    for (; n < k_busy_polls && !client6_clear(dev); n++) {
        whal_hwmlo_reg_pulse(dev);
        step_marker(dev, 27, 0);
        whal_hwmlo_sfm_clear(dev);
    }
    if (n == k_busy_polls)
        fail(dev, WHAL_HWMLO_FAIL_CLIENT6);
    step_marker(dev, 29, 0);
}

void whal_hwmlo_recipe_phase3(whal_dev *dev)
{
    dev = dev_or_mac0(dev);
    if (dev->regs == 0)
        return;
    step_marker(dev, 30, 0);
    whal_mlo_nonpartner_mask(dev);
    clear_bit(reg(dev, k_ctrl_2101c), 0);
    const uint32_t held = dev->hwmlo_state != nullptr ? dev->hwmlo_state->saved_21308 : 0u;
    if (held != 0)
        hwio_write_masked(reg(dev, k_held_21308), k_held_mask, held);
    hwio_write(reg(dev, WHAL_MLO_FREEZE_CTRL), 0);
    clear_bit(reg(dev, WHAL_MLO_LINK_CTRL), 5);
    clear_bit(reg(dev, WHAL_MLO_LINK_CTRL), 12);
    hwio_write_masked(k_wsib_d010, k_d010_mask, 0);
    step_marker(dev, 31, 0);
    whal_hwmlo_restore_fwd_all();
    step_marker(dev, 32, 0);
    if (g_ring_ops != nullptr && g_ring_ops->kick_all != nullptr)
        g_ring_ops->kick_all();
    else
        whal_mlo_ring_pulse();
    step_marker(dev, 33, 0);
    whal_hwmlo_reset_log_state(dev);
    step_marker(dev, 34, 0);
}
