/*
 * The in-memory log of the PCIe-radio image (see cmnos_log.h).  A slot's
 * stamp is cleared before and set after its fill, so a reader that sees the
 * record's own stamp got a whole record.
 */
#include "pcie_radio/platform/cmnos/cmnos_log.h"

#include "pcie_radio/platform/cmnos/cmnos_thread.h"

volatile uint32_t cmnos_dbg_msg_threshold = 1;

namespace {

struct slot {
    uint32_t stamp; /* seq + 1 once complete */
    cmnos_log_rec rec;
};
slot g_ring[CMNOS_LOG_RECS];
uint32_t g_next;

}  // namespace

void cmnos_log_write(uint32_t desc_index, uint32_t code, const uint32_t *args, uint32_t nargs)
{
    uint32_t seq = __atomic_fetch_add(&g_next, 1u, __ATOMIC_RELAXED);
    slot &s = g_ring[seq % CMNOS_LOG_RECS];
    __atomic_store_n(&s.stamp, 0u, __ATOMIC_RELEASE);
    s.rec.desc_index = desc_index;
    s.rec.code = code;
    s.rec.thread_id = cmnos_thread_get_current_id();
    s.rec.nargs = nargs > WLAN_LOG_MAX_ARGS ? WLAN_LOG_MAX_ARGS : nargs;
    for (uint32_t i = 0; i < s.rec.nargs; i++)
        s.rec.args[i] = args[i];
    __atomic_store_n(&s.stamp, seq + 1, __ATOMIC_RELEASE);
}

uint32_t cmnos_log_written(void) { return __atomic_load_n(&g_next, __ATOMIC_ACQUIRE); }

bool cmnos_log_read(uint32_t seq, cmnos_log_rec *out)
{
    const slot &s = g_ring[seq % CMNOS_LOG_RECS];
    if (__atomic_load_n(&s.stamp, __ATOMIC_ACQUIRE) != seq + 1)
        return false;
    *out = s.rec;
    return __atomic_load_n(&s.stamp, __ATOMIC_ACQUIRE) == seq + 1;
}
