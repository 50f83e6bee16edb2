/*
 * TCL rings, commands and control.
 *
 * Ring set-up: the firmware-to-TCL rings (0, 18) get a firmware producer
 * whose head goes straight into TCL's head register and a TCL consumer
 * programmed with its register group; the TCL-to-firmware status rings (1,
 * 2) the mirror image.  Set-up runs once, before any traffic.
 *
 * Commands: whal_tcl_send_cmd writes one 5-word command on ring 0 and
 * polls ring 1 for its status, under the command mutex so that the status
 * taken belongs to the command.  A status that does not come is counted
 * and answered with a flush command that forces TCL on; while TCL is
 * forced on commands are counted as skipped and not written.
 *
 * Control: the ring enable handshake and the force-on switch run under the
 * control mutex.  Every wait on a TCL register or on a free command entry
 * is bounded (WHAL_TCL_WAIT_POLLS); running out is an error status, a
 * count and an error-path trace.
 */
#include "whal/whal_tcl.h"

#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"

// Drives TCL through one management block, which whal_tcl_mgmt_init must allocate before the
// enable, force-on and command calls. A command runs from whal_tcl_send_cmd through
// whal_tcl_send_and_wait to whal_tcl_send_one_cmd, which fills an entry on ring 0; its status is
// then polled on ring 1. A missing status sends a flush through the same writer, which sets the
// forced flag, and later commands are skipped until whal_tcl_force_on(0). The flush takes
// ctrl_lock while cmd_lock is held, so code needing both must take cmd_lock first.
#define WHAL_TCL_LOG_MODULE 12u
#define WHAL_TCL_LOG_ERR 1u

namespace {

// Null until whal_tcl_mgmt_init and again after whal_tcl_mgmt_forget. whal_tcl_hold and
// whal_tcl_search_config accept null; the enable, force-on and command paths need the block.
whal_tcl_mgmt *g_tcl;

// The three tables share one index, 0 to 5: request bit, acknowledge bit and shift of a 3-bit
// status field. Each acknowledge bit lies 8 above its request bit, so k_ack_all is k_force_all
// shifted left by 8. Keep the tables and both masks in step.
constexpr uint32_t k_force_bits[6] = {3, 4, 5, 6, 8, 9};
constexpr uint32_t k_ack_bits[6] = {11, 12, 13, 14, 16, 17};
constexpr uint32_t k_sub_field[6] = {0, 3, 6, 9, 15, 18};
constexpr uint32_t k_force_345 = (1u << 3) | (1u << 4) | (1u << 5);
constexpr uint32_t k_force_all = 0x378u;
constexpr uint32_t k_ack_all = 0x37800u;
constexpr uint32_t k_idle_done = 1u << 19;
constexpr uint32_t k_search_buf_bytes = 8704;
constexpr uint32_t k_status_poll_us = 10;
constexpr uint32_t k_idle_polls = 1000;
constexpr uint32_t k_idle_poll_us = 10;

void tcl_set_bit(uint32_t bit, uint32_t on) { hwio_write_masked(WHAL_TCL_CTRL, 1u << bit, on ? 1u << bit : 0); }

/* Polls reg until (value & mask) == want, at most WHAL_TCL_WAIT_POLLS times
 * with 1-microsecond waits. */
bool tcl_wait(uint32_t reg, uint32_t mask, uint32_t want)
{
    for (uint32_t i = 0; i < WHAL_TCL_WAIT_POLLS; i++) {
        if ((hwio_read(reg) & mask) == want)
            return true;
        kora_busywait_us(1);
    }
    return false;
}

/* Step: 0 to 2 the force requests, 3 the credit. */
void tcl_wait_failed(uint32_t step)
{
    g_tcl->stats.enable_timeouts++;
    WLAN_LOG(WHAL_TCL_LOG_MODULE, WHAL_TCL_LOG_ERR, "whal_tcl_srng_enable: handshake step %d not answered", step);
    cmnos_error_trace_record();
}

/* The handshake of switching the rings on; false when TCL does not answer. */
bool tcl_enable_handshake(void)
{
    // Each request must be acknowledged before the next is raised. A failure returns with the
    // earlier requests still set; whal_tcl_srng_enable then drops them.
    for (uint32_t i = 0; i < 3; i++) {
        tcl_set_bit(k_force_bits[i], 1);
        if (!tcl_wait(WHAL_TCL_CTRL, 1u << k_ack_bits[i], 1u << k_ack_bits[i])) {
            tcl_wait_failed(i);
            return false;
        }
    }
    uint32_t v = hwio_read(WHAL_TCL_CREDIT);
    // Replaces the 6-bit field at bits 23-28 with 24: bits 26 and 27 are worth 8 and 16 within it.
    v = (v & ~(0x3Fu << 23)) | (1u << 26) | (1u << 27);
    hwio_write(WHAL_TCL_CREDIT, v);
    // Both status registers must match in full, every bit compared, B before A.
    if (!tcl_wait(WHAL_TCL_CREDIT_STAT_B, 0xFFFFFFFFu, 8u) ||
        !tcl_wait(WHAL_TCL_CREDIT_STAT_A, 0xFFFFFFFFu, 0x08080808u)) {
        tcl_wait_failed(3);
        return false;
    }
    return true;
}

/* Drops the three force requests of the enable handshake. */
void tcl_release_enable_forces(void)
{
    // Also used after a partial handshake, when some of these bits may never have been raised;
    // clearing them again changes nothing.
    tcl_set_bit(3, 0);
    tcl_set_bit(4, 0);
    tcl_set_bit(5, 0);
}

}  // namespace

