/*
 * The regulatory database (see phyrf_regulatory_v2.h).
 *
 * Tables are read byte-wise, little-endian.  A table set from the board
 * data is outside input: a domain's rule count is clamped to the 14 index
 * bytes its entry has, every pair, domain, superdomain and rule index is
 * checked against the count of the table it indexes (an index out of
 * range is skipped), a 6 GHz domain keeps at most five rules in the
 * caches, and the extended rules written to the caller's buffer never go
 * past the caller's maximum (result 4).
 */
#include "phy/phyrf/phyrf_regulatory_v2.h"

#include <cstring>

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "platform/log/wlan_log.h"

#define REG_LOG_MODULE 12u
#define REG_LOG_INFO 3u
// Pair reported and filled when a country-letter lookup reaches the empty end row of the country
// table.
#define REG_WORLD_PAIR 96u
#define REG_SUPER_LAST 91u
#define REG_MAP_MAX 124u

// Result of the latest lookup. GetRegInfo clears it once the request is known to have outputs,
// then fill_band, fill_pair and emit_6g fill it in; IsRadarChan reads it, so its answers hold only
// for the last lookup.
phyrf_reg_info_rec phyrf_reg_info;

namespace {

// Returns the raw 16 bits. Callers that treat an id as signed cast it to int16_t themselves, so an
// id above 0x7FFF is not sign-extended here.
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void wr16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/* ---- the built-in tables ---- */

constexpr uint32_t BI_COUNTRIES = 2, BI_PAIRS = 21, BI_D2 = 11, BI_R2 = 3, BI_D5 = 51, BI_R5 = 82, BI_D6 = 11,
                   BI_R6 = 4, BI_SUPERS = 5, BI_MAP = 8;
// These arrays need static storage because g_t keeps pointers into them, not copies. build_builtin
// rewrites them in place on each Install(nullptr).
uint8_t bi_countries[BI_COUNTRIES * REGDB_COUNTRY_BYTES], bi_pairs[BI_PAIRS * REGDB_PAIR_BYTES],
    bi_d2[BI_D2 * REGDB_DOMAIN_BYTES], bi_r2[BI_R2 * REGDB_RULE_BYTES], bi_d5[BI_D5 * REGDB_DOMAIN_BYTES],
    bi_r5[BI_R5 * REGDB_RULE_BYTES], bi_d6[BI_D6 * REGDB_DOMAIN_6G_BYTES], bi_r6[BI_R6 * REGDB_RULE_6G_BYTES],
    bi_supers[BI_SUPERS * REGDB_SUPER_BYTES], bi_map[BI_MAP * REGDB_MAP_BYTES];
phyrf_reg_tables bi_tables;

// Rule layout: low edge, high edge, bandwidth and flags as 16-bit values at bytes 0, 2, 4 and 6,
// then power at byte 8 and CTL at byte 9. fill_band reads the same offsets.
void put_rule(uint8_t *t, uint32_t i, uint16_t lo, uint16_t hi, uint16_t bw, uint16_t flags, uint8_t pwr, uint8_t ctl)
{
    uint8_t *r = t + i * REGDB_RULE_BYTES;
    wr16(r, lo), wr16(r + 2, hi), wr16(r + 4, bw), wr16(r + 6, flags);
    r[8] = pwr;
    r[9] = ctl;
}

// Domain layout: byte 0 CTL, 1 DFS region, 2 minimum bandwidth, 3 gain, 4 rule count, 5 CCA region
// in its low nibble, rule indices from byte 6. The list length is not checked here, so it must not
// exceed REGDB_DOMAIN_MAX_RULES or the indices run into the next record.
void put_domain(uint8_t *t, uint32_t i, uint8_t ctl, uint8_t dfs, std::initializer_list<uint8_t> rules)
{
    uint8_t *d = t + i * REGDB_DOMAIN_BYTES;
    d[0] = ctl, d[1] = dfs, d[2] = 20, d[3] = 0, d[4] = (uint8_t)rules.size(), d[5] = 0;
    uint32_t k = 6;
    for (uint8_t r : rules)
        d[k++] = r;
}

void build_builtin(void)
{
    // Clearing first leaves row 1 all zero. That row is the terminator: an id of 0 ends the
    // searches by id, and two zero letters end the search by alpha2.
    memset(bi_countries, 0, sizeof bi_countries);
    uint8_t *c = bi_countries;
    wr16(c, 840), wr16(c + 2, 231);
    // Byte 4 is the superdomain. Byte 11 is a bandwidth in MHz, while bytes 12 and 13 are codes
    // for phyrf_regulatory_BwCodeToMhz, where 5 gives 320.
    c[4] = 1, c[5] = 'U', c[6] = 'S', c[8] = 'U', c[9] = 'S', c[11] = 40, c[12] = 5, c[13] = 5;
    // Each row is {pair id, 5 GHz domain, 2.4 GHz domain}. Pair 231, which the US row names, leads
    // to 5 GHz domain 12 and 2.4 GHz domain 0. A row with id 0 ends a search.
    static constexpr int16_t pairs[BI_PAIRS][3] = {
        {3, 0, 2},    {22, 7, 0},   {9, 7, 2},    {25, 9, 2},   {228, 10, 2}, {230, 11, 1}, {231, 12, 0},
        {232, 13, 0}, {96, 50, 10}, {97, 50, 10}, {98, 50, 10}, {99, 49, 9},  {101, 49, 9}, {100, 49, 8},
        {102, 50, 8}, {105, 50, 8}, {103, 50, 9}, {104, 50, 9}, {106, 50, 9}, {0, 0, 0},    {108, 50, 9}};
    memset(bi_pairs, 0, sizeof bi_pairs);
    for (uint32_t i = 0; i < BI_PAIRS; i++) {
        wr16(bi_pairs + i * 8, (uint16_t)pairs[i][0]);
        bi_pairs[i * 8 + 2] = (uint8_t)pairs[i][1];
        bi_pairs[i * 8 + 3] = (uint8_t)pairs[i][2];
    }
    memset(bi_r2, 0, sizeof bi_r2);
    put_rule(bi_r2, 0, 2402, 2472, 40, 0, 30, 0);
    put_rule(bi_r2, 1, 2402, 2482, 40, 0, 20, 0);
    put_rule(bi_r2, 2, 2402, 2494, 20, 0, 20, 0);
    memset(bi_d2, 0, sizeof bi_d2);
    // Each 2.4 GHz domain has one rule, i modulo 3, so domain 0 gets 2402-2472 and domain 2 gets
    // 2402-2494.
    for (uint32_t i = 0; i < BI_D2; i++)
        put_domain(bi_d2, i, i % 2 ? 0x30 : 0x10, 0, {(uint8_t)(i % BI_R2)});
    /* 5 GHz rules by sub-band: U-NII-1, -2A (radar), -2C (radar), -3, -4. */
    static constexpr uint16_t sub[5][5] = {{5170, 5250, 80, 0, 30},
                                           {5250, 5330, 80, 8, 24},
                                           {5490, 5730, 160, 8, 24},
                                           {5735, 5835, 80, 0, 30},
                                           {5850, 5895, 40, 2, 27}};
    memset(bi_r5, 0, sizeof bi_r5);
    // The 82 rules repeat the five sub-bands in turn: rule k takes row k % 5, so rule 6 is
    // 5250-5330 with the radar flag.
    for (uint32_t k = 0; k < BI_R5; k++) {
        const uint16_t *s = sub[k % 5];
        put_rule(bi_r5, k, s[0], s[1], s[2], s[3], (uint8_t)s[4], (uint8_t)(0x10 + k % 5));
    }
    // Rules 7, 22, 32, 69 and 81 are rewritten for domain 12, which lists them in rising frequency
    // order. This has to follow the loop, which would otherwise overwrite them; rule 7, for one,
    // came out of it as 5490-5730.
    put_rule(bi_r5, 7, 5170, 5250, 80, 0, 30, 0x10);
    put_rule(bi_r5, 22, 5250, 5330, 80, 8, 24, 0x10);
    put_rule(bi_r5, 32, 5490, 5730, 160, 8, 24, 0x10);
    put_rule(bi_r5, 69, 5735, 5835, 80, 0, 30, 0x10);
    put_rule(bi_r5, 81, 5850, 5895, 40, 0, 27, 0x10);
    memset(bi_d5, 0, sizeof bi_d5);
    // Domain i takes rules 2i and 2i+1, wrapping at the table size so that the indices stay valid:
    // domain 41 gets rules 0 and 1.
    for (uint32_t i = 0; i < BI_D5; i++)
        put_domain(bi_d5, i, 0x30, 2, {(uint8_t)((2 * i) % BI_R5), (uint8_t)((2 * i + 1) % BI_R5)});
    // Replaces the two rules the loop gave domain 12 (24 and 25) with its full five-band set, so
    // it must come after the loop.
    put_domain(bi_d5, 12, 0x10, 1, {7, 22, 32, 69, 81});
    memset(bi_r6, 0, sizeof bi_r6);
    static constexpr uint16_t r6[BI_R6][6] = {{5945, 6425, 320, 1, 30, 5},
                                              {6425, 6525, 160, 1, 24, 0xFF},
                                              {6525, 6875, 320, 1, 30, 5},
                                              {6875, 7125, 320, 0, 14, 0}};
    // Columns are low edge, high edge, bandwidth, PSD flag (byte 8), EIRP (byte 9) and PSD limit
    // (byte 10). Bytes 6-7 stay zero. The limit is read back as int8_t, so 0xFF means -1.
    for (uint32_t i = 0; i < BI_R6; i++) {
        uint8_t *r = bi_r6 + i * REGDB_RULE_6G_BYTES;
        wr16(r, r6[i][0]), wr16(r + 2, r6[i][1]), wr16(r + 4, r6[i][2]);
        r[8] = (uint8_t)r6[i][3], r[9] = (uint8_t)r6[i][4], r[10] = (uint8_t)r6[i][5];
    }
    memset(bi_d6, 0, sizeof bi_d6);
    // Domain i lists the first 1 + i % 4 rules: domain 0 only rule 0, domain 3 all four. Byte 1 is
    // the minimum bandwidth, byte 2 the gain and bytes 4-5 the maximum bandwidth in MHz.
    for (uint32_t i = 0; i < BI_D6; i++) {
        uint8_t *d = bi_d6 + i * REGDB_DOMAIN_6G_BYTES;
        const uint32_t n = 1 + i % 4;
        d[0] = i % 2 ? 0x30 : 0x10, d[1] = 2, d[2] = 0, d[3] = (uint8_t)n;
        wr16(d + 4, 320);
        for (uint32_t k = 0; k < n; k++)
            d[6 + k] = (uint8_t)k;
    }
    memset(bi_supers, 0, sizeof bi_supers);
    static constexpr uint8_t sd[4][10] = {{1, 2, 1, 0, 3, 3, 4, 1, 0, 0},
                                          {2, 0, 5, 6, 0, 0, 5, 5, 6, 6},
                                          {3, 0, 7, 8, 0, 0, 7, 7, 8, 8},
                                          {4, 0, 9, 10, 0, 0, 9, 9, 10, 10}};
    // Row 0 stays empty because FindSuperdomain starts at index 1. In each copied row byte 0 is
    // the superdomain id and bytes 1-9 are 6 GHz domain indices, in the order GetRegInfoExt picks
    // apart.
    for (uint32_t i = 0; i < 4; i++)
        memcpy(bi_supers + (i + 1) * REGDB_SUPER_BYTES, sd[i], 10);
    // Pairs of 6 GHz domain index and reported code: domain 3 is reported as 2, domain 7 as 10.
    // Indices not listed are reported as 0.
    static constexpr uint8_t map[BI_MAP][2] = {{0, 0}, {3, 2}, {4, 1}, {1, 3}, {7, 10}, {8, 11}, {9, 20}, {10, 21}};
    memset(bi_map, 0, sizeof bi_map);
    for (uint32_t i = 0; i < BI_MAP; i++) {
        wr16(bi_map + i * 8, map[i][0]);
        bi_map[i * 8 + 2] = map[i][1];
    }
    bi_tables = phyrf_reg_tables{bi_countries,
                                 (uint16_t)BI_COUNTRIES,
                                 bi_pairs,
                                 (uint16_t)BI_PAIRS,
                                 bi_r2,
                                 bi_d2,
                                 bi_r5,
                                 bi_d5,
                                 bi_r6,
                                 bi_d6,
                                 bi_supers,
                                 bi_map,
                                 (uint16_t)BI_R2,
                                 (uint16_t)BI_D2,
                                 (uint16_t)BI_R5,
                                 (uint16_t)BI_D5,
                                 (uint16_t)BI_R6,
                                 (uint16_t)BI_D6,
                                 (uint16_t)BI_SUPERS,
                                 (uint16_t)BI_MAP,
                                 0};
}

/* ---- run-time state ---- */

phyrf_reg_tables g_t;
bool g_installed;
// CCA regions in the order 2.4, 5 and 6 GHz. fill_pair sets the first two; GetRegInfoExt sets the
// third.
uint8_t g_cca[3];
uint8_t g_cur_super_idx, g_cur_6g_ctl, g_cbp;
uint32_t g_cur_pair;
// The programmed code is read once and kept until Install clears the valid flag.
uint32_t g_otp, g_otp_valid;
// Indexed [client][mode], with mode 0 LPI, 1 SP and 2 VLP, as is the rule cache below. Only the
// first count entries of a slot are current; older bytes may follow them.
uint16_t g_6g_count[3][3];
uint8_t g_6g_rules[3][3][REGDB_6G_SLOTS][16];
uint8_t g_ext_flag;
// Write position and one-past-end of the caller's extended-rule buffer. Both are set only while
// GetRegInfoExt runs.
uint8_t *g_ext_ptr, *g_ext_end;
uint32_t g_ext_overflow;

// Installs the built-in tables on first use, so no caller needs to install anything first. The
// reference is to g_t itself: a later Install changes what it shows.
const phyrf_reg_tables &T()
{
    if (!g_installed)
        phyrf_regulatory_Install(nullptr);
    return g_t;
}

// The bounds check for indices taken from table data. Null stands for both a missing table and an
// index past its count, and callers skip that record.
const uint8_t *rec(const uint8_t *base, uint32_t n, uint32_t i, uint32_t size)
{
    return base != nullptr && i < n ? base + i * size : nullptr;
}

uint32_t rule_count(const uint8_t *d) { return d[4] < REGDB_DOMAIN_MAX_RULES ? d[4] : REGDB_DOMAIN_MAX_RULES; }

// Without a buffer the rule is dropped and no overflow is recorded, so a caller may pass none.
// With a full buffer the rule is dropped too, but the overflow flag makes GetRegInfoExt report
// REGDB_TOO_MANY_RULES.
void ext_put(const uint8_t *rule16)
{
    if (g_ext_ptr == nullptr)
        return;
    if (g_ext_ptr + 16 > g_ext_end) {
        g_ext_overflow = 1;
        return;
    }
    memcpy(g_ext_ptr, rule16, 16);
    g_ext_ptr += 16;
}

// Builds the 16-byte extended record shared with the 6 GHz rules: edges and bandwidth at bytes
// 0-5, power at 6, gain at 7, flags at 8-9. The remaining bytes are zero because PSD applies only
// to 6 GHz.
void ext_rule_of(const uint8_t *r, uint8_t gain, uint8_t out[16])
{
    memset(out, 0, 16);
    wr16(out, rd16(r)), wr16(out + 2, rd16(r + 2));
    wr16(out + 4, rd16(r + 4));
    out[6] = r[8];
    out[7] = gain;
    wr16(out + 8, rd16(r + 6));
}

/* Copies a domain's rules of one band (2.4 GHz when g); returns the count. */
uint32_t fill_band(const uint8_t *dom, bool g, uint8_t *buf, uint32_t *pos)
{
    const phyrf_reg_tables &t = T();
    const uint32_t n = rule_count(dom);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint8_t *r = g ? rec(t.rules_2g, t.n_rules_2g, dom[6 + k], REGDB_RULE_BYTES)
                             : rec(t.rules_5g, t.n_rules_5g, dom[6 + k], REGDB_RULE_BYTES);
        if (r == nullptr)
            continue;
        uint16_t flags = rd16(r + 6);
        // The caller's buffer is optional. pos counts 12-byte records and is shared by both bands,
        // so the 5 GHz rules follow the 2.4 GHz ones. fill_pair has already checked the total
        // against max_rules, so no bound is tested here.
        if (buf != nullptr) {
            uint8_t *p = buf + 12 * (*pos);
            wr16(p, rd16(r)), wr16(p + 2, rd16(r + 2)), wr16(p + 4, rd16(r + 4)), wr16(p + 6, flags);
            p[8] = r[8];
            p[9] = dom[3];
        }
        (*pos)++;
        uint8_t e[16];
        ext_rule_of(r, dom[3], e);
        if (g_ext_flag)
            ext_put(e);
        // Rules past REGDB_KEPT_RULES still reach the caller's buffers but are not remembered for
        // IsRadarChan.
        if (kept < REGDB_KEPT_RULES) {
            phyrf_reg_rule_kept &kr = g ? phyrf_reg_info.rules_2g[kept] : phyrf_reg_info.rules_5g[kept];
            // Packs two 16-bit edges into one word: 5250-5330 becomes 0x14D21482. The next word
            // holds bandwidth, power and gain, so 80 MHz at 24 with gain 0 is 0x00180050.
            kr.w[0] = rd16(r) | ((uint32_t)rd16(r + 2) << 16);
            kr.w[1] = rd16(r + 4) | ((uint32_t)r[8] << 16) | ((uint32_t)dom[3] << 24);
            kr.w[2] = flags;
        }
        kept++;
    }
    return kept < REGDB_KEPT_RULES ? kept : REGDB_KEPT_RULES;
}

