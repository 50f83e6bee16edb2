/*
 * The CCE receive classification rules of a pdev.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Installs the pdev's default classification rules. */
void wal_cce_init(wal_pdev *pdev);

struct wal_vdev;

/* Removes every super rule the owner installed (a station vdev at its
 * detach). */
void wal_cce_super_rules_del_owner(wal_vdev *owner);
/* How often owners asked and which last (tests, dumps). */
struct wal_cce_del_owner_rec {
    unsigned count;
    wal_vdev *last;
};
const wal_cce_del_owner_rec *wal_cce_del_owner_rec_get(void);

/* ---- routing rules of the receive classifier ------------------------------------------ */

/* One match item of a routing rule (32 bytes). */
struct wal_cce_match {
    uint32_t hdr_kind; /* 3 link-layer type, 4 IPv4, 5 IPv6, 6 UDP, 7 TCP, 8 ICMPv6,
                           11 receive descriptor flags, 13 outer link-layer type */
    uint32_t flags;
    uint32_t len;    /* bytes */
    uint32_t offset; /* in the header */
    uint8_t value[8];
    uint8_t mask[8];
};
static_assert(sizeof(wal_cce_match) == 32, "match item is 32 bytes");

#define WAL_CCE_RULE_MAX_MATCH 3u
/* A routing rule as the receive control builds it. */
struct wal_cce_rule {
    uint8_t hdr; /* 0xFF */
    uint32_t rule_id;
    uint32_t n_match;
    uint32_t action; /* (ring x 8 + 6) | 0x400 | value << 16 */
    const wal_cce_match *match;
    uint8_t meta; /* bits 0-1 the metadata type */
};

/* The pdev's routing rules, by rule id (0-23); the classifier keeps them
 * in its table and does not program the MAC's rule registers. */
#define WAL_CCE_ROUTE_RULES 24u
struct wal_cce_route_slot {
    uint8_t valid;
    uint8_t meta;
    uint32_t action;
    uint32_t n_match;
    wal_cce_match match[WAL_CCE_RULE_MAX_MATCH];
};
/* Installs (replaces) the rule; 0, or 1 for a rule id past the table or
 * too many match items. */
uint32_t wal_cce_rule_add(wal_pdev *pdev, const wal_cce_rule *rule);
/* Removes the rule of that id; 0, or 1 when there is none. */
uint32_t wal_cce_rule_del(wal_pdev *pdev, uint32_t rule_id);
/* The rule of that id (null for an id past the table or no pdev). */
const wal_cce_route_slot *wal_cce_rule_get(wal_pdev *pdev, uint32_t rule_id);
