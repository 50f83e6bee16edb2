/*
 * The block cipher and the authenticated modes of the MAC's crypto engine
 * in the hardware model: AES (128- and 256-bit keys, the forward cipher
 * only, which is all the modes below use), AES-CCM (RFC 3610, NIST SP
 * 800-38C), AES-GCM and GMAC (NIST SP 800-38D, 96-bit nonces) and
 * AES-CMAC (RFC 4493).
 *
 * A real MAC does this in its crypto block at line rate; the model does it
 * byte by byte, written for clarity rather than speed (the S-box is
 * computed once from the field inverse and the affine map, GHASH multiplies
 * bit by bit).  Pure functions: any thread, no state besides the S-box,
 * built before first use.  Lengths are the caller's; every function reads
 * only the bytes it is given.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace hw_crypto {

constexpr size_t BLOCK = 16;

/* An expanded AES key: 11 round keys for a 16-byte key, 15 for 32. */
struct aes_key {
    uint8_t rk[15][BLOCK];
    uint32_t rounds = 0; /* 10 or 14; 0 for a key of another length */
};
/* Expands a 16- or 32-byte key; false (rounds 0) for another length. */
bool aes_expand(aes_key &k, const uint8_t *key, size_t len);
/* One block through the forward cipher (in and out may be the same). */
void aes_encrypt(const aes_key &k, const uint8_t in[BLOCK], uint8_t out[BLOCK]);

/* CCM with an M-byte tag (4-16, even) and a (15 - nonce_len)-byte length
 * field (nonce_len 7-13).  Seal writes the ciphertext (len bytes) to out
 * and the tag to tag; open writes the plaintext and is false when the tag
 * does not match (out then holds no plaintext: it is zeroed).  False for
 * parameters outside those ranges or a message too long for the length
 * field. */
bool ccm_seal(const aes_key &k, const uint8_t *nonce, size_t nonce_len, const uint8_t *aad, size_t aad_len,
              const uint8_t *in, size_t len, uint8_t *out, uint8_t *tag, size_t m);
bool ccm_open(const aes_key &k, const uint8_t *nonce, size_t nonce_len, const uint8_t *aad, size_t aad_len,
              const uint8_t *in, size_t len, uint8_t *out, const uint8_t *tag, size_t m);

/* GCM with a 12-byte nonce and a 16-byte tag.  Open is false, out zeroed,
 * when the tag does not match.  GMAC is gcm_seal with no message. */
void gcm_seal(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, const uint8_t *in,
              size_t len, uint8_t *out, uint8_t tag[BLOCK]);
bool gcm_open(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, const uint8_t *in,
              size_t len, uint8_t *out, const uint8_t tag[BLOCK]);
void gmac(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, uint8_t tag[BLOCK]);

/* The 16-byte CMAC of msg. */
void cmac(const aes_key &k, const uint8_t *msg, size_t len, uint8_t tag[BLOCK]);

}  // namespace hw_crypto
