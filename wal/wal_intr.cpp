/*
 * The WAL's interrupt binding: which WLAN thread's signal bit an interrupt
 * raises.
 *
 * The "WLAN RT0" and "WLAN_TX_DE" inits call wal_intr_bind for the MAC
 * interrupts they serve, on their own thread after cmnos_thread_setup.  The
 * binding word it writes is what cmnos_intr_handler_set reads to pass a
 * handler stored later on to the right row, so word and binding must agree.
 * The framework asserts an interrupt id below 76 and a bit below 64.
 */
#include "wal/wal_intr.h"

void wal_intr_bind(uint32_t irq, cmnos_thread_blk *thread, uint32_t bit)
{
    cmnos_thread_irq_bind(irq, thread, bit);
    cmnos_intr_binding_word_set(irq, WAL_INTR_BINDING(thread->thread_id, bit));
}

volatile uint32_t wal_intr_mac_main_id;

/* ---- pdev interrupt handlers ------------------------------------------------------ */

/* The pdev attach creates the table and registers its handlers on "WLAN
 * BE"; the MAC interrupt dispatch reads it on "WLAN RT0" and comes with
 * the interrupt dispatch proper. */

#include "wal/wal_soc.h"

void pdev_intr_attach(wal_pdev *pdev, uint32_t slots)
{
    wal_pdev_intr_ctx *c = (wal_pdev_intr_ctx *)wal_alloc_soc_mem(sizeof(*c));
    c->slots = slots < 32 ? slots : 32;
    pdev->intr_ctx = c;
}

uint32_t wal_pdev_register_intr_handler(wal_pdev *pdev, uint32_t bit, wal_pdev_intr_hdlr_t hdlr, void *arg)
{
    wal_pdev_intr_ctx *c = pdev != nullptr ? (wal_pdev_intr_ctx *)pdev->intr_ctx : nullptr;
    if (c == nullptr || bit >= c->slots)
        return 3;
    c->hdlr[bit] = hdlr;
    c->arg[bit] = arg;
    return 0;
}
