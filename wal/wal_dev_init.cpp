/*
 * The WAL soc attach: builds the image's one soc and its pdev when the
 * host's WMI init is processed, on "WLAN BE".
 *
 * This first form only fills the pdev table with the pdev of MAC 0 and
 * hands the soc back; the soc's pools, contexts and the pdev's hardware
 * set-up follow with the soc and pdev attach proper.
 */
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"

#include "platform/cmnos/cmnos_assert.h"

uint32_t wal_soc_attach(wal_soc **out_soc, const wal_soc_host_params *host_params,
                        const wal_soc_attach_cfg *cfg)
{
    A_ASSERT(out_soc != nullptr && cfg != nullptr);
    (void)host_params;
    wal_soc *soc = wal_soc_get();
    static wal_pdev pdev0;
    pdev0.mac_id = 0;
    soc->pdevs[0] = &pdev0;
    soc->num_pdevs = 1;
    *out_soc = soc;
    return 0;
}
