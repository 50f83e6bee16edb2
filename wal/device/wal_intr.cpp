/*
 * The WAL's interrupt binding (which WLAN thread's signal bit an interrupt
 * raises) and the pdev's MAC interrupt dispatch.
 *
 * The "WLAN RT0" and "WLAN_TX_DE" inits call wal_intr_bind for the MAC
 * interrupts they serve, on their own thread after cmnos_thread_setup.  The
 * binding word it writes is what cmnos_intr_handler_set reads to pass a
 * handler stored later on to the right row, so word and binding must agree.
 * The framework asserts an interrupt id below 76 and a bit below 64.
 *
 * Each MAC raises its interrupts on two lines, both bound to signal bits of
 * the MAC's interrupt thread ("WLAN RT0" for MAC 0).  pdev_intr_attach (pdev
 * attach, "WLAN BE") makes the pdev the argument of both rows; the row
 * handler runs wal_pdev_intr_dsr on that thread.  One DSR pass reads the
 * MAC's top-level status, sorts each pending block's status into panic
 * bits, error bits and WAL interrupt bits, records panics and errors in the
 * WHAL's interrupt state, acknowledges the block, and then calls the
 * handler registered for every pending WAL interrupt bit, lowest first.
 * A handler may ask to run again on the next pass (status 24).
 *
 * The status words are whatever the hardware reports: bits with no meaning
 * in the tables below are acknowledged and dropped, and a WAL bit at or
 * above the table's size has no slot and is never dispatched.  Handlers are
 * registered from other threads while the interrupt is live: a slot is one
 * word, written with one store.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_intr"

#include "wal/wal_intr.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_intr.h"

#define WAL_INTR_LOG_MODULE 5u
#define WAL_INTR_LOG_INFO 3u

void wal_intr_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit)
{
    cmnos_thread_irq_bind(irq, thread, bit);
    cmnos_intr_binding_word_set(irq, WAL_INTR_BINDING(thread->thread_id, bit));
}

/* ---- pdev interrupt dispatch ------------------------------------------------------ */

namespace {

struct wal_intr_xlat {
    uint32_t status_bit;
    uint32_t wal_bits;
};

enum wal_intr_kind : uint8_t {
    WAL_INTR_K_BLOCK,     /* panic / error / translated bits of one status word */
    WAL_INTR_K_SUB,       /* the WHAL's sub-block handler */
    WAL_INTR_K_MASK,      /* mask word ANDed with the enable word */
};

struct wal_intr_blk_desc {
    uint8_t top;
    uint8_t id;            /* index in the WHAL state's per-block fields */
    uint8_t kind;
    uint8_t nxlat;
    uint32_t panic;
    uint32_t error;
    const wal_intr_xlat *xlat;
};

const wal_intr_xlat wal_intr_xlat_b5[] = {
    {0x1, 0x40},          {0x2, 0x400000},     {0x4, 0x2000},    {0x8, 0x2000000},
    {0x10, 0x400},        {0x20, 0x1000000},   {0x100, 0x80},    {0x200, 0x800000},
    {0x400, 0x8000},      {0x800, 0x40000},    {0x2000, 0x1000}, {0x200000, 0x20000},
    {0x400000, 0x100000},
};
const wal_intr_xlat wal_intr_xlat_b6[] = {{0x8, 0x100}, {0x10, 0x4000000}};
const wal_intr_xlat wal_intr_xlat_b9[] = {
    {0x10000, 0x1}, {0x20000, 0x10}, {0x40000, 0x20}, {0x100000, 0x200000}};
const wal_intr_xlat wal_intr_xlat_b13[] = {{0x1, (1u << 30) | (1u << 9)}};
const wal_intr_xlat wal_intr_xlat_b20[] = {{0x1, 0x10000}};

#define BLK(top, id, p, e) {top, id, WAL_INTR_K_BLOCK, 0, p, e, nullptr}

/* Blocks 5 and 6 are served together (wal_intr_rx_blocks). */
const wal_intr_blk_desc wal_intr_blks[] = {
    BLK(3, 3, 0x100000DBu, 0x13u),
    BLK(7, 7, 0x2015u, 0x2015u),
    {8, 8, WAL_INTR_K_SUB, 0, 0, 0, nullptr},
    {9, 9, WAL_INTR_K_BLOCK, 4, 0, 0, wal_intr_xlat_b9},
    BLK(10, 10, 0x444C7FE7u, 0x10F0000u),
    BLK(11, 11, 0xF0u, 0x10u),
    BLK(12, 12, 0x3u, 0x7u),
    {13, 13, WAL_INTR_K_BLOCK, 1, 0, 0, wal_intr_xlat_b13},
    {14, 14, WAL_INTR_K_SUB, 0, 0, 0, nullptr},
    {15, 15, WAL_INTR_K_MASK, 0, 0, 0, nullptr},
    BLK(18, 18, 0x1C7u, 0x1C7u),
    {20, 27, WAL_INTR_K_BLOCK, 1, 0x182u, 0x182u, wal_intr_xlat_b20},
    BLK(26, 26, 0x3u, 0x3u),
};

#define WAL_INTR_B5_PANIC 0x80038000u
#define WAL_INTR_B6_PANIC 0x10001u
#define WAL_INTR_B6_ERROR 0x1u
#define WAL_INTR_RXPCU_WDOG_BIT 0x8000u
#define WAL_INTR_TOP_RX (1u << 5 | 1u << 6)

wal_pdev_intr_hist wal_pdev_intr_hists[WAL_PDEV_INTR_HIST_MACS];

uint32_t wal_intr_reg_read(uint32_t mac, uint32_t off)
{
    return hwio_read(WHAL_MAC_INTR_REG(mac, off));
}

/* Reads block blk's status, keeps what its enable lets through and writes
 * that back as acknowledged. */
uint32_t wal_intr_blk_ack(uint32_t mac, uint32_t blk)
{
    uint32_t st = wal_intr_reg_read(mac, WHAL_MAC_INTR_BLK_STATUS(blk)) &
                  wal_intr_reg_read(mac, WHAL_MAC_INTR_BLK_ENABLE(blk));
    if (st != 0)
        hwio_write(WHAL_MAC_INTR_REG(mac, WHAL_MAC_INTR_BLK_STATUS(blk)), st);
    return st;
}

uint32_t wal_intr_xlat_bits(uint32_t st, const wal_intr_xlat *x, uint32_t n)
{
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (st & x[i].status_bit)
            out |= x[i].wal_bits;
    }
    return out;
}

