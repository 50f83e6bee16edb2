/*
 * The WLAN control layer's start-up.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Creates the device context, starts the host interface's services (over
 * copy engines), registers the layer's WMI tables, thread messages and
 * service bits, binds the platform's event sources, creates the WLAN
 * threads of every enabled row of the thread table and returns once all of
 * them have reached cmnos_thread_setup and HTC's receive side is up. */
void wlan_main_init(void);
/* Stores handler with argument 0 for message id 0..197; a larger id stops
 * the image. */
void wlan_thread_comm_func_register(uint32_t msg_id, cmnos_msg_fn_t handler);

/* The event-source bindings the start-up sets: source, thread id, signal
 * bit (signals are 64-bit masks, so bit 32 is valid).  Each becomes the
 * source's binding word (thread id << 16) | bit; every other source is left
 * at WLAN_MAIN_SIGNAL_UNBOUND. */
struct wlan_main_signal_binding {
    uint32_t source;
    uint32_t thread_id;
    uint32_t bit;
};
#define WLAN_MAIN_SIGNAL_BINDINGS 9u
#define WLAN_MAIN_SIGNAL_UNBOUND 0xFFFFFFFFu
extern const wlan_main_signal_binding wlan_main_signal_bindings[WLAN_MAIN_SIGNAL_BINDINGS];

/* The WLAN threads' barrier, set up for the number of created threads. */
cmnos_barrier *wlan_main_threads_barrier(void);
