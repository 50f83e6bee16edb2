/*
 * Hardware tracer configuration language: statements, tokens and the
 * sequence records they fill.
 *
 * The text comes from the host: every index is bounded by the text's
 * length, every name is looked up in a fixed table, and a statement that
 * does not fit the statement buffer refuses the whole text instead of
 * overrunning it.  Records come from a 12 KB work area by bump allocation;
 * when it is used up a record is simply not created.
 */
#include "platform/debug/hw_tracer_cfg_parser.h"
#include "platform/debug/hw_trc_reader.h"

#include <cstddef>
#include <cstring>

namespace {

/* ---- name tables ---------------------------------------------------------- */

template <size_t N>
int32_t find(const char *const (&table)[N], const char *name)
{
    // Lets callers pass hw_tracer_cfg_next_token() straight in: a missing token ends up as "not
    // found".
    if (name == nullptr)
        return -1;
    // Exact, case-sensitive match. The position found is what callers store or use as an index, so
    // the order of entries in the tables below is part of the configuration's meaning; inserting a
    // name in the middle renumbers those after it.
    for (size_t i = 0; i < N; i++)
        if (strcmp(table[i], name) == 0)
            return (int32_t)i;
    return -1;
}

// The position is the sequence kind: it is compared with the HW_TRACER_SEQ_ values and indexes
// k_kind_data, so all three must keep one order.
const char *const k_kinds[] = {"mem_req",     "mac_event_trace", "mac_tlv_trace", "mac_obo_trace",
                               "phy_tlv_trace", "phy_event_trace", "t6_etm_trace", "noc_trace",
                               "irq_trace",   "lpm_trace",       "ce_event_trace"};
static_assert(sizeof(k_kinds) / sizeof(k_kinds[0]) == HW_TRACER_MAX_SEQ_KINDS);

// The position is stored as the sequence's sink number, and hw_tracer_cfg_sink_name maps it back
// to the name.
const char *const k_sinks[] = {"etr_ddr",   "etr_sram",  "etb_soc",  "etb_wlsx",  "etb_lp",
                               "fifo_wlsx", "phydbga0_", "phydbga1_", "phydbg_lp", "etb_np"};
static_assert(sizeof(k_sinks) / sizeof(k_sinks[0]) == HW_TRACER_MAX_SINKS);

// Positions 0 to 3 select the bus, port and test-bus tables and the row of k_bus_entries; pmac0
// and pmac1 share their name tables.
const char *const k_mac_blocks[] = {"umac", "pmac0", "pmac1", "dmac"};

const char *const k_umac_buses[] = {"swevt", "reo_eb0", "tqm_eb0", "wbm_eb0", "tcl_eb0",
                                    "cxc_eb0", "tqm_eb1", "reo_eb1", "wbm_eb1", "tcl_eb1",
                                    "cxc_eb1", "lpm",     "pmm",     "mxi",     "wsib"};
// Parallel to k_umac_buses. A table is needed because the ids do not simply count up: tqm_eb1 at
// position 6 has 0x3D and reo_eb1 at position 7 has 0x3C.
const uint8_t k_umac_ids[] = {0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3D, 0x3C,
                              0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44};
// Holds 16 names although a pmac record has 17 entries; the last entry cannot be reached by name
// and stays zero.
const char *const k_pmac_buses[] = {"swevt", "hwsch", "pdg",   "txpcu_eb0", "txpcu_eb1", "rxpcu_eb0",
                                    "rxpcu_eb1", "rri", "ampi",  "mxi",       "pmcmn",     "lpec",
                                    "rxoleb1", "sfm_eb1", "lpeceb1", "hwmlo"};
const char *const k_dmac_buses[] = {"swevt",     "txdma_eb0", "txdma_eb1", "txdma_eb2", "rxdma_eb0",
                                    "rxdma_eb1", "txole_eb0", "txole_eb1", "txole_eb2", "rxole_eb0",
                                    "rxole_eb1", "rxole_eb2", "txmon_eb0", "txmon_eb1", "rxmon_eb0",
                                    "rxmon_eb1", "crypto",    "mxi",       "sfm_eb0",   "dmcmn"};
/* Entries of a block's record: umac 15, pmac 17, dmac 20. */
const uint32_t k_bus_entries[] = {15, 17, 17, 20};

// The position is the row of the trigger array that receives the slot's four numbers.
const char *const k_trigger_slots[] = {"wfi", "ts0", "ts1", "ts2", "ts3", "ts4"};

const char *const k_pmac_tlv_ports[] = {
    "hwsch_pdg_tlv",   "pdg_txmda_tlv",   "extlnk_hwmlo_tlv", "hwmlo_extlnk_tlv",   "crypto_txpcu_tlv",
    "txpcu_ampi_tlv",  "ampi_rxpcu_tlv",  "rxpcu_crypto_tlv", "hwmlo_hwsch_tlv",    "hwsch_hwmlo_tlv",
    "coex_hwsch_tlv",  "hwsch_coex_tlv",  "rxpcu_txpcu_tlv",  "tqm_hwsch_tlv",      "hwsch_tqm_tlv",
    "txpcu_rxpcu_tlv", "txpcu_rxpcu_tlv_16", "pdg_hwsch_tlv", "pdg_txpcu_tlv"};
// The pmac0 ports take positions 0 to 10 and the same ports of pmac1 follow in the same order at
// 11 to 21, so txdma_pdg is 7 for pmac0 and 18 for pmac1.
const char *const k_dmac_tlv_ports[] = {
    "pdg_txmda_tlv_pmac0",    "txdma_txole_tlv_pmac0",  "txole_crypto_tlv_pmac0", "crypto_txpcu_tlv_pmac0",
    "txpcu_crypto_tlv_pmac0", "crypto_txole_tlv_pmac0", "txole_txdma_tlv_pmac0",  "txdma_pdg_tlv_pmac0",
    "rxpcu_crypto_tlv_pmac0", "crypto_rxole_tlv_pmac0", "rxole_rxdma_tlv_pmac0",  "pdg_txmda_tlv_pmac1",
    "txdma_txole_tlv_pmac1",  "txole_crypto_tlv_pmac1", "crypto_txpcu_tlv_pmac1", "txpcu_crypto_tlv_pmac1",
    "crypto_txole_tlv_pmac1", "txole_txdma_tlv_pmac1",  "txdma_pdg_tlv_pmac1",    "rxpcu_crypto_tlv_pmac1",
    "crypto_rxole_tlv_pmac1", "rxole_rxdma_tlv_pmac1"};

// For this and the next two tables the position is stored as the test-bus number, so a number has
// a meaning only together with the block.
const char *const k_umac_tbus[] = {"reo_testbus", "ce_testbus",   "cxc_testbus", "tqm_testbus",
                                   "tcl_testbus", "cmem_testbus", "noc_testbus", "wbm_testbus"};
const char *const k_pmac_tbus[] = {"rxpcu_testbus", "pdg_testbus",   "txdma_testbus",      "rxdma_pmac_testbus",
                                   "txpcu_testbus", "hwsch_testbus", "crypto_pmac_testbus", "mrcm_testbus",
                                   "mxi_testbus",   "txole_testbus", "rxole_testbus",      "rri_testbus",
                                   "ampi_testbus",  "mcmn_testbus",  "sfm_testbus",        "rxdma1_testbus",
                                   "hwmlo_testbus"};
const char *const k_dmac_tbus[] = {"dmrcm_testbus",       "dmxi_testbus",        "dsfm_testbus",
                                   "txdma_cmn_testbus",   "txdma_wlan0_testbus", "txdma_wlan1_testbus",
                                   "txole_cmn_testbus",   "txole_wlan0_testbus", "txole_wlan1_testbus",
                                   "crypto_dmac_testbus", "rxole_cmn_testbus",   "rxole_wlan0_testbus",
                                   "rxole_wlan1_testbus", "rxdma_dmac_testbus",  "txmon_testbus",
                                   "rxmon_testbus",       "mcmn_idle_testbus",   "tlv_ready_testbus"};

const char *const k_phy_blocks[] = {"phya0", "phya1"};
// The position indexes the ent array of a PHY record; the assertion below ties the number of names
// to the constant.
const char *const k_phy_subblocks[] = {
    "wsi",    "rfcntl", "tpc",    "cal",    "impcorr", "mpi",      "fft",      "txtd",     "pmi",    "rxtd",
    "demfront", "pcss", "txfd",   "robe",   "phynoc",  "dmac_0_1", "dmac_2_3", "dmac_4_5", "dmac_6", "mpi_1",
    "mpi_2",  "mpi_3",  "mpi_4",  "mpi_5",  "pmi_1",   "pmi_2",    "txbf_1",   "txbf_2",   "txbf_3", "txbf_4",
    "txbf_5", "mode_l", "cap",    "rfctrl", "mpi_6",   "mpi_7",    "mpi_8",    "mpi_9",    "txfd_1", "txfd_2",
    "txfd_3", "txfd_4", "txfd_5", "rxtd_1", "rxtd_2",  "rxtd_3",   "rxtd_4",   "rxtd_5",   "eos"};
static_assert(sizeof(k_phy_subblocks) / sizeof(k_phy_subblocks[0]) == HW_TRACER_PHY_SUBBLOCKS);

const char *const k_t6_filters[] = {"filter0", "filter1", "filter2", "filter3"};

const char *const k_noc_ids[] = {"snoc", "pcnoc", "umacnoc", "phynoc", "cfgbus"};
// The position is the probe word the value goes to. The same keyword can sit elsewhere for another
// probe type: filter0_opcode is word 5 here and word 10 in k_noc_probe0.
const char *const k_noc_probe1[] = {
    "probe_andinv",        "filter0_addr_max_hi", "filter0_addr_max_lo", "filter0_addr_min_hi",
    "filter0_addr_min_lo", "filter0_opcode",      "filter0_trtype",      "filter0_status",
    "filter0_extid",       "filter0_extid_mask",  "filter1_addr_max_hi", "filter1_addr_max_lo",
    "filter1_addr_min_hi", "filter1_addr_min_lo", "filter1_opcode",      "filter1_trtype",
    "filter1_status",      "filter1_extid",       "filter1_extid_mask"};
/* "dumpthr" takes words 0 and 1; the rest one word each from 2. */
const char *const k_noc_probe23[] = {"filter_addr_max_hi", "filter_addr_max_lo", "filter_addr_min_hi",
                                     "filter_addr_min_lo", "filter_opcode",      "filter_trtype",
                                     "filter_extid",       "filter_extid_mask"};
// The longest of the probe tables with 24 names, and the one checked against
// HW_TRACER_NOC_PROBE_WORDS.
const char *const k_noc_probe0[] = {
    "probe_andinv",        "probe_portsel",       "filter0_path",        "filter0_path_mask",
    "filter1_path",        "filter1_path_mask",   "filter0_addr_max_hi", "filter0_addr_max_lo",
    "filter0_addr_min_hi", "filter0_addr_min_lo", "filter0_opcode",      "filter0_status",
    "filter0_trtype",      "filter0_extid",       "filter0_extid_mask",  "filter1_addr_max_hi",
    "filter1_addr_max_lo", "filter1_addr_min_hi", "filter1_addr_min_lo", "filter1_opcode",
    "filter1_status",      "filter1_trtype",      "filter1_extid",       "filter1_extid_mask"};
static_assert(sizeof(k_noc_probe0) / sizeof(k_noc_probe0[0]) == HW_TRACER_NOC_PROBE_WORDS);

// Entry i covers interrupts 32 * i to 32 * i + 31, so mask64_95 is word 2.
const char *const k_irq_masks[] = {"mask0_31",    "mask32_63",   "mask64_95",   "mask96_127",
                                   "mask128_159", "mask160_191", "mask192_223", "mask224_255"};

/* Bytes of each kind's own data. */
const uint32_t k_kind_data[] = {0,
                                sizeof(hw_tracer_mac_event_data),
                                sizeof(hw_tracer_mac_tlv_data),
                                sizeof(hw_tracer_mac_obo_data),
                                0,
                                sizeof(hw_tracer_phy_data),
                                sizeof(hw_tracer_t6_data),
                                sizeof(hw_tracer_noc_data),
                                sizeof(hw_tracer_irq_data),
                                sizeof(hw_tracer_lpm_data),
                                4};

/* ---- parser state ----------------------------------------------------------- */

alignas(8) uint8_t g_work[HW_TRACER_CFG_WORK_SIZE];
// Bytes handed out so far; stays a multiple of 4 and never exceeds the work area's size.
uint32_t g_work_used;
// Circular doubly linked list in text order: g_head->prev is the tail. Null when no sequence was
// created.
hw_tracer_seq *g_head;

char g_stmt[HW_TRACER_CFG_STMT_MAX + 1];
// The one reader behind the token functions. The statement handlers take their arguments from it
// in turn, so the order of the calls is the order of the fields in the text.
hw_trc_reader g_rd;

// Returns zeroed memory without clearing it, because hw_tracer_cfg_parse wipes the area before
// anything is handed out. Single records are not freed; the space comes back with the next parse.
void *work_alloc(uint32_t bytes)
{
    // Rounded up to a multiple of 4, so 5 bytes take 8 and the next record starts at a multiple of
    // 4 again.
    bytes = (bytes + 3u) & ~3u;
    // Compared with the space left instead of adding to g_work_used, so the sum cannot wrap.
    if (bytes > HW_TRACER_CFG_WORK_SIZE - g_work_used)
        return nullptr;
    void *p = g_work + g_work_used;
    g_work_used += bytes;
    return p;
}

/* The next n tokens as numbers; a missing one leaves its field. */
void hex_args(uint32_t *out, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        char *t = hw_tracer_cfg_next_token();
        if (t == nullptr)
            return;
        out[i] = hw_tracer_cfg_hex(t);
    }
}

