/*
 * Filling the memory-region table: the per-mode host memory sizes, the
 * region setter, the RTOS mapping of a row, and the host's memory segments.
 *
 * Who calls: the platform thread only.  At its start it writes the per-mode
 * size tables (platform_mem_region_sizes_init); when the host answers the
 * memory request, the firmware service's segment handler hands the segments
 * to platform_host_mem_segments_set, which checks them all, then sets the
 * rows (platform_mem_regions_setup), hands the board-data and calibration
 * areas to the board-data transfer, and starts the interrupt and timer
 * modules.  Translations (platform_allocram.cpp) read the rows later,
 * without a lock.
 *
 * What must never fail: the segments are the host's input.  Every type,
 * size, address, overlap and count is checked before anything is stored,
 * and a bad request answers -1 (the service answers error 48) and changes
 * nothing: host input never stops the image.  A row the image itself sets
 * and the RTOS cannot map is the image's mistake and asserts.
 */
#include <cstring>

#include "chips/ext/regs.h"
#include "chips/int/regs.h"
#include "core/diag/diag_msg.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_mlo.h"
#include "platform/platform_reg_base.h"

plat_host_mem_info plat_host_mem;
plat_caldb_location plat_caldb_loc;
plat_afc_mem plat_afc;
plat_region_map_dbg plat_region_map_dbg_rec;
void (*platform_mem_regions_setup_done[2])(void) = {cmnos_intr_module_init, cmnos_timer_module_init};

namespace {

/* ---- per-mode sizes ----------------------------------------------------------- */

/* Built-in values, kept by process 2. */
constexpr uint32_t k_builtin_a[PLAT_HOST_MEM_MODES] = {0xC18000, 0xA18000, 0x678000, 0xC18000,
                                                       0xC18000, 0xC18000, 0xC18000, 0};
constexpr uint32_t k_builtin_b[PLAT_HOST_MEM_MODES] = {0x500000, 0x400000, 0x3E0000, 0x500000,
                                                       0x500000, 0x500000, 0x500000, 0};
constexpr uint32_t k_builtin_h[PLAT_HOST_MEM_MODES] = {0x300000, 0x200000, 0x1C0000, 0x300000,
                                                       0x300000, 0x300000, 0x300000, 0};
/* What every other process uses. */
constexpr uint32_t k_start_a[PLAT_HOST_MEM_MODES] = {0xCA6000, 0x9A6000, 0x7A6000, 0xCA6000,
                                                     0xCA6000, 0xCA6000, 0xCA6000, 0};
constexpr uint32_t k_start_b[PLAT_HOST_MEM_MODES] = {0x500000, 0x400000, 0x400000, 0x500000,
                                                     0x500000, 0x500000, 0x500000, 0};
constexpr uint32_t k_start_h[PLAT_HOST_MEM_MODES] = {0x300000, 0x200000, 0x200000, 0x300000,
                                                     0x300000, 0x300000, 0x300000, 0};

/* The built-in values hold from load until the platform thread starts. */
uint32_t g_size_a[PLAT_HOST_MEM_MODES] = {0xC18000, 0xA18000, 0x678000, 0xC18000, 0xC18000, 0xC18000, 0xC18000, 0};
uint32_t g_size_b[PLAT_HOST_MEM_MODES] = {0x500000, 0x400000, 0x3E0000, 0x500000, 0x500000, 0x500000, 0x500000, 0};
uint32_t g_size_h[PLAT_HOST_MEM_MODES] = {0x300000, 0x200000, 0x1C0000, 0x300000, 0x300000, 0x300000, 0x300000, 0};
uint64_t g_mode_base[PLAT_HOST_MEM_MODES];
uint8_t g_host_mem_mode;

struct ini_counts {
    bool vap_found, clients_found;
    uint8_t num_vap;
    uint16_t num_clients;
};
ini_counts g_ini;

/* Per-client and per-VAP bytes of the two per-mode areas. */
constexpr int64_t k_vap_bytes_a = 5576;
constexpr int64_t k_client_bytes_a = 8152;
constexpr int64_t k_peer_bytes_b = 3840;
constexpr uint32_t k_64k = 0x10000;

void sizes_load(const uint32_t *a, const uint32_t *b, const uint32_t *h)
{
    memcpy(g_size_a, a, sizeof(g_size_a));
    memcpy(g_size_b, b, sizeof(g_size_b));
    memcpy(g_size_h, h, sizeof(g_size_h));
}

/* Rounds up to 64 KB; a size the counts pushed below zero is 0. */
uint32_t round_64k(int64_t v)
{
    if (v <= 0)
        return 0;
    return (uint32_t)((v + k_64k - 1) & ~(int64_t)(k_64k - 1));
}

uint32_t max_clients(uint8_t mode) { return mode == 2 ? 128 : 256; }
uint32_t max_vaps(uint8_t mode) { return mode == 2 ? 9 : (mode == 1 ? 16 : 32); }

/* Unused clients and VAPs of the INI configuration, each at least 0. */
void ini_spare(uint8_t mode, int64_t *spare_c, int64_t *spare_v)
{
    uint32_t mc = max_clients(mode), mv = max_vaps(mode);
    uint32_t nc = g_ini.num_clients < mc ? g_ini.num_clients : mc;
    uint32_t nv = g_ini.num_vap < mv ? g_ini.num_vap : mv;
    *spare_c = (int64_t)(mc - nc);
    *spare_v = (int64_t)(mv - nv);
}

bool ini_sizing(void) { return g_ini.vap_found && g_ini.clients_found; }

/* ---- diag messages -------------------------------------------------------------- */

const msg_const k_slot_not_settable = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                       "platform_mem_region:platform_mem_region_set: slot %d not settable"};

