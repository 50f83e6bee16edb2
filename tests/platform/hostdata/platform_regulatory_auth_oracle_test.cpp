/*
 * The regulatory data authentication against an independent implementation.
 *
 * Files are built here with OpenSSL's SHA-256 and HMAC-SHA-256 the way the
 * tools that produce them do: body, then HMAC-SHA-256(key, body) with
 * key = SHA-256(body) || the firmware's 8-byte constant (read through the
 * module's getter, so the test follows the constant and checks the layout).
 * The module's own SHA-256 and HMAC are compared with OpenSSL's over random
 * data of many lengths, whole and streamed in random pieces.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/hostdata/platform_regulatory_auth.h"
#include "platform/util/wlan_sha256.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = (uint8_t)rng();
    return b;
}

bytes ossl_sha256(const uint8_t *p, size_t n)
{
    bytes out(32);
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(p, n, out.data(), &len, EVP_sha256(), nullptr), 1);
    EXPECT_EQ(len, 32u);
    return out;
}

bytes ossl_hmac(const bytes &key, const uint8_t *p, size_t n)
{
    bytes out(32);
    unsigned int len = 0;
    /* An empty key still needs a valid pointer for OpenSSL. */
    static const uint8_t none = 0;
    EXPECT_NE(HMAC(EVP_sha256(), key.empty() ? &none : key.data(), (int)key.size(), p, n, out.data(), &len),
              nullptr);
    EXPECT_EQ(len, 32u);
    return out;
}

/* A file as the producing tools build it, with OpenSSL only. */
bytes ossl_signed_file(const bytes &body)
{
    bytes key = ossl_sha256(body.data(), body.size());
    const uint8_t *k = platform_regulatory_auth_key_const();
    key.insert(key.end(), k, k + PLAT_REG_AUTH_KEY_CONST_LEN);
    EXPECT_EQ(key.size(), 40u);
    bytes f = body;
    bytes tag = ossl_hmac(key, body.data(), body.size());
    f.insert(f.end(), tag.begin(), tag.end());
    return f;
}

bool verify(const bytes &f) { return platform_regulatory_auth_verify(f.data(), (uint32_t)f.size()); }

const size_t k_body_lengths[] = {0,  1,   2,   31,  32,  33,  55,  56,  57,   63,   64,
                                 65, 100, 119, 120, 127, 128, 129, 1000, 2048, 4064};

TEST(RegulatoryAuthOracle, FilesBuiltWithOpenSslAreAccepted)
{
    std::mt19937 rng(0x4E6);
    for (size_t n : k_body_lengths) {
        bytes f = ossl_signed_file(random_bytes(rng, n));
        EXPECT_TRUE(verify(f)) << "body " << n;
        /* The module computes the same code. */
        uint8_t tag[PLAT_REG_AUTH_TAG_LEN];
        ASSERT_TRUE(platform_regulatory_auth_tag(f.data(), (uint32_t)n, tag));
        EXPECT_EQ(memcmp(tag, f.data() + n, sizeof(tag)), 0) << "body " << n;
    }
}

TEST(RegulatoryAuthOracle, EmptyBodyFileIsChecked)
{
    bytes f = ossl_signed_file({});
    ASSERT_EQ(f.size(), 32u);
    EXPECT_TRUE(verify(f));
    /* The 32 bytes are checked, not taken on trust. */
    for (size_t i = 0; i < 32; i++) {
        bytes g = f;
        g[i] ^= 0x10;
        EXPECT_FALSE(verify(g)) << "byte " << i;
    }
    bytes zeros(32, 0);
    EXPECT_FALSE(verify(zeros));
}

TEST(RegulatoryAuthOracle, AnyFlippedByteIsRejected)
{
    std::mt19937 rng(0xF11B);
    for (size_t n : {(size_t)1, (size_t)40, (size_t)64, (size_t)200}) {
        bytes f = ossl_signed_file(random_bytes(rng, n));
        ASSERT_TRUE(verify(f));
        for (size_t i = 0; i < f.size(); i++) {
            bytes g = f;
            g[i] ^= (uint8_t)(1u << (rng() % 8));
            EXPECT_FALSE(verify(g)) << "body " << n << " byte " << i;
        }
    }
}

