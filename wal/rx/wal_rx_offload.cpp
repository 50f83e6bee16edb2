/*
 * Packet routing of the receive path: the host's routing command asks for
 * frames of chosen protocols (ARP, neighbour discovery, IGMP, MLD, DHCP,
 * DNS, ICMP, TCP, UDP, EAPOL, VLAN-tagged, ...) to be steered to one of its
 * receive rings.  Each routing type (bit of the host's bitmap) stands for
 * one to three rules of the receive classifier (wal_cce_init.h), with rule
 * ids unique across types; operation 1 deletes the rules of every type
 * whose bit is set, any other operation installs them.
 *
 * The WMI handler runs on "WLAN BE" and calls wal_rx_offload_cfg there;
 * the rules are built on the stack and copied by the classifier.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_offload.h"
#include "wal/wal_soc.h"

#define WAL_RX_OFFLOAD_LOG_MODULE 5u
#define WAL_RX_OFFLOAD_LOG_INFO 2u

/* Header kinds of match items. */
#define HK_L2 3u
#define HK_IPV4 4u
#define HK_IPV6 5u
#define HK_UDP 6u
#define HK_TCP 7u
#define HK_ICMPV6 8u
#define HK_DESC 11u
#define HK_OUTER_L2 13u

/* Rule shapes. */
enum route_shape : uint8_t {
    SHAPE_L2,     /* one item: link-layer type */
    SHAPE_OUTER,  /* one item: outer link-layer type */
    SHAPE_THREE,  /* link-layer type, descriptor flags, protocol or port */
    SHAPE_ICMPV6, /* descriptor flags, next header 58, ICMPv6 type */
};

struct route_def {
    uint8_t type_bit;
    uint8_t rule_id;
    route_shape shape;
    uint16_t l2;    /* link-layer type (SHAPE_L2, SHAPE_OUTER, SHAPE_THREE) */
    uint8_t hk;     /* third item's header kind (SHAPE_THREE) */
    uint8_t offset; /* its offset */
    uint8_t len;    /* its length (1 or 2) */
    uint16_t value; /* its value (ICMPv6 type for SHAPE_ICMPV6) */
    uint8_t mask;   /* ICMPv6 type mask */
};

static const route_def k_routes[] = {
    {0, 0, SHAPE_L2, 0x0806, 0, 0, 0, 0, 0},
    {1, 1, SHAPE_ICMPV6, 0, 0, 0, 0, 0x85, 0xFD},
    {1, 2, SHAPE_ICMPV6, 0, 0, 0, 0, 0x88, 0xFF},
    {2, 3, SHAPE_THREE, 0x0800, HK_IPV4, 9, 1, 2, 0},
    {3, 4, SHAPE_ICMPV6, 0, 0, 0, 0, 0x82, 0xFE},
    {3, 5, SHAPE_ICMPV6, 0, 0, 0, 0, 0x84, 0xFF},
    {3, 6, SHAPE_ICMPV6, 0, 0, 0, 0, 0x8F, 0xFF},
    {4, 7, SHAPE_THREE, 0x0800, HK_UDP, 2, 2, 67, 0},
    {5, 8, SHAPE_THREE, 0x86DD, HK_UDP, 2, 2, 547, 0},
    {6, 9, SHAPE_THREE, 0x0800, HK_TCP, 2, 2, 53, 0},
    {7, 10, SHAPE_THREE, 0x86DD, HK_TCP, 2, 2, 53, 0},
    {8, 11, SHAPE_THREE, 0x0800, HK_UDP, 2, 2, 53, 0},
    {9, 12, SHAPE_THREE, 0x86DD, HK_UDP, 2, 2, 53, 0},
    {10, 13, SHAPE_THREE, 0x0800, HK_IPV4, 9, 1, 1, 0},
    {11, 14, SHAPE_THREE, 0x86DD, HK_IPV6, 6, 1, 58, 0},
    {12, 15, SHAPE_THREE, 0x0800, HK_IPV4, 9, 1, 6, 0},
    {13, 16, SHAPE_THREE, 0x86DD, HK_IPV6, 6, 1, 6, 0},
    {14, 17, SHAPE_THREE, 0x0800, HK_IPV4, 9, 1, 17, 0},
    {15, 18, SHAPE_THREE, 0x86DD, HK_IPV6, 6, 1, 17, 0},
    {16, 19, SHAPE_L2, 0x0800, 0, 0, 0, 0, 0},
    {17, 20, SHAPE_L2, 0x86DD, 0, 0, 0, 0, 0},
    {18, 21, SHAPE_L2, 0x888E, 0, 0, 0, 0, 0},
    {18, 22, SHAPE_L2, 0x88B4, 0, 0, 0, 0, 0},
    {19, 23, SHAPE_OUTER, 0x8100, 0, 0, 0, 0, 0},
};

