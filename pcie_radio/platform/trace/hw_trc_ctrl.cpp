/*
 * The hardware tracer's control (see hw_trc_cfg.h): starting and stopping
 * the traced sections on the chip, the trace start of the trace mode
 * request, and the collection that hands the router's buffer to the host
 * as a file pulled through the firmware service's file transfer.
 *
 * Register offsets are the chip's (chips/pcie/qdss.h), written through the
 * main window.  The file's data are read from the trace buffer the host
 * lent, which this domain maps at its bus address.
 */
#include "pcie_radio/platform/trace/hw_trc_cfg.h"

#include <cstdio>
#include <cstring>

#include "chips/pcie/qdss.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_file.h"
#include "pcie_radio/platform/service/zeph_plat_trace.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/trace/trace_sink.h"
#include "pcie_radio/platform/trace/vdss_trace.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "platform/pcie/pcie_osal.h"

// Starts and stops the parsed sections on the chip and hands the recorded trace to the host as
// files. A start selects the sink, opens the funnels and ports, and only then starts each section;
// the MAC event part programs the main record, so hw_trc_evt_rec_prepare has to fill that first. A
// collection stops the sections, describes the buffer in g_snap and announces a file, after which
// snap_data or etb_data supplies its bytes piece by piece. g_snap, g_etb_kind and plat_file_state
// each describe a single file, the latest one announced.
hw_trc_state_t hw_trc_state;
uint8_t hw_trc_cfg_loaded;
uint8_t hw_trc_mem_req;