/* ---- ring set-up ------------------------------------------------------------------------------- */

void whal_tcl_ring_setup(whal_sring *ring, uint32_t sel)
{
    whal_sring_fw_ep_init(&ring->ep[0]);
    // The head pointer is a TCL register address rather than memory, while the tail is an
    // allocated word in which the consumer's progress is read.
    ring->head_ptr = sel == 1 ? WHAL_TCL_HEAD_REG1 : WHAL_TCL_HEAD_REG0;
    ring->tail_ptr = whal_sring_alloc_hp_tp();
    if (sel == 1)
        A_ASSERT_CHECK_(ring->tail_ptr != 0, "Assertion cfg->tail_ptr.addr failed", "whal_tcl_control", 93);
    else
        A_ASSERT_CHECK_(ring->tail_ptr != 0, "Assertion cfg->tail_ptr.addr failed", "whal_tcl_control", 60);
    whal_ring_params_init(&ring->ep[1], sel == 1 ? WHAL_TCL_DATA_GROUP1 : WHAL_TCL_DATA_GROUP0);
    // Set after whal_ring_params_init so that these interrupt settings hold over whatever that
    // call stored.
    ring->ep[1].hw.sw_int_mode = 0;
    ring->ep[1].hw.int_timer = 64;
    whal_sring_ensure_rw_state(ring, 1);
}

// Here the hardware is the producer, on endpoint 0, so the allocated word is the head and the
// register is the tail. The last argument of whal_sring_ensure_rw_state names the hardware's
// endpoint, 0 here and 1 for the command rings.
void whal_tcl_status_ring_setup(whal_sring *ring, uint32_t sel)
{
    whal_sring_fw_ep_init(&ring->ep[1]);
    ring->tail_ptr = sel == 1 ? WHAL_TCL_TAIL_REG1 : WHAL_TCL_TAIL_REG0;
    ring->head_ptr = whal_sring_alloc_hp_tp();
    if (sel == 1)
        A_ASSERT_CHECK_(ring->head_ptr != 0, "Assertion cfg->head_ptr.addr failed", "whal_tcl_control", 162);
    else
        A_ASSERT_CHECK_(ring->head_ptr != 0, "Assertion cfg->head_ptr.addr failed", "whal_tcl_control", 129);
    whal_ring_params_init(&ring->ep[0], sel == 1 ? WHAL_TCL_STATUS_GROUP1 : WHAL_TCL_STATUS_GROUP0);
    whal_sring_int_defaults(&ring->ep[0], ring, 0);
    whal_sring_ensure_rw_state(ring, 0);
}

/* ---- management state ---------------------------------------------------------------------------- */

void whal_tcl_mgmt_init(void)
{
    g_tcl = static_cast<whal_tcl_mgmt *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_tcl_mgmt), 0));
    // The clear must precede the mutex set-up or it would wipe the mutexes. It also leaves
    // cmd_timeout_us at 0, which means a single status poll until a value is set.
    memset(static_cast<void *>(g_tcl), 0, sizeof(*g_tcl));
    cmnos_mutex_init(&g_tcl->ctrl_lock);
    cmnos_mutex_init(&g_tcl->cmd_lock);
}

whal_tcl_mgmt *whal_tcl_mgmt_get(void) { return g_tcl; }

// Drops the pointer only; the block is not released here, and a later init allocates another.
void whal_tcl_mgmt_forget(void) { g_tcl = nullptr; }