/* ---- mapping ---------------------------------------------------------------------- */

/* The WLSX block: physical 0x10_0000_0000 + offset is virtual 0xE5000000 +
 * offset. */
constexpr uint64_t k_wlsx_phys = 0x1000000000ULL;
constexpr uint32_t k_wlsx_virt = WLSX_BASE_ADDR;
/* The attached radio's PHY_HW row: the PHY area of its space; its TRAM
 * row's bytes. */
constexpr uint32_t k_ext_phy_hw_bytes = 0x300000u;
constexpr uint32_t k_ext_tram_bytes = 0x5F00u;

bool range_in(uint64_t base, uint64_t size, uint64_t a, uint64_t n)
{
    return a >= base && n <= size && a - base <= size - n;
}

/* The host's memory in the image: where it starts and how many bytes of
 * it are there (the named region reports the part the host link maps, not
 * the whole window reserved for it, so an address past the mapping is
 * refused here instead of faulting on first use). */
bool host_window(uint32_t *base, uint32_t *size)
{
    return kora_mem_named_region("HOST_MEMORY_WINDOW", base, size) == KORA_EOK;
}

/* True when [addr, addr + size) is host memory the image can reach. */
bool host_range_ok(uint64_t addr, uint32_t size)
{
    uint32_t base = 0, wsize = 0;
    if (!host_window(&base, &wsize))
        return false;
    return size != 0 && range_in(base, wsize, addr, size);
}

uint32_t map_attr(const mem_region &r, uint32_t slot)
{
    return r.cache_attr | slot | (r.page_size << 17) | (r.perm << 11);
}

/* Maps row slot when it has a size; a failure or another address asserts. */
void region_map(uint32_t slot)
{
    mem_region &r = mem_region_tbl[slot];
    if (r.size == 0)
        return;
    uint32_t got = 0;
    if (platform_mem_rtos_map(r.paddr, r.size, map_attr(r, slot), &got) != 0)
        A_ASSERT_SRC_AT(0, "platform", __LINE__);
    if (got == r.vaddr)
        return;
    plat_region_map_dbg_rec = plat_region_map_dbg{slot, r.vaddr, r.paddr, r.size, got};
    A_ASSERT_SRC_AT(0, "platform", __LINE__);
}

