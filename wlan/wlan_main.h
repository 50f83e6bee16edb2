/*
 * The WLAN control layer's start-up.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Starts the host interface's services (over copy engines), creates the
 * WLAN threads of every enabled row of the thread table and returns once
 * all of them have reached cmnos_thread_setup and HTC's receive side is
 * up. */
void wlan_main_init(void);
/* Stores handler with argument 0 for message id 0..197. */
void wlan_thread_comm_func_register(uint32_t msg_id, cmnos_msg_call_fn_t handler);
