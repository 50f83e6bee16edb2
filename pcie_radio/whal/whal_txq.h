/*
 * The transmit-queue descriptors of the PCIe-radio image's MAC: one entry
 * per scheduler queue with its type, flags and parameter and the saved
 * per-queue register words, and the table's freeze word.  The scheduler's
 * queue-enable pulses and queue mode go through them.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

#define WHAL_TXQ_QUEUES 18u
#define WHAL_TXQ_FLAG_SET_UP 0x02u
#define WHAL_TXQ_FLAG_NO_PULSE 0x04u
#define WHAL_TXQ_TYPE_8 8u
#define WHAL_TXQ_KEEP_FIRST 0xDEADBEEFu
#define WHAL_TXQ_KEEP_SECOND 0x0FFFFFFFu

struct whal_txq_desc {
    uint32_t type;
    uint8_t flags;
    uint8_t pad[3];
    uint32_t param;
    uint32_t saved_first, saved_second;
    uint32_t spare[7];
};
static_assert(sizeof(whal_txq_desc) == 48, "descriptor of 48 bytes");

struct whal_txq_table {
    whal_txq_desc q[WHAL_TXQ_QUEUES];
    uint32_t freeze;
};

/* MAC 0's table; all entries cleared by the reset. */
whal_txq_table *whal_txq_table_get(void);
void whal_txq_reset(void);
/* Makes table (cleared) MAC 0's table; null goes back to the image's own. */
void whal_txq_install(whal_txq_table *table);
/* Whether queue takes part in the queue-enable pulses: not a type-8 queue
 * with a zero parameter and the no-pulse flag. */
bool whal_txq_pulsed(uint32_t queue);
/* Writes queue's two per-queue words when its descriptor is set up: the
 * keep values keep the saved words, the used words are saved; while the
 * table is frozen the saved words are written instead. */
void whal_txq_write_regs(whal_dev *dev, uint32_t queue, uint32_t first, uint32_t second);
