/*
 * PPDU descriptor fillers: what turns a laid-out descriptor (whal_xmit_desc.h)
 * into a PPDU the MAC can send.
 *
 * The transmit path, on the transmit thread that owns the descriptor, calls
 * in this order: whal_xmit_ppdu_desc_init, then whal_xmit_setup_ppdu (the
 * header control words, the PPDU-level TLVs, protection, register writes
 * and the PHY TLV), then per user the TQM command (whal_xmit_setup_tqm_cmd),
 * the MPDU-scheduler TLV (whal_xmit_setup_mpdu_sched), the peer TLVs
 * (whal_xmit_setup_user_tlvs), the RU and multi-link TLVs
 * (whal_xmit_fill_user_ru_tlvs) and the rate TLV (whal_xmit_setup_user_rate),
 * and finally queues the descriptor.  Each filler reads the type from byte 8
 * of the block, finds its TLV through the per-type position tables and
 * stamps or fills it in place; none allocates or takes a lock.
 *
 * Every input comes from the transmit path's own records (request flags,
 * schedule parameters, rate and response records), the peer records and
 * the board data; none comes from the host or the air unchecked.  A call
 * that names a position the type lacks where the filler cannot do without
 * it, an index outside a record, a rate index outside the rate table or a
 * legacy length or rate outside its table is a programming error and
 * asserts (source "whal_xmit"); a position a filler may do without is
 * skipped.
 *
 * The records below are read at the byte offsets the fillers name; where a
 * record's layout is this implementation's own choice, its comment says so.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "phy/wal_rate.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_desc.h"

/* ---- records of the transmit path --------------------------------------------- */

/* The PPDU request: flag words 0 to 3, and word 4 the protection flags. */
struct whal_xmit_req {
    uint32_t w[5];
};
/* Word 1 bits 13-20: the response limit (with word 1 bit 21). */
constexpr uint32_t WHAL_XMIT_REQ_RESP_LIMIT_SHIFT = 13, WHAL_XMIT_REQ_RESP_LIMIT_WIDTH = 8;

/* Schedule parameters: bytes, halfwords and words at byte offsets (byte 0,
 * halfword 70, word 88, the 64-bit words at 24 and 32, the buffer pointer
 * at 152, ...). */
#define WHAL_XMIT_SP_LEN 184u
struct whal_xmit_sp {
    uint8_t b[WHAL_XMIT_SP_LEN];
};
/* Fields of the schedule parameters that the fillers copy: word 32 bits
 * 2-15 the schedule's 14-bit value; word 88 bits 3-4, 5-6, 7-12 and 13-20
 * the four fields of the PPDU information TLV; halfword 114 bits 6-8 the
 * chip whose multi-link state the PPDU carries. */
constexpr uint32_t WHAL_XMIT_SP_SCHED_VALUE_SHIFT = 2, WHAL_XMIT_SP_SCHED_VALUE_WIDTH = 14;
constexpr uint32_t WHAL_XMIT_SP_INFO_A_SHIFT = 3, WHAL_XMIT_SP_INFO_A_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_SP_INFO_B_SHIFT = 5, WHAL_XMIT_SP_INFO_B_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_SP_INFO_C_SHIFT = 7, WHAL_XMIT_SP_INFO_C_WIDTH = 6;
constexpr uint32_t WHAL_XMIT_SP_INFO_D_SHIFT = 13, WHAL_XMIT_SP_INFO_D_WIDTH = 8;
constexpr uint32_t WHAL_XMIT_SP_CHIP_SHIFT = 6, WHAL_XMIT_SP_CHIP_WIDTH = 3;

/* The frame record: word 0 the frame-kind code, word 1 bits 0-15 the frame
 * flags (this implementation's place for them), word 10 a 20-bit value. */
struct whal_xmit_frame {
    uint32_t w[14];
};

/* The entries record of the PHY TLV set-up: byte 0, byte 1 (an index into
 * the per-MAC transmit state's words), halfword 1 (bytes 2-3), halfword 2
 * (bytes 4-5). */
struct whal_xmit_entries {
    uint8_t b[8];
};
/* Halfword 1 (byte 2) bits 8-10: the entries' kind. */
constexpr uint32_t WHAL_XMIT_ENTRIES_KIND_SHIFT = 8, WHAL_XMIT_ENTRIES_KIND_WIDTH = 3;

/* Response list: halfword at byte 2 + 2k, class of entry k at byte 12 + k,
 * entry count at byte 22, the list's kind at byte 23 (this implementation's
 * place), running-index flag at byte 26. */
#define WHAL_RESP_LIST_LEN 32u
#define WHAL_RESP_ENTRIES 5u /* entries a list carries (the five-entry rate lists) */
struct whal_resp_list {
    uint8_t b[WHAL_RESP_LIST_LEN];
};

/* Response (series) record: word 0 the encoding format (0 or 1), the
 * 16-bit values of entry k at byte 8 + 2k, the entry mask at byte 20, the
 * kind of entry k at byte 24 + k, the mode of entry k at byte 28 + k
 * (format 0), byte 184 (the format-1 code of entry 0), format 1's values at
 * byte 164 + 2k and codes at byte 184 + k. */
#define WHAL_RESP_REC_LEN 200u
struct whal_resp_rec {
    uint8_t b[WHAL_RESP_REC_LEN];
};

/* Rate schedule of one user.  Fixed by the fillers: series 0's rate list at
 * byte 80 (halfword k = rate index of response entry k), word 52 max_slot
 * (byte 208), word 53 a code 0 to 5 (byte 212), the halfword at byte 248,
 * bytes 261, 262, 263 and 266, word 20 (byte 80) as 0x0AA's duration base.
 * This implementation's places: series s's rate list at 80 + 10s, its five
 * chain words at 120 + 20s, its 16-bit response mask at 200 + 2s, its retry
 * byte at 216 + s, rts_rix (the protection rate index) at byte 220. */