namespace {

constexpr uint32_t k_settle_us = 250; /* 4,800 ticks of the 19.2 MHz system timer */

void reg(uint32_t off, uint32_t value) { hwio_write(pcie_axi_base + off, value); }
uint32_t reg_get(uint32_t off) { return hwio_read(pcie_axi_base + off); }
// Writes the key to the component's lock access register; the funnel writes in this file come
// after it.
void unlock_at(uint32_t off) { reg(off + QDSS_LAR, QDSS_UNLOCK_KEY); }

// Slots 0 to 11 are for section kinds and 12 + b for sink b, so sink 7 uses the last one, 19.
uint8_t g_file_count[HW_TRC_KINDS + 8];
/* The main MAC event-trace record and the registered dynamic sections'. */
whal_dbg_sel_rec g_main_rec;
// Indexed by the same id as g_dyn, and filled once when the section registers.
whal_dbg_sel_rec g_dyn_rec[HW_TRC_DYN_MAX];

void rec_clear(whal_dbg_sel_rec &r, uint32_t limit)
{
    r = whal_dbg_sel_rec{};
    r.limit = limit;
    // Entries that rec_fill does not reach keep this mark, so a record with few blocks is still
    // well defined.
    for (whal_dbg_sel_entry &e : r.ent)
        e.marker = WHAL_DBG_SEL_UNUSED;
}

/* Copies the used block entries (word 0 bits 0-3 set) of every MAC
 * subsystem into r, at most 30. */
void rec_fill(whal_dbg_sel_rec &r, const hw_trc_subsys *ss)
{
    // Runs on across subsystems, so the limit is for the whole record: with 20 used MAC blocks
    // followed by 14 used UMAC blocks, the last four UMAC blocks are left out.
    uint32_t at = 0;
    for (; ss != nullptr; ss = ss->next) {
        const auto *blocks = static_cast<const hw_trc_block *>(ss->blocks);
        // Assumes a full block array for the subsystem index, which the MAC event and dynamic
        // sections have.
        const uint32_t n = hw_trc_block_count(ss->index);
        for (uint32_t i = 0; i < n && at < WHAL_DBG_SEL_ENTRIES; i++) {
            if ((blocks[i].w[0] & 0xFu) == 0)
                continue;
            r.ent[at].marker = blocks[i].w[0];
            for (uint32_t k = 0; k < 5; k++)
                r.ent[at].w[k] = blocks[i].w[k];
            at++;
        }
    }
}
uint32_t g_file_id;
// Several PHY event sections share one hardware trace: the first start turns it on, the first stop
// turns it off, and repeats do nothing.
bool g_phy_running;

struct snapshot {
    uint64_t seg_addr[2];
    uint32_t seg_size[2];
    uint32_t segs;
    uint32_t seg;    /* the segment being sent */
    uint32_t offset; /* bytes of it sent */
} g_snap;

/* The router's buffer after a flush: one segment, or two when it wrapped
 * (write pointer to end, then start to write pointer). */
void etr_snapshot(void)
{
    (void)trace_sink_stop(1);
    // Starting from 0 means that a register read which stores nothing ends up as an empty segment.
    uint32_t base = 0, sts = 0, rwp = 0;
    (void)trace_sink_reg_read(1, TMC_DBALO, &base);
    (void)trace_sink_reg_read(1, TMC_STS, &sts);
    (void)trace_sink_reg_read(1, TMC_RWP, &rwp);
    g_snap = snapshot{};
    const uint64_t buf = hw_trc_state.buf_addr;
    const uint32_t size = hw_trc_state.buf_size;
    // Offset of the write pointer in the buffer; a pointer outside the buffer counts as offset 0.
    uint32_t wp = rwp >= base && rwp - base <= size ? rwp - base : 0;
    // When full, the oldest data begin at the write pointer. With size 0x1000 and offset 0x300 the
    // file is 0xD00 bytes from offset 0x300, then 0x300 bytes from the start. At offset 0 the
    // whole buffer is one segment, and an offset equal to the size takes the other branch, which
    // also gives the whole buffer.
    if ((sts & TMC_STS_FULL) != 0 && wp < size) {
        g_snap.seg_addr[0] = buf + wp;
        g_snap.seg_size[0] = size - wp;
        g_snap.seg_addr[1] = buf;
        g_snap.seg_size[1] = wp;
        g_snap.segs = wp != 0 ? 2 : 1;
    } else {
        g_snap.seg_addr[0] = buf;
        g_snap.seg_size[0] = wp;
        g_snap.segs = 1;
    }
}

// Fills the caller's piece across segment borders and returns 1 while more follows. With segments
// of 0xD00 and 0x300 and a capacity of 0x800, the first call gives 0x800 and returns 1; the second
// gives 0x500 + 0x300 and returns 0.
int snap_data(uint8_t *data, uint32_t *out_len, uint32_t capacity, void *, uint32_t, uint8_t *)
{
    uint32_t n = 0;
    while (n < capacity && g_snap.seg < g_snap.segs) {
        uint32_t left = g_snap.seg_size[g_snap.seg] - g_snap.offset;
        uint32_t take = left < capacity - n ? left : capacity - n;
        const auto *src =
            reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(g_snap.seg_addr[g_snap.seg] + g_snap.offset));
        if (take != 0)
            memcpy(data + n, src, take);
        n += take;
        g_snap.offset += take;
        // Also moves past a segment of size 0, so an empty buffer ends the loop instead of holding
        // it.
        if (g_snap.offset >= g_snap.seg_size[g_snap.seg]) {
            g_snap.seg++;
            g_snap.offset = 0;
        }
    }
    *out_len = n;
    return g_snap.seg < g_snap.segs ? 1 : 0;
}

/* An on-chip buffer's file: its size from the sink, its data read from it
 * in pieces. */
uint32_t g_etb_kind;

int etb_data(uint8_t *data, uint32_t *out_len, uint32_t capacity, void *, uint32_t, uint8_t *)
{
    /* No more than the size the file was announced with. */
    const uint32_t want = capacity < plat_file_state.remaining ? capacity : plat_file_state.remaining;
    uint32_t got = 0;
    if (trace_sink_read(g_etb_kind, data, want, &got) != 0)
        got = 0;
    *out_len = got;
    // A short or failed read ends the file. After a full last piece nothing remains, so the next
    // call has got equal to 0 and returns 0.
    return got == want && got != 0 ? 1 : 0;
}

void save_file(const char *name, plat_file_data_fn cb = nullptr, uint32_t size = 0);

void save_etb(uint32_t kind, const char *name)
{
    // etb_data gets no usable context argument, so the sink it must read is kept here.
    g_etb_kind = kind;
    uint32_t words = 0;
    (void)trace_sink_reg_read(kind, TMC_RSZ, &words);
    // With no segments, save_file adds nothing to the size passed in, and the file is announced
    // with that size alone.
    g_snap = snapshot{};
    // The size register counts 32-bit words, hence the factor of 4.
    save_file(name, etb_data, words * 4);
}

