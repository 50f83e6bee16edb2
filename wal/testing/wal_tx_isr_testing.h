/*
 * Test seam of the ISR status ring's writer side: an observer called at
 * every element reservation, so that a test can see what the ring's
 * reader could see at that moment (its committed write index) while the
 * writer is between its reservations and its commit.
 */
#pragma once

#include "wal/wal_tx_isr.h"

struct ring_if;

/* Called on the writer's thread right after an element is reserved and
 * cleared (its type and ring index set), before the caller fills it. */
typedef void (*tx_isr_reserve_observer_fn)(ring_if *ring, const isr_status *e, void *arg);

/* Sets the observer (null: none). */
void tx_send_isr_reserve_observer_set(tx_isr_reserve_observer_fn fn, void *arg);
