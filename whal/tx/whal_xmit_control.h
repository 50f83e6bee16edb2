/*
 * Transmit control: the MAC's transmit side outside the descriptors.
 *
 * Per MAC one transmit state (whal_xmit_state), allocated by the WHAL
 * attach (whal_xmit_state_alloc) from the soc arena and kept for the life
 * of the image.  It holds the 21 hardware transmit queues with their EDCA
 * parameters, the response chain-mask set, the bandwidth class in force, a
 * copy of the MAC's 215 response entries, and the words the descriptor
 * fillers read.
 *
 * Who calls what:
 *  - the WAL (channel change, MAC reset) runs whalXmitReset on the thread
 *    that changes channel, with the MAC mutex held;
 *  - the WAL's transmit attach and WMM handling allocate queues and set
 *    their EDCA parameters (whal_xmit_alloc_queue,
 *    whal_xmit_set_queue_params) on the thread that owns the pdev;
 *  - the transmit path completes descriptors (whal_xmit_desc_finish) and
 *    flushes (whal_xmit_flush) on its transmit threads.
 * Only whal_xmit_program_queue_locked takes a lock (the register lock);
 * the rest relies on its callers not to program one queue or one response
 * entry from two threads at once.
 *
 * What comes from outside: EDCA values the host sets (clamped here), the
 * queue types the WAL asks for (an exhausted type gets WHAL_XMIT_NO_QUEUE,
 * never a stop), channel records (any primary and centre frequencies give a
 * bounded result).  Impossible states of the firmware's own making assert
 * (source "whal_xmit_control").
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"
#include "whal/whal_dev.h"

struct wal_channel;
struct wal_rate_row;

/* ---- the transmit state -------------------------------------------------------- */

#define WHAL_NUM_TX_QUEUES 21u
#define WHAL_XMIT_NO_QUEUE 0xFFu  /* whal_xmit_alloc_queue: none free */
#define WHAL_XMIT_ID_ENTRIES 32u  /* per value of descriptor id bits 8-12 */
#define WHAL_XMIT_STATE_WORDS 32u /* words the PHY TLV set-up reads by index */
#define WHAL_XMIT_FORCED_NONE 0xFFu
#define WHAL_XMIT_RESP_KINDS 6u /* chain masks of the response set, per rate kind */
#define WHAL_XMIT_OVERRIDE_NONE 0xFFu
#define WHAL_RESP_ENTRY_COUNT 215u /* response entries in the MAC window */
#define WHAL_RESP_ENTRY_WORDS 5u
#define WHAL_RESP_ENTRY_REG MAC_RESP_ENTRY_OFF /* window offset of response entry 0 */
#define WHAL_XMIT_RESP_MODE_LEN 18u
#define WHAL_XMIT_CBF_ENTRIES 5u

/* Queue flag bits (whal_xmit_queue flags). */
#define WHAL_XMIT_QF_BIT0 (1u << 0)
#define WHAL_XMIT_QF_DEFAULTS (1u << 1) /* enable words set to 8 and 6 */
#define WHAL_XMIT_QF_BIT2 (1u << 2)
#define WHAL_XMIT_QF_BIT3 (1u << 3)

/* One hardware transmit queue (48 bytes). */
struct whal_xmit_queue {
    uint32_t type; /* 0: free */
    uint32_t param0;
    uint32_t flags;    /* WHAL_XMIT_QF_* */
    uint32_t aifs;     /* 0 to 255 */
    uint16_t cwmin;    /* 0 to 1023 */
    uint16_t cwmax;    /* 0 to 1023 */
    uint32_t param1;   /* the last parameter word (TXOP) */
    uint32_t enable_a; /* 8 once the defaults are applied */
    uint32_t enable_b; /* 6 once the defaults are applied */
    uint32_t ifs;      /* computed inter-frame space */
    uint8_t limit0;    /* 1 to 15 */
    uint8_t limit1;    /* 1 to 15 */
    uint16_t pad;
    uint32_t slot_threshold; /* the hardware scheduler's slot threshold */
    uint32_t rsv;
};
static_assert(sizeof(whal_xmit_queue) == 48, "a transmit queue record is 48 bytes");