// Finds the pair, reports its counts and regions, then copies its rules through fill_band.
// Reaching an id of 0 returns REGDB_WORLD with no output written.
uint32_t fill_pair(uint32_t pair, reg_info_outputs *o)
{
    const phyrf_reg_tables &t = T();
    for (uint32_t i = 0; i < t.n_pairs; i++) {
        const uint8_t *p = t.pairs + i * REGDB_PAIR_BYTES;
        const int16_t id = (int16_t)rd16(p);
        if (id == 0)
            return REGDB_WORLD;
        if ((uint32_t)(uint16_t)id != pair)
            continue;
        const uint8_t *F = rec(t.domains_5g, t.n_domains_5g, p[2], REGDB_DOMAIN_BYTES);
        const uint8_t *G = rec(t.domains_2g, t.n_domains_2g, p[3], REGDB_DOMAIN_BYTES);
        if (F == nullptr || G == nullptr)
            return REGDB_OK;
        // The counts are those the domain records state, clamped; fill_band may copy fewer when a
        // rule index is out of range.
        const uint32_t n2 = rule_count(G), n5 = rule_count(F);
        if (o->min_bw_2g)
            *o->min_bw_2g = G[2];
        if (o->min_bw_5g)
            *o->min_bw_5g = F[2];
        if (o->n_2g)
            *o->n_2g = (uint8_t)n2;
        if (o->n_5g)
            *o->n_5g = (uint8_t)n5;
        if (o->dfs_region)
            *o->dfs_region = F[1];
        WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-Valid reg dmn pair id %d\n", pair);
        WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-Valid domain 2g rules %d 5g rules %d\n ", n2, n5);
        // The counts are already written, so a caller with too small a buffer learns the size
        // needed. Pair 231 has 1 + 5 rules and needs max_rules of at least 6. The check must
        // precede fill_band, which relies on it.
        if (n2 + n5 > o->max_rules)
            return REGDB_TOO_MANY_RULES;
        uint32_t pos = 0;
        phyrf_reg_info.n_2g = (uint16_t)fill_band(G, true, o->rules, &pos);
        phyrf_reg_info.n_5g = (uint16_t)fill_band(F, false, o->rules, &pos);
        phyrf_reg_info.ctl_5g = F[0];
        phyrf_reg_info.ctl_2g = G[0];
        g_cca[0] = G[5] & 0xFu;
        g_cca[1] = F[5] & 0xFu;
        WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "REGDB:: CCARegion 2G=%d, CCARegion 5G=%d", g_cca[0], g_cca[1]);
        return REGDB_OK;
    }
    return REGDB_OK;
}