void whal_tcl_search_config(whal_tcl_search_params p)
{
    // A null table programs base address 0. Otherwise the bus address is split into 32 low bits
    // and 8 high bits.
    uint64_t bus = p.table != nullptr ? platform_virt_to_phys((uint32_t)(uintptr_t)p.table) : 0;
    hwio_write(WHAL_TCL_AST_BASE_LO, (uint32_t)bus);
    hwio_write(WHAL_TCL_AST_BASE_HI, (uint32_t)(bus >> 32) & 0xFFu);
    hwio_write(WHAL_TCL_AST_COUNT, p.count);
    uint32_t ctrl = p.ctrl0 | (uint32_t)p.ctrl1 << 16;
    // The enables do not map in index order: en[0] to en[3] go to bits 10, 13, 12 and 11. They are
    // ORed in, so a 0 does not clear a bit already set by ctrl0.
    ctrl |= (p.en[0] & 1u) << 10 | (p.en[1] & 1u) << 13 | (p.en[2] & 1u) << 12 | (p.en[3] & 1u) << 11;
    hwio_write(WHAL_TCL_AST_CTRL, ctrl);
    hwio_write(WHAL_TCL_SEARCH_CFG0, p.cfg0);
    hwio_write(WHAL_TCL_SEARCH_CFG1, p.cfg1);
    hwio_write_masked(WHAL_TCL_SEARCH_FLAG, 1u, p.flag & 1u);
    // Allocated on the first call that finds a management block, then kept for later calls.
    if (g_tcl != nullptr && g_tcl->search_buf == nullptr)
        g_tcl->search_buf = cmnos_allocram(0, k_search_buf_bytes, 0);
}

/* ---- ring enable and force on ---------------------------------------------------------------------- */

uint32_t whal_tcl_srng_enable(uint32_t enable)
{
    // The mask holds one bit per reason to keep the rings on, and this function uses bit 0 alone.
    // Calls must alternate: enabling while the bit is set asserts, and so does disabling while it
    // is clear.
    const uint32_t reason = 0;
    uint32_t ret = WHAL_TCL_OK;
    kora_mutex_lock(&g_tcl->ctrl_lock);
    uint32_t &mask = g_tcl->tcl_srng_enable_bit_mask;
    if (enable) {
        A_ASSERT_CHECK_(!(mask & (1u << reason)),
                        "Assertion !(tcl_srng_enable_bit_mask & (1 << reason)) failed",
                        "whal_tcl_mgmt",
                        170);
        bool others = mask != 0;
        mask |= 1u << reason;
        if (!others && !tcl_enable_handshake()) {
            // Takes the bit back after a failed handshake, so the caller can try again without
            // tripping the assertion above.
            mask &= ~(1u << reason);
            tcl_release_enable_forces();
            ret = WHAL_TCL_TIMEOUT;
        }
    } else {
        A_ASSERT_CHECK_(
            mask & (1u << reason), "Assertion tcl_srng_enable_bit_mask & (1 << reason) failed", "whal_tcl_mgmt", 322);
        mask &= ~(1u << reason);
        if (mask == 0)
            tcl_release_enable_forces();
    }
    kora_mutex_unlock(&g_tcl->ctrl_lock);
    return ret;
}

void whal_tcl_force_on(uint32_t on)
{
    on = on ? 1u : 0u;
    kora_mutex_lock(&g_tcl->ctrl_lock);
    // Acting only on a change keeps a repeated request from restarting the time stamp.
    if (g_tcl->forced != on) {
        g_tcl->forced = on;
        if (on) {
            g_tcl->stats.force_on_time = cmnos_time_us();
            hwio_write_masked(WHAL_TCL_CTRL, k_force_345, k_force_345);
        } else {
            // The field holds the start time while forced on and the duration afterwards: on at
            // 1000 and off at 1600 leaves 600.
            g_tcl->stats.force_on_time = cmnos_time_us() - g_tcl->stats.force_on_time;
            hwio_write_masked(WHAL_TCL_CTRL, k_force_345, 0);
        }
    }
    kora_mutex_unlock(&g_tcl->ctrl_lock);
}

// Drives the same three request bits as whal_tcl_force_on but keeps its own flag, so commands are
// not skipped merely because of a hold. Durations add up: holds of 200 and 300 microseconds leave
// 500 in hold_time_us.
void whal_tcl_hold(uint32_t on)
{
    if (g_tcl == nullptr)
        return;
    on = on ? 1u : 0u;
    kora_mutex_lock(&g_tcl->ctrl_lock);
    if (g_tcl->hold != on) {
        g_tcl->hold = on;
        if (on) {
            g_tcl->hold_start_us = cmnos_time_us();
        } else {
            g_tcl->hold_time_us += cmnos_time_us() - g_tcl->hold_start_us;
        }
        hwio_write_masked(WHAL_TCL_CTRL, k_force_345, on ? k_force_345 : 0);
    }
    kora_mutex_unlock(&g_tcl->ctrl_lock);
}