/* What a caller hands whal_xmit_set_queue_params. */
struct whal_xmit_queue_params {
    uint32_t param0;
    uint32_t flags;  /* becomes the record's flags word */
    uint32_t aifs;   /* 0xFFFF: 2; above 255: 255 */
    int32_t cwmin;   /* -1: 15; above 1023: 1023 */
    uint32_t cwmax;  /* 0xFFFF: 1023; above 1023: 1023 */
    uint32_t limit0; /* 0: 10; above 15: 15 */
    uint32_t limit1;
    uint32_t param1;
};

/* The response chain-mask set: a word, then one chain mask per rate kind. */
struct whal_resp_cm_set {
    uint16_t word;
    uint16_t cm[WHAL_XMIT_RESP_KINDS];
};
static_assert(sizeof(whal_resp_cm_set) == 14, "the chain-mask set is 14 bytes");

/* One response entry of the MAC window (five words). */
struct whal_resp_entry {
    uint32_t w[WHAL_RESP_ENTRY_WORDS];
};
static_assert(sizeof(whal_resp_entry) == 20, "a response entry is 20 bytes");

struct whal_xmit_state {
    /* ---- queues ---- */
    whal_xmit_queue queue[WHAL_NUM_TX_QUEUES];
    uint32_t alloc_mask;  /* bit q: queue q allocated */
    uint32_t enable_mask; /* bit q: queue q enabled (0x17AAC = ~mask) */
    uint32_t queue_extra[WHAL_NUM_TX_QUEUES];
    uint32_t queue_flag_mask[WHAL_NUM_TX_QUEUES]; /* which window flags apply */
    uint16_t queue_flags[WHAL_NUM_TX_QUEUES];     /* window flags now set */
    uint16_t slot_value[2];                       /* set from the MAC timing by a type-2 queue */
    uint32_t queue_override_on;                   /* the WAL's queue override of the transmit reset */
    uint32_t queue_override_mask;
    uint8_t queue_status_byte; /* copied from 0x152A0 in firmware mode 1 */
    uint8_t enable_default_on; /* the last whal_xmit_set_queue_enable_default */
    /* ---- bandwidth and channel ---- */
    uint8_t bw_class;     /* class in force (0-4) */
    uint8_t bw_cap;       /* capability (3 bits) */
    uint8_t bw_limit;     /* whal_xmit_set_bw_limit */
    uint8_t home_chan;    /* 1: home channel */
    uint8_t resp_cm_flag; /* channel flag bit 3 */
    uint8_t chan_flag;    /* 1 for channel flag bit 0, else flag bit 1 */
    /* ---- responses ---- */
    whal_resp_cm_set resp_cm;
    uint16_t override_val[2];    /* WHAL_XMIT_OVERRIDE_NONE: none */
    int16_t resp_chain_override; /* 0: none */
    uint8_t resp_mode_pending[WHAL_XMIT_RESP_MODE_LEN];
    uint8_t resp_mode_value;
    uint8_t cbf_force; /* non-zero: the second CBF table uses cbf_force_mcs */
    uint8_t cbf_force_mcs;
    uint32_t reserve_count[2]; /* set to 4 by a reset with mode bit 0 */
    uint32_t retry_lists;      /* retry lists built */
    whal_resp_entry resp[WHAL_RESP_ENTRY_COUNT];
    whal_resp_entry resp_reserve[3][5]; /* entries 40-44, 45-49, 50-54 */
    whal_resp_entry cbf2[WHAL_XMIT_CBF_ENTRIES];
    /* ---- read by the descriptor fillers ---- */
    uint16_t time_base;                      /* subtracted from a record time (mode code A) */
    uint32_t mode_word;                      /* 1: 0x09D payload word 5 may be 0 */
    uint16_t id_entry[WHAL_XMIT_ID_ENTRIES]; /* 0: 0x09D payload word 2 bit 7 */
    uint32_t word[WHAL_XMIT_STATE_WORDS];    /* read by index through the entries record */
    uint8_t forced_type;                     /* above 3: type in entry bits 19-20; 1-3: forced; 0: by bits 15-16 */
    uint8_t forced_type2;                    /* 0-3: used in place of entry bits 15-16 */
    uint32_t switch_word;                    /* bits 4-11, 20, 21: register-write switches */
    uint16_t setting16;                      /* the 0x08D TLV's source value */
    /* ---- power save ---- */
    uint32_t ps_cfg;        /* the WAL's power-save configuration */
    uint32_t ps_queue_mask; /* bit q: queue q has power-save handling */
    /* ---- the transmit-notify block: eight parallel tables of eight
     * entries, entry i of each table one word of notify register i ---- */
    uint32_t notify[8][8];
    uint8_t selfgen_power; /* power of self-generated frames, half dB */
};
#define WHAL_XMIT_NOTIFY_TABLES 8u
#define WHAL_XMIT_NOTIFY_ENTRIES 8u
#define WHAL_XMIT_SELFGEN_POWER_START 40u /* 20 dBm */

