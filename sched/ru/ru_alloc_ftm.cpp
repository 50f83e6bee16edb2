/*
 * RU allocation for the factory test's OFDMA transmissions.  With
 * feature bit 12 the single-pass path hands its request here: the RUs
 * are not sized or placed but read from the tone plan of the phy's
 * factory-test transmit configuration (its RU allocation subfield per
 * 20 MHz channel) and given, in plan order, to the candidates in list
 * order, with the clients' MCS, streams and coding.
 *
 * The plan comes from the host's factory-test command: a subfield value
 * the layout table lacks, a client count that differs from the
 * candidates, or fewer decoded RUs than clients refuse the request with
 * status 3 and every candidate dropped.  Both generations read the
 * subfield vocabulary the allocator's own downlink signalling writes.
 *
 * "WLAN_SCHED0"; the configuration record is written by the factory
 * test's transmit command on its own thread before it sets feature bit
 * 12.
 */
#include "phy/wal_rate.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ru_alloc.h"

#include <cstring>

namespace {

constexpr uint32_t k_log_module = 8u;
constexpr uint32_t k_log_info = 3u;

ru_ftm_tx_cfg g_cfg[RU_FTM_PHYS];
ru_ftm_plan g_plan[RU_FTM_PHYS];

/* One 20 MHz channel's RUs: {first unit within the channel, size,
 * users} in frequency order. */
struct chan_ru {
    uint8_t unit, size, users;
};
struct chan_layout {
    chan_ru ru[9];
    uint32_t n;
    uint32_t big_size; /* 0xFF none; else the size of the RU spanning the channel */
    uint32_t big_users;
};

void add(chan_layout &l, uint32_t unit, uint32_t size, uint32_t users)
{
    l.ru[l.n++] = chan_ru{(uint8_t)unit, (uint8_t)size, (uint8_t)users};
}

/* The 26/52 layout of units a..a+3 (bit set: a 52-tone RU). */
void quarter(chan_layout &l, uint32_t a, uint32_t pair_lo, uint32_t pair_hi)
{
    if (pair_lo)
        add(l, a, 1, 1);
    else
        add(l, a, 0, 1), add(l, a + 1, 0, 1);
    if (pair_hi)
        add(l, a + 2, 1, 1);
    else
        add(l, a + 2, 0, 1), add(l, a + 3, 0, 1);
}

/* The layout of subfield value v; false for a value without one. */
bool decode(uint32_t v, chan_layout &l)
{
    l = chan_layout{};
    l.big_size = 0xFF;
    if (v < 16) {
        quarter(l, 0, v & 8u, v & 4u);
        add(l, 4, 0, 1);
        quarter(l, 5, v & 2u, v & 1u);
    } else if (v < 24) {
        quarter(l, 0, 1, 1);
        add(l, 5, 3, (v & 7u) + 1);
    } else if (v < 32) {
        add(l, 0, 3, (v & 7u) + 1);
        quarter(l, 5, 1, 1);
    } else if (v < 64) {
        const uint32_t x = (v - 32) >> 3;
        quarter(l, 0, x & 2u, x & 1u);
        add(l, 4, 0, 1);
        add(l, 5, 3, (v & 7u) + 1);
    } else if (v < 96) {
        const uint32_t x = (v - 64) >> 3;
        add(l, 0, 3, (v & 7u) + 1);
        add(l, 4, 0, 1);
        quarter(l, 5, x & 2u, x & 1u);
    } else if (v < 112) {
        add(l, 0, 3, ((v >> 2) & 3u) + 1);
        add(l, 5, 3, (v & 3u) + 1);
    } else if (v == 112) {
        quarter(l, 0, 1, 1);
        quarter(l, 5, 1, 1);
    } else if (v >= 113 && v <= 115) {
        l.big_size = v == 113 ? 5u : v == 114 ? 6u : 8u;
    } else if (v >= 128 && v < 192) {
        add(l, 0, 3, ((v >> 3) & 7u) + 1);
        add(l, 4, 0, 1);
        add(l, 5, 3, (v & 7u) + 1);
    } else if (v >= 192 && v < 216) {
        l.big_size = v < 200 ? 5u : v < 208 ? 6u : 8u;
        l.big_users = (v & 7u) + 1;
    } else {
        return false;
    }
    return true;
}

/* First unit of 20 MHz channel c. */
uint32_t chan_first(uint32_t c) { return 37 * (c / 4) + 9 * (c % 4) + (c % 4 >= 2 ? 1u : 0u); }

void drop_all(ru_cand_list *cands, ru_cand_list *dropped) { ru_alloc_list_append(cands, dropped); }

void sig_write(ru_sig *sig, uint32_t bw, const ru_ftm_tx_cfg *cfg, const ru_ftm_plan *plan, ru_result *res,
               uint32_t pat, uint32_t eht)
{
    *sig = ru_sig{};
    sig->eht = (uint8_t)eht;
    const uint32_t n_chan = bw < RU_BWS ? 1u << bw : 1u;
    sig->n_sub = (uint8_t)(n_chan < RU_FTM_CHANS ? n_chan : RU_FTM_CHANS);
    for (uint32_t c = 0; c < sig->n_sub; c++)
        sig->subfield[c] = eht ? cfg->eht_sub[c] : cfg->he_sub[c];
    sig->users_cc[0] = plan->users_cc[0];
    sig->users_cc[1] = plan->users_cc[1];
    if (!eht && (bw == 2 || bw == 3))
        sig->centre26 = (uint8_t)((cfg->he_centre26_lo ? 1u : 0u) | (cfg->he_centre26_hi ? 2u : 0u));
    sig->sig_mcs = plan->sig_mcs;
    if (pat < RU_PATS)
        res->pat_mask |= (uint16_t)(1u << pat);
}

}  // namespace

