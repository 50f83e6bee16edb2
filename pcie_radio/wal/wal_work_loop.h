/*
 * The WLAN work loop's start of the PCIe-radio image.
 */
#pragma once

/* By firmware mode: 0 and 5 start the WLAN threads, 1 enables PKTGEN
 * first, 2 starts none, any other mode is logged and starts none. */
void mac_core_work_loop_init(void);
