/*
 * The copy-engine layer's operations as the HIF and the WLAN threads see
 * them.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* The copy-engine layer registers one table; the WLAN thread inits ask its
 * service-handler query for the signal handler of each pipe they serve and
 * register it with the pipe number as the row's argument. */
struct hif_ce_ops {
    cmnos_sig_handler_t (*service_handler_get)(uint32_t pipe);
};

/* Replaces the registered table (null restores the built-in one). */
void hif_ce_ops_register(const hif_ce_ops *ops);
const hif_ce_ops *hif_ce_ops_get(void);
/* The query through the registered table. */
cmnos_sig_handler_t hif_ce_service_handler_get(uint32_t pipe);

/* The built-in pipe service handler: argument = the pipe number. */
uint32_t hif_ce_pipe_service(void *pipe);
