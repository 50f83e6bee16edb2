/*
 * The host interface's operations: the HIF operation table that HTC and
 * the other layers call, the network buffer as the HIF sees it, and the
 * operations the platform calls.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hostdata/platform_ce.h"

/* The platform's host-interface mode word (plat_hif_mode, PLAT_HIF_MODE_CE)
 * is platform_ce.h's: other values than 9 leave the operation table empty. */

/* Stops the host interface when the WLAN mode goes off (platform_deinit,
 * after the WLAN threads are gone); the argument is the stop kind. */
void hif_stop(uint32_t arg);

/* Starts HIF over copy engines and the pipe map when the mode word is 9:
 * fills the operation table.  Any other mode returns at once. */
void htc_hif_start(void);
/* The device suspends (direction 1, with the host's option flag) or resumes
 * (direction 0): HTC of the host-interface context ctx is told through its
 * send suspend, so the host hears HTC's suspend completion once nothing is
 * left to send.  Nothing when no HTC instance runs on ctx. */
void hif_pm_notify(void *ctx, uint32_t direction, uint32_t flag);

/* A network buffer as the HIF sees it: the head of the 28-byte buffer
 * descriptor shared with HTC and HTT.  buf_end bounds the data area the
 * buffer owns; a receive buffer must give it (see _HIF_CE_return_recv_buf). */
struct hif_nbuf {
    hif_nbuf *next;
    uint8_t *data;
    uint16_t len;
    uint16_t rsvd0;
    uint16_t w12;
    uint16_t w14;
    uint32_t tag;
    uint8_t *buf_end;
    uint32_t rsvd1;
};
static_assert(sizeof(hif_nbuf) == 28, "buffer descriptor is 28 bytes");
static_assert(offsetof(hif_nbuf, data) == 4 && offsetof(hif_nbuf, len) == 8 && offsetof(hif_nbuf, w12) == 12 &&
                  offsetof(hif_nbuf, w14) == 14 && offsetof(hif_nbuf, tag) == 16 &&
                  offsetof(hif_nbuf, buf_end) == 20,
              "buffer descriptor layout");

struct hif_pipe;

typedef void (*hif_send_done_fn)(hif_nbuf *buf, void *arg);
/* (pipe id, 0, buffer, argument, length, pipe record, 0) */
typedef void (*hif_recv_fn)(uint32_t pipe, uint32_t zero, hif_nbuf *buf, void *arg, uint32_t len, hif_pipe *rec,
                            uint32_t zero2);

struct hif_callbacks {
    hif_send_done_fn send_done;
    hif_recv_fn recv;
    void *arg;
};

/* A copy request's completion context on pipes 6 and 8. */
struct hif_copy_ctx {
    void (*fn)(void *arg);
    void *arg;
};

typedef int (*hif_poll_fn)(uint32_t pipe);
typedef int (*hif_copy_fn)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *ctx, uint32_t pipe,
                           uint64_t *out_val);

/*
 * The HIF operation table, slot by slot (4 bytes a slot).  The HIF fills
 * slots 0 to 29, the pipe map 31 to 37; unlisted slots stay empty.
 */
struct hif_ops {
    void *(*init)(void);                                                    /* 0 */
    hif_poll_fn (*poll_get)(void);                                          /* 1 */
    void (*shutdown)(void *ctx);                                            /* 2 */
    void (*callbacks_register)(void *ctx, const hif_callbacks *cb);         /* 3 */
    int (*start)(void *ctx);                                                /* 4 */
    void (*nop5)(void);                                                     /* 5 */
    int (*pipe_setup)(void *ctx, uint32_t pipe, uint32_t dir);              /* 6 */
    int (*send)(void *ctx, uint32_t pipe, hif_nbuf *buf);                   /* 7 */
    int (*recv_post)(void *ctx, uint32_t pipe, hif_nbuf *buf);              /* 8 */
    int (*one9)(void);                                                      /* 9 */
    int (*zero10)(void);                                                    /* 10 */
    void (*nop11)(void);                                                    /* 11 */
    /* Bounds what the engine writes into a receive pipe's buffers to the
     * bytes every buffer a service posts there holds. */
    void (*pipe_rx_limit)(void *ctx, uint32_t pipe, uint32_t bytes);        /* 12 */
    void *rsvd13[5];                                                        /* 13-17 */
    void (*copy_pipes_setup)(void);                                         /* 18 */
    void (*pipe_shutdown)(void *ctx, uint32_t pipe);                        /* 19 */
    hif_copy_fn copy_clean;                                                 /* 20 */
    int (*trace21)(void);                                                   /* 21 */
    hif_copy_fn copy;                                                       /* 22 */
    int (*copy_clean_flag)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, void *ctx, uint32_t pipe,
                           uint64_t *out_val, uint32_t caller_flag);        /* 23 */
    void *rsvd24;                                                           /* 24 */
    void (*pipe_callbacks_register)(void *ctx, uint32_t pipe, const hif_callbacks *cb); /* 25 */
    uint32_t (*max_msg)(void *ctx, uint32_t pipe);                          /* 26 */
    int (*send_list)(void *ctx, uint32_t pipe, hif_nbuf *first);            /* 27 */
    uint32_t (*copy8_status_free)(void);                                    /* 28 */
    uint32_t (*src_free)(uint32_t pipe);                                    /* 29 */
    void *rsvd30;                                                           /* 30 */
    void (*nop31)(void);                                                    /* 31 */
    void (*apply_service_map)(void);                                        /* 32 */
    const plat_ce_pipe_cfg *(*pipe_cfg)(uint32_t pipe);                     /* 33 */
    uint32_t (*pipe_max_msg)(uint32_t pipe);                                /* 34 */
    void (*assoc)(uint32_t service_id, uint32_t pipe, uint32_t dir);        /* 35 */
    int (*lookup)(uint32_t service_id, uint32_t dir);                       /* 36 */
    int (*zero37)(void);                                                    /* 37 */
};
static_assert(sizeof(void (*)(void)) != 4 || (offsetof(hif_ops, copy_pipes_setup) == 18 * 4 &&
                                               offsetof(hif_ops, src_free) == 29 * 4 &&
                                               offsetof(hif_ops, apply_service_map) == 32 * 4 &&
                                               sizeof(hif_ops) == 38 * 4),
              "one 4-byte slot per operation");

/* The table HTC calls through; empty until htc_hif_start in mode 9. */
extern hif_ops g_hif_ops;

/* ---- DMA copy between bus addresses ------------------------------------------- */

/* The last request the DMA copy was given, and how many it has had. */
struct hif_dma_copy_log {
    uint32_t count;
    uint64_t dst;
    uint64_t src;
    uint32_t len;
    uint32_t mode;
    uint32_t flags;
};
/* Copies len bytes from bus address src to bus address dst in one transfer
 * (mode 2: between image memory and host memory).  0 when done; non-zero,
 * with nothing copied, when either range lies outside the memory regions
 * and host memory. */
int hif_dma_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode, uint32_t flags);
/* Installs the platform's DMA copy service over hif_dma_copy, completing on
 * the starting thread (hif_plat_dma.cpp). */
void hif_platform_dma_install(void);
const hif_dma_copy_log *hif_dma_copy_log_get(void);
