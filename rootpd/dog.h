/*
 * Stand-in of the root domain's hardware-watchdog driver "/dev/dog", and
 * what tests see of it.
 *
 * The image's virtual dog user opens it with the protection domain's name
 * and the address of a byte that receives the disable state, registers
 * (0x100), acknowledges that it is ready (0x103, process id), then loops in
 * 0x101 waiting for requests and reports each finished heartbeat pass
 * (0x102).  The real driver pings on its own feeding period and bites when
 * a report is missing; this one pings only when a test asks, hands out one
 * ping at a time (the next only after the report of the previous one, so
 * every ping is one pass), and records every call.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_dog;

/* Method numbers of the driver. */
enum : uint32_t {
    DOG_KVI_REGISTER = 0x100, /* no words */
    DOG_KVI_WAIT = 0x101,     /* address of a 32-bit word that gets the request */
    DOG_KVI_REPORT = 0x102,   /* no words: a heartbeat pass is done */
    DOG_KVI_READY = 0x103,    /* process id */
};
/* Bit 0 of a request word: ping. */
constexpr uint32_t DOG_KVI_REQ_PING = 0x1;
/* The longest domain name the driver reads at open. */
constexpr uint32_t DOG_KVI_NAME_MAX = 64;

struct rootpd_dog_call {
    uint32_t method;
    std::vector<uint32_t> words;
};

struct rootpd_dog_state {
    uint32_t opens = 0;        /* successful opens */
    uint32_t failed_opens = 0; /* opens refused (bad words or told to fail) */
    std::string name;          /* the domain name of the last open */
    uint32_t name_len = 0;     /* the length word of the last open */
    std::vector<rootpd_dog_call> calls; /* every invoke, in order */
    uint32_t reports = 0;      /* 0x102 calls */
    uint32_t wait_calls = 0;   /* 0x101 calls entered */
    uint32_t requests_served = 0; /* 0x101 calls that returned a request */
    uint32_t closes = 0;
};

/* A copy of what the driver has recorded. */
rootpd_dog_state rootpd_dog_state_get(void);
/* Forgets everything recorded and every pending request; results back to
 * success, disable state back to 0. */
void rootpd_dog_reset(void);
/* Opens from now on fail with err (a negative KORA_E* code); 0 lets them
 * succeed again. */
void rootpd_dog_set_open_result(int err);
/* What 0x103 answers from now on (0: ready acknowledged). */
void rootpd_dog_set_ready_result(int result);
/* The disable-state byte the driver writes back at open. */
void rootpd_dog_set_disable_state(uint8_t state);
/* Queues n ping requests.  A waiter gets the next one only after the
 * previous ping's report. */
void rootpd_dog_ping(uint32_t n);
/* Queues one request word as the driver would send it (any bits). */
void rootpd_dog_notify(uint32_t word);
/* Blocks until n reports in total have arrived; false after timeout_ms of
 * real time (a safety net against a hung image, not a timing check). */
bool rootpd_dog_wait_reports(uint32_t n, int timeout_ms);
/* Blocks until n 0x101 calls in total are waiting or have returned; false
 * after timeout_ms of real time. */
bool rootpd_dog_wait_waiters(uint32_t n, int timeout_ms);
