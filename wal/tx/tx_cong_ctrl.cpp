/*
 * Congestion control of the transmit data engine.  See tx_cong_ctrl.h.
 *
 * tx_cong_ctrl runs on "WLAN_TX_DE" inside ar_wal_tx_de_input, once per
 * frame of queue kind 4 or 5.  A frame is admitted when its bin still has
 * room (the bin allocator's credit); a vdev with the random-drop option
 * loses frames of its class-0 bin at random once the bin is past the drop
 * threshold, the closer to the bin's upper limit the more often.
 */
#include "wal/tx_cong_ctrl.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_vdev.h"

namespace {

cmnos_thread_blk *g_timer_blk;

/* The random-drop generator: seed x 1103515245 + 12345, modulo 2^31. */
uint32_t cc_rand(tx_cong_ctrl_ctx *ctx)
{
    ctx->seed = (ctx->seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return ctx->seed;
}

uint32_t vdev_class(const wal_vdev *vdev) { return vdev->de.cong_class > 3 ? 0u : vdev->de.cong_class; }

uint32_t active_acs(const wal_tx_de_pdev *p)
{
    uint32_t n = 0;
    for (uint16_t c : p->cnt.cong_active_ac)
        n += c != 0 ? 1u : 0u;
    return n;
}

wal_tx_de_pdev *ctx_pdev(const tx_cong_ctrl_ctx *ctx) { return wal_tx_de_pdev_get(ctx->pdev_id); }

void timer_arm(tx_cong_ctrl_ctx *ctx)
{
    cmnos_thread_blk *blk = g_timer_blk != nullptr ? g_timer_blk : cmnos_thread_get_current();
    if (!cmnos_thread_has_timers(blk))
        return;
    cmnos_timer_arm_on(blk, &ctx->timer, wal_tx_de_get()->cc_idle_us, 0);
}

void timer_disarm(tx_cong_ctrl_ctx *ctx)
{
    cmnos_thread_blk *blk = g_timer_blk != nullptr ? g_timer_blk : cmnos_thread_get_current();
    if (!cmnos_thread_has_timers(blk))
        return;
    cmnos_timer_disarm_on(blk, &ctx->timer);
}

/* The bin of a vdev that goes through the class choice. */
uint32_t select_bin(const tx_cong_ctrl_ctx *ctx, const wal_vdev *vdev)
{
    const uint32_t cls = vdev_class(vdev);
    const uint32_t ovr = vdev->de.bin_override & 0x7u;
    const bool ovr_ok = ovr < ctx->num_bins;
    if (!(vdev->de.type_word & WAL_VDEV_DE_T_ML)) {
        uint32_t bin = ctx->class_bin[cls];
        if (bin == ctx->class_bin[2] && vdev->de.ml_peer_opt && ovr_ok)
            bin = ovr;
        return bin;
    }
    if (vdev->de.type_word & WAL_VDEV_DE_T_RANDOM_DROP)
        return ctx->class_bin[0];
    if (vdev->de.ml_peer_opt && cls == 2 && ovr_ok)
        return ovr;
    return ctx->catch_all_bin;
}

void cfg_one(tx_cong_ctrl_ctx *ctx, uint32_t base, const uint16_t *budgets)
{
    const int32_t B = (int32_t)base;
    const int32_t A = B - 1144;
    auto cap = [A](int32_t b) { return A - b > 30 ? A - b : 30; };
    const uint32_t ac_bytes_ff = 0xFFFFFFFFu;
    const uint32_t pdev_id = ctx->pdev_id;
    cmnos_timer saved_timer = ctx->timer;
    memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
    ctx->timer = saved_timer;
    ctx->pdev_id = pdev_id;
    memcpy(ctx->ac_bytes, &ac_bytes_ff, 4);
    ctx->base_budget = (uint16_t)base;
    ctx->head_bin = (uint8_t)wal_cc_bin_add(ctx, B, B, 0, WAL_CC_BIN_NONE);
    const uint32_t head = ctx->head_bin;
    ctx->class_bin[0] = (uint8_t)wal_cc_bin_add(ctx, 30, cap(budgets[5]), 0, head);
    ctx->class_bin[1] = (uint8_t)wal_cc_bin_add(ctx, 30, cap(budgets[4]), 0, head);
    ctx->class_bin[2] = (uint8_t)wal_cc_bin_add(ctx, 30, cap(budgets[6]), 1, head);
    ctx->class_bin[3] = (uint8_t)wal_cc_bin_add(ctx, 30, cap(budgets[7]), 1, head);
    ctx->catch_all_bin = (uint8_t)wal_cc_bin_add(ctx, 0, 256, 0, head);
    (void)wal_cc_bin_add(ctx, B, B, 1, head);
    ctx->cur_bin = (uint8_t)wal_cc_bin_add(ctx, B, B, 1, head);
    ctx->drop_bin = ctx->class_bin[0];
    ctx->ac_budget[0] = budgets[5];
    ctx->ac_budget[1] = budgets[4];
    ctx->ac_budget[2] = budgets[6];
    ctx->ac_budget[3] = budgets[7];
    for (uint32_t i = 0; i < 4; i++)
        ctx->thresh[i] = ctx->thresh2[i] = (uint16_t)(A / 3);
    wal_cc_bin_limit_set(ctx, A);
    ctx->seed = (uint32_t)(cmnos_time_us() / 1000u) & 0x7FFFFFFFu;
    const int32_t u0 = ctx->bins[ctx->class_bin[0]].upper;
    if (u0 == A) {
        ctx->modulus = (uint32_t)(u0 / 2);
        ctx->drop_thresh = (uint32_t)(A - u0 / 2);
    } else {
        ctx->modulus = (uint32_t)(u0 / 10);
        ctx->drop_thresh = (uint32_t)(u0 - u0 / 10);
    }
}

}  // namespace

void tx_cong_ctrl_timer_blk_set(cmnos_thread_blk *blk) { g_timer_blk = blk; }

void wal_tx_de_cong_ctrl_timeout(cmnos_timer *timer, uint32_t arg)
{
    (void)arg;
    tx_cong_ctrl_ctx *ctx =
        reinterpret_cast<tx_cong_ctrl_ctx *>(reinterpret_cast<uint8_t *>(timer) - offsetof(tx_cong_ctrl_ctx, timer));
    if (ctx->state == TX_CC_IDLE_WAIT)
        ctx->state = TX_CC_IDLE;
}

void wal_tx_de_cong_ctrl_attach(wal_tx_de_pdev *owner)
{
    if (owner == nullptr)
        return;
    const uint32_t pdev_id = (uint32_t)(owner - wal_tx_de_pdev_get(0));
    for (uint32_t i = 0; i < 2; i++) {
        if (owner->cc[i] != nullptr)
            continue;
        auto *ctx =
            static_cast<tx_cong_ctrl_ctx *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(tx_cong_ctrl_ctx), 0));
        if (ctx == nullptr)
            return;
        memset(static_cast<void *>(ctx), 0, sizeof(*ctx));
        memset(ctx->ac_bytes, 0xFF, sizeof(ctx->ac_bytes));
        ctx->pdev_id = pdev_id;
        cmnos_timer_init(&ctx->timer);
        cmnos_timer_setfn(&ctx->timer, wal_tx_de_cong_ctrl_timeout, 0);
        owner->cc[i] = ctx;
    }
}