/* Sets a row's place and flags; its mapping attributes stay. */
void row_set(uint32_t slot, const char *name, uint32_t vaddr, uint64_t paddr, uint32_t size, uint8_t flags)
{
    mem_region r = mem_region_tbl[slot];
    r.name = name;
    r.vaddr = vaddr;
    r.paddr = paddr;
    r.size = size;
    r.flags = flags;
    platform_mem_region_row_set(slot, r);
}

/* A host-given row at bus address = virtual address, mapped now. */
void row_set_mapped(uint32_t slot, const char *name, uint64_t paddr, uint32_t size, uint8_t flags)
{
    row_set(slot, name, (uint32_t)paddr, paddr, size, flags);
    region_map(slot);
}

void slot_fixed_hwio(uint32_t slot)
{
    /* An attached radio's register space lies where its MHI device put
     * it: the row follows the run-time base. */
    if (target_reg_base_is_attached()) {
        row_set(slot, "HWIO", target_reg_base.wlsx_base_coex, target_reg_base.wlsx_base_pa, EXT_REG_SPACE_SIZE, 9);
        return;
    }
    row_set(slot, "HWIO", k_wlsx_virt, k_wlsx_phys, 0x12515B20u, 9);
}

/* A row of an attached radio's register space: ofs from its run-time
 * base, at the same offset from its bus address. */
void slot_attached(uint32_t slot, const char *name, uint32_t ofs, uint32_t size, uint8_t flags)
{
    row_set(slot, name, target_reg_base.wlsx_base_coex + ofs, target_reg_base.wlsx_base_pa + ofs, size, flags);
}

/* The PHY's registers: at the run-time base's PHY word in an attached
 * radio. */
void slot_phy_hw(uint32_t slot)
{
    if (target_reg_base_is_attached()) {
        slot_attached(slot, "PHY_HW", EXT_PHY_HW_OFS, k_ext_phy_hw_bytes, 1);
        return;
    }
    row_set(slot, "PHY_HW", PHY0_BASE, 0x1000300000ULL, 0x40000u, 1);
}

/* Slots 0, 1 and 3 lie in the mode's area; nothing until the host gave it. */
void slot_mode_area(uint32_t slot)
{
    uint8_t mode = g_host_mem_mode;
    uint64_t base = platform_mem_mode_base(mode);
    if (base == 0)
        return;
    uint32_t a = platform_mem_size_a(mode), b = platform_mem_size_b(mode);
    if (slot == MEM_REGION_BDF) {
        mem_region_tbl[slot].cache_attr = 2;
        row_set_mapped(slot, "BDF", base, a, 0);
    } else if (slot == MEM_REGION_HRAM) {
        row_set_mapped(slot, "HRAM", base + a, b, MEM_REGION_F_HRAM);
    } else {
        row_set_mapped(slot, "HCRAM", base + a + b, platform_mem_size_h(mode), MEM_REGION_F_HCRAM);
    }
}

/* Rows 13 to 15: virtual address from the multi-link windows. */
void slot_mlo(uint32_t slot, uint64_t paddr, uint32_t size)
{
    static const char *const names[] = {"MLO_SHMEM", "MLO_H_SHMEM", "MLO_HC_SHMEM"};
    if (platform_mlo_get_mode() == 1)
        return;
    uint32_t v = platform_region_lookup(paddr);
    if (v == 0)
        return;
    /* Already mapped by the multi-link configuration: the bulk mapping
     * skips it. */
    row_set(slot, names[slot - MEM_REGION_MLO_SHMEM], v, paddr, size, MEM_REGION_F_NO_BULK_MAP);
}

/* ---- host segments ------------------------------------------------------------------ */

constexpr uint32_t k_m3_span = 0x100000;     /* M3 dump + eDPD rows */
constexpr uint32_t k_m3_edpd_off = 0xE0000;
constexpr uint32_t k_none = 0xFFFFFFFFu;

