/*
 * The WAL transmit path's entry points on the "WLAN TAC0" thread: the
 * transmit interrupt handler, the completion processing and the TQM
 * transmit-abort step.
 *
 * They run on "WLAN TAC0" from its loop (the abort step on the caller's
 * thread).  tx_send_completion_dsr_hdlr returns non-zero while completions
 * are left, which keeps its signal bit pending; it must never block.
 *
 * This first form has no transmit state: nothing is left to do.  The
 * transmit path's own work completes this module.
 *
 * At start-up (platform thread, before any WLAN thread) the WLAN main init
 * creates the local-frame record, the management buffer context and, once
 * per image, the soc-wide service-class table; the service-class
 * configuration then installs its id check in the same context.
 */
#include "wal/wal_tx.h"

#include <cstring>

#include "wal/wal_soc.h"

uint32_t isr_hdlr(void *arg)
{
    (void)arg;
    return 0;
}

uint32_t tx_send_completion_dsr_hdlr(void *arg)
{
    (void)arg;
    return 0;
}

int32_t wal_tqm_txabort_sync(uint32_t a, uint32_t b, void *out)
{
    (void)a, (void)b, (void)out;
    return 0;
}

/* No service classes are configured yet: an indication is only counted. */
static uint32_t sawf_ast_ind_cnt;

void sawf_htt_send_ast_ind(const uint8_t *record)
{
    (void)record;
    sawf_ast_ind_cnt++;
}

uint32_t sawf_htt_ast_ind_count(void)
{
    return sawf_ast_ind_cnt;
}

/* ---- start-up ------------------------------------------------------------------ */

/* Called once by the WLAN start-up on the platform thread, before any WLAN
 * thread exists.  The local frames, the management buffers and the
 * service-class table are only created here; the transmit path's own work
 * fills the pools and uses them. */

static wal_local_frames *wal_local_frames_rec;
static wlan_buf_ctx *wlan_buf_rec;
static wal_sawf_ctx wal_sawf;

void wal_local_frames_init(void)
{
    if (wal_local_frames_rec != nullptr)
        return;
    wal_local_frames *f = (wal_local_frames *)wal_alloc_mem(sizeof(*f));
    memset(f, 0, sizeof(*f));
    wal_local_frames_rec = f;
}

wal_local_frames *wal_local_frames_get(void)
{
    return wal_local_frames_rec;
}

void wlan_buf_init(uint32_t num_macs)
{
    if (wlan_buf_rec != nullptr)
        return;
    wlan_buf_ctx *c = (wlan_buf_ctx *)wal_alloc_mem(sizeof(*c));
    c->num_macs = num_macs;
    wlan_buf_rec = c;
}

wlan_buf_ctx *wlan_buf_ctx_get(void)
{
    return wlan_buf_rec;
}

void wal_htt_stats_init(void)
{
    if (wal_sawf.svc_class != nullptr)
        return;
    const uint32_t bytes = WAL_SAWF_SVC_CLASS_RECS * sizeof(wal_sawf_svc_class);
    wal_sawf_svc_class *t = (wal_sawf_svc_class *)wal_alloc_mem(bytes);
    memset(t, 0, bytes);
    for (uint32_t id = 1; id < WAL_SAWF_SVC_CLASS_RECS; id++)
        t[id].svc_class_id = (uint16_t)id;
    kora_mutex_init(&wal_sawf.lock);
    wal_sawf.svc_class = t;
}

wal_sawf_ctx *wal_sawf_ctx_get(void)
{
    return &wal_sawf;
}

/* ---- soc and pdev attach ------------------------------------------------------ */

/* The WAL soc and pdev attach call these on "WLAN BE" during the host's WMI
 * init.  First forms: each allocates or records its context; the transmit
 * queues, service classes and per-MAC transmit state come with the
 * transmit path. */

static uint32_t wal_tx_svc_class_inited;
static uint16_t wal_tx_soc_cfg;

/* Once only: a second call keeps the first table. */
void wal_tx_svc_class_table_init(void)
{
    wal_tx_svc_class_inited = 1;
}

void wal_tx_soc_init(wal_soc *soc, uint16_t cfg)
{
    (void)soc;
    wal_tx_soc_cfg = cfg;
}

/* No transmit interrupts are bound before the transmit rings exist. */
void wal_tx_soc_intr_init(wal_soc *soc)
{
    (void)soc;
}

void *wal_tx_soc_ctx_create(wal_soc *soc)
{
    (void)soc;
    return wal_alloc_soc_mem(64);
}

/* The per-peer transmit records come with the transmit queues. */
void wal_tx_soc_peer_init(wal_soc *soc, uint32_t max_peers, uint8_t cfg_byte)
{
    (void)soc;
    (void)max_peers;
    (void)cfg_byte;
}

void *wal_tx_pdev_attach(wal_pdev *pdev, uint32_t cfg_word)
{
    (void)pdev;
    (void)cfg_word;
    static_assert(sizeof(wal_tx_pdev_ctx) <= 256, "transmit context fits its block");
    return wal_alloc_soc_mem(256);
}

/* Nothing transmits before the transmit queues exist: always stopped. */
uint32_t wal_tx_abort(wal_pdev *pdev, uint32_t module)
{
    (void)pdev;
    (void)module;
    return 1;
}

/* Nothing to restart before the transmit queues exist. */
uint32_t wal_tx_resume(wal_pdev *pdev, uint32_t module)
{
    (void)pdev;
    (void)module;
    return 0;
}

/* ---- pdev attach steps -------------------------------------------------------------- */

static wal_tx_pdev_rec wal_tx_pdev_calls;

/* Each records that it ran; the queues and statistics they set up come
 * with the transmit queues. */
void wal_tx_queue_init(wal_pdev *pdev, uint32_t queue)
{
    (void)pdev;
    if (queue < 32)
        wal_tx_pdev_calls.queue_mask |= 1u << queue;
}

void wal_tx_stats_init(wal_pdev *pdev)
{
    (void)pdev;
    wal_tx_pdev_calls.stats++;
}

void wal_tx_pdev_hook(wal_pdev *pdev)
{
    (void)pdev;
    wal_tx_pdev_calls.hook++;
}

void wal_tx_pdev_init(wal_pdev *pdev)
{
    (void)pdev;
    wal_tx_pdev_calls.init++;
}

void wal_tx_pdev_finish(wal_pdev *pdev)
{
    (void)pdev;
    wal_tx_pdev_calls.finish++;
}

const wal_tx_pdev_rec *wal_tx_pdev_rec_get(void)
{
    return &wal_tx_pdev_calls;
}

void wal_tx_pdev_rec_reset(void)
{
    wal_tx_pdev_calls = wal_tx_pdev_rec{};
}
