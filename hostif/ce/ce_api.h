/*
 * The copy-engine driver's interface: the configuration record with which
 * HIF brings an engine up, the send and receive requests, the completion
 * record handed to a ring's callback, the ring and engine contexts, and the
 * driver's operations (ce_drv.cpp) and ring helpers (ce_ring.cpp).
 *
 * Status codes are small integers (CE_*); nothing here stops the image on
 * bad input.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

#define CE_SUCCESS 0
#define CE_ERR_RING_FULL 2
#define CE_ERR_INVAL 3
#define CE_ERR_SIZE 4          /* or a halt that timed out */
#define CE_ERR_ZERO_LEN 5      /* or a resume that timed out */
#define CE_ERR_NOMEM 6
#define CE_ERR_IRQ 7
#define CE_ERR_STATE 8         /* pause/resume/reset failed, ring type out of range */
#define CE_ERR_NOT_INIT 9      /* ring or engine absent, or engine already set up */
#define CE_ERR_ENTRIES 10
#define CE_ERR_CTXT 11
#define CE_ERR_NOT_IDLE 12
#define CE_ERR_HW 13

#define CE_RING_SRC 0u
#define CE_RING_DEST 1u
#define CE_RING_STATUS 2u

/* ce_cfg flags (and the engine's, with bit 5 its own). */
#define CE_F_MSI (1u << 0) /* the engine's interrupts arrive as MSIs */
#define CE_F_LOCK (1u << 1)
#define CE_F_COPY (1u << 2)
#define CE_F_RECV (1u << 3)
#define CE_F_SECURE (1u << 4)
#define CE_F_LINKED (1u << 5) /* shares its partner's MSI (msi_link) */

/* Send request flags. */
#define CE_SEND_F9 (1u << 9)
#define CE_SEND_F10 (1u << 10)
#define CE_SEND_GATHER (1u << 11)

/* Ring states. */
#define CE_RS_PAUSED 1u
#define CE_RS_RUNNING 2u
#define CE_RS_PROGRAMMED 3u
#define CE_RS_HALT_TMO 4u
#define CE_RS_RESUME_TMO 5u
#define CE_RS_SAVED 9u

/* Engine states and the register-context states. */
#define CE_DEV_SETUP 1u
#define CE_DEV_READY 4u
#define CE_CTXT_LIVE 4u
#define CE_CTXT_SAVED 5u

#define CE_COREDUMP_SIZE 212u
#define CE_COREDUMP_WORDS 53u
#define CE_RESULT_BATCH 8u
#define CE_ENTRIES_LIMIT 16384u

/* Error statuses left in a ring's last status by the error check. */
#define CE_ST_GXI_WDOG 0x1000u
#define CE_ST_GXI 0x800u

struct ce_int_cfg {
    uint8_t enable;
    uint8_t pad;
    uint16_t batchcnt;
    uint16_t timerth;
    uint16_t third;
};
static_assert(sizeof(ce_int_cfg) == 8, "interrupt setting is 8 bytes");

struct ce_cfg {
    uint32_t flags;
    uint32_t mode;
    uint32_t src_entries;
    uint32_t src_sz_max;
    uint32_t dest_entries;
    uint32_t status_entries;
    ce_int_cfg src_int;
    ce_int_cfg dest_int;
    ce_int_cfg status_int;
    void *sig;             /* kora_signal_t (kind 0) or kora_signal64_t (kind 1); null: reap inline */
    uint32_t reserved;
    uint64_t sig_mask;
    uint32_t result_budget;
    uint8_t sig_kind;
};
static_assert(offsetof(ce_cfg, src_int) == 24 && offsetof(ce_cfg, sig) == 48 &&
                  offsetof(ce_cfg, sig_mask) == 56 && offsetof(ce_cfg, result_budget) == 64 &&
                  offsetof(ce_cfg, sig_kind) == 68,
              "configuration record layout");

struct ce_iovec {
    uint64_t addr;      /* bus address, 40 bits used; 0 refused */
    uint32_t len;
    uint32_t flags;
    uint16_t meta;
    uint32_t field8;    /* low 8 bits go to SRC word 3 / DEST word 1 bits 20-27 */
};

