/*
 * The WAL's readers the MAC abstraction calls, registered at the pdev
 * attach on "WLAN BE": the soc's host scratch-register map and the pdev's
 * transmit configuration words.
 */
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_scratch_reg.h"
#include "whal/whal_xmit_txpower.h"

void wal_pdev_whal_hooks_register(void)
{
    whal_scratch_reg_index_register(wal_scratch_reg_index);
    whal_xmit_txpower_cfg_register(wlan_pdev_get_txpower_cfg);
}
