/*
 * SRNG rings: the descriptor rings between the MAC's data-path blocks (TCL,
 * TQM, WBM, REO, the DMA engines, the hardware scheduler) and the firmware.
 *
 * A ring is N entries of E 32-bit words in memory with one producer
 * (endpoint 0) and one consumer (endpoint 1).  Head and tail are word
 * indices, multiples of E below ring_sz = E x N; the producer never fills
 * the last free entry, so hp == tp means empty.  An endpoint is either a
 * hardware block, programmed through its SRNG register group, or the
 * firmware, which opens an access (start_write / start_read), moves entries
 * and closes it (end_write / end_read).  The remote pointer is read once at
 * the start of an access and the own pointer published once at its end.
 *
 * Ring records are set up once (attach and the per-block ring set-ups) and
 * never freed.  The access operations take no lock: each firmware endpoint
 * belongs to one thread.  Misuse asserts; running out of room or data is a
 * return value.  A remote pointer that is not a valid index of the ring
 * (written by hardware or the host, so not trusted) is read as "no data" or
 * "no room" and counted in bad_ptr_cnt.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/regs.h"

#define SRING_ENDPOINT_HW 0u
#define SRING_ENDPOINT_FW 1u

/* whal_sring.flags */
#define SRING_BASE_DMA_ADDR_VALID 0x1u
#define SRING_HEAD_PTR_DMA_ADDR_VALID 0x2u
#define SRING_TAIL_PTR_DMA_ADDR_VALID 0x4u
#define SRING_ENTRIES_NO_CACHE 0x8u
/* Memory from the placement of the second selector of the ring's type. */
#define SRING_ALLOC_ALT 0x10u

/* whal_sring_read_nocopy flags: bit 1 peeks (the tail stays). */
#define SRING_READ_PEEK 0x2u

/* The SRNG group's registers and fields: chips/int/srng.h. */

/* The DMAC common idle register read with the DMXI message. */
#define WHAL_DMAC_IDLE_CMN DMAC_CMN_IDLE

/* Firmware view of an endpoint. */
struct whal_sring_rw_state {
    uint32_t idle;     /* 1: no access open */
    uint16_t hp_start; /* producer: first entry not yet published */
    uint16_t hp;
    uint16_t tp;
    uint8_t flag;
};

/* Hardware view of an endpoint. */
struct whal_sring_hw_state {
    uintptr_t regs; /* SRNG register group; 0 = none */
    uint16_t saved_hp;
    uint16_t saved_tp;
    uint8_t sw_int_mode;
    uint16_t int_timer;
    uint16_t int_batch;
    uint16_t int_low;
    uint64_t msi_addr;
    uint32_t msi_data;
    uint8_t misc_bits;
    uint8_t fwd_mode;
    uint8_t fwd_data[4];
    uint64_t fwd_addr;
    uint32_t fwd_ctrl;
};

struct whal_sring_ep {
    uint32_t type;
    union {
        whal_sring_rw_state rw_state;
        whal_sring_hw_state hw;
    };
};

struct whal_sring {
    uint8_t ring_id;
    uint8_t ring_class;
    uint8_t mlo_flag;
    uint32_t ring_type;
    uint64_t base;
    uint16_t entry_size;
    uint16_t num_entries;
    uint32_t cfg_a;
    uint32_t cfg_b;
    uint32_t flags;
    uint64_t tail_ptr;
    uint64_t head_ptr;
    whal_sring_ep ep[2];
    uint32_t ring_sz;
    uint32_t hwm;
    /* Remote pointers read out of range or off an entry boundary. */
    uint32_t bad_ptr_cnt;
    /* Alternative pointer-location address word (receive-side set-ups). */
    uint32_t alt_ptr;
    /* Non-zero: the ring's pointers are not forwarded to another chip. */
    uint8_t no_fwd;
    /* Receive-side ring byte (8: REO status ring, 1: IPC consumer). */
    uint8_t rx_byte;
    /* Multi-link IPC bytes: variant (1 or 2), local MAC id, PMAC id or
     * 0xFF, hardware link id, IPC ring number. */
    uint8_t ipc[5];
};

/* ---- set-up ------------------------------------------------------------------------ */

/* The attach's part of a record: ids, geometry (E x N below 65536, E > 0),
 * hwm and cfg words cleared, both endpoints zero. */
void whal_sring_record_init(whal_sring *ring, uint8_t ring_id, uint32_t ring_type, uint16_t entry_size,
                            uint16_t num_entries, uint8_t ring_class);
