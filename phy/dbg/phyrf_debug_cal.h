/*
 * The calibration, noise-floor and transmit-power commands of the host's
 * PHY debug command: each takes the whole argument list (n words, a[0]
 * the sub-command, a[1] the PHY id unless the command says otherwise),
 * checks the count before it reads a word, logs and calls the layer that
 * owns the state.  None answers the host.
 */
#pragma once

#include <cstdint>

/* Register and state dumps, selected by a[2] (the cal DB's own commands
 * under dump 7, selected by a[3]). */
void phyrf_debug_CmdDump(uint32_t n, const uint32_t *a);
/* ANI parameters of an active PHY, by n: 3 ramp-down, 5 level limits and
 * error threshold, 6 the 10 ms histogram, 8 the whole configuration. */
void phyrf_debug_CmdAniParams(uint32_t n, const uint32_t *a);
/* Signal level test: the RSSI of an SNR pattern built from a[2], for
 * chain mask a[3] and width a[4], combined (a[5] = 1) or per sub-band. */
void phyrf_debug_CmdSignalLevel(uint32_t n, const uint32_t *a);
/* Noise-floor calibration actions: a[2] the action, a[3] its value. */
void phyrf_debug_CmdNfCalAction(uint32_t n, const uint32_t *a);
/* Noise-floor read test: a[2] the type, a[3] the count (at most the
 * test buffer's words), a[4] non-zero hands the buffer over. */
#define PHYRF_DEBUG_NF_TEST_WORDS 32u
void phyrf_debug_CmdNfReadTest(uint32_t n, const uint32_t *a);
/* CTL power limits off/on (n = 3) or the board's heavy-clipping offset
 * switch (n = 4). */
void phyrf_debug_CmdCtlDisable(uint32_t n, const uint32_t *a);
/* TPC debug: the CLPC correction threshold, a power table built from ten
 * points, the TPC health-monitor history and its threshold. */
#define PHYRF_DEBUG_PLUT_POINTS 10u
#define PHYRF_DEBUG_PLUT_ARGS (8u + PHYRF_DEBUG_PLUT_POINTS)
void phyrf_debug_MMHostCmdTPCDebug(uint32_t n, const uint32_t *a);
/* The power table the last TPC debug command built (256 entries). */
const uint8_t *phyrf_debug_LastPlut(void);
/* Calibration statistics: reset, profile lists, counters, periodic. */
void phyrf_debug_MMHostCmdCalStats(uint32_t n, const uint32_t *a);
/* Temperature recalibration control. */
void phyrf_debug_CmdTempRecal(uint32_t n, const uint32_t *a);
/* A host SET_TPC power command built from the arguments and applied as
 * the host's would be. */
void phyrf_debug_CmdTpcWmiSim(uint32_t n, const uint32_t *a);
/* The SET_TPC record the last such command built. */
const uint8_t *phyrf_debug_LastTpcRecord(void);
