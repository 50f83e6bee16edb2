/*
 * What the heartbeat monitor shows of its inside, for the virtual dog, a
 * debugger and the tests.
 */
#pragma once

#include <cstdint>

#include "core/dog/dog_hb.h"
#include "core/err/err.h"

/* The group (1..50) that holds the client, or 0 when it is in none. */
uint32_t dog_hb_group_of(const dog_hb_client *client);
/* The number of clients of group id, or 0 for no such group. */
uint32_t dog_hb_group_count(uint32_t id);
/* The id of the group the next pass pings, or 0 before there are groups. */
uint32_t dog_hb_head_group(void);

/* Debug switches a debugger may set; nothing in the image writes them. */
extern volatile uint8_t dog_hb_debug_off;        /* sets DOG_STATE_HB_OFF at thread start */
extern volatile uint8_t dog_vir_debug_no_grace;  /* sets DOG_STATE_NO_GRACE at open */

/* Descriptors of the monitor's stops, for crash-record readers. */
extern const err_fatal_desc dog_hb_task_starvation_fatal;
extern const err_fatal_desc dog_hb_process_starvation_fatal;
extern const err_fatal_desc dog_hb_bad_type_fatal;
extern const err_fatal_desc dog_hb_bad_process_fatal;
