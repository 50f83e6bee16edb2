/*
 * The platform's side of the park sequence: the handlers of platform
 * signals 12 to 15, the park request-rate check and the sequence's
 * duration record.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

/* Request-rate parameters as one word: limit in the low 16 bits, window
 * (ms) in the high 16 bits. */
#define PLAT_PARK_RATE_WORD 0xEA600019u
#define PLAT_PARK_RATE_LIMIT 25u
#define PLAT_PARK_RATE_WINDOW_MS 60000u
static_assert((PLAT_PARK_RATE_WORD & 0xFFFFu) == PLAT_PARK_RATE_LIMIT, "limit in the low half");
static_assert((PLAT_PARK_RATE_WORD >> 16) == PLAT_PARK_RATE_WINDOW_MS, "window in the high half");

/* Park tag bytes the WAL sets before a sequence; each names a link. */
#define PLAT_PARK_TAG_LINK0 0x25u
#define PLAT_PARK_TAG_LINK1 0x2Du
#define PLAT_PARK_TAG_LINK2 0x29u

/* Park mode byte values (the cmnos park record's mode). */
#define PLAT_PARK_MODE_WAL 0u
#define PLAT_PARK_MODE_HOST 2u
#define PLAT_PARK_MODE_DONE 3u

struct plat_park_state {
    uint8_t tag;            /* park tag byte */
    uint32_t rate_word;     /* PLAT_PARK_RATE_WORD */
    uint32_t rate_count;    /* checks inside the current window */
    uint64_t rate_last_ms;  /* time of the last check: the sequence's start */
    uint32_t mean_ms;       /* running mean of the link-0 sequences' durations */
    uint32_t mean_count;
    uint32_t link_id;       /* of the last closed sequence */
    kora_sem_t rt_sem;      /* WLAN thread 1 waits here unless the mode is 2 */
};

plat_park_state *plat_park_state_get(void);
/* The platform thread's start: the park record's semaphores and lock, the
 * rate parameters, the duration record cleared. */
void plat_park_init(void);
/* The WAL's check before it requests a park sequence: 1 when more than the
 * limit of requests came inside the window, else 0.  Stores the time. */
uint32_t plat_park_rate_check(void);
void plat_park_tag_set(uint8_t tag);
/* Link id of a park tag: 0x25 -> 0, 0x2D -> 1, 0x29 -> 2, other -> 0xFF. */
uint32_t plat_park_link_id(uint8_t tag);
/* (count x mean + duration) / (count + 1) in 64-bit arithmetic, as a u32. */
uint32_t plat_park_mean_fold(uint32_t mean, uint32_t count, uint32_t duration);

/* Handlers of platform signals 12 to 15 (argument unused; each returns 0). */
uint32_t plat_park_start_handler(void *arg);
uint32_t plat_park_others_handler(void *arg);
uint32_t plat_park_arrived_handler(void *arg);
uint32_t plat_park_departed_handler(void *arg);
