/*
 * Interrupt attachment of the WLAN code: the static configuration table of
 * the 76 cmnos interrupt ids, their registration with the interrupt
 * controller (common or private service threads), the arrival statistics,
 * the hand-over to the WLAN threads and the interrupt multiplexer.
 *
 * Callers: the platform init (cmnos_intr_module_init, once, before the WLAN
 * threads run); the MAC abstraction and the WAL (cmnos_intr_attach,
 * cmnos_intr_enable, cmnos_intr_done, cmnos_intmux_dsr_attach); the thread
 * loop (cmnos_intr_trigger_get, cmnos_intr_cfg_get, after each handler); the
 * controller's service threads (cmnos_intr_isr_entry, per arrival).
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "core/dal/dal_device.h"
#include "kora/kora.h"

struct cmnos_intr_cfg {
    uint16_t line;     /* the controller's interrupt number, 0 = row unused */
    uint16_t flags;    /* see CMNOS_INTR_CFG_* */
    uint32_t attach_hook;  /* void (*)(uint32_t id) called after registration, 0 none */
    uint32_t route;    /* 0xFFFFFFFF: none; else bits 5-12 group, bits 0-4 bit */
};
static_assert(sizeof(cmnos_intr_cfg) == 12, "configuration row is 12 bytes");

#define CMNOS_INTR_ROWS 76u
#define CMNOS_INTR_CFG_TRIGGER_MASK 0x0007u
#define CMNOS_INTR_CFG_PRIVATE_IST 0x0008u
#define CMNOS_INTR_CFG_STACK_MASK 0x00F0u     /* private IST stack in KiB, kept as flags & 0xF0 */
#define CMNOS_INTR_CFG_IST_SHIFT 8u           /* bits 8-13: IST index, written at registration */
#define CMNOS_INTR_CFG_IST_MASK 0x3F00u
#define CMNOS_INTR_CFG_EXTRA 0x4000u          /* moved to the controller's bit 16 */

#define CMNOS_INTR_ROUTE_NONE 0xFFFFFFFFu
#define CMNOS_INTR_ROUTE_GROUPS 8u
/* Routing registers: 0xBA0080 + 4 x group in the WLSX window (0xE5000000). */
#define CMNOS_INTR_WLSX_BASE WLSX_BASE_ADDR
#define CMNOS_INTR_ROUTE_REG_OFFSET 0x00BA0080u
#define CMNOS_INTR_ROUTE_REG(group) (CMNOS_INTR_WLSX_BASE + CMNOS_INTR_ROUTE_REG_OFFSET + 4u * (group))

/* Ids above this are multiplexer pins: (group << 16) | (parent << 8) | input. */
#define CMNOS_INTR_PIN_MIN 0x01000000u
#define CMNOS_INTR_MAX_ID 0x00FFFFFFu
#define CMNOS_INTMUX_PIN(group, parent, input) \
    ((uint32_t)CMNOS_INTR_PIN_MIN | ((uint32_t)(group) << 16) | ((uint32_t)(parent) << 8) | (uint32_t)(input))
#define CMNOS_INTMUX_INPUTS 64u

/* The id of the MAC's main interrupt, stored for the WAL at module init. */
#define CMNOS_INTR_MAC_MAIN_ID 9u
/* The cmnos id of the MAC's main interrupt, which the interrupt
 * attachment's module init stores before the WAL starts. */
extern volatile uint32_t wal_intr_mac_main_id;

/* Interval counters: arrivals of one id less than 20 us apart, 20-50,
 * 50-100, 100 us or more. */
#define CMNOS_INTR_INTERVALS 4u
#define CMNOS_INTR_HIST_LEN 100u
/* Log module and level of this module's messages. */
#define CMNOS_INTR_LOG_MODULE 45u
#define CMNOS_INTR_LOG_LEVEL 5u

/* Trigger code handed to the controller as part of its flags. */
#define CMNOS_INTR_CTRL_LEVEL_FLAGS 0x03010000u   /* triggers 2 and 3 */
#define CMNOS_INTR_CTRL_EXTRA_FLAG 0x00010000u    /* the row's bit 14 */
#define CMNOS_INTR_CTRL_PRIVATE_FLAGS 0x07000000u /* priority code 7: Kora priority 1 */

struct cmnos_intr_stats {
    uint32_t id;
    uint32_t arrivals;
    uint32_t intervals[CMNOS_INTR_INTERVALS];
    alignas(8) uint64_t last_tick;
};

struct cmnos_intr_hist_ent {
    uint32_t id;
    uint32_t tick_lo;
};

struct cmnos_intr_glob_stats {
    uint32_t total;
    cmnos_intr_hist_ent hist[CMNOS_INTR_HIST_LEN];
    uint32_t hist_idx;
    kora_mutex_t lock;
};

/* The context handed to the controller; the id is its index in the array. */
struct cmnos_intr_ctx {
    uint32_t reserved;
};

