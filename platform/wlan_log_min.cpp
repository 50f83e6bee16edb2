/*
 * An empty log sink, and a caller that expands WLAN_LOG with and without arguments.
 */
#include "platform/wlan_log.h"
void wlan_log(uint32_t, uint32_t, const uint32_t *, uint32_t) {}
void wlan_log_selftest(int *p) { WLAN_LOG(1, 2, "a %d %p", 5, p); WLAN_LOG(0, 1, "none"); }