/* The completion record: 12 words, handed to a callback by value. */
struct ce_result {
    uint32_t status;      /* 1 = one completed entry */
    uint32_t arg;         /* callback argument of the ring */
    uint32_t cookie;
    uint32_t w3;
    uint32_t addr_lo;
    uint32_t addr_hi;
    uint32_t bytes_xferd;
    uint32_t meta;
    uint32_t flags;
    uint32_t w9;
    uint32_t val_lo;      /* the 48-bit value, when flag bit 8 is set */
    uint32_t val_hi;
};
static_assert(sizeof(ce_result) == 48, "result is 12 words");

typedef void (*ce_cb_fn)(ce_result res);
struct ce_callback {
    ce_cb_fn fn;
    void *arg;
};

struct ce_dev_ctx;

struct ce_ring_ctx {
    ce_dev_ctx *dev;
    uint8_t type;
    uint8_t int_idx;        /* 1 SRC, 2 DEST, 3 STATUS, 5 not enabled */
    uint8_t state;
    uint8_t secure;
    uint32_t last_status;
    uint16_t entry_size;
    uint32_t nentries;
    uint32_t write_idx;
    uint32_t read_idx;
    uint32_t gather_len;
    uint32_t high_use;
    uint32_t desc_free_wm;
    uint32_t max_len;
    void *raw;
    volatile uint32_t *shadow;
    uint8_t *entries;
    uint32_t entries_bus;
    uint32_t *cookies;
    ce_cb_fn cb;
    void *cb_arg;
    kora_mutex_t *lock;
    uint32_t miscval;
    /* Hardware positions out of range (masked and counted, never followed). */
    uint32_t pos_errors;
};

struct ce_dev_ctx {
    uint8_t int_used;
    uint32_t id;
    uint32_t flags;
    uint32_t src_sz_max;
    uint32_t state;
    ce_ring_ctx *ring[3];
    void *sig;
    uint32_t reserved;
    uint64_t sig_mask;
    uint32_t result_budget;
    uint8_t sig_kind;
    uint32_t isr_count;
    uint32_t dsr_count;
    uint32_t irq_num;
    void *irq_arg;
    uint32_t int_mask;      /* bit 1 SRC, 2 DEST, 3 STATUS, 4 common set up */
    uint32_t gxierr;
    uint32_t gxival;
    /* The PCIe form (engines whose interrupts arrive as MSIs). */
    uint8_t msi_link; /* the partner engine of a linked engine */
    uint8_t msi_configured;
    uint32_t msi_addr[2][2]; /* two entries {address, 0} */
    uint32_t msi_data;       /* (id + 14) | 0x40 */
    uint32_t msi_ring_mask;  /* rings whose interrupt is set up (bit = ring kind) */
    uint32_t sig_count;      /* thread signals raised by the MSI service routine */
};

typedef ce_dev_ctx *ce_handle;

/* The PCIe form of the driver: the platform of an image whose engines sit
 * behind a PCIe window sets these once, at driver start; with none set
 * the driver keeps its direct interrupt lines.
 *   window(): the register window's base, 0 when it is missing (the first
 *     engine to start asks);
 *   engine_start(d, cfg): MSI set-up of an engine in MSI mode, before its
 *     rings; 0 or the status ce_init returns;
 *   engine_stop(d): switches off the MSI of an engine that has left the
 *     engine table;
 *   ring_enable(d, ring kind, on): a ring's interrupt in MSI mode. */
struct ce_pcie_ops {
    uint32_t (*window)(void);
    int (*engine_start)(ce_dev_ctx *d, const ce_cfg *cfg);
    void (*engine_stop)(ce_dev_ctx *d);
    void (*ring_enable)(ce_dev_ctx *d, uint32_t ring, uint32_t on);
};
void ce_pcie_ops_set(const ce_pcie_ops *ops);

/* ---- ring helpers (ce_ring.cpp) ----------------------------------------------- */

