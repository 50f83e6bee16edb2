/*
 * Hardware tracer configuration language: the parser of the text the host
 * downloads (hw_tracer_common.cpp collects it).
 *
 * The text is a series of statements ended by ';'.  Blanks are dropped and
 * letters folded to lower case before parsing; "//" starts a comment line.
 * Every numeric argument is hexadecimal.  The parser stores what the
 * statements say in sequence records allocated from a 12 KB work area and
 * never reports a syntax error: unknown statements are skipped.  The only
 * refusal is a statement longer than HW_TRACER_CFG_STMT_MAX characters.
 *
 * Runs on the platform thread only; the state is static.
 */
#pragma once

#include <cstdint>

#define HW_TRACER_CFG_STMT_MAX 398u
#define HW_TRACER_CFG_WORK_SIZE 12288u
#define HW_TRACER_MAX_SEQ_KINDS 11u
#define HW_TRACER_MAX_SINKS 10u

enum hw_tracer_seq_kind {
    HW_TRACER_SEQ_MEM_REQ = 0,
    HW_TRACER_SEQ_MAC_EVENT = 1,
    HW_TRACER_SEQ_MAC_TLV = 2,
    HW_TRACER_SEQ_MAC_OBO = 3,
    HW_TRACER_SEQ_PHY_TLV = 4,
    HW_TRACER_SEQ_PHY_EVENT = 5,
    HW_TRACER_SEQ_T6_ETM = 6,
    HW_TRACER_SEQ_NOC = 7,
    HW_TRACER_SEQ_IRQ = 8,
    HW_TRACER_SEQ_LPM = 9,
    HW_TRACER_SEQ_CE_EVENT = 10,
};

enum hw_tracer_sink {
    HW_TRACER_SINK_ETR_DDR = 0,
    HW_TRACER_SINK_ETR_SRAM = 1,
    HW_TRACER_SINK_ETB_SOC = 2,
    HW_TRACER_SINK_ETB_WLSX = 3,
    HW_TRACER_SINK_ETB_LP = 4,
    HW_TRACER_SINK_FIFO_WLSX = 5,
    HW_TRACER_SINK_PHYDBGA0 = 6,
    HW_TRACER_SINK_PHYDBGA1 = 7,
    HW_TRACER_SINK_PHYDBG_LP = 8,
    HW_TRACER_SINK_ETB_NP = 9,
};

/* "memw": count address-value pairs, words[2 * i] the bus address and
 * words[2 * i + 1] the value. */
struct hw_tracer_memw {
    hw_tracer_memw *next;
    uint32_t count;
    uint32_t words[];
};

/* Entry of a MAC event bus: word 0 = 1 | block << 4 | bus id << 8 | a << 24,
 * words 1-4 = b, c, d, e. */
struct hw_tracer_mac_bus {
    uint32_t w[5];
};
static_assert(sizeof(hw_tracer_mac_bus) == 20, "bus entry is 20 bytes");

struct hw_tracer_mac_subsys {
    hw_tracer_mac_subsys *next;
    uint32_t block;        /* 0 umac, 1 pmac0, 2 pmac1, 3 dmac */
    uint32_t n_bus;        /* 15, 17 or 20 */
    hw_tracer_mac_bus *bus;
    hw_tracer_memw *memw;
};

struct hw_tracer_mac_event_data {
    uint32_t swap;
    uint32_t trigger[6][4];   /* wfi, ts0 .. ts4 */
    hw_tracer_mac_subsys *subsys;
};

struct hw_tracer_mac_tlv_data {
    uint8_t block;
    uint8_t port;
    uint8_t reserved[2];
    uint32_t cfg[4];
    hw_tracer_memw *memw;
};

struct hw_tracer_mac_obo_data {
    uint8_t block;
    uint8_t tbus;
    uint8_t reserved[2];
    uint32_t value;
    hw_tracer_memw *memw;
};

#define HW_TRACER_PHY_SUBBLOCKS 49u
struct hw_tracer_phy_ent {
    uint32_t in_use;
    uint32_t v[3];
};
static_assert(sizeof(hw_tracer_phy_ent) == 16, "PHY entry is 16 bytes");
struct hw_tracer_phy_rec {
    hw_tracer_phy_rec *next;
    uint32_t block;   /* 0 phya0, 1 phya1 */
    uint32_t data_tlv;
    hw_tracer_phy_ent ent[HW_TRACER_PHY_SUBBLOCKS];
};
struct hw_tracer_phy_data {
    hw_tracer_phy_rec *recs;
};

struct hw_tracer_t6_data {
    struct {
        uint32_t kind;   /* 0 code, 1 data */
        uint32_t v1;
        uint32_t v2;
    } filter[4];
    uint32_t testbus[2];
    uint32_t route_enable;
    uint32_t route[3];
};
static_assert(sizeof(hw_tracer_t6_data) == 72, "ETM data is 72 bytes");

#define HW_TRACER_NOC_PROBE_WORDS 24u
struct hw_tracer_noc_data {
    uint32_t noc_id;     /* 0 snoc .. 4 cfgbus */
    uint32_t syncoutperiod;
    uint32_t probe_id;
    struct {
        uint32_t probe_type;
        uint32_t w[HW_TRACER_NOC_PROBE_WORDS];   /* in the keyword order of the probe type */
    } probe;
};
static_assert(sizeof(hw_tracer_noc_data) == 112, "NOC data is 12 + 100 bytes");

struct hw_tracer_irq_data {
    uint32_t mask[8];
    uint32_t reserved;
};
struct hw_tracer_lpm_data {
    uint32_t re_filter[4];
    uint32_t fe_filter[4];
    uint32_t reserved;
};

struct hw_tracer_seq {
    hw_tracer_seq *next;
    hw_tracer_seq *prev;
    uint8_t kind;
    uint8_t sink;
    uint16_t sink_a;
    uint16_t sink_b;          /* KB of trace memory for "etr_ddr" */
    uint16_t sw_pwr_mask;
    void *data;               /* kind-specific, null for kinds without */
};

/* Parses text (length len, then a 0 byte at text[len]); folds it in place.
 * 0, or -1 when a statement is longer than HW_TRACER_CFG_STMT_MAX (the
 * sequences before it stay in the list). */
int hw_tracer_cfg_parse(char *text, uint32_t len);
/* Head of the circular list of the last parse, or null. */
hw_tracer_seq *hw_tracer_cfg_seq_list(void);
/* Next statement of the text being parsed (0-terminated, folded), or null
 * at its end or on an over-long statement. */
char *hw_tracer_cfg_next_statement(void);
/* Tokens of the last statement, split at ':', ',' and ';'; null at its end. */
char *hw_tracer_cfg_first_token(void);
char *hw_tracer_cfg_next_token(void);
/* Hexadecimal value of a token (optional "0x"); 0 for null. */
uint32_t hw_tracer_cfg_hex(const char *token);
/* Sink keyword by index (0-9), or null. */
const char *hw_tracer_cfg_sink_name(uint32_t sink);
/* Bus id of a MAC event-bus entry index of a block, or -1. */
int32_t hw_tracer_cfg_mac_bus_id(uint32_t block, uint32_t index);
