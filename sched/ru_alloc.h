/*
 * The OFDMA RU allocator as the result builders call it: given the users
 * of a downlink or uplink OFDMA result and the requested bandwidths, it
 * places the users on resource units.
 */
#pragma once

#include <cstdint>

struct sched_pdev_ctxt;
struct sched_user_list;

/* The allocator's input: the requested bandwidth mask and the per-link
 * puncturing description (0xFF marks a punctured entry). */
#define RU_PUNCT_BYTES 48u
struct ru_input {
    uint32_t bw_mask_req;
    uint32_t tx_mode;
    uint8_t punct[RU_PUNCT_BYTES];
};
/* What it allocated: the bandwidths the placement may use. */
struct ru_result {
    uint32_t usable_bw_mask;
    uint32_t num_users;
};

/* Allocation statuses. */
#define RU_ALLOC_OK 0u
#define RU_ALLOC_NONE 8u /* nothing allocated */

/* Places the candidates on resource units: RU_ALLOC_OK with out filled,
 * else a failure status.  It places nobody and answers RU_ALLOC_NONE, so
 * every OFDMA result falls back to a single user; each call is counted. */
uint32_t ru_alloc(sched_pdev_ctxt *ctx, const ru_input *in, sched_user_list *cands, ru_result *out);
uint32_t ru_alloc_call_count(void);
