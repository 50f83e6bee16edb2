/*
 * Test seams of hif_ce: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process, and a hook into a pipe's configuration.
 */
#pragma once

#include "pcie_radio/platform/hif/hif_ce.h"

/* Back to no instance and an empty table (tests, WLAN stop). */
void hif_ce_reset(void);
/* Runs in a pipe's configuration once its record holds the pipe's
 * settings, before its rings and engine are set up (null: nothing runs). */
extern void (*hif_ce_pipe_config_hook)(uint32_t pipe);