#define WHAL_RATE_SCHED_LEN 272u
#define WHAL_RATE_SERIES 4u
struct whal_rate_sched {
    uint8_t b[WHAL_RATE_SCHED_LEN];
};

/* RU record: RU index of response entry k at byte 188 + k, its RU size
 * code (0-15) in the word at byte 196 + 4k, a 16-bit mask at byte 216 and
 * a 16-bit value per entry at byte 218 + 2k. */
#define WHAL_RU_REC_LEN 228u
struct whal_ru_rec {
    uint8_t b[WHAL_RU_REC_LEN];
};

/* Multi-link slot records and the links record of a user: byte 0, byte 1
 * (the number of links n), byte 2 (bits 0-3 an index), byte 3 (a base
 * index), byte 5, word 1 (byte 4), word 2 (byte 8), halfwords 5 (byte 10)
 * and 6 (byte 12, a 16-bit mask), then from byte 28 five slot-record
 * pointers per link. */
#define WHAL_XMIT_LINKS 2u /* links a user's 0x1E2/0x1E3 positions carry */
#define WHAL_XMIT_SLOTS 5u
#define WHAL_XMIT_SLOT_REC_LEN 96u
struct whal_xmit_links {
    uint8_t b[28];
    const uint8_t *slot[WHAL_XMIT_LINKS][WHAL_XMIT_SLOTS];
};
static_assert(offsetof(whal_xmit_links, slot) == 28, "slot pointers start at byte 28");
/* The links record's word 1 (byte 4): bits 14-15 and 16-17 two link
 * fields.  A slot record's word 6: bits 0-1 and 2-4 the slots' two modes,
 * bits 6-13 and 18-25 two bytes; word 7 bits 0-7 the first slot and bits
 * 12-19 the last; word 23 bits 1-5 the fifth slot's value. */
constexpr uint32_t WHAL_XMIT_LINKS_W1_A_SHIFT = 14, WHAL_XMIT_LINKS_W1_B_SHIFT = 16, WHAL_XMIT_LINKS_W1_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_SLOT_MODE2_SHIFT = 0, WHAL_XMIT_SLOT_MODE2_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_SLOT_MODE_SHIFT = 2, WHAL_XMIT_SLOT_MODE_WIDTH = 3;
constexpr uint32_t WHAL_XMIT_SLOT_B0_SHIFT = 6, WHAL_XMIT_SLOT_B1_SHIFT = 18, WHAL_XMIT_SLOT_B_WIDTH = 8;
constexpr uint32_t WHAL_XMIT_SLOT_LAST_SHIFT = 12, WHAL_XMIT_SLOT_LAST_WIDTH = 8;
constexpr uint32_t WHAL_XMIT_SLOT_SLOT5_SHIFT = 1, WHAL_XMIT_SLOT_SLOT5_WIDTH = 5;

/* The peer's link record (word 0: bit 0 multi-link peer, bits 20-22 chip
 * id, bits 29-31 a value; byte 4: three link flags) and the user
 * parameters: the link record (or null) and the user flag byte (bits 1-4
 * the link flags without a link record, bit 0 a flag of its own). */
struct whal_xmit_link_rec {
    uint32_t w0;
    uint8_t flags;
};
/* Word 0 bits 1-10: the link entry's id. */
constexpr uint32_t WHAL_XMIT_LINK_ID_SHIFT = 1, WHAL_XMIT_LINK_ID_WIDTH = 10;
constexpr uint32_t WHAL_XMIT_LINK_CHIP_SHIFT = 20, WHAL_XMIT_LINK_CHIP_WIDTH = 3;
constexpr uint32_t WHAL_XMIT_LINK_VALUE_SHIFT = 29, WHAL_XMIT_LINK_VALUE_WIDTH = 3;
struct whal_xmit_user {
    const whal_xmit_link_rec *link;
    uint8_t flags;
};

/* The rate record of a user (words 0-4 flag words; word 5 bits 0-15 the
 * mask of response kind 6; word 6 the uplink user position; this
 * implementation's places for the last two). */
struct whal_rate_rec {
    uint32_t w[8];
};

/* ---- PPDU set-up (whal_xmit_ppdu.cpp) ------------------------------------------- */

/* What the transmit path hands the PPDU set-up.  list, resp, entries and
 * frame may be null where the PPDU has none. */
struct whal_xmit_ppdu_in {
    const whal_xmit_req *req;
    const whal_xmit_sp *sp;
    const whal_xmit_frame *frame;
    const whal_xmit_entries *entries;
    const whal_resp_list *list; /* the schedule's response list */
    whal_resp_rec *resp;        /* its response record */
    uint32_t status;            /* completion status code */
    uint32_t status_h10;        /* halfword 10 of the status record */
    uint32_t p;                 /* PPDU index (0 for an ordinary PPDU) */
};

void whal_xmit_setup_ppdu(const whal_dev *dev, void *desc, const whal_xmit_ppdu_in *in);
void whal_xmit_set_ctrl_words(void *desc);
void whal_xmit_copy_desc_id_word(void *desc, uint32_t p);
/* rec: the schedule parameters' words 10, 12 and 13 (bytes 40, 48, 52). */
void whal_xmit_set_mode_codes(uint32_t mac_id, void *desc, uint32_t flags_a, uint32_t flags_b, const uint8_t *rec);
void whal_xmit_set_hdr_word8(void *desc, uint32_t value, uint32_t code);
/* The PPDU's start time: the time word (TX_PPDU_DESC_START_TIME_OFF) and,
 * in the control word, the start bit and the kind (bits 10-12). */
