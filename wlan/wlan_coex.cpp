/*
 * Coexistence control: the exit step of "WLAN RT0".
 *
 * The exit row (signal 54) of "WLAN RT0" calls wal_coex_sig_handler just
 * before the thread ends, on that thread, so that the coexistence
 * controller is not left powered when the WLAN threads are deleted.  It
 * must not block: the platform thread joins "WLAN RT0" right after.
 *
 * No coexistence configuration is known, so there is nothing to power
 * down.
 */
#include "wlan/wlan_coex.h"

int32_t wal_coex_sig_handler(void) { return 0; }