// Reads one optional number; callers pass the field's present value as keep, so a missing token
// changes nothing.
uint32_t hex_arg(uint32_t keep)
{
    char *t = hw_tracer_cfg_next_token();
    return t != nullptr ? hw_tracer_cfg_hex(t) : keep;
}

/* ---- statements shared by several kinds --------------------------------------- */

void stmt_sink(hw_tracer_seq *s)
{
    int32_t sink = find(k_sinks, hw_tracer_cfg_next_token());
    // An unknown sink leaves the earlier sink and its two numbers in place.
    if (sink < 0)
        return;
    s->sink = (uint8_t)sink;
    // Only a memory request carries two numbers after the sink name; each is cut to 16 bits.
    if (s->kind == HW_TRACER_SEQ_MEM_REQ) {
        s->sink_a = (uint16_t)hex_arg(s->sink_a);
        s->sink_b = (uint16_t)hex_arg(s->sink_b);
    }
}

/* "memw:n:a:v:...": appended to *list. */
void stmt_memw(hw_tracer_memw **list)
{
    // The count comes from the text and is cut to 8 bits, so 0x102 becomes 2 and the pairs take at
    // most 255 * 8 = 2040 bytes.
    uint32_t n = hex_arg(0) & 0xFFu;
    auto *m = static_cast<hw_tracer_memw *>(work_alloc(sizeof(hw_tracer_memw) + 8u * n));
    if (m == nullptr)
        return;
    m->next = nullptr;
    // This is the announced count, not the number of pairs found: "memw:2:a:v" gives count 2 with
    // the second pair left at zero.
    m->count = n;
    hex_args(m->words, 2 * n);
    // Walks to the end so that the writes stay in the order of the text.
    while (*list != nullptr)
        list = &(*list)->next;
    *list = m;
}

