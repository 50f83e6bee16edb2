/*
 * The per-MAC WHAL lock of the PCIe-radio image: taken around the TSF
 * reads and the TSF-offset write, and around the scheduler's queue
 * configuration.  A MAC id without a lock takes nothing.
 */
#pragma once

#include <cstdint>

#define WHAL_LOCK_MACS 1u

struct kora_mutex_t;

void whal_lock(uint32_t mac_id);
void whal_unlock(uint32_t mac_id);
/* MAC mac_id's lock (null without one), for its holders' checks. */
const kora_mutex_t *whal_lock_get(uint32_t mac_id);
