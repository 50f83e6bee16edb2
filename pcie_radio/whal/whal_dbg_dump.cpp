/*
 * The MAC debug capture at a crash (see whal_dbg_dump.h).  It runs in the
 * error-fatal path with the other threads stopped; the run-once bytes keep
 * the hooks from capturing or marking twice.
 */
#include "pcie_radio/whal/whal_dbg_dump.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/whal/whal_regdump.h"

namespace {

// Reads the MAC, UMAC and PHY debug buses through select, word and byte registers and keeps the
// values in static memory for the crash dump. A table describes each group's registers, and one
// routine walks it: write the select, then read the word and the byte. whal_mac_debug_dump runs
// the groups in a fixed order between the platform's callbacks, recording its stage as it goes.
// whal_dump_init has to come first, since it sets those callbacks and clears the run-once flags.
// MAC registers are reached through the default device's base, the UMAC's through the common
// window.
enum sel_kind : uint8_t { SEL_PLAIN, SEL_LOW4, SEL_SPLIT_FIELDS, SEL_LOW7, SEL_FIELD_THEN_WHOLE };

/* A capture group: rows (rows_full when called full), where its registers
 * are, and how its select is written; rows from split on read the second
 * word and byte registers. */
struct group_desc {
    uint32_t rows, rows_full;
    bool common;
    sel_kind kind;
    uint32_t sel, word0, byte0, word1, byte1, split;
};
// Indexed by whal_dump_group, so the entries must keep the enum's order. No row count may pass
// WHAL_DUMP_ROWS_MAX (81, as in group G), because capture relies on it. Groups E and G move to
// their second register pair at row 18; for the others split equals rows_full and the pair is
// never used.
constexpr group_desc k_groups[WHAL_DUMP_GROUPS] = {
    {64, 64, false, SEL_PLAIN, MAC_DBGBUS_B0_SEL, MAC_DBGBUS_B0_WORD, MAC_DBGBUS_B0_BYTE, 0, 0, 64},
    {76, 76, false, SEL_PLAIN, MAC_DBGBUS_B1_SEL, MAC_DBGBUS_B1_WORD, MAC_DBGBUS_B1_BYTE, 0, 0, 76},
    {42, 42, false, SEL_PLAIN, MAC_DBGBUS_B2_SEL, MAC_DBGBUS_B2_WORD, MAC_DBGBUS_B2_BYTE, 0, 0, 42},
    {17, 17, false, SEL_PLAIN, MAC_DBGBUS_B3_SEL, MAC_DBGBUS_B3_WORD, MAC_DBGBUS_B3_BYTE, 0, 0, 17},
    {23, 23, false, SEL_PLAIN, MAC_DBGBUS_B4_SEL, MAC_DBGBUS_B4_WORD, MAC_DBGBUS_B4_BYTE, 0, 0, 23},
    {14, 14, false, SEL_PLAIN, MAC_DBGBUS_B5_SEL, MAC_DBGBUS_B5_WORD, MAC_DBGBUS_B5_BYTE, 0, 0, 14},
    {61, 61, false, SEL_PLAIN, MAC_DBGBUS_B6_SEL, MAC_DBGBUS_B6_WORD, MAC_DBGBUS_B6_BYTE, 0, 0, 61},
    {32, 32, false, SEL_PLAIN, MAC_DBGBUS_PHYA_SEL, MAC_DBGBUS_PHYA_WORD, MAC_DBGBUS_PHYA_BYTE, 0, 0, 32},
    {11, 11, false, SEL_LOW4, MAC_DBGBUS_PHYB_SEL, MAC_DBGBUS_PHYB_WORD, MAC_DBGBUS_PHYB_BYTE, 0, 0, 11},
    {17, 17, false, SEL_PLAIN, MAC_DBGBUS_PHYC_SEL, MAC_DBGBUS_PHYC_WORD, MAC_DBGBUS_PHYC_BYTE, 0, 0, 17},
    {50, 50, true, SEL_SPLIT_FIELDS, UMAC_DBGBUS_D_SEL, UMAC_DBGBUS_D_WORD, UMAC_DBGBUS_D_BYTE, 0, 0, 50},
    {45,
     45,
     true,
     SEL_LOW7,
     UMAC_DBGBUS_E_SEL,
     UMAC_DBGBUS_E_WORD0,
     UMAC_DBGBUS_E_BYTE0,
     UMAC_DBGBUS_E_WORD1,
     UMAC_DBGBUS_E_BYTE1,
     18},
    {4, 49, true, SEL_PLAIN, UMAC_DBGBUS_F_SEL, UMAC_DBGBUS_F_WORD, UMAC_DBGBUS_F_BYTE, 0, 0, 49},
    {81,
     81,
     true,
     SEL_FIELD_THEN_WHOLE,
     UMAC_DBGBUS_G_SEL,
     UMAC_DBGBUS_G_WORD0,
     UMAC_DBGBUS_G_BYTE0,
     UMAC_DBGBUS_G_WORD1,
     UMAC_DBGBUS_G_BYTE1,
     18},
};
/* The select of a group's row: the row's index, group F's long table
 * from 0x40 on; PHY group A's extra slot. */
constexpr uint32_t k_f_full_first = 0x40u;
constexpr uint32_t k_phy_a_extra_sel = 0x20u;
/* The MAC and PHY groups of stage 5, in order. */
constexpr uint32_t k_stage5_order[] = {WHAL_DUMP_BLOCK0,
                                       WHAL_DUMP_BLOCK6,
                                       WHAL_DUMP_PHY_A,
                                       WHAL_DUMP_BLOCK1,
                                       WHAL_DUMP_PHY_B,
                                       WHAL_DUMP_BLOCK2,
                                       WHAL_DUMP_BLOCK3,
                                       WHAL_DUMP_BLOCK5,
                                       WHAL_DUMP_BLOCK4,
                                       WHAL_DUMP_PHY_C};
constexpr uint32_t k_field14 = 0xFFu << 14; /* bits 14-21 */
constexpr uint32_t k_bit15 = 1u << 15;

whal_dump_platform g_plat;
whal_dump_progress g_prog;
whal_dump_capture g_cap;
whal_dump_snapshot g_snap;
// Both are set before their work begins, so a failure halfway does not start it again from another
// hook.
bool g_dumped, g_marked;
uint16_t g_umac_status[UMAC_STATUS_WORDS];
uint32_t *g_umac_tbl;

uint32_t mac_reg(uint32_t off) { return whal_default_dev()->base + off; }
uint32_t common_reg(uint32_t off) { return plat_main_window + off; }

void rmw(uint32_t addr, uint32_t clear, uint32_t set) { hwio_write(addr, (hwio_read(addr) & ~clear) | set); }

// The number is stored before the work it stands for, so a dump cut short shows the step that was
// under way.
void stage(uint32_t n)
{
    g_prog.stage = n;
    whal_dump_stamp();
}

void write_select(const group_desc &g, uint32_t a, uint32_t row, uint32_t sel)
{
    switch (g.kind) {
    case SEL_PLAIN: hwio_write(a, sel); break;
    case SEL_LOW4: rmw(a, 0xFu, sel & 0xFu); break;
    // The low six bits go to bits 23-28 and bits 8-12 to bits 18-22; the rest of the register is
    // kept. Row 49 (0x31) sets 0x18800000.
    case SEL_SPLIT_FIELDS: rmw(a, 0x3Fu << 23 | 0x1Fu << 18, (sel & 0x3Fu) << 23 | ((sel >> 8) & 0x1Fu) << 18); break;
    case SEL_LOW7: hwio_write(a, sel & 0x7Fu); break;
    case SEL_FIELD_THEN_WHOLE:
        // Below the split the row goes into bits 8-12 and only the register's low six bits
        // survive, so row 17 puts 0x1100 above them. From row 18 on the row number replaces the
        // whole register.
        if (row < g.split)
            hwio_write(a, (hwio_read(a) & 0x3Fu) | (sel & 0x1Fu) << 8);
        else
            hwio_write(a, sel);
        break;
    }
}

void capture_row(whal_dump_row &r, uint32_t word, uint32_t byte)
{
    r.mac[0].word = hwio_read(word);
    r.mac[0].byte = static_cast<uint8_t>(hwio_read(byte));
}

void capture(uint32_t group, bool full)
{
    const group_desc &g = k_groups[group];
    const uint32_t rows = full ? g.rows_full : g.rows;
    auto at = [&](uint32_t off) { return g.common ? common_reg(off) : mac_reg(off); };
    for (uint32_t i = 0; i < rows; i++) {
        whal_dump_row &r = g_cap.row[group][i];
        // Group F's long table selects 0x40 to 0x70, its short one 0 to 3.
        r.select = group == WHAL_DUMP_COMMON_F && full ? k_f_full_first + i : i;
        uint32_t e_saved = 0;
        // Group E's last row is read with the control's bits 14-21 holding only bit 15; just that
        // field is saved and put back after the read.
        if (group == WHAL_DUMP_COMMON_E && i + 1 == rows) {
            e_saved = hwio_read(common_reg(UMAC_DBGBUS_E_CTRL)) & k_field14;
            rmw(common_reg(UMAC_DBGBUS_E_CTRL), k_field14, k_bit15);
        }
        write_select(g, at(g.sel), i, r.select);
        const bool second = i >= g.split;
        capture_row(r, at(second ? g.word1 : g.word0), at(second ? g.byte1 : g.byte0));
        if (group == WHAL_DUMP_COMMON_E && i + 1 == rows)
            rmw(common_reg(UMAC_DBGBUS_E_CTRL), k_field14, e_saved);
    }
    // Rows beyond this count may be left from a longer capture: group F read with 49 rows and then
    // with 4 still holds the old rows 4 to 48.
    g_cap.rows[group] = rows;
    if (group == WHAL_DUMP_PHY_A) {
        // The extra row is read with bit 15 set in the control. Afterwards bits 14-21 come back
        // from saved, while the low 14 bits are taken from a fresh read.
        const uint32_t saved = hwio_read(mac_reg(MAC_DBGBUS_PHYA_CTRL));
        hwio_write(mac_reg(MAC_DBGBUS_PHYA_CTRL), (saved & 0x3FFFu) | k_bit15);
        g_cap.phy_a_extra.select = k_phy_a_extra_sel;
        hwio_write(mac_reg(MAC_DBGBUS_PHYA_SEL), k_phy_a_extra_sel);
        capture_row(g_cap.phy_a_extra, mac_reg(MAC_DBGBUS_PHYA_WORD), mac_reg(MAC_DBGBUS_PHYA_BYTE));
        const uint32_t now = hwio_read(mac_reg(MAC_DBGBUS_PHYA_CTRL));
        hwio_write(mac_reg(MAC_DBGBUS_PHYA_CTRL), (now & 0x3FFFu) | (saved & k_field14));
    }
}

}  // namespace