/* Items carry values in transmission order (network byte order). */
static void item(wal_cce_match *m, uint32_t hk, uint32_t len, uint32_t offset, uint32_t value, uint32_t mask)
{
    memset(m, 0, sizeof(*m));
    m->hdr_kind = hk;
    m->len = len;
    m->offset = offset;
    if (len == 2) {
        m->value[0] = (uint8_t)(value >> 8);
        m->value[1] = (uint8_t)value;
        m->mask[0] = (uint8_t)(mask >> 8);
        m->mask[1] = (uint8_t)mask;
    } else {
        m->value[0] = (uint8_t)value;
        m->mask[0] = (uint8_t)mask;
    }
}

/* The descriptor-flags item: mask 0x0010 (IPv4) or 0x0020 (IPv6) in its
 * second byte. */
static void desc_item(wal_cce_match *m, bool v6)
{
    memset(m, 0, sizeof(*m));
    m->hdr_kind = HK_DESC;
    m->len = 2;
    m->offset = 0;
    m->mask[1] = v6 ? 0x20 : 0x10;
}

uint32_t wal_rx_route_action(uint32_t ring, uint32_t value)
{
    return ((ring & 0x1Fu) * 8u + 6u) | 0x400u | (value & 0xFFFFu) << 16;
}

static uint32_t build(const route_def *d, wal_cce_match items[WAL_CCE_RULE_MAX_MATCH])
{
    switch (d->shape) {
    case SHAPE_L2: item(&items[0], HK_L2, 2, 0, d->l2, 0xFFFF); return 1;
    case SHAPE_OUTER: item(&items[0], HK_OUTER_L2, 2, 0, d->l2, 0xFFFF); return 1;
    case SHAPE_THREE:
        item(&items[0], HK_L2, 2, 0, d->l2, 0xFFFF);
        desc_item(&items[1], d->l2 == 0x86DD);
        item(&items[2], d->hk, d->len, d->offset, d->value, d->len == 2 ? 0xFFFFu : 0xFFu);
        return 3;
    case SHAPE_ICMPV6:
        desc_item(&items[0], true);
        item(&items[1], HK_IPV6, 1, 6, 58, 0xFF);
        item(&items[2], HK_ICMPV6, 1, 0, d->value, d->mask);
        return 3;
    }
    return 0;
}

uint32_t wal_rx_offload_cfg(uint32_t pdev_idx, uint32_t bitmap, uint32_t op, uint32_t ring, uint32_t meta_type,
                            uint32_t value)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || pdev_idx >= soc->num_pdevs) {
        cmnos_error_trace_record();
        return 1;
    }
    wal_pdev *pdev = wal_soc_get_pdev(pdev_idx);
    if (pdev == nullptr)
        return 1;
    WLAN_LOG(WAL_RX_OFFLOAD_LOG_MODULE,
             WAL_RX_OFFLOAD_LOG_INFO,
             "wal_rx_offload_cfg pdev:%d bitmap:0x%x op:%d ring:%d meta:%d value:0x%x",
             pdev_idx,
             bitmap,
             op,
             ring,
             meta_type,
             value);
    for (const route_def &d : k_routes) {
        if ((bitmap & (1u << d.type_bit)) == 0)
            continue;
        if (op == WAL_RX_ROUTE_OP_DELETE) {
            (void)wal_cce_rule_del(pdev, d.rule_id);
            continue;
        }
        wal_cce_match items[WAL_CCE_RULE_MAX_MATCH];
        wal_cce_rule r = {};
        r.hdr = 0xFF;
        r.rule_id = d.rule_id;
        r.n_match = build(&d, items);
        r.action = wal_rx_route_action(ring, value);
        r.match = items;
        r.meta = (uint8_t)(meta_type & 3u);
        (void)wal_cce_rule_add(pdev, &r);
    }
    return 0;
}
