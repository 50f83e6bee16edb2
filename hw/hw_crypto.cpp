// The crypto engine's cipher and modes (see hw_crypto.h): AES from its
// definition (FIPS 197), CCM's CBC-MAC and counter mode, GCM's GHASH over
// GF(2^128) and counter mode, CMAC's subkeys.
#include "hw/hw_crypto.h"

#include <cstring>
#include <vector>

namespace hw_crypto {

namespace {

/* Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1. */
uint8_t xtime(uint8_t a) { return (uint8_t)((a << 1) ^ ((a & 0x80u) ? 0x1Bu : 0u)); }
// Shift-and-add: a doubles at each step and is added (XOR) to p where b has a bit set. gmul(3, 7)
// adds 3, 6 and 12 and returns 9.
uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t p = 0;
    for (; b != 0; b >>= 1, a = xtime(a))
        if (b & 1u)
            p ^= a;
    return p;
}
uint8_t rotl8(uint8_t v, unsigned n) { return (uint8_t)((v << n) | (v >> (8 - n))); }

/* The S-box: the multiplicative inverse (0 for 0), then the affine map. */
struct sbox_t {
    uint8_t s[256];
    sbox_t()
    {
        // Finds inverses by trying each y. For x = 0 the inner loop never runs, so inv stays 0 and
        // s[0] is 0x63. For x = 1 the inverse is 1, its rotations XOR to 0x1F, and s[1] is 0x7C.
        for (unsigned x = 0; x < 256; x++) {
            uint8_t inv = 0;
            for (unsigned y = 1; y < 256 && x != 0; y++)
                if (gmul((uint8_t)x, (uint8_t)y) == 1) {
                    inv = (uint8_t)y;
                    break;
                }
            s[x] = (uint8_t)(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63u);
        }
    }
};
const uint8_t *sbox()
{
    // Built on the first call only; the language makes this initialisation run once even with
    // several threads.
    static const sbox_t t;
    return t.s;
}

void xor_block(uint8_t *dst, const uint8_t *a, size_t n)
{
    for (size_t i = 0; i < n; i++)
        dst[i] ^= a[i];
}

/* Equal without an early exit. */
bool same(const uint8_t *a, const uint8_t *b, size_t n)
{
    // d collects every differing bit, so the loop does the same work wherever the first difference
    // lies.
    uint8_t d = 0;
    for (size_t i = 0; i < n; i++)
        d |= (uint8_t)(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace

bool aes_expand(aes_key &k, const uint8_t *key, size_t len)
{
    // A rejected length leaves rounds at 0 and rk as it was, so the result must be checked before
    // k is used.
    k.rounds = 0;
    if (len != 16 && len != 32)
        return false;
    const uint8_t *s = sbox();
    // A 16-byte key gives nk 4, 10 rounds and 44 words; a 32-byte key gives nk 8, 14 rounds and 60
    // words, which exactly fills w.
    const size_t nk = len / 4, rounds = nk + 6, words = 4 * (rounds + 1);
    uint8_t w[60][4];
    memcpy(w, key, len);
    uint8_t rcon = 1;
    for (size_t i = nk; i < words; i++) {
        uint8_t t[4];
        memcpy(t, w[i - 1], 4);
        if (i % nk == 0) {
            // t[0] is overwritten before t[3] needs its old value, so it is saved first.
            const uint8_t t0 = t[0];
            t[0] = (uint8_t)(s[t[1]] ^ rcon);
            t[1] = s[t[2]];
            t[2] = s[t[3]];
            t[3] = s[t0];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Reached only with a 32-byte key (nk 8): the word halfway through each group of eight
            // is substituted too, without rotation or round constant.
            for (uint8_t &b : t)
                b = s[b];
        }
        for (size_t j = 0; j < 4; j++)
            w[i][j] = (uint8_t)(w[i - nk][j] ^ t[j]);
    }
    memcpy(k.rk, w, 4 * words);
    k.rounds = (uint32_t)rounds;
    return true;
}

void aes_encrypt(const aes_key &k, const uint8_t in[BLOCK], uint8_t out[BLOCK])
{
    const uint8_t *s = sbox();
    /* The state column by column: byte r + 4c is row r of column c. */
    uint8_t st[BLOCK];
    // Working on a copy lets in and out be the same buffer, which cbc_absorb(), ccm_tag(),
    // gcm_tag() and cmac() rely on.
    memcpy(st, in, BLOCK);
    xor_block(st, k.rk[0], BLOCK);
    for (uint32_t r = 1; r <= k.rounds; r++) {
        // A second buffer is needed because each output column reads bytes from all four columns
        // of st: t[14] (column 3, row 2) comes from st[6].
        uint8_t t[BLOCK];
        /* SubBytes and ShiftRows: row i moves i columns to the left. */
        for (unsigned c = 0; c < 4; c++)
            for (unsigned i = 0; i < 4; i++)
                t[i + 4 * c] = s[st[i + 4 * ((c + i) % 4)]];
        // The last round skips the column mixing.
        if (r != k.rounds) {
            for (unsigned c = 0; c < 4; c++) {
                // a points into t, not st, so all four sums see the unmixed column. xtime(v) ^ v
                // is v times 3.
                const uint8_t *a = t + 4 * c;
                st[4 * c + 0] = (uint8_t)(xtime(a[0]) ^ xtime(a[1]) ^ a[1] ^ a[2] ^ a[3]);
                st[4 * c + 1] = (uint8_t)(a[0] ^ xtime(a[1]) ^ xtime(a[2]) ^ a[2] ^ a[3]);
                st[4 * c + 2] = (uint8_t)(a[0] ^ a[1] ^ xtime(a[2]) ^ xtime(a[3]) ^ a[3]);
                st[4 * c + 3] = (uint8_t)(xtime(a[0]) ^ a[0] ^ a[1] ^ a[2] ^ xtime(a[3]));
            }
        } else {
            memcpy(st, t, BLOCK);
        }
        xor_block(st, k.rk[r], BLOCK);
    }
    memcpy(out, st, BLOCK);
}

/* ---- CCM ---------------------------------------------------------------------------------- */

namespace {

// Holds the key by reference, so a run must not outlive the aes_key it was started with.
struct ccm_run {
    const aes_key &k;
    uint8_t flags_nonce[BLOCK]; /* a counter block with counter 0 */
    size_t l;

    void counter(uint64_t i, uint8_t out[BLOCK]) const
    {
        uint8_t a[BLOCK];
        memcpy(a, flags_nonce, BLOCK);
        // The counter goes big-endian into the last l bytes, after the nonce. The j < 8 bound
        // keeps the shift below 64.
        for (size_t j = 0; j < l && j < 8; j++)
            a[BLOCK - 1 - j] = (uint8_t)(i >> (8 * j));
        aes_encrypt(k, a, out);
    }
    /* in XOR the key stream from counter 1. */
    void ctr(const uint8_t *in, size_t len, uint8_t *out) const
    {
        for (size_t off = 0; off < len; off += BLOCK) {
            uint8_t ks[BLOCK];
            // Data starts at counter 1 because counter 0 is kept for masking the tag; the block at
            // offset 16 uses counter 2.
            counter(off / BLOCK + 1, ks);
            const size_t n = len - off < BLOCK ? len - off : BLOCK;
            for (size_t j = 0; j < n; j++)
                out[off + j] = (uint8_t)(in[off + j] ^ ks[j]);
        }
    }
};

/* CBC-MAC of data, its last block padded with zeros, into x. */
void cbc_absorb(const aes_key &k, uint8_t x[BLOCK], const uint8_t *data, size_t len)
{
    for (size_t off = 0; off < len; off += BLOCK) {
        const size_t n = len - off < BLOCK ? len - off : BLOCK;
        // XORing just n bytes is the zero padding, as the rest of x stays unchanged. Each call
        // therefore ends on a block boundary, and data that must run on unpadded has to come in
        // one call.
        xor_block(x, data + off, n);
        aes_encrypt(k, x, x);
    }
}

bool ccm_params(size_t nonce_len, size_t m, size_t len)
{
    // m must be even and from 4 to 16 because ccm_tag() stores it as (m - 2) / 2 in three bits.
    if (nonce_len < 7 || nonce_len > 13 || m < 4 || m > 16 || (m & 1u) != 0)
        return false;
    const size_t l = 15 - nonce_len;
    // The length must fit in l bytes: a 13-byte nonce leaves l = 2 and at most 65535 bytes.
    // Testing l >= 8 first avoids a shift by 64.
    return l >= 8 || (uint64_t)len < (1ull << (8 * l));
}

/* The unencrypted tag T over the plaintext. */
void ccm_tag(const aes_key &k, const uint8_t *nonce, size_t nonce_len, const uint8_t *aad, size_t aad_len,
             const uint8_t *pt, size_t len, size_t m, uint8_t t[BLOCK])
{
    const size_t l = 15 - nonce_len;
    uint8_t x[BLOCK];
    // With aad, m = 8 and a 13-byte nonce this is 0x40 | 3 << 3 | 1 = 0x59.
    x[0] = (uint8_t)((aad_len != 0 ? 0x40u : 0u) | ((m - 2) / 2) << 3 | (l - 1));
    memcpy(x + 1, nonce, nonce_len);
    for (size_t j = 0; j < l; j++)
        x[BLOCK - 1 - j] = j < 8 ? (uint8_t)((uint64_t)len >> (8 * j)) : 0;
    aes_encrypt(k, x, x);
    if (aad_len != 0) {
        std::vector<uint8_t> a;
        // The length prefix shares one buffer with the aad, since absorbing it separately would
        // pad it to a block of its own. 22 bytes of aad start with 00 16.
        if (aad_len < 0xFF00u) {
            a = {(uint8_t)(aad_len >> 8), (uint8_t)aad_len};
        } else {
            a = {0xFF, 0xFE};
            for (int j = 3; j >= 0; j--)
                a.push_back((uint8_t)((uint64_t)aad_len >> (8 * j)));
        }
        a.insert(a.end(), aad, aad + aad_len);
        cbc_absorb(k, x, a.data(), a.size());
    }
    cbc_absorb(k, x, pt, len);
    memcpy(t, x, BLOCK);
}

ccm_run ccm_start(const aes_key &k, const uint8_t *nonce, size_t nonce_len)
{
    ccm_run r{k, {}, 15 - nonce_len};
    // Unlike the first MAC block, counter blocks carry only l - 1 in the flags byte.
    r.flags_nonce[0] = (uint8_t)(r.l - 1);
    memcpy(r.flags_nonce + 1, nonce, nonce_len);
    return r;
}

}  // namespace

bool ccm_seal(const aes_key &k, const uint8_t *nonce, size_t nonce_len, const uint8_t *aad, size_t aad_len,
              const uint8_t *in, size_t len, uint8_t *out, uint8_t *tag, size_t m)
{
    if (!ccm_params(nonce_len, m, len))
        return false;
    uint8_t t[BLOCK], s0[BLOCK];
    // The tag covers the plaintext, so it is computed before ctr() writes out; in and out may then
    // be the same buffer.
    ccm_tag(k, nonce, nonce_len, aad, aad_len, in, len, m, t);
    const ccm_run r = ccm_start(k, nonce, nonce_len);
    r.counter(0, s0);
    r.ctr(in, len, out);
    for (size_t j = 0; j < m; j++)
        tag[j] = (uint8_t)(t[j] ^ s0[j]);
    return true;
}

bool ccm_open(const aes_key &k, const uint8_t *nonce, size_t nonce_len, const uint8_t *aad, size_t aad_len,
              const uint8_t *in, size_t len, uint8_t *out, const uint8_t *tag, size_t m)
{
    if (!ccm_params(nonce_len, m, len))
        return false;
    const ccm_run r = ccm_start(k, nonce, nonce_len);
    // Decryption has to come first because the tag is over the plaintext. Until same() succeeds,
    // out holds unverified data.
    r.ctr(in, len, out);
    uint8_t t[BLOCK], s0[BLOCK];
    ccm_tag(k, nonce, nonce_len, aad, aad_len, out, len, m, t);
    r.counter(0, s0);
    xor_block(t, s0, m);
    if (same(t, tag, m))
        return true;
    // A mismatch wipes the plaintext already written. The length test avoids handing memset a null
    // out for an empty message.
    if (len != 0)
        memset(out, 0, len);
    return false;
}

/* ---- GCM ---------------------------------------------------------------------------------- */

namespace {

/* x = x * y in GF(2^128), bit 0 the most significant bit of byte 0. */
void gf_mul(uint8_t x[BLOCK], const uint8_t y[BLOCK])
{
    uint8_t z[BLOCK] = {}, v[BLOCK];
    memcpy(v, y, BLOCK);
    // v holds y times the i-th power of the field's x and is added to z where bit i of the input
    // is set. In this bit order a multiplication by x is a right shift.
    for (unsigned i = 0; i < 128; i++) {
        if (x[i / 8] & (0x80u >> (i % 8)))
            xor_block(z, v, BLOCK);
        const bool lsb = (v[15] & 1u) != 0;
        // Runs from the high index down so that v[j - 1] is still unshifted when its low bit is
        // carried over.
        for (int j = 15; j > 0; j--)
            v[j] = (uint8_t)((v[j] >> 1) | (v[j - 1] << 7));
        v[0] >>= 1;
        if (lsb)
            v[0] ^= 0xE1u;
    }
    memcpy(x, z, BLOCK);
}

void ghash_absorb(uint8_t y[BLOCK], const uint8_t h[BLOCK], const uint8_t *data, size_t len)
{
    for (size_t off = 0; off < len; off += BLOCK) {
        const size_t n = len - off < BLOCK ? len - off : BLOCK;
        xor_block(y, data + off, n);
        gf_mul(y, h);
    }
}

void inc32(uint8_t cb[BLOCK])
{
    // Increments only the last four bytes, big-endian, and stops at the first byte that does not
    // wrap: 00 FF becomes 01 00. The nonce bytes are never touched.
    for (int j = 15; j >= 12; j--)
        if (++cb[j] != 0)
            break;
}

/* The tag over aad and the ciphertext c. */
void gcm_tag(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, const uint8_t *c,
             size_t len, uint8_t tag[BLOCK])
{
    uint8_t h[BLOCK] = {}, y[BLOCK] = {}, lens[BLOCK], j0[BLOCK] = {};
    // The hash key is the encryption of the all-zero block.
    aes_encrypt(k, h, h);
    // The aad and the ciphertext are absorbed in separate calls, so each is zero-padded to a block
    // boundary by itself.
    ghash_absorb(y, h, aad, aad_len);
    ghash_absorb(y, h, c, len);
    for (int j = 0; j < 8; j++) {
        // Lengths are in bits, big-endian, aad first: 20 bytes of aad give 160, so lens[7] is
        // 0xA0.
        lens[7 - j] = (uint8_t)(((uint64_t)aad_len * 8) >> (8 * j));
        lens[15 - j] = (uint8_t)(((uint64_t)len * 8) >> (8 * j));
    }
    ghash_absorb(y, h, lens, BLOCK);
    memcpy(j0, nonce, 12);
    j0[15] = 1;
    aes_encrypt(k, j0, tag);
    xor_block(tag, y, BLOCK);
}

/* in XOR the key stream from inc32(J0). */
void gcm_ctr(const aes_key &k, const uint8_t nonce[12], const uint8_t *in, size_t len, uint8_t *out)
{
    uint8_t cb[BLOCK] = {};
    memcpy(cb, nonce, 12);
    cb[15] = 1;
    for (size_t off = 0; off < len; off += BLOCK) {
        uint8_t ks[BLOCK];
        // Incrementing before use makes the data start at counter 2; counter 1 masks the tag in
        // gcm_tag().
        inc32(cb);
        aes_encrypt(k, cb, ks);
        const size_t n = len - off < BLOCK ? len - off : BLOCK;
        for (size_t j = 0; j < n; j++)
            out[off + j] = (uint8_t)(in[off + j] ^ ks[j]);
    }
}

}  // namespace

void gcm_seal(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, const uint8_t *in,
              size_t len, uint8_t *out, uint8_t tag[BLOCK])
{
    // The tag is over the ciphertext, so out must be filled first.
    gcm_ctr(k, nonce, in, len, out);
    gcm_tag(k, nonce, aad, aad_len, out, len, tag);
}

bool gcm_open(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, const uint8_t *in,
              size_t len, uint8_t *out, const uint8_t tag[BLOCK])
{
    uint8_t t[BLOCK];
    // The tag is checked before anything is decrypted, so no unverified plaintext reaches out. A
    // mismatch zeroes out, which also erases the input if both are one buffer.
    gcm_tag(k, nonce, aad, aad_len, in, len, t);
    if (!same(t, tag, BLOCK)) {
        if (len != 0)
            memset(out, 0, len);
        return false;
    }
    gcm_ctr(k, nonce, in, len, out);
    return true;
}

void gmac(const aes_key &k, const uint8_t nonce[12], const uint8_t *aad, size_t aad_len, uint8_t tag[BLOCK])
{
    // With length 0 the null ciphertext is never read; the tag covers the aad and the lengths
    // alone.
    gcm_tag(k, nonce, aad, aad_len, nullptr, 0, tag);
}

/* ---- CMAC --------------------------------------------------------------------------------- */

namespace {

/* The subkey step: a left shift by one bit, 0x87 folded in on a carry. */
void dbl(uint8_t b[BLOCK])
{
    // The top bit is read before the shift discards it, as it decides whether 0x87 is folded in.
    const bool msb = (b[0] & 0x80u) != 0;
    for (unsigned j = 0; j < 15; j++)
        b[j] = (uint8_t)((b[j] << 1) | (b[j + 1] >> 7));
    b[15] = (uint8_t)(b[15] << 1);
    if (msb)
        b[15] ^= 0x87u;
}

}  // namespace

void cmac(const aes_key &k, const uint8_t *msg, size_t len, uint8_t tag[BLOCK])
{
    uint8_t k1[BLOCK] = {}, k2[BLOCK];
    aes_encrypt(k, k1, k1);
    dbl(k1);
    memcpy(k2, k1, BLOCK);
    dbl(k2);
    // An empty message still counts as one block, made wholly of padding. 16 bytes give n = 1, 17
    // give n = 2.
    const size_t n = len == 0 ? 1 : (len + BLOCK - 1) / BLOCK;
    const bool whole = len != 0 && len % BLOCK == 0;
    uint8_t x[BLOCK] = {}, last[BLOCK] = {};
    // Stops before the last block, which must be combined with a subkey first.
    for (size_t i = 0; i + 1 < n; i++) {
        xor_block(x, msg + BLOCK * i, BLOCK);
        aes_encrypt(k, x, x);
    }
    // 16 for a whole last block, 4 for a 20-byte message, 0 for an empty one, where msg is not
    // read.
    const size_t rest = len - BLOCK * (n - 1);
    if (rest != 0)
        memcpy(last, msg + BLOCK * (n - 1), rest);
    if (whole) {
        xor_block(last, k1, BLOCK);
    } else {
        // rest is at most 15 here, so the padding byte fits. Using k2 here and k1 for whole blocks
        // keeps a padded message distinct from one that really ends in those bytes.
        last[rest] = 0x80;
        xor_block(last, k2, BLOCK);
    }
    xor_block(x, last, BLOCK);
    aes_encrypt(k, x, tag);
}

}  // namespace hw_crypto