void save_file(const char *name, plat_file_data_fn cb, uint32_t size)
{
    // Static and refilled by each call, so calls must not overlap; the clearing removes the
    // previous file's name and segments.
    static wlfw_file_save_ind_msg ind;
    memset(&ind, 0, sizeof ind);
    uint32_t total = size;
    // Segments are marked valid only for data in memory. An on-chip buffer has no address to give
    // and can only be pulled through its callback.
    ind.mem_seg_valid = cb == nullptr ? 1 : 0;
    ind.mem_seg_len = g_snap.segs;
    for (uint32_t i = 0; i < g_snap.segs; i++) {
        ind.mem_seg[i].addr = g_snap.seg_addr[i];
        ind.mem_seg[i].size = g_snap.seg_size[i];
        ind.mem_seg[i].type = 6;
        total += g_snap.seg_size[i];
    }
    ind.total_size = total;
    ind.file_name_valid = 1;
    // Copying one byte less than the field, after the clearing above, keeps a terminating zero for
    // any name length.
    strncpy(ind.file_name, name, sizeof ind.file_name - 1);
    // The transfer state has to be complete before the indication goes out, since the host may ask
    // for the data as soon as it sees it.
    plat_file_state = plat_file_xfer{1, cb != nullptr ? cb : snap_data, 0, ++g_file_id, total};
    (void)wlfw_send_trace_save_ind(&ind);
}

void mac_event_start(void)
{
    reg(MAC_EVT_SEL, hw_trc_state.mac_evt_ctrl);
    // Read, then written back, so the bits other than 3 and 4 stay as they are.
    reg(MAC_EVT_SEL2, reg_get(MAC_EVT_SEL2) | 0x18u);
    unlock_at(MAC_TRC_FUNNEL_B);
    unlock_at(MAC_TRC_FUNNEL_C);
    unlock_at(MAC_TRC_FUNNEL_A);
    reg(MAC_TRC_CTI, 0x3BF3);
    for (uint32_t off : {0x10u, 0x14u, 0x20u, 0x24u})
        reg(MAC_TRC_CTI + off, 0);
    reg(MAC_TRC_FUNNEL_A, 0x3FF);
    reg(MAC_TRC_FUNNEL_B, 0x3FF);
    reg(MAC_TRC_FUNNEL_C, 0x3FF);
    for (uint32_t i = 0; i < 4; i++)
        reg(MAC_TRC_MASK + 4 * i, 0xFFFFFFFFu);
    reg(MAC_TLV_ENABLE, 1);
    (void)whal_dbg_sel_program(&g_main_rec);
    // Bit 0 is the run bit, the one mac_event_stop clears. It is set only after the funnels, masks
    // and main record are in place.
    reg(MAC_EVT_CTRL, 0x1003);
    // Clears bits 13 to 16 of the control word written at the top, once the trace is running.
    reg(MAC_EVT_SEL, reg_get(MAC_EVT_SEL) & ~(0xFu << 13));
}

void phy_event_mask(void)
{
    reg(PHY_EVT_TRACE, 0x6E03);
    for (uint32_t i = 0; i < 4; i++)
        reg(MAC_TRC_MASK + 4 * i, 0xFFFFFFFFu);
}

}  // namespace

// Merges the blocks of all MAC event sections into the one main record, in list order. An empty
// list leaves a record with no used entries.
void hw_trc_evt_rec_prepare(const hw_trc_section *list)
{
    rec_clear(g_main_rec, 0x190000);
    for (const hw_trc_section *s = list; s != nullptr; s = s->next)
        if (s->index == HW_TRC_MAC_EVENT && s->settings != nullptr)
            rec_fill(g_main_rec, static_cast<const hw_trc_mac_event *>(s->settings)->subsys);
}

