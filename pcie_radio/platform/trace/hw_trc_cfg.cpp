/*
 * The hardware tracer's configuration language of the PCIe-radio image
 * (see hw_trc_cfg.h): the section parsers over the shared statement reader.
 *
 * The text is the host's: every name is looked up in a table, every record
 * comes from one bump pool of 6,144 bytes (4-byte granules), and when the
 * pool is used up the statement that needed it ends the parse.  Unknown
 * keywords are skipped; a missing number leaves its field as it was.
 */
#include "pcie_radio/platform/trace/hw_trc_cfg.h"

#include <cstring>

#include "platform/debug/hw_trc_reader.h"

namespace {

// Turns the host's configuration text into a list of section records that the tracer's control
// code later walks. hw_trc_cfg_parse clears the pool and looks for section headings; section_parse
// takes over the same reader at each one, links a new record and hands every statement to
// section_stmt, which picks a handler by keyword and section kind. parse_ctx carries what is open
// inside the section between statements. Reader, pool and list head are single static objects used
// without a lock, so only one parse may run at a time, and a new parse invalidates every pointer
// into the earlier list.
template <size_t N>
int32_t find(const char *const (&table)[N], const char *name)
{
    // A statement that has run out of tokens ends up here as null and counts as an unknown name,
    // so callers can pass next_tok() straight in.
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < N; i++)
        if (strcmp(table[i], name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// The position in this table is the section kind, so the order must follow the HW_TRC_MEM_REQ to
// HW_TRC_DYN_MAC_EVENT values in the header.
const char *const k_kinds[HW_TRC_KINDS] = {"mem_req",
                                           "mac_event_trace",
                                           "mac_tlv_trace",
                                           "mac_obo_trace",
                                           "phy_tlv_trace",
                                           "phy_event_trace",
                                           "t6_etm_trace",
                                           "noc_trace",
                                           "umac_noc_trace",
                                           "snoc_trace",
                                           "pcnoc_trace",
                                           "dyn_mac_event_trace"};
// The position is the sink number stored in a section, and hw_trc_sink_name hands the same strings
// out as file name prefixes for the collection.
const char *const k_sinks[] = {"etr_ddr", "etr_sram", "etb_soc", "etb_wlsx", "etb_lp", "fifo_wlsx", "cmem", "pdmem"};
// Position 3, "umac", selects the UMAC block tables wherever a subsystem index is tested; 0 to 2
// share the MAC tables.
const char *const k_mac_subsys[] = {"mac0", "mac1", "mac2", "umac"};
const char *const k_phy_subsys[] = {"phya", "phyb", "phya1"};
const char *const k_mac_blocks[] = {"sw",     "hwsch",  "pdg",   "txdma",   "rxdma", "txole",  "rxole",
                                    "crypto", "txpcu",  "rxpcu", "rri",     "ampi",  "c",      "mxi",
                                    "mcmn",   "rxdma1", "lepc",  "rxoleb1", "sfm",   "lpeceb1"};
// Runs parallel to k_mac_blocks: a name added there needs its id at the same position here. Ids
// are not unique ("c" and "mxi" both give 12, "mcmn" and "sfm" both 14), so an id cannot be turned
// back into a name, and entries are stored by table position instead.
constexpr uint32_t k_mac_ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 14, 18, 19, 17, 14, 19};
const char *const k_umac_blocks[] = {
    "usw", "ce", "cxc", "reo", "tqm", "wbm", "tcl", "cxc2", "tcl_1", "wbm2", "reo2", "tqm2", "phy_a", "phy_b"};
// Parallel to k_umac_blocks. These ids need more than 8 bits, which is why block_fill keeps a
// 16-bit id field.
constexpr uint32_t k_umac_ids[] = {
    0, 0x409, 0x408, 0x403, 0x401, 0x402, 0x405, 0x40A, 0x40B, 0x40C, 0x40D, 0x40E, 0x40F, 0x410};
const char *const k_phy_blocks[] = {"wsi",
                                    "rfcntl",
                                    "tpc",
                                    "cal",
                                    "impcorr",
                                    "mpi",
                                    "fft",
                                    "txtd",
                                    "pmi",
                                    "rxtd",
                                    "demfront",
                                    "pcss",
                                    "txfd",
                                    "robe",
                                    "phynoc",
                                    "dmac_0_1",
                                    "dmac_2_3",
                                    "dmac_4_5",
                                    "dmac_6",
                                    "noc_atb",
                                    "noc_pb_0_1_ai",
                                    "noc_pb_0_1_ps",
                                    "noc_pb_0_1_mc",
                                    "noc_pb_0_opflt",
                                    "noc_pb_0_sflt",
                                    "noc_pb_0_adr_min_low",
                                    "noc_pb_0_adr_min_high",
                                    "noc_pb_0_adr_max_low",
                                    "noc_pb_0_adr_max_high",
                                    "noc_pb_1_opflt",
                                    "noc_pb_1_sflt",
                                    "noc_pb_1_adr_min_low",
                                    "noc_pb_1_adr_min_high",
                                    "noc_pb_1_adr_max_low",
                                    "noc_pb_1_adr_max_high",
                                    "eos"};
const char *const k_tlv_ports[] = {"hwsch_pdg_tlv",
                                   "pdg_txdma_tlv",
                                   "txdma_txole_tlv",
                                   "txole_crypto_tlv",
                                   "crypto_txpcu_tlv",
                                   "txpcu_ampi_tlv",
                                   "ampi_rxpcu_tlv",
                                   "rxpcu_crypto_tlv",
                                   "crypto_rxole_tlv",
                                   "rxole_rxdma_tlv",
                                   "coex_hwsch_tlv",
                                   "hwsch_coex_tlv"};
// Six names for the six rows of hw_trc_mac_event::trigger; the position is the row.
const char *const k_triggers[] = {"wfi", "ts0", "ts1", "ts2", "ts3", "ts4"};
// The position is the index into hw_trc_probe::f, so the table must not grow past that array's 12
// words.
const char *const k_probe_fields[] = {"ctrl",
                                      "port_sel",
                                      "lut",
                                      "routeid_base",
                                      "routeid_mask",
                                      "addr_lo",
                                      "addr_hi",
                                      "win_size",
                                      "req_opcode",
                                      "res_status",
                                      "fltr_len",
                                      "async_period"};
const char *const k_axi_probes[] = {"prb_axi", "prb_wmac0", "prb_wmac1", "prb_wmac2"};
const char *const k_snoc_probes[] = {"qxs_wlsx_mac_traceprobe",
                                     "qxm_pcnoc_tenureprobe",
                                     "qxm_wlsx_mac_tenureprobe",
                                     "qxm_ce_tenureprobe",
                                     "qxm_edpd_tenureprobe",
                                     "qxm_vdss_etr_tenureprobe",
                                     "qhm_msi_eng_tenureprobe",
                                     "qxm_rri_tenureprobe",
                                     "qxs_pcie_traceprobe",
                                     "qxs_pcie_tenureprobe"};
const char *const k_pcnoc_probes[] = {
    "qxs_snoc_traceprobe", "qxm_snoc_tenureprobe", "qhm0_pcie_cfg_tenureprobe", "qhm_cpuss_tenureprobe"};
constexpr uint32_t k_mac_block_n = sizeof k_mac_blocks / sizeof k_mac_blocks[0];
constexpr uint32_t k_umac_block_n = sizeof k_umac_blocks / sizeof k_umac_blocks[0];
constexpr uint32_t k_phy_block_n = sizeof k_phy_blocks / sizeof k_phy_blocks[0];
static_assert(k_mac_block_n == 20 && k_umac_block_n == 14 && k_phy_block_n == 36, "block tables");

// Holds the section, settings, subsystem and block records of the current parse. Nothing is freed
// singly; the whole pool is cleared when the next parse begins.
alignas(8) uint8_t g_pool[HW_TRC_POOL_BYTES];
uint32_t g_pool_used;
// Stays set from the first failed allocation until the next parse, so the parse loops can test it
// after a handler that returned no error.
bool g_pool_out;
hw_trc_section *g_head;
hw_trc_reader g_rd;
char g_stmt[HW_TRC_STMT_MAX + 1];

// Hands out the next piece of the pool. The bytes are already zero from the clearing in
// hw_trc_cfg_parse, and callers rely on that: null next links and block entries with the used bit
// clear are never written explicitly.
void *pool_alloc(uint32_t bytes)
{
    // Rounding keeps g_pool_used a multiple of 4: a request for 5 bytes takes 8.
    bytes = (bytes + 3u) & ~3u;
    // Comparing with the space left cannot wrap, because g_pool_used never exceeds the pool size.
    if (bytes > HW_TRC_POOL_BYTES - g_pool_used) {
        g_pool_out = true;
        return nullptr;
    }
    void *p = g_pool + g_pool_used;
    g_pool_used += bytes;
    return p;
}

char *next_tok(void) { return hw_trc_reader_next_token(&g_rd); }

/* The next number, or keep when the statement has none. */
uint32_t num(uint32_t keep)
{
    char *t = next_tok();
    return t != nullptr ? hw_trc_hex(t) : keep;
}

/* Fills a block entry from the statement's numbers (n of them: 5 or 2). */
void block_fill(hw_trc_block &e, uint32_t id, uint32_t bits47, bool umac, uint32_t n)
{
    char *t = next_tok();
    // With no number in the statement the top byte already stored is used again, so repeating a
    // block name alone keeps its earlier value.
    uint32_t first = t != nullptr ? hw_trc_hex(t) : e.w[0] >> 24;
    // For UMAC, bits 4-7 carry the table position, which fits because there are only 14 names; for
    // MAC the bits already there are kept.
    uint32_t low = umac ? (bits47 & 0xFu) << 4 : (e.w[0] & 0xF0u);
    // The low bit marks the entry used, which rec_fill later looks for. MAC "rxpcu" (id 9) with
    // first number 2 gives 0x02000901; UMAC "reo" (position 3, id 0x403) with first number 1 gives
    // 0x01040331. A first number above 0xFF loses its upper bits in the shift.
    e.w[0] = first << 24 | (id & 0xFFFFu) << 8 | low | 1u;
    for (uint32_t i = 1; i < n; i++)
        e.w[i] = num(e.w[i]);
}

// Allocates a subsystem record with its block array and appends it to the list. Linking comes
// last, so a failed allocation leaves the list as it was. Naming a subsystem twice gives two
// records, and both stay in the list.
hw_trc_subsys *subsys_add(hw_trc_subsys **list, uint8_t index, uint32_t entry_bytes, uint32_t entries)
{
    auto *s = static_cast<hw_trc_subsys *>(pool_alloc(sizeof(hw_trc_subsys)));
    if (s == nullptr)
        return nullptr;
    s->blocks = pool_alloc(entry_bytes * entries);
    if (s->blocks == nullptr)
        return nullptr;
    s->index = index;
    hw_trc_subsys **at = list;
    hw_trc_subsys *prev = nullptr;
    // Walks the links rather than the nodes: at ends on the null link to fill, which is the list
    // head itself when the list is empty.
    while (*at != nullptr) {
        prev = *at;
        at = &(*at)->next;
    }
    s->prev = prev;
    *at = s;
    return s;
}

// Lives for one section only, so a subsystem, trigger block or probe left open at the end of a
// section does not carry into the next.
struct parse_ctx {
    hw_trc_section *sec;
    hw_trc_subsys *subsys; /* the open subsystem block */
    // Trigger names are recognised only between "trigger_start" and "trigger_end".
    bool in_trigger;
    // Null outside a probe and also when the probe was refused, in which case its field statements
    // are read and dropped.
    hw_trc_probe *probe; /* the open probe */
};

/* A MAC block statement inside an open subsystem block. */
bool mac_block_stmt(parse_ctx &c, const char *kw)
{
    if (c.subsys == nullptr || c.subsys->index > 3)
        return false;
    bool umac = c.subsys->index == 3;
    int32_t b = umac ? find(k_umac_blocks, kw) : find(k_mac_blocks, kw);
    if (b < 0)
        return false;
    uint32_t id = umac ? k_umac_ids[b] : k_mac_ids[b];
    auto *blocks = static_cast<hw_trc_block *>(c.subsys->blocks);
    const uint8_t k = c.sec->index;
    // The event kinds have one entry per block name and take five numbers. The OBO and TLV kinds
    // have a single entry taking two numbers, so a later block statement overwrites the earlier
    // one and only the id in word 0 tells which block was named.
    if (k == HW_TRC_MAC_EVENT || k == HW_TRC_DYN_MAC_EVENT)
        block_fill(blocks[b], id, static_cast<uint32_t>(b), umac, 5);
    else
        block_fill(blocks[0], id, static_cast<uint32_t>(b), umac, 2);
    return true;
}

// Gives the place where a section kind keeps its subsystem list, or null for kinds that have none;
// subsys_open ignores the statement then.
hw_trc_subsys **subsys_list(hw_trc_section *s)
{
    switch (s->index) {
    case HW_TRC_MAC_EVENT:
    case HW_TRC_MAC_OBO: return &static_cast<hw_trc_mac_event *>(s->settings)->subsys;
    case HW_TRC_DYN_MAC_EVENT: return &static_cast<hw_trc_dyn *>(s->settings)->subsys;
    // The settings of this kind are nothing but the list head, as settings_bytes allocates a
    // single pointer for it.
    case HW_TRC_PHY_EVENT: return reinterpret_cast<hw_trc_subsys **>(s->settings);
    default: return nullptr;
    }
}

void subsys_open(parse_ctx &c)
{
    const char *name = next_tok();
    const uint8_t k = c.sec->index;
    if (k == HW_TRC_PHY_EVENT || k == HW_TRC_PHY_TLV) {
        int32_t p = find(k_phy_subsys, name);
        // The PHY TLV kind has no settings, so its subsystem statement is consumed and nothing is
        // kept.
        if (p < 0 || k == HW_TRC_PHY_TLV)
            return;
        c.subsys = subsys_add(subsys_list(c.sec), static_cast<uint8_t>(p), sizeof(hw_trc_phy_block), k_phy_block_n);
        return;
    }
    int32_t m = find(k_mac_subsys, name);
    if (m < 0)
        return;
    if (k == HW_TRC_MAC_TLV) {
        auto *t = static_cast<hw_trc_mac_tlv *>(c.sec->settings);
        t->mac = static_cast<uint8_t>(m);
        c.subsys = nullptr;
        /* The TLV section's block statements fill its single entry. */
        static hw_trc_subsys tlv_view;
        // Static because parse_ctx holds the pointer after this function returns. It is linked
        // into no list and costs no pool space; blocks points at the section's own entry, so
        // blocks[0] in mac_block_stmt lands there.
        tlv_view = hw_trc_subsys{nullptr, nullptr, static_cast<uint8_t>(m), &t->entry};
        c.subsys = &tlv_view;
        return;
    }
    hw_trc_subsys **list = subsys_list(c.sec);
    if (list == nullptr)
        return;
    // The array length must match how mac_block_stmt indexes it: one entry for OBO, 14 for UMAC,
    // 20 for a MAC. Code that walks by hw_trc_block_count expects the full length, so it must not
    // be given an OBO section's list.
    uint32_t entries = k == HW_TRC_MAC_OBO ? 1u : (m == 3 ? k_umac_block_n : k_mac_block_n);
    c.subsys = subsys_add(list, static_cast<uint8_t>(m), sizeof(hw_trc_block), entries);
}

bool phy_block_stmt(parse_ctx &c, const char *kw)
{
    if (c.subsys == nullptr || c.sec->index != HW_TRC_PHY_EVENT)
        return false;
    int32_t b = find(k_phy_blocks, kw);
    if (b < 0)
        return false;
    auto &e = static_cast<hw_trc_phy_block *>(c.subsys->blocks)[b];
    // Naming the block is enough to mark it used, even when no numbers follow.
    e.used = 1;
    for (uint32_t &v : e.v)
        v = num(v);
    return true;
}

// Has to agree with the probe room that settings_bytes reserves, as probe_open indexes the array
// up to this limit.
uint32_t probe_cap(uint8_t kind) { return kind == HW_TRC_SNOC ? 10u : 4u; }

// Points c.probe at the next free slot without counting it yet; "sub_seq_end" does that. A second
// start before the end therefore reuses the same slot.
void probe_open(parse_ctx &c)
{
    const uint8_t k = c.sec->index;
    const char *name = next_tok();
    int32_t idx = k == HW_TRC_UMAC_NOC ? find(k_axi_probes, name)
                  : k == HW_TRC_SNOC   ? find(k_snoc_probes, name)
                  : k == HW_TRC_PCNOC  ? find(k_pcnoc_probes, name)
                                       : -1;
    auto *n = static_cast<hw_trc_noc *>(c.sec->settings);
    c.probe = nullptr;
    // The plain NOC kind gets neither a name table nor settings, so its probes stop here. An
    // eleventh SNOC probe or a fifth one of the other kinds is refused the same way.
    if (n == nullptr || idx < 0 || n->count >= probe_cap(k))
        return;
    c.probe = &n->probe[n->count];
    c.probe->index = static_cast<uint32_t>(idx);
}

void etm_stmt(parse_ctx &c, const char *kw)
{
    auto *e = static_cast<hw_trc_etm *>(c.sec->settings);
    // Accepts exactly "f0" to "f3". Each test runs only if the one before matched, so a shorter
    // keyword is not read past its terminating zero.
    if (kw[0] == 'f' && kw[1] >= '0' && kw[1] <= '3' && kw[2] == 0) {
        auto &f = e->filter[kw[1] - '0'];
        // The word is consumed whatever it is, so the two numbers stay in place; one other than
        // "code" or "data" leaves the kind as it was.
        const char *what = next_tok();
        if (what != nullptr && strcmp(what, "code") == 0)
            f.kind = 0;
        else if (what != nullptr && strcmp(what, "data") == 0)
            f.kind = 1;
        f.start = num(f.start);
        f.end = num(f.end);
    } else if (strcmp(kw, "testbus") == 0) {
        e->testbus[0] = num(e->testbus[0]);
        e->testbus[1] = num(e->testbus[1]);
    }
}

// Size of the settings record per kind. For 0 (memory request, PHY TLV, plain NOC) the settings
// pointer stays null, so a handler that can run for those kinds must not use it.
uint32_t settings_bytes(uint8_t kind)
{
    switch (kind) {
    case HW_TRC_MAC_EVENT:
    case HW_TRC_MAC_OBO: return sizeof(hw_trc_mac_event);
    case HW_TRC_MAC_TLV: return sizeof(hw_trc_mac_tlv);
    case HW_TRC_PHY_EVENT: return sizeof(hw_trc_subsys *);
    case HW_TRC_T6_ETM: return sizeof(hw_trc_etm);
    case HW_TRC_UMAC_NOC:
    // hw_trc_noc declares one probe but is allocated with its real number: 4 + 4 * 52 = 212 bytes
    // here and 524 for SNOC.
    case HW_TRC_PCNOC: return 4 + 4 * sizeof(hw_trc_probe);
    case HW_TRC_SNOC: return 4 + 10 * sizeof(hw_trc_probe);
    case HW_TRC_DYN_MAC_EVENT: return sizeof(hw_trc_dyn);
    default: return 0;
    }
}

/* One statement of a section; false when it closed the section. */
bool section_stmt(parse_ctx &c, const char *kw)
{
    hw_trc_section *s = c.sec;
    const uint8_t k = s->index;
    // Tested before everything else, so "seq_end" closes the section even inside an open
    // subsystem, trigger block or probe.
    if (strcmp(kw, "seq_end") == 0)
        return false;
    if (strcmp(kw, "sink") == 0) {
        int32_t sink = find(k_sinks, next_tok());
        // An unknown sink name keeps the sink set before, or HW_TRC_SINK_UNSET when there was
        // none.
        if (sink >= 0)
            s->sink = static_cast<uint8_t>(sink);
        // Only this kind reads numbers after the sink name, first the count and then the size;
        // both are cut to 16 bits.
        if (k == HW_TRC_MEM_REQ) {
            s->sink_a = static_cast<uint16_t>(num(s->sink_a));
            s->sink_b = static_cast<uint16_t>(num(s->sink_b));
        }
        return true;
    }
    if (strcmp(kw, "memw") == 0) {
        s->memw_addr = num(s->memw_addr);
        s->memw_value = num(s->memw_value);
        return true;
    }
    if (strcmp(kw, "subsys_cfg_start") == 0) {
        subsys_open(c);
        return true;
    }
    if (strcmp(kw, "subsys_cfg_end") == 0) {
        c.subsys = nullptr;
        return true;
    }
    if (k == HW_TRC_MAC_EVENT || k == HW_TRC_MAC_OBO) {
        auto *m = static_cast<hw_trc_mac_event *>(s->settings);
        if (strcmp(kw, "swap") == 0) {
            m->swap = num(m->swap);
            return true;
        }
        if (strcmp(kw, "trigger_start") == 0 || strcmp(kw, "trigger_end") == 0) {
            // Character 8 is the first one after "trigger_", 's' for start and 'e' for end.
            c.in_trigger = kw[8] == 's';
            return true;
        }
        // Outside a trigger block the name is not looked up and falls through to the block
        // statements below.
        int32_t t = c.in_trigger ? find(k_triggers, kw) : -1;
        if (t >= 0) {
            for (uint32_t &v : m->trigger[t])
                v = num(v);
            return true;
        }
    }
    if (k == HW_TRC_MAC_TLV && strcmp(kw, "tlv_port") == 0) {
        int32_t p = find(k_tlv_ports, next_tok());
        if (p >= 0)
            static_cast<hw_trc_mac_tlv *>(s->settings)->port = static_cast<uint8_t>(p);
        return true;
    }
    if (k == HW_TRC_DYN_MAC_EVENT) {
        auto *d = static_cast<hw_trc_dyn *>(s->settings);
        if (strcmp(kw, "module_id") == 0) {
            /* The token's own bytes, at most 16, the rest zeroed. */
            const char *name = next_tok();
            // A name of 16 or more characters fills the array without a terminating zero, so
            // readers have to bound its length.
            memset(d->module, 0, sizeof d->module);
            if (name != nullptr)
                memcpy(d->module, name, strnlen(name, sizeof d->module));
            return true;
        }
        if (strcmp(kw, "int_bitmap") == 0) {
            d->int_bitmap = num(d->int_bitmap);
            return true;
        }
        if (strcmp(kw, "min_time_in_ms") == 0) {
            d->min_time_ms = num(d->min_time_ms);
            return true;
        }
        if (strcmp(kw, "priority") == 0) {
            d->priority = num(d->priority);
            return true;
        }
    }
    if (k == HW_TRC_T6_ETM) {
        // Takes whatever the common keywords above left over; no statement of this kind reaches
        // the block handlers.
        etm_stmt(c, kw);
        return true;
    }
    // The range test relies on the four NOC kinds having consecutive values, 7 to 10.
    if (k >= HW_TRC_NOC && k <= HW_TRC_PCNOC) {
        if (strcmp(kw, "sub_seq_start") == 0) {
            probe_open(c);
            return true;
        }
        if (strcmp(kw, "sub_seq_end") == 0) {
            // Counting on close means a probe whose "sub_seq_end" never came is not counted,
            // although its slot may hold values.
            if (c.probe != nullptr)
                static_cast<hw_trc_noc *>(s->settings)->count++;
            c.probe = nullptr;
            return true;
        }
        int32_t f = c.probe != nullptr ? find(k_probe_fields, kw) : -1;
        if (f >= 0)
            c.probe->f[f] = num(c.probe->f[f]);
        return true;
    }
    // No PHY block name occurs in the MAC table, so in a PHY event section the first handler
    // misses and the second takes the statement. A new PHY name has to stay distinct from the MAC
    // names for this order to work.
    if (!mac_block_stmt(c, kw))
        (void)phy_block_stmt(c, kw);
    return true;
}

/* The section after a "seq_type" statement: 1 when "seq_end" closed it,
 * 0 when the text ended or the pool ran out first. */
int section_parse(uint8_t kind)
{
    auto *s = static_cast<hw_trc_section *>(pool_alloc(sizeof(hw_trc_section)));
    if (s == nullptr)
        return 0;
    s->index = kind;
    // Zero is a real sink, "etr_ddr", so the cleared pool memory cannot stand for "not set".
    s->sink = HW_TRC_SINK_UNSET;
    uint32_t bytes = settings_bytes(kind);
    // When the settings do not fit, the section is left out of the list entirely.
    if (bytes != 0 && (s->settings = pool_alloc(bytes)) == nullptr)
        return 0;
    // Linked before its statements are read, so a section cut short by the end of the text or of
    // the pool is still listed with what it had so far.
    hw_trc_section **at = &g_head;
    hw_trc_section *prev = nullptr;
    while (*at != nullptr) {
        prev = *at;
        at = &(*at)->next;
    }
    s->prev = prev;
    *at = s;
    parse_ctx c{s, nullptr, false, nullptr};
    // Continues on the reader the outer loop uses; once this returns, the outer loop goes on with
    // the statement after "seq_end".
    while (hw_trc_reader_next_statement(&g_rd) != nullptr) {
        const char *kw = hw_trc_reader_first_token(&g_rd);
        if (kw == nullptr)
            continue;
        if (!section_stmt(c, kw))
            return 1;
        if (g_pool_out)
            return 0;
    }
    return 0;
}

}  // namespace

int hw_trc_cfg_parse(char *text, uint32_t len)
{
    /* The pool is reused: registrations of its earlier sections go. */
    hw_trc_dyn_select_reset();
    // Gives the zero state that the records depend on, not just tidiness: links, used bits and
    // settings pointers all start from it.
    memset(g_pool, 0, sizeof g_pool);
    g_pool_used = 0;
    g_pool_out = false;
    g_head = nullptr;
    hw_trc_reader_start(&g_rd, text, len, g_stmt, HW_TRC_STMT_MAX, false);
    bool started = false;
    while (!g_pool_out && hw_trc_reader_next_statement(&g_rd) != nullptr) {
        const char *kw = hw_trc_reader_first_token(&g_rd);
        if (kw == nullptr)
            continue;
        // Everything before the first "seq_start" is ignored, including "seq_type" statements.
        if (!started) {
            started = strcmp(kw, "seq_start") == 0;
            continue;
        }
        // This also passes over the statements of a section whose kind was unknown, up to the next
        // "seq_type".
        if (strcmp(kw, "seq_type") != 0)
            continue;
        int32_t kind = find(k_kinds, next_tok());
        if (kind >= 0)
            (void)section_parse(static_cast<uint8_t>(kind));
    }
    // The result of section_parse is not needed because both failures leave a flag. A text that
    // merely ends inside a section still returns 0.
    return g_rd.too_long || g_pool_out ? -1 : 0;
}

hw_trc_section *hw_trc_sections(void) { return g_head; }

// The bound is the length of k_sinks; an unset sink (0xFF) gives null.
const char *hw_trc_sink_name(uint32_t sink) { return sink < 8 ? k_sinks[sink] : nullptr; }

// For MAC and UMAC the family is the same number as hw_trc_subsys::index, so that index can be
// passed in directly.
uint32_t hw_trc_block_count(uint32_t family)
{
    return family <= 2 ? k_mac_block_n : family == 3 ? k_umac_block_n : family == 4 ? k_phy_block_n : 0;
}

// The family is numbered differently here than in hw_trc_block_count: UMAC is 1, not 3. A return
// of 0 is ambiguous, being also the id of the first block in both tables.
uint32_t hw_trc_block_id(uint32_t family, uint32_t index)
{
    if (family == 0 && index < k_mac_block_n)
        return k_mac_ids[index];
    if (family == 1 && index < k_umac_block_n)
        return k_umac_ids[index];
    return 0;
}
