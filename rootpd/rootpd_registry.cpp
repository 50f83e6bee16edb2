/*
 * Registry of the root domain's driver stand-ins.
 *
 * kora_kvi_open finds a driver here by the name the image opens.  On the
 * target the root domain registers its drivers as it starts; here the list
 * is one explicit table, so that which drivers exist is visible in one
 * place and never depends on the order of static constructors.  Each new
 * driver adds its row.  Read-only after load: any thread may look up.
 */
#include "rootpd/rootpd.h"

#include <cstring>

#include "rootpd/chipinfo.h"
#include "rootpd/clock.h"
#include "rootpd/diag_drv.h"
#include "rootpd/dog.h"
#include "rootpd/err_kvi_pd.h"
#include "rootpd/gpio.h"
#include "rootpd/ipc_router.h"
#include "rootpd/kvi_dal_dispatcher.h"
#include "rootpd/pcie_mhi.h"
#include "rootpd/prd.h"
#include "rootpd/prng.h"
#include "rootpd/procinfo.h"
#include "rootpd/smem.h"
#include "rootpd/smp2p.h"
#include "rootpd/time_genoff.h"
#include "rootpd/timers.h"

namespace {

const rootpd_driver *const k_drivers[] = {
    &rootpd_diag,
    &rootpd_err_kvi_pd,
    &rootpd_chipinfo,
    &rootpd_clock,
    &rootpd_gpio,
    &rootpd_procinfo,
    &rootpd_dog,
    &rootpd_kvi_dal_dispatcher,
    &rootpd_smem,
    &rootpd_smp2p,
    &rootpd_prd,
    &rootpd_prng,
    &rootpd_timers,
    &rootpd_time_genoff,
    &rootpd_ipc_router,
    &rootpd_pcie_host,
    &rootpd_mhi,
};

}  // namespace

const rootpd_driver *rootpd_find(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const rootpd_driver *d : k_drivers)
        if (std::strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}
