/*
 * The memory regions of the PCIe-radio image and the translation between
 * virtual and physical (bus) addresses that every DMA user relies on.
 *
 * The region table describes the protection domain's own DDR (mapped one
 * to one from the physical pool "WLAN_SRAM"), the memory the host lends
 * (board data, calibration database, M3 memory) and the chip's memories
 * behind the PCIe register windows.  The platform thread fills rows at its
 * start and again when the host's memory arrives; every thread translates
 * through them afterwards without a lock.  A row is never removed.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define MEM_REGION_ROWS 15u
/* Flag bit 3: the region is not handed to the arena allocator. */
#define MEM_REGION_NO_ARENA 0x08u
#define MEM_REGION_BAD_VIRT 0xDEADC0D1u

/* The physical pool the image's DDR and the host's memory come from. */
#define PLAT_WLAN_SRAM_PHYS 0x4BE00000ull
#define PLAT_WLAN_SRAM_END 0x50000000ull
/* The protection domain's own DDR for chip variants 0 to 2. */
#define PLAT_DDR_BASE 0x4E4A0000u
/* The chip's register space on the bus (the main window's physical base). */
#define PLAT_HWIO_PHYS 0x1000000000ull

enum : uint32_t {
    REGION_HRAM = 0,
    REGION_HCRAM = 1,
    REGION_SRAM = 3,
    REGION_CALDB = 4,
    REGION_CMEM_NON_SECURE = 5,
    REGION_TRAM = 6,
    REGION_BDF = 7,
    REGION_M3 = 8,
    REGION_HWIO = 10,
    REGION_EDPD = 12,
    REGION_M3_DUMP = 13,
};

struct plat_mem_region {
    uint32_t vaddr;
    alignas(8) uint64_t paddr;
    uint32_t size;
    uint8_t flags;
    uint32_t alloc_class;
    uint32_t attr1;
    uint32_t attr2;
    const char *name;
};
static_assert(sizeof(plat_mem_region) == 40, "region row of 40 bytes");
static_assert(offsetof(plat_mem_region, paddr) == 8 && offsetof(plat_mem_region, size) == 16 &&
                  offsetof(plat_mem_region, flags) == 20 && offsetof(plat_mem_region, alloc_class) == 24 &&
                  offsetof(plat_mem_region, name) == 36,
              "region row fields");

extern plat_mem_region mem_region_tbl[MEM_REGION_ROWS];
/* The chip variant (set by the host capability request; 0 to 2 lay out
 * the domain's DDR, above 2 none). */
extern uint8_t plat_chip_variant;
/* The chip's register windows, as plat_mhi_get_windows read them. */
extern uint32_t plat_main_window;
extern uint32_t plat_second_window;

/* SRAM, HRAM and HCRAM sizes of a variant (0 for a variant above 2). */
uint32_t plat_variant_sram_size(uint8_t variant);
uint32_t plat_variant_hram_size(uint8_t variant);
uint32_t plat_variant_hcram_size(uint8_t variant);

void platform_alloc_and_init_arena_internal(uint32_t id, uint64_t paddr, uint32_t size);
void plat_region_set(uint32_t id, uint64_t paddr, uint32_t size);
void plat_region_init(uint32_t id);
void plat_arena_register(uint32_t id);

uint64_t convert_virt_to_phys(uint32_t vaddr);
/* The bus address of vaddr in *paddr and true, or false when no region
 * holds it (nothing stored). */
bool plat_virt_to_phys_find(uint32_t vaddr, uint64_t *paddr);
uint32_t convert_phys_to_virt(uint64_t paddr);