void wal_tx_de_cong_ctrl_cfg(const uint16_t *budgets, wal_tx_de_pdev *owner)
{
    if (budgets == nullptr || owner == nullptr)
        return;
    for (uint32_t i = 0; i < 2; i++)
        if (owner->cc[i] != nullptr)
            cfg_one(owner->cc[i], owner->base_budget[i], budgets);
}

void wal_tx_de_cong_ctrl_activate(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev)
{
    wal_tx_de_pdev *p = ctx_pdev(ctx);
    if (p == nullptr || vdev == nullptr)
        return;
    __atomic_fetch_or(&vdev->de.class_active, 1u, __ATOMIC_SEQ_CST);
    const uint32_t cls = vdev_class(vdev);
    p->cnt.cong_active_total++;
    p->cnt.cong_active_ac[cls]++;
    if (cls == 2)
        wal_cc_bin_limit_set(ctx, (int32_t)ctx->base_budget - 1544);
    if (ctx->state == TX_CC_MULTI || active_acs(p) < 2)
        return;
    if (ctx->state == TX_CC_IDLE_WAIT)
        timer_disarm(ctx);
    ctx->state = TX_CC_MULTI;
}

void wal_tx_de_cong_ctrl_deactivate(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev)
{
    wal_tx_de_pdev *p = ctx_pdev(ctx);
    if (p == nullptr || vdev == nullptr)
        return;
    const uint32_t cls = vdev_class(vdev);
    if (p->cnt.cong_active_total != 0)
        p->cnt.cong_active_total--;
    if (p->cnt.cong_active_ac[cls] != 0)
        p->cnt.cong_active_ac[cls]--;
    __atomic_fetch_and(&vdev->de.class_active, ~1u, __ATOMIC_SEQ_CST);
    if ((vdev->de.prio_level & 0x1Fu) > 16)
        return;
    if (cls == 2)
        wal_cc_bin_limit_set(ctx, (int32_t)ctx->base_budget - 1144);
    if (ctx->state == TX_CC_MULTI && active_acs(p) <= 1) {
        ctx->state = TX_CC_IDLE_WAIT;
        timer_arm(ctx);
    }
}

