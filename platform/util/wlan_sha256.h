/*
 * SHA-256 (FIPS 180-4) and HMAC-SHA-256 (FIPS 198-1) of the WLAN offloads.
 *
 * Streaming contexts (init, update any number of times, final) and one-shot
 * forms.  Every routine returns 0 on success and a non-zero status on a
 * null argument or a message longer than SHA-256 can count; a context that
 * failed stays failed, so a caller may check only the final status.
 * The contexts are plain records owned by the caller: no lock, any thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define SHA256_DIGEST_LEN 32u
#define SHA256_BLOCK_LEN 64u

enum {
    SHA256_OK = 0,
    SHA256_ERR_ARG = 1,      /* a null pointer where data was expected */
    SHA256_ERR_LENGTH = 2,   /* more than 2^64 - 1 bits */
    SHA256_ERR_STATE = 3,    /* a context that already failed or was finished */
};

struct sha256_ctx {
    uint32_t h[8];
    uint64_t bytes;                /* message length so far */
    uint8_t block[SHA256_BLOCK_LEN];
    uint32_t fill;                 /* bytes waiting in block */
    int32_t status;                /* first failure, or SHA256_OK */
    uint8_t finished;
};

int sha256_init(sha256_ctx *c);
int sha256_update(sha256_ctx *c, const void *data, size_t len);
int sha256_final(sha256_ctx *c, uint8_t out[SHA256_DIGEST_LEN]);

/* The digest of one buffer; 0 or a failure status. */
int sha256_digest(const void *data, size_t len, uint8_t out[SHA256_DIGEST_LEN]);

struct hmac_sha256_ctx {
    sha256_ctx inner;
    uint8_t okey[SHA256_BLOCK_LEN];   /* key ^ 0x5c, kept for the outer hash */
};

/* A key longer than a block is replaced by its digest; a shorter one is
 * padded with zeros (FIPS 198-1). */
int hmac_sha256_init(hmac_sha256_ctx *c, const void *key, size_t key_len);
int hmac_sha256_update(hmac_sha256_ctx *c, const void *data, size_t len);
int hmac_sha256_final(hmac_sha256_ctx *c, uint8_t out[SHA256_DIGEST_LEN]);

/* The HMAC-SHA-256 of one buffer under key; 0 or a failure status. */
int hmac_sha256(const void *key, size_t key_len, const void *data, size_t len,
                uint8_t out[SHA256_DIGEST_LEN]);

/* ---- vector forms: the concatenation of scattered buffers ------------------------------ */

/* The most buffers one vector call takes. */
#define WLAN_SHA256_MAX_VEC 16u

/* The compression state of the vector forms: the chaining words, the bits
 * compressed so far, the block being filled and an error flag. */
struct wlan_sha256_state {
    uint32_t h[8];
    uint64_t bits;
    uint8_t block[SHA256_BLOCK_LEN];
    uint32_t fill;
    uint32_t err;
};

/* One compression of a 64-byte block into the state's chaining words. */
void wlan_sha256_block(wlan_sha256_state *st, const uint8_t block[SHA256_BLOCK_LEN]);
/* SHA-256 of the count buffers addr[i] of len[i] bytes, in order, written
 * big-endian to out: 0, or -1 for a null argument, more than
 * WLAN_SHA256_MAX_VEC buffers or a total the bit count cannot hold. */
int wlan_sha256_vector(uint32_t count, const uint8_t *const *addr, const uint32_t *len, uint8_t out[SHA256_DIGEST_LEN]);
/* HMAC-SHA-256 under key of the count buffers: 0 or -1 as above.  A key
 * longer than a block is its digest first. */
int wlan_hmac_sha256_vector(const uint8_t *key, uint32_t key_len, uint32_t count, const uint8_t *const *addr,
                            const uint32_t *len, uint8_t out[SHA256_DIGEST_LEN]);