void set_code(reg_info_outputs *o, uint8_t a, uint8_t b)
{
    if (o->alpha2 != nullptr)
        o->alpha2[0] = a, o->alpha2[1] = b;
}

// Outputs for a pair with no country row: the letters become "00" and the id 0. sd and bw6 are set
// only for pairs 96 and 106-108; for others they keep the caller's values, which GetRegInfoExt
// starts at 0.
void world_outputs(reg_info_outputs *o, uint32_t pair, uint16_t *sd, uint16_t *bw6)
{
    set_code(o, '0', '0');
    if (o->country_id)
        *o->country_id = 0;
    if (o->domain_code)
        *o->domain_code = pair;
    if (o->max_bw_2g)
        *o->max_bw_2g = 40;
    if (o->max_bw_5g)
        *o->max_bw_5g = pair == 38 ? 20 : 160;
    if (o->phy_bitmap)
        *o->phy_bitmap = 0;
    if (o->vlp_priority_freq)
        *o->vlp_priority_freq = 0;
    if (pair == REG_WORLD_PAIR || (pair >= 106 && pair <= 108)) {
        if (sd)
            *sd = 7;
        if (bw6)
            *bw6 = 160;
    }
}

// Copies one country row to the outputs the caller supplied. With convert6 false, bw6 receives the
// raw bandwidth code instead of MHz.
void country_outputs(const uint8_t *c, reg_info_outputs *o, uint16_t *sd, uint16_t *bw6, bool convert6)
{
    set_code(o, c[8], c[9]);
    if (o->country_id)
        *o->country_id = (uint32_t)(int32_t)(int16_t)rd16(c);
    if (o->phy_bitmap)
        *o->phy_bitmap = c[14];
    if (o->max_bw_2g)
        *o->max_bw_2g = c[11];
    if (o->max_bw_5g)
        *o->max_bw_5g = (uint16_t)phyrf_regulatory_BwCodeToMhz(c[12]);
    if (sd)
        *sd = c[4];
    if (bw6)
        *bw6 = convert6 ? (uint16_t)phyrf_regulatory_BwCodeToMhz(c[13]) : c[13];
    // The low five bits of byte 15 are a step count of 25 MHz above 5900: 1 gives 5925, 31 gives
    // 6675. Zero means no priority frequency.
    if (o->vlp_priority_freq)
        *o->vlp_priority_freq = (c[15] & 0x1Fu) != 0 ? (uint16_t)(5900 + 25 * (c[15] & 0x1Fu)) : 0;
}

