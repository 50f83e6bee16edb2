/*
 * UMAC reset support: the UMAC reset record, the guarded state words and
 * the idle checks of the bus interfaces and MAC blocks (see
 * whal_umac_cmn.h; the ring control is in whal_umac_ring_ctrl.cpp).
 *
 * The idle checks poll at most 1000 times with a 10-microsecond busy-wait
 * between polls, on the UMAC recovery's thread.  An interface that never
 * idles is hardware that did not come to rest: it stops the image only
 * when the recovery's options ask for that, otherwise the recovery goes on
 * and decides by itself.
 */
#include "whal/whal_umac_cmn.h"
#include "whal/whal_umac_cmn_testing.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo.h"

namespace {

constexpr whal_umac_reset_cfg k_umac_reset_init = {
    WHAL_UMAC_OPT_DEFAULT,
    50000,
    33,
    2,
    0x001400C8u,
    34,
    38,
    3,
    5,
    200,
    0,
    0,
    100,
    1,
    100000,
    100,
};

/* The guarded words themselves; the mutexes belong to the link register
 * set-up, which creates them at attach. */
uint32_t g_state_word;
uint32_t g_state_word2;

/* Registers of one bus interface, absolute or as offsets of a MAC window. */
struct mxi_iface {
    uint32_t status;
    uint32_t counters;
    uint32_t pending;
    uint32_t panic_opt;
    const char *text;
};

const mxi_iface k_dmxi = {DMAC_MXI_STATUS,
                          DMAC_MXI_COUNTERS,
                          DMAC_MXI_PENDING,
                          WHAL_UMAC_OPT_DMXI_IDLE_PANIC,
                          "Assertion dmxi_idle || !g_whal_umac_reset.opt.dmxi_idle_check_panic failed"};
const mxi_iface k_umxi = {UMAC_WDG_MXI_STATUS,
                          UMAC_WDG_MXI_COUNTERS,
                          UMAC_WDG_MXI_PENDING,
                          WHAL_UMAC_OPT_UMXI_IDLE_PANIC,
                          "Assertion umxi_idle || !g_whal_umac_reset.opt.umxi_idle_check_panic failed"};
const mxi_iface k_pmxi = {0x30C4u,
                          0x3128u,
                          0x30F8u,
                          WHAL_UMAC_OPT_PMXI_IDLE_PANIC,
                          "Assertion pmxi_idle || !g_whal_umac_reset.opt.pmxi_idle_check_panic failed"};

/* The counter register read four times agrees: bits 16-21 equal bits
 * 24-29 and bits 8-13 equal bits 0-5. */
bool counters_agree(uint32_t reg)
{
    const uint32_t r1 = hwio_read(reg), r2 = hwio_read(reg), r3 = hwio_read(reg), r4 = hwio_read(reg);
    return ((((r2 >> 16) ^ (r1 >> 24)) | ((r3 >> 8) ^ r4)) & 0x3Fu) == 0;
}

/* Each condition is latched the first time it holds: its register is not
 * read again. */
bool mxi_polls_idle(const mxi_iface &f, uint32_t base)
{
    bool status = false, counters = false, pending = false;
    for (uint32_t i = 0; i < WHAL_MXI_IDLE_POLLS; i++) {
        status = status || hwio_read(base + f.status) == WHAL_MXI_IDLE_STATUS;
        counters = counters || counters_agree(base + f.counters);
        pending = pending || hwio_read(base + f.pending) == 0;
        if (status && counters && pending)
            return true;
        whal_mxi_wait_10us();
    }
    return false;
}

void mxi_idle_check(const mxi_iface &f, uint32_t base)
{
    if (!mxi_polls_idle(f, base) && (g_whal_umac_reset.opt & f.panic_opt) != 0)
        cmnos_assert_fail(f.text, FW_SRC_NAME, __LINE__);
}

constexpr uint32_t k_both_idle = (1u << 23) | (1u << 24);

bool both_idle(uint32_t reg) { return (hwio_read(reg) & k_both_idle) == k_both_idle; }

/* 1 as soon as idle(ctx) holds, 0 after the polls ran out. */
uint32_t idle_wait(bool (*idle)(void *ctx), void *ctx)
{
    for (uint32_t i = 0; i < WHAL_MXI_IDLE_POLLS; i++) {
        if (idle(ctx))
            return 1;
        whal_mxi_wait_10us();
    }
    return 0;
}

bool pmac_idle(void *reg) { return both_idle((uint32_t)(uintptr_t)reg); }

bool dmcmn_idle(void *) { return hwio_read(DMAC_CMN_IDLE) == 127u; }

/* The two DMAC instances; each latches once it has shown both bits. */
bool dmac_idle(void *latched)
{
    bool *l = static_cast<bool *>(latched);
    l[0] = l[0] || both_idle(DMAC_WLAN_STATUS(0));
    l[1] = l[1] || both_idle(DMAC_WLAN_STATUS(1));
    return l[0] && l[1];
}

}  // namespace

whal_umac_reset_cfg g_whal_umac_reset = k_umac_reset_init;

void whal_umac_reset_cfg_init(void) { g_whal_umac_reset = k_umac_reset_init; }

/* ---- guarded state words ---------------------------------------------------------------- */

uint32_t whal_get_global_state_word(void)
{
    kora_rmutex_lock(whal_global_state_mutex());
    const uint32_t v = g_state_word;
    kora_rmutex_unlock(whal_global_state_mutex());
    return v;
}

uint32_t whal_get_global_state_word2(void)
{
    kora_rmutex_lock(whal_state_word2_mutex());
    const uint32_t v = g_state_word2;
    kora_rmutex_unlock(whal_state_word2_mutex());
    return v;
}

void whal_set_global_state_word(uint32_t value)
{
    kora_rmutex_lock(whal_global_state_mutex());
    g_state_word = value;
    kora_rmutex_unlock(whal_global_state_mutex());
}

void whal_set_global_state_word2(uint32_t value)
{
    kora_rmutex_lock(whal_state_word2_mutex());
    g_state_word2 = value;
    kora_rmutex_unlock(whal_state_word2_mutex());
}

/* ---- idle checks --------------------------------------------------------------------------- */

void whal_mxi_wait_10us(void) { cmnos_delay_us(10); }

void whal_dmxi_umxi_idle_check(uint32_t kind) { mxi_idle_check(kind == 1 ? k_dmxi : k_umxi, 0); }

void whal_pmxi_idle_check(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return;
    mxi_idle_check(k_pmxi, (uint32_t)dev->regs);
}

uint32_t whal_pmac_idle_wait(whal_dev *dev)
{
    if (dev == nullptr || dev->regs == 0)
        return 0;
    return idle_wait(pmac_idle, reinterpret_cast<void *>((uintptr_t)dev->regs + MAC_STATUS_OFF));
}

uint32_t whal_dmcmn_idle_wait(void) { return idle_wait(dmcmn_idle, nullptr); }

uint32_t whal_dmac_idle_wait(void)
{
    bool latched[2] = {false, false};
    return idle_wait(dmac_idle, latched);
}