uint32_t tx_cong_ctrl_class_limit_check(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev, uint32_t bin, uint32_t flags)
{
    wal_tx_de_pdev *p = ctx_pdev(ctx);
    if (p == nullptr || active_acs(p) < 2 || (flags & (WAL_TX_DE_IF_NO_DROP | WAL_TX_DE_IF_SRC3)))
        return 0;
    if (vdev == nullptr || bin >= ctx->num_bins)
        return 0;
    return ctx->bins[bin].cur < (int32_t)ctx->thresh[vdev_class(vdev)] ? 0u : 1u;
}

uint32_t tx_cong_ctrl(tx_cong_ctrl_ctx *ctx, wal_vdev *vdev, uint32_t flags, uint32_t *bin_out)
{
    const bool nd = (flags & WAL_TX_DE_IF_NO_DROP) != 0;
    uint32_t bin = ctx->cur_bin;
    bool limits = true;
    if (vdev == nullptr || (vdev->de.type_word & WAL_VDEV_DE_T_UNLIMITED)) {
        /* A frame without limits goes straight to the credit test, with or
         * without no_drop: the host chooses the vdev and the frame's kind,
         * so a missing no_drop is not an impossible state. */
        limits = false;
    } else if (((flags & WAL_TX_DE_IF_SRC3) && ctx->state == TX_CC_IDLE) || nd || (vdev->de.prio_level & 0x1Fu) > 16) {
        bin = ctx->cur_bin;
    } else {
        bin = select_bin(ctx, vdev);
    }
    if (bin >= ctx->num_bins)
        return 1;
    wal_cc_bin *b = &ctx->bins[bin];
    if (limits) {
        if (vdev->de.type_word & WAL_VDEV_DE_T_RANDOM_DROP) {
            if (bin == ctx->drop_bin && tx_cong_ctrl_class_limit_check(ctx, vdev, bin, flags) == 0 &&
                b->cur >= (int32_t)ctx->drop_thresh) {
                uint32_t r = ctx->modulus != 0 ? cc_rand(ctx) % ctx->modulus : 0u;
                if ((int32_t)b->upper - b->cur <= (int32_t)r) {
                    b->dropped++;
                    return 1;
                }
            }
        } else if ((vdev->de.prio_level & 0x1Fu) <= 16 && tx_cong_ctrl_class_limit_check(ctx, vdev, bin, flags) != 0) {
            b->dropped++;
            return 1;
        }
    }
    if (b->credit == 0 && wal_cc_bin_credit_eval(ctx, bin) == 0) {
        b->dropped++;
        return 1;
    }
    b->credit--;
    b->admitted++;
    *bin_out = bin;
    if (vdev != nullptr && !(vdev->de.class_active & 1u))
        wal_tx_de_cong_ctrl_activate(ctx, vdev);
    return 0;
}

/* ---- what the discard path of the TID enqueue shares ------------------------------------- */

namespace {
uint32_t g_bin_releases;
}  // namespace

