/*
 * The image's register-dump programs (see whal_regdump.h): their static
 * range rows and index values, their build at platform start, the PHY
 * program's row changes, and the engine the executor hands them to.
 */
#include <cstring>

#include "chips/pcie/mac.h"
#include "kora/kora.h"
#include "pcie_radio/phyrf/phyrf_ctx.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "pcie_radio/whal/whal_dbg_hooks.h"
#include "pcie_radio/whal/whal_regdump.h"

namespace {

/* MAC 0's window: the first four rows are the largest blocks. */
const whal_regdump_range k_mac_rows[WHAL_REGDUMP_MAC_ROWS] = {
    {0x01, 0x00000, 0x41D, 0, 0, 0},
    {0x02, 0x33000, 0x50F, 0, 0, 0},
    {0x03, 0x30000, 0x405, 0, 0, 0},
    {0x04, 0x24000, 0x411, 0, 0, 0},
    {0x05, 0x01000, 0x100, 0, 0, 0},
    {0x06, 0x04000, 0x080, 0, 0, 0},
    {0x07, 0x06000, 0x120, 0, 0, 0},
    {0x08, 0x07000, 0x010, 0, 0, 0},
    {0x09, 0x0D000, 0x180, 0, 0, 0},
    {0x0A, 0x0F000, 0x020, 0, 0, 0},
    {0x0B, 0x11000, 0x100, 0, 0, 0},
    {0x0C, 0x13000, 0x040, 0, 0, 0},
    {0x0D, 0x16000, 0x040, 0, 0, 0},
    {0x0E, 0x1F000, 0x020, 0, 0, 0},
    {0x0F, 0x25000, 0x030, 0, 0, 0},
    {0x10, 0x28000, 0x050, 0, 0, 0},
    {0x11, 0x2E000, 0x100, 0, 0, 0},
};

/* The PHY's window, from its register base. */
const whal_regdump_range k_phy_rows[WHAL_REGDUMP_PHY_ROWS] = {
    {0x26, 0x000000, 0x14000, 0, 0, 0}, {0x27, 0x080000, 0x81, 0, 0, 0},   {0x38, 0x080400, 0x93, 0, 0, 0},
    {0x39, 0x080800, 0x93, 0, 0, 0},    {0x3A, 0x080C00, 0x93, 0, 0, 0},   {0x3B, 0x081000, 0x93, 0, 0, 0},
    {0x3C, 0x081400, 0x93, 0, 0, 0},    {0x3D, 0x081800, 0xF, 0, 0, 0},    {0x3E, 0x081C00, 0x6, 0, 0, 0},
    {0x3F, 0x082C00, 0x93, 0, 0, 0},    {0x40, 0x083000, 0x93, 0, 0, 0},   {0x28, 0x090000, 0x1FFF, 0, 0, 0},
    {0x2A, 0x0A0000, 0x1FFF, 0, 0, 0},  {0x29, 0x0B0000, 0x1FFF, 0, 0, 0}, {0x2B, 0x0C0000, 0xF797, 0, 0, 0},
    {0x31, 0x180000, 0x4E4A, 0, 0, 0},  {0x31, 0x194328, 0x1D80, 0, 0, 0}, {0x31, 0x19C328, 0x3CA, 0, 0, 0},
    {0x44, 0x1B0000, 0x1FFD, 0, 0, 0},
};

const whal_regdump_range k_reo_rows[] = {
    {0x50, 0x000, 0x140, 0, 0, 0}, {0x51, 0x600, 0x60, 0, 0, 0}, {0x52, 0x2000, 0x20, 0, 0, 0}};
const whal_regdump_range k_tqm_rows[] = {{0x58, 0x000, 0x130, 0, 0, 0}, {0x59, 0x480, 0x20, 0, 0, 0}};
const whal_regdump_range k_wbm_rows[] = {{0x60, 0x000, 0x170, 0, 0, 0}, {0x61, 0x2000, 0x18, 0, 0, 0}};
const whal_regdump_range k_tcl_rows[] = {{0x68, 0x000, 0x120, 0, 0, 0}, {0x69, 0x1000, 0x0C, 0, 0, 0}};
const whal_regdump_range k_coex_rows[] = {{0x70, 0x000, 0x80, 0, 0, 0}, {0x71, 0x1000, 0x10, 0, 0, 0}};

const uint32_t k_tqm_index[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint32_t k_reo_index[] = {0, 1, 2, 3, 4, 5, 6, 7};
const uint32_t k_tcl_index[] = {0, 1, 2, 3, 4, 5};
const uint32_t k_coex_index[] = {0, 1, 2, 3};
constexpr uint32_t k_index_mask = 0xFFu;
constexpr uint32_t k_arena = 3;
constexpr uint32_t k_align = 32;

struct range_src {
    uint32_t base;
    whal_regdump_range *rows;
    uint32_t n;
};
struct indirect_src {
    const uint32_t *values;
    uint32_t n;
    uint32_t select, data;
};

whal_regdump_ctx g_ctx;
bool g_built;
/* The rows the programs read, filled in as they are appended. */
whal_regdump_range g_mac[WHAL_REGDUMP_MAC_ROWS];
whal_regdump_range g_phy[WHAL_REGDUMP_PHY_ROWS];
whal_regdump_range g_reo[sizeof k_reo_rows / sizeof k_reo_rows[0]];
whal_regdump_range g_tqm[sizeof k_tqm_rows / sizeof k_tqm_rows[0]];
whal_regdump_range g_wbm[sizeof k_wbm_rows / sizeof k_wbm_rows[0]];
whal_regdump_range g_tcl[sizeof k_tcl_rows / sizeof k_tcl_rows[0]];
whal_regdump_range g_coex[sizeof k_coex_rows / sizeof k_coex_rows[0]];

template <size_t N>
void restore(whal_regdump_range (&dst)[N], const whal_regdump_range *src)
{
    memcpy(dst, src, sizeof dst);
}

void restore_rows()
{
    restore(g_mac, k_mac_rows);
    restore(g_phy, k_phy_rows);
    restore(g_reo, k_reo_rows);
    restore(g_tqm, k_tqm_rows);
    restore(g_wbm, k_wbm_rows);
    restore(g_tcl, k_tcl_rows);
    restore(g_coex, k_coex_rows);
}

uint32_t phy_base()
{
    const phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    return phy != nullptr && phy->reg_base != 0 ? phy->reg_base : PHY_WINDOW;
}

range_src range_of(uint32_t id)
{
    switch (id) {
    case WHAL_REGDUMP_MAC: return {MAC_WINDOW, g_mac, WHAL_REGDUMP_MAC_ROWS};
    case WHAL_REGDUMP_PHY: return {phy_base(), g_phy, WHAL_REGDUMP_PHY_ROWS};
    case WHAL_REGDUMP_REO: return {UMAC_REO_BASE, g_reo, sizeof g_reo / sizeof g_reo[0]};
    case WHAL_REGDUMP_TQM: return {UMAC_TQM_BASE, g_tqm, sizeof g_tqm / sizeof g_tqm[0]};
    case WHAL_REGDUMP_WBM: return {UMAC_WBM_BASE, g_wbm, sizeof g_wbm / sizeof g_wbm[0]};
    case WHAL_REGDUMP_TCL: return {UMAC_TCL_BASE, g_tcl, sizeof g_tcl / sizeof g_tcl[0]};
    case WHAL_REGDUMP_COEX: return {UMAC_COEX_BASE, g_coex, sizeof g_coex / sizeof g_coex[0]};
    default: return {0, nullptr, 0};
    }
}

indirect_src indirect_of(uint32_t id)
{
    switch (id) {
    case WHAL_REGDUMP_TQM_IND: return {k_tqm_index, sizeof k_tqm_index / 4, UMAC_TQM_IND_SEL, UMAC_TQM_IND_DATA};
    case WHAL_REGDUMP_REO_IND: return {k_reo_index, sizeof k_reo_index / 4, UMAC_REO_IND_SEL, UMAC_REO_IND_DATA};
    case WHAL_REGDUMP_TCL_IND: return {k_tcl_index, sizeof k_tcl_index / 4, UMAC_TCL_IND_SEL, UMAC_TCL_IND_DATA};
    case WHAL_REGDUMP_COEX_IND: return {k_coex_index, sizeof k_coex_index / 4, UMAC_COEX_IND_SEL, UMAC_COEX_IND_DATA};
    default: return {nullptr, 0, 0, 0};
    }
}

/* The memory program's banks: bank << 12 into the bank register, then each
 * word pair through the address/data pair. */
const uint32_t k_mem_pair_cmd_words = 2 + 2;

void needs(uint32_t id, uint32_t &cmd, uint32_t &dump)
{
    if (id == WHAL_REGDUMP_MEM) {
        cmd = MAC_MEM_BANKS * (2 + MAC_MEM_PAIRS * k_mem_pair_cmd_words);
        dump = MAC_MEM_BANKS * MAC_MEM_PAIRS * 2;
        return;
    }
    const range_src r = range_of(id);
    if (r.rows != nullptr) {
        cmd = whal_regdump_ranges_cmd_words(r.rows, r.n);
        dump = whal_regdump_ranges_dump_words(r.rows, r.n);
        return;
    }
    const indirect_src s = indirect_of(id);
    cmd = s.n * (3 + whal_regdump_read_cmd_words(1));
    dump = s.n;
}

int append(uint32_t id, whal_regdump_prog *p)
{
    if (id == WHAL_REGDUMP_MEM) {
        for (uint32_t bank = 0; bank < MAC_MEM_BANKS; bank++) {
            if (whal_regdump_add_write(p, MAC_WINDOW | MAC_MEM_BANK, bank << MAC_MEM_BANK_SHIFT) != 0)
                return -1;
            for (uint32_t i = 0; i < MAC_MEM_PAIRS; i++) {
                if (whal_regdump_add_write(p, MAC_WINDOW | MAC_MEM_ADDR, 2 * i) != 0 ||
                    whal_regdump_add_read(p, MAC_WINDOW | MAC_MEM_DATA, 2) != 0)
                    return -1;
            }
        }
        return 0;
    }
    const range_src r = range_of(id);
    if (r.rows != nullptr)
        return whal_regdump_add_ranges(p, r.base, r.rows, r.n);
    const indirect_src s = indirect_of(id);
    return whal_regdump_add_indirect(p, s.values, s.n, s.select, k_index_mask, s.data, 0);
}

/* From arena 3; a program the arena has no room for is left out rather
 * than stopping the image.  The engine takes its command buffer's address
 * in 16-byte units. */
void *alloc(uint32_t bytes)
{
    return cmnos_allocram_base_with_alignment_recurse(k_arena | CMNOS_ALLOCRAM_MAY_REFUSE, bytes, k_align);
}

void build_one(uint32_t id)
{
    whal_regdump_prog *p = &g_ctx.prog[id];
    uint32_t cmd = 0, dump = 0;
    needs(id, cmd, dump);
    auto *cbuf = static_cast<uint32_t *>(alloc(4 * (cmd + 1)));
    auto *dbuf = cbuf != nullptr ? static_cast<uint32_t *>(alloc(4 * dump)) : nullptr;
    /* The engine reaches both by bus address: a block outside the region
     * table would stop the image in the crash path. */
    uint64_t bus = 0, cmd_bus = 0;
    if (cbuf == nullptr || dbuf == nullptr ||
        !plat_virt_to_phys_find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cbuf)), &cmd_bus) ||
        !plat_virt_to_phys_find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dbuf)), &bus)) {
        whal_regdump_prog_init(p, nullptr, 0, nullptr, 0, 0);
        return;
    }
    whal_regdump_prog_init(p, cbuf, cmd + 1, dbuf, bus, dump);
    g_ctx.cmd_total += cmd;
    g_ctx.dump_total += dump;
    if (append(id, p) != 0 || whal_regdump_add_end(p) != 0)
        p->cmd = nullptr; /* counted to fit: a program that does not is never run */
}

}  // namespace

