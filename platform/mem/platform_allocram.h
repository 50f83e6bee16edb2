/*
 * The memory-region table: where each memory area that the image shares
 * with hardware or the host lies in the image's address space and on the
 * bus, and the translations between the two.
 *
 * Every layer that hands a buffer to a DMA engine or to the host asks
 * platform_virt_to_phys for its bus address; every layer that receives a
 * bus address asks platform_phys_to_virt.  The platform thread fills the
 * rows: its fixed windows at its start, the host-given areas when the host
 * answers the memory request (platform_host_mem_segments_set, called by the
 * firmware service's memory-segment handler), the multi-link rows when the
 * multi-link configuration is applied.  Every row and window written
 * through the setters here is also announced to the runtime's bus map
 * (kora_bus_map_set): the hardware model resolves the bus addresses of
 * DMA through that map, never through this table.
 *
 * Locking: rows are written on the platform thread before the layers that
 * translate start; translations read without a lock.  Rows are never
 * removed.
 */
#pragma once

#include <cstdint>

#define MEM_REGION_TBL_ROWS 17
#define PLAT_MLO_WINDOWS 2
/* Translation of a bus address that lies in no region. */
#define PLAT_PHYS_TO_VIRT_NONE 0xDEADC0D1u

/* Region slots. */
enum {
    MEM_REGION_HRAM = 0,
    MEM_REGION_HCRAM = 1,
    MEM_REGION_BDF = 3,
    MEM_REGION_CALDB = 4,
    MEM_REGION_CMEM = 5,
    MEM_REGION_HWIO_ALIAS = 6,
    MEM_REGION_BDF_HOST = 7,
    MEM_REGION_SLOT8 = 8,
    MEM_REGION_HWIO = 9,
    MEM_REGION_PHY_HW = 10,
    MEM_REGION_M3_DUMP = 11,
    MEM_REGION_EDPD = 12,
    MEM_REGION_MLO_SHMEM = 13,
    MEM_REGION_MLO_H_SHMEM = 14,
    MEM_REGION_MLO_HC_SHMEM = 15,
    /* An attached radio's TRAM, at its run-time base (no row otherwise). */
    MEM_REGION_TRAM = 16,
};

/* Row flags. */
#define MEM_REGION_F_HRAM 0x01u
#define MEM_REGION_F_HCRAM 0x02u
#define MEM_REGION_F_NO_BULK_MAP 0x08u

struct mem_region {
    uint32_t vaddr;
    uint64_t paddr;
    uint32_t size;
    uint8_t flags;
    /* The RTOS mapping's attribute words: cache attribute, permission,
     * page size. */
    uint32_t cache_attr;
    uint32_t perm;
    uint32_t page_size;
    const char *name;
};
extern mem_region mem_region_tbl[MEM_REGION_TBL_ROWS];

/* A multi-link shared-memory window; filled by the multi-link
 * configuration, searched before the table. */
struct plat_mlo_window {
    uint64_t paddr;
    uint32_t vaddr;
    uint32_t size;
};
extern plat_mlo_window plat_mlo_windows[PLAT_MLO_WINDOWS];

/* ---- translations (any thread) ---------------------------------------------- */

/* Bus address of a virtual address; an address in no region stops the
 * image ("Assertion FALSE failed"). */
uint64_t platform_virt_to_phys(uint32_t vaddr);
/* The same without the stop: false when no region holds vaddr. */
bool platform_virt_to_phys_ok(uint32_t vaddr, uint64_t *paddr);
/* Virtual address of a bus address, or PLAT_PHYS_TO_VIRT_NONE. */
uint32_t platform_phys_to_virt(uint64_t paddr);
/* A number that changes whenever a window or a row changes: a
 * translation kept from an earlier call still holds while it is the
 * same. */
uint32_t platform_mem_map_gen(void);
/* The multi-link window search alone: virtual address or 0. */
uint32_t platform_region_lookup(uint64_t paddr);
/* Sets window idx (0 or 1; others are ignored) and announces it. */
void platform_mlo_window_set(uint32_t idx, uint64_t paddr, uint32_t vaddr, uint32_t size);
/* Writes row slot whole and announces its bus range (a slot past the table
 * is ignored).  A row the runtime cannot map (one that runs past the
 * image's address space) is the image's mistake and stops it. */
void platform_mem_region_row_set(uint32_t slot, const mem_region &row);

/* ---- per-mode sizes (platform thread) ------------------------------------------ */

#define PLAT_HOST_MEM_MODES 8
/* Writes the per-mode size tables, unless this protection domain runs as
 * process 2, which keeps the built-in ones.  The platform thread's start. */
