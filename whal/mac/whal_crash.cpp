/*
 * Crash-time services of the hardware layer.
 *
 * The platform's exit handler marks the layer as stopped once (the stop
 * code tells a post-mortem reader that the MAC was frozen on purpose), and
 * the type-2 error callback runs the crash routine registered in
 * whal_crash_record, if any layer registered one (none does).  The
 * index/data dump reads a register file that has no addresses of its own.
 *
 * Called only while the domain is failing, by the one thread that owns the
 * exit; no locks, nothing may fail.  The layer's attach registers these,
 * MAC 0's locks and the PHY's crash marker with the platform's debug
 * machinery.
 */
#include "whal/whal_crash.h"

#include "hw/hwio.h"
#include "platform/debug/plat_dump_ops.h"
#include "whal/whal_dev.h"
#include "whal/whal_timer.h"

whal_crash_record_t whal_crash_record;

static uint32_t whal_stop_code;
static uint32_t whal_stop_once;

void whal_stop_mark(void)
{
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&whal_stop_once, &expected, 1u, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE))
        return;
    __atomic_store_n(&whal_stop_code, WHAL_STOP_CODE, __ATOMIC_RELEASE);
}

uint32_t whal_stop_code_get(void)
{
    return __atomic_load_n(&whal_stop_code, __ATOMIC_ACQUIRE);
}

uint32_t whal_stop_marked(void)
{
    return __atomic_load_n(&whal_stop_once, __ATOMIC_ACQUIRE);
}

void whal_reg_index_read(uint32_t *dst)
{
    for (uint32_t i = 0; i < WHAL_REG_INDEX_WORDS; i++) {
        hwio_write(WHAL_REG_INDEX_ADDR, i);
        dst[i] = hwio_read(WHAL_REG_DATA_ADDR);
    }
}

void whal_reg_index_dump(uint32_t *dst) { whal_reg_index_read(dst); }

/* ---- the platform's dump sections ------------------------------------------------------ */

namespace {

void mac_lock(void)
{
    whal_mac_mutex_lock_by_id(0);
    whal_lock(0);
}

void mac_unlock(void)
{
    whal_mac_mutex_unlock_by_id(0);
    whal_unlock(0);
}

void stop_marks(void)
{
    whal_stop_mark();
    whal_pd_exit_marker();
}

void crash_call(void)
{
    if (whal_crash_record.crash_fn != nullptr)
        whal_crash_record.crash_fn();
}

const plat_dump_mac_ops k_dump_ops = {mac_lock, mac_unlock, stop_marks, whal_reg_index_dump, crash_call};

}  // namespace

void whal_dump_ops_register(void) { plat_dump_mac_ops_register(&k_dump_ops); }
