/*
 * Transmit blocking of the MAC (see whal_txblock.h).  Requests are applied
 * in a fixed order: bit 29, 1, 2, 31 (block all), 12, the 12-bit group,
 * the queue word (always), the link group and bit 30; then the summary.
 */
#include "pcie_radio/whal/whal_txblock.h"

#include "chips/pcie/mac_txblock.h"
#include "hw/hwio.h"

namespace {

whal_txblock_state g_state;

constexpr uint32_t bit(uint32_t b) { return 1u << b; }
constexpr uint32_t SUM_CTRL = bit(2), SUM_GRP = bit(5), SUM_LINK = bit(9), SUM_SCHED = bit(13);
constexpr uint32_t SUM_ALL = 0x31CAFu;
constexpr uint32_t GRP_SET = 0x1000u, B12_FIELD = 0x3000u, B12_SET = 0x2000u;
constexpr uint32_t CTRL_BIT = 0x40u, CTRL_KEPT = 0x07FFFFBFu;
constexpr uint32_t STATUS_EN_KEPT = 0x1BDBu, STATUS_EN_SET = 0x424u;
constexpr uint32_t PAUSE_BITS = 3u, PCU_MASK_BLOCKED = 0xBFFFFF3Du;
constexpr uint32_t QUEUE_ON = 1u, QUEUE_MASK_KEPT = 0xFFFEu;

/* Request bit -> bit of the 12-bit group's mapped value. */
struct map_bit {
    uint8_t req, val;
};
constexpr map_bit k_group[] = {
    {6, 0}, {22, 1}, {13, 2}, {25, 3}, {10, 4}, {24, 5}, {7, 8}, {23, 9}, {15, 10}, {18, 11}, {17, 21}, {20, 22}};
constexpr map_bit k_link[] = {{0, 16}, {4, 17}, {5, 18}, {21, 20}};
constexpr uint32_t LINK_REQ = bit(0) | bit(4) | bit(5) | bit(21) | bit(28);

uint32_t mapped(const map_bit *m, uint32_t n, uint32_t request)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++)
        if ((request & bit(m[i].req)) != 0)
            v |= bit(m[i].val);
    return v;
}
uint32_t group_req(void)
{
    uint32_t r = 0;
    for (const map_bit &m : k_group)
        r |= bit(m.req);
    return r;
}
uint32_t queue_value(uint32_t request)
{
    return QUEUE_ON | ((request & bit(8)) != 0 ? 0x8u : 0u) | ((request & bit(26)) != 0 ? 0x10u : 0u);
}

struct io {
    uint32_t base;
    uint32_t rd(uint32_t off) const { return hwio_read(base + off); }
    void wr(uint32_t off, uint32_t v) const { hwio_write(base + off, v); }
    void rmw(uint32_t off, uint32_t keep, uint32_t set) const { wr(off, (rd(off) & keep) | set); }
};

/* The block-all list: {value register, kept, set}; the mask register of
 * each pair is written first, the same way. */
struct pair_row {
    uint32_t reg, keep, set;
};
constexpr pair_row k_all[] = {
    {MAC_TXBLK_0, 0x2FBF8u, 0x10407u},
    {MAC_TXBLK_1, 0x7FE001u, 0x1FEEu},
    {MAC_TXBLK_2, 0x7FFFFD6u, 0x29u},
    {MAC_TXBLK_3, 0xFFFFF24u, 0x100000DBu},
    {MAC_TXBLK_GRP, 0, 0},
    {MAC_TXBLK_7, 0x3F68u, 0x97u},
    {MAC_TXBLK_A, 0x3BEFFF8u, 0x410007u},
    {MAC_TXBLK_B, 0, 0xFu},
    {MAC_TXBLK_C, 0x4u, 0x3u},
    {MAC_TXBLK_D, 0x7FFFCu, 0x3u},
    {MAC_TXBLK_E, 0x1FFEu, 0x1u},
};
constexpr uint32_t ALL_GRP_CLEARED = 0x29000u, ALL_GRP_SET = 0x28000u;

void block_all(const io &m)
{
    for (const pair_row &p : k_all) {
        if (p.reg == MAC_TXBLK_GRP) {
            m.rmw(p.reg + MAC_TXBLK_MASK_OF, ~ALL_GRP_CLEARED, ALL_GRP_SET);
            m.wr(p.reg, ALL_GRP_SET);
            continue;
        }
        m.rmw(p.reg + MAC_TXBLK_MASK_OF, p.keep, p.set);
        m.rmw(p.reg, p.keep, p.set);
    }
}

void summary_out(const io &m, uint32_t summary)
{
    m.wr(MAC_TXBLK_SUMMARY, summary);
    g_state.txblock_summary = summary;
}

}  // namespace

whal_txblock_state *whal_txblock_state_get(void) { return &g_state; }
void whal_txblock_forget(void) { g_state = whal_txblock_state{}; }