/* Allocates the transmit state of every MAC from the soc arena and gives
 * it its start values (run by whal_attach). */
void whal_xmit_state_alloc(void);
/* The state of mac_id, or null before the attach or for a MAC this image
 * does not drive. */
whal_xmit_state *whal_xmit_state_get(uint32_t mac_id);
/* Back to the start values, in place (tests). */
void whal_xmit_state_reset(uint32_t mac_id);
/* Drops the state pointers (detach); the arena keeps the memory. */
void whal_xmit_state_forget(void);

/* ---- the transmit-notify block ------------------------------------------------------------------ */

/* The rate information word of a rate: bits 0-10 the rate_code, bits
 * 12-14 the bandwidth, 16-17 the guard interval, bit 18 LDPC, bit 19
 * STBC (from rc_flags). */
uint32_t whal_xmit_notify_rate_info(uint32_t rate_code, uint32_t rc_flags);
/* The per-rate power and chain settings of the MAC's self-generated
 * frames: *power the power (half dB), the result the chain and power
 * word {chain mask bits 0-7, power bits 8-15, spatial streams bits 16-18}.
 * Every rate gets the MAC's self-generated power; 0 and *power 0 for a
 * MAC without state. */
uint32_t whal_xmit_notify_power(uint32_t mac_id, uint32_t rate_code, uint32_t chain_mask, uint32_t *power);
void whal_xmit_selfgen_power_set(uint32_t mac_id, uint32_t power);
/* Writes words[t] into entry index of table t, t = 0-7; nothing for an
 * index above 7 or a MAC without state. */
void whal_xmit_notify_write(uint32_t mac_id, uint32_t index, const uint32_t words[WHAL_XMIT_NOTIFY_TABLES]);
/* Entry index of table t, or 0. */
uint32_t whal_xmit_notify_read(uint32_t mac_id, uint32_t table, uint32_t index);

/* ---- bandwidth classes and the primary channel ------------------------------------ */

/* Bandwidth class (0: 20 MHz ... 4: 320 MHz) of a host PHY mode; modes
 * outside 6 to 32 give 0. */
uint32_t whal_xmit_mode_table_lookup(uint32_t mode);
/* The centre frequency the class uses; 0 (with an error trace) for the
 * two-segment modes 14, 19 and 27. */
uint32_t whal_xmit_center_freq(const wal_channel *chan);
/* The primary 20 MHz subchannel counted from the low edge of the operating
 * bandwidth (may be outside 0-15 for a primary outside the channel). */