struct seg_walk {
    uint32_t mode_idx = k_none, bdf_idx = k_none, m3_idx = k_none, cal_idx = k_none, mlo_idx = k_none,
             afc_idx = k_none;
};

/* Keeps the index of the one segment of a type; a second is refused. */
bool take_once(uint32_t *slot, uint32_t idx)
{
    if (*slot != k_none)
        return false;
    *slot = idx;
    return true;
}

/* Sorts the segments by type; false on a type or segment that is refused. */
bool segs_walk(const plat_host_mem_seg *segs, uint32_t count, seg_walk *w)
{
    for (uint32_t i = 0; i < count; i++) {
        const plat_host_mem_seg &s = segs[i];
        bool ok;
        switch (s.type) {
        case PLAT_MEM_SEG_MODE: ok = take_once(&w->mode_idx, i); break;
        case PLAT_MEM_SEG_BDF: ok = take_once(&w->bdf_idx, i); break;
        case PLAT_MEM_SEG_M3: ok = take_once(&w->m3_idx, i); break;
        case PLAT_MEM_SEG_CALDB: ok = take_once(&w->cal_idx, i); break;
        case PLAT_MEM_SEG_MLO: ok = take_once(&w->mlo_idx, i); break;
        case PLAT_MEM_SEG_AFC:
            /* Taken only for a pending request and a real area. */
            ok = true;
            if (plat_afc.state == 1 && s.addr != 0 && s.size != 0)
                ok = take_once(&w->afc_idx, i);
            break;
        default: ok = false; break;
        }
        if (!ok)
            return false;
    }
    return true;
}

uint32_t bdf_size_expected(void)
{
    int pid = kora_process_get_id();
    return (pid == 3 || pid == 4) ? 0x5A000u : 0x40000u;
}

bool sizes_ok(const plat_host_mem_seg *segs, const seg_walk &w, uint8_t mode)
{
    if (w.bdf_idx == k_none)
        return false;
    if (w.cal_idx == k_none && mode != 2)
        return false;
    const plat_host_mem_seg &bdf = segs[w.bdf_idx];
    if (bdf.addr == 0 || bdf.size != bdf_size_expected())
        return false;
    /* The image expects a calibration database wherever it asks for one. */
    if (w.cal_idx != k_none && mode != 2 && segs[w.cal_idx].addr != 0 &&
        segs[w.cal_idx].size != platform_get_max_caldb_size())
        return false;
    if (w.mode_idx != k_none && segs[w.mode_idx].size < platform_mem_mode_total_size(mode))
        return false;
    if (w.m3_idx != k_none && segs[w.m3_idx].size < k_m3_span)
        return false;
    if (w.mlo_idx != k_none) {
        const plat_host_mem_seg &m = segs[w.mlo_idx];
        if (m.addr == 0 ||
            m.size != platform_mlo_size_uncached_regions() + platform_mlo_size_cached_regions())
            return false;
    }
    return true;
}

/* Every taken segment lies in host memory and overlaps no other. */
bool places_ok(const plat_host_mem_seg *segs, const seg_walk &w)
{
    const uint32_t idx[] = {w.mode_idx, w.bdf_idx, w.m3_idx, w.cal_idx, w.mlo_idx, w.afc_idx};
    constexpr uint32_t n = sizeof(idx) / sizeof(idx[0]);
    for (uint32_t i = 0; i < n; i++) {
        if (idx[i] == k_none)
            continue;
        const plat_host_mem_seg &a = segs[idx[i]];
        /* A calibration segment without address means "none". */
        if (idx[i] == w.cal_idx && a.addr == 0)
            continue;
        if (!host_range_ok(a.addr, a.size))
            return false;
        for (uint32_t j = i + 1; j < n; j++) {
            if (idx[j] == k_none || (idx[j] == w.cal_idx && segs[idx[j]].addr == 0))
                continue;
            const plat_host_mem_seg &b = segs[idx[j]];
            if (a.addr < b.addr + b.size && b.addr < a.addr + a.size)
                return false;
        }
    }
    return true;
}

}  // namespace