/* Records panic and error bits of block id, in the DSR's record and in the
 * WHAL's per-MAC interrupt record; returns the pending bits they raise. */
uint32_t wal_intr_classify(whal_intr_state *ws, uint32_t mac, uint32_t id, uint32_t panic, uint32_t error)
{
    uint32_t pending = 0;
    whal_mac_intr_record(mac, id, panic, error);
    if (panic != 0) {
        ws->new_panic[id] |= panic;
        ws->acc_panic[id] |= panic;
        ws->new_panic_blocks |= 1u << id;
        ws->acc_panic_blocks |= 1u << id;
        ws->panic_count[id]++;
        whal_dbg_trace_event(0, id, panic, ws->panic_count[id], 1, mac);
        pending |= 1u << WAL_PDEV_INTR_BIT_PANIC;
    }
    if (error != 0) {
        ws->new_error[id] |= error;
        ws->new_error_blocks |= 1u << id;
        whal_dbg_trace_event(0, id, error, 0, 0, mac);
        pending |= 1u << WAL_PDEV_INTR_BIT_ERROR;
    }
    return pending;
}

/* Blocks 5 and 6: the receive blocks, read together for either top bit. */
uint32_t wal_intr_rx_blocks(whal_intr_state *ws, uint32_t mac)
{
    uint32_t pending = 0;
    uint32_t st = wal_intr_blk_ack(mac, 5);
    uint32_t panic = st & WAL_INTR_B5_PANIC;
    if (st & WAL_INTR_RXPCU_WDOG_BIT) {
        uint32_t wd = wal_intr_reg_read(mac, WHAL_MAC_INTR_RXPCU_WDOG);
        uint32_t lo = wd & 0xFFFFu, hi = wd >> 16;
        if (lo != hi) {
            /* acknowledged above with the bit set; not a watchdog */
            panic &= ~WAL_INTR_RXPCU_WDOG_BIT;
            WLAN_LOG(WAL_INTR_LOG_MODULE, WAL_INTR_LOG_INFO, "Clear false RXPCU WDOG, status %x, limit %x",
                     lo, hi);
        }
    }
    pending |= wal_intr_classify(ws, mac, 5, panic, 0);
    pending |= wal_intr_xlat_bits(st & ~WAL_INTR_B5_PANIC, wal_intr_xlat_b5,
                                  sizeof(wal_intr_xlat_b5) / sizeof(wal_intr_xlat_b5[0]));
    st = wal_intr_blk_ack(mac, 6);
    pending |= wal_intr_classify(ws, mac, 6, st & WAL_INTR_B6_PANIC, st & WAL_INTR_B6_ERROR);
    pending |= wal_intr_xlat_bits(st & ~(WAL_INTR_B6_PANIC | WAL_INTR_B6_ERROR), wal_intr_xlat_b6,
                                  sizeof(wal_intr_xlat_b6) / sizeof(wal_intr_xlat_b6[0]));
    return pending;
}

