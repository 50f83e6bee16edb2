/*
 * The host interface's handlers on the "WLAN_HIF" thread.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Handler of one of the thread's own signal bits (14, 15, 16, 18, 19). */
cmnos_sig_handler_t hif_thread_sig_handler_get(uint32_t bit);
/* Handler of a message id the HIF serves. */
cmnos_msg_fn_t hif_thread_msg_handler_get(uint32_t msg_id);

/* The "WLAN_HIF" thread's own start, on that thread after its set-up and
 * before its loop: pool context and HTC endpoint credits. */
void hif_thread_start(void);