whal_dev *whal_mac_block_tx(whal_dev *dev, uint32_t request)
{
    const io m{dev->base};
    uint32_t sum = g_state.txblock_summary;
    if ((request & bit(29)) != 0) {
        m.rmw(MAC_TXBLK_2 + MAC_TXBLK_MASK_OF, CTRL_KEPT, CTRL_BIT);
        sum |= SUM_CTRL;
    }
    if ((request & bit(1)) != 0) {
        m.wr(MAC_TXBLK_PAUSE, PAUSE_BITS);
        m.wr(MAC_TXBLK_PCU_MASK, PCU_MASK_BLOCKED);
    }
    if ((request & bit(2)) != 0)
        m.rmw(MAC_TXBLK_STATUS_EN, STATUS_EN_KEPT, STATUS_EN_SET);
    if ((request & bit(31)) != 0) {
        sum |= SUM_ALL;
        block_all(m);
    }
    if ((request & bit(12)) != 0) {
        m.rmw(MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF, ~B12_FIELD, B12_SET);
        sum |= SUM_GRP;
    }
    if ((request & group_req()) != 0) {
        const uint32_t v = mapped(k_group, sizeof k_group / sizeof k_group[0], request);
        m.wr(MAC_TXBLK_GRP, v);
        m.rmw(MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF, ~GRP_SET, v);
        sum |= SUM_GRP;
    }
    const uint32_t q = queue_value(request);
    m.wr(MAC_TXBLK_QUEUE, q);
    m.rmw(MAC_TXBLK_QUEUE + MAC_TXBLK_MASK_OF, QUEUE_MASK_KEPT, q);
    if ((request & LINK_REQ) != 0) {
        const uint32_t v = mapped(k_link, sizeof k_link / sizeof k_link[0], request);
        m.wr(MAC_TXBLK_LINK, v);
        m.rmw(MAC_TXBLK_LINK + MAC_TXBLK_MASK_OF, 0xFFFFFFFFu, v);
        sum |= SUM_LINK;
    }
    if ((request & bit(30)) != 0) {
        m.wr(MAC_TXBLK_SCHED, 1);
        m.wr(MAC_TXBLK_SCHED + MAC_TXBLK_MASK_OF, 1);
        sum |= SUM_SCHED;
    }
    summary_out(m, sum);
    g_state.txblock_flags |= request;
    return dev;
}

whal_dev *whal_mac_unblock_tx(whal_dev *dev, uint32_t request)
{
    const io m{dev->base};
    uint32_t sum = g_state.txblock_summary;
    if ((request & bit(29)) != 0) {
        m.wr(MAC_TXBLK_2, CTRL_BIT);
        m.rmw(MAC_TXBLK_2 + MAC_TXBLK_MASK_OF, CTRL_KEPT, CTRL_BIT);
        sum &= ~SUM_CTRL;
    }
    if ((request & bit(1)) != 0) {
        m.wr(MAC_TXBLK_PAUSE_CLR, PAUSE_BITS);
        m.wr(MAC_TXBLK_PAUSE, 0);
    }
    if ((request & bit(2)) != 0) {
        m.wr(MAC_TXBLK_STATUS, STATUS_EN_SET);
        m.wr(MAC_TXBLK_STATUS_EN, 0);
    }
    if ((request & bit(12)) != 0)
        m.rmw(MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF, ~B12_FIELD, 0);
    if ((request & group_req()) != 0) {
        const uint32_t v = mapped(k_group, sizeof k_group / sizeof k_group[0], request);
        m.wr(MAC_TXBLK_GRP, v);
        m.rmw(MAC_TXBLK_GRP + MAC_TXBLK_MASK_OF, ~(v | GRP_SET), 0);
    }
    const uint32_t q = queue_value(request);
    m.wr(MAC_TXBLK_QUEUE, q);
    m.rmw(MAC_TXBLK_QUEUE + MAC_TXBLK_MASK_OF, (q & ~QUEUE_ON) ^ QUEUE_MASK_KEPT, 0);
    if ((request & LINK_REQ) != 0) {
        const uint32_t v = mapped(k_link, sizeof k_link / sizeof k_link[0], request);
        m.wr(MAC_TXBLK_LINK, v);
        m.rmw(MAC_TXBLK_LINK + MAC_TXBLK_MASK_OF, ~v, 0);
        if (m.rd(MAC_TXBLK_LINK + MAC_TXBLK_MASK_OF) == 0)
            sum &= ~SUM_LINK;
    }
    if ((request & bit(30)) != 0) {
        m.wr(MAC_TXBLK_SCHED, 0);
        m.wr(MAC_TXBLK_SCHED + MAC_TXBLK_MASK_OF, 0);
        sum &= ~SUM_SCHED;
    }
    summary_out(m, sum);
    g_state.txblock_flags &= ~request;
    return dev;
}

void whal_mac_ack_block_status(uint32_t window_base)
{
    const uint32_t s = hwio_read(window_base + MAC_TXBLK_STATUS) & MAC_TXBLK_STATUS_BITS;
    if (s != 0)
        hwio_write(window_base + MAC_TXBLK_STATUS, s);
}