/* Error masks of summary bits 14 and 15 a build selects (0: the
 * integrated service). */
static uint32_t g_err_src_mask[2];

uint32_t wal_intr_block(whal_intr_state *ws, uint32_t mac, const wal_intr_blk_desc *d)
{
    const uint32_t sel = d->top == 14 || d->top == 15 ? g_err_src_mask[d->top - 14] : 0;
    if (sel != 0) {
        /* An error source whose error bits are also handed to its
         * handler; its other bits are only acknowledged. */
        const uint32_t st = wal_intr_blk_ack(mac, d->top);
        return wal_intr_classify(ws, mac, d->id, st & sel, st & sel);
    }
    if (d->kind == WAL_INTR_K_SUB)
        return whal_intr_sub_block_handler(mac, d->top);
    if (d->kind == WAL_INTR_K_MASK) {
        uint32_t a = WHAL_MAC_INTR_REG(mac, WHAL_MAC_INTR_B15_MASK);
        hwio_write(a, hwio_read(a) & wal_intr_reg_read(mac, WHAL_MAC_INTR_BLK_ENABLE(d->top)));
        return 0;
    }
    uint32_t st = wal_intr_blk_ack(mac, d->top);
    uint32_t error = st & d->error;
    if (d->top == 12 && g_whal_err_report == 0)
        error = 0;
    if (d->top == 10 && (st & 1u) && ws->recovery_flag)
        whal_intr_recovery_hook(mac, 0xFFFF);
    uint32_t pending = wal_intr_classify(ws, mac, d->id, st & d->panic, error);
    return pending | wal_intr_xlat_bits(st & ~(d->panic | d->error), d->xlat, d->nxlat);
}

/* The UMAC status of the pdev's selector goes to the WHAL. */
void wal_intr_umac(whal_intr_state *ws, uint32_t mac)
{
    uint32_t sel = ws->umac_sel & 1u;
    uint32_t bits = wal_intr_reg_read(mac, WHAL_MAC_INTR_UMAC_STATUS(sel)) &
                    wal_intr_reg_read(mac, WHAL_MAC_INTR_UMAC_ENABLE(sel)) & ws->umac_mask;
    if (bits != 0)
        whal_umac_intr_handler(sel, bits);
}

/* The callback slots and their arguments after the handler slots. */
wal_pdev_intr_cb_t *wal_intr_cbs(pdev_intr_table *t)
{
    return (wal_pdev_intr_cb_t *)(t->handlers + t->num_slots);
}

void **wal_intr_args(pdev_intr_table *t)
{
    return (void **)(wal_intr_cbs(t) + t->num_slots);
}

/* The thread row hands the pdev; the multiplexer form of the DSR. */
void wal_pdev_intr_dsr_mux(void *arg)
{
    if (arg != nullptr)
        wal_pdev_intr_dsr((wal_pdev *)arg);
}

}  // namespace

void wal_intr_err_src_select(uint32_t mask14, uint32_t mask15)
{
    g_err_src_mask[0] = mask14;
    g_err_src_mask[1] = mask15;
}

wal_pdev_intr_hist *wal_pdev_intr_hist_get(uint32_t mac)
{
    return mac < WAL_PDEV_INTR_HIST_MACS ? &wal_pdev_intr_hists[mac] : nullptr;
}

pdev_intr_table *pdev_intr_attach(wal_pdev *pdev, uint32_t n)
{
    if (n > 32)
        n = 32;
    pdev_intr_table *t = (pdev_intr_table *)wal_alloc_soc_mem(
        sizeof(pdev_intr_table) + n * (sizeof(wal_pdev_intr_hdlr_t) + sizeof(wal_pdev_intr_cb_t) + sizeof(void *)));
    t->num_slots = n;
    t->pdev = pdev;
    t->handlers = (wal_pdev_intr_hdlr_t *)(t + 1);
    pdev->intr_ctx = t;
    /* The two sources bound to the rows of wal_mac_intr_dispatch on the
     * MAC's interrupt thread ("WLAN RT0" bits 0 and 32). */
    const uint32_t lines[2] = {WAL_PDEV_INTR_LINE0, WAL_PDEV_INTR_LINE1};
    for (uint32_t line : lines) {
        cmnos_intmux_dsr_attach(line, wal_pdev_intr_dsr_mux, pdev);
        cmnos_intr_enable(line);
    }
    return t;
}