/* ---- the kinds' statements ------------------------------------------------------ */

struct seq_ctx {
    hw_tracer_seq *seq;
    // Set between "trigger_start" and "trigger_end" of a MAC event sequence.
    bool in_trigger;
    hw_tracer_mac_subsys *mac;   /* open MAC event record */
    bool in_subsys;              /* open TLV / OBO / PHY block */
    // Position in k_mac_blocks of the block opened last, -1 before the first.
    int32_t block;
    // Null inside an open PHY block when no record exists for it; the block's statements are then
    // skipped.
    hw_tracer_phy_rec *phy;
};

// Works as a small state machine: an open trigger section comes first, then an open block record,
// then the top level. A keyword is looked up only in the current state, so "trigger_start" inside
// a block or "subsys_cfg_start" inside a trigger section is ignored.
void mac_event_stmt(seq_ctx &c, const char *kw)
{
    auto *d = static_cast<hw_tracer_mac_event_data *>(c.seq->data);
    if (c.in_trigger) {
        if (strcmp(kw, "trigger_end") == 0) {
            c.in_trigger = false;
            return;
        }
        int32_t slot = find(k_trigger_slots, kw);
        if (slot >= 0)
            hex_args(d->trigger[slot], 4);
        return;
    }
    if (c.mac != nullptr) {
        if (strcmp(kw, "subsys_cfg_end") == 0) {
            c.mac = nullptr;
        } else if (strcmp(kw, "memw") == 0) {
            stmt_memw(&c.mac->memw);
        } else {
            int32_t idx = -1;
            switch (c.mac->block) {
            case 0: idx = find(k_umac_buses, kw); break;
            case 1:
            case 2: idx = find(k_pmac_buses, kw); break;
            default: idx = find(k_dmac_buses, kw); break;
            }
            // The second test keeps the write inside the record's own bus array, whatever the
            // lengths of the name tables.
            if (idx < 0 || (uint32_t)idx >= c.mac->n_bus)
                return;
            // Starts from zero, so numbers missing from the statement become 0 here. A repeated
            // bus statement replaces the whole entry instead of keeping old values.
            uint32_t v[5] = {};
            hex_args(v, 5);
            hw_tracer_mac_bus &e = c.mac->bus[idx];
            uint32_t id = (uint32_t)hw_tracer_cfg_mac_bus_id(c.mac->block, (uint32_t)idx);
            // Bit 0 marks the entry as used, the block starts at bit 4, the bus id at bit 8 and
            // the low byte of the first number at bit 24. For pdg in pmac1 with first number 3:
            // block 2, id 0x11 + 2 = 0x13, giving 0x03001321.
            e.w[0] = 1u | (c.mac->block << 4) | (id << 8) | (v[0] << 24);
            for (int i = 1; i < 5; i++)
                e.w[i] = v[i];
        }
        return;
    }
    if (strcmp(kw, "sink") == 0) {
        stmt_sink(c.seq);
    } else if (strcmp(kw, "swap") == 0) {
        d->swap = hex_arg(d->swap);
    } else if (strcmp(kw, "trigger_start") == 0) {
        c.in_trigger = true;
    } else if (strcmp(kw, "subsys_cfg_start") == 0) {
        int32_t b = find(k_mac_blocks, hw_tracer_cfg_next_token());
        // No record is opened for an unknown block, so the statements that follow are read at the
        // top level, where bus names match nothing.
        if (b < 0)
            return;
        auto *r = static_cast<hw_tracer_mac_subsys *>(work_alloc(sizeof(hw_tracer_mac_subsys)));
        auto *bus = static_cast<hw_tracer_mac_bus *>(work_alloc(k_bus_entries[b] * sizeof(hw_tracer_mac_bus)));
        // Both pieces must exist before the record is linked; if only one fits, its bytes stay
        // used but nothing on the list points to it.
        if (r == nullptr || bus == nullptr)
            return;
        r->next = nullptr;
        r->block = (uint32_t)b;
        r->n_bus = k_bus_entries[b];
        r->bus = bus;
        r->memw = nullptr;
        // Appended at the tail; naming the same block twice gives two records rather than a merged
        // one.
        hw_tracer_mac_subsys **tail = &d->subsys;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = r;
        c.mac = r;
    }
}