void whal_xmit_desc_set_start_time(void *desc, uint32_t time, uint32_t kind);
void whal_xmit_lower_hdr_word10(void *desc, uint32_t value);
void whal_xmit_fill_1e7_16f(void *desc, uint32_t flags, const whal_xmit_sp *sp);
void whal_xmit_fill_1c9_1a2(void *desc, uint32_t flags1, uint32_t flags2, uint32_t value, uint32_t enable,
                            uint32_t flag24, uint32_t a, const uint8_t *data, uint32_t b, uint32_t u, uint32_t ubits);
void whal_xmit_setup_reg_writes(const whal_dev *dev, void *desc, uint32_t type, const whal_xmit_req *req,
                                const whal_xmit_sp *sp, uint32_t status, uint32_t status_h10);
void whal_xmit_set_reg_write_entry(const whal_dev *dev, void *desc, uint32_t flags, uint32_t which, uint32_t link,
                                   uint32_t index);
void whal_xmit_fill_1b6(void *desc, uint32_t type, uint32_t flags, const whal_xmit_sp *sp);
void whal_xmit_fill_1b7_1b8(void *desc, uint32_t type, uint32_t flags, const whal_xmit_sp *sp, uint32_t status);
void whal_xmit_clear_tqm_cmds(void *desc, uint32_t type, int16_t n);
void whal_xmit_setup_phy_tlv(void *desc, uint32_t type, const whal_xmit_ppdu_in *in, uint32_t state_word);
void whal_xmit_fill_08a_repeat(uint8_t *payload, const whal_xmit_sp *sp);
void whal_xmit_prepare_resp_kinds(const whal_resp_list *list, whal_resp_rec *rec);
void whal_xmit_setup_resp_params(uint8_t *target, const whal_resp_list *entries, uint32_t mask,
                                 const whal_resp_rec *record);
void whal_xmit_calc_resp_symbols(uint8_t *target, uint32_t cls, uint32_t i, uint32_t kind, const whal_resp_rec *record);
uint32_t whal_xmit_resp_symbol_count(uint32_t cls, uint32_t count, uint32_t unit);

/* ---- TQM command and per-user TLVs (whal_xmit_user.cpp) --------------------------- */

#define WHAL_TQM_OPT_ONE_MPDU (1u << 0)
#define WHAL_TQM_OPT_LINK_FLAGS (1u << 1)
#define WHAL_TQM_OPT_DEST (1u << 5)
#define WHAL_TQM_OPT_START (1u << 8)

void whal_xmit_setup_tqm_cmd(const whal_dev *dev, void *desc, const whal_xmit_user *params, uint32_t user,
                             const void *mpdu_queue, uint32_t window, uint32_t max_mpdu, const void *dest_addr,
                             uint32_t options, uint32_t start);
void whal_xmit_set_tqm_stop_byte_cnt(const whal_dev *dev, void *desc, uint32_t user, uint32_t count);
void whal_xmit_set_tqm_mpduq(void *desc, const whal_xmit_user *params, uint32_t type, uint32_t user, const void *mpduq,
                             uint32_t limit);
/* Links the TID's hardware MPDU queue to user (as whal_xmit_set_tqm_mpduq
 * with no MPDU limit) and names the byte offset in the frame where the MAC
 * writes the queue's starting sequence number: bits 21-29 of word 3 of the
 * user's TQM command payload, this implementation's place for it. */
#define WHAL_TQM_SSN_OFF_SHIFT 21u
#define WHAL_TQM_SSN_OFF_BITS 9u
void whal_xmit_set_tid_mpduq(void *desc, const whal_xmit_user *params, uint32_t type, uint32_t user, const void *mpduq,
                             uint32_t ssn_offset);
/* Names the MSDU queue a queue-manager user's MPDUs are made of in the
 * user's TQM commands (the first and, when written, the second): payload
 * word 5 bit 8 set and bits 9-28 the queue's 20-bit TQM number, as the
 * generated-MPDU-list command carries one.  Nothing for a type without the
 * user's command or a number of more than 20 bits. */
void whal_xmit_set_tqm_msduq(void *desc, uint32_t user, uint32_t qnum);
void whal_xmit_trace_tqm_cmd(uint32_t mac_id, const uint8_t *payload);
/* rec: the 64-byte MPDU-scheduler record, whose first 56 bytes become the
 * 0x093 payload; byte 45 is set here. */
#define WHAL_MPDU_SCHED_REC_LEN 64u
void whal_xmit_setup_mpdu_sched(const whal_dev *dev, void *desc, const whal_xmit_user *params, uint32_t user,
                                uint32_t part_num, uint8_t *rec);

/* What the peer-TLV fillers read of one user.  Of its flags, bits 2-3
 * (1: the peer control TLV's word 1 bit 14 is set beside bit 13) and bits
 * 8-9 (non-zero: a multi-link user's hardware peer TLV gets word 3 bit 0);
 * of its value16, bits 5-6; of peer word 2, bits 10-13 a unit count and
 * bits 14-18 a count. */
constexpr uint32_t WHAL_XMIT_UIN_F_LINK_SHIFT = 2, WHAL_XMIT_UIN_F_LINK_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_UIN_F_ML_SHIFT = 8, WHAL_XMIT_UIN_F_ML_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_UIN_VALUE56_SHIFT = 5, WHAL_XMIT_UIN_VALUE56_WIDTH = 2;
constexpr uint32_t WHAL_XMIT_PEER_W2_UNITS_SHIFT = 10, WHAL_XMIT_PEER_W2_UNITS_WIDTH = 4;
constexpr uint32_t WHAL_XMIT_PEER_W2_COUNT_SHIFT = 14, WHAL_XMIT_PEER_W2_COUNT_WIDTH = 5;
struct whal_xmit_user_in {
    const whal_xmit_sp *sp;
    const whal_xmit_user *params;
    uint32_t peer[5];       /* peer record words 0-4 (word 0 bit 20 is set by fill_0ae) */
    const uint8_t *hw_peer; /* the 72-byte hardware peer record (bytes 70-71 read too) */
    uint32_t flags;
    uint32_t value16;
    uint32_t value32;
    uint32_t count;
    uint32_t code; /* 8-bit code of 0x10A, 4-bit code of 0x0DB */
    uint32_t options;
    uint32_t arg11;        /* 11-bit argument into 0x0AD payload word 12 */
    uint32_t user_rec_b21; /* byte 21 of the user flag record */
    const uint32_t *ext;   /* extension record (halfword 3, words 2 and 3) or null */
    uint32_t i;            /* user index */
    uint32_t j;            /* PPDU index */
    /* 0x0DB: the address record (two 6-byte addresses), the 64-bit key,
     * the buffer, and byte 77 of the caller's record. */
    const uint8_t *addrs;
    uint64_t key;
    const void *buffer;
    uint32_t rec_b77;
};

