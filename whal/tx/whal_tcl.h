/*
 * TCL: the block that classifies transmit requests against the address
 * search table and hands them to TQM.  The firmware reaches it through a
 * command ring (ring 0) with its status ring (ring 1), a second status ring
 * (ring 2), the transmit path's ring 18, a few control registers and the
 * address-search configuration.
 *
 * Callers: the WHAL attach (management state, rings 1 and 2 through the
 * UMAC ring set-up), the WAL soc attach (search configuration), the WAL
 * address-search code (commands), the transmit path (ring enable, force
 * on) and the UMAC recovery (idle check), each on its own thread; the TCL
 * control mutex orders the enable and force-on switches, the TCL command
 * mutex whole command exchanges.
 *
 * Register values read back from TCL are hardware input: every wait on
 * them is bounded and a wait that runs out is an error status with an
 * error-path trace, never a hang.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"
#include "whal/whal_sring.h"

/* Absolute TCL registers. */
#define WHAL_TCL_CTRL TCL_CTRL
/* Control bit 9: pulsed when the TCL's hold answer arrives on the GSE
 * status ring (ring 1), whose word 4 carries the hold command's cookie. */
#define WHAL_TCL_CTRL_GSE_ACK (1u << 9)
#define WHAL_TCL_GSE_HOLD_COOKIE 0x7C15A0D1u
/* The eight classification (LCE) rule registers, one word each. */
#define WHAL_TCL_LCE_RULE0 TCL_LCE_RULE0
#define WHAL_TCL_LCE_RULES 8u
#define WHAL_TCL_DEBUG_REG TCL_DEBUG_REG /* upper half: the last fault's ring */
#define WHAL_TCL_RING_STATUS_A TCL_RING_STATUS_A
#define WHAL_TCL_RING_STATUS_B TCL_RING_STATUS_B
#define WHAL_TCL_RING_STATUS_C TCL_RING_STATUS_C
#define WHAL_TCL_AST_BASE_LO TCL_AST_BASE_LO
#define WHAL_TCL_AST_BASE_HI TCL_AST_BASE_HI
#define WHAL_TCL_AST_COUNT TCL_AST_COUNT
#define WHAL_TCL_AST_CTRL TCL_AST_CTRL
#define WHAL_TCL_SEARCH_CFG0 TCL_SEARCH_CFG0
#define WHAL_TCL_SEARCH_CFG1 TCL_SEARCH_CFG1
#define WHAL_TCL_SEARCH_FLAG TCL_SEARCH_FLAG
#define WHAL_TCL_SUB_STATUS TCL_SUB_STATUS
#define WHAL_TCL_SUB_VALID TCL_SUB_VALID
#define WHAL_TCL_CREDIT TCL_CREDIT
#define WHAL_TCL_CREDIT_STAT_A TCL_CREDIT_STAT_A
#define WHAL_TCL_CREDIT_STAT_B TCL_CREDIT_STAT_B

/* Ring set-up pointer registers and register groups. */
#define WHAL_TCL_HEAD_REG0 TCL_HEAD_REG0
#define WHAL_TCL_HEAD_REG1 TCL_HEAD_REG1
#define WHAL_TCL_TAIL_REG0 TCL_TAIL_REG0
#define WHAL_TCL_TAIL_REG1 TCL_TAIL_REG1
#define WHAL_TCL_DATA_GROUP0 TCL_DATA_GROUP0
#define WHAL_TCL_DATA_GROUP1 TCL_DATA_GROUP1
#define WHAL_TCL_STATUS_GROUP0 TCL_STATUS_GROUP0
#define WHAL_TCL_STATUS_GROUP1 TCL_STATUS_GROUP1

/* Command ring entry, word 4. */
#define WHAL_TCL_CMD_MARK 0x145u
#define WHAL_TCL_FLUSH_MARK 0xA1B2C3D4u

/* Bound of the enable handshake's waits and of the wait for a free
 * command entry. */
