/*
 * Protection-domain exit handling: the crash dump the platform takes when
 * the domain goes down, and the trace snapshot block it saves the tracer
 * state into.
 *
 * platform_init creates both once, on the platform thread.  From then on the
 * exit handler runs on the first thread that fails (as an assertion hook) or
 * on the error thread (as a type-0 error callback); it freezes the WLAN
 * hardware, copies the radio subsystem's registers and memories into the
 * dump buffers and stamps the 56-byte entries of the dump index, which the
 * host reads after the stop.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"

/* ---- the dump index, as the host reads it ------------------------------------ */

#define PLAT_DUMP_INDEX_ENTRY_SIZE 56u
#define PLAT_DUMP_NAME_SIZE 20u
/* Byte offsets inside one index entry (little-endian). */
#define PLAT_DUMP_IDX_OFF_NAME 0u
#define PLAT_DUMP_IDX_OFF_PADDR 24u
#define PLAT_DUMP_IDX_OFF_SIZE 32u
#define PLAT_DUMP_IDX_OFF_T_START 40u
#define PLAT_DUMP_IDX_OFF_T_END 48u

/* ---- the dump table -------------------------------------------------------------- */

#define PLAT_DUMP_TABLE_ENTRIES 13u
#define PLAT_DUMP_KIND_REG 1u
#define PLAT_DUMP_KIND_TBUS 2u
#define PLAT_DUMP_KIND_MEM 3u
#define PLAT_DUMP_F_ENABLED 0x1u
#define PLAT_DUMP_F_OUTSIDE_ADDR 0x4u
#define PLAT_DUMP_CLASS_EXIT 1u
#define PLAT_DUMP_CLASS_TYPE2 2u
#define PLAT_DUMP_STATE_SKIPPED 0u
#define PLAT_DUMP_STATE_CAPTURED 2u
/* Group of the run-time register regions ("DYN_REG"). */
#define PLAT_DUMP_GROUP_DYN 13u
#define PLAT_DYN_REG_SLOTS 16u
/* The "DYN_REG" buffer is reserved when the exit context is created, so
 * that the dump never allocates: run-time regions beyond it are refused. */
#define PLAT_DYN_REG_RESERVE (64u * 1024u)

/* The radio subsystem's register window: chip offset + this (mod 2^32). */
#define PLAT_WLSX_WINDOW WLSX_BASE_ADDR
/* Interrupt source mask register masked by the exit handler. */
#define PLAT_PD_EXIT_INTR_MASK_REG (PLAT_WLSX_WINDOW + 0xBA00A4u)
#define PLAT_PD_EXIT_INTR_MASK_KEEP 0xF7F7FFFFu

/* Progress codes of the exit handler. */
enum {
    PLAT_PD_EXIT_ENTERED = 1,
    PLAT_PD_EXIT_PHY_DONE = 2,
    PLAT_PD_EXIT_STOP_MARK = 3,
    PLAT_PD_EXIT_TRACE_SAVE = 6,
    PLAT_PD_EXIT_DUMP_RUNNING = 9,
    PLAT_PD_EXIT_DUMP_DONE = 10,
    PLAT_PD_EXIT_FINISHED = 11,
};

/* Register region record. */
struct plat_dump_region {
    uint32_t win_addr;   /* block address in the window (filled at creation) */
    uint32_t chip_addr;  /* block address on the chip */
    uint32_t start;      /* first offset */
    uint32_t end;        /* offset past the last word */
    uint32_t deferred;   /* non-zero: copied only into the dynamic buffer */
    uint32_t dst;        /* where its words went */
    alignas(8) uint64_t t_start;
    alignas(8) uint64_t t_end;
};
static_assert(sizeof(plat_dump_region) == 40, "register region record is 40 bytes");

/* Test-bus selection entry and pre-write record. */
struct plat_tbus_sel {
    uint32_t sel;
    uint32_t val_b;
    uint32_t val_a;
};
struct plat_tbus_prewrite {
    uint32_t reg;
    uint32_t mask;
    uint32_t shift;
    uint32_t value;
};
struct plat_tbus_region {
    plat_tbus_sel *sel;
    uint32_t sel_count;
    uint32_t sel_reg;
    uint32_t reg_a;
    uint32_t reg_b;
    uint32_t sel_mask;
    uint32_t sel_shift;
    const plat_tbus_prewrite *pre;
    uint32_t pre_count;
};

