/*
 * Self-generated PPDUs: the descriptors of the frames the firmware builds
 * for sounding, polls, block-ack requests and triggers.
 */
#pragma once

#include <cstdint>

/* Returns a self-generated descriptor of a BFRP or MU-BAR trigger to its
 * pool once its PPDU completed. */
void wal_tx_selfgen_desc_free(void *desc);
/* Descriptors returned (tests, dumps). */
uint32_t wal_tx_selfgen_desc_freed(void);
