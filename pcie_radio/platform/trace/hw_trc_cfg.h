/*
 * The hardware tracer of the PCIe-radio image: the configuration the host
 * downloads (its twelve section kinds and what each keeps), starting and
 * stopping a traced section, and the collection that hands the trace back
 * to the host as files.
 *
 * Runs on the platform thread (the configuration download, the trace mode
 * request); the stops may come from the MAC panic handlers' threads.
 */
#pragma once

#include <cstdint>

#define HW_TRC_STMT_MAX 199u
#define HW_TRC_POOL_BYTES 6144u
#define HW_TRC_CFG_MAX 20480u
#define HW_TRC_KINDS 12u
#define HW_TRC_MEM_REQ_MAX 52u
#define HW_TRC_DYN_MAX 20u

enum : uint8_t {
    HW_TRC_MEM_REQ = 0,
    HW_TRC_MAC_EVENT = 1,
    HW_TRC_MAC_TLV = 2,
    HW_TRC_MAC_OBO = 3,
    HW_TRC_PHY_TLV = 4,
    HW_TRC_PHY_EVENT = 5,
    HW_TRC_T6_ETM = 6,
    HW_TRC_NOC = 7,
    HW_TRC_UMAC_NOC = 8,
    HW_TRC_SNOC = 9,
    HW_TRC_PCNOC = 10,
    HW_TRC_DYN_MAC_EVENT = 11,
};
#define HW_TRC_SINK_UNSET 0xFFu

/* One MAC (or UMAC) block entry: word 0 = first number << 24 | block id
 * << 8 | bits 4-7 | 1 (used), words 1-4 the other numbers. */
struct hw_trc_block {
    uint32_t w[5];
};
struct hw_trc_subsys {
    hw_trc_subsys *next;
    hw_trc_subsys *prev;
    uint8_t index;
    void *blocks; /* hw_trc_block[] (MAC) or hw_trc_phy_block[] (PHY) */
};
struct hw_trc_phy_block {
    uint8_t used;
    uint32_t v[3];
};
/* Sections 1 and 3. */
struct hw_trc_mac_event {
    uint32_t swap;
    uint32_t trigger[6][4];
    hw_trc_subsys *subsys;
};
/* Section 2. */
struct hw_trc_mac_tlv {
    uint8_t mac;
    uint8_t port;
    hw_trc_block entry;
};
/* Section 6. */
struct hw_trc_etm {
    struct {
        uint8_t kind; /* 0 code, 1 data */
        uint32_t start;
        uint32_t end;
    } filter[4];
    uint32_t testbus[2];
};
/* Sections 8-10. */
struct hw_trc_probe {
    uint32_t index;
    uint32_t f[12];
};
struct hw_trc_noc {
    uint32_t count;
    hw_trc_probe probe[1]; /* 4 or 10 */
};
/* Section 11. */
struct hw_trc_dyn {
    char module[16];
    uint32_t int_bitmap;
    uint32_t min_time_ms;
    uint32_t priority;
    hw_trc_subsys *subsys;
};
struct hw_trc_section {
    hw_trc_section *next;
    hw_trc_section *prev;
    uint8_t index;
    uint8_t sink;
    uint16_t sink_a; /* "mem_req": block count */
    uint16_t sink_b; /* "mem_req": block size in KB */
    uint32_t memw_addr;
    uint32_t memw_value;
    void *settings;
};

/* Parses a normalised text into a fresh pool (the dynamic sections
 * registered from the old one are dropped): 0 when it ended normally, -1
 * when a statement was too long or the pool ran out (the sections before
 * stay listed). */
int hw_trc_cfg_parse(char *text, uint32_t len);
/* The section list of the last parse (first section), or null. */
hw_trc_section *hw_trc_sections(void);
/* The name of a sink index (0-7), or null. */
const char *hw_trc_sink_name(uint32_t sink);
/* Number of block names of MAC (0-2), UMAC (3) and PHY (4) subsystems. */
uint32_t hw_trc_block_count(uint32_t family);
/* Word 0's block id of a MAC (family 0) or UMAC (1) block by index. */
uint32_t hw_trc_block_id(uint32_t family, uint32_t index);

void hw_trc_section_start(hw_trc_section *s);
void hw_trc_section_stop(hw_trc_section *s);
void hw_trc_stop_all(hw_trc_section *list);
/* The crash-time stop (a debug-ring routine): while a trace runs, stops
 * every parsed section and flushes the router to DDR with stop, so the
 * host's memory holds the trace up to the crash; gives prev back. */
uint32_t hw_trc_crash_stop(uint32_t prev);
/* The host's collection: bit 0 the MAC event trace, bits 1-7 sinks 1-7. */
void hw_trc_collect(uint64_t mask);
/* The next file name of a kind: prefix, digit (0-9, by a counter per
 * kind), ".bin". */
void hw_trc_file_name(uint32_t kind, const char *prefix, char *out, uint32_t bytes);
/* The MAC panic handlers' switch of the MAC event trace: to registered
 * dynamic section id's record, or to the main record for 255; other ids
 * are ignored. */
void trace_port_notify_panic(uint32_t id);
/* Lays out the main MAC event-trace record (limit 0x190000, 30 entries
 * marked unused) and fills it from the list's MAC event-trace sections. */
void hw_trc_evt_rec_prepare(const hw_trc_section *list);
/* The main record (255) or a registered dynamic section's, else null. */
const struct whal_dbg_sel_rec *hw_trc_evt_rec(uint32_t id);
int hw_trc_dyn_event_register(hw_trc_section *s);
/* Message 124 on WLAN RT0: the posted stop of the MAC (argument 1) or PHY
 * (argument 5) event-trace section runs and its pending mark clears;
 * other arguments do nothing. */
void hw_trc_stop_msg(uint64_t arg);
/* Resets the MAC event-trace selection: no dynamic section registered
 * and the main record (255) current; the sections started next register
 * again from id 0. */
void hw_trc_dyn_select_reset(void);
/* Whether a configuration is loaded (the download sets it). */
extern uint8_t hw_trc_cfg_loaded;
/* The trace memory request (from a "mem_req" section) waits for the
 * host: 5, else 0. */
extern uint8_t hw_trc_mem_req;

/* What the trace configuration and the trace mode requests keep: the sink
 * kind (0 DDR through the router, 1, 2 on-chip, -1 none) and router mode
 * the configuration chose, the trace buffer the host lent (its address on
 * the bus, which this domain maps at the same address) and whether it is
 * mapped. */
struct hw_trc_state_t {
    int32_t sink_kind;
    uint32_t etr_mode;
    uint64_t buf_addr;
    uint32_t buf_size;
    uint8_t etr_mapped;
    uint8_t trace_state; /* 1 started, 2 stopped */
    uint32_t sections_present;
    uint32_t mac_evt_ctrl; /* the MAC event trace's control word */
};
extern hw_trc_state_t hw_trc_state;
/* Trace start (mode 1) after the state byte: the sink by the configured
 * kind, the low funnels, the ports and every parsed section. */
void hw_trc_trace_start(void);
/* Forgets the state (tests lay a fresh chip). */
void hw_trc_reset(void);
