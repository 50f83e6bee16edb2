/*
 * SHA-256 (FIPS 180-4) and HMAC-SHA-256 (FIPS 198-1).
 *
 * Used by the regulatory-data authentication of the platform thread (the
 * firmware service's downloads) and by the offloads that need a keyed
 * digest.  Pure computation on caller-owned contexts: any thread, no lock,
 * no allocation.  It must never read outside the buffers it is given; a
 * bad argument is a status, never a stop, because the callers decide what
 * a failure means.
 *
 * Words are read and written big-endian byte by byte, so the code does not
 * depend on the host's byte order or on the alignment of the caller's data.
 */
#include "platform/util/wlan_sha256.h"

#include <cstring>

namespace {

// Round i of compress adds entry i, so the order of the table is part of the algorithm.
constexpr uint32_t k_round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Both sha256_init and vec_init start from these words, so the streaming and vector forms give the
// same digest for the same message.
constexpr uint32_t k_h0[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

/* 2^64 - 1 bits is the longest message the length field can carry. */
constexpr uint64_t k_max_bytes = UINT64_MAX / 8;

// n must be 1 to 31: a count of 0 would shift left by 32, which is undefined for a 32-bit word.
inline uint32_t rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t be32_get(const uint8_t *p)
{
    // The casts come before the shifts because a byte promotes to signed int, where 0x80 << 24
    // does not fit. Bytes 12 34 56 78 (hex) give 0x12345678.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline void be32_put(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Mixes exactly 64 bytes at blk into the chaining words h. It keeps no count of the message
// length; that is left to the callers.
void compress(uint32_t h[8], const uint8_t *blk)
{
    uint32_t w[64];
    for (unsigned i = 0; i < 16; i++)
        w[i] = be32_get(blk + 4 * i);
    // Each further schedule word is built from four earlier ones: w[16] comes from w[0], w[1],
    // w[9] and w[14]. The sums wrap modulo 2^32, as the algorithm requires.
    for (unsigned i = 16; i < 64; i++) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // k is the eighth working variable, because h already names the array.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (unsigned i = 0; i < 64; i++) {
        uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k_round[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The variables move down one place from the last to the first, so each reads its
        // neighbour's old value. e must take d + t1 before d is overwritten.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to the old chaining words instead of replacing them, which ties this
    // block to all the blocks before it.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// Only the first failure is stored; a later one returns the stored status and does not hide the
// original cause.
int fail(sha256_ctx *c, int status)
{
    if (c->status == SHA256_OK)
        c->status = status;
    return c->status;
}

}  // namespace

int sha256_init(sha256_ctx *c)
{
    if (c == nullptr)
        return SHA256_ERR_ARG;
    // This also clears status and finished, so calling init again is the way to reuse a failed or
    // finished context.
    memset(c, 0, sizeof(*c));
    memcpy(c->h, k_h0, sizeof(c->h));
    return SHA256_OK;
}

int sha256_update(sha256_ctx *c, const void *data, size_t len)
{
    if (c == nullptr)
        return SHA256_ERR_ARG;
    if (c->status != SHA256_OK)
        return c->status;
    if (c->finished)
        return fail(c, SHA256_ERR_STATE);
    // An empty piece is accepted even with null data, so this test precedes the null check. It
    // follows the state checks, so a finished context still refuses it.
    if (len == 0)
        return SHA256_OK;
    if (data == nullptr)
        return fail(c, SHA256_ERR_ARG);
    // Subtracting from the limit cannot wrap, because bytes never exceeds k_max_bytes; adding len
    // first could. The limit also lets sha256_final multiply bytes by 8 without overflow.
    if ((uint64_t)len > k_max_bytes - c->bytes)
        return fail(c, SHA256_ERR_LENGTH);
    const auto *p = static_cast<const uint8_t *>(data);
    c->bytes += len;
    // Waiting bytes come first in the message, so their block is completed before new data is
    // compressed. With fill 60 and len 10, 4 bytes complete the block and 6 go on to the code
    // below.
    if (c->fill != 0) {
        size_t take = SHA256_BLOCK_LEN - c->fill;
        if (take > len)
            take = len;
        memcpy(c->block + c->fill, p, take);
        c->fill += (uint32_t)take;
        p += take;
        len -= take;
        // The input is used up and the block is still partial. Going on would set fill to 0 at the
        // end and lose the waiting bytes.
        if (c->fill < SHA256_BLOCK_LEN)
            return SHA256_OK;
        compress(c->h, c->block);
        c->fill = 0;
    }
    for (; len >= SHA256_BLOCK_LEN; p += SHA256_BLOCK_LEN, len -= SHA256_BLOCK_LEN)
        compress(c->h, p);
    // Fewer than 64 bytes remain here, so fill stays below 64 between calls and sha256_final has
    // room for its marker byte.
    memcpy(c->block, p, len);
    c->fill = (uint32_t)len;
    return SHA256_OK;
}

// Pads the message, writes the digest and marks the context finished. On failure out is not
// written; a second call on a finished context makes it fail for good.
int sha256_final(sha256_ctx *c, uint8_t out[SHA256_DIGEST_LEN])
{
    if (c == nullptr)
        return SHA256_ERR_ARG;
    if (c->status != SHA256_OK)
        return c->status;
    if (out == nullptr)
        return fail(c, SHA256_ERR_ARG);
    if (c->finished)
        return fail(c, SHA256_ERR_STATE);
    uint64_t bits = c->bytes * 8;
    c->block[c->fill++] = 0x80;
    // The last 8 bytes of the final block hold the bit count. A tail of 55 bytes becomes 56 with
    // the marker and still fits; a tail of 56 becomes 57 and needs an extra block.
    if (c->fill > SHA256_BLOCK_LEN - 8) {
        memset(c->block + c->fill, 0, SHA256_BLOCK_LEN - c->fill);
        compress(c->h, c->block);
        c->fill = 0;
    }
    memset(c->block + c->fill, 0, SHA256_BLOCK_LEN - 8 - c->fill);
    be32_put(c->block + 56, (uint32_t)(bits >> 32));
    be32_put(c->block + 60, (uint32_t)bits);
    compress(c->h, c->block);
    for (unsigned i = 0; i < 8; i++)
        be32_put(out + 4 * i, c->h[i]);
    c->finished = 1;
    return SHA256_OK;
}

int sha256_digest(const void *data, size_t len, uint8_t out[SHA256_DIGEST_LEN])
{
    sha256_ctx c;
    // The result can be ignored, since init fails only for a null context.
    sha256_init(&c);
    int st = sha256_update(&c, data, len);
    if (st != SHA256_OK)
        return st;
    return sha256_final(&c, out);
}

int hmac_sha256_init(hmac_sha256_ctx *c, const void *key, size_t key_len)
{
    if (c == nullptr)
        return SHA256_ERR_ARG;
    memset(c, 0, sizeof(*c));
    if (key == nullptr && key_len != 0) {
        // The failure is also stored in the inner context, so later update and final calls report
        // it even if the caller ignores this return value.
        c->inner.status = SHA256_ERR_ARG;
        return SHA256_ERR_ARG;
    }
    uint8_t k[SHA256_BLOCK_LEN] = {};
    // A key of exactly 64 bytes is used as it is. The digest of a longer key fills the first 32
    // bytes of k and the rest stays zero.
    if (key_len > SHA256_BLOCK_LEN) {
        int st = sha256_digest(key, key_len, k);
        if (st != SHA256_OK) {
            c->inner.status = st;
            return st;
        }
    } else if (key_len != 0) {
        memcpy(k, key, key_len);
    }
    uint8_t ikey[SHA256_BLOCK_LEN];
    for (unsigned i = 0; i < SHA256_BLOCK_LEN; i++) {
        ikey[i] = (uint8_t)(k[i] ^ 0x36);
        c->okey[i] = (uint8_t)(k[i] ^ 0x5c);
    }
    sha256_init(&c->inner);
    // The masked key is exactly one block, so it is compressed at once and the message starts with
    // an empty block buffer.
    return sha256_update(&c->inner, ikey, sizeof(ikey));
}

int hmac_sha256_update(hmac_sha256_ctx *c, const void *data, size_t len)
{
    if (c == nullptr)
        return SHA256_ERR_ARG;
    return sha256_update(&c->inner, data, len);
}

int hmac_sha256_final(hmac_sha256_ctx *c, uint8_t out[SHA256_DIGEST_LEN])
{
    // A null out is refused before the inner hash is touched, so the caller can still finish with
    // a valid buffer.
    if (c == nullptr || out == nullptr)
        return SHA256_ERR_ARG;
    uint8_t ih[SHA256_DIGEST_LEN];
    int st = sha256_final(&c->inner, ih);
    if (st != SHA256_OK)
        return st;
    // The outer hash covers the 64-byte okey and then the 32-byte inner digest. A fresh context
    // with these fixed lengths cannot fail, so the intermediate results are not checked.
    sha256_ctx outer;
    sha256_init(&outer);
    sha256_update(&outer, c->okey, sizeof(c->okey));
    sha256_update(&outer, ih, sizeof(ih));
    return sha256_final(&outer, out);
}

int hmac_sha256(const void *key, size_t key_len, const void *data, size_t len, uint8_t out[SHA256_DIGEST_LEN])
{
    hmac_sha256_ctx c;
    int st = hmac_sha256_init(&c, key, key_len);
    if (st != SHA256_OK)
        return st;
    st = hmac_sha256_update(&c, data, len);
    if (st != SHA256_OK)
        return st;
    return hmac_sha256_final(&c, out);
}

/* ---- vector forms ------------------------------------------------------------------------ */

void wlan_sha256_block(wlan_sha256_state *st, const uint8_t block[SHA256_BLOCK_LEN])
{
    if (st == nullptr || block == nullptr)
        return;
    // Neither bits nor fill changes here; vec_absorb adds the 512 bits itself.
    compress(st->h, block);
}

namespace {

void vec_init(wlan_sha256_state *st)
{
    memset(st, 0, sizeof(*st));
    memcpy(st->h, k_h0, sizeof(st->h));
}

/* Absorbs one buffer: whole blocks straight from the caller's buffer
 * while the block buffer is empty, the rest through the block buffer. */
void vec_absorb(wlan_sha256_state *st, const uint8_t *p, uint32_t n)
{
    while (n != 0) {
        // The direct path needs an empty block buffer, otherwise these bytes would be hashed ahead
        // of the waiting ones.
        if (st->fill == 0 && n >= SHA256_BLOCK_LEN) {
            wlan_sha256_block(st, p);
            st->bits += 512;
            p += SHA256_BLOCK_LEN;
            n -= SHA256_BLOCK_LEN;
            continue;
        }
        // With fill 10 and n 100, 54 bytes complete the block and the next pass stores the other
        // 46.
        uint32_t take = SHA256_BLOCK_LEN - st->fill;
        if (take > n)
            take = n;
        memcpy(st->block + st->fill, p, take);
        st->fill += take;
        p += take;
        n -= take;
        if (st->fill == SHA256_BLOCK_LEN) {
            wlan_sha256_block(st, st->block);
            st->bits += 512;
            st->fill = 0;
        }
    }
}

void vec_final(wlan_sha256_state *st, uint8_t out[SHA256_DIGEST_LEN])
{
    // bits counts compressed blocks only, so the waiting bytes are added. This must happen before
    // the marker byte raises fill.
    const uint64_t bits = st->bits + (uint64_t)st->fill * 8;
    st->block[st->fill++] = 0x80;
    if (st->fill > SHA256_BLOCK_LEN - 8) {
        memset(st->block + st->fill, 0, SHA256_BLOCK_LEN - st->fill);
        wlan_sha256_block(st, st->block);
        st->fill = 0;
    }
    memset(st->block + st->fill, 0, SHA256_BLOCK_LEN - 8 - st->fill);
    be32_put(st->block + 56, (uint32_t)(bits >> 32));
    be32_put(st->block + 60, (uint32_t)bits);
    wlan_sha256_block(st, st->block);
    for (unsigned i = 0; i < 8; i++)
        be32_put(out + 4 * i, st->h[i]);
}

/* The vector's total is checked before anything is absorbed. */
bool vec_ok(uint32_t count, const uint8_t *const *addr, const uint32_t *len, uint64_t already)
{
    // A count of zero passes even with null arrays and gives the digest of the empty message.
    if (count > WLAN_SHA256_MAX_VEC || (count != 0 && (addr == nullptr || len == nullptr)))
        return false;
    // already is the number of bytes hashed ahead of the buffers: 0 for a plain digest, 64 for the
    // HMAC key block.
    uint64_t total = already;
    for (uint32_t i = 0; i < count; i++) {
        if (len[i] != 0 && addr[i] == nullptr)
            return false;
        total += len[i];
        if (total > k_max_bytes)
            return false;
    }
    return true;
}

}  // namespace

int wlan_sha256_vector(uint32_t count, const uint8_t *const *addr, const uint32_t *len, uint8_t out[SHA256_DIGEST_LEN])
{
    if (out == nullptr || !vec_ok(count, addr, len, 0))
        return -1;
    wlan_sha256_state st;
    vec_init(&st);
    for (uint32_t i = 0; i < count; i++)
        vec_absorb(&st, addr[i], len[i]);
    vec_final(&st, out);
    return 0;
}

int wlan_hmac_sha256_vector(const uint8_t *key, uint32_t key_len, uint32_t count, const uint8_t *const *addr,
                            const uint32_t *len, uint8_t out[SHA256_DIGEST_LEN])
{
    // The masked key block takes part in the inner hash, so its 64 bytes count towards the length
    // limit.
    if (out == nullptr || (key == nullptr && key_len != 0) || !vec_ok(count, addr, len, SHA256_BLOCK_LEN))
        return -1;
    uint8_t k[SHA256_BLOCK_LEN] = {};
    if (key_len > SHA256_BLOCK_LEN) {
        const uint8_t *ka[1] = {key};
        const uint32_t kl[1] = {key_len};
        if (wlan_sha256_vector(1, ka, kl, k) != 0)
            return -1;
    } else if (key_len != 0) {
        memcpy(k, key, key_len);
    }
    uint8_t pad[SHA256_BLOCK_LEN];
    for (unsigned i = 0; i < SHA256_BLOCK_LEN; i++)
        pad[i] = (uint8_t)(k[i] ^ 0x36);
    wlan_sha256_state st;
    vec_init(&st);
    vec_absorb(&st, pad, sizeof(pad));
    for (uint32_t i = 0; i < count; i++)
        vec_absorb(&st, addr[i], len[i]);
    uint8_t inner[SHA256_DIGEST_LEN];
    vec_final(&st, inner);
    // The outer mask is applied to k again, not to pad, which still holds the inner mask.
    for (unsigned i = 0; i < SHA256_BLOCK_LEN; i++)
        pad[i] = (uint8_t)(k[i] ^ 0x5c);
    // The state still holds the finished inner hash, so it must be reset before the outer one
    // begins.
    vec_init(&st);
    vec_absorb(&st, pad, sizeof(pad));
    vec_absorb(&st, inner, sizeof(inner));
    vec_final(&st, out);
    memset(k, 0, sizeof(k));
    memset(pad, 0, sizeof(pad));
    return 0;
}