// Serves both kinds, which share the block and memw handling and differ in their data layout and
// port statements.
void mac_tlv_obo_stmt(seq_ctx &c, const char *kw)
{
    bool tlv = c.seq->kind == HW_TRACER_SEQ_MAC_TLV;
    // Both pointers view the same data; only the one that fits the sequence's kind, as told by
    // tlv, may be followed.
    auto *t = static_cast<hw_tracer_mac_tlv_data *>(c.seq->data);
    auto *o = static_cast<hw_tracer_mac_obo_data *>(c.seq->data);
    if (!c.in_subsys) {
        if (strcmp(kw, "sink") == 0) {
            stmt_sink(c.seq);
        } else if (strcmp(kw, "subsys_cfg_start") == 0) {
            int32_t b = find(k_mac_blocks, hw_tracer_cfg_next_token());
            if (b < 0)
                return;
            // A sequence holds one block number, so a further "subsys_cfg_start" replaces the
            // block while ports and memory writes read earlier remain.
            c.in_subsys = true;
            c.block = b;
            if (tlv)
                t->block = (uint8_t)b;
            else
                o->block = (uint8_t)b;
        }
        return;
    }
    if (strcmp(kw, "subsys_cfg_end") == 0) {
        c.in_subsys = false;
    } else if (strcmp(kw, "memw") == 0) {
        stmt_memw(tlv ? &t->memw : &o->memw);
    } else if (tlv && strcmp(kw, "tlv_port") == 0) {
        const char *name = hw_tracer_cfg_next_token();
        // Stays -1 for umac, which has no TLV port table; the port then keeps its earlier value.
        int32_t p = -1;
        if (c.block == 1 || c.block == 2)
            p = find(k_pmac_tlv_ports, name);
        else if (c.block == 3)
            p = find(k_dmac_tlv_ports, name);
        if (p >= 0)
            t->port = (uint8_t)p;
    } else if (tlv && strcmp(kw, "tlv_config") == 0) {
        hex_args(t->cfg, 4);
    } else if (!tlv && strcmp(kw, "tbus_port") == 0) {
        const char *name = hw_tracer_cfg_next_token();
        int32_t p = c.block == 0 ? find(k_umac_tbus, name) : c.block == 3 ? find(k_dmac_tbus, name)
                                                                           : find(k_pmac_tbus, name);
        // An unknown test bus also leaves the value untouched, so the pair changes only together.
        if (p < 0)
            return;
        o->tbus = (uint8_t)p;
        o->value = hex_arg(o->value);
    }
}