void whal_xmit_fill_0ae(void *desc, whal_xmit_user_in *in);
void whal_xmit_fill_0db(void *desc, const whal_xmit_user_in *in);
void whal_xmit_setup_user_tlvs(void *desc, whal_xmit_user_in *in);
void whal_xmit_fill_mlo_link_tlvs(void *desc, uint32_t type, const whal_xmit_links *links, const whal_xmit_sp *sp,
                                  uint32_t user, uint32_t max_slot, uint32_t slot_mask, const uint32_t *ext,
                                  uint32_t flag);
void whal_xmit_fill_user_ru_tlvs(const whal_dev *dev, void *desc, const whal_xmit_links *links, const whal_xmit_sp *sp,
                                 const whal_rate_sched *sched, const wal_rate_tbl *rate_table,
                                 const whal_ru_rec *ru_rec, uint32_t n_users, uint32_t user, const whal_resp_list *list,
                                 const whal_resp_rec *series, uint32_t slot_mask, uint32_t flag);

/* ---- rate, transmit power and frame durations (whal_xmit_rate.cpp) --------------- */

/* Firmware power limits the transmit path keeps for the pdev and the peer
 * (half-dB units; 0: none). */
struct whal_tpc_limits {
    uint8_t pdev_limit;      /* the pdev's power limit byte */
    int16_t chan_offset;     /* the current channel's power offset */
    int16_t peer_pending;    /* a pending per-peer limit */
    int16_t peer_rate_power; /* the peer's per-rate power entry */
    int16_t peer_pair[2];    /* per-peer limit pair */
};

/* The per-packet TPC result: four chain powers (half dB) and the reason
 * code of the limit that decided them (0: none). */
struct whal_tpc_result {
    int16_t pwr[4];
    uint32_t reason;
};

struct whal_xmit_rate_in {
    const whal_rate_rec *rate_rec;
    const whal_rate_sched *sched;
    const wal_rate_tbl *rate_table; /* the rate table (wal_rate_table) */
    const whal_xmit_sp *sp;
    const whal_resp_list *list; /* the response list of the schedule */
    const whal_resp_rec *resp;  /* its response record */
    const whal_ru_rec *ru;      /* per-entry RU record, or null */
    const whal_xmit_frame *frame;
    const uint8_t *addrs;          /* 12-byte address pair, or null */
    const uint32_t *rec;           /* word 2: 0x0AA payload word 2 bits 8-31 */
    const uint32_t *ext;           /* words 49 + e, or null */
    const whal_tpc_limits *limits; /* or null */
    uint32_t user;
    uint32_t p;
    uint32_t series;     /* the rate series this call writes (0 to 3) */
    uint32_t queue_word; /* the transmit queue entry word of the PPDU */
    uint8_t peer_b248;   /* the peer's byte 248 */
};

void whal_xmit_setup_user_rate(const whal_dev *dev, void *desc, const whal_xmit_rate_in *in);
void whal_xmit_setup_rate_series(const whal_dev *dev, void *desc, const whal_xmit_rate_in *in, uint32_t series);
/* Marks the first rate entry of the user in slot beamformed (its rate TLV
 * 0x0AA, entry word 0 bit 25); nothing when the descriptor has no such
 * TLV. */
void whal_xmit_rate_txbf_set(uint8_t *desc, uint32_t slot);
void whal_xmit_setup_rate_fields(const whal_dev *dev, void *desc, const whal_xmit_rate_in *in, uint32_t series);
void whal_xmit_setup_ul_user_pos(void *desc, const whal_xmit_rate_in *in, uint32_t *trigger_rec);
/* The trigger record: a 3-bit class per response kind 0 to 4 at bits 12,
 * 15, 18, 21 and 27; bit 0 cleared by a kind above 0. */
constexpr uint32_t WHAL_XMIT_TRIG_CLASS_WIDTH = 3;
/* The rate TLV's step count from a schedule duration: the quotient by the
 * step value, in quarters. */
constexpr uint32_t WHAL_XMIT_STEP_QUARTER_SHIFT = 2;
void whal_xmit_fill_0aa_misc(uint8_t *payload, const void *desc, const whal_rate_rec *rate_rec, uint32_t series_idx,
                             const uint32_t *rec, const uint32_t *ext, const whal_rate_sched *sched);
/* Per-chain power of one packet (rate index rix of the rate table, chain
 * mask, rate flags); *lowered (when given) = 1 if the coexistence limit
 * lowered a chain. */
void whal_xmit_get_tpc_per_packet(const whal_dev *dev, uint32_t rix, uint32_t chain_mask, uint32_t rc_flags,
                                  whal_tpc_result *p_tpc, uint32_t *lowered);
void whal_xmit_tpc_override(const whal_dev *dev, uint32_t rix, uint32_t chain_mask, uint32_t rc_flags,
                            const whal_tpc_limits *limits, whal_tpc_result *p_tpc);
int32_t whal_xmit_get_max_tx_power(const whal_dev *dev, uint32_t chan, uint32_t mode);