// The callbacks are copied, so plat need not outlive the call; null leaves them all null and their
// steps skipped. The UMAC table's buffer is forgotten, so it has to be set after this.
void whal_dump_init(const whal_dump_platform *plat)
{
    g_plat = plat != nullptr ? *plat : whal_dump_platform{};
    memset(&g_prog, 0, sizeof(g_prog));
    memset(&g_cap, 0, sizeof(g_cap));
    memset(&g_snap, 0, sizeof(g_snap));
    g_dumped = false;
    g_marked = false;
    memset(g_umac_status, 0, sizeof(g_umac_status));
    g_umac_tbl = nullptr;
}

whal_dump_progress *whal_dump_progress_get(void) { return &g_prog; }
const whal_dump_capture *whal_dump_capture_get(void) { return &g_cap; }

void whal_dump_stamp(void)
{
    // The wrap is tested before the store, so index rests at 30 once the last slot is filled and
    // the next call writes slot 0.
    if (g_prog.index > WHAL_DUMP_STAMPS - 1)
        g_prog.index = 0;
    g_prog.stamp[g_prog.index++] = static_cast<uint32_t>(kora_cycles_get());
}

void whal_mac_dbg_capture_block(whal_dev *dev, uint32_t block)
{
    (void)dev;
    capture(block <= WHAL_DUMP_BLOCK6 ? block : WHAL_DUMP_BLOCK0, false);
}