uint32_t platform_host_mem_to_virt(uint64_t paddr, uint32_t len)
{
    if (!host_range_ok(paddr, len))
        return PLAT_PHYS_TO_VIRT_NONE;
    return (uint32_t)paddr;
}

/* ---- per-mode sizes ----------------------------------------------------------------- */

void platform_mem_region_sizes_init(void)
{
    if (kora_process_get_id() == 2)
        sizes_load(k_builtin_a, k_builtin_b, k_builtin_h);
    else
        sizes_load(k_start_a, k_start_b, k_start_h);
}

void platform_host_mem_mode_set(uint8_t mode) { g_host_mem_mode = mode; }
uint8_t platform_host_mem_mode_get(void) { return g_host_mem_mode; }

void platform_mem_ini_counts_set(bool vap_found, uint8_t num_vap, bool clients_found, uint16_t num_clients)
{
    g_ini = ini_counts{vap_found, clients_found, num_vap, num_clients};
}

uint32_t platform_mem_size_a(uint8_t mode)
{
    if (mode >= PLAT_HOST_MEM_MODES)
        return 0;
    if (!ini_sizing())
        return g_size_a[mode];
    int64_t sc, sv;
    ini_spare(mode, &sc, &sv);
    return round_64k((int64_t)g_size_a[mode] - sv * k_vap_bytes_a - sc * k_client_bytes_a);
}

uint32_t platform_mem_size_b(uint8_t mode)
{
    if (mode >= PLAT_HOST_MEM_MODES)
        return 0;
    if (!ini_sizing())
        return g_size_b[mode];
    int64_t sc, sv;
    ini_spare(mode, &sc, &sv);
    return round_64k((int64_t)g_size_b[mode] - (sc + sv) * k_peer_bytes_b);
}

uint32_t platform_mem_size_h(uint8_t mode)
{
    return mode < PLAT_HOST_MEM_MODES ? g_size_h[mode] : 0;
}

uint32_t platform_mem_mode_total_size(uint8_t mode)
{
    return platform_mem_size_a(mode) + platform_mem_size_b(mode) + platform_mem_size_h(mode);
}

uint64_t platform_mem_mode_base(uint8_t mode)
{
    return mode < PLAT_HOST_MEM_MODES ? g_mode_base[mode] : 0;
}

uint32_t platform_get_max_caldb_size(void)
{
    return g_host_mem_mode == 1 ? 0x300000u : 0x400000u;
}

void platform_afc_mem_request(uint32_t size)
{
    plat_afc = plat_afc_mem{1, size, 0, 0};
}

/* ---- mapping and rows -------------------------------------------------------------- */

/*
 * On the target the kernel maps the physical range from "WLAN_SRAM" and
 * returns the virtual address it chose.  Here the host's memory is already
 * mapped by the host link at bus address = virtual address, and the WLSX
 * block's memories lie in the window reserved at start; anything else below
 * 4 GB is mapped 1:1 through a kora mapping (or found mapped already).
 */
