/*
 * The transmit power calibration's data generation and one-point
 * calibration entries the full-point sweep (ftm_tpc_cal.h) hands over to:
 * the generation runs once the sweep's transmission has stopped and ends
 * with response 4; the one-point calibration takes the start and
 * measurement requests of a non-zero scheme.
 */
#pragma once

#include <cstdint>

/* The post-processing variants the start chooses from the green-TX flags. */
#define TPC_PP_PLAIN 0u
#define TPC_PP_GTX 1u

void tpcCal_genCalData(void);
void tpcOnepointCal_start(void *area);
void tpcOnepointCal_measPower(void *area);