/* The programmed country (bit 15 of the code) or pair, when known. */
void programmed(uint32_t *country, uint32_t *pair)
{
    *country = *pair = 0;
    if (!g_otp_valid) {
        g_otp = hcaTrxCmdSel_Multi2(1);
        g_otp_valid = 1;
    }
    // The low 12 bits hold the id; when they are zero the code counts as not programmed, even with
    // bit 15 set.
    const uint32_t code = (g_otp & 0xFFFu) != 0 ? g_otp : 0u;
    if (code == 0) {
        WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "REGDB: neither OTP nor BDF valid value for country_code/domain_code.");
        return;
    }
    const uint32_t v = code & 0xFFFu;
    // Bit 15 tells a country from a pair: 0x8348 is country 840, 0x00E7 is pair 231. An id the
    // tables don't know leaves both results 0, which puts no restriction on later requests.
    if (code & 0x8000u) {
        if (phyrf_regulatory_IsCountryIdKnown(v))
            *country = v;
    } else if (phyrf_regulatory_IsRegDmnPairKnown(v)) {
        *pair = v;
    }
    WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "REGDB: RegDB-BDF CC %d OTP RD %d CC Type %d\n", *country, *pair, 0u);
}

}  // namespace

// Copies the descriptor but not the tables it points to, so those must stay valid and unchanged
// while installed. Null selects the built-in set.
void phyrf_regulatory_Install(const phyrf_reg_tables *tables)
{
    if (tables == nullptr) {
        build_builtin();
        tables = &bi_tables;
    }
    g_t = *tables;
    g_installed = true;
    // All that follows was derived from the previous tables, so it is dropped: the last lookup,
    // the CCA regions, the superdomain index, the cached programmed code and the 6 GHz rules. A
    // new lookup is needed before the queries give results.
    phyrf_reg_info = phyrf_reg_info_rec{};
    memset(g_cca, 0, sizeof g_cca);
    g_cur_super_idx = g_cur_6g_ctl = g_cbp = 0;
    g_cur_pair = 0;
    g_otp = g_otp_valid = 0;
    memset(g_6g_count, 0, sizeof g_6g_count);
    memset(g_6g_rules, 0, sizeof g_6g_rules);
    g_ext_flag = 0;
    g_ext_ptr = g_ext_end = nullptr;
}

