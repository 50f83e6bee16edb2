/*
 * The CCE receive classification rules of a pdev.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Sets up the pdev's classification context (its super-rule, rule-usage
 * and rule tables), starts the engine and adds the default super rule. */
void wal_cce_init(wal_pdev *pdev);

struct wal_vdev;

/* ---- super rules ------------------------------------------------------------------------ */

/* Owner id of the super rules the WAL itself installs. */
#define WAL_CCE_OWNER_BUILTIN 255u
#define WAL_CCE_SUPER_RULES 32u
#define WAL_CCE_HW_RULES 64u
/* Most match specifications in one request. */
#define WAL_CCE_SPECS_MAX 16u

/* One packet-match specification (32 bytes): kind 1-13, sub-kind 1-4,
 * level (above 4: the match continues in match bytes 2-4, which take a
 * second hardware rule), a value and the match bytes. */
struct wal_cce_spec {
    uint8_t kind;
    uint8_t sub_kind;
    uint8_t level;
    uint8_t rsvd;
    uint32_t value;
    uint8_t match[8];
    uint8_t match2[8];
    uint32_t rsvd2[2];
};
static_assert(sizeof(wal_cce_spec) == 32, "a specification is 32 bytes");

/* A super-rule request: option bit 0 the option bit, bit 1 the priority
 * (record flag bit 1), bit 2 record flag bit 0, bits 8-15 carried into the
 * action word; destination, ring (2 bits) and tag steer the matches. */
struct wal_cce_request {
    uint16_t req_id;
    uint32_t option;
    uint8_t dest;
    uint8_t ring;
    uint32_t tag;
    uint32_t n_specs;
    const wal_cce_spec *specs;
};

/* A super rule as the context keeps it (40 bytes). */
struct wal_cce_super_rule {
    uint16_t index;
    uint16_t owner;
    uint16_t req_id;
    uint8_t flags;
    uint8_t option;
    uint64_t rule_mask;
    uint8_t dest;
    uint8_t req_bits;
    uint8_t ring;
    uint8_t rsvd;
    uint32_t tag;
    uint16_t n_rules;
    uint16_t rsvd2;
    uint32_t rsvd3[3];
};
static_assert(sizeof(wal_cce_super_rule) == 40, "a super-rule record is 40 bytes");

/* A hardware rule as the context keeps it (12 bytes). */
struct wal_cce_hw_rule {
    uint32_t value;
    uint32_t attrs;
    uint16_t index;
    uint16_t rsvd;
};
static_assert(sizeof(wal_cce_hw_rule) == 12, "a rule record is 12 bytes");

/* Compiles and programs a super rule of the built-in owner, first
 * removing the one with the same request id; quiesces the MACs unless
 * no_quiesce.  The super-rule index, or -1: no context, a malformed
 * request (null, too many specifications, a kind, sub-kind or level out of
 * range), the 32 super rules in use, or too few free hardware rules (the
 * rules it took are released). */
int32_t wal_cce_super_rule_add(wal_pdev *pdev, const wal_cce_request *req, uint32_t no_quiesce);
/* The same for a vdev's super rule (owner id: its vdev id) on its pdev. */
int32_t wal_cce_super_rule_add_owned(wal_vdev *owner, const wal_cce_request *req, uint32_t no_quiesce);
/* Removes the built-in owner's super rule with that request id; 0, or -1
 * when there is none (nothing changes then). */
int32_t wal_cce_super_rule_del(wal_pdev *pdev, uint32_t req_id);
/* Removes every super rule the owner installed (a station vdev at its
 * detach), with the MACs quiesced. */
void wal_cce_super_rules_del_owner(wal_vdev *owner);
/* Moves the owner's super rule `index` from old_pdev's context to
 * new_pdev's, for a vdev that migrates between them (the migration holds
 * both pdevs quiet, so nothing is quiesced here).  The new context shares
 * identical rules or takes free ones and keeps the record's request id,
 * options, steering and tag, in slot `index` when it is free, else in its
 * lowest free one; a super rule of the owner with the same request id
 * there is replaced.  The old MAC's hardware releases the super rule and
 * its rules no other super rule uses; the new MAC's classification is
 * programmed with it (rules, super-rule words, then the group); the move
 * and each rule's new number, sharing and release are logged.  The new
 * index, or -1: no owner, a pdev without context, the same pdev, no such
 * super rule of the owner, or the new context without a free slot or
 * enough free rules; the old pdev then keeps the super rule (only the one
 * it was to replace on the new pdev may be gone). */
int32_t wal_cce_super_rule_migrate(wal_vdev *owner, wal_pdev *old_pdev, wal_pdev *new_pdev, uint32_t index);
/* The index of the super rule with that request id and owner (null: the
 * built-in owner), or -1. */
int32_t wal_cce_super_rule_find(wal_vdev *owner, wal_pdev *pdev, uint32_t req_id);
/* Adds the default super rule without quiescing and switches the engine
 * on. */
void wal_cce_default_rule_add(wal_pdev *pdev);
/* Unless skip: quiesces every pdev's transmit and receive for the CCE
 * (a MAC that does not stop is reset) and stops the PPDU recipe;
 * wal_cce_mac_resume lets them run again. */
void wal_cce_mac_quiesce(wal_pdev *pdev, uint32_t skip);
void wal_cce_mac_resume(wal_pdev *pdev, uint32_t skip);
/* The lowest free super-rule slot of MAC 0 (32 when full) and the lowest
 * free hardware rule (64 when full). */
uint32_t _wpm_cce_get_super_rule_free_slot(void);
uint32_t _wpm_cce_get_rule_free_slot(void);

/* Readers (tests, dumps): a super rule in use (null otherwise), the
 * bitmaps and a hardware rule's usage word. */
const wal_cce_super_rule *wal_cce_super_rule_get(wal_pdev *pdev, uint32_t index);
uint32_t wal_cce_super_rule_bitmap(wal_pdev *pdev);
uint64_t wal_cce_rule_bitmap(wal_pdev *pdev);
uint32_t wal_cce_rule_usage(wal_pdev *pdev, uint32_t rule);
/* Whether a pdev set up the soc's classification engine. */
bool wal_cce_present(void);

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