// Takes no lock and leaves the forced flag alone, so the command path does not notice this switch.
void whal_tcl_set_all_force_bits(uint32_t on) { hwio_write_masked(WHAL_TCL_CTRL, k_force_all, on ? k_force_all : 0); }

void whal_tcl_search_pulse(void)
{
    uint32_t v = hwio_read(WHAL_TCL_AST_CTRL);
    hwio_write(WHAL_TCL_AST_CTRL, v | (1u << 9));
    kora_busywait_us(100);
    // Writes back the value read before the pulse with bit 9 clear, so nothing else may change
    // this register during the 100 microseconds.
    hwio_write(WHAL_TCL_AST_CTRL, v & ~(1u << 9));
}

/* ---- idle check ------------------------------------------------------------------------------------ */

uint32_t whal_tcl_sub_idle(uint32_t n)
{
    if (n > 5)
        return 0;
    uint32_t ctrl = hwio_read(WHAL_TCL_CTRL);
    uint32_t req = (ctrl >> k_force_bits[n]) & 1u;
    uint32_t ack = (ctrl >> k_ack_bits[n]) & 1u;
    // Request and acknowledge agreeing, both set or both clear, counts as idle without looking at
    // the status field.
    if (req == ack)
        return 1;
    uint32_t valid = hwio_read(WHAL_TCL_SUB_VALID);
    // Bits 29 and 30 must both be set before the status fields are consulted; otherwise the answer
    // is not idle.
    if ((valid & (3u << 29)) != (3u << 29))
        return 0;
    // A nonzero field means idle. For n = 4 the shift is 15, so bits 15-17 are tested.
    return ((hwio_read(WHAL_TCL_SUB_STATUS) >> k_sub_field[n]) & 7u) != 0 ? 1u : 0u;
}

uint32_t whal_tcl_is_idle(void)
{
    // One ring status with its upper 16 bits all zero is enough to report idle at once, before any
    // polling.
    if (hwio_read(WHAL_TCL_RING_STATUS_A) <= 0xFFFFu || hwio_read(WHAL_TCL_RING_STATUS_C) <= 0xFFFFu ||
        hwio_read(WHAL_TCL_RING_STATUS_B) <= 0xFFFFu)
        return 1;
    uint32_t ctrl = 0;
    // Waits up to 1000 times 10 microseconds, about 10 ms, for the done bit. Once it shows, the
    // answer is whether all six acknowledgements are present.
    for (uint32_t i = 0; i < k_idle_polls; i++) {
        ctrl = hwio_read(WHAL_TCL_CTRL);
        if (ctrl & k_idle_done)
            return (ctrl & k_ack_all) == k_ack_all ? 1u : 0u;
        kora_busywait_us(k_idle_poll_us);
    }
    // Without the done bit, a full set of acknowledgements means not idle; with some missing, all
    // six sub-blocks must report idle one by one.
    if ((ctrl & k_ack_all) == k_ack_all)
        return 0;
    uint32_t idle = 1;
    for (uint32_t n = 0; n < 6; n++)
        idle &= whal_tcl_sub_idle(n);
    return idle;
}

/* ---- commands ---------------------------------------------------------------------------------------- */