// Only PHY event sequences build records. A PHY TLV sequence has no data of its own: its sink is
// taken and the contents of its blocks are skipped.
void phy_stmt(seq_ctx &c, const char *kw)
{
    bool event = c.seq->kind == HW_TRACER_SEQ_PHY_EVENT;
    if (!c.in_subsys) {
        if (strcmp(kw, "sink") == 0) {
            stmt_sink(c.seq);
        } else if (strcmp(kw, "subsys_cfg_start") == 0) {
            int32_t b = find(k_phy_blocks, hw_tracer_cfg_next_token());
            if (b < 0)
                return;
            // Opened before the record is allocated, so that without a record the statements up to
            // "subsys_cfg_end" are passed over instead of being read at the top level.
            c.in_subsys = true;
            c.phy = nullptr;
            if (!event)
                return;
            auto *r = static_cast<hw_tracer_phy_rec *>(work_alloc(sizeof(hw_tracer_phy_rec)));
            if (r == nullptr)
                return;
            // The next pointer needs no assignment: the work area was zeroed, so the new tail
            // already ends the list.
            r->block = (uint32_t)b;
            auto *d = static_cast<hw_tracer_phy_data *>(c.seq->data);
            hw_tracer_phy_rec **tail = &d->recs;
            while (*tail != nullptr)
                tail = &(*tail)->next;
            *tail = r;
            c.phy = r;
        }
        return;
    }
    if (strcmp(kw, "subsys_cfg_end") == 0) {
        c.in_subsys = false;
        c.phy = nullptr;
        return;
    }
    if (c.phy == nullptr)
        return;
    if (strcmp(kw, "data_tlv") == 0) {
        c.phy->data_tlv = hex_arg(c.phy->data_tlv) & 0xFFu;
        return;
    }
    int32_t i = find(k_phy_subblocks, kw);
    if (i < 0)
        return;
    // Marked as used even when no numbers follow; the missing ones keep their values.
    c.phy->ent[i].in_use = 1;
    hex_args(c.phy->ent[i].v, 3);
}