/* Makes ep a firmware endpoint, idle and rewound. */
void whal_sring_fw_ep_init(whal_sring_ep *ep);
void whal_ring_params_init(whal_sring_ep *ep, uintptr_t regs);
void whal_sring_int_defaults(whal_sring_ep *ep, whal_sring *ring, uint32_t side);
void whal_sring_ensure_rw_state(whal_sring *ring, uint32_t side);
void whal_sring_hw_init(whal_sring *ring, whal_sring_ep *ep, uint32_t side);
void whal_sring_config_hw_intr(whal_sring *ring, uint32_t side);
/* Programs side's interrupt thresholds again from the record; nothing for
 * a firmware endpoint or a hardware one without a register group. */
void whal_sring_intr_cfg_update(whal_sring *ring, uint32_t side);
void whal_sring_fwd_config(whal_sring *ring, uint32_t side);
/* Bus address of a location: a register of the radio's window maps to
 * its place in the window's bus range, memory through the region table. */
uint64_t whal_sring_loc_bus(uint64_t loc, bool is_bus);
/* Bus address of a register of the radio's window. */
uint64_t whal_sring_reg_bus(uint32_t reg);
/* A zeroed pointer word from the WHAL's pool, or 0. */
uintptr_t whal_sring_alloc_hp_tp(void);
struct pool_mgr_pool;
/* The pool whal_sring_alloc_hp_tp takes from (the WHAL attach creates it). */
void whal_sring_hp_tp_pool_set(pool_mgr_pool *pool);

/* ---- firmware producer --------------------------------------------------------------- */

void whal_sring_start_write(whal_sring *ring);
uint32_t whal_sring_space_avail(whal_sring *ring, uint32_t contiguous);
void *whal_sring_write_nocopy(whal_sring *ring, uint32_t len);
uint32_t whal_sring_write(whal_sring *ring, const void *src, uint32_t len);
uint32_t whal_sring_forward_hp(whal_sring *ring, uint32_t len);
void whal_sring_hp_sync(whal_sring *ring);
void whal_sring_end_write(whal_sring *ring);

/* ---- firmware consumer ----------------------------------------------------------------- */

void whal_sring_start_read(whal_sring *ring);
uint32_t whal_sring_data_avail(whal_sring *ring, uint32_t contiguous);
void *whal_sring_read_nocopy(whal_sring *ring, uint32_t len, uint32_t flags);
void whal_sring_end_read(whal_sring *ring, uint32_t unread);
/* Within an open read access, takes bytes of entries and returns bytes,
 * or takes nothing and returns 0 when fewer are waiting. */
uint32_t whal_sring_reap_begin(whal_sring *ring, uint32_t bytes);
void whal_sring_update_ptr_dst(whal_sring *ring);

/* ---- either side ------------------------------------------------------------------------ */

void whal_sring_get_hp_tp(whal_sring *ring, uint32_t side, uint32_t *hp, uint32_t *tp);
uint32_t whal_sring_is_empty(whal_sring *ring, uint32_t side);

/* ---- index arithmetic (words) -------------------------------------------------------------- */

void whal_sring_advance_hp(whal_sring *ring, uint32_t words);
void whal_sring_advance_tp(whal_sring *ring, uint32_t words);
void whal_sring_retreat_tp(whal_sring *ring, uint32_t words);

/* ---- control of hardware endpoints ---------------------------------------------------------- */

void whal_sring_dmxi_error_dump(uintptr_t regs, uint32_t enable);
void whal_sring_hw_disable(uintptr_t regs);
void whal_sring_hw_enable(uintptr_t regs);
void whal_sring_ep_stop(whal_sring *ring, uint32_t side);
void whal_sring_ep_start(whal_sring *ring, uint32_t side);
void whal_sring_set_enable(whal_sring *ring, uint32_t side, uint32_t enable, uint32_t variant);
void whal_sring_quiesce(whal_sring *ring, uint32_t side, uint32_t variant);
void whal_sring_wait_idle(whal_sring *ring, uint32_t side, uint32_t variant);
uint32_t whal_sring_is_idle(whal_sring *ring, uint32_t misc, uint32_t variant);
void whal_sring_reset_ptrs(whal_sring *ring, whal_sring_ep *ep);
void whal_sring_src_hw_enable(whal_sring *ring, uint32_t enable);
void whal_sring_msi_enable(whal_sring *ring, uint32_t enable);
void whal_sring_hw_snapshot(whal_sring *ring);
void whal_sring_hw_restore(whal_sring *ring);

