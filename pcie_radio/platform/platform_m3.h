/*
 * The M3 subsystem's restart as the PCIe-radio image's platform thread
 * serves it (source platform_m3): signal bit 5 (the M3 is ready again
 * after a restart), 14 (a restart starts) and 15 (it is done).
 *
 * M3 restart is not enabled in this image: the restart and reload run no
 * recipe and load nothing; each step is counted, and the end of a restart
 * is logged with MAC 0xFF (none).
 */
#pragma once

#include <cstdint>

void plat_m3_restart_reload(void);
uint32_t plat_m3_ssr_start(void *arg);
uint32_t plat_m3_ssr_done(void *arg);
/* Calls of each since start: reload, start, done. */
uint32_t plat_m3_calls(uint32_t which);
