/*
 * The diag-service commands (subsystem 18) each WLAN protection domain
 * answers: the test family with the stress test, buffer statistics, echo and
 * a stream query; the delayed-response test; switchable echo tables; and
 * the commands that read and set the diag buffer's drain parameters.
 *
 * The diag client's receive thread registers them when it starts
 * (diagdiag_tbl_reg_instance) and collects finished stress-test threads when the
 * driver tells it to (diag_stress_collect).
 */
#pragma once

#include <cstdint>

#include "core/diag/diag_lsm.h"

#define DIAG_SUBSYS_DIAG_SERV 18
/* Stress-test threads that may exist at once: the size of the diag
 * thread table. */
#define DIAG_STRESS_MAX_TASKS 30u
#define DIAG_STRESS_STACK 8192u
#define DIAG_STRESS_DESC_SIZE 16u

/* The buffering mode the drain-parameter commands use (buffering_stream of
 * the diag buffer as the receive thread last copied it); 0 or 1. */
extern uint8_t diagdiag_buffering_mode;

/* diagdiag_tbl_reg_instance(instance) and diag_stress_collect() are
 * declared with the diag client (diag_lsm.h), which calls them. */
/* Tasks queued (started and not yet collected). */
uint32_t diag_stress_task_count(void);

void *diagdiag_test_handler(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id,
                            uint16_t cmd_code);
void *diagdiag_delay_test(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id,
                          uint16_t cmd_code);
void *diagdiag_test_tbl_cmd(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id,
                            uint16_t cmd_code);
void *diagdiag_echo(void *req, uint16_t len, uint32_t table_index, uint16_t subsys_id,
                    uint16_t cmd_code);
void *diagdiag_query_configure_drain_param_lsm(void *req, uint16_t len, uint32_t table_index,
                                               uint16_t subsys_id, uint16_t cmd_code);