/* The pointer pair at a ring's pointer location, as the ring information
 * statistics report it: for the consumer end the two words at the
 * head-pointer location, for the producer end the word before and the
 * word at the tail-pointer location.  False (both words untouched) when
 * the location is unset or lies in no memory region. */
bool whal_sring_ptr_pair(const whal_sring *ring, uint32_t hw_is_consumer, uint32_t *first, uint32_t *second);

/* ---- the ring tables (filled once by whal_attach) ---------------------------------------------- */

/* Slots of the ring table and of the second ring table, indexed by ring
 * number; the upper slots hold multi-link and partner records (38 to 41
 * from TQM's shared rings, 42 and 43 from WBM's). */
#define WHAL_RING_TABLE_SLOTS 44u
#define WHAL_RING_TABLE_MAIN 34u
#define WHAL_RING_TABLE_MLO_FIRST 34u
#define WHAL_RING_TABLE_MLO 4u
#define WHAL_RING2_TABLE_SLOTS 7u
#define WHAL_RING2_TABLE_MAIN 3u
#define WHAL_RING2_TABLE_MLO 2u

/* Allocates both tables' records (the multi-link ones only in multi-link
 * mode 3), then gives the listed records their default geometry. */
void whal_ring_tables_alloc(void);
void whal_ring_records_init(void);
void whal_ring2_record_init(uint32_t n, uint16_t entry_size, uint16_t num_entries, uint32_t ring_type);
void whal_ring2_record_init8(uint32_t n, uint16_t num_entries, uint32_t ring_type);
void *whal_ring_allocram(uint32_t arena, uint32_t bytes);
/* The record in slot ring_no, or null (out of range, or an empty slot). */
whal_sring *whal_ring_table_get(uint32_t ring_no);
whal_sring *whal_ring2_table_get(uint32_t ring_no);
/* Stores a partner record in a slot (multi-link ring set-ups); out of range
 * does nothing. */
void whal_ring_table_set(uint32_t ring_no, whal_sring *ring);
void whal_ring2_table_set(uint32_t ring_no, whal_sring *ring);
/* Drops every slot (detach); the arena keeps the memory. */
void whal_ring_tables_forget(void);

/* Gives the ring its memory by its type (selector, slack and alignment);
 * a type-11 ring gets a bus address in base and flag bit 0. */
void whal_umac_ring_mem_alloc(whal_sring *ring);
/* The UMAC ring set-up (once, from the WAL soc attach): memory and block
 * set-up of every UMAC ring in a fixed order; ring 24 only when count is
 * at most 2.  It runs once per WHAL attach and does nothing before it. */
void whal_umac_ring_setup(uint32_t count);

/* ---- rings by number (single-entry work on a ring-table ring) ------------------------------------ */

/* A ring number out of range, an empty slot or a ring without memory gives
 * 0 / does nothing. */
void *whal_tcl_ring_alloc_entry(uint32_t ring_no);
void whal_tcl_ring_access_end(uint32_t ring_no);
void *whal_tcl_ring_take_entry(uint32_t ring_no);
void whal_tcl_ring_reap_done(uint32_t ring_no, uint32_t consumed);

/* Free bytes of the ring for its producer (one entry kept empty), read
 * from both published pointers; 0 for a ring that cannot carry entries. */
uint32_t whal_sring_free_space(uint32_t ring_no);
/* Words the ring holds for its consumer (mode 0); 0 for any other mode or
 * a ring that cannot carry entries. */
uint32_t whal_sring_num_entries(uint32_t ring_no, uint32_t mode);
/* The next unread entry of a ring the firmware consumes, with the access
 * left open; null when there is none (the access is then closed). */
void *whal_sring_reap_next(uint32_t ring_no);
/* Closes the access that whal_sring_reap_next opened: consume 0 gives the
 * last entry back, so that the next reap returns it again.  Without an
 * open access it does nothing. */
void whal_sring_access_end(uint32_t ring_no, uint32_t consume);
/* Bit 8 of the interrupt control of the ring's hardware end. */
#define WHAL_SRING_IRQ_ENABLE 0x100u
/* Sets (on) or clears the interrupt enable of the ring's hardware end. */
void whal_sring_irq_enable(whal_sring *ring, uint32_t on);