inline uint32_t ce_ring_next(uint32_t idx, uint32_t n) { return (idx + 1) & (n - 1); }
inline uint32_t ce_ring_free(uint32_t rd, uint32_t wr, uint32_t n) { return (rd - wr - 1) & (n - 1); }
inline uint32_t ce_ring_used(uint32_t rd, uint32_t wr, uint32_t n) { return n - 1 - ce_ring_free(rd, wr, n); }
inline bool ce_is_pow2(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

/* Writes a 16-byte SRC descriptor over old (bits the hardware owns kept). */
void ce_src_desc_write(uint8_t *d, const ce_iovec *req);
/* Writes an 8-byte DEST descriptor over old. */
void ce_dest_desc_write(uint8_t *d, const ce_iovec *req);
/* Little-endian word i of an entry, read and written in one access each
 * (the machine is little-endian, as the engine's entries are). */
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "entry words are read in place");
inline uint32_t ce_entry_word(const uint8_t *e, uint32_t i)
{
    uint32_t v;
    __builtin_memcpy(&v, e + 4 * i, 4);
    return v;
}
inline void ce_entry_word_set(uint8_t *e, uint32_t i, uint32_t v) { __builtin_memcpy(e + 4 * i, &v, 4); }
/* Fills a result from a STATUS entry (length, meta, flags, 48-bit value). */
void ce_status_to_result(const uint8_t *st, ce_result *res);

/* ---- the driver (ce_drv.cpp) -------------------------------------------------- */

/* Init group 2.  The status of the last run is ce_drvinit_status(). */
void ce_drvinit(void);
int ce_drvinit_status(void);
int ce_init(uint32_t id, const ce_cfg *cfg, ce_handle *out);
int ce_deinit(ce_handle h);
int ce_send(ce_handle h, const ce_iovec *req, uint32_t cookie);
int ce_receive(ce_handle h, const ce_iovec *req, uint32_t cookie);
int ce_register_callback(ce_handle h, const ce_callback *cb, uint32_t ring_type);
int ce_poll(ce_handle h, ce_result *out, uint32_t ring_type);
int CE_GET_RESULT(ce_ring_ctx *ring, ce_result *out);
void ce_isr(void *h);
void ce_dsr(void *h);
int ce_pause(ce_handle h, uint32_t ring_type);
int ce_resume(ce_handle h, uint32_t ring_type);
int ce_reset(ce_handle h, uint32_t ring_type);
int ce_misc_error(ce_ring_ctx *ring, uint32_t ring_type);
int ce_is_idle(uint32_t *busy_id);
int ce_ctxt_save(void);
int ce_ctxt_restore(void);
int ce_coredump(uint32_t id, void *buf, uint32_t size);
uint32_t ce_coredump_size(void);
int ce_get_free_entries(ce_handle h, uint32_t *out, uint32_t ring_type);
int ce_get_used_entries(ce_handle h, uint32_t *out, uint32_t ring_type);

/* Register operations. */
int ce_ring_int_set(ce_handle h, uint32_t int_idx, const ce_int_cfg *set);
int ce_ring_halt(uint32_t id, uint32_t ring_type);
uint32_t ce_ring_event_int_save(uint32_t id, uint32_t ring_type, uint16_t *mask);
int ce_ring_event_int_get(uint32_t id, uint32_t ring_type);
int ce_ring_event_int_set(uint32_t id, uint32_t ring_type, uint32_t value);
void ce_ring_event_int_restore(uint32_t id, uint32_t ring_type, uint16_t mask);
void ce_ring_event_int_config(uint32_t id, uint32_t v32, uint8_t b, uint32_t w, uint32_t ring_type);
void ce_hw_int_gate(uint32_t value);
void ce_hw_ring_mask_bit(uint32_t id, uint32_t ring_type, uint32_t value);
void ce_hw_common_defaults(void);
void ce_hw_common_int_enable(uint32_t value);
void ce_hw_ring_gate(uint32_t value);
uint32_t ce_hw_ring_gate_get(void);
uint32_t ce_hw_int_status(uint32_t id, uint32_t int_idx);
void ce_hw_dest_max_len(uint32_t id, uint32_t len);
uint32_t ce_hw_ring_pos_hi(uint32_t id, uint32_t ring_type);
uint32_t ce_hw_ring_pos_lo(uint32_t id, uint32_t ring_type);
void ce_hw_ring_enable(uint32_t id, uint32_t ring_type);
uint32_t ce_hw_const_64(void);

/* ---- inspection ------------------------------------------------------------------ */

ce_handle ce_dev_get(uint32_t id);
uint32_t ce_dev_count(void);
/* The driver dump buffer (212 bytes; the engine whose check failed last). */
const uint32_t *ce_drv_dump_get(void);
const uint32_t *ce_tbus_words_get(void);

/* The ISR handed to the controller: ce_isr(ctx). */
void *ce_isr_entry(void *ctx);