void t6_stmt(seq_ctx &c, const char *kw)
{
    auto *d = static_cast<hw_tracer_t6_data *>(c.seq->data);
    int32_t f = find(k_t6_filters, kw);
    if (f >= 0) {
        const char *k = hw_tracer_cfg_next_token();
        // A filter must say code or data; with any other word the filter keeps its earlier
        // settings.
        if (k == nullptr || (strcmp(k, "code") != 0 && strcmp(k, "data") != 0))
            return;
        d->filter[f].kind = strcmp(k, "data") == 0 ? 1u : 0u;
        d->filter[f].v1 = hex_arg(d->filter[f].v1);
        d->filter[f].v2 = hex_arg(d->filter[f].v2);
    } else if (strcmp(kw, "sink") == 0) {
        stmt_sink(c.seq);
    } else if (strcmp(kw, "testbus") == 0) {
        hex_args(d->testbus, 2);
    } else if (strcmp(kw, "mode_route_filter") == 0) {
        // The keyword alone turns routing on; the three numbers after it may be missing.
        d->route_enable = 1;
        hex_args(d->route, 3);
    }
}

void noc_stmt(seq_ctx &c, const char *kw)
{
    auto *d = static_cast<hw_tracer_noc_data *>(c.seq->data);
    if (strcmp(kw, "noc_id") == 0) {
        int32_t id = find(k_noc_ids, hw_tracer_cfg_next_token());
        if (id >= 0)
            d->noc_id = (uint32_t)id;
        return;
    }
    if (strcmp(kw, "syncoutperiod") == 0) {
        d->syncoutperiod = hex_arg(d->syncoutperiod);
        return;
    }
    if (strcmp(kw, "probe_id") == 0) {
        d->probe_id = hex_arg(d->probe_id);
        return;
    }
    if (strcmp(kw, "probe_type") == 0) {
        // Selects the name table for the word statements, so it must come before them in the text.
        // Without it the type is 0 from the zeroed record. A later change neither moves nor clears
        // words already stored.
        d->probe.probe_type = hex_arg(d->probe.probe_type);
        return;
    }
    int32_t i = -1;
    switch (d->probe.probe_type) {
    case 0: i = find(k_noc_probe0, kw); break;
    case 1: i = find(k_noc_probe1, kw); break;
    case 2:
    case 3:
        if (strcmp(kw, "dumpthr") == 0) {
            hex_args(d->probe.w, 2);
            return;
        }
        i = find(k_noc_probe23, kw);
        // Skips the two words that dumpthr fills: filter_opcode at position 4 goes to word 6.
        if (i >= 0)
            i += 2;
        break;
    // For another probe type no word name is known, and i stays -1.
    default: break;
    }
    if (i >= 0)
        d->probe.w[i] = hex_arg(d->probe.w[i]);
}