#define WHAL_TCL_WAIT_POLLS 1000u

/* Status codes. */
#define WHAL_TCL_OK 0u
#define WHAL_TCL_SKIPPED 1u /* TCL forced on: the command was counted, not sent */
#define WHAL_TCL_RING_FULL 2u
#define WHAL_TCL_TIMEOUT 3u

struct whal_tcl_stats {
    uint32_t timeouts;        /* commands whose status did not arrive */
    uint32_t skipped;         /* commands not sent while TCL was forced on */
    uint32_t ring_full;       /* commands refused: no free entry within the bound */
    uint32_t enable_timeouts; /* enable handshakes that ran out */
    uint64_t force_on_time;   /* start of the forced-on period, then its length (us) */
};

struct whal_tcl_mgmt {
    kora_mutex_t ctrl_lock;
    kora_mutex_t cmd_lock;
    uint32_t forced;
    uint32_t cmd_timeout_us;
    whal_tcl_stats stats;
    uint32_t tcl_srng_enable_bit_mask;
    uint32_t last_status;  /* address of the last command's status entry, 0 when none */
    uint64_t last_cmd_us;  /* duration of the last command exchange */
    uint32_t dbg_override; /* non-zero: the two values below replace the command word's */
    uint32_t dbg_bit14;
    uint32_t dbg_type;
    uint8_t seq;
    void *search_buf; /* 8704 bytes kept by the search configuration */
    uint32_t hold;    /* 1 while the output to the firmware is held */
    uint64_t hold_start_us; /* when the present hold began */
    uint64_t hold_time_us;  /* time of the holds that ended */
};

/* What the WAL passes to whal_tcl_search_config. */
struct whal_tcl_search_params {
    void *table;
    uint16_t count;
    uint8_t ctrl0;
    uint8_t ctrl1;
    uint8_t en[4];
    uint32_t cfg0;
    uint32_t cfg1;
    uint8_t flag;
};

void whal_tcl_ring_setup(whal_sring *ring, uint32_t sel);
void whal_tcl_status_ring_setup(whal_sring *ring, uint32_t sel);
void whal_tcl_mgmt_init(void);
/* The management state; null before the WHAL attach and after its detach. */
whal_tcl_mgmt *whal_tcl_mgmt_get(void);
/* Drops the management state (detach); the arena keeps the memory. */
void whal_tcl_mgmt_forget(void);
void whal_tcl_search_config(whal_tcl_search_params params);
/* Switches the TCL rings on (1) or off (0) for reason 0.  On: WHAL_TCL_OK,
 * or WHAL_TCL_TIMEOUT when TCL does not answer the handshake within its
 * bound (reason 0 is then not recorded and the force requests are
 * released).  Off: WHAL_TCL_OK. */
uint32_t whal_tcl_srng_enable(uint32_t enable);
void whal_tcl_force_on(uint32_t on);
/* Holds (1) or resumes (0) the TCL's output to the firmware's ring 2 by
 * control bits 3-5, under the control mutex; keeps the state and adds up
 * the time it was on.  A repeated request changes nothing. */
void whal_tcl_hold(uint32_t on);
void whal_tcl_set_all_force_bits(uint32_t on);
void whal_tcl_search_pulse(void);
uint32_t whal_tcl_sub_idle(uint32_t n);
uint32_t whal_tcl_is_idle(void);
/* Sends one command for buf (a 64-byte table entry, or null) and waits for
 * its status: WHAL_TCL_OK (status taken, or a flush followed its absence),
 * WHAL_TCL_SKIPPED or WHAL_TCL_RING_FULL. */
uint32_t whal_tcl_send_cmd(const void *buf, uint32_t kind);
uint32_t whal_tcl_send_and_wait(uint32_t type, uint32_t param, uint64_t addr);
uint32_t whal_tcl_send_one_cmd(uint32_t type, uint32_t param, uint32_t marker, uint64_t addr);