void hw_trc_section_start(hw_trc_section *s)
{
    if (s == nullptr)
        return;
    switch (s->index) {
    case HW_TRC_MAC_EVENT: mac_event_start(); break;
    case HW_TRC_MAC_TLV: {
        const auto *t = static_cast<const hw_trc_mac_tlv *>(s->settings);
        // Only "mac0" and "mac1" have a TLV trace to start here; for "mac2" and "umac" the section
        // does nothing.
        if (t != nullptr && t->mac <= 1) {
            unlock_at(MAC_TLV_TRACE);
            reg(MAC_TLV_TRACE, 0xB4B);
            unlock_at(MAC_TLV_TRACE);
        }
        break;
    }
    case HW_TRC_PHY_EVENT:
        if (!g_phy_running) {
            g_phy_running = true;
            ftmIf_DebugCmd_D14(55, 1);
            phy_event_mask();
        }
        break;
    case HW_TRC_UMAC_NOC: {
        // Order matters: register 0x608 is zeroed first and gets its working value only after the
        // 0x6xx and 0x7xx registers are set, and 0x008 is written last. The values are fixed and
        // do not depend on the section.
        constexpr uint32_t seq[][2] = {{0x608, 0},
                                       {0x618, 256},
                                       {0x620, 31},
                                       {0x720, 0x80000000u},
                                       {0x724, 0},
                                       {0x728, 0xFFFFFFFFu},
                                       {0x72C, 31},
                                       {0x738, 1},
                                       {0x608, 38},
                                       {0x018, 31},
                                       {0x010, 54},
                                       {0x008, 1}};
        for (const auto &w : seq)
            reg(UMAC_NOC_PROBE + w[0], w[1]);
        break;
    }
    case HW_TRC_DYN_MAC_EVENT: (void)hw_trc_dyn_event_register(s); break;
    default: break;
    }
}

namespace {

/* Message 124 of "WLAN RT0": the stop of section 1 or 5 runs there. */
constexpr uint32_t k_rt0 = 1;
constexpr uint32_t k_msg_trace_stop = 124;
// Entry 0 is the MAC event stop, entry 1 the PHY event stop.
uint8_t g_stop_pending[2];

/* True when the stop went to RT0 as a message (once while pending). */
bool stop_on_rt0(uint32_t which, uint32_t arg)
{
    // The stop runs in place when the caller already is RT0 or when that thread does not exist;
    // otherwise it is posted.
    cmnos_thread_blk *rt0 = cmnos_thread_get_by_id(k_rt0);
    if (rt0 != nullptr && cmnos_thread_get_current_id() != k_rt0) {
        // The exchange lets exactly one of several concurrent callers post the message; the others
        // return true and rely on it.
        if (__atomic_exchange_n(&g_stop_pending[which], 1, __ATOMIC_ACQ_REL) == 0)
            (void)cmnos_thread_msg_send(rt0, k_msg_trace_stop, arg, 0, 0);
        return true;
    }
    __atomic_store_n(&g_stop_pending[which], 0, __ATOMIC_RELEASE);
    return false;
}

void mac_event_stop(void) { reg(MAC_EVT_CTRL, reg_get(MAC_EVT_CTRL) & ~1u); }

void phy_event_stop(void)
{
    if (!g_phy_running)
        return;
    g_phy_running = false;
    ftmIf_DebugCmd_D14(55, 0);
    phy_event_mask();
}

}  // namespace

void hw_trc_stop_msg(uint64_t arg)
{
    switch (arg) {
    case 1:
        // Cleared before the stop runs, so a request arriving meanwhile posts a new message
        // instead of being taken for the one in progress.
        __atomic_store_n(&g_stop_pending[0], 0, __ATOMIC_RELEASE);
        mac_event_stop();
        break;
    case 5:
        __atomic_store_n(&g_stop_pending[1], 0, __ATOMIC_RELEASE);
        phy_event_stop();
        break;
    default: break;
    }
}

// Undoes what hw_trc_section_start did for the kinds that have a stop. For the two event kinds the
// work may only have been posted when this returns.
void hw_trc_section_stop(hw_trc_section *s)
{
    if (s == nullptr)
        return;
    switch (s->index) {
    case HW_TRC_MAC_EVENT:
        // The argument is the section kind, 1 here and 5 for PHY, and selects the case in
        // hw_trc_stop_msg.
        if (!stop_on_rt0(0, 1))
            mac_event_stop();
        break;
    case HW_TRC_MAC_TLV: (void)vdss_port_disable("port_lmac0_tlv"); break;
    case HW_TRC_PHY_EVENT:
        if (!stop_on_rt0(1, 5))
            phy_event_stop();
        break;
    case HW_TRC_UMAC_NOC:
        // Zeroes the last three registers the start sequence wrote; the other settings stay, as
        // the next start writes them again.
        reg(UMAC_NOC_PROBE + 0x018, 0);
        reg(UMAC_NOC_PROBE + 0x010, 0);
        reg(UMAC_NOC_PROBE + 0x008, 0);
        break;
    default: break;
    }
}

