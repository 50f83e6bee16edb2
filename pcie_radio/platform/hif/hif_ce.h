/*
 * HIF over copy engines of the PCIe-radio image (sources hif_install,
 * hif_ce, genpipe, cepipe): the nine pipes that HTC sees, pipe n on copy
 * engine n, each serviced by the WLAN thread the platform's copy-engine
 * map names.
 *
 * Who calls: WLAN start installs the operations table (hif_module_install,
 * pipecfg_module_install) once the platform memory set-up has set the
 * host-interface type 9; HTC and the other users reach HIF only through
 * hif_ce_ops.  Pipes are configured (slot 6) on the thread that connects a
 * service; the copy engines' completions arrive on the pipe's servicing
 * thread through its copy-engine signal, whose row runs the HIF poll
 * routine (slot 1) with the pipe as argument.  Completions for other
 * threads travel through the pipe's per-thread rings.
 *
 * The instance registers its context-save routine with the platform
 * (plat_ctx_save_register): each run counts hif_ce_ctx_saves and copies
 * the engine record of every pipe that has one into the pipe's context
 * block.  The three gather-send slots (20, 22, 23) take the integrated
 * image's copy arguments into the send core, whose only copy path is
 * _HIF_CE_memcpy_impl: a copy on pipe 6 or 8 stops the image with the
 * slot's line, a copy on any other pipe is refused with CE_ERR_INVAL.
 * Slots 28 and 29 report free status and source entries.
 *
 * Input from the host: a receive completion of zero bytes, without a
 * buffer or with a chained buffer is dropped, counted and its buffer
 * posted again; everything else of this layer that fails is the image's
 * own fault and stops it through the assertion path.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/ce/ce_api.h"
#include "kora/kora.h"
#include "pcie_radio/platform/util/ring_if.h"

#define HIF_PIPES 9u
#define HIF_THREADS 10u
#define HIF_COPY_PIPE_A 6u
#define HIF_COPY_PIPE_B 8u
#define HIF_PLAT_TYPE_CE 9u
#define HIF_CE_CTX_NONE 0xCECEBEEFu
#define HIF_SIG_COPY_DONE 53u
#define HIF_CE_NO_SIG 0xFFu
/* Pipe flags: bit 0 the image sends, bit 1 it receives, bits 2-3 ring
 * options. */
#define HIF_PIPE_F_SEND 0x1u
#define HIF_PIPE_F_RECV 0x2u

/* The host-interface type the platform memory set-up sets. */
extern uint32_t plat_host_if_type;

/* A network buffer as HIF sees it (28 bytes): the data, its length, the
 * end of the area it owns, and the link of a chain. */
struct hif_buf {
    hif_buf *next;
    uint8_t *data;
    uint16_t len;
    uint16_t rsvd0;
    uint32_t w12;
    uint32_t tag;
    uint8_t *buf_end;
    uint32_t rsvd1;
};
static_assert(sizeof(hif_buf) == 28 && offsetof(hif_buf, len) == 8 && offsetof(hif_buf, buf_end) == 20,
              "buffer descriptor of 28 bytes");

typedef void (*hif_send_done_cb)(hif_buf *buf, void *ctx);
/* (pipe, 0, buffer, context) */
typedef void (*hif_recv_cb)(uint32_t pipe, uint32_t zero, hif_buf *buf, void *ctx);

struct hif_cb_words {
    hif_send_done_cb send_done;
    hif_recv_cb recv;
    void *ctx;
};

struct hif_inst;

struct hif_pipe_rec {
    uint32_t id_max; /* pipe index (low byte), largest message (upper 16 bits) */
    hif_inst *inst;
    uint32_t flags;
    hif_cb_words cb;
    ce_handle ce;
    void *ce_ctx;
    uint32_t thread_id;
    kora_signal64_t *sig;
    uint64_t sig_mask;
    uint32_t no_intr;
    uint32_t mt; /* per-thread rings */
    ring_if_hdr *ring[HIF_THREADS];
    uint64_t completions;
    uint64_t polls;
    uint64_t received;
    uint64_t dropped; /* receive completions refused (zero length, no buffer, chained) */
    uint32_t polls_in; /* polls running on the pipe (atomic) */
    uint32_t going;    /* set by the deinit: no new poll takes the pipe (atomic) */
    /* Held by a send from its room check to its last post: the posts of
     * one chain follow each other in the ring, whichever threads send on
     * the pipe (zeroed with the record: free). */
    kora_mutex_t send_lock;
};

struct hif_copy_rec {
    uint32_t ce_id[2];
    alignas(8) uint64_t value;
    uint64_t value2;
};

struct hif_inst {
    hif_cb_words up; /* send-done, receive, context of the upper layer */
    hif_pipe_rec pipe[HIF_PIPES];
    kora_mutex_t copy_mutex;
    uint32_t count;
    hif_copy_rec last_copy;
    uint32_t copy_ready;
};

typedef int (*hif_poll_routine)(uint32_t pipe);
/* The gather sends of slots 20 and 22 (destination and source bus
 * addresses, length, copy flags, copy context, pipe, out: value) and of
 * slot 23 (the same and the caller's flag). */
typedef int (*hif_gather_fn)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx, uint32_t pipe,
                             uint64_t *out);
typedef int (*hif_gather_flag_fn)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx, uint32_t pipe,
                                  uint64_t *out, uint32_t caller_flag);

