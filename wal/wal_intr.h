/*
 * The WAL's interrupt binding.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_thread.h"

/* Binding word of an interrupt: thread id in bits 16-31, bit in bits 0-7. */
#define WAL_INTR_BINDING(thread_id, bit) (((uint32_t)(thread_id) << 16) | ((uint32_t)(bit) & 0xFFu))

/* Binds interrupt irq to bit on thread: writes the interrupt's binding word
 * and the framework's interrupt-to-signal binding. */
void wal_intr_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit);

/* The cmnos id of the MAC's main interrupt, stored by the interrupt
 * attachment's module init before the WAL starts. */
extern volatile uint32_t wal_intr_mac_main_id;
