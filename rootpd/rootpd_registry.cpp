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

#include "rootpd/err_kvi_pd.h"
#include "rootpd/kvi_dal_dispatcher.h"

namespace {

const rootpd_driver *const k_drivers[] = {
    &rootpd_err_kvi_pd,
    &rootpd_kvi_dal_dispatcher,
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
