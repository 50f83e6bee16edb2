/*
 * The interrupt layer of the PCIe-radio image (source cmnos_intrinf): the
 * WLAN code names its interrupts by a small cmnos id and receives them as
 * signal bits of the owning WLAN thread.  The radio's interrupts arrive
 * through the interrupt engine "IE", a GSLI controller: the layer
 * registers a GSLI service routine per id, which raises the bound thread
 * signal; level interrupts are re-enabled after their thread's handler.
 *
 * Callers: the platform's host-memory set-up (cmnos_intr_infra_init, once,
 * after it pointed the layer at its interrupt map); the WLAN threads and
 * the MAC layer (attach, enable, trigger, the SRNG MSI query); the thread
 * layer (cmnos_intr_thread_bind at a thread's set-up, cmnos_intr_rearm
 * after each signal handler); GSLI (the service routine, outside the WLAN
 * threads).
 */
#pragma once

#include <cstdint>

#include "core/gsli/gsli.h"
#include "kora/kora.h"

#define CMNOS_INTR_MAP_ENTRIES 58u
/* Ids above this are never registered with GSLI. */
#define CMNOS_INTR_MAX_REG_ID 37u
#define CMNOS_INTR_MAX_ATTACH_ID 0xFFFFFFu
#define CMNOS_INTR_THREADS 10u
#define CMNOS_INTR_THREAD_BITS 64u
#define CMNOS_INTR_NO_ID 0xFFu

/* Configuration byte of a map entry. */
#define CMNOS_INTR_CFG_TRIGGER_MASK 0x07u
#define CMNOS_INTR_CFG_PRIO_PRESENT 0x08u
#define CMNOS_INTR_CFG_PRIO_MASK 0xF0u
/* The GSLI configuration word the layer builds. */
#define CMNOS_GSLI_CFG_CLIENT_ENABLES 0x10u
#define CMNOS_GSLI_CFG_PRIO_PRESENT 0x40u
#define CMNOS_GSLI_CFG_PRIO_SHIFT 6

/* Error word bits. */
enum : uint32_t {
    CMNOS_INTR_ERR_OPEN = 1u << 0,
    CMNOS_INTR_ERR_REGISTER = 1u << 1,
    CMNOS_INTR_ERR_ENABLE = 1u << 2,
    CMNOS_INTR_ERR_TRIGGER = 1u << 3,
    CMNOS_INTR_ERR_REARM = 1u << 6,
    CMNOS_INTR_ERR_MSI_ATTR3 = 1u << 7,
    CMNOS_INTR_ERR_MSI_ATTR2 = 1u << 8,
    CMNOS_INTR_ERR_MSI_ATTR4 = 1u << 9,
};

struct cmnos_intr_map_ent {
    uint16_t gsli;   /* 0: not present */
    uint16_t config; /* the low byte is used */
};
static_assert(sizeof(cmnos_intr_map_ent) == 4, "interrupt map entry");

/* The argument slot GSLI hands back to the service routine. */
struct cmnos_intr_arg_slot {
    uint32_t w[4];
};
static_assert(sizeof(cmnos_intr_arg_slot) == 16, "argument slot of 16 bytes");

struct cmnos_intr_state_t {
    GSLIRecord *gsli;
    alignas(8) uint64_t registered; /* ids 0-37 */
    alignas(8) uint64_t masked;
    uint32_t error;
    int32_t last_code;
    uint32_t last_arg;
    cmnos_intr_arg_slot slot[CMNOS_INTR_MAP_ENTRIES];
    uint32_t stats_id[CMNOS_INTR_MAP_ENTRIES];
    uint32_t arrivals[CMNOS_INTR_MAP_ENTRIES];
};

extern const cmnos_intr_map_ent cmnos_intr_map_tbl[CMNOS_INTR_MAP_ENTRIES];
extern const cmnos_intr_map_ent *cmnos_intr_map;
extern uint32_t cmnos_intr_map_count;
extern cmnos_intr_state_t cmnos_intr_state;

void cmnos_intr_infra_init(void);
void cmnos_intr_infra_init_gsli(void);
/* 0, or -1 for an id at or above the map count (ids above 0xFFFFFF are
 * ignored: 0). */
int cmnos_intr_attach(uint32_t id, void *handler, void *argument);
int cmnos_intr_enable(uint32_t id);
void cmnos_gsli_register_isr(uint32_t id);
void cmnos_gsli_isr_trigger(uint32_t id);
void cmnos_gsli_srng_msi_config(uint32_t id, uint32_t *addr, uint32_t *data);
int cmnos_intr_is_level(uint32_t id);
void cmnos_intr_rearm(uint32_t thread_id, uint32_t signal, uint32_t result);
/* The GSLI trigger type of an id's map entry (3 and 4 are level). */
uint32_t cmnos_intr_gsli_trigger(uint32_t id);

/* The thread layer's binding of id to signal bit of WLAN thread thread_id
 * (its signal object sig); an interrupt that came before is delivered at
 * once.  Ids at or above the map count, threads above 9 and bits above 63
 * are refused (-1). */
int cmnos_intr_thread_bind(uint32_t id, uint32_t thread_id, kora_signal64_t *sig, uint32_t bit);
/* The thread and signal bit id is bound to: false while it has none. */
bool cmnos_intr_binding_get(uint32_t id, uint32_t *thread_id, uint32_t *bit);
/* Keeps handler as id's handler (ids past the map are ignored). */
void cmnos_intr_handler_store(uint32_t id, void *handler);
/* The handler and argument the last attach left for id. */
void *cmnos_intr_handler_get(uint32_t id);
void *cmnos_intr_argument_get(uint32_t id);

/* An interrupt serviced where it arrives: the service routine runs the
 * routine installed for the id, with the id, on GSLI's thread of the
 * interrupt, and raises no thread signal for it.  cmnos_intr_isr_attach
 * installs isr as the id's routine and handler, registers the id's GSLI
 * service routine (once per image) and enables the interrupt; a null isr
 * takes the routine away (the interrupt stays registered).  Any later
 * attach of the id replaces the routine.  Ids 3 to 8 (the shared SRNG
 * MSIs) and ids past the table are refused (-1); the result of the enable
 * otherwise. */
typedef void (*cmnos_intr_isr_fn)(uint32_t source);
int cmnos_intr_isr_attach(uint32_t id, cmnos_intr_isr_fn isr);

/* The GSLI service routine (argument: the id's argument slot). */
void cmnos_intr_gsli_isr(uint32_t arg, uint32_t intr);

/* The interrupt routes the WLAN layer sets at WLAN start: per id
 * (thread id << 16) | signal bit, 0xFF in the low byte meaning not routed
 * (all 0xFFFFFFFF until WLAN start fills them). */
extern uint32_t cmnos_intr_route_tbl[CMNOS_INTR_MAP_ENTRIES];
#define CMNOS_INTR_ROUTE_NONE 0xFFFFFFFFu
void cmnos_intr_routes_clear(void);
/* The interrupt layer's counted start object (WLAN start adds it with
 * count 2 once the routes are set). */
struct cmnos_counted_start;
extern cmnos_counted_start cmnos_intr_start_obj;
/* Binds handler (with argument) to id through its route: the handler is
 * kept and, when the route's thread exists, the id is bound to its signal
 * bit.  0, or -1 (nothing kept) for an id past the table or not routed. */
int cmnos_intr_handler_set(uint32_t id, void *handler, void *argument);