// Hands the statement to the handler of the sequence's kind. A keyword the kind does not know is
// dropped without an error, and so are its arguments, because the next statement starts afresh.
void seq_stmt(seq_ctx &c, const char *kw)
{
    hw_tracer_seq *s = c.seq;
    switch (s->kind) {
    case HW_TRACER_SEQ_MEM_REQ:
        if (strcmp(kw, "sink") == 0)
            stmt_sink(s);
        else if (strcmp(kw, "sw_pwr_mask") == 0)
            s->sw_pwr_mask = (uint16_t)hex_arg(s->sw_pwr_mask);
        break;
    case HW_TRACER_SEQ_MAC_EVENT:
        mac_event_stmt(c, kw);
        break;
    case HW_TRACER_SEQ_MAC_TLV:
    case HW_TRACER_SEQ_MAC_OBO:
        mac_tlv_obo_stmt(c, kw);
        break;
    case HW_TRACER_SEQ_PHY_TLV:
    case HW_TRACER_SEQ_PHY_EVENT:
        phy_stmt(c, kw);
        break;
    case HW_TRACER_SEQ_T6_ETM:
        t6_stmt(c, kw);
        break;
    case HW_TRACER_SEQ_NOC:
        noc_stmt(c, kw);
        break;
    // The array index comes from the mask's name, so the masks may appear in any order and those
    // not named stay 0.
    case HW_TRACER_SEQ_IRQ: {
        int32_t i = find(k_irq_masks, kw);
        auto *d = static_cast<hw_tracer_irq_data *>(s->data);
        if (i >= 0)
            d->mask[i] = hex_arg(d->mask[i]);
        break;
    }
    case HW_TRACER_SEQ_LPM: {
        auto *d = static_cast<hw_tracer_lpm_data *>(s->data);
        if (strcmp(kw, "re_filter") == 0)
            hex_args(d->re_filter, 4);
        else if (strcmp(kw, "fe_filter") == 0)
            hex_args(d->fe_filter, 4);
        break;
    }
    case HW_TRACER_SEQ_CE_EVENT:
        if (strcmp(kw, "sink") == 0)
            stmt_sink(s);
        break;
    default:
        break;
    }
}

/* A new sequence of kind at the tail, then its statements up to "seq_end". */
void parse_sequence(uint32_t kind)
{
    auto *s = static_cast<hw_tracer_seq *>(work_alloc(sizeof(hw_tracer_seq)));
    // The statements of a sequence that could not be created are still unread; hw_tracer_cfg_parse
    // skips them while it looks for the next "seq_type".
    if (s == nullptr)
        return;
    void *data = nullptr;
    if (k_kind_data[kind] != 0) {
        // Allocated before the sequence is linked, so a listed sequence of a kind with data has a
        // valid data pointer and the handlers need no null check.
        data = work_alloc(k_kind_data[kind]);
        if (data == nullptr)
            return;
    }
    s->kind = (uint8_t)kind;
    s->data = data;
    if (g_head == nullptr) {
        // A single sequence points to itself both ways, which lets the other branch insert without
        // null checks.
        s->next = s->prev = s;
        g_head = s;
    } else {
        // Inserts between the old tail, found through g_head->prev, and the head, without walking
        // the list.
        s->prev = g_head->prev;
        s->next = g_head;
        g_head->prev->next = s;
        g_head->prev = s;
    }
    // A fresh context per sequence: a block or trigger section left open does not carry over into
    // the next one.
    seq_ctx c = {};
    c.seq = s;
    c.block = -1;
    // Ends at "seq_end" or when the reader has no more statements; in the second case the sequence
    // stays listed with what was read. A "seq_type" before "seq_end" is taken as an unknown
    // keyword.
    while (hw_tracer_cfg_next_statement() != nullptr) {
        const char *kw = hw_tracer_cfg_first_token();
        if (kw == nullptr)
            continue;
        if (strcmp(kw, "seq_end") == 0)
            return;
        seq_stmt(c, kw);
    }
}

}  // namespace