void whal_mac_dbg_capture_group(uint32_t group, bool full)
{
    if (group < WHAL_DUMP_GROUPS)
        capture(group, full);
}

void whal_beacon_stop_for_dump(void)
{
    // The 5 sent here equals WHAL_BEACON_OP_STOP in whal_beacon_ctrl.h; the two must stay equal if
    // whal_beacon_ctrl_op is the callback.
    if (g_plat.beacon_ctrl != nullptr)
        g_plat.beacon_ctrl(WHAL_BEACON_CTRL_STOP);
}

void whal_dump_mark(void)
{
    whal_dump_obj *o = g_plat.dump_object != nullptr ? g_plat.dump_object() : nullptr;
    if (o == nullptr)
        return;
    o->marker = WHAL_DUMP_MARKER;
    o->flag = 1;
}

void whal_dump_mark_once(void)
{
    if (g_marked)
        return;
    // Set before the polling, so a wait that ran out is not repeated by a later hook. 1000 polls
    // of 1 us last about 1 ms plus the callback's own time.
    g_marked = true;
    /* The wait is bounded: this runs inside the crash path, where a
     * platform that never made its object must not hang the dump. */
    for (uint32_t i = 0; i < WHAL_DUMP_MARK_POLLS; i++) {
        whal_dump_obj *o = g_plat.dump_object != nullptr ? g_plat.dump_object() : nullptr;
        if (o != nullptr) {
            o->marker = WHAL_DUMP_MARKER;
            o->flag = 1;
            return;
        }
        kora_busywait_us(1);
    }
}

void whal_dump_regs_snapshot(void)
{
    g_snap.r11014 = hwio_read(mac_reg(MAC_SNAP_A)) & 0x3FFFFFFFu;
    g_snap.r900c = hwio_read(mac_reg(MAC_SNAP_B)) & 0x1FFFFFFFu;
    g_snap.ra034 = hwio_read(mac_reg(MAC_SNAP_C)) & 0xFFFFFu;
}