const phyrf_reg_tables *phyrf_regulatory_Tables(void) { return &T(); }

void phyrf_regulatory_Programmed(uint32_t *country, uint32_t *pair)
{
    uint32_t c = 0, p = 0;
    programmed(&c, &p);
    if (country)
        *country = c;
    if (pair)
        *pair = p;
}

// Code 0, code 4 and unknown codes give 20 MHz, the narrowest width.
uint32_t phyrf_regulatory_BwCodeToMhz(uint32_t code)
{
    switch (code) {
    case 1: return 40;
    case 2: return 80;
    case 3: return 160;
    case 5: return 320;
    default: return 20;
    }
}

// Kind 0 searches the countries, any other kind the pairs. An id of 0 ends the table, so rows
// after it are not seen and code 0 is never found.
uint32_t phyrf_regulatory_FindCode(uint32_t code, uint32_t kind)
{
    const phyrf_reg_tables &t = T();
    const uint8_t *base = kind == 0 ? t.countries : t.pairs;
    const uint32_t n = kind == 0 ? t.n_countries : t.n_pairs, size = kind == 0 ? REGDB_COUNTRY_BYTES : REGDB_PAIR_BYTES;
    for (uint32_t i = 0; base != nullptr && i < n; i++) {
        const int16_t id = (int16_t)rd16(base + i * size);
        if (id == 0)
            return 0;
        if ((uint32_t)(uint16_t)id == code)
            return 1;
    }
    return 0;
}

uint32_t phyrf_regulatory_IsCountryIdKnown(uint32_t id) { return phyrf_regulatory_FindCode(id, 0); }
uint32_t phyrf_regulatory_IsRegDmnPairKnown(uint32_t id) { return phyrf_regulatory_FindCode(id, 1); }

// A hit also records the index in g_cur_super_idx, which Set6GDomainCtl uses later. A miss leaves
// the earlier index in place.
uint32_t phyrf_regulatory_FindSuperdomain(uint32_t id, uint16_t *index)
{
    const phyrf_reg_tables &t = T();
    for (uint32_t i = 1; i <= REG_SUPER_LAST && i < t.n_supers; i++) {
        const uint8_t sid = t.supers[i * REGDB_SUPER_BYTES];
        if (sid == 0)
            return 0;
        if (sid == id) {
            if (index != nullptr)
                *index = (uint16_t)i;
            g_cur_super_idx = (uint8_t)i;
            return 1;
        }
    }
    return 0;
}

// The code is zeroed before the search, so an index with no entry gives 0 rather than a stale
// value.
void phyrf_regulatory_Map6GDomainCode(int32_t index, uint8_t *code)
{
    if (code == nullptr)
        return;
    *code = 0;
    const phyrf_reg_tables &t = T();
    for (uint32_t i = 0; i < REG_MAP_MAX && i < t.n_map6g; i++) {
        const uint8_t *m = t.map6g + i * REGDB_MAP_BYTES;
        if ((int16_t)rd16(m) == index) {
            *code = m[2];
            return;
        }
    }
}

