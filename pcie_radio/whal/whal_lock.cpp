/*
 * The per-MAC WHAL lock (see whal_lock.h).  Each lock is set up on its
 * first use.
 */
#include "pcie_radio/whal/whal_lock.h"

#include "kora/kora.h"

namespace {

kora_mutex_t g_locks[WHAL_LOCK_MACS];
uint32_t g_ready[WHAL_LOCK_MACS];

kora_mutex_t *lock_of(uint32_t mac_id)
{
    if (mac_id >= WHAL_LOCK_MACS)
        return nullptr;
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(&g_ready[mac_id], &expected, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        kora_mutex_init(&g_locks[mac_id]);
        __atomic_store_n(&g_ready[mac_id], 2u, __ATOMIC_RELEASE);
    }
    while (__atomic_load_n(&g_ready[mac_id], __ATOMIC_ACQUIRE) != 2u) {
    }
    return &g_locks[mac_id];
}

}  // namespace

void whal_lock(uint32_t mac_id)
{
    if (kora_mutex_t *m = lock_of(mac_id))
        kora_mutex_lock(m);
}

void whal_unlock(uint32_t mac_id)
{
    if (kora_mutex_t *m = lock_of(mac_id))
        kora_mutex_unlock(m);
}

const kora_mutex_t *whal_lock_get(uint32_t mac_id) { return lock_of(mac_id); }
