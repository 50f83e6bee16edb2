/*
 * The WLAN main init of the PCIe-radio image: the WLAN threads from the
 * thread table.
 */
#pragma once

/* Creates one thread per started row of the thread table, in table order,
 * with the number of started rows as the start barrier's count, and sets
 * the loop's handler hooks.  It initialises no host interface, WMI or
 * device record. */
void wlan_main_init(void);