ru_ftm_tx_cfg *ru_alloc_ftm_tx_cfg(uint32_t phy) { return phy < RU_FTM_PHYS ? &g_cfg[phy] : nullptr; }

void ru_alloc_list_append(ru_cand_list *from, ru_cand_list *to)
{
    if (from->first == nullptr)
        return;
    *to->last_next = from->first;
    to->last_next = from->last_next;
    to->count += from->count;
    ru_cand_list_init(from);
}

void ru_alloc_ftm_plan_init(const ru_ftm_tx_cfg *cfg, ru_ftm_plan *plan, uint32_t gen)
{
    *plan = ru_ftm_plan{};
    const uint32_t bw = (uint32_t)cfg->bw - 1u;
    if (bw == 31u || cfg->bw == 0)
        return;
    if (bw >= RU_BWS || (gen == RU_GEN_HE && bw == 4)) {
        plan->error = 1;
        return;
    }
    const uint32_t clients = gen == RU_GEN_EHT ? cfg->eht_clients : cfg->he_clients;
    /* Bit n of a size: the spanning RU of index n is taken; per content
     * channel: its users are counted there (once, whichever of the
     * channel's subfields name it). */
    uint32_t taken[RU_SIZES] = {}, counted[2][RU_SIZES] = {};
    for (uint32_t c = 0; c < (1u << bw) && c < RU_FTM_CHANS; c++) {
        const uint32_t v = gen == RU_GEN_EHT ? cfg->eht_sub[c] : cfg->he_sub[c];
        chan_layout l;
        if (!decode(v, l)) {
            WLAN_LOG(k_log_module, k_log_info, "FTM_DBG : tone plan value %d of channel %d has no layout", v, c);
            plan->error = 1;
            return;
        }
        const uint32_t cc = c % 2;
        if (l.big_size != 0xFF) {
            const uint32_t span = ru_alloc_size_units(l.big_size) >= 37 ? 4u : l.big_size == 6 ? 2u : 1u;
            const uint32_t idx = c / span, bit = 1u << idx;
            if (ru_alloc_ru_count(bw, l.big_size, gen) <= idx) {
                plan->error = 1;
                return;
            }
            if (l.big_users == 0 || (counted[cc][l.big_size] & bit))
                continue;
            counted[cc][l.big_size] |= bit;
            const uint32_t pos = plan->users_cc[cc];
            plan->users_cc[cc] = (uint8_t)(pos + l.big_users);
            if (taken[l.big_size] & bit)
                continue;
            taken[l.big_size] |= bit;
            if (plan->n_ru < RU_FTM_CLIENTS) {
                ru_ftm_plan_user &u = plan->user[plan->n_ru++];
                u.ru_size = (uint8_t)l.big_size;
                u.ru_index = (uint8_t)idx;
                u.cc = (uint8_t)cc;
                u.cc_pos = (uint8_t)pos;
            }
            continue;
        }
        for (uint32_t k = 0; k < l.n; k++) {
            const chan_ru &r = l.ru[k];
            const int32_t idx = ru_alloc_unit_to_ru_index(chan_first(c) + r.unit, r.size, gen);
            if (idx < 0 || (uint32_t)idx >= ru_alloc_ru_count(bw, r.size, gen)) {
                plan->error = 1;
                return;
            }
            if (plan->n_ru < RU_FTM_CLIENTS) {
                ru_ftm_plan_user &u = plan->user[plan->n_ru++];
                u.ru_size = r.size;
                u.ru_index = (uint8_t)idx;
                u.cc = (uint8_t)cc;
                u.cc_pos = plan->users_cc[cc];
            }
            plan->users_cc[cc] = (uint8_t)(plan->users_cc[cc] + r.users);
        }
    }
    if (gen == RU_GEN_HE && (bw == 2 || bw == 3)) {
        plan->users_cc[0] = (uint8_t)(plan->users_cc[0] + (cfg->he_centre26_lo ? 1u : 0u));
        plan->users_cc[1] = (uint8_t)(plan->users_cc[1] + (cfg->he_centre26_hi ? 1u : 0u));
    }
    for (uint32_t i = 0; i < plan->n_ru && i < clients && i < RU_FTM_CLIENTS; i++) {
        plan->user[i].mcs = cfg->client[i].mcs;
        plan->user[i].nss = cfg->client[i].nss;
        plan->user[i].ldpc = cfg->client[i].ldpc;
    }
    plan->sig_mcs = g_ru_alloc_cfg.sig_mcs_idx != 255 ? g_ru_alloc_cfg.sig_mcs_idx : 3u;
}

