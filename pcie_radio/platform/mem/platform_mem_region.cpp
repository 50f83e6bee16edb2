/*
 * The region table of the PCIe-radio image and its translations (see
 * platform_mem_region.h).
 *
 * Who calls: the platform thread (the rows, at its start and in the host
 * memory set-up), any thread (the translations).  A row's layout comes
 * from the table below: "given" rows take the caller's address and size.
 * A mapped row is mapped from "WLAN_SRAM" at its own physical address; a
 * row that is already mapped where its new layout would map it is not
 * mapped twice.  A mapping the RTOS refuses or places elsewhere is the
 * image's own mistake and asserts; so does translating an address that no
 * region holds into a physical one.  Callers that place host memory check
 * it against the host-lent pool first (platform_host_mem.cpp).
 */
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"

#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"

plat_mem_region mem_region_tbl[MEM_REGION_ROWS];
uint8_t plat_chip_variant;
uint32_t plat_main_window;
uint32_t plat_second_window;

namespace {

enum class where : uint8_t { none, hram, hcram, sram, given, cmem, hwio };

struct layout {
    const char *name;
    where at;
    uint32_t size; /* 0: given */
    uint8_t flags;
    uint32_t alloc_class;
    uint32_t map_attr; /* 0: not mapped */
};

const layout k_layout[MEM_REGION_ROWS] = {
    /* 0 */ {"HRAM", where::hram, 0x300000, 0x01, 0, 0x30003},
    /* 1 */ {"HCRAM", where::hcram, 0x100000, 0x02, 0, 0x3},
    /* 2 */ {nullptr, where::none, 0, 0, 0, 0},
    /* 3 */ {"SRAM", where::sram, 0, 0x00, 2, 0x3},
    /* 4 */ {"CALDB", where::given, 0, 0x09, 0, 0x30003},
    /* 5 */ {"CMEM_NON_SECURE", where::cmem, 0, 0x01, 0, 0},
    /* 6 */ {"TRAM", where::cmem, 0x5F00, 0x01, 0, 0},
    /* 7 */ {"BDF", where::given, 0, 0x08, 0, 0x3},
    /* 8 */ {"M3", where::given, 0, 0x09, 0, 0},
    /* 9 */ {nullptr, where::none, 0, 0, 0, 0},
    /* 10 */ {"HWIO", where::hwio, 0x1000000, 0x09, 0, 0},
    /* 11 */ {nullptr, where::none, 0, 0, 0, 0},
    /* 12 */ {"eDPD", where::given, 0, 0x09, 0, 0x10003},
    /* 13 */ {"M3_DUMP", where::given, 0, 0x09, 0, 0x30003},
    /* 14 */ {nullptr, where::none, 0, 0, 0, 0},
};

constexpr uint32_t k_cmem_offset = 0x104000;
constexpr uint32_t k_map_perm = 0x3;

bool g_mapped[MEM_REGION_ROWS];

void region_assert(uint32_t line)
{
    cmnos_assert_fail("platform_allocram", "platform_alloc_and_init_arena_internal", line);
}

}  // namespace

uint32_t plat_variant_sram_size(uint8_t v) { return v == 0 ? 0x900000 : v <= 2 ? 0x800000 : 0; }
uint32_t plat_variant_hram_size(uint8_t v) { return v <= 2 ? 0x300000 : 0; }
uint32_t plat_variant_hcram_size(uint8_t v) { return v <= 2 ? 0x100000 : 0; }

