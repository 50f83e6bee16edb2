/*
 * HIF over copy engines: pipe n is copy engine n.  The pipe records, the
 * operations HTC reaches through the HIF operation table, and the
 * copy-engine layer's operations as the WLAN threads see them.
 */
#pragma once

#include <cstdint>

#include "hostif/ce/ce_api.h"
#include "hostif/hif/hif.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"

struct ring_if;

#define HIF_CE_PIPES 12u
#define HIF_CE_COPY_PIPE_A 6u
#define HIF_CE_COPY_PIPE_B 8u
#define HIF_CE_NO_THREAD 12u
#define HIF_CE_DUMP_BYTES 212u
#define HIF_CE_RESULT_BUDGET 16u
#define HIF_CE_COOKIE_NONE 0xCECEBEEFu

/* Pipe direction bits of hif_ce_init. */
#define HIF_CE_DIR_SEND 1u
#define HIF_CE_DIR_RECV 2u

/* Send retry: attempts past which the ring-full wait sleeps, and the
 * attempt count whose failure stops the image. */
#define HIF_CE_SEND_SLEEP_AFTER 100u
#define HIF_CE_SEND_SLEEP_US 100u
#define HIF_CE_SEND_MAX_ATTEMPTS 100100u

/* Results of the HIF's own refusals (a copy-engine failure asserts). */
#define HIF_CE_OK 0
#define HIF_CE_BUSY 2
#define HIF_CE_EINVAL 3
#define HIF_CE_ETIMEOUT (-1)

/* Copy request flags. */
#define HIF_CE_COPY_WAIT 0x02u
#define HIF_CE_COPY_CLEAN 0x04u
#define HIF_CE_COPY_CLEAN3 0x08u
#define HIF_CE_COPY_VALUE 0x20u

struct hif_ctx;

struct hif_pipe {
    uint8_t id;
    uint16_t max_msg;
    hif_ctx *ctx;
    ce_dev_ctx *ce;
    uint32_t dir;
    hif_callbacks cb;
    kora_signal64_t *sig;
    uint64_t sig_mask;
    uint32_t owner;
    uint32_t int_enable;
    ring_if *done_ring[HIF_CE_PIPES];
    uint32_t shared;
    uint64_t send_cnt;
    uint64_t send_done_cnt;
    uint64_t recv_cnt;
    uint64_t poll_cnt;
    uint8_t send_seq;
    uint32_t ring_full_cnt;
    uint32_t copies_out;     /* atomic */
    uint8_t *dump;
    kora_mutex_t *copy_mutex;
    /* sound-behaviour counters: transfers the host made that the HIF refused */
    uint32_t zero_len_cnt;   /* 0-byte receives reposted */
    uint32_t small_buf_cnt;  /* receive buffers refused at post */
    uint32_t bad_meta_cnt;   /* completions naming no completion ring */
    uint32_t poll_stop_cnt;
};

struct hif_notify_rec {
    /* The bus address the completion reports: the engine takes it from the
     * DEST entry, so it is the copy's destination. */
    uint64_t addr;
    uint32_t len;
    uint32_t thread_id;
    uint64_t value;
};

struct hif_ctx {
    hif_callbacks cb;
    hif_pipe pipes[HIF_CE_PIPES];
    hif_notify_rec notify;
    uint32_t copy_started;
    uint32_t dump_count;
    /* Per receive pipe: the bytes every buffer its service posts holds past
     * the aligned start (0: the pipe's largest message).  Kept across the
     * pipe's shutdown, so a later set-up takes it again. */
    uint16_t rx_limit[HIF_CE_PIPES];
};

/* ---- the operations of the table ---------------------------------------------- */

void *hif_ce_ctx_init(void);
int hif_ce_init(hif_ctx *ctx, uint32_t pipe, uint32_t dir, void (*recv_cb)(ce_result), void (*send_cb)(ce_result));
void hif_ce_pipe_rx_limit(void *ctx, uint32_t pipe, uint32_t bytes);
int _HIF_CE_send_buffer(void *ctx, uint32_t pipe, hif_nbuf *buf);
int _HIF_CE_send_bufferlist(void *ctx, uint32_t pipe, hif_nbuf *first);
int _HIF_CE_return_recv_buf(void *ctx, uint32_t pipe, hif_nbuf *buf);
int _HIF_CE_poll(uint32_t pipe);
int hif_ce_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *cctx, uint32_t pipe,
                uint64_t *out_val);
void hif_ce_shutdown(void *ctx);
void hif_ce_pipe_shutdown(void *ctx, uint32_t pipe);
void hif_ce_callbacks_register(void *ctx, const hif_callbacks *cb);
void hif_ce_pipe_callbacks_register(void *ctx, uint32_t pipe, const hif_callbacks *cb);

/* The default completions (exposed for the tests of the routing rules). */
void hif_ce_recv_done(ce_result r);
void hif_ce_send_done(ce_result r);
void hif_ce_copy_done(ce_result r);

/* The one HIF context (null before slot 0 ran). */
hif_ctx *hif_ce_ctx_get(void);
/* The pipe's owner thread: 0-11, or 12 for none (interrupt context). */
uint32_t hif_ce_pipe_owner(uint32_t pipe);

/* The copy-engine layer's start routine (ce_start_hook). */
int hif_ce_start(const plat_ce_pipe_cfg *pipes, const plat_ce_svc_map *svc_map, uint64_t addr0, uint64_t addr1,
                 uint32_t count, uint32_t arg5, uint32_t arg6);

/* The last failing send result, kept for the crash record. */
extern int g_hif_ce_send_last_status;
/* The attempt count past which a failing send stops the image
 * (HIF_CE_SEND_MAX_ATTEMPTS; tests lower it to reach the stop quickly). */
extern uint32_t g_hif_ce_send_max_attempts;

/* ---- the WLAN threads' query ----------------------------------------------------- */

/* The copy-engine layer registers one table; the WLAN thread inits ask its
 * service-handler query for the signal handler of each pipe they serve and
 * register it with the pipe number as the row's argument. */
struct hif_ce_ops {
    cmnos_sig_handler_t (*service_handler_get)(uint32_t pipe);
};

/* Replaces the registered table (null restores the built-in one). */
void hif_ce_ops_register(const hif_ce_ops *ops);
const hif_ce_ops *hif_ce_ops_get(void);
/* The query through the registered table. */
cmnos_sig_handler_t hif_ce_service_handler_get(uint32_t pipe);

/* The built-in pipe service handler: argument = the pipe number; polls it. */
uint32_t hif_ce_pipe_service(void *pipe);

/* Fills the HIF's slots (0 to 29) of an operation table. */
void hif_ce_ops_fill(hif_ops *t);
/* Registers hif_ce_start as the platform's copy-engine start routine. */
void hif_ce_start_register(void);
