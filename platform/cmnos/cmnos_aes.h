/*
 * Software AES (encryption only), AES-CMAC and AES-GMAC.
 *
 * Management-frame integrity (BIP-CMAC and BIP-GMAC) is computed in
 * software by the protected-management-frame offload on the WLAN threads.
 * The block cipher is the table-driven FIPS 197 encryption; CMAC is
 * NIST SP 800-38B / RFC 4493 with a 128-bit key; GMAC is GCM of
 * NIST SP 800-38D with an empty plaintext and a 12-byte nonce.
 *
 * Contexts come from the default heap (fw_malloc) and are released with
 * fw_free; aes_cmac and aes_gmac create and free their own.  No shared
 * state, no lock: any thread.  Nothing here stops the image: a bad key
 * length or an exhausted heap is a status to the caller.
 */
#pragma once

#include <cstdint>

#define AES_BLOCK_LEN 16u
#define AES_MAX_RK_WORDS 60u
#define AES_GMAC_NONCE_LEN 12u

/* Expanded encryption key and round count (10, 12 or 14). */
struct aes_ctx {
    uint32_t rk[AES_MAX_RK_WORDS];
    int32_t rounds;
};

/* A context for a 16-, 24- or 32-byte key; null for another length or when
 * the heap is exhausted.  Free it with fw_free. */
aes_ctx *aes_ctx_create(const uint8_t *key, uint32_t key_len);

/* Expands key (key_bits 128, 192 or 256) into ctx; the number of rounds,
 * or -1 for another key size or a null argument. */
int aes_key_expand(aes_ctx *ctx, const uint8_t *key, uint32_t key_bits);

/* One block: out = AES(ctx, in).  in and out may be the same buffer. */
void aes_encrypt_block(const aes_ctx *ctx, const uint8_t in[AES_BLOCK_LEN], uint8_t out[AES_BLOCK_LEN]);

/* The round core: s holds the state after the initial AddRoundKey as four
 * big-endian column words; on return it holds the state before the final
 * round (rounds 1 .. rounds-1 applied). */
void aes_encrypt_rounds(const aes_ctx *ctx, uint32_t s[4]);

/* The last round (SubBytes, ShiftRows, AddRoundKey, no MixColumns) of the
 * state s, written to out in byte order. */
void aes_encrypt_final_round(const aes_ctx *ctx, const uint32_t s[4], uint8_t out[AES_BLOCK_LEN]);

/* ---- CMAC ------------------------------------------------------------------ */

/* One piece of a message that lies in several buffers. */
struct aes_cmac_piece {
    const uint8_t *data;
    uint32_t len;
};

enum {
    AES_OK = 0,
    AES_ERR_ARG = -1,      /* null pointer where data is expected, bad key length */
    AES_ERR_NO_MEM = -2,   /* no context from the heap: no tag written */
};

/* AES-CMAC (RFC 4493) of msg under a 16-byte key; AES_OK or a negative
 * status, in which case tag is not written. */
int aes_cmac(const uint8_t key[16], const uint8_t *msg, uint32_t len, uint8_t tag[AES_BLOCK_LEN]);

/* AES-CMAC of the concatenation of n pieces under an expanded key. */
int aes_cmac_core(const aes_ctx *ctx, const aes_cmac_piece *pieces, uint32_t n, uint8_t tag[AES_BLOCK_LEN]);

/* Doubling in GF(2^128) (shift left by one, 0x87 folded in on carry). */
void aes_cmac_dbl(const uint8_t in[AES_BLOCK_LEN], uint8_t out[AES_BLOCK_LEN]);

/* dst ^= src, byte-wise. */
void aes_block_xor(uint8_t dst[AES_BLOCK_LEN], const uint8_t src[AES_BLOCK_LEN]);

/* ---- GMAC ------------------------------------------------------------------ */

/* AES-GMAC: the GCM tag of an empty plaintext with aad as the additional
 * data, under a 16-, 24- or 32-byte key and a 12-byte nonce.  AES_OK or a
 * negative status, in which case tag is not written. */
int aes_gmac(const uint8_t *key, uint32_t key_len, const uint8_t nonce[AES_GMAC_NONCE_LEN],
             const uint8_t *aad, uint32_t aad_len, uint8_t tag[AES_BLOCK_LEN]);

/* GHASH blocks are four big-endian words (word 0 holds bytes 0-3). */

/* y = (y ^ X1) * h, then on through every 16-byte block of data; a short
 * last block is padded with zeros. */
void gmac_ghash_update(const uint32_t h[4], uint32_t y[4], const uint8_t *data, uint32_t len);

/* z = x * y in GF(2^128) with the GCM bit order; z may alias x or y. */
void gmac_gf_mult(const uint32_t x[4], const uint32_t y[4], uint32_t z[4]);

/* dst ^= src, word-wise. */
void gmac_xor_block(uint32_t dst[4], const uint32_t src[4]);