// Looks up by cc_type: 0 by country letters, 1 by country id, 2 by domain code. The outputs double
// as inputs: alpha2, country_id or domain_code holds the key on entry and is overwritten with what
// was found. sd and bw6 receive the superdomain and the 6 GHz bandwidth, and keep their values
// when nothing sets them.
uint32_t phyrf_regulatory_GetRegInfo(phyrf_phy_ctx *phy, reg_info_request *req, uint16_t *sd, uint16_t *bw6)
{
    (void)phy;
    if (req == nullptr || req->out == nullptr)
        return REGDB_OK;
    reg_info_outputs *o = req->out;
    const phyrf_reg_tables &t = T();
    phyrf_reg_info = phyrf_reg_info_rec{};
    uint32_t p_country = 0, p_pair = 0;
    programmed(&p_country, &p_pair);
    // The programmed code restricts a request only when get_type is 1; zero in both means no
    // restriction in the checks below.
    if (req->get_type != 1)
        p_country = p_pair = 0;
    uint32_t result = REGDB_OK;
    switch (req->cc_type) {
    case 0: {
        const uint8_t a = o->alpha2 != nullptr ? o->alpha2[0] : 0, b = o->alpha2 != nullptr ? o->alpha2[1] : 0;
        for (uint32_t i = 0; i < t.n_countries; i++) {
            const uint8_t *c = t.countries + i * REGDB_COUNTRY_BYTES;
            // The row with empty letters is the end of the table and selects the world pair. Null
            // alpha2 reads as two zero letters, so it ends here too. This test must come before
            // the comparison, or zero letters would match the end row as a country.
            if (c[8] == 0 && c[9] == 0) {
                world_outputs(o, REG_WORLD_PAIR, sd, bw6);
                WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-6G Super Dmn %d Max BW %d\n", 7u, 160u);
                (void)fill_pair(REG_WORLD_PAIR, o);
                result = REGDB_WORLD;
                break;
            }
            if (c[8] != a || c[9] != b)
                continue;
            const uint32_t id = (uint16_t)rd16(c), pair = rd16(c + 2);
            if ((p_country != 0 && p_country != id) || (p_pair != 0 && p_pair != pair)) {
                result = REGDB_MISMATCH;
                break;
            }
            country_outputs(c, o, sd, bw6, true);
            if (o->domain_code)
                *o->domain_code = pair;
            WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-Valid country ID %d Correspondig RegDmn %d\n", id, pair);
            result = fill_pair(pair, o);
            break;
        }
        break;
    }
    case 1: {
        const uint32_t want = o->country_id != nullptr ? *o->country_id : 0;
        // A programmed country can be compared before the search, since the key is itself a
        // country id. A programmed pair has to wait until the row is found.
        if (p_country != 0 && p_country != want) {
            result = REGDB_MISMATCH;
            break;
        }
        for (uint32_t i = 0; i < t.n_countries; i++) {
            const uint8_t *c = t.countries + i * REGDB_COUNTRY_BYTES;
            const int16_t id = (int16_t)rd16(c);
            if (id == 0) {
                result = REGDB_WORLD;
                break;
            }
            if ((uint32_t)(uint16_t)id != want)
                continue;
            const uint32_t pair = rd16(c + 2);
            if (p_pair != 0 && p_pair != pair) {
                result = REGDB_MISMATCH;
                break;
            }
            country_outputs(c, o, sd, bw6, true);
            if (o->domain_code)
                *o->domain_code = pair;
            result = fill_pair(pair, o);
            break;
        }
        break;
    }
    case 2: {
        // The upper half is an optional superdomain and the lower half the pair: 0x00010016 is
        // pair 22 in superdomain 1.
        const uint32_t code = o->domain_code != nullptr ? *o->domain_code : 0;
        const uint32_t pair = code & 0xFFFFu, super = code >> 16;
        if (pair == 0)
            return REGDB_OK;
        if (p_pair != 0 && p_pair != pair)
            return REGDB_MISMATCH;
        WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-No Reg_Dmn diff with BDF %d\n", pair);
        result = fill_pair(pair, o);
        const uint8_t *match = nullptr;
        // Several countries can share a pair, so the first row that fits is used. A nonzero
        // superdomain must match byte 4 as well.
        for (uint32_t i = 0; i < t.n_countries && match == nullptr; i++) {
            const uint8_t *c = t.countries + i * REGDB_COUNTRY_BYTES;
            if (rd16(c) == 0)
                break;
            if (rd16(c + 2) == pair && (super == 0 || c[4] == super))
                match = c;
        }
        if (match != nullptr) {
            country_outputs(match, o, sd, bw6, super == 0);
        } else if (super != 0 && !(pair >= 106 && pair <= 108)) {
            // With no matching country, the superdomain must at least exist. The rules are already
            // filled by now, so on this mismatch phyrf_reg_info holds the pair's rules though the
            // request fails.
            uint16_t idx = 0;
            if (!phyrf_regulatory_FindSuperdomain(super, &idx)) {
                WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-Invlid Combo\n");
                return REGDB_MISMATCH;
            }
            world_outputs(o, pair, sd, bw6);
        } else {
            world_outputs(o, pair, sd, bw6);
        }
        // world_outputs has reduced the code to the bare pair. The full code is put back because
        // GetRegInfoExt takes the superdomain from its upper half.
        if (o->domain_code)
            *o->domain_code = code;
        break;
    }
    default: return REGDB_OK;
    }
    WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "RegDB-Status %d\n", result);
    // Remembers what was reported, world and mismatch results included; the early returns above
    // skip this. The value is the full code for cc_type 2, not just the pair.
    if (o->domain_code)
        phyrf_reg_info.pair_id = *o->domain_code;
    if (o->country_id)
        phyrf_reg_info.country_id = *o->country_id;
    if (o->alpha2)
        phyrf_reg_info.alpha2[0] = o->alpha2[0], phyrf_reg_info.alpha2[1] = o->alpha2[1];
    if (o->max_bw_2g)
        phyrf_reg_info.max_bw_2g = *o->max_bw_2g;
    if (o->max_bw_5g)
        phyrf_reg_info.max_bw_5g = *o->max_bw_5g;
    // Only a successful lookup moves the current pair.
    if (result == REGDB_OK && o->domain_code)
        g_cur_pair = *o->domain_code;
    return result;
}

// For callers that don't need the superdomain and 6 GHz bandwidth, which are discarded.
uint32_t phyrf_regulatory_GetRegInfoSimple(phyrf_phy_ctx *phy, reg_info_request *req)
{
    uint16_t sd = 0, bw6 = 0;
    return phyrf_regulatory_GetRegInfo(phy, req, &sd, &bw6);
}

namespace {

/* Emits the rules of 6 GHz domain dom for (client, mode). */
void emit_6g(uint32_t dom_idx, uint32_t client, uint32_t mode)
{
    const phyrf_reg_tables &t = T();
    const uint8_t *d = rec(t.domains_6g, t.n_domains_6g, dom_idx, REGDB_DOMAIN_6G_BYTES);
    // Cleared before the domain is checked, so an invalid index leaves an empty list instead of
    // the previous region's rules.
    g_6g_count[client][mode] = 0;
    if (d == nullptr)
        return;
    const uint32_t n = d[3] < REGDB_6G_SLOTS ? d[3] : REGDB_6G_SLOTS;
    uint16_t kept = 0;
    for (uint32_t k = 0; k < n; k++) {
        const uint8_t *r = rec(t.rules_6g, t.n_rules_6g, d[6 + k], REGDB_RULE_6G_BYTES);
        if (r == nullptr)
            continue;
        // The first ten bytes follow ext_rule_of's layout. Byte 12 is the PSD flag and byte 14 the
        // PSD limit, which Get6GRulePower reads back from the cache.
        uint8_t e[16] = {};
        wr16(e, rd16(r)), wr16(e + 2, rd16(r + 2)), wr16(e + 4, rd16(r + 4));
        e[6] = r[9];
        e[7] = d[2];
        wr16(e + 8, rd16(r + 6));
        e[12] = r[8] != 0 ? 1 : 0;
        e[14] = r[10];
        // The cache copy below is made even when the caller's buffer is absent or full, so power
        // queries don't depend on that buffer.
        ext_put(e);
        memcpy(g_6g_rules[client][mode][kept], e, 16);
        kept++;
    }
    g_6g_count[client][mode] = kept;
    // The last valid domain emitted decides the current CTL; Set6GDomainCtl can then choose
    // another by mode.
    g_cur_6g_ctl = d[0];
    phyrf_reg_info.ctl_6g = d[0];
}

}  // namespace