uint32_t whal_tcl_send_one_cmd(uint32_t type, uint32_t param, uint32_t marker, uint64_t addr)
{
    uint32_t *w = nullptr;
    // The entry belongs to this function until whal_tcl_ring_access_end, so every word must be
    // written before that call. If no entry comes free it returns early, and even a flush then
    // does not force TCL on.
    for (uint32_t i = 0; i < WHAL_TCL_WAIT_POLLS; i++) {
        w = static_cast<uint32_t *>(whal_tcl_ring_alloc_entry(0));
        if (w != nullptr)
            break;
        kora_busywait_us(1);
    }
    if (w == nullptr) {
        g_tcl->stats.ring_full++;
        WLAN_LOG(WHAL_TCL_LOG_MODULE, WHAL_TCL_LOG_ERR, "whal_tcl_send_one_cmd: no free entry, type %d", type);
        cmnos_error_trace_record();
        return WHAL_TCL_RING_FULL;
    }
    w[4] = WHAL_TCL_CMD_MARK;
    w[2] |= 1u;
    w[3] = param;
    // Type goes in bits 8-11 beside bit 12, and address bits 32-39 in bits 0-7: type 4 with high
    // byte 0x01 gives 0x1401.
    uint32_t w1 = (type & 0xFu) << 8 | 1u << 12;
    // The debug settings replace the type and bit 14 for ordinary commands; the address and
    // parameter stay the caller's.
    if (g_tcl->dbg_override) {
        w1 = (w1 & ~(0xFu << 8)) | (g_tcl->dbg_type & 0xFu) << 8;
        w1 = (w1 & ~(1u << 14)) | (g_tcl->dbg_bit14 & 1u) << 14;
    }
    w1 |= (uint32_t)(addr >> 32) & 0xFFu;
    w[1] = w1;
    w[0] = (uint32_t)addr;
    // The flush comes after the debug override so that type 5 wins whatever was requested: 0x1401
    // becomes 0x1501. TCL is forced on before the entry is handed over.
    if (marker == WHAL_TCL_FLUSH_MARK) {
        w[4] = WHAL_TCL_FLUSH_MARK;
        w[1] = (w[1] & ~(0xFu << 8)) | 5u << 8;
        whal_tcl_force_on(1);
    }
    whal_tcl_ring_access_end(0);
    return WHAL_TCL_OK;
}

// Must run under cmd_lock: the status carries no check against the command, so the first entry
// taken from ring 1 is assumed to answer it.
uint32_t whal_tcl_send_and_wait(uint32_t type, uint32_t param, uint64_t addr)
{
    if (g_tcl->forced) {
        g_tcl->stats.skipped++;
        return WHAL_TCL_SKIPPED;
    }
    uint32_t r = whal_tcl_send_one_cmd(type, param, 0, addr);
    if (r != WHAL_TCL_OK)
        return r;
    // The added 1 guarantees one poll: a timeout of 100 gives 11 polls, a timeout of 0 gives one.
    uint32_t tries = 1 + g_tcl->cmd_timeout_us / k_status_poll_us;
    for (uint32_t i = 0; i < tries; i++) {
        void *st = whal_tcl_ring_take_entry(1);
        if (st != nullptr) {
            // Keeps the address of the status entry, not a copy, and the entry is reaped right
            // after.
            g_tcl->last_status = (uint32_t)(uintptr_t)st;
            whal_tcl_ring_reap_done(1, 1);
            return WHAL_TCL_OK;
        }
        cmnos_sleep_us(k_status_poll_us);
    }
    g_tcl->stats.timeouts++;
    g_tcl->last_status = 0;
    // The caller gets the result of the flush, so WHAL_TCL_OK can also mean that the command timed
    // out and the flush was written; stats.timeouts tells the two apart.
    return whal_tcl_send_one_cmd(type, param, WHAL_TCL_FLUSH_MARK, addr);
}

uint32_t whal_tcl_send_cmd(const void *buf, uint32_t kind)
{
    uint32_t type;
    // Kinds are not the hardware types: 1 becomes 4, 4 becomes 5, 2 stays 2 and anything else
    // becomes 6. A null buffer overrides this with type 5, address 0 and parameter 0.
    switch (kind) {
    case 1: type = 4; break;
    case 4: type = 5; break;
    case 2: type = 2; break;
    default: type = 6; break;
    }
    uint32_t param = 0;
    uint64_t addr = 0;
    if (buf == nullptr) {
        type = 5;
    } else {
        uint16_t v;
        // Reads a 16-bit parameter at byte 32, so the buffer must hold at least 34 bytes; memcpy
        // avoids any alignment demand.
        memcpy(&v, static_cast<const uint8_t *>(buf) + 32, 2);
        param = v;
        addr = platform_virt_to_phys((uint32_t)(uintptr_t)buf);
    }
    kora_mutex_lock(&g_tcl->cmd_lock);
    // The sequence number is 8 bits wide and wraps from 255 to 0; the lock keeps it unique to this
    // command. Parameter 0x1234 with sequence 5 is sent as 0x00051234.
    g_tcl->seq = (uint8_t)(g_tcl->seq + 1);
    param = (param & 0xFFFFu) | (uint32_t)g_tcl->seq << 16;
    // Taken after the lock, so last_cmd_us covers the status wait and any flush but not the time
    // spent queueing for the mutex.
    uint64_t t0 = cmnos_time_us();
    uint32_t r = whal_tcl_send_and_wait(type, param, addr);
    g_tcl->last_cmd_us = cmnos_time_us() - t0;
    kora_mutex_unlock(&g_tcl->cmd_lock);
    return r;
}
