/*
 * WBM control: the MAC's hardware command with acknowledgement and the
 * flush request built on it.
 *
 * Callers: the MAC error handlers, the receive recipes, the MAC reset, the
 * WAL and the transmit control (whal_xmit_flush, whal_dmac_flush), each on
 * its own thread.  The hardware-command lock makes each command's
 * acknowledgement unambiguous: no second command starts while one waits.
 * Neither call fails otherwise: a command the MAC does not acknowledge
 * gives 0.
 */
#pragma once

#include <cstdint>

#include "whal/whal_dev.h"

/* Window offsets of the hardware command. */
#define WHAL_WBM_CMD_CODE_REG 0x17A64u /* code << 8 | 6 */
#define WHAL_WBM_CMD_REG 0x1544Cu      /* 0x80000000: command; 0xE01FFFFF: flush */
#define WHAL_WBM_CMD_ACK_REG 0x15450u  /* non-zero: acknowledged */
#define WHAL_WBM_CMD_GO 0x80000000u
#define WHAL_WBM_FLUSH_GO 0xE01FFFFFu
#define WHAL_WBM_CMD_POLLS 5u
#define WHAL_WBM_CMD_POLL_US 20u
#define WHAL_WBM_FLUSH_POLL_US 10u

/* Issues command code and waits (five polls of 20 microseconds) for its
 * acknowledgement: the value read, or 0 when none came. */
uint32_t whal_wbm_ctrl_write(const whal_dev *dev, uint32_t code);
/* Issues code as a flush request and polls every 10 microseconds while
 * *tries is non-zero, counting it down: 1 as soon as it is acknowledged,
 * 0 on time-out (the flush-failure statistic counts it). */
uint32_t whal_mac_flush_req(const whal_dev *dev, uint32_t code, uint32_t *tries);
/* Initialises the hardware-command lock (WHAL attach). */
void whal_wbm_locks_init(void);
