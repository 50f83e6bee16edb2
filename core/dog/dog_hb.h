/*
 * Watchdog heartbeat monitor: the client side that other modules call.
 *
 * Threads (and whole processes) register a Kora signal object and a mask;
 * the monitor sets the mask on each pass and the client answers.  A client
 * record lives on the heap until it is deregistered.
 */
#pragma once

#include <cstdint>

#define DOG_HB_NAME_LEN 16 /* at most 15 characters and the terminator */

/* Client types: 1 poll-only, 2 signalled. */
enum { DOG_HB_TYPE_POLL = 1, DOG_HB_TYPE_SIGNAL = 2 };

struct dog_hb_client {
    char name[DOG_HB_NAME_LEN];
    uint32_t type;
    void *signal;           /* kora_signal_t, or kora_signal64_t when wide */
    uint64_t mask;          /* bits set when pinged (low 32 for 32-bit signals) */
    volatile uint32_t pings;
    uint8_t wide;
    dog_hb_client *next;
};

/* Registers a client under its name, or returns the record already
 * registered under that name.  Null for a null name, type 0, a null
 * signal, mask 0, a name longer than 15 characters or no memory. */
dog_hb_client *dog_hb_register(const char *name, uint32_t type, void *signal, uint64_t mask,
                               bool wide);
