/*
 * Frame-level services of the transmit path.  See wal_tx_frame_svc.h.
 */
#include "wal/wal_tx_frame_svc.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define TX_SVC_LOG_MODULE 7u
#define TX_SVC_LOG_DBG 4u

namespace {

constexpr uint8_t k_id_of_bit[8] = {
    TX_ACTRL_TRS, TX_ACTRL_HLA, TX_ACTRL_UPH, TX_ACTRL_BQR, TX_ACTRL_CAS, TX_ACTRL_EHT_OM, TX_ACTRL_OM, TX_ACTRL_BSR};
constexpr uint8_t k_len_of_id[8] = {30, 16, 30, 30, 12, 14, 12, 10};

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

uint32_t tx_send_ht_ctrl_build(tx_send_actrl *st, uint32_t frame_type, uint32_t ac, uint32_t *ht, uint32_t *pos_out)
{
    uint32_t flags = 0, off = 2;
    const uint32_t bsr_bit = 1u << 7;
    for (uint32_t i = 0; i < 8; i++) {
        if (!(st->pending & (1u << i)))
            continue;
        const uint32_t id = k_id_of_bit[i];
        if ((id == TX_ACTRL_OM || id == TX_ACTRL_EHT_OM) && frame_type == 12)
            continue;
        if (id == TX_ACTRL_UPH && !(frame_type == 16 || (frame_type == 12 && !(st->pending & bsr_bit))))
            continue;
        if (id == TX_ACTRL_TRS || id == TX_ACTRL_HLA || id == TX_ACTRL_BQR || id == TX_ACTRL_CAS) {
            /* Not built here: a pending bit of these is dropped. */
            st->pending &= ~(1u << i);
            cmnos_error_trace_record();
            continue;
        }
        if (k_len_of_id[id] > 32u - off)
            break;
        switch (id) {
        case TX_ACTRL_OM:
            *ht |= (TX_ACTRL_OM | ((uint32_t)st->om_ctrl & 0xFFFu) << 4) << off;
            flags += off * 2048u;
            WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "ht_ctrl after OM field %x", *ht);
            break;
        case TX_ACTRL_EHT_OM:
            *ht |= (TX_ACTRL_EHT_OM | ((uint32_t)st->eht_om & 7u) << 4) << off;
            WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "ht_ctrl after EHT OM field %x", *ht);
            break;
        case TX_ACTRL_UPH:
            *ht |= TX_ACTRL_UPH << off;
            *ht &= ~(3u << (off + 10));
            flags += 0x400u + off * 1024u;
            break;
        default: /* BSR */ flags += (ac + 1u) * 16384u; break;
        }
        off += k_len_of_id[id];
    }
    if (pos_out != nullptr)
        *pos_out = off;
    return flags;
}

void tx_send_ppdu_stats_tlv_fill(const tx_ppdu_stats_rec *rec, uint8_t tlv[28])
{
    const uint32_t p = rec->ppdu_word;
    uint32_t w1 = (p & 0xFu) | ((p >> 4) & 7u) << 6 | ((uint32_t)rec->user & 0x3Fu) << 9;
    if (rec->rate != nullptr) {
        const uint32_t r = *rec->rate;
        w1 |= (r & 0x3FFu) << 15 | ((r >> 10) & 1u) << 25 | ((r >> 11) & 1u) << 26 | ((r >> 12) & 1u) << 27;
    }
    put32(tlv + 4, w1);
    put32(tlv + 8, (uint32_t)rec->cnt[4] | (uint32_t)rec->cnt[5] << 16);
    put32(tlv + 12, (uint32_t)rec->cnt[2] | (uint32_t)rec->cnt[3] << 16);
    const uint32_t w4 = (get32(tlv + 16) & ~0x1FFFFFu) | ((p >> 7) & 0xFFFFu) | ((p >> 23) & 0x1Fu) << 16;
    put32(tlv + 16, w4);
    put32(tlv + 20, rec->field32);
    put32(tlv + 24, (uint32_t)rec->cnt[0] | (uint32_t)rec->cnt[1] << 16);
}