void tx_cong_ctrl_log(tx_cong_ctrl_ctx *ctx, uint32_t event, uint32_t sw_peer_id, uint32_t tid_num, uint32_t buf_id,
                      uint32_t desc_id, uint32_t bin_idx)
{
    const int32_t cur = ctx != nullptr && bin_idx < ctx->num_bins ? ctx->bins[bin_idx].cur : 0;
    WLAN_LOG(7u,
             3u,
             "CONG_CTRL_%02x(01=ALLOC,02=FREE,03=DROP,04=DISC): sw_pid:%d tid_num:%d buf_id:%d desc_id:%d "
             "bin_idx:%d cur:%d",
             event,
             sw_peer_id,
             tid_num,
             buf_id,
             desc_id,
             bin_idx,
             (uint32_t)cur);
}

void tx_cong_ctrl_log_drop(tx_cong_ctrl_ctx *ctx, uint32_t sw_peer_id, uint32_t tid_num, uint32_t buf_id)
{
    tx_cong_ctrl_log(ctx, TX_CC_EVT_DROP, sw_peer_id, tid_num, buf_id, 0, 0);
}

tx_cong_ctrl_ctx *tx_cong_ctrl_bin_table(wal_tx_de_pdev *owner, uint32_t pool)
{
    /* The byte map from pool id to bin table. */
    static const uint8_t k_pool_table[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    if (owner == nullptr)
        return nullptr;
    return owner->cc[pool < sizeof(k_pool_table) ? k_pool_table[pool] : 0u];
}

void tx_cong_ctrl_bin_release(tx_cong_ctrl_ctx *ctx, uint32_t bin_idx, uint32_t buf_id)
{
    (void)buf_id;
    g_bin_releases++;
    if (ctx == nullptr || bin_idx == TX_CC_BIN_NO_BIN || bin_idx >= ctx->num_bins)
        return;
    /* Each bin once: parents that lead back into the walk end it. */
    uint32_t seen = 0;
    for (uint32_t b = bin_idx; b != 0 && b < ctx->num_bins && !(seen & (1u << b)); b = (uint32_t)ctx->bins[b].parent) {
        seen |= 1u << b;
        wal_cc_bin_release(ctx, b);
    }
    if (bin_idx == 0)
        wal_cc_bin_release(ctx, 0);
}

uint32_t tx_cong_ctrl_bin_release_count(void) { return g_bin_releases; }

/* ---- per-TID byte limits ------------------------------------------------------------------ */

tx_cong_tid_cfg g_tx_cong_tid_cfg = {0x100000u, 0x100000u, 32u, 0u, 0u, 0u, 0u};

namespace {

/* floor(x * 0xC853B965DF83BD54 / 2^86) in 32-bit pieces: x / 5359944.33. */
uint64_t scale_by_constant(uint64_t x)
{
    const uint64_t k_hi = 0xC853B965u, k_lo = 0xDF83BD54u;
    const uint64_t x_hi = x >> 32, x_lo = x & 0xFFFFFFFFu;
    const uint64_t ll = x_lo * k_lo, lh = x_lo * k_hi, hl = x_hi * k_lo, hh = x_hi * k_hi;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    const uint64_t high = hh + (lh >> 32) + (hl >> 32) + (mid >> 32); /* bits 64-127 */
    return high >> 22;
}

}  // namespace

uint32_t tx_cong_ctrl_ml_tid_limit(const tx_cong_tid_cfg *cfg, uint32_t rate_kbps)
{
    uint64_t limit = TX_CONG_ML_NO_RATE_LIMIT;
    if (rate_kbps != 0) {
        limit = ((uint64_t)cfg->ml_factor * rate_kbps) / TX_CONG_ML_NO_RATE_LIMIT;
        if (limit < cfg->min_limit)
            limit = cfg->min_limit;
    }
    return (uint32_t)(limit < cfg->ml_factor ? limit : cfg->ml_factor);
}

uint32_t tx_cong_ctrl_tid_limit(const tx_cong_tid_cfg *cfg, const tx_cong_tid *tq)
{
    if (tq->ml)
        return tx_cong_ctrl_ml_tid_limit(cfg, tq->ml_rate_kbps);
    uint64_t rate = tq->rate_kbps;
    if (cfg->ml_rate_aggr && tq->ml_peer)
        for (uint32_t k : tq->link_kbps)
            rate += k;
    uint64_t limit = TX_CONG_NO_RATE_LIMIT;
    if (rate != 0) {
        const uint64_t x = (rate > 0xFFFFFFFFu ? 0xFFFFFFFFu : rate) * (uint64_t)cfg->budget;
        limit = scale_by_constant(x);
        if (limit < cfg->min_limit)
            limit = cfg->min_limit;
    }
    if (limit > cfg->budget)
        limit = cfg->budget;
    if (tq->doubling)
        limit *= 2;
    return (uint32_t)limit;
}

uint32_t tx_cong_ctrl_tid_below_limit(const tx_cong_tid_cfg *cfg, tx_cong_tid *tq, uint32_t flags)
{
    if (cfg->mode < 2 || (flags & (1u << 1 | 1u << 3)))
        return 1;
    uint32_t count = tq->count, limit;
    if (tq->prio) {
        count = 0;
        limit = tx_cong_ctrl_tid_limit(cfg, tq);
    } else if (tq->ml) {
        limit = tq->cached_limit = tx_cong_ctrl_tid_limit(cfg, tq);
    } else {
        limit = tq->cached_limit;
    }
    return count < (limit & 0xFFFFu) ? 1u : 0u;
}

namespace {

void tqm_queue_update(wal_tid *tq, uint32_t qidx, const uint8_t params[20])
{
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (cmdq == nullptr || tq->tx == nullptr)
        return;
    uint8_t payload[60] = {};
    const uint32_t link = tq->tx->msduq_hwq[qidx];
    for (uint32_t i = 0; i < 4; i++)
        payload[i] = (uint8_t)(link >> (8 * i));
    for (uint32_t i = 0; i < 20; i++)
        payload[4 + i] = params[i];
    wal_tqm_raw_cmd(cmdq, payload, 0);
}

void tqm_drop_excess(wal_tid *tq, uint32_t qidx, uint32_t count)
{
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (cmdq == nullptr || tq->tx == nullptr)
        return;
    (void)wal_tqm_send_cmd(
        cmdq, WAL_TQM_SUB_MSDUQ_FLUSH, tq->tx->msduq_hwq[qidx], count, 0, 0, 0, nullptr, 0, WAL_TQM_DST_CHIP_NONE);
}

void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

tx_cong_tqm_ops g_tx_cong_tqm_ops = {tqm_queue_update, tqm_drop_excess};

uint32_t tx_cong_ctrl_set_tid_limit(wal_tid *tq, uint32_t selector, uint32_t limit)
{
    if (!(g_tx_cong_tid_cfg.features & TX_CONG_FEAT_TID_LIMIT) || tq == nullptr || tq->tx == nullptr)
        return 0;
    if (WAL_TID_NO(tq) > 16 || selector > 5 || tq->tx->msduq_count == 0)
        return 0;
    const uint32_t first = selector == 5 ? 0u : selector, last = selector == 5 ? 4u : selector;
    uint32_t n = 0;
    for (uint32_t i = first; i <= last; i++) {
        sw_msduq *q = tq->tx->msduq[i];
        if (q == nullptr)
            continue;
        /* The limit word's high halfword; the TQM thread reads the word. */
        uint32_t old = __atomic_load_n(&q->size, __ATOMIC_SEQ_CST);
        while (!__atomic_compare_exchange_n(
            &q->size, &old, (old & 0xFFFFu) | (limit & 0xFFFFu) << 16, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        }
        uint8_t params[20];
        put32(params, q->flags);
        put32(params + 4, __atomic_load_n(&q->size, __ATOMIC_SEQ_CST));
        put32(params + 8, q->timeout);
        put32(params + 12, q->create_ms);
        put32(params + 16, q->count);
        g_tx_cong_tqm_ops.queue_update(tq, i, params);
        if (q->count > limit)
            g_tx_cong_tqm_ops.drop_excess(tq, i, q->count - limit);
        n++;
    }
    return n;
}

void tx_cong_ctrl_set_tid_limit_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)tx_cong_ctrl_set_tid_limit(reinterpret_cast<wal_tid *>((uintptr_t)p1), p2, p3);
}