void hw_trc_stop_all(hw_trc_section *list)
{
    for (hw_trc_section *s = list; s != nullptr; s = s->next)
        hw_trc_section_stop(s);
}

uint32_t hw_trc_crash_stop(uint32_t prev)
{
    if (hw_trc_state.trace_state != 1)
        return prev;
    // Changed before the stops, so a further call returns at the test above and does not stop
    // everything twice.
    hw_trc_state.trace_state = 2;
    hw_trc_stop_all(hw_trc_sections());
    (void)trace_sink_stop(1);
    return prev;
}

void hw_trc_file_name(uint32_t kind, const char *prefix, char *out, uint32_t bytes)
{
    // A kind beyond the table shares the counter of kind 0.
    uint32_t slot = kind < sizeof g_file_count ? kind : 0;
    // Prefix "cHwTrc" gives cHwTrc0.bin up to cHwTrc9.bin and then cHwTrc0.bin again.
    std::snprintf(out, bytes, "%s%u.bin", prefix, static_cast<unsigned>(g_file_count[slot] % 10));
    g_file_count[slot] = static_cast<uint8_t>((g_file_count[slot] + 1) % 10);
}

void hw_trc_collect(uint64_t mask)
{
    if ((mask & 1u) != 0 && hw_trc_cfg_loaded != 0) {
        hw_trc_stop_all(hw_trc_sections());
        // The stops may still be messages waiting for RT0 at this point; the wait gives them time
        // before the buffer is measured.
        kora_busywait_us(k_settle_us);
        etr_snapshot();
        char name[24];
        hw_trc_file_name(0, "cHwTrc", name, sizeof name);
        save_file(name);
        kora_busywait_us(k_settle_us);
        (void)wlfw_send_trace_free_ind();
        (void)trace_sink_stop(1);
    }
    // Only bits 1 to 7 are looked at, and unlike bit 0 these files do not need a loaded
    // configuration, nor do they stop the sections.
    for (uint32_t b = 1; b <= 7; b++) {
        if ((mask & (1ull << b)) == 0)
            continue;
        char name[24];
        hw_trc_file_name(HW_TRC_KINDS + b, hw_trc_sink_name(b), name, sizeof name);
        /* Sinks 3 and 4 are the on-chip buffers of the connectivity side
         * and of the core; the router's buffer is sink 1. */
        if (b == 3 || b == 4) {
            // The sink numbers of the configuration differ from the trace sink kinds: sink 3 is
            // kind 2, sink 4 is kind 0.
            save_etb(b == 3 ? 2u : 0u, name);
            continue;
        }
        if (b == 1)
            etr_snapshot();
        else
            g_snap = snapshot{};
        save_file(name);
    }
}

/* ---- dynamic sections -------------------------------------------------------------- */

namespace {

// These pointers lead into the parser's pool, which is why hw_trc_cfg_parse resets the selection
// before it clears that memory.
hw_trc_section *g_dyn[HW_TRC_DYN_MAX];
uint32_t g_dyn_count;
int32_t g_dyn_current = 255;

}  // namespace

int hw_trc_dyn_event_register(hw_trc_section *s)
{
    if (s == nullptr || s->index != HW_TRC_DYN_MAC_EVENT)
        return -1;
    // Registering a section again returns its old id and does not refill its record.
    for (uint32_t i = 0; i < g_dyn_count; i++)
        if (g_dyn[i] == s)
            return static_cast<int>(i);
    if (g_dyn_count >= HW_TRC_DYN_MAX)
        return -1;
    const uint32_t id = g_dyn_count++;
    g_dyn[id] = s;
    rec_clear(g_dyn_rec[id], 0x190000);
    if (s->settings != nullptr)
        rec_fill(g_dyn_rec[id], static_cast<const hw_trc_dyn *>(s->settings)->subsys);
    return static_cast<int>(id);
}

// The records themselves are left alone: with the count at 0 no id below 255 reaches them, and
// each is cleared when its id is given out again.
void hw_trc_dyn_select_reset(void)
{
    memset(g_dyn, 0, sizeof g_dyn);
    g_dyn_count = 0;
    g_dyn_current = 255;
}

