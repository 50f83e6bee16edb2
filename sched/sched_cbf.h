/*
 * The scheduler's CBF MIMO control: how the scheduler uses the beamforming
 * feedback of its peers for multi-user transmission.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* One control pass for the pdev, on "WLAN_SCHED0". */
void cbf_mimo_ctrl(wal_pdev *pdev);
/* Passes run so far (tests, dumps). */
uint32_t cbf_mimo_ctrl_runs(void);
