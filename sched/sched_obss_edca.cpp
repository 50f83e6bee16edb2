/*
 * The scheduler's OBSS EDCA tuning inputs: the records the pdev monitor
 * fills (see sched_obss_edca.h).
 */
#include "sched/sched_obss_edca.h"

sched_obss_edca_inputs g_sched_obss_edca[SCHED_OBSS_EDCA_MACS];
uint8_t g_sched_obss_edca_dbg;
sched_pdev_counters g_sched_pdev_counters[SCHED_OBSS_EDCA_MACS];
