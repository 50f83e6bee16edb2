/*
 * Power-save state of the links of a multi-link peer, as the multi-link
 * link selection asks for it.
 */
#pragma once

#include <cstdint>

struct wal_ml_peer;
struct wal_ml_link;

/* The power-save state: 1 when the peer is in power save. */
#define WAL_PS_STATE_PS 1u

/* Non-zero when the power-save state of link (a record of ml) is known;
 * *state is then 1 when the link peer is in power save. */
uint32_t wal_ml_ps_link_state(const wal_ml_peer *ml, const wal_ml_link *link, uint32_t *state);