void ru_alloc_ftm_plan_he(ru_sig *sig, uint32_t bw, const ru_ftm_tx_cfg *cfg, const ru_ftm_plan *plan, ru_result *res,
                          uint32_t pat)
{
    sig_write(sig, bw, cfg, plan, res, pat, 0);
}

void ru_alloc_ftm_plan_eht(ru_sig *sig, uint32_t bw, const ru_ftm_tx_cfg *cfg, const ru_ftm_plan *plan, ru_result *res,
                           uint32_t pat)
{
    sig_write(sig, bw, cfg, plan, res, pat, 1);
}

uint32_t ru_alloc_ftm(uint32_t pdev_id, const ru_input *in, ru_cand_list *cands, ru_cand_list *dropped, ru_result *res)
{
    const uint32_t phy = pdev_id < RU_FTM_PHYS ? pdev_id : 0u;
    const ru_ftm_tx_cfg *cfg = &g_cfg[phy];
    ru_ftm_plan *plan = &g_plan[phy];
    *plan = ru_ftm_plan{};
    const uint32_t gen = cfg->mode == RU_FTM_MODE_EHT ? RU_GEN_EHT : RU_GEN_HE;
    const uint32_t bw = (uint32_t)cfg->bw - 1u;
    const int32_t p = cfg->bw != 0 ? ru_alloc_pattern_find(&in->pats, bw) : -1;
    if (p < 0) {
        drop_all(cands, dropped);
        if (gen == RU_GEN_EHT)
            WLAN_LOG(k_log_module, k_log_info, "FTM_DBG : there is a issue with pattern index");
        else
            WLAN_LOG(k_log_module, k_log_info, "FTM_DBG : there is a issue with pattern inde");
        return RU_ALLOC_FACTORY_FAIL;
    }
    ru_alloc_ftm_plan_init(cfg, plan, gen);
    const uint32_t clients = gen == RU_GEN_EHT ? cfg->eht_clients : cfg->he_clients;
    WLAN_LOG(k_log_module, k_log_info, "FTM_DBG : num_mc_peers %d  list->num_entries %d", clients, cands->count);
    if (plan->error) {
        drop_all(cands, dropped);
        return RU_ALLOC_FACTORY_FAIL;
    }
    if (clients == 0 || clients != cands->count) {
        drop_all(cands, dropped);
        WLAN_LOG(k_log_module, k_log_info, "FTM_DBG : cannot do ftm allocation as no of peers differ");
        return RU_ALLOC_FACTORY_FAIL;
    }
    if (plan->n_ru < clients) {
        drop_all(cands, dropped);
        WLAN_LOG(k_log_module, k_log_info, "FTM_DBG : tone plan has %d RUs for %d clients", plan->n_ru, clients);
        return RU_ALLOC_FACTORY_FAIL;
    }
    if (gen == RU_GEN_EHT)
        ru_alloc_ftm_plan_eht(&res->sig[p], bw, cfg, plan, res, (uint32_t)p);
    else
        ru_alloc_ftm_plan_he(&res->sig[p], bw, cfg, plan, res, (uint32_t)p);
    const uint32_t bit = 1u << p;
    uint32_t k = 0;
    for (ru_candidate *c = cands->first; c != nullptr; c = c->next, k++) {
        const ru_ftm_plan_user &u = plan->user[k];
        ru_peer_rec *r = c->ru;
        ru_area *a = &r->area[0];
        a->pat_mask = (uint16_t)bit;
        a->ru_index[p] = u.ru_index;
        a->ru_size[p] = u.ru_size;
        a->cc_bits = (uint8_t)((a->cc_bits & ~bit) | (u.cc ? bit : 0u));
        a->cc_pos[p] = u.cc_pos;
        const uint32_t nss = u.nss >= 1 && u.nss <= 8 ? u.nss : 1u;
        const uint32_t code = (gen == RU_GEN_EHT ? 0x500u : 0x400u) | ((nss - 1u) << 5) | (u.mcs & 0x1Fu);
        a->resp_rix[p] = rt_code_to_index(code, bw);
        a->resp_flags[p] = (bw << WAL_RC_FLAG_BW_SHIFT) | (u.ldpc ? WAL_RC_FLAG_LDPC : 0u);
        a->state = 3;
        r->pat_mask |= (uint16_t)bit;
        r->pat_mask_mode[0] |= (uint16_t)bit;
        WLAN_LOG(k_log_module,
                 k_log_info,
                 "FTM_DBG sta id %d ru_size %d  -- ru_index %d content channel no %d contet channel index %d",
                 (uint32_t)r->aid,
                 (uint32_t)u.ru_size,
                 (uint32_t)u.ru_index,
                 (uint32_t)u.cc,
                 (uint32_t)u.cc_pos);
    }
    return RU_ALLOC_OK;
}
