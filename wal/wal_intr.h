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

/* ---- pdev interrupt handlers ------------------------------------------------------ */

struct wal_pdev;

typedef void (*wal_pdev_intr_hdlr_t)(wal_pdev *pdev, uint32_t bit, void *arg);

/* The pdev's interrupt-handler table: one slot per MAC interrupt bit. */
struct wal_pdev_intr_ctx {
    uint32_t slots;
    wal_pdev_intr_hdlr_t hdlr[32];
    void *arg[32];
};

/* Creates the pdev's handler table of slots entries (at most 32). */
void pdev_intr_attach(wal_pdev *pdev, uint32_t slots);
/* Puts a handler in the slot of bit; 0, or 3 for a bit outside the table
 * or a pdev without one. */
uint32_t wal_pdev_register_intr_handler(wal_pdev *pdev, uint32_t bit, wal_pdev_intr_hdlr_t hdlr, void *arg);
