/*
 * The WLAN control layer's handlers on the "WLAN BE" thread.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

cmnos_sig_handler_t wlan_thread_sig_handler_get(uint32_t bit);
cmnos_msg_fn_t wlan_thread_msg_handler_get(uint32_t msg_id);
