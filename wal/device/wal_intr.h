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

/* ---- pdev interrupt dispatch ------------------------------------------------------ */

struct wal_pdev;

/* A handler of one WAL interrupt bit: called with the pdev and the
 * first-call word (1 for the first handler of a pass, 0 for later ones). */
typedef uint32_t (*wal_pdev_intr_hdlr_t)(wal_pdev *pdev, uint32_t first);

/* Handler statuses with a meaning of their own; any other clears the bit's
 * deferred state. */
#define WAL_PDEV_INTR_KEEP 13u    /* deferred state unchanged */
#define WAL_PDEV_INTR_AGAIN 24u   /* run again on the next pass */

/* WAL interrupt bits the DSR itself raises. */
#define WAL_PDEV_INTR_BIT_ERROR 9u
#define WAL_PDEV_INTR_BIT_PANIC 31u

/* The two interrupt sources (cmnos ids) of MAC 0: bound to "WLAN RT0"
 * bits 0 and 32, whose rows run wal_mac_intr_dispatch. */
#define WAL_PDEV_INTR_LINE0 15u
#define WAL_PDEV_INTR_LINE1 55u

/* The pdev's handler table (its intr_ctx); the N handler slots follow the
 * record, then N callback slots and their N arguments. */
struct pdev_intr_table {
    uint32_t deferred;
    uint32_t current;
    uint32_t num_slots;
    wal_pdev *pdev;
    wal_pdev_intr_hdlr_t *handlers;
};
static_assert(sizeof(pdev_intr_table) == 20, "handler table header is 20 bytes");

/* Allocates the table with n slots (at most 32), stores it in the pdev,
 * attaches the DSR to both of the MAC's interrupt lines and enables them. */
pdev_intr_table *pdev_intr_attach(wal_pdev *pdev, uint32_t n);
/* Stores handler in the slot of the lowest set bit of mask that is below
 * the table's size: 0; -1 for a zero mask, no such bit, or a pdev without a
 * table.  The caller enables the matching WHAL interrupt itself. */
int wal_pdev_register_intr_handler(wal_pdev *pdev, uint32_t mask, wal_pdev_intr_hdlr_t handler);
/* The callback form with an argument, kept for its registrants: called
 * with (pdev, bit, arg); its bit never stays deferred. */
typedef void (*wal_pdev_intr_cb_t)(wal_pdev *pdev, uint32_t bit, void *arg);
/* Puts cb and arg in the slot of bit (a bit number, not a mask): 0, or 3
 * for a bit outside the table or a pdev without one. */
uint32_t wal_pdev_register_intr_handler(wal_pdev *pdev, uint32_t bit, wal_pdev_intr_cb_t cb, void *arg);
/* One dispatch pass of the MAC's interrupts; 0. */
uint32_t wal_pdev_intr_dsr(wal_pdev *pdev);

/* History of dispatches per MAC: 32 entries, 5-bit write index. */
#define WAL_PDEV_INTR_HIST_LEN 32u
#define WAL_PDEV_INTR_HIST_MACS 2u
struct wal_pdev_intr_hist_ent {
    uint64_t ts;
    uint32_t pending;
};
struct wal_pdev_intr_hist {
    wal_pdev_intr_hist_ent ent[WAL_PDEV_INTR_HIST_LEN];
    uint8_t idx;
};
/* The MAC's history, or null for a MAC outside the table. */
wal_pdev_intr_hist *wal_pdev_intr_hist_get(uint32_t mac);
/* MAC summary bits 14 and 15: the integrated chip serves bit 14 through
 * the sub-block handler and only masks bit 15.  A build whose chip makes
 * them error sources selects their error masks: the masked status bits
 * are counted, traced and handed to their handler (pending bits 31 and
 * 9), other bits only acknowledged.  0 keeps the integrated service.
 * Selected once before the WLAN threads run. */
void wal_intr_err_src_select(uint32_t mask14, uint32_t mask15);