int32_t whal_xmit_primary20_index(const wal_channel *chan);
/* The two subchannel order words of a class and primary index. */
void whal_xmit_subchan_order(uint32_t bw_class, int32_t p, uint32_t *word_a, uint32_t *word_b);

/* ---- queues ------------------------------------------------------------------------ */

/* The queue number for a queue type, its record initialised; WHAL_XMIT_NO_QUEUE
 * (records untouched) when no queue of the type is free, or for type 0. */
uint32_t whal_xmit_alloc_queue(const whal_dev *dev, uint32_t type);
/* Sets a queue's EDCA parameters (clamped) and programs it; 0, or 1 for a
 * queue number above 20 or a free queue (nothing changed). */
uint32_t whal_xmit_set_queue_params(const whal_dev *dev, uint32_t q, const whal_xmit_queue_params *params,
                                    uint32_t extra);
/* Writes queue q's record into the MAC's queue registers; q above 20
 * does nothing. */
void whal_xmit_program_queue(const whal_dev *dev, uint32_t q);
void whal_xmit_program_queue_locked(const whal_dev *dev, uint32_t q, uint32_t on);
/* Register 0x17738 + 4q = a | b; the record keeps a and b (q below 21). */
void whal_xmit_queue_enable_write(uint32_t mac_id, uintptr_t regs, uint32_t q, uint32_t a, uint32_t b);
/* Register 0x17738 + 4q = 6 (on) or 14 (off); the record's words 0 and 6
 * or 8 and 6. */
void whal_xmit_set_queue_enable_default(uint32_t mac_id, uintptr_t regs, uint32_t q, uint32_t on);
/* The WAL's queue override: on every transmit reset the queues of mask get
 * fixed enable words (14, or 6 without channel flag bit 3). */
void whal_xmit_set_queue_override(uint32_t mac_id, uint32_t on, uint32_t mask);

/* Queue q's time limits (µs): register 0x17C40 + 4q = PPDU duration limit
 * | burst limit << 16, and the companion limit at 0x17CA0 + 4q; q above 20
 * does nothing. */
#define WHAL_XMIT_QLIMIT_REG 0x17C40u
#define WHAL_XMIT_QLIMIT2_REG 0x17CA0u
void whal_xmit_queue_limits_set(const whal_dev *dev, uint32_t q, uint32_t dur, uint32_t burst, uint32_t comp);

/* ---- power save and size classes ------------------------------------------------------ */

/* Stores the power-save configuration word of the MAC's queues. */
void whal_xmit_ps_config(const whal_dev *dev, uint32_t cfg);
/* Turns power-save handling of the queues of mask on or off. */
void whal_xmit_queue_ps_set(const whal_dev *dev, uint32_t mask, uint32_t on);

/* The transmit block's 15 size classes: a class byte (the limit a pool's
 * record is compared with) and the class's element size. */
#define WHAL_XMIT_SIZE_CLASSES 15u
uint32_t whal_xmit_size_class_byte(uint32_t k);
uint32_t whal_xmit_size_class_word(uint32_t k);

/* ---- bandwidth capability ------------------------------------------------------------ */

void whal_xmit_set_bw_cap(const whal_dev *dev, uint32_t cap);
void whal_xmit_set_bw_limit(uint32_t mac_id, uintptr_t regs, uint32_t on);
/* 1 when the kept capability is below the class in force. */
uint32_t whal_xmit_bw_limited(uint32_t mac_id);

/* ---- flushes --------------------------------------------------------------------------- */

/* 1 when the DMAC of the MAC's PMAC flushed (its counter moved, or it
 * acknowledged the request), else 0. */
uint32_t whal_dmac_flush(const whal_dev *dev, uint32_t code, uint32_t tries);
/* 1 once the MAC and the DMAC report their transmit side drained; 0 after
 * timeout_us with a trace record and the flush-failure statistic. */
uint32_t whal_xmit_flush(const whal_dev *dev, uint32_t code, uint32_t mode, uint32_t timeout_us);
uint32_t whal_xmit_flush_default(const whal_dev *dev);

