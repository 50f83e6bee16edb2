/*
 * Ranging (RTT): secure-LTF keys (see wlan_rtt_pasn.h).
 */
#include "wlan/rtt/wlan_rtt_pasn.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "platform/util/wlan_sha256.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/wlan_vdev.h"

#define RTT_LOG_MODULE 5u
#define RTT_LOG_INFO 3u
#define RTT_LOG_ERR 5u

namespace {

const char k_sec_ltf_label[] = "Secure LTF Expansion";
constexpr uint32_t k_label_len = sizeof(k_sec_ltf_label) - 1;
constexpr uint16_t k_out_bits = RTT_SEC_LTF_KEY_BUF * 8;

uint32_t mac_hi(const uint8_t *m) { return (uint32_t)m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]; }
uint32_t mac_lo(const uint8_t *m) { return (uint32_t)m[4] << 8 | m[5]; }

}  // namespace

uint32_t rtt_11az_sec_ltf_derive(const uint8_t *seed, uint32_t seed_len, uint64_t counter,
                                 uint8_t out[RTT_SEC_LTF_KEY_BUF])
{
    if (out == nullptr)
        return 0;
    memset(out, 0, RTT_SEC_LTF_KEY_BUF);
    if (seed == nullptr)
        seed_len = 0;
    uint8_t ctx[6];
    for (int i = 0; i < 6; i++)
        ctx[i] = (uint8_t)(counter >> (8 * (5 - i)));
    const uint8_t bits[2] = {(uint8_t)k_out_bits, (uint8_t)(k_out_bits >> 8)};
    uint8_t blk[SHA256_DIGEST_LEN];
    for (uint16_t i = 1, done = 0; done < RTT_SEC_LTF_KEY_BUF; i++) {
        const uint8_t iter[2] = {(uint8_t)i, (uint8_t)(i >> 8)};
        const uint8_t *addr[4] = {iter, reinterpret_cast<const uint8_t *>(k_sec_ltf_label), ctx, bits};
        const uint32_t len[4] = {2, k_label_len, 6, 2};
        const uint8_t empty = 0;
        if (wlan_hmac_sha256_vector(seed_len != 0 ? seed : &empty, seed_len, 4, addr, len, blk) != 0) {
            memset(out, 0, RTT_SEC_LTF_KEY_BUF);
            return 0;
        }
        const uint32_t take = RTT_SEC_LTF_KEY_BUF - done < SHA256_DIGEST_LEN ? RTT_SEC_LTF_KEY_BUF - done
                                                                             : SHA256_DIGEST_LEN;
        memcpy(out + done, blk, take);
        done = (uint16_t)(done + take);
    }
    memset(blk, 0, sizeof blk);
    return (uint32_t)out[0] | (uint32_t)out[1] << 8;
}

uint32_t wlan_rtt_11az_get_ista_rsta_tlf_keys(wlan_vdev *vdev, wlan_peer *peer, uint32_t ctr_lo, uint32_t ctr_hi16,
                                              uint8_t out[RTT_SEC_LTF_KEY_BUF])
{
    const wlan_keymgmt_keyseed *ks = nullptr;
    if (vdev != nullptr && peer != nullptr)
        ks = wlan_keymgmt_find_keyseed(vdev, peer->mac);
    uint32_t seed_len = ks != nullptr ? ks->seed_len : 0;
    if (seed_len > WLAN_KEYMGMT_SEED_LEN)
        seed_len = WLAN_KEYMGMT_SEED_LEN;
    if (seed_len == 0)
        WLAN_LOG(RTT_LOG_MODULE, RTT_LOG_ERR, "sec_ltf_key_seed_len is 0");
    const uint64_t counter = ((uint64_t)(ctr_hi16 & 0xFFFFu) << 32) | ctr_lo;
    const uint32_t sac = rtt_11az_sec_ltf_derive(ks != nullptr ? ks->seed : nullptr, seed_len, counter, out);
    WLAN_LOG(RTT_LOG_MODULE,
             RTT_LOG_INFO,
             "wlan_rtt_11az_get_ista_rsta_tlf_keys: peer:%08x%04x aid:%d counter:0x%x%08x sac:0x%x out_len:%d "
             "seed_len:%d",
             peer != nullptr ? mac_hi(peer->mac) : 0u,
             peer != nullptr ? mac_lo(peer->mac) : 0u,
             peer != nullptr ? peer->aid : 0u,
             ctr_hi16 & 0xFFFFu,
             ctr_lo,
             sac,
             RTT_SEC_LTF_KEY_BUF,
             seed_len);
    return sac;
}

int32_t wlan_rtt_11az_next_sec_ltf_counter(wlan_vdev *vdev, wlan_peer *peer, uint64_t *counter, uint16_t *sac,
                                           uint8_t out[RTT_SEC_LTF_KEY_BUF])
{
    if (counter == nullptr || sac == nullptr || out == nullptr)
        return -1;
    uint64_t c = *counter;
    for (uint32_t t = 0; t < RTT_SEC_LTF_NEXT_TRIES; t++) {
        c = (c + 1) & RTT_SEC_LTF_COUNTER_MASK;
        const uint32_t s = wlan_rtt_11az_get_ista_rsta_tlf_keys(vdev, peer, (uint32_t)c, (uint32_t)(c >> 32), out);
        if (s != 0) {
            *counter = c;
            *sac = (uint16_t)s;
            return 0;
        }
    }
    return -1;
}

void wlan_rtt_11az_build_sec_ltf_records(uint8_t rec1[RTT_SEC_LTF_REC_BYTES], const uint8_t ista[6],
                                         uint8_t rec2[RTT_SEC_LTF_REC_BYTES], const uint8_t rsta[6],
                                         const uint8_t counter_be[6], const uint8_t keys[RTT_SEC_LTF_KEY_BUF])
{
    uint8_t *recs[2] = {rec1, rec2};
    const uint8_t *addrs[2] = {ista, rsta};
    for (int r = 0; r < 2; r++) {
        uint8_t *rec = recs[r];
        if (rec == nullptr)
            continue;
        memset(rec, 0, RTT_SEC_LTF_REC_BYTES);
        if (keys != nullptr)
            memcpy(rec, keys + 2 + RTT_SEC_LTF_KEY_LEN * r, RTT_SEC_LTF_KEY_LEN);
        if (addrs[r] != nullptr)
            memcpy(rec + 16, addrs[r], 6);
        if (counter_be != nullptr)
            memcpy(rec + 22, counter_be, 6);
        for (int half = 0; half < 2; half++) {
            uint8_t *h = rec + 16 * half;
            for (int i = 0; i < 8; i++) {
                const uint8_t t = h[i];
                h[i] = h[15 - i];
                h[15 - i] = t;
            }
        }
    }
}