/* Legacy air time in microseconds.  OFDM: the 4-bit L-SIG RATE code 8 to
 * 15 (48, 24, 12, 6, 54, 36, 18, 9 Mbit/s: the rate table's OFDM MCS with
 * bit 3 set); CCK indexes 1 to 7; lengths up to 4095 bytes. */
#define WHAL_LEGACY_MAX_LEN 4095u
uint32_t whal_xmit_ofdm_frame_duration(uint32_t lsig_rate, uint32_t length);
uint32_t whal_xmit_cck_frame_duration(uint32_t index, uint32_t length);

/* ---- MPDU lists, buffer entries and PDG bypass (whal_xmit_mpdu.cpp) ------------------------ */

#define WHAL_XMIT_BUF_LIST_LEN 128u /* one buffer list: 8 bytes, then 7 entries of 16 */
#define WHAL_XMIT_BUF_ENTRY_LEN 16u
#define WHAL_XMIT_BUF_ENTRIES 7u

/* Bytes of the buffer area a descriptor of desc_type carries right after
 * its block (0 for a type without MPDU lists): one 128-byte buffer list
 * per MPDU list, and one more for the second list of the last user.  The
 * transmit path allocates whal_xmit_word_table_get(type) plus this. */
uint32_t whal_xmit_buf_area_len(uint32_t desc_type);

void whal_xmit_set_mpdu_entry(void *desc, uint32_t idx, uint32_t last, uint32_t user);
void whal_xmit_trim_mpdu_list(void *desc, uint32_t n, uint32_t user);
void whal_xmit_setup_mpdu_list(void *desc, uint32_t start, uint32_t bitmap, uint32_t user, uint32_t userid);
/* Entry 0 of list user as the only MPDU: its payload, or null when the type
 * has no list user. */
uint8_t *whal_xmit_set_single_mpdu_entry(void *desc, uint32_t user);
void whal_xmit_setup_single_mpdu(void *desc, uint32_t user, uint32_t length);
uint8_t *whal_xmit_get_buf_entry(void *desc, uint32_t user, uint32_t idx);
void whal_xmit_set_buf_entry(void *desc, const void *buf, uint32_t length, uint32_t user, uint32_t list, uint32_t idx,
                             uint32_t id, uint32_t flag);

/* Retry state of a type-6 descriptor (the transmit path's record). */
#define WHAL_XMIT_RETRY_STATE_WORDS 38u
struct whal_xmit_retry_state {
    uint32_t w[WHAL_XMIT_RETRY_STATE_WORDS];
};
#define WHAL_XMIT_RETRY_MAX 64u
/* Word 0: bits 0-11 the starting sequence number, bits 12-27 the count of
 * the previous transmission's entries, bit 31 set while the list goes on.
 * Word 1: bits 0-11 the sequence number of the last previous entry, bits
 * 12-21 the window position reached, bits 22-31 the count of the previous
 * list.  Word 2: bits 0-11 the starting sequence number. */
constexpr uint32_t WHAL_XMIT_RETRY_START_SHIFT = 0, WHAL_XMIT_RETRY_START_WIDTH = 12;
constexpr uint32_t WHAL_XMIT_RETRY_COUNT_SHIFT = 12, WHAL_XMIT_RETRY_COUNT_WIDTH = 16;
constexpr uint32_t WHAL_XMIT_RETRY_CONT_SHIFT = 31;
constexpr uint32_t WHAL_XMIT_RETRY_LAST_SEQ_SHIFT = 0, WHAL_XMIT_RETRY_LAST_SEQ_WIDTH = 12;
constexpr uint32_t WHAL_XMIT_RETRY_POS_SHIFT = 12, WHAL_XMIT_RETRY_POS_WIDTH = 10;
constexpr uint32_t WHAL_XMIT_RETRY_PREV_SHIFT = 22, WHAL_XMIT_RETRY_PREV_WIDTH = 10;
/* Builds the retry list of type-6 descriptor desc from the previous
 * transmission's entries prev (n entries and the TLV after them, in memory
 * the MAC wrote) and state: 1 when sequence numbers remain, 0 when not, -1
 * when nothing could be placed (the entries and the 0x1B9 position are
 * then exactly as the initialiser laid them out). */
int32_t whal_xmit_pdg_bypass_build_retry_list(uint32_t mac_id, void *desc, const void *prev,
                                              whal_xmit_retry_state *state);

/* What whal_xmit_setup_pdg_bypass reads: the schedule's response kind
 * (0-4: one entry; 6: the schedule's mask) and its stored mask, the rate
 * record's mask (any other kind), the response list (class of entry i at
 * byte 12 + i), and per class the two VHT-SIG-A words the PHY sends. */
struct whal_xmit_pdg_in {
    uint32_t resp_kind;
    uint32_t sched_mask;
    uint32_t stored_mask;
    uint32_t rate_mask;
    const whal_resp_list *list;
    uint32_t sig[4][2];
};
void whal_xmit_setup_pdg_bypass(const whal_dev *dev, void *desc, const whal_xmit_pdg_in *in);
/* The VHT-SIG-A CRC: x^8 + x^2 + x + 1, register 0xFF, bits lowest first,
 * complemented; over the 24 bits of word 0 and bits 0-9 of word 1. */
uint32_t whal_xmit_vht_sig_crc(uint32_t w0, uint32_t w1);

/* ---- transmit status and early receive termination (whal_xmit_status.cpp) --------------- */

/* The software status record of a PPDU (the transmit path's). */
#define WHAL_XMIT_STATUS_WORDS 48u
struct whal_xmit_status_rec {
    uint32_t w[WHAL_XMIT_STATUS_WORDS];
};
/* Response status selector 0 to 5 of the 0x08A TLV of index p into out
 * words 37 and 44. */