struct plat_dump_entry;
typedef void (*plat_dump_mem_fn)(plat_dump_entry *e);
typedef uint32_t (*plat_dump_access_fn)(uint32_t group);

struct plat_dump_entry {
    uint32_t group;
    char name[PLAT_DUMP_NAME_SIZE];
    uint32_t kind;
    uint32_t flags;
    uint32_t cls;
    void *regions;               /* plat_dump_region[] or plat_tbus_region[] */
    uint32_t region_count;
    plat_dump_access_fn accessible;
    uint32_t inst_mask;
    plat_dump_mem_fn mem_dump;   /* kind 3 */
    uint32_t sub_kind;
    uint32_t mem_size;
    uint32_t mem_src;
    void *mem_dst;
    uint8_t *index_entry;
    void *dyn_buf;
    uint32_t dyn_size;
    alignas(8) uint64_t outside_addr;
    void *dump_buf;
    alignas(8) uint64_t dump_paddr;
    uint32_t dump_size;
    volatile uint32_t state;
    alignas(8) uint64_t t_start;
    alignas(8) uint64_t t_end;
};

/* Exit context: one, from arena 3, zeroed at creation. */
struct plat_pd_exit_ctx {
    uint8_t *index;
    volatile uint32_t in_progress;
    alignas(8) uint64_t exit_start;
    alignas(8) uint64_t exit_end;
    alignas(8) uint64_t cb2_start;
    alignas(8) uint64_t cb2_end;
    volatile uint32_t progress;
    volatile uint32_t cb2_progress;
    uint32_t in_handler;
    uint32_t entry_count;
    uint8_t owner_tid;
    kora_mutex_t park;
    volatile uint32_t cur_addr;
    uint32_t exit_ms;
    /* Index entries in use, and the "DYN_REG" buffer reserved up front. */
    uint32_t index_count;
    void *dyn_reserve;
    uint32_t dyn_reserve_size;
    /* Every progress code written, in order (the last 12). */
    uint8_t progress_hist[12];
    uint32_t progress_hist_n;
};

/* Trace snapshot block (700 bytes from arena 3). */
#define PLAT_TRACE_SNAPSHOT_SIZE 700u
struct plat_trace_snapshot {
    uint32_t etr_dbalo;
    uint32_t etr_rwp;
    uint32_t etr_sts;
    void *buf[3];   /* 32 KB, 64 KB, 32 KB from arena 0 */
    volatile uint32_t state;   /* 1 entered, 3 stopped, bit 2 done */
    uint8_t flag;
    kora_mutex_t lock;
};
#define PLAT_TRACE_STATE_ENTERED 1u
#define PLAT_TRACE_STATE_STOPPED 3u
#define PLAT_TRACE_STATE_DONE 0x4u

/* Creates the exit context and its tables; platform_init, once. */
void plat_pd_exit_ctx_create(void);
/* Allocates the trace snapshot block; platform_init, once. */
void plat_trace_snapshot_create(void);
/* The exit handler: any thread, any time after the creation. */
void plat_pd_exit_err_handler(void);
/* The exit handler's freeze: marks the WLAN device stopping and, once the MACs
 * have no operation pending (checked 10 times, 5 ms apart), takes MAC 0's
 * mutex and register lock.  True when it took them (the caller releases
 * them); false without an attached soc or pdev, or when the MACs never
 * drained. */
bool plat_pd_exit_hw_freeze(void);
/* The type-2 error callback. */
void plat_pd_exit_type2_cb(uint32_t arg);
/* Dumps every table entry of the class. */
void plat_dump_walk(uint32_t cls);
/* Adds a run-time register region to "DYN_REG"; a region that finds no
 * free slot, or no room left in the reserved buffer, is not added. */
void plat_dyn_region_add(uint32_t chip_addr, uint32_t length);
/* 2 readable, 1 not. */
uint32_t plat_dump_group_accessible(uint32_t group);

/* Read access for the crash dump and tests. */
plat_pd_exit_ctx *plat_pd_exit_ctx_get(void);
plat_dump_entry *plat_dump_table_get(void);
plat_trace_snapshot *plat_trace_snapshot_get(void);