TEST(RegulatoryAuthOracle, WrongKeyLayoutsAreRejected)
{
    /* Codes made with a near-miss key prove the key is digest || constant. */
    bytes body = {'M', 'o', 'd', 'e', '=', '0', '\n'};
    bytes digest = ossl_sha256(body.data(), body.size());
    const uint8_t *k = platform_regulatory_auth_key_const();
    bytes konst(k, k + PLAT_REG_AUTH_KEY_CONST_LEN);
    std::vector<bytes> keys;
    keys.push_back(digest);                                   /* digest only */
    bytes swapped = konst;
    swapped.insert(swapped.end(), digest.begin(), digest.end());
    keys.push_back(swapped);                                  /* constant first */
    bytes zeroed = digest;
    zeroed.insert(zeroed.end(), 8, 0);
    keys.push_back(zeroed);                                   /* another constant */
    for (const bytes &key : keys) {
        bytes f = body;
        bytes tag = ossl_hmac(key, body.data(), body.size());
        f.insert(f.end(), tag.begin(), tag.end());
        EXPECT_FALSE(verify(f));
    }
}

TEST(RegulatoryAuthOracle, ShortAndArbitraryInputIsRejectedWithoutAStop)
{
    std::mt19937 rng(0x5407);
    bytes f = ossl_signed_file(random_bytes(rng, 50));
    for (uint32_t len = 0; len < 32; len++)
        EXPECT_FALSE(platform_regulatory_auth_verify(f.data(), len)) << len;
    EXPECT_FALSE(platform_regulatory_auth_verify(f.data(), (uint32_t)f.size() - 1));
    EXPECT_FALSE(platform_regulatory_auth_verify(nullptr, 0));
    for (int i = 0; i < 50; i++) {
        bytes junk = random_bytes(rng, rng() % 300);
        EXPECT_FALSE(verify(junk));
    }
}

TEST(RegulatoryAuthOracle, Sha256AgreesWithOpenSsl)
{
    std::mt19937 rng(0x256);
    for (size_t n : {0, 1, 3, 55, 56, 57, 63, 64, 65, 111, 112, 119, 120, 127, 128, 129, 200, 1000, 1500, 2000}) {
        bytes m = random_bytes(rng, n);
        uint8_t out[SHA256_DIGEST_LEN];
        ASSERT_EQ(sha256_digest(m.data(), m.size(), out), 0);
        bytes want = ossl_sha256(m.data(), m.size());
        EXPECT_EQ(bytes(out, out + 32), want) << "length " << n;

        /* Streamed in random pieces, empty ones included. */
        sha256_ctx c;
        ASSERT_EQ(sha256_init(&c), 0);
        size_t off = 0;
        while (off < n) {
            size_t take = std::min<size_t>(rng() % 70, n - off);
            ASSERT_EQ(sha256_update(&c, m.data() + off, take), 0);
            off += take;
        }
        ASSERT_EQ(sha256_final(&c, out), 0);
        EXPECT_EQ(bytes(out, out + 32), want) << "streamed, length " << n;
    }
}

TEST(RegulatoryAuthOracle, HmacSha256AgreesWithOpenSsl)
{
    std::mt19937 rng(0x4AC);
    /* Keys shorter than, equal to and longer than the 64-byte block. */
    for (size_t key_len : {0, 1, 32, 40, 63, 64, 65, 131}) {
        for (size_t n : {0, 1, 64, 100, 1500}) {
            bytes key = random_bytes(rng, key_len), m = random_bytes(rng, n);
            uint8_t out[SHA256_DIGEST_LEN];
            static const uint8_t none = 0;
            ASSERT_EQ(hmac_sha256(key.empty() ? &none : key.data(), key.size(), m.data(), m.size(), out), 0);
            EXPECT_EQ(bytes(out, out + 32), ossl_hmac(key, m.data(), m.size()))
                << "key " << key_len << " length " << n;
        }
    }
}

}  // namespace