void whal_xmit_get_resp_status(void *desc, whal_xmit_status_rec *out, uint32_t sel, uint32_t p);
/* The MAC's response status record that whal_xmit_get_resp_status copies
 * (words 1 to 3 of it): word 1 bits 3-10, word 2 bytes 1 and 3, word 3
 * bytes 0 and 1.  Out word 37 bits 0-7 take word 3 byte 1; out word 44
 * takes word 2 byte 1, word 2 byte 3, word 1 bits 3-10 and word 3 byte 0,
 * in that order from bit 0. */
constexpr uint32_t WHAL_XMIT_RESP_STAT_BYTE_WIDTH = 8;
constexpr uint32_t WHAL_XMIT_STATUS_W37_RESP_SHIFT = 0; /* out word 37's byte */
constexpr uint32_t WHAL_XMIT_RESP_STAT_W1_SHIFT = 3;
constexpr uint32_t WHAL_XMIT_RESP_STAT_BYTE0_SHIFT = 0, WHAL_XMIT_RESP_STAT_BYTE1_SHIFT = 8;
constexpr uint32_t WHAL_XMIT_RESP_STAT_BYTE3_SHIFT = 24;
constexpr uint32_t whal_xmit_resp_stat_byte(uint32_t w, uint32_t shift) { return (w >> shift) & 0xFFu; }
/* Out word 37's byte and out word 44 of the record's words 1 to 3. */
constexpr uint32_t whal_xmit_resp_stat_w37(uint32_t w3)
{
    return whal_xmit_resp_stat_byte(w3, WHAL_XMIT_RESP_STAT_BYTE1_SHIFT);
}
constexpr uint32_t whal_xmit_resp_stat_w44(uint32_t w1, uint32_t w2, uint32_t w3)
{
    constexpr uint32_t B = WHAL_XMIT_RESP_STAT_BYTE_WIDTH;
    return whal_xmit_resp_stat_byte(w2, WHAL_XMIT_RESP_STAT_BYTE1_SHIFT) |
           whal_xmit_resp_stat_byte(w2, WHAL_XMIT_RESP_STAT_BYTE3_SHIFT) << B |
           whal_xmit_resp_stat_byte(w1, WHAL_XMIT_RESP_STAT_W1_SHIFT) << 2 * B |
           whal_xmit_resp_stat_byte(w3, WHAL_XMIT_RESP_STAT_BYTE0_SHIFT) << 3 * B;
}
void whal_xmit_init_status_rec(whal_xmit_status_rec *rec, const void *desc, uint32_t value);

/* The MAC's status records of one user, as the MAC writes them (layouts
 * of this implementation; the MAC model writes the same). */
constexpr uint32_t WHAL_XMIT_ACK_ERR_SHIFT = 15, WHAL_XMIT_ACK_ERR_WIDTH = 9;
constexpr uint32_t WHAL_XMIT_ACK_RETRIED_SHIFT = 16; /* in w1 */
constexpr uint32_t WHAL_XMIT_ACK_SSN_SHIFT = 16, WHAL_XMIT_ACK_SSN_WIDTH = 12;
constexpr uint32_t WHAL_XMIT_ACK_SSN_WORD_WIDTH = 16; /* bits 16-31 whole */
struct whal_xmit_ack_rec {
    uint32_t w0;         /* bits 15-23: response error flags */
    uint32_t w1;         /* bit 16 (byte 6 bit 0): a retried response */
    uint32_t resp_flags; /* bits 0-4, 18, 19: the acknowledgement window */
    uint32_t ssn_word;   /* bits 16-31: starting sequence number of the bitmap */
    uint64_t bitmap[16]; /* bit i: sequence start + i acknowledged */
};
struct whal_xmit_seq_rec {
    uint32_t start; /* 0xFFFF: none */
    uint32_t pad;
    uint64_t bitmap0;
};
constexpr uint32_t WHAL_XMIT_FIRST_KIND_SHIFT = 8, WHAL_XMIT_FIRST_KIND_WIDTH = 3; /* first[1] */
constexpr uint32_t WHAL_XMIT_REASON_SHIFT = 0, WHAL_XMIT_REASON_WIDTH = 4;         /* reason[0] */
struct whal_xmit_status_ptrs {
    const uint32_t *first;        /* word 1 bits 8-10 */
    const uint32_t *reason;       /* word 0 bits 0-3: the completion reason */
    const whal_xmit_ack_rec *ack; /* null: no acknowledgement bitmap */
    const whal_xmit_seq_rec *seq;
};
/* The schedule status of a completed schedule (MAC end-of-schedule words):
 * word 0 the state (2: ended early), byte 6 bit 2, word 1 bits 17-21 the
 * link, word 2 bits 12-17 users and 27-31 the response number, word 5 the
 * result (bits 0-6 command result, 7-10 error bits), the start and end
 * times. */
constexpr uint32_t WHAL_XMIT_SCHED_EARLY_END_SHIFT = 18; /* w[1]: byte 6 bit 2 */
constexpr uint32_t WHAL_XMIT_SCHED_LINK_SHIFT = 17, WHAL_XMIT_SCHED_LINK_WIDTH = 5;
constexpr uint32_t WHAL_XMIT_SCHED_USERS_SHIFT = 12, WHAL_XMIT_SCHED_USERS_WIDTH = 6;
constexpr uint32_t WHAL_XMIT_SCHED_RESP_SHIFT = 27, WHAL_XMIT_SCHED_RESP_WIDTH = 5;
constexpr uint32_t WHAL_XMIT_SCHED_RESULT_SHIFT = 0, WHAL_XMIT_SCHED_RESULT_WIDTH = 7;
constexpr uint32_t WHAL_XMIT_SCHED_ERR_SHIFT = 7, WHAL_XMIT_SCHED_ERR_WIDTH = 4;
/* w[5] bit 21 of the copy kept for response number 7: the status's byte 4
 * is 133. */