/* ---- transmit reset ---------------------------------------------------------------------- */

/* Re-programs the transmit side for chan: flags bit 0 frees every queue;
 * mode bits 0, 4 and 16 as the reset cause gives them. */
void whalXmitReset(const whal_dev *dev, uint32_t flags, const wal_channel *chan, uint32_t mode);

/* ---- small operations --------------------------------------------------------------------- */

#define WHAL_PMCTRL_MAX 4u
void whal_xmit_set_pm_ctrl(const whal_dev *dev, uint32_t idx, uint32_t pm_ctrl);
/* Descriptor type 1 to 3 of a transmit queue entry word; anything else
 * asserts. */
uint32_t whal_xmit_get_desc_type(uint32_t word, uint32_t mac);
/* Class number of a rate (packet type, MCS): 0 to 3, 0x103, 0x400, 0x500. */
uint32_t whal_xmit_rate_class(uint32_t pkt_type, uint32_t rate, const wal_rate_row *entry, uint32_t bw);
/* Completes the header of a laid-out descriptor before it is queued. */
void whal_xmit_desc_finish(void *desc, uint32_t n_users, uint32_t go);
void whal_xmit_extract_fields(const void *src, uint32_t *dst);
void whal_xmit_counter_bump(const whal_dev *dev, uint32_t q, uint32_t high);
/* The MAC's slot register as it reads now (bits 0-7 the slot time the
 * queues use, bits 10-25 the slot time the beacon unit test reports). */
uint32_t whal_xmit_slot_reg_get(const whal_dev *dev);
void whal_xmit_set_tx_byte(const whal_dev *dev, uint32_t n, uint32_t value);
uint32_t whal_xmit_sig_crc8(uint32_t low, uint32_t high);

/* ---- response frame rates and powers (whal_xmit_resp.cpp) ------------------------------ */

/* Response entry groups: 0-14 the ACK/CTS rates, 15-33 the rest. */
#define WHAL_RESP_GROUPS 34u
#define WHAL_RESP_GROUP_CBF_T3 15u
#define WHAL_RESP_GROUP_CBF_T4 16u
#define WHAL_RESP_GROUP_CBF 17u
void whal_resp_group_range(uint32_t group, uint32_t *first, uint32_t *last);

void whal_xmit_build_power_limits(const whal_dev *dev);
void whal_xmit_set_resp_chainmask(const whal_dev *dev, uint32_t mask, uint32_t arg);
/* values (n_values words; low half a chain mask per bandwidth index, high
 * half an override per override index) may be null. */
void whal_xmit_resp_power_update(const whal_dev *dev, const whal_resp_cm_set *set, const uint32_t *values,
                                 uint32_t n_values, uint32_t first, uint32_t last);
void whal_xmit_resp_power_reset(const whal_dev *dev, whal_resp_cm_set *set, uint32_t reset);
void whal_xmit_resp_power_group(const whal_dev *dev, const whal_resp_cm_set *set);
void whal_xmit_resp_power_all(const whal_dev *dev);
void whal_xmit_resp_mode_apply(const whal_dev *dev, const uint8_t *cfg, uint32_t apply_only);
void whal_xmit_set_resp_mode_value(const whal_dev *dev, uint32_t v);
void whal_xmit_dump_ack_cts_rates(const whal_dev *dev);
void whal_xmit_set_resp_fallback(whal_dev *dev, uint32_t mask_lo, uint32_t mask_hi);

/* ---- the transmit reset's settings ------------------------------------------------ */

/* PHY modes (bit n: mode n) whose channels are not home channels to the
 * transmit reset; 0 at start. */
uint64_t wal_chan_excluded_phymodes(void);
void wal_chan_excluded_phymodes_set(uint64_t mask);
/* Non-zero: the transmit reset logs its step durations; 0 at start. */
uint32_t wal_xmit_reset_log_on(void);
void wal_xmit_reset_log_set(uint32_t on);
