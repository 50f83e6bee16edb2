/*
 * The transmit-queue descriptors (see whal_txq.h).
 */
#include "pcie_radio/whal/whal_txq.h"

#include "chips/pcie/mac.h"
#include "hw/hwio.h"

namespace {

whal_txq_table g_table_static;
whal_txq_table *g_at = &g_table_static;
whal_txq_table &table(void) { return *g_at; }

}  // namespace

whal_txq_table *whal_txq_table_get(void) { return g_at; }

void whal_txq_install(whal_txq_table *table)
{
    g_at = table != nullptr ? table : &g_table_static;
    *g_at = whal_txq_table{};
}

void whal_txq_reset(void) { table() = whal_txq_table{}; }

bool whal_txq_pulsed(uint32_t queue)
{
    if (queue >= WHAL_TXQ_QUEUES)
        return false;
    const whal_txq_desc &d = table().q[queue];
    return !(d.type == WHAL_TXQ_TYPE_8 && d.param == 0 && (d.flags & WHAL_TXQ_FLAG_NO_PULSE) != 0);
}

void whal_txq_write_regs(whal_dev *dev, uint32_t queue, uint32_t first, uint32_t second)
{
    if (queue >= WHAL_TXQ_QUEUES || (table().q[queue].flags & WHAL_TXQ_FLAG_SET_UP) == 0)
        return;
    whal_txq_desc &d = table().q[queue];
    if (table().freeze == 0) {
        if (first != WHAL_TXQ_KEEP_FIRST)
            d.saved_first = first;
        if (second != WHAL_TXQ_KEEP_SECOND)
            d.saved_second = second;
    }
    hwio_write(dev->base + MAC_HWSCH_QUEUE_WORDS + 8 * queue, d.saved_first);
    hwio_write(dev->base + MAC_HWSCH_QUEUE_WORDS + 8 * queue + 4, d.saved_second);
}
