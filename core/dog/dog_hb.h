/*
 * Watchdog heartbeat monitor: the client side that other modules call.
 *
 * Threads (and whole processes, monitored as one) register a Kora signal
 * object and a mask; on each heartbeat pass the monitor sets the mask of
 * the clients it pings and counts the ping, and a client answers with
 * dog_hb_ack().  A client that leaves too many pings unanswered stops the
 * image with its name in coredump.err.aux_msg.  A client record lives on
 * the heap until it is deregistered.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

#define DOG_HB_NAME_LEN 16 /* at most 15 characters and the terminator */
#define DOG_HB_GROUPS 50   /* a thread client is pinged once every 50 passes */

/* Client types: 1 poll-only, 2 signalled. */
enum { DOG_HB_TYPE_POLL = 1, DOG_HB_TYPE_SIGNAL = 2 };

/* Unanswered pings that stop the image once exceeded. */
#define DOG_HB_MAX_PINGS 3          /* thread clients: the 4th ping stops */
#define DOG_HB_MAX_PROCESS_PINGS 10 /* process clients: the 11th pass stops */

struct dog_hb_client {
    char name[DOG_HB_NAME_LEN];
    uint32_t type;
    void *signal;                /* kora_signal_t, or kora_signal64_t when wide */
    alignas(8) uint64_t mask;    /* bits set when pinged (low 32 for 32-bit signals) */
    volatile uint32_t pings;     /* since the last acknowledgement; atomic only */
    uint8_t wide;
    dog_hb_client *next;         /* in its group's list or the process list */
};
static_assert(offsetof(dog_hb_client, type) == 16, "client record layout");
static_assert(offsetof(dog_hb_client, signal) == 20, "client record layout");
static_assert(offsetof(dog_hb_client, mask) == 24, "client record layout");
static_assert(offsetof(dog_hb_client, pings) == 32, "client record layout");
static_assert(offsetof(dog_hb_client, wide) == 36, "client record layout");
static_assert(offsetof(dog_hb_client, next) == 40, "client record layout");
static_assert(sizeof(dog_hb_client) == 48, "client record layout");

/* Dog state byte, written by the watchdog driver at open. */
#define DOG_STATE_HB_OFF 0x04   /* the heartbeat monitor does not run */
#define DOG_STATE_NO_GRACE 0x20 /* no start-up grace timer */
extern volatile uint8_t dog_disable_state;

/* Init group 0, after dog_vir_task_init: the groups, the own client "doghb"
 * and the thread "dog_hb". */
void dog_hb_init(void);

/* Registers a client under its name, or returns the record already
 * registered under that name.  Null for a null name, a type other than 1
 * or 2, a null signal, mask 0, a name longer than 15 characters or no
 * memory.  Any thread, before or after dog_hb_init. */
dog_hb_client *dog_hb_register(const char *name, uint32_t type, void *signal, uint64_t mask,
                               bool wide);
/* The client answers a ping.  Takes no lock; a null client is ignored. */
void dog_hb_ack(dog_hb_client *client);
/* Removes and frees the record; a record not registered is ignored. */
void dog_hb_deregister(dog_hb_client *client);

/* Registers a whole process, pinged on every pass (type 2, 32-bit mask).
 * A null name or signal, mask 0 or a name longer than 15 characters stops
 * the image. */
dog_hb_client *dog_hb_process_register(const char *name, kora_signal_t *signal, uint32_t mask);
/* Removes and frees a process record; one not registered is ignored. */
void dog_hb_process_deregister(dog_hb_client *record);

/* Starts a heartbeat pass on the monitor thread (the watchdog's ping). */
void dog_hb_kick(void);
