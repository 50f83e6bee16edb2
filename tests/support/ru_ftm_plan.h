/*
 * Factory-test transmit configurations as the factory test's transmit
 * command leaves them for the RU allocator: a tone plan (one RU
 * allocation subfield per 20 MHz channel) and its clients, written to a
 * phy's record with feature bit 12 set; and the unit-test command's words.
 */
#pragma once

#include <initializer_list>
#include <vector>

#include "sched/ru_alloc.h"

namespace ru_ftm {

/* Writes phy's configuration: HE (or EHT) at bandwidth index bw, the
 * subfields in channel order, clients at MCS mcs on nss streams. */
inline ru_ftm_tx_cfg *write(uint32_t phy, bool eht, uint32_t bw, std::initializer_list<uint32_t> subs, uint32_t clients,
                            uint32_t mcs = 7, uint32_t nss = 1, uint32_t ldpc = 0)
{
    ru_ftm_tx_cfg *c = ru_alloc_ftm_tx_cfg(phy);
    *c = ru_ftm_tx_cfg{};
    c->mode = eht ? RU_FTM_MODE_EHT : 0;
    c->bw = (uint8_t)(bw + 1);
    uint32_t i = 0;
    for (uint32_t s : subs) {
        c->he_sub[i] = (uint8_t)s;
        c->eht_sub[i] = (uint16_t)s;
        i++;
    }
    (eht ? c->eht_clients : c->he_clients) = (uint8_t)clients;
    for (uint32_t k = 0; k < RU_FTM_CLIENTS; k++)
        c->client[k] = ru_ftm_client{(uint8_t)mcs, (uint8_t)nss, (uint8_t)ldpc, 0};
    g_ru_alloc_cfg.features |= 1u << 12;
    return c;
}

}  // namespace ru_ftm

/* The RU allocator's unit-test command on ctx: {id, values...}. */
inline void ru_ut(ru_alloc_ctx *ctx, std::vector<uint32_t> words, uint32_t max_bw)
{
    ru_alloc_ut_cmd(ctx, (uint32_t)words.size(), words.data(), max_bw);
}
