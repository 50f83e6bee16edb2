/*
 * Buffer quota manager: one pool of management frame buffers shared by
 * seven client classes, each with a minimum reserve, an optional maximum
 * (0 = no cap) and an optional priority reserve.
 *
 * The WLAN main init sets the manager up; the WLAN buffer-pool
 * configuration sets each class's limits and enables it; the management
 * transmit and receive paths ask for buffers; the WAL buffer code returns
 * them.  Callbacks tell a class of its allowance and of top-up buffers;
 * they run inside the manager and must not call back into it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

#define PLAT_LM_CLASSES 7
/* The class of a list that names none (an empty list, a buffer owned by no class). */
#define PLAT_LM_CLASS_NONE 7u

#define PLAT_LM_TAG_OWNED 0x80u   /* owner tag: class | 0x80 while a class owns it */
#define PLAT_LM_FLAG_OWNED 0x02u  /* buffer flags bit 1 */
#define PLAT_LM_KIND_LOW 1u       /* classes 0 and 1 */
#define PLAT_LM_KIND_HIGH 2u      /* classes 2 to 6 */

/* The words of a frame buffer the manager uses; the buffer descriptor
 * of the WAL begins with them. */
struct plat_lm_buf {
    plat_lm_buf *next;
    uint8_t owner_tag;
    uint8_t flags;
    uint8_t kind;
    uint8_t spare;
};

struct plat_lm_buf_list {
    plat_lm_buf *head;
    plat_lm_buf *tail;
    uint16_t count;
};

typedef void (*plat_lm_avail_cb)(plat_lm_buf_list *list);
/* list is the caller's out list for the first callback called, else null. */
typedef void (*plat_lm_quota_cb)(uint32_t allowance, plat_lm_buf_list *list);

struct plat_lm_class {
    uint16_t held;             /* granted, not yet used */
    uint16_t outstanding;      /* used, not yet returned */
    int16_t minimum;
    uint16_t maximum;          /* 0: no cap */
    uint32_t below_min;        /* held < minimum */
    uint32_t prio_reserve;
    uint32_t enabled;          /* 0: the class takes no part */
    plat_lm_avail_cb avail_cb;
    plat_lm_quota_cb quota_cb;
};
static_assert(sizeof(plat_lm_class) == 28, "class record is seven words");

struct plat_lm_mgr {
    plat_lm_class cls[PLAT_LM_CLASSES];
    int16_t free_count;
    int16_t sum_min;
    plat_lm_buf *free_head;
    plat_lm_buf *free_tail;
    kora_mutex_t free_lock;
    uint16_t last_served;
    uint16_t sum_prio;         /* of the low 16 bits of each priority reserve */
    uint32_t lock_enabled;     /* non-zero: every operation holds lock */
    kora_mutex_t lock;
};
static_assert(offsetof(plat_lm_mgr, free_count) == 196, "class records come first");

/* Empties the manager (free list, classes, deferred lists) and makes it the one in use. */
void plat_lm_init(plat_lm_mgr *mgr);
/* Classes 7 and above are ignored. */
void plat_lm_class_config(uint32_t cls, uint32_t prio_reserve, int16_t minimum, uint16_t maximum);
/* Sets the class's enabled word, then kicks it (its first grant); classes 7
 * and above are ignored. */
void plat_lm_class_enable(uint32_t cls);
void plat_lm_alloc(uint32_t cls, uint16_t used, plat_lm_buf_list *out);
void plat_lm_free(plat_lm_buf_list *list);
void plat_lm_kick(uint32_t cls);

plat_lm_mgr *plat_lm_get(void);
/* Top-up buffers collected for a class and not yet delivered. */
const plat_lm_buf_list *plat_lm_deferred_get(uint32_t cls);