constexpr uint32_t WHAL_XMIT_SCHED_RESP133_SHIFT = 21, WHAL_XMIT_SCHED_RESP133_WIDTH = 1;
struct whal_xmit_sched_status {
    uint32_t w[6];
    uint64_t start;
    uint64_t end;
};

/* The user-status record of the transmit path. */
#define WHAL_XMIT_ACK_WORDS 16u
#define WHAL_XMIT_US_SKIP 0x80u
struct whal_xmit_user_status {
    uint64_t tstamp;
    uint64_t ack_first; /* the first acknowledgement-bitmap word */
    uint64_t ack_bitmap[WHAL_XMIT_ACK_WORDS];
    uint32_t ack_ssn_word; /* bits 16-31: the bitmap's starting sequence number */
    uint32_t resp_flags;   /* the response's window flags */
    uint32_t status;       /* 0 to 4 */
    uint32_t flags;
    uint32_t ack_start; /* 12 bits; 0xFFFF: none */
    uint32_t acked;
    uint16_t field_a; /* cleared on failure */
    uint16_t field_b;
    uint32_t counters; /* WHAL_XMIT_US_CNT_* */
    uint32_t word58;   /* WHAL_XMIT_US_W58_* */
    /* Set by the transmit path before the call. */
    uint8_t skip;        /* WHAL_XMIT_US_SKIP: no bitmap processing */
    uint32_t mpdu_count; /* MPDUs of the list that were sent */
    uint32_t mpdu_start; /* the list's starting sequence number */
    uint64_t mpdu_bitmap[WHAL_XMIT_ACK_WORDS];
    uint64_t *result; /* gets the first word of (pending | failed), or null */
    uint32_t failed;  /* 16 bits */
};
/* The counters word: the protection mode and frame code the descriptor
 * gives, the counts of completion reasons 1 and 2, the count of calls. */
constexpr uint32_t WHAL_XMIT_US_CNT_PROT_SHIFT = 2, WHAL_XMIT_US_CNT_PROT_WIDTH = 3;
constexpr uint32_t WHAL_XMIT_US_CNT_FRAME_SHIFT = 5, WHAL_XMIT_US_CNT_FRAME_WIDTH = 5;
constexpr uint32_t WHAL_XMIT_US_CNT_REASON1_SHIFT = 11, WHAL_XMIT_US_CNT_REASON1_WIDTH = 4;
constexpr uint32_t WHAL_XMIT_US_CNT_REASON2_SHIFT = 15, WHAL_XMIT_US_CNT_REASON2_WIDTH = 4;
constexpr uint32_t WHAL_XMIT_US_CNT_CALLS_SHIFT = 19, WHAL_XMIT_US_CNT_CALLS_WIDTH = 6;
/* Word 58: bits 0-15 the user record's bytes 42-43, bit 16 its byte 1 bit
 * 2, bit 20 its byte 1 bit 5. */
constexpr uint32_t WHAL_XMIT_US_W58_TAIL_SHIFT = 0, WHAL_XMIT_US_W58_TAIL_WIDTH = 16;
constexpr uint32_t WHAL_XMIT_US_W58_B1_2_SHIFT = 16, WHAL_XMIT_US_W58_B1_5_SHIFT = 20;
constexpr uint32_t WHAL_XMIT_US_W58_FLAG_WIDTH = 1;
/* What whal_xmit_proc_user_status reads of one user. */
struct whal_xmit_user_info {
    whal_xmit_user_status *user_status;
    const whal_xmit_status_ptrs *ptrs; /* null: no status pointers */
    const whal_xmit_sched_status *sched;
    const uint32_t *rec4;   /* word 10, halfword 3; null: none */
    const uint32_t *rec5;   /* word 0 bits 4 and 25 */
    uint16_t flags;         /* bits 1, 4, 5, 6 */
    uint32_t ack_window;    /* bits of the acknowledgement window */
    const uint8_t *selfgen; /* a self-generated frame record, or null */
    uint32_t user;          /* the user's index in the descriptor */
};
void whal_xmit_proc_user_status(const whal_dev *dev, void *desc, uint32_t type, const whal_xmit_user_info *info);
void whal_xmit_proc_ack_bitmap(whal_xmit_user_status *status, uint32_t n);

/* A completed schedule's early-receive-termination record. */
struct whal_xmit_sch_proc {
    const whal_xmit_sched_status *status;
    uint32_t state;
    uint32_t flags;
    uint32_t reports;
    uint8_t num_users;
    uint8_t resp_num;
    uint32_t word5;
    uint64_t start;
    uint64_t end;
    uint64_t fes_dur;
};
void whal_xmit_early_rx_term_status(whal_xmit_sch_proc *sch_proc);
/* Matching schedules the debugging switch has counted since its reset. */
uint32_t whal_xmit_ert_panic_count(void);

/* Early-receive-termination parameters of one uplink user and its peer. */
struct whal_xmit_ert_peer {
    uint16_t good;
    uint16_t bad;
    uint8_t mode;       /* 5 bits */
    uint16_t threshold; /* 14 bits */
};
struct whal_xmit_ert_user {
    uint32_t userid;  /* below WHAL_MAX_UL_MU_USERS */
    uint8_t field[7]; /* 4, 3, 3, 4, 4, 4, 4 bits */
    uint8_t thr[4];   /* 6 bits each */
    uint8_t b[2];
    const whal_xmit_ert_peer *peer;
};
#define WHAL_MAX_UL_MU_USERS 32u
void whal_xmit_early_rx_term_update(void *desc, const whal_xmit_ert_user *users, uint32_t n_users);

/* ---- lookups and traces (whal_xmit.cpp) ------------------------------------------------ */

uint32_t whal_xmit_ru_chan_mask(uint32_t ru_size, uint32_t ru_index);
uint32_t whal_xmit_step_value(uint32_t n);
/* Transmit trace event (category 3) with up to 40 bytes of data. */
void whal_xmit_trace(uint32_t mac_id, uint32_t event, const void *data, uint32_t len);
/* Command trace record of the hardware command and the flushes (category
 * 3, code 0xN0002 with N the event): one value word. */
