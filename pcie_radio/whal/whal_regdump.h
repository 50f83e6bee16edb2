/*
 * The register-dump programs of the PCIe-radio image's MAC layer: lists of
 * read and write commands for the chip's register-dump engine, one per MAC
 * or UMAC block, built once at start-up into buffers sized for them and
 * executed when a crash dump is taken.
 *
 * The appenders never write past a program's command buffer: an append
 * that does not fit writes nothing and returns -1.
 */
#pragma once

#include <cstdint>

/* States of a program the executor skips. */
#define WHAL_REGDUMP_STATE_SKIP_A 20u
#define WHAL_REGDUMP_STATE_SKIP_B 23u

struct whal_regdump_prog {
    uint8_t state;
    uint8_t pad[3];
    uint32_t *cmd;       /* command buffer */
    uint32_t cmd_words;  /* its size in words */
    uint32_t next;       /* next command word */
    uint32_t *dump;      /* dump buffer */
    uint64_t dump_bus;   /* its bus address */
    uint32_t dump_words; /* its size in words */
    uint32_t dump_next;  /* next dump offset in bytes */
    int32_t result;
    uint64_t start, end; /* cycle counts around its last execution */
};

/* A range table row: its id, offset from the program's base, words, and
 * the dump position and bus address the append fills in. */
struct whal_regdump_range {
    uint32_t id;
    uint32_t offset;
    uint32_t words;
    uint32_t dump_pos; /* dump words before it */
    uint32_t bus;      /* its first register's bus address */
    uint32_t spare;
};
static_assert(sizeof(whal_regdump_range) == 24, "range row of 24 bytes");

/* Command words a read of n words takes (2 a command of at most 256). */
uint32_t whal_regdump_read_cmd_words(uint32_t words);
/* Command and dump words of rows' reads. */
uint32_t whal_regdump_ranges_cmd_words(const whal_regdump_range *rows, uint32_t n);
uint32_t whal_regdump_ranges_dump_words(const whal_regdump_range *rows, uint32_t n);

/* The program over the buffers given, empty. */
void whal_regdump_prog_init(whal_regdump_prog *p, uint32_t *cmd, uint32_t cmd_words, uint32_t *dump, uint64_t dump_bus,
                            uint32_t dump_words);
/* Reads of words registers from bus_address into the dump buffer, as
 * commands of at most 256 words; 0 or -1 (nothing appended). */
int whal_regdump_add_read(whal_regdump_prog *p, uint32_t bus_address, uint32_t words);
/* A write of (value AND mask) under mask; a plain write; the end word. */
int whal_regdump_add_masked_write(whal_regdump_prog *p, uint32_t bus_address, uint32_t value, uint32_t mask);
int whal_regdump_add_write(whal_regdump_prog *p, uint32_t bus_address, uint32_t value);
int whal_regdump_add_end(whal_regdump_prog *p);
/* Every row read from bus_base + its offset, its dump position and bus
 * address filled in; 0 or -1 at the first row that does not fit. */
int whal_regdump_add_ranges(whal_regdump_prog *p, uint32_t bus_base, whal_regdump_range *rows, uint32_t n);
/* For each of n index values: a masked write of the index into the select
 * register, then single reads of data0 and (when nonzero) data1. */
int whal_regdump_add_indirect(whal_regdump_prog *p, const uint32_t *values, uint32_t n, uint32_t select,
                              uint32_t select_mask, uint32_t data0, uint32_t data1);
/* Whether the executor runs p (it has commands and is in no skipped
 * state). */
bool whal_regdump_runs(const whal_regdump_prog *p);

/* ---- The image's programs ------------------------------------------------ */

/* The programs, in the order they are built and run. */
enum whal_regdump_id : uint32_t {
    WHAL_REGDUMP_MAC,
    WHAL_REGDUMP_PHY,
    WHAL_REGDUMP_REO,
    WHAL_REGDUMP_TQM,
    WHAL_REGDUMP_WBM,
    WHAL_REGDUMP_TCL,
    WHAL_REGDUMP_COEX,
    WHAL_REGDUMP_TQM_IND,
    WHAL_REGDUMP_REO_IND,
    WHAL_REGDUMP_TCL_IND,
    WHAL_REGDUMP_COEX_IND,
    WHAL_REGDUMP_MEM,
    WHAL_REGDUMP_PROGS
};
#define WHAL_REGDUMP_MAC_ROWS 17u
#define WHAL_REGDUMP_PHY_ROWS 19u

/* The programs' records and the running totals of their command and dump
 * words. */
struct whal_regdump_ctx {
    whal_regdump_prog prog[WHAL_REGDUMP_PROGS];
    uint32_t cmd_total;
    uint32_t dump_total;
};
whal_regdump_ctx *whal_regdump_ctx_get(void);

/* Builds every program once, each into a command buffer one word larger
 * than its commands and a dump buffer of its words, both from arena 3; a
 * program whose buffers cannot be had stays empty (never run).  Hands the
 * programs to the executor with the platform's register command engine.
 * A second call keeps the first build.  Returns the programs built. */
uint32_t whal_regdump_build_all(void);
/* Forgets the build and restores the static range rows (tests). */
void whal_regdump_forget(void);
/* The PHY program's rows as they stand. */
const whal_regdump_range *whal_regdump_phy_rows(void);
/* Row index (0-18) of the PHY program gets row_id and offset, and its word
 * count lowered to words when smaller; then, when PHY 0's record has a
 * register base, the PHY program is rebuilt at that base within its built
 * buffers.  0, or -1 for an index out of range (nothing changed). */
int whal_regdump_set_phy_range(uint32_t index, uint32_t row_id, uint32_t offset, uint32_t words);
/* The executor's engine: the platform's register command engine run on the
 * program's buffers; 0 done, 1 timed out, 2 an engine error. */
int32_t whal_regdump_rri_engine(const uint32_t *cmd, uint32_t cmd_words, uint32_t *dump, uint32_t dump_words);

/* The MAC layer's allocations: bytes from arena (bits 0-5; the arena
 * allocator's rules), or from arena 3. */
void *whal_allocram(uint32_t arena, uint32_t bytes);
void *whal_allocram_default(uint32_t bytes);