typedef void (*cmnos_intmux_handler_t)(void *arg);

struct cmnos_intmux_rec {
    kora_mutex_t lock;
    alignas(8) uint64_t enabled;
    void *arg[CMNOS_INTMUX_INPUTS];
    cmnos_intmux_handler_t handler[CMNOS_INTMUX_INPUTS];
};

/* ---- configuration ------------------------------------------------------- */

/* The row of id, or null for an id outside the table. */
const cmnos_intr_cfg *cmnos_intr_cfg_get(uint32_t id);
/* Moves on whenever what decides a served bit's acknowledgement changes:
 * the table's installation, a row's line, an interrupt's binding to a
 * thread's bit.  The thread loop keeps what it derived until it moves. */
extern uint32_t cmnos_intr_ack_gen;
/* Rewrites the line of a row (the platform thread re-writes rows 9, 11, 13
 * and 15 at its start); ids outside the table are ignored. */
void cmnos_intr_line_set(uint32_t id, uint16_t line);
/* Trigger of id: code + 1 for codes 1-3, else 5; *private_ist gets flags
 * bit 3, *stack_flags flags & 0xF0 (either may be null). */
uint32_t cmnos_intr_trigger_get(uint32_t id, uint32_t *private_ist, uint32_t *stack_flags);

/* ---- start-up ---------------------------------------------------------------- */

void cmnos_intr_module_init(void);
void cmnos_intr_attach_all(void);
void cmnos_intr_attach_set1(uint32_t id, void *handler);
void cmnos_intr_attach_set2(uint32_t id, void *handler);
void cmnos_intr_attach_set3(uint32_t id, void *handler);
/* Locks, statistics, the controller handle (attached unless present), the
 * contexts, the IST handle array and the multiplexer lock.  A failed
 * controller attach stops the image. */
void cmnos_intr_init(void);
/* Destroys the enable lock (platform_deinit); the next cmnos_intr_init
 * initialises it again. */
void cmnos_intr_enable_lock_destroy(void);

/* ---- attach, enable, done ------------------------------------------------------ */

/* Binds handler to id and registers the id with the controller.  Pins are
 * ignored (0); ids from 76 to 0xFFFFFF give -1 with a warning. */
int cmnos_intr_attach(uint32_t id, void *handler);
/* 0 registered or nothing to register (line 0), -1 id outside the table or
 * the controller refused. */
int cmnos_intr_register(uint32_t id);
/* Sets the id's bit in the enabled mask (ids 64-75 set nothing); pins go to
 * the multiplexer; the controller is not touched.  -1 for ids 76..0xFFFFFF. */
int cmnos_intr_enable(uint32_t id);
/* InterruptDone through the id's IST handle, or the common one. */
int cmnos_intr_done(uint32_t id);

/* ---- service side ---------------------------------------------------------------- */

/* The ISR given to the controller: context -> id, cmnos_intr_isr, 0. */
void *cmnos_intr_isr_entry(void *ctx);
/* Counts the arrival, then hands it to the WLAN thread dispatch. */
void cmnos_intr_isr(uint32_t id);
/* Ticks of the 20, 50 and 100 us interval thresholds (the time base's
 * module init sets them; cmnos_intr_init fills any still 0). */
void cmnos_intr_thresholds_set(uint64_t t20, uint64_t t50, uint64_t t100);

/* ---- multiplexer -------------------------------------------------------------- */

int cmnos_intmux_dsr_attach(uint32_t pin, cmnos_intmux_handler_t handler, void *arg);
int cmnos_intmux_enable(uint32_t pin);
/* A signal-row handler for a parent id whose argument is the multiplexer
 * record: runs the handler of every enabled input, lowest input first. */
uint32_t cmnos_intmux_dsr(void *mux);

/* ---- inspection (diagnostics and tests) ------------------------------------------ */

const cmnos_intr_stats *cmnos_intr_stats_get(uint32_t id);
const cmnos_intr_glob_stats *cmnos_intr_glob_stats_get(void);
uint64_t cmnos_intr_enabled_mask_get(void);
cmnos_intmux_rec *cmnos_intmux_get(void);
DalDeviceHandle *cmnos_intr_ctrl_handle_get(void);
/* The handle of private IST n (1..), or null. */
DalDeviceHandle *cmnos_intr_ist_handle_get(uint32_t n);
/* The system-timer handle the module init took for the time base. */
DalDeviceHandle *cmnos_intr_time_dev_get(void);

/* How a controller handle is attached (device id, version, out handle):
 * DAL_DeviceAttachEx by default.  A test replaces it to serve the module
 * with an interface table of its own; null restores the default.  Also
 * forgets every handle, context and statistic, as before the first init. */
typedef DALResult (*cmnos_intr_ctrl_attach_fn_t)(DALDEVICEID dev_id, uint32_t version,
                                                DalDeviceHandle **handle);
void cmnos_intr_ctrl_attach_set(cmnos_intr_ctrl_attach_fn_t fn);
