/*
 * The copy-engine driver's log sink in the integrated-radio image: the
 * binary log.  Its own file, so that a test double of the driver's start
 * does not bring a second one.
 */
#include "hostif/ce/ce_drv_internal.h"

ce_int::ce_log_fn ce_int::g_log = wlan_log;