/* The operations table: 30 word slots (slot number in the comment). */
struct hif_ce_ops_t {
    hif_inst *(*get_inst)(void);                                                      /* 0 */
    hif_poll_routine (*poll_get)(void);                                               /* 1 */
    void (*shutdown)(hif_inst *h);                                                    /* 2 */
    void (*register_cb)(hif_inst *h, const hif_cb_words *cb);                         /* 3 */
    uint32_t (*total_credit_count)(hif_inst *h);                                      /* 4 */
    void (*nop5)(void);                                                               /* 5 */
    void (*pipe_config)(hif_inst *h, uint32_t pipe, uint32_t flags);                  /* 6 */
    int (*send)(hif_inst *h, uint32_t pipe, hif_buf *buf);                            /* 7 */
    int (*return_recv_buf)(hif_inst *h, uint32_t pipe, hif_buf *buf);                 /* 8 */
    uint32_t (*one9)(void);                                                           /* 9 */
    uint32_t (*zero10)(void);                                                         /* 10 */
    void (*isr_handler)(void);                                                        /* 11 */
    void (*nop12_16[5])(void);                                                        /* 12-16 */
    void *unset17;                                                                    /* 17 */
    void (*start)(void);                                                              /* 18 */
    void (*pipe_deinit)(hif_inst *h, uint32_t pipe);                                  /* 19 */
    hif_gather_fn gather20;                                                           /* 20 */
    uint32_t (*zero21)(void);                                                         /* 21 */
    hif_gather_fn gather22;                                                           /* 22 */
    hif_gather_flag_fn gather23;                                                      /* 23 */
    void *unset24;                                                                    /* 24 */
    hif_pipe_rec *(*pipe_set_cb)(hif_inst *h, uint32_t pipe, const hif_cb_words *cb); /* 25 */
    uint32_t (*pipe_max_msg)(hif_inst *h, uint32_t pipe);                             /* 26 */
    int (*send_list)(hif_inst *h, uint32_t pipe, hif_buf *first);                     /* 27 */
    uint32_t (*copy_value)(void);                                                     /* 28 */
    uint32_t (*pipe_value)(uint32_t pipe);                                            /* 29 */
};
static_assert(sizeof(void *) != 4 || sizeof(hif_ce_ops_t) == 30 * 4, "30 word slots");
extern hif_ce_ops_t hif_ce_ops;

/* The pipe-configuration table: seven slots. */
struct hif_pipecfg_ops_t {
    void (*service_assoc)(uint32_t service_id, uint32_t dir, uint32_t pipe); /* _pipe_service_assoc */
    int (*service_pipe)(uint32_t service_id, uint32_t dir);
    void (*configure_all)(hif_inst *h);
    uint32_t (*pipe_dir)(uint32_t pipe);
    uint32_t (*pipe_entries)(uint32_t pipe);
    void *unused;
    uint32_t (*default_get)(void); /* _CE_pipe_default_get */
};
extern hif_pipecfg_ops_t hif_pipecfg_ops;

void hif_module_install(void);
void pipecfg_module_install(void);
void _pipe_service_assoc(uint32_t service_id, uint32_t dir, uint32_t pipe);
uint32_t _CE_pipe_default_get(void);

hif_inst *hif_ce_inst_get(void);
/* The instance, or null before the first get (creates nothing). */
hif_inst *hif_ce_inst_find(void);
void _HIF_CE_pipe_config_int(hif_inst *h, uint32_t pipe, uint32_t flags, hif_send_done_cb send_done,
                             hif_recv_cb recv_done);
int _HIF_CE_send_buffer(hif_inst *h, uint32_t pipe, hif_buf *buf);
int _HIF_CE_send_bufferlist(hif_inst *h, uint32_t pipe, hif_buf *first);
int _HIF_CE_return_recv_buf(hif_inst *h, uint32_t pipe, hif_buf *buf);
[[noreturn]] void _HIF_CE_memcpy_impl(uint32_t line);
/* The send core of the gather sends: a copy on pipe 6 or 8 goes to
 * _HIF_CE_memcpy_impl with the caller's line; on any other pipe it gives
 * CE_ERR_INVAL and sends nothing. */
int hif_ce_send_core(uint32_t pipe, uint32_t line);
/* The context-save routine the instance registers with the platform, and
 * the count of its runs. */
void hif_ce_ctx_save(void);
extern uint32_t hif_ce_ctx_saves;
/* The copy-engine callbacks HIF registers (the argument is the pipe record). */
void _HIF_CE_status_cb(ce_result r);
void _HIF_CE_send_done_default(ce_result r);
void _HIF_CE_memcpy_done_fn(ce_result r);
void _HIF_CE_mt_demux_fn(hif_pipe_rec *p, const ce_result *r);
/* The HIF poll routine (slot 1). */
int _HIF_CE_poll(uint32_t pipe);
/* The WLAN stop's polls, on the calling thread, of the pipes it services
 * (whatever their interrupts did): each receive pipe until its engine
 * reports nothing new (at most eight polls), with the count of receives
 * taken; each pipe that only sends once, for its completions. */
uint32_t hif_ce_recv_poll_own(void);
void hif_ce_send_poll_own(void);
/* The row handler a servicing thread registers for a pipe's signal
 * (argument: the pipe number). */
uint32_t hif_ce_pipe_sig_hdlr(void *pipe);

/* The cmnos copy-engine signal of engine n (12 entries; 255 above 11). */
uint32_t cmnos_ce_signal(uint32_t ce);