int platform_mem_rtos_map(uint64_t paddr, uint32_t size, uint32_t attr, uint32_t *vaddr)
{
    if (size == 0 || vaddr == nullptr)
        return -1;
    if (range_in(k_wlsx_phys, 0x1100000u, paddr, size)) {
        *vaddr = k_wlsx_virt + (uint32_t)(paddr - k_wlsx_phys);
        return 0;
    }
    /* An attached chip's register space is mapped already, where the MHI
     * device reported it. */
    if (fw_image_slot_get().attached && range_in(target_reg_base.wlsx_base_pa, EXT_REG_SPACE_SIZE, paddr, size)) {
        *vaddr = target_reg_base.wlsx_base_coex + (uint32_t)(paddr - target_reg_base.wlsx_base_pa);
        return 0;
    }
    if (host_range_ok(paddr, size)) {
        *vaddr = (uint32_t)paddr;
        return 0;
    }
    if (paddr == 0 || paddr + size > 0x100000000ULL)
        return -1;
    uint32_t pa = 0, left = 0;
    if (kora_mem_mapping_query((uint32_t)paddr, &pa, &left) == KORA_EOK && pa == paddr && left >= size) {
        *vaddr = (uint32_t)paddr;
        return 0;
    }
    if (kora_mem_mapping_create((uint32_t)paddr, (uint32_t)paddr, size, KORA_MEM_READ | KORA_MEM_WRITE) !=
        KORA_EOK)
        return -1;
    *vaddr = (uint32_t)paddr;
    return 0;
}

void platform_mem_region_set(uint32_t slot, uint64_t paddr, uint32_t size)
{
    switch (slot) {
    case MEM_REGION_HRAM:
    case MEM_REGION_HCRAM:
    case MEM_REGION_BDF: slot_mode_area(slot); return;
    case MEM_REGION_CALDB: row_set_mapped(slot, "CALDB", paddr, size, 9); return;
    case MEM_REGION_CMEM:
        if (target_reg_base_is_attached())
            slot_attached(slot, "CMEM", EXT_CMEM_OFS, size, MEM_REGION_F_HRAM);
        else
            row_set(slot, "CMEM", CMEM_BASE, 0x1000100000ULL, size, MEM_REGION_F_HRAM);
        return;
    case MEM_REGION_TRAM:
        if (!target_reg_base_is_attached())
            break;
        slot_attached(slot, "TRAM", EXT_TRAM_OFS, k_ext_tram_bytes, 0);
        return;
    case MEM_REGION_HWIO_ALIAS:
    case MEM_REGION_HWIO: slot_fixed_hwio(slot); return;
    case MEM_REGION_BDF_HOST: row_set_mapped(slot, "BDF", paddr, size, 8); return;
    case MEM_REGION_SLOT8: row_set(slot, nullptr, (uint32_t)paddr, paddr, size, 9); return;
    case MEM_REGION_PHY_HW: slot_phy_hw(slot); return;
    case MEM_REGION_M3_DUMP: row_set_mapped(slot, "M3_DUMP", paddr, size, 9); return;
    case MEM_REGION_EDPD: row_set_mapped(slot, "eDPD", paddr, size, 9); return;
    case MEM_REGION_MLO_SHMEM:
    case MEM_REGION_MLO_H_SHMEM:
    case MEM_REGION_MLO_HC_SHMEM: slot_mlo(slot, paddr, size); return;
    default: break;
    }
    diag_msg_send_n(&k_slot_not_settable, 1, slot);
}

void platform_mem_regions_map(void)
{
    for (uint32_t slot = 0; slot < MEM_REGION_TBL_ROWS; slot++) {
        if ((mem_region_tbl[slot].flags & MEM_REGION_F_NO_BULK_MAP) == 0)
            region_map(slot);
    }
}