// Runs GetRegInfo with the extended output switched on, then adds the superdomain's 6 GHz domains.
// All rules go to one buffer: 2.4 GHz, 5 GHz, then 6 GHz. The state set here has to be in place
// before GetRegInfo, whose fill_band calls write through it.
uint32_t phyrf_regulatory_GetRegInfoExt(phyrf_phy_ctx *phy, reg_info_request *req)
{
    if (req == nullptr || req->out == nullptr)
        return REGDB_OK;
    reg_info_outputs *o = req->out;
    g_ext_flag = 1;
    g_ext_ptr = o->ext_rules;
    g_ext_end = o->ext_rules != nullptr ? o->ext_rules + 16u * o->max_rules : nullptr;
    g_ext_overflow = 0;
    // Certain bare pairs stand for a pair plus superdomain and are rewritten before the lookup:
    // 232 becomes 0x00010016. A code that already carries a superdomain is left alone.
    if (req->cc_type == 2 && o->domain_code != nullptr) {
        static constexpr uint16_t rewrite[][3] = {
            {232, 1, 22}, {234, 1, 22}, {244, 4, 72}, {243, 7, 237}, {242, 3, 55}, {241, 2, 0}};
        for (const auto &rw : rewrite)
            if ((*o->domain_code & 0xFFFFu) == rw[0] && (*o->domain_code >> 16) == 0)
                *o->domain_code = rw[2] | ((uint32_t)rw[1] << 16);
    }
    uint16_t sd = 0, bw6 = 0;
    uint32_t R = phyrf_regulatory_GetRegInfo(phy, req, &sd, &bw6);
    // A domain-code request names its superdomain in the upper half; the other requests take it
    // from the country row or world defaults. Zero means no 6 GHz part, and the 6 GHz outputs are
    // then not written.
    const uint32_t S = req->cc_type == 2 && o->domain_code != nullptr ? (*o->domain_code >> 16) : sd;
    uint32_t overall = R;
    uint16_t idx = 0;
    if (S != 0) {
        if (!phyrf_regulatory_FindSuperdomain(S, &idx)) {
            overall = R;
        } else {
            const uint8_t *s = T().supers + idx * REGDB_SUPER_BYTES;
            o->superdomain = s[0];
            /* [client][mode]: mode 0 LPI, 1 SP, 2 VLP. */
            const uint8_t dom[3][3] = {{s[2], s[1], s[3]}, {s[6], s[4], s[8]}, {s[7], s[5], s[9]}};
            // For superdomain 1 of the built-in tables, dom is {1, 2, 0}, {4, 3, 0}, {1, 3, 0}.
            // Domain 1 has two rules, so client 0 in LPI mode reports a count of 2.
            for (uint32_t c = 0; c < 3; c++)
                for (uint32_t m = 0; m < 3; m++) {
                    const uint8_t *d = rec(T().domains_6g, T().n_domains_6g, dom[c][m], REGDB_DOMAIN_6G_BYTES);
                    o->min_bw_6g[c][m] = d != nullptr ? d[1] : 0;
                    o->n_6g[c][m] = d != nullptr ? (uint8_t)(d[3] < REGDB_6G_SLOTS ? d[3] : REGDB_6G_SLOTS) : 0;
                    o->max_bw_6g[c][m] = d != nullptr ? rd16(d + 4) : 0;
                    phyrf_regulatory_Map6GDomainCode(dom[c][m], &o->code_6g[c][m]);
                }
            static constexpr uint8_t order[9][2] = {
                {0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}};
            // This order fixes how the 6 GHz rules lie in the caller's buffer: client 0 in all
            // modes, then clients 1 and 2 alternating within each mode.
            for (const auto &cm : order)
                emit_6g(dom[cm[0]][cm[1]], cm[0], cm[1]);
            // Byte 10 is split: the low nibble is the 6 GHz CCA region and bits 4-6 go to g_cbp.
            g_cca[2] = s[10] & 0xFu;
            g_cbp = (s[10] >> 4) & 0x7u;
        }
    }
    // Switched off so that a later plain GetRegInfo emits no extended rules.
    g_ext_flag = 0;
    // Overflow takes precedence over the lookup's own result, since the caller's list is then
    // incomplete.
    if (g_ext_overflow != 0)
        overall = REGDB_TOO_MANY_RULES;
    // The buffer belongs to the caller and must not be reached after this call.
    g_ext_ptr = g_ext_end = nullptr;
    WLAN_LOG(REG_LOG_MODULE,
             REG_LOG_INFO,
             "RegDB - Ext Event Status - 2G5G %d 6G %d Overall %d\n",
             R,
             overall == R ? 0u : overall,
             overall);
    return overall;
}

uint32_t phyrf_regulatory_IsRadarChan(uint32_t centre, uint32_t is_2g)
{
    // Tests the lower edge of a 20 MHz channel: centre 5260 gives 5250. That edge lies in both
    // 5170-5250 and 5250-5330, because the ends are inclusive; the first has no radar flag, so the
    // loop goes on to the second and returns 1.
    const uint32_t x = centre - 10;
    const uint32_t n = is_2g ? phyrf_reg_info.n_2g : phyrf_reg_info.n_5g;
    for (uint32_t i = 0; i < n && i < REGDB_KEPT_RULES; i++) {
        const phyrf_reg_rule_kept &r = is_2g ? phyrf_reg_info.rules_2g[i] : phyrf_reg_info.rules_5g[i];
        const uint32_t lo = r.w[0] & 0xFFFFu, hi = r.w[0] >> 16, bw = r.w[1] & 0xFFFFu, f = r.w[2];
        if (x < lo || x > hi)
            continue;
        if (!is_2g && (f & 8u))
            return 1;
        // In 2.4 GHz either flag bit 1 or bit 3 counts, and only for rules of at most 40 MHz.
        if (is_2g && bw <= 40 && (f & 0xAu))
            return 1;
    }
    return 0;
}

