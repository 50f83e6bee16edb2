/*
 * The timer service object (see cmnos_timer_svc.h).  Registered and started
 * on the platform thread; the pointer is published atomically, so a start
 * sees a whole object or none.
 */
#include "pcie_radio/platform/cmnos/cmnos_timer_svc.h"

namespace {

const cmnos_timer_svc *g_svc;

}  // namespace

void cmnos_timer_svc_register(const cmnos_timer_svc *svc) { __atomic_store_n(&g_svc, svc, __ATOMIC_RELEASE); }

void cmnos_timer_svc_start(void)
{
    const cmnos_timer_svc *s = __atomic_load_n(&g_svc, __ATOMIC_ACQUIRE);
    if (s != nullptr && s->start != nullptr)
        s->start();
}