int wal_pdev_register_intr_handler(wal_pdev *pdev, uint32_t mask, wal_pdev_intr_hdlr_t handler)
{
    pdev_intr_table *t = pdev != nullptr ? (pdev_intr_table *)pdev->intr_ctx : nullptr;
    if (t == nullptr || t->num_slots == 0)
        return -1;
    uint32_t in_table = t->num_slots >= 32 ? mask : mask & ((1u << t->num_slots) - 1u);
    if (in_table == 0)
        return -1;
    uint32_t i = (uint32_t)__builtin_ctz(in_table);
    __atomic_store_n(&t->handlers[i], handler, __ATOMIC_RELEASE);
    return 0;
}

uint32_t wal_pdev_register_intr_handler(wal_pdev *pdev, uint32_t bit, wal_pdev_intr_cb_t cb, void *arg)
{
    pdev_intr_table *t = pdev != nullptr ? (pdev_intr_table *)pdev->intr_ctx : nullptr;
    if (t == nullptr || bit >= t->num_slots)
        return 3;
    __atomic_store_n(&wal_intr_args(t)[bit], arg, __ATOMIC_RELAXED);
    __atomic_store_n(&wal_intr_cbs(t)[bit], cb, __ATOMIC_RELEASE);
    return 0;
}

uint32_t wal_pdev_intr_dsr(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return 0;
    const uint32_t mac = pdev->mac_id;
    whal_intr_state *ws = whal_intr_state_get(mac);
    pdev_intr_table *t = (pdev_intr_table *)pdev->intr_ctx;
    if (ws == nullptr || t == nullptr)
        return 0;

    uint32_t top = wal_intr_reg_read(mac, WHAL_MAC_INTR_TOP_STATUS) &
                   wal_intr_reg_read(mac, WHAL_MAC_INTR_TOP_ENABLE) & ws->top_mask;
    wal_intr_umac(ws, mac);

    uint32_t pending = 0;
    if (top & WAL_INTR_TOP_RX)
        pending |= wal_intr_rx_blocks(ws, mac);
    for (const wal_intr_blk_desc &d : wal_intr_blks) {
        if (top & (1u << d.top))
            pending |= wal_intr_block(ws, mac, &d);
    }

    if (pending != 0) {
        WLAN_LOG(WAL_INTR_LOG_MODULE, WAL_INTR_LOG_INFO, "GetPendingInterrupts-whalPending:0x%x", pending);
        wal_pdev_intr_hist *h = wal_pdev_intr_hist_get(mac);
        if (h != nullptr) {
            h->ent[h->idx].ts = cmnos_time_us();
            h->ent[h->idx].pending = pending;
            h->idx = (uint8_t)((h->idx + 1) & (WAL_PDEV_INTR_HIST_LEN - 1));
        }
    }

    t->current = pending | t->deferred;
    uint32_t first = 1;
    for (uint32_t i = 0; t->current != 0 && i < 32; i++) {
        uint32_t bit = 1u << i;
        if (t->current & bit) {
            wal_pdev_intr_hdlr_t h =
                i < t->num_slots ? __atomic_load_n(&t->handlers[i], __ATOMIC_ACQUIRE) : nullptr;
            if (h != nullptr) {
                uint32_t r = h(pdev, first);
                first = 0;
                if (r == WAL_PDEV_INTR_AGAIN)
                    t->deferred |= bit;
                else if (r != WAL_PDEV_INTR_KEEP)
                    t->deferred &= ~bit;
            } else if (i < t->num_slots) {
                wal_pdev_intr_cb_t cb = __atomic_load_n(&wal_intr_cbs(t)[i], __ATOMIC_ACQUIRE);
                if (cb != nullptr) {
                    cb(pdev, i, __atomic_load_n(&wal_intr_args(t)[i], __ATOMIC_RELAXED));
                    first = 0;
                    t->deferred &= ~bit;
                }
            }
            t->current &= ~bit;
        }
    }
    return 0;
}