/* ---- tokeniser ------------------------------------------------------------------- */

char *hw_tracer_cfg_next_statement(void) { return hw_trc_reader_next_statement(&g_rd); }

char *hw_tracer_cfg_first_token(void) { return hw_trc_reader_first_token(&g_rd); }

char *hw_tracer_cfg_next_token(void) { return hw_trc_reader_next_token(&g_rd); }

uint32_t hw_tracer_cfg_hex(const char *t) { return hw_trc_hex(t); }

/* ---- the whole text ------------------------------------------------------------------ */

int hw_tracer_cfg_parse(char *text, uint32_t len)
{
    // Ends the life of the records from the previous parse: pointers into the old list must not be
    // used after this call. It also provides the zero defaults that the handlers count on.
    memset(g_work, 0, sizeof(g_work));
    g_work_used = 0;
    g_head = nullptr;
    // Puts the reader into a defined state without text first, so that a null text returns 0 with
    // an empty list and nothing left from an earlier run.
    hw_trc_reader_start(&g_rd, nullptr, 0, g_stmt, HW_TRACER_CFG_STMT_MAX, true);
    if (text == nullptr)
        return 0;
    // The reader is bounded by the length that normalising returns, not by the caller's len.
    hw_trc_reader_start(&g_rd, text, hw_trc_text_normalise(text, len), g_stmt, HW_TRACER_CFG_STMT_MAX, true);

    bool started = false;
    while (hw_tracer_cfg_next_statement() != nullptr) {
        const char *kw = hw_tracer_cfg_first_token();
        if (kw == nullptr)
            continue;
        // Statements ahead of the first "seq_start" are ignored. The switch is never set back, so
        // a later "seq_start" has no effect.
        if (!started) {
            started = strcmp(kw, "seq_start") == 0;
            continue;
        }
        if (strcmp(kw, "seq_type") != 0)
            continue;
        int32_t kind = find(k_kinds, hw_tracer_cfg_next_token());
        // For an unknown kind the loop runs on and passes over that sequence's statements until
        // the next "seq_type".
        if (kind >= 0)
            parse_sequence((uint32_t)kind);
    }
    // Set when a statement did not fit g_stmt. The list is not emptied in that case, so a caller
    // has to look at the result before using it.
    bool bad = g_rd.too_long;
    // Drops the reference to the caller's text; the records hold numbers and table positions, not
    // pointers into it.
    g_rd.text = nullptr;
    return bad ? -1 : 0;
}

hw_tracer_seq *hw_tracer_cfg_seq_list(void)
{
    // Null for an empty list. Since the list is circular, a walk must stop on reaching the head
    // again, not on null.
    return g_head;
}

const char *hw_tracer_cfg_sink_name(uint32_t sink)
{
    return sink < HW_TRACER_MAX_SINKS ? k_sinks[sink] : nullptr;
}

// The block ranges do not overlap: pmac0 has 0 to 0xF, pmac1 0x11 to 0x20, dmac 0x22 to 0x35 and
// umac 0x36 to 0x44. An index beyond the named buses, or an unknown block, gives -1.
int32_t hw_tracer_cfg_mac_bus_id(uint32_t block, uint32_t index)
{
    switch (block) {
    case 0: return index < 15 ? k_umac_ids[index] : -1;
    case 1: return index < 16 ? (int32_t)index : -1;
    case 2: return index < 16 ? (int32_t)(0x11 + index) : -1;
    case 3: return index < 20 ? (int32_t)(0x22 + index) : -1;
    default: return -1;
    }
}