void platform_alloc_and_init_arena_internal(uint32_t id, uint64_t paddr, uint32_t size)
{
    if (id >= MEM_REGION_ROWS || k_layout[id].name == nullptr) {
        kora_console_printf("plat_alloc_and_init_arena_hk: error - arena %d does not exist.\n", static_cast<int>(id));
        return;
    }
    const layout &l = k_layout[id];
    uint8_t v = plat_chip_variant;
    uint32_t sram = plat_variant_sram_size(v);
    uint64_t pa = paddr;
    uint32_t va = 0;
    uint32_t bytes = l.size != 0 ? l.size : size;
    switch (l.at) {
    case where::hram: pa = PLAT_DDR_BASE + sram; break;
    case where::hcram: pa = PLAT_DDR_BASE + sram + plat_variant_hram_size(v); break;
    case where::sram:
        pa = PLAT_DDR_BASE;
        bytes = sram;
        break;
    case where::cmem:
        va = plat_main_window + k_cmem_offset;
        pa = PLAT_HWIO_PHYS + k_cmem_offset;
        break;
    case where::hwio:
        va = plat_main_window;
        pa = PLAT_HWIO_PHYS;
        break;
    case where::given:
    case where::none: break;
    }
    if ((l.at == where::hram || l.at == where::hcram || l.at == where::sram) && v > 2)
        return;
    if (l.at != where::cmem && l.at != where::hwio)
        va = static_cast<uint32_t>(pa);
    plat_mem_region &r = mem_region_tbl[id];
    bool same = g_mapped[id] && r.paddr == pa && r.size == bytes;
    r.vaddr = va;
    r.paddr = pa;
    r.size = bytes;
    r.flags = l.flags;
    r.alloc_class = l.alloc_class;
    r.attr1 = r.attr2 = 0;
    r.name = l.name;
    if (l.map_attr == 0 || same || bytes == 0)
        return;
    uint32_t got = kora_mem_region_map_fixed("WLAN_SRAM", va, bytes, l.map_attr, k_map_perm, pa - PLAT_WLAN_SRAM_PHYS);
    if (got != va)
        region_assert(675);
    g_mapped[id] = true;
    /* The row is memory that DMA engines reach by its physical address. */
    (void)kora_bus_map_set(id, pa, va, bytes);
}

void plat_region_set(uint32_t id, uint64_t paddr, uint32_t size)
{
    platform_alloc_and_init_arena_internal(id, paddr, size);
}

void plat_region_init(uint32_t id) { platform_alloc_and_init_arena_internal(id, 0, 0); }

void plat_arena_register(uint32_t id)
{
    if (id >= MEM_REGION_ROWS)
        return;
    const plat_mem_region &r = mem_region_tbl[id];
    if (r.name == nullptr || r.size == 0 || (r.flags & MEM_REGION_NO_ARENA) != 0)
        return;
    uint32_t attr = id | (r.flags & 0x3u) << 6 | r.alloc_class << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT;
    cmnos_allocram_arena_init(reinterpret_cast<void *>(static_cast<uintptr_t>(r.vaddr)), r.size, attr);
}

uint64_t convert_virt_to_phys(uint32_t vaddr)
{
    for (const plat_mem_region &r : mem_region_tbl)
        if (r.size != 0 && vaddr >= r.vaddr && vaddr - r.vaddr < r.size)
            return r.paddr + (vaddr - r.vaddr);
    cmnos_assert_fail("platform_allocram", "convert_virt_to_phys", 270);
}

bool plat_virt_to_phys_find(uint32_t vaddr, uint64_t *paddr)
{
    for (const plat_mem_region &r : mem_region_tbl)
        if (r.size != 0 && vaddr >= r.vaddr && vaddr - r.vaddr < r.size) {
            *paddr = r.paddr + (vaddr - r.vaddr);
            return true;
        }
    return false;
}

uint32_t convert_phys_to_virt(uint64_t paddr)
{
    for (const plat_mem_region &r : mem_region_tbl)
        if (r.size != 0 && paddr >= r.paddr && paddr - r.paddr < r.size)
            return r.vaddr + static_cast<uint32_t>(paddr - r.paddr);
    return MEM_REGION_BAD_VIRT;
}

void plat_region_reset(void)
{
    for (uint32_t i = 0; i < MEM_REGION_ROWS; i++) {
        mem_region_tbl[i] = {};
        g_mapped[i] = false;
    }
}