// Uses the rules cached by the last GetRegInfoExt. The first rule strictly containing the centre
// frequency wins. Without a match no output is written, so callers preset a value they can
// recognise.
void phyrf_regulatory_Get6GRulePower(const wal_channel *chan, uint32_t mode, uint32_t client, uint8_t *eirp,
                                     int8_t *psd, uint8_t *psd_flag)
{
    if (chan == nullptr || mode > 2 || client > 2)
        return;
    const uint32_t f = chan->band_center_freq1;
    for (uint32_t i = 0; i < g_6g_count[client][mode] && i < REGDB_6G_SLOTS; i++) {
        const uint8_t *r = g_6g_rules[client][mode][i];
        if (!(rd16(r) < f && f < rd16(r + 2)))
            continue;
        const uint8_t flag = r[12] & 1u;
        if (psd_flag)
            *psd_flag = flag;
        // Without the PSD flag the limit is reported as 0, so psd_flag must be checked before the
        // value is used.
        if (psd)
            *psd = flag ? (int8_t)r[14] : 0;
        if (eirp)
            *eirp = r[6];
        return;
    }
}

// Reads one cached rule by position; a return of 0 marks the end of the list, so a caller can
// count i up until then.
uint32_t phyrf_regulatory_Get6GRule(uint32_t client, uint32_t mode, uint32_t i, phyrf_6g_rule *out)
{
    if (client > 2 || mode > 2 || i >= REGDB_6G_SLOTS || i >= g_6g_count[client][mode] || out == nullptr)
        return 0;
    const uint8_t *r = g_6g_rules[client][mode][i];
    *out = phyrf_6g_rule{rd16(r), rd16(r + 2), (uint8_t)(r[12] & 1u), (int8_t)r[14], r[6]};
    return 1;
}

// The width class uses the same codes as BwCodeToMhz, so each result is that width divided by 20:
// class 2 is 80 MHz, or 4 subchannels.
uint32_t phyrf_GetNum20MhzSubchans(uint32_t phy_mode)
{
    switch (phyrf_reset_GetWidthClass(phy_mode)) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 5: return 16;
    default: return 1;
    }
}

// The lowest subchannel limit governs the whole channel. The result is in quarter dB: a PSD limit
// of 5 gives (5 + 13) * 4 = 72, an EIRP of 30 gives 120.
int16_t Compute6GRegpwr(const int16_t *list, uint32_t n, uint32_t psd, uint32_t eirp, const wal_channel *chan)
{
    (void)eirp;
    (void)chan;
    if (list == nullptr || n == 0)
        return REGDB_POWER_NONE;
    int32_t lo = list[0];
    for (uint32_t i = 1; i < n; i++)
        lo = list[i] < lo ? list[i] : lo;
    /* A PSD limit over 20 MHz adds 13 dB (10 log10 20). */
    const int32_t dbm = psd != 0 ? lo + 13 : lo;
    return (int16_t)(dbm * 4);
}

int16_t phyrf_regulatory_Get6GRegPower(const wal_channel *chan, uint32_t mode)
{
    if (chan == nullptr)
        return REGDB_POWER_NONE;
    // 127 marks "not set". Get6GRulePower leaves both values alone when no rule fits, and the test
    // below turns that into REGDB_POWER_NONE; a rule that itself holds 127 is treated the same
    // way.
    uint8_t eirp = 127, flag = 0;
    int8_t psd = 127;
    phyrf_regulatory_Get6GRulePower(chan, mode, 0, &eirp, &psd, &flag);
    if (eirp == 127 || psd == 127)
        return REGDB_POWER_NONE;
    int16_t list[16] = {};
    /* One entry per 20 MHz subchannel, at most the list's sixteen. */
    const uint32_t subchans = phyrf_GetNum20MhzSubchans(chan->phy_mode);
    const uint32_t n = subchans < 16 ? subchans : 16;
    // All entries are equal because one rule covers the channel, so the minimum is that rule's
    // limit. With built-in superdomain 1 loaded, 6000 MHz in mode 0 finds PSD 5 and yields 72.
    for (uint32_t i = 0; i < n; i++)
        list[i] = flag ? psd : (int16_t)eirp;
    return Compute6GRegpwr(list, n, flag, eirp, chan);
}

// n may be less than 3 to get only the first bands. A null buffer or a larger n writes nothing, so
// the caller's bytes stay as they were.
void phyrf_regulatory_GetCcaRegions(uint8_t *out, uint32_t n)
{
    if (out == nullptr || n > 3) {
        WLAN_LOG(REG_LOG_MODULE, REG_LOG_INFO, "REGDB:: size/Null check failed for input size=%d", n);
        return;
    }
    memcpy(out, g_cca, n);
    WLAN_LOG(REG_LOG_MODULE,
             REG_LOG_INFO,
             "REGDB:: CCARegion 2G=%d, CCARegion 5G=%d CCARegion 6G=%d",
             g_cca[0],
             g_cca[1],
             g_cca[2]);
}

// off gives the superdomain byte for client 0 in LPI, SP and VLP mode, matching the first row of
// dom in GetRegInfoExt. The superdomain is the last one FindSuperdomain found. In built-in
// superdomain 1, mode 0 picks domain 1 and CTL 0x30. An invalid mode or index keeps the current
// CTL.
void phyrf_regulatory_Set6GDomainCtl(uint32_t mode)
{
    static constexpr uint8_t off[3] = {2, 1, 3};
    if (mode > 2)
        return;
    const phyrf_reg_tables &t = T();
    const uint8_t *s = rec(t.supers, t.n_supers, g_cur_super_idx, REGDB_SUPER_BYTES);
    if (s == nullptr)
        return;
    const uint8_t *d = rec(t.domains_6g, t.n_domains_6g, s[off[mode]], REGDB_DOMAIN_6G_BYTES);
    if (d != nullptr)
        g_cur_6g_ctl = d[0];
}

// The value last set by emit_6g or Set6GDomainCtl; 0 after an Install until one of them runs.
uint8_t phyrf_regulatory_cur_6g_ctl(void) { return g_cur_6g_ctl; }
