/*
 * The regulatory database (RegDB): per-country and per-domain transmit
 * rules for 2.4, 5 and 6 GHz, read byte-wise from a table set installed
 * once at attach (the board data's tables, or the built-in defaults).
 *
 * The WLAN layer's regulatory offload resolves a country, a reg-domain
 * pair or a 6 GHz superdomain into the rules of its regulatory event
 * (phyrf_regulatory_GetRegInfo, phyrf_regulatory_GetRegInfoExt); the
 * PHY/RF layer asks per channel for radar rules, 6 GHz powers and CCA
 * regions.  Resolutions run on the regulatory offload's thread and take
 * no lock.  Every count, rule index and domain index of the tables is
 * checked against its table before it is read: tables from the board data
 * are outside input.
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct phyrf_phy_ctx;

#define REGDB_COUNTRY_BYTES 20u
#define REGDB_PAIR_BYTES 8u
#define REGDB_RULE_BYTES 16u
#define REGDB_DOMAIN_BYTES 20u
#define REGDB_RULE_6G_BYTES 20u
#define REGDB_DOMAIN_6G_BYTES 24u
#define REGDB_SUPER_BYTES 20u
#define REGDB_MAP_BYTES 8u
/* The rule indices a 20-byte domain entry has room for. */
#define REGDB_DOMAIN_MAX_RULES 14u
/* A 6 GHz domain's rules the caches hold per client type and mode. */
#define REGDB_6G_SLOTS 5u
#define REGDB_KEPT_RULES 10u
#define REGDB_POWER_NONE (-128)

/* The table set: each table with the number of its records. */
struct phyrf_reg_tables {
    const uint8_t *countries;
    uint16_t n_countries;
    const uint8_t *pairs;
    uint16_t n_pairs;
    const uint8_t *rules_2g, *domains_2g, *rules_5g, *domains_5g, *rules_6g, *domains_6g, *supers, *map6g;
    uint16_t n_rules_2g, n_domains_2g, n_rules_5g, n_domains_5g, n_rules_6g, n_domains_6g, n_supers, n_map6g;
    uint8_t from_board;
};
/* Installs tables (null: the built-in defaults) and forgets the run-time
 * state of earlier resolutions. */
void phyrf_regulatory_Install(const phyrf_reg_tables *tables);
const phyrf_reg_tables *phyrf_regulatory_Tables(void);

/* One kept rule of phyrf_reg_info. */
struct phyrf_reg_rule_kept {
    uint32_t w[4];
};
struct phyrf_reg_info_rec {
    uint32_t country_id;
    uint8_t alpha2[3];
    uint32_t pair_id;
    uint16_t n_2g, n_5g;
    uint16_t max_bw_2g, max_bw_5g;
    uint8_t ctl_5g, ctl_2g, zero, ctl_6g;
    phyrf_reg_rule_kept rules_2g[REGDB_KEPT_RULES];
    phyrf_reg_rule_kept rules_5g[REGDB_KEPT_RULES];
};
extern phyrf_reg_info_rec phyrf_reg_info;

/* The caller's outputs, a table of pointers in this order. */
struct reg_info_outputs {
    uint8_t *alpha2;       /* 2 bytes, input of cc type 0 */
    uint32_t max_rules;    /* the rule buffer's room */
    uint32_t *country_id;  /* input of cc type 1 */
    uint32_t *domain_code; /* pair (low half), superdomain (high half); input of cc type 2 */
    uint8_t *n_2g, *n_5g;
    uint16_t *dfs_region, *phy_bitmap;
    uint8_t *min_bw_2g, *max_bw_2g, *min_bw_5g;
    uint16_t *max_bw_5g;
    uint8_t *rules; /* plain rules, 12 bytes each */
    uint16_t *vlp_priority_freq;
    /* Extended form: the 6 GHz outputs, [client type][power mode]. */
    uint8_t n_6g[3][3];
    uint8_t min_bw_6g[3][3];
    uint16_t max_bw_6g[3][3];
    uint8_t code_6g[3][3];
    uint8_t superdomain;
    uint8_t *ext_rules; /* extended rules, 16 bytes each */
};
struct reg_info_request {
    reg_info_outputs *out;
    uint8_t alpha2_size;
    uint8_t get_type; /* 1: the programmed code must agree */
    uint8_t cc_type;  /* 0 code, 1 country id, 2 pair or superdomain */
};

#define REGDB_OK 0u
#define REGDB_WORLD 1u
#define REGDB_MISMATCH 3u
#define REGDB_TOO_MANY_RULES 4u
#define REGDB_6G_FAILED 5u

uint32_t phyrf_regulatory_GetRegInfo(phyrf_phy_ctx *phy, reg_info_request *req, uint16_t *superdomain,
                                     uint16_t *max_bw_6g);
uint32_t phyrf_regulatory_GetRegInfoSimple(phyrf_phy_ctx *phy, reg_info_request *req);
uint32_t phyrf_regulatory_GetRegInfoExt(phyrf_phy_ctx *phy, reg_info_request *req);

/* The programmed code, read once: a known country id (the board data's,
 * else 0) and a known regulatory-domain pair (OTP's, else 0). */
void phyrf_regulatory_Programmed(uint32_t *country, uint32_t *pair);
uint32_t phyrf_regulatory_BwCodeToMhz(uint32_t code);
uint32_t phyrf_regulatory_FindCode(uint32_t code, uint32_t kind);
uint32_t phyrf_regulatory_IsCountryIdKnown(uint32_t id);
uint32_t phyrf_regulatory_IsRegDmnPairKnown(uint32_t id);
uint32_t phyrf_regulatory_FindSuperdomain(uint32_t id, uint16_t *index);
void phyrf_regulatory_Map6GDomainCode(int32_t index, uint8_t *code);

uint32_t phyrf_regulatory_IsRadarChan(uint32_t centre, uint32_t is_2g);
void phyrf_regulatory_Get6GRulePower(const wal_channel *chan, uint32_t mode, uint32_t client, uint8_t *eirp,
                                     int8_t *psd, uint8_t *psd_flag);
int16_t phyrf_regulatory_Get6GRegPower(const wal_channel *chan, uint32_t mode);
/* One 6 GHz rule the last extended resolution kept for (client, mode):
 * rule i's {start, end, PSD flag, PSD, EIRP}; 0 when there is no rule i. */
struct phyrf_6g_rule {
    uint16_t start, end;
    uint8_t psd_flag;
    int8_t psd;
    uint8_t eirp;
};
uint32_t phyrf_regulatory_Get6GRule(uint32_t client, uint32_t mode, uint32_t i, phyrf_6g_rule *out);
void phyrf_regulatory_GetCcaRegions(uint8_t *out, uint32_t n);
void phyrf_regulatory_Set6GDomainCtl(uint32_t mode);
uint8_t phyrf_regulatory_cur_6g_ctl(void);

/* The 20 MHz sub-channels of a PHY mode (1 for 20 MHz up to 16 for 320). */
uint32_t phyrf_GetNum20MhzSubchans(uint32_t phy_mode);
/* The regulatory power of a list of n per-sub-channel limits (dBm, or
 * dBm/MHz with psd set), in quarter dB: the lowest limit, a PSD limit
 * taken over the 20 MHz of its sub-channel. */
int16_t Compute6GRegpwr(const int16_t *list, uint32_t n, uint32_t psd, uint32_t eirp, const wal_channel *chan);
