/*
 * The MAC layer's part in a crash of the PCIe-radio image, set up at each
 * WLAN start: MAC 0's handle, the capture's platform parts (the dump
 * object, the beacon engine's control, the UMAC table's buffer, the
 * register-dump programs' executor and the dump hook) and the three crash hooks in the debug ring, each pushed once.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dbg_dump.h"

void wlan_whal_crash_init(void);
/* The platform's dump object the capture marks. */
whal_dump_obj *wlan_whal_dump_object(void);
/* The UMAC table as the capture copied it (UMAC_TBL_ENTRIES rows of
 * UMAC_TBL_WORDS words). */
const uint32_t *wlan_whal_umac_table(void);
/* Calls of the platform's dump hook, which prints the capture's stage,
 * the dump object's words and the beacon engine's state on the debug
 * console. */
uint32_t wlan_whal_dump_hook_calls(void);
/* The beacon engine's control operations asked since start, and the last
 * one (0: none). */
uint32_t wlan_whal_beacon_ctrl_calls(void);
uint32_t wlan_whal_beacon_ctrl_last(void);
/* Forgets the object's marks, the table's copy and the control's calls
 * (tests). */
void wlan_whal_crash_reset(void);
