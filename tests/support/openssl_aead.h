// OpenSSL as the independent oracle of the crypto engine's tests: AES-CCM
// and AES-GCM sealing, AES-CMAC, and an 802.11 CCMP/GCMP frame sealed from
// 802.11's own definition of the additional data and nonce (a QoS or
// non-QoS data frame of three addresses, or a management frame), so that a
// test compares the model with code that shares nothing with it.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace openssl_aead {

using bytes = std::vector<uint8_t>;

/* The ciphertext followed by the tag (m bytes): CCM with a nonce of
 * nonce.size() bytes, or GCM with a 12-byte nonce. */
inline bytes seal(bool gcm, const bytes &key, const bytes &nonce, const bytes &aad, const bytes &pt, size_t m)
{
    const EVP_CIPHER *c = gcm ? (key.size() == 32 ? EVP_aes_256_gcm() : EVP_aes_128_gcm())
                              : (key.size() == 32 ? EVP_aes_256_ccm() : EVP_aes_128_ccm());
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    bytes out(pt.size() + 16), tag(m);
    int n = 0, fin = 0;
    EVP_EncryptInit_ex(ctx, c, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, (int)nonce.size(), nullptr);
    if (!gcm)
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, (int)m, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data());
    if (!gcm)
        EVP_EncryptUpdate(ctx, nullptr, &n, nullptr, (int)pt.size());
    if (!aad.empty())
        EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), (int)aad.size());
    n = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, pt.data(), (int)pt.size());
    EVP_EncryptFinal_ex(ctx, out.data() + n, &fin);
    out.resize((size_t)(n + fin));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, (int)m, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

inline bytes cmac(const bytes &key, const bytes &msg)
{
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(mac);
    char name[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, name, 0),
                           OSSL_PARAM_construct_end()};
    bytes out(16);
    size_t n = 0;
    EVP_MAC_init(ctx, key.data(), key.size(), params);
    EVP_MAC_update(ctx, msg.data(), msg.size());
    EVP_MAC_final(ctx, out.data(), &n, out.size());
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

/* An 802.11 frame of three addresses (header: 24 bytes, 26 for QoS data)
 * followed by its 8-byte security header and plaintext, sealed: the body
 * enciphered and the MIC (8 bytes for CCMP-128, else 16) appended. */
inline bytes seal_frame(bool gcm, const bytes &key, const bytes &frame)
{
    const bool data = ((frame[0] >> 2) & 3) == 2, qos = data && (frame[0] & 0x80) != 0;
    const size_t hdr = qos ? 26 : 24;
    const uint8_t *sh = frame.data() + hdr;
    /* Additional data: FC (data subtype bits, Retry, PwrMgt, MoreData
     * masked, Protected set), A1-A3, SC fragment only, QC's TID. */
    bytes aad = {(uint8_t)(data ? frame[0] & 0x8F : frame[0]), (uint8_t)((frame[1] & 0xC7) | 0x40)};
    if (qos)
        aad[1] &= 0x7F;
    aad.insert(aad.end(), frame.begin() + 4, frame.begin() + 22);
    aad.push_back(frame[22] & 0x0F);
    aad.push_back(0);
    if (qos) {
        aad.push_back(frame[24] & 0x0F);
        aad.push_back(0);
    }
    const uint8_t pn_be[6] = {sh[7], sh[6], sh[5], sh[4], sh[1], sh[0]};
    bytes nonce;
    if (!gcm)
        nonce.push_back((uint8_t)((qos ? frame[24] & 0x0F : 0) | (data ? 0 : 0x10)));
    nonce.insert(nonce.end(), frame.begin() + 10, frame.begin() + 16);
    nonce.insert(nonce.end(), pn_be, pn_be + 6);
    const bytes pt(frame.begin() + (ptrdiff_t)hdr + 8, frame.end());
    const size_t m = !gcm && key.size() == 16 ? 8 : 16;
    bytes out(frame.begin(), frame.begin() + (ptrdiff_t)hdr + 8);
    const bytes ct = seal(gcm, key, nonce, aad, pt, m);
    out.insert(out.end(), ct.begin(), ct.end());
    return out;
}

}  // namespace openssl_aead