void whal_xmit_cmd_trace(uint32_t mac_id, uint32_t event, uint32_t value);
/* Transmit traces 4 and 5: three or four caller words and a time. */
void whal_xmit_trace3(const whal_dev *dev, uint32_t a, uint32_t b, uint32_t c);
void whal_xmit_trace4(const whal_dev *dev, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

/* ---- queue windows and small MAC switches (whal_xmit.cpp) ------------------------------- */

/* Window registers of queues 0 to 9. */
#define WHAL_XMIT_WINDOW_QUEUES 10u
#define WHAL_XMIT_WIN_ENABLE_REG 0x15454u
#define WHAL_XMIT_WIN_START_REG(q) (0x154A8u + 4u * (q))
#define WHAL_XMIT_WIN_END_REG(q) (0x154D0u + 4u * (q))
#define WHAL_XMIT_QFLAG_REG(q) (0x154F8u + 4u * ((q) / 4u))
#define WHAL_XMIT_WINDOW_OPEN 255u

/* Opens (start non-zero) or closes (start 0) the window of queue q from
 * now + start for duration microseconds of the global TSF.  q above 9 does
 * nothing. */
void whal_xmit_set_queue_tx_window(const whal_dev *dev, uint32_t q, uint32_t start, uint32_t duration);
/* Opens the window of queue q from now + start to now + end when start <
 * end, else closes it: WHAL_XMIT_WINDOW_OPEN or 0 (0 for q above 9, with
 * nothing written). */
uint32_t whal_xmit_set_queue_window(const whal_dev *dev, uint32_t q, uint32_t start, uint32_t end);
/* Sets (on) or clears flags on every queue in use whose mask word shares a
 * bit with flags; flags 8 and 4 also drive bits 7 and 6 of its flag byte. */
void whal_xmit_set_queue_flag_bits(const whal_dev *dev, uint32_t flags, uint32_t on);
/* The response rates of compressed beamforming feedback. */
void whalSetupCbfRateParams(const whal_dev *dev, uint32_t rate_code, uint32_t flags);
/* The MAC's HE CBF response control of a station vdev's beamformee side:
 * 2 into the control register, the response mask into the next. */
#define WHAL_XMIT_TXBF_CBF_CTRL_REG 0x10C50u
#define WHAL_XMIT_TXBF_CBF_MASK_REG 0x10C54u
#define WHAL_XMIT_TXBF_CBF_CTRL_HE 2u
#define WHAL_XMIT_TXBF_CBF_MASK_HE 0xFFFFCFFFu
void whal_xmit_txbf_he_cbf_regs(const whal_dev *dev);
/* Bit 0 of register 0xC5A8. */
void whal_xmit_set_ppdu_flag(uintptr_t regs, uint32_t on);
/* The MAC switches the MAC reset sets. */
void whal_xmit_apply_tx_regs(const whal_dev *dev);
/* TSF 0 or 1 (id 0, 1), the global TSF (id 2), 0 for any other id. */
uint64_t whal_get_tsf64_by_id(whal_dev *dev, uint32_t id);

/* Switch and debug words of the transmit module.  All 0 at start: no
 * override, no debug behaviour. */
struct whal_xmit_dbg {
    const void *override;   /* global override pointer (PPDU set-up, header words 7 and 13) */
    uint32_t dbg_09d;       /* non-zero: 0x09D payload word 2 bit 9 */
    uint32_t dbg_switch;    /* bit 6: response mode without bit 25 */
    uint8_t cfg_byte;       /* bit 3: frame code 0 */
    uint32_t limit;         /* 0x08A retry limit */
    uint32_t max_mpdu;      /* max_mpdu_cnt override */
    uint32_t sched_dbg;     /* bits 1-3: MPDU-scheduler byte 45 = 254; WHAL_XMIT_SCHED_DBG_BYTE */
    uint32_t sched_byte;    /* bit 2: MPDU-scheduler word 11 bits 8-15 = sched_dbg bits 8-15, bit 8 set */
    uint32_t prot_dbg;      /* protection: bit 0, sign, WHAL_XMIT_PROT_DBG_MODE */
    uint32_t prot_disable;  /* non-zero: no protection */
    uint32_t misc_dbg;      /* bit 3: 0x0AA duration from the step value */
    uint32_t misc_override; /* non-zero: 0x0AA payload word 1 bits 3-12 = misc_value */
    uint32_t misc_value;
    uint32_t flags; /* bit 5: log TQM commands */
    uint32_t tpc_log;
    uint32_t tpc_dbg;
    uint32_t dbg_byte;        /* bit 4: an MPDU count beyond the bitmap is lowered, not asserted */
    uint8_t trace_byte;       /* bit 0: trace times from the system clock less the TSF delta */
    uint8_t ert_log;          /* non-zero: log early receive termination */
    uint32_t ert_panic_limit; /* non-zero: stop after this many matching schedules */
    uint8_t ert_panic_disable;
    uint32_t ert_panic_link;      /* link field to match; above 15: any */
    uint32_t ert_panic_resp_mask; /* response numbers that count */
};
extern whal_xmit_dbg g_whal_xmit_dbg;
/* prot_dbg bits 17-20: when non-zero, the protection mode used instead of
 * the one chosen. */
constexpr uint32_t WHAL_XMIT_PROT_DBG_MODE_SHIFT = 17, WHAL_XMIT_PROT_DBG_MODE_WIDTH = 4;
/* sched_dbg bits 8-15: the MPDU scheduler's debugging byte. */
constexpr uint32_t WHAL_XMIT_SCHED_DBG_BYTE_SHIFT = 8, WHAL_XMIT_SCHED_DBG_BYTE_WIDTH = 8;
