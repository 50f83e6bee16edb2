/*
 * The MAC debug markers and trace selections (see whal_dbg_sel.h).  Per-MAC
 * blocks' registers are in the MAC's window, the UMAC blocks' in the
 * radio's common register window.  Selections are added on the WLAN start
 * and debug-command paths and programmed from trace start or the panic
 * path; nothing is locked.
 */
#include "pcie_radio/whal/whal_dbg_sel.h"

#include "pcie_radio/phyrf/phyrf_debug.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "chips/pcie/qdss.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "platform/pcie/pcie_osal.h"

namespace {

/* A per-MAC block: its select registers (0: none), mux register and
 * field, capture-enable bit. */
struct mac_block {
    // shift is the low bit of a 5-bit mux field, so two blocks on one mux register need shifts at
    // least 5 apart. cap need not equal the id: block 12 uses bit 13 and block 14 bit 18.
    uint32_t id, sel0, sel1, mux, shift, cap;
};
// Ids 13, 15 and 16 have no entry, so find_mac returns null for them and whal_dbg_sel_program
// passes over their rows.
constexpr mac_block k_mac_blocks[] = {
    {1, MAC_DBG_SEL_B1_0, MAC_DBG_SEL_B1_1, MAC_DBG_MUX0, 0, 1},
    {2, MAC_DBG_SEL_B2_0, MAC_DBG_SEL_B2_1, MAC_DBG_MUX0, 5, 2},
    {3, MAC_DBG_SEL_B3_0, MAC_DBG_SEL_B3_1, MAC_DBG_MUX0, 10, 3},
    {4, MAC_DBG_SEL_B4_0, MAC_DBG_SEL_B4_1, MAC_DBG_MUX0, 15, 4},
    {5, MAC_DBG_SEL_B5_0, MAC_DBG_SEL_B5_1, MAC_DBG_MUX0, 20, 5},
    {6, MAC_DBG_SEL_B6_0, MAC_DBG_SEL_B6_1, MAC_DBG_MUX0, 25, 6},
    {7, MAC_DBG_SEL_B7_0, MAC_DBG_SEL_B7_1, MAC_DBG_MUX1, 0, 7},
    {8, MAC_DBG_SEL_B8_0, MAC_DBG_SEL_B8_1, MAC_DBG_MUX1, 5, 8},
    {9, MAC_DBG_SEL_B9_0, MAC_DBG_SEL_B9_1, MAC_DBG_MUX1, 10, 9},
    {10, MAC_DBG_SEL_B10_0, 0, MAC_DBG_MUX1, 15, 10},
    {11, MAC_DBG_SEL_B11_0, 0, MAC_DBG_MUX1, 20, 11},
    {12, MAC_DBG_SEL_B12_0, MAC_DBG_SEL_B12_1, MAC_DBG_MUX2, 0, 13},
    {14, MAC_DBG_SEL_B14_0, MAC_DBG_SEL_B14_1, MAC_DBG_MUX2, 25, 18},
    {17, MAC_DBG_SEL_B17_0, MAC_DBG_SEL_B17_1, MAC_DBG_MUX2, 20, 17},
};

/* A UMAC block: nmasks masks from mask[first] into consecutive select
 * registers from sel, its 4-bit mux field, capture-enable bit. */
struct umac_block {
    uint32_t id, first, nmasks, sel, mux, shift, cap;
};
// Some blocks share select registers: 1026 and 1036 both write the four from UMAC_DBG_SEL_WBM, so
// with both in a table the later row's masks remain. 1025 and 1038 divide theirs, the first taking
// masks 0-1 and the second masks 2-3 eight bytes further on.
constexpr umac_block k_umac_blocks[] = {
    {1025, 0, 2, UMAC_DBG_SEL_TQM, UMAC_DBG_MUX0, 16, 5},
    {1038, 2, 2, UMAC_DBG_SEL_TQM + 8, UMAC_DBG_MUX1, 12, 11},
    {1033, 0, 0, 0, UMAC_DBG_MUX0, 4, 1},
    {1026, 0, 4, UMAC_DBG_SEL_WBM, UMAC_DBG_MUX0, 20, 7},
    {1036, 0, 4, UMAC_DBG_SEL_WBM, UMAC_DBG_MUX1, 4, 12},
    {1027, 0, 2, UMAC_DBG_SEL_REO, UMAC_DBG_MUX0, 12, 4},
    {1037, 2, 2, UMAC_DBG_SEL_REO + 8, UMAC_DBG_MUX1, 8, 10},
    {1029, 0, 2, UMAC_DBG_SEL_TCL, UMAC_DBG_MUX0, 24, 6},
    {1035, 0, 4, UMAC_DBG_SEL_TCL, UMAC_DBG_MUX1, 0, 9},
    {1032, 0, 4, UMAC_DBG_SEL_CE, UMAC_DBG_MUX0, 8, 2},
};

constexpr uint8_t k_slot_bytes_init[WHAL_DBG_SEL_SLOT_BYTES] = {34,  33,  32,  59,  0,   255, 255, 255, 255, 255,
                                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
constexpr uint32_t k_word_a_init = 0x80157BFFu;
constexpr uint32_t k_word_b_init = 0x7FFE0003u;
constexpr uint32_t k_mirror0 = 0x88u;

whal_dbg_sel_table g_table;
uint32_t g_mirror[WHAL_DBG_SEL_ROWS];
uint8_t g_slot_bytes[WHAL_DBG_SEL_SLOT_BYTES];
uint32_t g_word_a, g_word_b;
bool g_running;
// Borrowed from the caller, so the record must live as long as whal_dbg_sel_current may be used.
const whal_dbg_sel_rec *g_current;

uint32_t umac(uint32_t off) { return plat_main_window + off; }

/* The MAC window of mac_id, or 0 when it has none. */
uint32_t mac_base(uint32_t mac_id)
{
    whal_dev *d = whal_default_dev();
    return mac_id == whal_dev_mac_id(d) ? d->base : 0u;
}

void rmw(uint32_t addr, uint32_t clear, uint32_t set) { hwio_write(addr, (hwio_read(addr) & ~clear) | set); }

const mac_block *find_mac(uint32_t id)
{
    for (const mac_block &b : k_mac_blocks)
        if (b.id == id)
            return &b;
    return nullptr;
}

bool active(const whal_dbg_sel_row &r) { return (r.mask[0] | r.mask[1] | r.mask[2] | r.mask[3]) != 0; }

void program_mac(uint32_t base, const whal_dbg_sel_row &r, const mac_block &b)
{
    uint32_t m0 = r.mask[0];
    if (b.id == 8) {
        m0 = (r.mask[0] | r.mask[1]) != 0 ? r.mask[0] : 0u;
        if ((r.mask[0] | r.mask[1]) != 0)
            rmw(base + MAC_DBG_B8_CTRL, MAC_DBG_B8_CTRL_OLD, MAC_DBG_B8_CTRL_NEW);
    }
    hwio_write(base + b.sel0, m0);
    if (b.sel1 != 0)
        hwio_write(base + b.sel1, r.mask[1]);
    // Block 2 (shift 5) in slot 3 clears 0x3E0 and sets 0x60, with the mux register's own _CLEARED
    // bits cleared in the same write.
    uint32_t clear = 0x1Fu << b.shift;
    clear |= b.mux == MAC_DBG_MUX2 ? MAC_DBG_MUX2_CLEARED : MAC_DBG_MUX01_CLEARED;
    rmw(base + b.mux, clear, (r.slot & 0x1Fu) << b.shift);
    rmw(base + MAC_DBG_MUX2, MAC_DBG_MUX2_CLEARED, MAC_DBG_MUX2_ON);
    // Capture bits are only added here; whal_dbg_sel_program drops the old ones before it walks
    // the rows. A row without masks still sets its selects and mux, but not its capture bit.
    if (active(r))
        rmw(base + MAC_DBG_CAP_EN, 0, 1u << b.cap);
    // Block 1 also takes the cached slot bytes, one per 32-bit register, and the two words, so
    // values set while the MAC had no window reach the hardware now.
    if (b.id == 1) {
        for (uint32_t i = 0; i < WHAL_DBG_SEL_SLOT_BYTES; i++)
            hwio_write(base + MAC_DBG_B1_SLOT_BYTES + 4 * i, g_slot_bytes[i]);
        hwio_write(base + MAC_DBG_B1_WORD_A, g_word_a);
        hwio_write(base + MAC_DBG_B1_WORD_B, g_word_b);
    }
}

void program_umac_once(const whal_dbg_sel_row &r, const umac_block &b, uint32_t first, uint32_t n, uint32_t sel)
{
    for (uint32_t i = 0; i < n; i++)
        hwio_write(umac(sel + 4 * i), r.mask[first + i]);
    // The UMAC's mux fields are 4 bits wide: block 1027 (shift 12) in slot 5 clears 0xF000 and
    // sets 0x5000.
    uint32_t clear = 0xFu << b.shift;
    if (b.mux == UMAC_DBG_MUX1)
        clear |= UMAC_DBG_MUX1_CLEARED;
    rmw(umac(b.mux), clear, (r.slot & 0xFu) << b.shift);
    rmw(umac(UMAC_DBG_MUX0), 0, UMAC_DBG_MUX0_ON);
    rmw(umac(UMAC_DBG_CAP_EN), 0, UMAC_DBG_CAP_EN_ON | (active(r) ? 1u << b.cap : 0u));
}

void program_umac(const whal_dbg_sel_row &r)
{
    for (const umac_block &b : k_umac_blocks) {
        if (b.id != r.block_id)
            continue;
        if (b.id == 1035)
            program_umac_once(r, b, 2, 2, b.sel + 8);
        program_umac_once(r, b, b.first, b.nmasks, b.sel);
        return;
    }
}

}  // namespace

void whal_debug_marker_write(whal_dev *dev, uint32_t code, uint32_t value)
{
    if (dev == nullptr)
        dev = whal_default_dev();
    // Without a MAC window the marker is dropped silently, so callers need not check for an
    // attached device.
    if (dev->base == 0)
        return;
    hwio_write(dev->base + MAC_DBG_MARKER,
               MAC_DBG_MARKER_ON | (code & 0x3Fu) << MAC_DBG_MARKER_CODE_SHIFT | (value & MAC_DBG_MARKER_VALUE));
}

void whal_dbg_sel_init(void)
{
    memset(&g_table, 0, sizeof(g_table));
    memset(g_mirror, 0, sizeof(g_mirror));
    for (uint32_t i = 0; i < WHAL_DBG_SEL_ROWS; i++)
        g_table.row[i].block_id = WHAL_DBG_SEL_FREE;
    // Row 0 is reserved and counted as used, which lets whal_debug_set_trace_cfg take index 0 to
    // mean that no row is free.
    g_table.used = 1;
    g_mirror[0] = k_mirror0;
    memcpy(g_slot_bytes, k_slot_bytes_init, sizeof(g_slot_bytes));
    g_word_a = k_word_a_init;
    g_word_b = k_word_b_init;
    g_running = false;
    uint32_t b = mac_base(0);
    if (b != 0)
        hwio_write(b + MAC_DBG_CAP_EN, 0);
}

// One bit per block id: id 33 is bit 1 of word 1. A set bit has no effect while the id's four
// masks are all zero.
uint32_t whal_dbg_sel_cfg_ids[(WHAL_DBG_SEL_IDS + 31) / 32];
uint32_t whal_dbg_sel_id_masks[WHAL_DBG_SEL_IDS][4];

// The table is reset first, so selections added earlier are lost. The result is the number of rows
// added for MAC 0; ids with zero masks, or for which no row was left, are not counted.
uint32_t whal_dbg_sel_wlan_start(void)
{
    whal_dbg_sel_init();
    const uint32_t before = g_table.used;
    for (uint32_t id = 0; id < WHAL_DBG_SEL_IDS; id++) {
        if ((whal_dbg_sel_cfg_ids[id / 32] >> (id % 32) & 1u) == 0)
            continue;
        const uint32_t *m = whal_dbg_sel_id_masks[id];
        whal_debug_set_trace_cfg(0, id, m[0], m[1], m[2], m[3]);
    }
    return g_table.used - before;
}

whal_dbg_sel_table *whal_dbg_sel_table_get(void) { return &g_table; }

const uint32_t *whal_dbg_sel_mirror(void) { return g_mirror; }

void whal_debug_set_trace_cfg(uint32_t mac_id, uint32_t block_id, uint32_t mask0, uint32_t mask1, uint32_t mask2,
                              uint32_t mask3)
{
    if ((mask0 | mask1 | mask2 | mask3) == 0)
        return;
    uint32_t free_row = 0;
    // The scan goes on after a free row is found, because a match further on must win: a block
    // already selected for this MAC keeps its first masks and the new ones are ignored.
    for (uint32_t i = 1; i < WHAL_DBG_SEL_ROWS; i++) {
        const whal_dbg_sel_row &r = g_table.row[i];
        if (r.block_id == block_id && r.mac_id == mac_id)
            return;
        if (free_row == 0 && r.block_id == WHAL_DBG_SEL_FREE)
            free_row = i;
    }
    if (free_row == 0)
        return;
    // Rows fill upward from 1, so used stays one past the last row taken. The first call takes row
    // 1 and makes used 2, and whal_dbg_sel_program then visits rows 0 and 1.
    g_table.used++;
    whal_dbg_sel_row &r = g_table.row[free_row];
    r.mac_id = mac_id;
    r.block_id = block_id;
    r.slot = free_row;
    g_mirror[free_row] = block_id;
    r.mask[0] |= mask0;
    r.mask[1] |= mask1;
    r.mask[2] |= mask2;
    r.mask[3] |= mask3;
}

void whal_dbg_sel_set_slot_byte(uint32_t mac_id, uint32_t index, uint8_t value)
{
    if (index >= WHAL_DBG_SEL_SLOT_BYTES)
        return;
    // The cache changes even when mac_id has no window; program_mac writes it out later with block
    // 1.
    g_slot_bytes[index] = value;
    uint32_t b = mac_base(mac_id);
    if (b != 0)
        hwio_write(b + MAC_DBG_B1_SLOT_BYTES + 4 * index, value);
}

void whal_dbg_sel_set_words(uint32_t mac_id, uint32_t a, uint32_t b)
{
    g_word_a = a;
    g_word_b = b;
    uint32_t base = mac_base(mac_id);
    if (base == 0)
        return;
    hwio_write(base + MAC_DBG_B1_WORD_A, a);
    hwio_write(base + MAC_DBG_B1_WORD_B, b);
}

int whal_dbg_sel_program(const whal_dbg_sel_table *table)
{
    const uint32_t b0 = mac_base(0);
    if (table == nullptr || b0 == 0)
        return -1;
    // Drops capture bits left by an earlier selection, except those in MAC_DBG_CAP_EN_KEPT, before
    // the rows add their own.
    rmw(b0 + MAC_DBG_CAP_EN, ~MAC_DBG_CAP_EN_KEPT, MAC_DBG_CAP_EN_ON);
    hwio_write(b0 + MAC_DBG_TRACE_EN, 1);
    // The cap keeps the walk inside the table whatever the caller's used says.
    const uint32_t used = table->used < WHAL_DBG_SEL_ROWS ? table->used : WHAL_DBG_SEL_ROWS;
    for (uint32_t i = 0; i < used; i++) {
        const whal_dbg_sel_row &r = table->row[i];
        if (r.block_id == WHAL_DBG_SEL_FREE)
            continue;
        if (r.mac_id == 0) {
            hwio_write(b0 + MAC_DBG_TRACE_EN, 1);
            hwio_write(b0 + MAC_DBG_TRACE_EN2, 1);
        }
        if (r.block_id >= WHAL_DBG_SEL_UMAC_FIRST) {
            program_umac(r);
            continue;
        }
        const mac_block *mb = find_mac(r.block_id);
        const uint32_t base = mac_base(r.mac_id);
        if (mb != nullptr && base != 0)
            program_mac(base, r, *mb);
    }
    return 0;
}

void whal_dbg_trace_start(void)
{
    if (g_running)
        return;
    g_running = true;
    // The selections go in before the trace control is started, and the start marker follows once
    // it is on. whal_dbg_trace_stop mirrors this, writing its marker before the control is turned
    // off.
    whal_dbg_sel_program(&g_table);
    hwio_write(umac(UMAC_TRACE_CTRL), UMAC_TRACE_CTRL_START);
    whal_debug_marker_write(nullptr, WHAL_DBG_MARK_TRACE_START, 0);
}

void whal_dbg_trace_stop(void)
{
    if (!g_running)
        return;
    whal_debug_marker_write(nullptr, WHAL_DBG_MARK_TRACE_STOP, 0);
    g_running = false;
    rmw(umac(UMAC_TRACE_CTRL), UMAC_TRACE_CTRL_ON, 0);
}

int whal_dbg_sel_program(const whal_dbg_sel_rec *rec)
{
    if (rec == nullptr || pcie_axi_base == 0)
        return -1;
    const uint32_t b = pcie_axi_base;
    uint32_t used = 0;
    for (const whal_dbg_sel_entry &e : rec->ent)
        used += e.marker != WHAL_DBG_SEL_UNUSED ? 1u : 0u;
    hwio_write(b + MAC_EVT_BLOCK_COUNT, used);
    uint32_t at = 0;
    // Used entries are packed without gaps, five words each, so the third used one begins at word
    // 10 whatever its place in the record. The bound on at keeps the writes within
    // MAC_EVT_SEL_WORDS registers.
    for (const whal_dbg_sel_entry &e : rec->ent) {
        if (e.marker == WHAL_DBG_SEL_UNUSED)
            continue;
        for (uint32_t i = 0; i < 5 && at < MAC_EVT_SEL_WORDS; i++)
            hwio_write(b + MAC_EVT_BLOCK_WORDS + 4 * at++, e.w[i]);
    }
    // Set only after the registers are written, so a refused call leaves the former record
    // current.
    g_current = rec;
    return 0;
}

const whal_dbg_sel_rec *whal_dbg_sel_current(void) { return g_current; }

void whal_phy_debug_capture(whal_dev *dev)
{
    if (dev != nullptr && dev->phy != nullptr)
        phyrf_debug_BbDebugCmdD00_k6(dev->phy);
}

void whal_phy_dbg_reg_select(uint32_t mac_id, uint32_t on)
{
    const whal_dev *dev = whal_default_dev();
    // A mac_id other than the default device's, or a device without a PHY, leaves the selection as
    // it was. What changes below is a variable; no register is written here.
    if (mac_id != whal_dev_mac_id(dev) || dev->phy == nullptr)
        return;
    phyrf_debug.dbg_select = on != 0 ? WHAL_PHY_DBG_SEL_ON : WHAL_PHY_DBG_SEL_OFF;
}
