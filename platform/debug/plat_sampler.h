/*
 * Two-state sampler and the host-visible snapshot ring.
 *
 * Records registered in a table are stepped every 2 s through a two-state
 * model driven by a pseudo-random value; every 5 s the table is copied into
 * one of four slots of a DMA-visible buffer whose bus address the host
 * learns once through WMI event 0x1D023.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

struct cmnos_timer;
struct pool_mgr_pool;

#define PLAT_SAMPLER_MAX_ENTRIES 24u      /* what one snapshot slot holds */
#define PLAT_SAMPLER_ENTRY_BYTES 16u
#define PLAT_SAMPLER_POOL_ELEMS 400u
#define PLAT_SAMPLER_RECS 8u
#define PLAT_SAMPLER_SLOTS 4u
#define PLAT_SAMPLER_SLOT_BYTES 408u
#define PLAT_SAMPLER_SLOT_TBL_OFF 24u
#define PLAT_SAMPLER_HDR_BYTES 16u
#define PLAT_SAMPLER_BUF_BYTES (PLAT_SAMPLER_HDR_BYTES + PLAT_SAMPLER_SLOTS * PLAT_SAMPLER_SLOT_BYTES)
#define PLAT_SAMPLER_ENTER_THR 70u
#define PLAT_SAMPLER_LEAVE_THR 80u
#define PLAT_SAMPLER_STEP_MS 2000u
#define PLAT_SAMPLER_SNAP_MS 5000u
#define PLAT_SAMPLER_TLV_HDR 0x0452000Cu  /* tag 0x452, length 12 */
#define PLAT_SAMPLER_EVT_BYTES 16u        /* the report: the TLV header and three words */
#define PLAT_SAMPLER_EVT_CLASS 2u         /* the host's event-buffer class it takes */

/* How the report reaches the host: an event of buffer class cls carrying
 * the len payload bytes; false when no event buffer was free.  The image
 * composes it from WMI's sender (images/wlanfw_int/platform_init_ops.cpp);
 * tests replace it and put back g_plat_sampler_ops_default. */
struct plat_sampler_ops {
    bool (*send_event)(uint32_t cls, uint32_t event_id, const uint8_t *payload, uint32_t len);
};
extern plat_sampler_ops g_plat_sampler_ops;
extern const plat_sampler_ops g_plat_sampler_ops_default;

/* State flags. */
#define PLAT_SAMPLER_F_SETUP 0x01u
#define PLAT_SAMPLER_F_TIMERS 0x02u
#define PLAT_SAMPLER_F_STEP_ARMED 0x08u
#define PLAT_SAMPLER_F_SNAP_ARMED 0x10u
#define PLAT_SAMPLER_F_HOST_TOLD 0x20u

/* Table entry word 1. */
#define PLAT_SAMPLER_W1_STATE (1u << 16)
#define PLAT_SAMPLER_W1_ACTIVE (1u << 21)
#define PLAT_SAMPLER_W1_INIT 0x00204664u
#define PLAT_SAMPLER_W1_KEEP 0xFFDE0000u  /* bits 17-20 and 22-31 */

struct plat_sampler_rec;
typedef void (*plat_sampler_cb_a)(plat_sampler_rec *rec, void *arg, uint32_t entering);
typedef void (*plat_sampler_cb_b)(plat_sampler_rec *rec);

/* An element of the sampler pool. */
struct plat_sampler_rec {
    uint8_t leave_thr;
    uint8_t pad[3];
    plat_sampler_cb_a cb_a;
    plat_sampler_cb_b cb_b;
    void *arg;
};
static_assert(sizeof(void *) != 4 || sizeof(plat_sampler_rec) == 16, "sampler record is 16 bytes");

struct plat_sampler_ctx {
    plat_sampler_rec *recs[PLAT_SAMPLER_RECS];
    uint64_t created_ms;
    uint32_t count_a;
    uint32_t count_b;
    uint8_t created;
};

struct plat_sampler_state {
    uint8_t flags;
    uint32_t cfg[2];               /* 0x198 and 0x4, copied at set-up */
    pool_mgr_pool *pool;
    uint8_t *snap_buf;             /* PLAT_SAMPLER_BUF_BYTES, DMA-visible */
    uint32_t tbl[PLAT_SAMPLER_MAX_ENTRIES][4];
    uint16_t count;
    plat_sampler_ctx *ctx;
};

/* Creates the sampler pool and the snapshot buffer; platform_init, once. */
void plat_sampler_setup(void);
plat_sampler_rec *plat_sampler_rec_alloc(void);
/* Appends a table entry; 0, or -1 when the table is full (24 entries) or
 * the record is not of the pool. */
int plat_sampler_register(plat_sampler_rec *rec, uint32_t number, uint32_t tag);
/* The WAL's start: eight records, numbers and tags 0-7. */
void plat_sampler_create(void);
/* The WMI-init processing's part: readies the step and snapshot timers so
 * that registration arms them. */
void plat_sampler_timers_config(void);

void plat_sampler_count(plat_sampler_rec *rec, void *arg, uint32_t entering);
void plat_sampler_step(plat_sampler_rec *rec);
uint32_t plat_sampler_rand(plat_sampler_rec *rec);
void plat_sampler_step_one(plat_sampler_rec *rec, uint32_t v);
void plat_sampler_step_all(cmnos_timer *timer, uint32_t arg);
void plat_sampler_snapshot(cmnos_timer *timer, uint32_t arg);

plat_sampler_state *plat_sampler_state_get(void);
