/*
 * The WAL receive path's start-up: the MAC core work loop.
 *
 * platform_init calls mac_core_work_loop_init once per WLAN mode, on the
 * platform thread.  It decides from the firmware mode whether the packet
 * generator's thread starts (the table's "PKTGEN" row is enabled before the
 * WLAN main init walks the table) and returns when every WLAN thread has
 * been set up.
 *
 * This first form starts the threads; the receive path's own start-up
 * steps complete this module.
 */
#include "wal/wal_rx.h"

#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/platform_init.h"
#include "wlan/wlan_main.h"

#define WAL_FW_MODE_PKTGEN 1u

void mac_core_work_loop_init(void)
{
    if (platform_get_fw_mode() == WAL_FW_MODE_PKTGEN)
        wlan_thread_desc_enable(WLAN_THREAD_ID_PKTGEN);
    wlan_main_init();
}

uint32_t wal_rx_pktgen_mode(void *arg)
{
    (void)arg;
    return 0;
}

void wal_rx_pktgen_intr(uint32_t irq)
{
    (void)irq;
}