void platform_mem_regions_setup(uint64_t cal_addr, uint32_t cal_size, uint64_t bdf_addr, uint32_t bdf_size)
{
    platform_mem_region_set(MEM_REGION_CMEM, 0, 0xA000);
    platform_mem_region_set(MEM_REGION_HWIO, 0, 0);
    platform_mem_region_set(MEM_REGION_BDF, 0, 0);
    platform_mem_region_set(MEM_REGION_HRAM, 0, 0);
    platform_mem_region_set(MEM_REGION_HCRAM, 0, 0);
    if (bdf_addr != 0) {
        platform_mem_region_set(MEM_REGION_BDF_HOST, bdf_addr, bdf_size);
        platform_bdf_area_set(mem_region_tbl[MEM_REGION_BDF_HOST].vaddr, bdf_size);
    }
    if (cal_addr != 0) {
        platform_mem_region_set(MEM_REGION_CALDB, cal_addr, cal_size);
        plat_caldb_loc = plat_caldb_location{cal_addr, cal_size};
        platform_cal_area_set(mem_region_tbl[MEM_REGION_CALDB].vaddr, cal_size);
    }
    if (plat_host_mem.m3_addr != 0) {
        uint32_t m3 = kora_process_get_id() == 2 ? 0xE0000u : 0xD8000u;
        platform_mem_region_set(MEM_REGION_M3_DUMP, plat_host_mem.m3_addr, m3);
        platform_mem_region_set(MEM_REGION_EDPD, plat_host_mem.m3_addr + k_m3_edpd_off, 0x20000);
    }
    platform_mem_region_set(MEM_REGION_PHY_HW, 0, 0);
    if (target_reg_base_is_attached())
        platform_mem_region_set(MEM_REGION_TRAM, 0, 0);
    platform_mem_regions_map();
    for (void (*fn)(void) : platform_mem_regions_setup_done) {
        if (fn != nullptr)
            fn();
    }
}

/* ---- host segments -------------------------------------------------------------------- */

int platform_host_mem_segments_set(const plat_host_mem_seg *segs, uint32_t count)
{
    uint8_t mode = g_host_mem_mode;
    if (count > PLAT_HOST_MEM_SEG_MAX || (segs == nullptr && count != 0) || mode >= PLAT_HOST_MEM_MODES)
        return -1;
    seg_walk w;
    if (!segs_walk(segs, count, &w) || !sizes_ok(segs, w, mode) || !places_ok(segs, w))
        return -1;

    plat_host_mem_info info = {};
    if (w.m3_idx != k_none) {
        info.m3_addr = segs[w.m3_idx].addr;
        info.m3_size = segs[w.m3_idx].size;
    }
    if (w.cal_idx != k_none) {
        info.caldb_addr = segs[w.cal_idx].addr;
        info.caldb_size = segs[w.cal_idx].size;
        info.caldb_restore = segs[w.cal_idx].restore;
    }
    info.bdf_addr = segs[w.bdf_idx].addr;
    info.bdf_size = segs[w.bdf_idx].size;
    if (w.mlo_idx != k_none) {
        info.mlo_addr = segs[w.mlo_idx].addr;
        platform_mlo_shmem_setup(info.mlo_addr);
    }
    if (w.afc_idx != k_none) {
        const plat_host_mem_seg &a = segs[w.afc_idx];
        if (a.size != plat_afc.req_size)
            WLAN_LOG(0, 5, "AFC MEM Alloc size (%d) != Req Size (%d)", a.size, plat_afc.req_size);
        plat_afc.addr = a.addr;
        plat_afc.size = a.size;
        plat_afc.state = 2;
    }
    plat_host_mem = info;
    platform_mlo_mem_regions_set();
    if (w.mode_idx != k_none)
        g_mode_base[mode] = segs[w.mode_idx].addr;
    platform_mem_regions_setup(info.caldb_addr, info.caldb_size, info.bdf_addr, info.bdf_size);
    return 0;
}

void platform_mem_region_reset(void)
{
    for (uint32_t slot = 0; slot < MEM_REGION_TBL_ROWS; slot++)
        platform_mem_region_row_set(slot, mem_region{});
    for (uint32_t idx = 0; idx < PLAT_MLO_WINDOWS; idx++)
        platform_mlo_window_set(idx, 0, 0, 0);
    memset(g_mode_base, 0, sizeof(g_mode_base));
    plat_host_mem = plat_host_mem_info{};
    plat_caldb_loc = plat_caldb_location{};
    plat_afc = plat_afc_mem{};
    plat_region_map_dbg_rec = plat_region_map_dbg{};
    g_host_mem_mode = 0;
    g_ini = ini_counts{};
    sizes_load(k_builtin_a, k_builtin_b, k_builtin_h);
}