whal_regdump_ctx *whal_regdump_ctx_get(void) { return &g_ctx; }

const whal_regdump_range *whal_regdump_phy_rows(void) { return g_phy; }

void whal_regdump_forget(void)
{
    g_ctx = whal_regdump_ctx{};
    g_built = false;
    restore_rows();
    whal_regdump_set_programs(nullptr, 0, nullptr);
}

uint32_t whal_regdump_build_all(void)
{
    if (!g_built) {
        g_built = true;
        g_ctx = whal_regdump_ctx{};
        restore_rows();
        for (uint32_t id = 0; id < WHAL_REGDUMP_PROGS; id++) {
            build_one(id);
            kora_busywait_us(1000);
        }
        whal_regdump_set_programs(g_ctx.prog, WHAL_REGDUMP_PROGS, whal_regdump_rri_engine);
    }
    uint32_t built = 0;
    for (const whal_regdump_prog &p : g_ctx.prog)
        built += p.cmd != nullptr ? 1u : 0u;
    return built;
}

int whal_regdump_set_phy_range(uint32_t index, uint32_t row_id, uint32_t offset, uint32_t words)
{
    if (index >= WHAL_REGDUMP_PHY_ROWS)
        return -1;
    whal_regdump_range &r = g_phy[index];
    r.id = row_id;
    r.offset = offset;
    if (words < r.words)
        r.words = words;
    const phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    whal_regdump_prog *p = &g_ctx.prog[WHAL_REGDUMP_PHY];
    if (phy == nullptr || phy->reg_base == 0 || p->cmd == nullptr)
        return 0;
    /* Word counts only go down, so the rebuild fits the built buffers. */
    p->next = 0;
    p->dump_next = 0;
    if (whal_regdump_add_ranges(p, phy->reg_base, g_phy, WHAL_REGDUMP_PHY_ROWS) != 0 || whal_regdump_add_end(p) != 0)
        p->cmd = nullptr;
    return 0;
}

int32_t whal_regdump_rri_engine(const uint32_t *cmd, uint32_t cmd_words, uint32_t *dump, uint32_t dump_words)
{
    return static_cast<int32_t>(plat_rri_run(const_cast<uint32_t *>(cmd), dump, cmd_words, dump_words, 0, nullptr));
}
