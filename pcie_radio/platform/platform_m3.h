/*
 * The M3 co-processors of the PCIe-radio image (source platform_m3): the
 * program description the image carries, its load at platform start, the
 * M3 start, the per-MAC copy DMA, and the restart work of the platform
 * thread's signal bits 5 (the M3 is ready again after a restart), 14 (a
 * restart starts) and 15 (it is done).
 *
 * Everything runs on the platform thread; the load state's lock
 * serialises the restart work with the load.
 */
#pragma once

#include <cstdint>

/* A segment record in the ELF program-header layout. */
struct plat_m3_seg {
    uint32_t type;
    uint32_t offset;
    uint32_t vaddr;
    uint32_t paddr;
    uint32_t filesz;
    uint32_t memsz;
    uint32_t flags;
    uint32_t align;
};
static_assert(sizeof(plat_m3_seg) == 32, "program-header layout");

#define PLAT_M3_CHUNK_BYTES 65532u
#define PLAT_M3_SEG_MAX 262144u
#define PLAT_M3_MAX_CHUNKS 16u
#define PLAT_M3_DDR_DEST_OFFSET 0x100000u
#define PLAT_M3_DDR_ATTR 16u
#define PLAT_M3_TARGET_DDR 3u
#define PLAT_M3_TARGET_NONE 4u
#define PLAT_M3_CE_ID 8u

struct plat_m3_chunk {
    uint64_t src;
    uint32_t dst_off;
    uint32_t len;
    uint32_t flags;
};

struct plat_m3_state_t {
    uint64_t ddr_addr;
    uint32_t ddr_size;
    uint32_t ddr_load;
    const plat_m3_seg *table;
    uint32_t count;
    plat_m3_chunk ddr_chunks[PLAT_M3_MAX_CHUNKS];
    uint32_t ddr_count;
    plat_m3_chunk mem_chunks[PLAT_M3_MAX_CHUNKS];
    uint32_t mem_count;
    uint32_t mem_next; /* M3-memory offset of the next chunk */
    uint32_t host_program;
    uint32_t restart_mask;
    uint32_t loaded;
    uint32_t progress;
    uint8_t restart_target; /* the restart record's target byte */
};
extern plat_m3_state_t plat_m3_state;

/* Load options: the M3-memory load word and the MAC mask (bit n: MAC n). */
extern uint32_t plat_m3_mem_load;
extern uint32_t plat_m3_mac_mask;
/* 2: the host provides the program (plat_ctx.m3_paddr, m3_size). */
extern uint8_t plat_m3_mode;
/* Physical address of each MAC's dump buffer (0: none). */
extern uint64_t plat_m3_dump_pa[3];

void plat_m3_load(void);
void plat_m3_start(uint32_t mac);
/* One descriptor of at most 4095 units of 8 bytes; 0, or -1 when the
 * copy does not end within the poll bound. */
int plat_m3_dma_copy(uint32_t mac, uint64_t dst, uint64_t src, uint32_t units);
/* bytes (rounded up to 8) in descriptors of at most 4095 units. */
int plat_m3_dma_bytes(uint32_t mac, uint64_t dst, uint64_t src, uint32_t bytes);
/* Bit 0: in the M3 memory table; bit 1: in the M3 DDR table. */
uint32_t plat_m3_segment_kind(const plat_m3_seg *seg);
uint32_t plat_m3_image_check(void);
/* Copies the load table's segments; 0, or -1 (bad MAC mask, failed copy). */
int plat_m3_segments_copy(void);
int plat_m3_reload(uint32_t ddr_flag, uint32_t mac_bits);
void plat_m3_restart_reload(void);
/* 0x11 -> MAC 0, '1' -> 1, '5' -> 2; -1 for another type (no M3 start). */
int plat_m3_radio_start(uint8_t radio_type);
uint32_t plat_m3_ssr_start(void *arg);
uint32_t plat_m3_ssr_done(void *arg);
/* Calls of each since start: reload, start, done. */
uint32_t plat_m3_calls(uint32_t which);
/* The load state and options back to their start (tests). */
void plat_m3_reset(void);