const whal_dump_snapshot *whal_dump_snapshot_get(void) { return &g_snap; }

void whal_mac_debug_dump(void)
{
    // With a zero base there is no MAC window to read. The flag stays clear then, so a later call
    // with a base can still capture.
    if (g_dumped || whal_default_dev()->base == 0)
        return;
    g_dumped = true;
    g_prog.start = static_cast<uint32_t>(kora_cycles_get());
    stage(1);
    whal_beacon_stop_for_dump();
    stage(2);
    whal_dump_mark_once();
    stage(3);
    capture(WHAL_DUMP_COMMON_E, false);
    capture(WHAL_DUMP_COMMON_G, false);
    capture(WHAL_DUMP_COMMON_D, false);
    capture(WHAL_DUMP_COMMON_F, true);
    if (g_plat.umac_table_dump != nullptr)
        g_plat.umac_table_dump();
    stage(4);
    stage(5);
    for (uint32_t g : k_stage5_order)
        capture(g, false);
    if (g_plat.radio_crash_dump != nullptr)
        g_plat.radio_crash_dump();
    stage(6);
    stage(7);
    stage(8);
    hwio_write(mac_reg(MAC_DBG_DUMP_FREEZE), (hwio_read(mac_reg(MAC_DBG_DUMP_FREEZE)) & 0x3Eu) | 1u);
    if (g_plat.run_regdump != nullptr)
        g_plat.run_regdump();
    stage(9);
    stage(10);
    if (g_plat.save_tracer != nullptr)
        g_plat.save_tracer();
    stage(11);
    const uint32_t h = hwio_read(common_reg(UMAC_DBG_DUMP_HOLD));
    // Keeps bits 0-12 and 16, sets bit 13 and clears the rest: 0xFFFFFFFF becomes 0x00013FFF.
    hwio_write(common_reg(UMAC_DBG_DUMP_HOLD), (h & (0x1FFFu | 1u << 16)) | 1u << 13);
    stage(12);
    if (g_plat.dump_hook != nullptr)
        g_plat.dump_hook();
    stage(WHAL_DUMP_STAGE_LAST);
}

uint32_t whal_dump_copy_programs(uint32_t mac, uint32_t *buf, uint32_t buf_words)
{
    if (buf == nullptr || g_plat.radio_crash_dump == nullptr)
        return 0;
    const whal_regdump_prog *p = mac == 0 ? &whal_regdump_ctx_get()->prog[WHAL_REGDUMP_MAC] : nullptr;
    uint32_t n = 0;
    if (p != nullptr && p->dump != nullptr) {
        // dump_next counts bytes, the other sizes words. With dump_next 100, dump_words 64 and
        // buf_words 16 the count falls from 25 to 16, and the full buffer then takes no end word.
        n = p->dump_next / 4 < p->dump_words ? p->dump_next / 4 : p->dump_words;
        n = n < buf_words ? n : buf_words;
        memcpy(buf, p->dump, 4u * n);
    }
    g_plat.radio_crash_dump();
    if (n < buf_words)
        buf[n] = WHAL_DUMP_COPY_END;
    // Measured from the end of the copy: 40960 bytes are 10240 words, so after 25 copied words the
    // second end word lands at index 10265.
    const uint32_t far = n + WHAL_DUMP_COPY_FAR_BYTES / 4;
    if (mac == 0 && far < buf_words)
        buf[far] = WHAL_DUMP_COPY_END;
    return n;
}

void whal_dump_umac_status(void)
{
    for (uint32_t i = 0; i < UMAC_STATUS_WORDS; i++)
        g_umac_status[i] = static_cast<uint16_t>(hwio_read(common_reg(UMAC_STATUS_FIRST + 4 * i)));
}

const uint16_t *whal_dump_umac_status_get(void) { return g_umac_status; }

// Only the pointer is kept, so the buffer must stay valid until the dump has run.
void whal_umac_table_dump_buffer_set(uint32_t *buf) { g_umac_tbl = buf; }

void whal_umac_table_dump(void)
{
    if (g_umac_tbl == nullptr)
        return;
    for (uint32_t e = 0; e < UMAC_TBL_ENTRIES; e++) {
        uint32_t *row = g_umac_tbl + e * UMAC_TBL_WORDS;
        // The select must be written before the data is read, since the same data registers serve
        // every entry.
        hwio_write(common_reg(UMAC_TBL_SEL), e);
        row[0] = hwio_read(common_reg(UMAC_TBL_DATA)) & UMAC_TBL_FIRST_MASK;
        for (uint32_t w = 1; w < UMAC_TBL_WORDS; w++)
            row[w] = hwio_read(common_reg(UMAC_TBL_DATA + 4 * w));
    }
}