const whal_dbg_sel_rec *hw_trc_evt_rec(uint32_t id)
{
    // 255 cannot collide with a dynamic id, as those stay below HW_TRC_DYN_MAX (20).
    if (id == 255)
        return &g_main_rec;
    return id < g_dyn_count ? &g_dyn_rec[id] : nullptr;
}

void trace_port_notify_panic(uint32_t id)
{
    if (id == 255) {
        g_dyn_current = 255;
        (void)whal_dbg_sel_program(&g_main_rec);
        return;
    }
    if (id >= g_dyn_count || g_dyn[id] == nullptr || g_dyn[id]->settings == nullptr)
        return;
    g_dyn_current = static_cast<int32_t>(id);
    (void)whal_dbg_sel_program(&g_dyn_rec[id]);
}

/* ---- trace start ------------------------------------------------------------------- */

namespace {

[[noreturn]] void ctrl_assert(const char *function, uint32_t line) { cmnos_assert_fail("hw_trc_ctrl", function, line); }

void plat_config_etr_sink_for_soc_vdss_larchen(void)
{
    const uint32_t addr = static_cast<uint32_t>(hw_trc_state.buf_addr);
    // Mapped once and kept over later starts; hw_trc_reset clears the mark.
    if (hw_trc_state.etr_mapped == 0) {
        uint32_t got = kora_mem_region_map_fixed(
            "WLAN_SRAM", addr, hw_trc_state.buf_size, 3, 0x14, hw_trc_state.buf_addr - PLAT_WLAN_SRAM_PHYS);
        // The mapping must land at the requested address, because snap_data reads the buffer
        // through its bus address.
        if (got != addr)
            ctrl_assert("plat_config_etr_sink_for_soc_vdss_larchen", 868);
        hw_trc_state.etr_mapped = 1;
    }
    (void)vdss_etr_mem_add(addr, 0, hw_trc_state.buf_size);
    (void)vdss_sink_set(VDSS_SINK_ETR);
    (void)trace_sink_arm(1);
}

}  // namespace

void hw_trc_trace_start(void)
{
    (void)vdss_etm_port_set(0);
    // Kinds 1 and -1 match neither branch, so the sink selection stays as it is.
    if (hw_trc_state.sink_kind == 2)
        (void)vdss_sink_set(VDSS_SINK_ETB);
    else if (hw_trc_state.sink_kind == 0)
        plat_config_etr_sink_for_soc_vdss_larchen();
    for (uint32_t off : {QDSS_LOW_FUNNEL_A, QDSS_LOW_FUNNEL_B})
        reg(off + QDSS_LAR, QDSS_UNLOCK_KEY);
    reg(QDSS_LOW_FUNNEL_A, QDSS_LOW_FUNNEL_ALL);
    reg(QDSS_LOW_FUNNEL_B, QDSS_LOW_FUNNEL_ALL);
    for (uint32_t off : {QDSS_LOW_FUNNEL_A, QDSS_LOW_FUNNEL_B})
        reg(off + QDSS_LAR, QDSS_UNLOCK_KEY);
    const uint32_t m = hw_trc_state.etr_mode;
    // Mode 5 becomes mode 2 of the second sink, modes 3 and 4 become 0; any other mode leaves that
    // sink alone.
    if (m >= 3 && m <= 5)
        (void)trace_sink2_mode(m == 5 ? 2u : 0u);
    (void)vdss_port_enable("port_umac_event");
    (void)vdss_port_enable("port_phya");
    // Has to precede the loop below, which registers the dynamic sections again in list order from
    // id 0; those ids are what the panic handlers name.
    hw_trc_dyn_select_reset();
    // The sections start last, when the sink, funnels and ports are ready to carry what they emit.
    for (hw_trc_section *s = hw_trc_sections(); s != nullptr; s = s->next)
        hw_trc_section_start(s);
}

void hw_trc_reset(void)
{
    hw_trc_state = hw_trc_state_t{};
    hw_trc_cfg_loaded = 0;
    hw_trc_mem_req = 0;
    memset(g_file_count, 0, sizeof g_file_count);
    g_file_id = 0;
    g_phy_running = false;
    g_snap = snapshot{};
    hw_trc_dyn_select_reset();
    g_stop_pending[0] = g_stop_pending[1] = 0;
    // Leaves the main record with every entry marked unused, so programming it before a
    // configuration is prepared selects no blocks.
    rec_clear(g_main_rec, 0x190000);
}