void platform_mem_region_sizes_init(void);
/* Sets up the WLAN allocator's arenas from the image's own memory (once;
 * the platform thread's start, before the first WLAN allocation). */
void platform_arenas_setup(void);
/* Host memory mode (0..7, from the host capability); the firmware service
 * stores it. */
void platform_host_mem_mode_set(uint8_t mode);
uint8_t platform_host_mem_mode_get(void);
/* The firmware INI configuration's counts; a count not found is ignored. */
void platform_mem_ini_counts_set(bool vap_found, uint8_t num_vap, bool clients_found, uint16_t num_clients);
/* Sizes of the per-mode areas for a mode (0 for a mode above 7). */
uint32_t platform_mem_size_a(uint8_t mode);
uint32_t platform_mem_size_b(uint8_t mode);
uint32_t platform_mem_size_h(uint8_t mode);
/* size_A + size_B + H: what the type-1 segment must hold. */
uint32_t platform_mem_mode_total_size(uint8_t mode);
/* Base address of a mode's area (from the type-1 segment), 0 until given. */
uint64_t platform_mem_mode_base(uint8_t mode);

/* ---- region rows (platform thread) ---------------------------------------------- */

/* Fills a slot (fixed slots ignore the arguments) and maps it when its row
 * says so; slots 2 and above 15 log a diag message and change nothing. */
void platform_mem_region_set(uint32_t slot, uint64_t paddr, uint32_t size);
/* Maps every row with flags bit 3 clear. */
void platform_mem_regions_map(void);
/* The region set-up after the host's segments: fixed and host-given rows,
 * the bulk mapping, then the interrupt and timer modules. */
void platform_mem_regions_setup(uint64_t cal_addr, uint32_t cal_size, uint64_t bdf_addr, uint32_t bdf_size);
/* The modules started at the end of the set-up, in order. */
extern void (*platform_mem_regions_setup_done[2])(void);

/* The RTOS mapping of a physical range into the image ("WLAN_SRAM",
 * permission 3): 0 with *vaddr set, or -1. */
int platform_mem_rtos_map(uint64_t paddr, uint32_t size, uint32_t attr, uint32_t *vaddr);

/* ---- host memory segments (platform thread) ------------------------------------- */

#define PLAT_HOST_MEM_SEG_MAX 52
enum {
    PLAT_MEM_SEG_MODE = 1,
    PLAT_MEM_SEG_BDF = 2,
    PLAT_MEM_SEG_M3 = 3,
    PLAT_MEM_SEG_CALDB = 4,
    PLAT_MEM_SEG_MLO = 8,
    PLAT_MEM_SEG_AFC = 10,
};

struct plat_host_mem_seg {
    uint64_t addr;
    uint32_t size;
    uint32_t type;
    uint8_t restore;
};

/* Takes the host's segments: 0, or -1 when the request is refused (the
 * service answers error 48).  A refused request changes nothing. */
int platform_host_mem_segments_set(const plat_host_mem_seg *segs, uint32_t count);
/* 0x300000 in host memory mode 1, else 0x400000. */
uint32_t platform_get_max_caldb_size(void);
/* The image's address of [paddr, paddr + len) when the whole range is host
 * memory the image reaches (bus address = virtual address), else
 * PLAT_PHYS_TO_VIRT_NONE.  The range is the host's input: never a stop. */
uint32_t platform_host_mem_to_virt(uint64_t paddr, uint32_t len);

/* What the host's segments left for other layers. */
struct plat_host_mem_info {
    uint64_t m3_addr;
    uint32_t m3_size;
    uint64_t caldb_addr;
    uint32_t caldb_size;
    uint8_t caldb_restore;
    uint64_t bdf_addr;
    uint32_t bdf_size;
    uint64_t mlo_addr;
};
extern plat_host_mem_info plat_host_mem;

/* The calibration database's location, recorded for the PHY/RF layer. */
struct plat_caldb_location {
    uint64_t addr;
    uint32_t size;
};
extern plat_caldb_location plat_caldb_loc;

/* The AFC memory request: 0 none, 1 pending, 2 granted. */
struct plat_afc_mem {
    uint8_t state;
    uint32_t req_size;
    uint64_t addr;
    uint32_t size;
};
extern plat_afc_mem plat_afc;
/* Marks an AFC memory request of size bytes pending. */
void platform_afc_mem_request(uint32_t size);

/* The mapping that came back at another address than its row's. */
struct plat_region_map_dbg {
    uint32_t slot;
    uint32_t vaddr;
    uint64_t paddr;
    uint32_t size;
    uint32_t got;
};
extern plat_region_map_dbg plat_region_map_dbg_rec;
