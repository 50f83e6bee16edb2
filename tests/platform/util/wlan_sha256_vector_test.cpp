/*
 * SHA-256 and HMAC-SHA-256 over scattered buffers: published digests, the
 * padding's block boundary, every split of the published messages, and
 * random keys and messages, each checked against OpenSSL.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/util/wlan_sha256.h"
#include "tests/support/openssl_hmac.h"

namespace {

using openssl_hmac::bytes;
using openssl_hmac::from_hex;

bytes str(const std::string &s) { return bytes(s.begin(), s.end()); }

/* The digest of the buffers, or an empty vector when the call failed. */
bytes vec_digest(const std::vector<bytes> &parts)
{
    std::vector<const uint8_t *> a;
    std::vector<uint32_t> l;
    for (const bytes &p : parts)
        a.push_back(p.data()), l.push_back((uint32_t)p.size());
    bytes out(32);
    if (wlan_sha256_vector((uint32_t)parts.size(), a.data(), l.data(), out.data()) != 0)
        return {};
    return out;
}

bytes vec_hmac(const bytes &key, const std::vector<bytes> &parts)
{
    std::vector<const uint8_t *> a;
    std::vector<uint32_t> l;
    for (const bytes &p : parts)
        a.push_back(p.data()), l.push_back((uint32_t)p.size());
    bytes out(32);
    if (wlan_hmac_sha256_vector(
            key.data(), (uint32_t)key.size(), (uint32_t)parts.size(), a.data(), l.data(), out.data()) != 0)
        return {};
    return out;
}

/* m cut into a first piece of n bytes, an empty piece, a second of n
 * bytes and the rest. */
std::vector<bytes> split(const bytes &m, size_t n)
{
    const size_t a = std::min(n, m.size()), b = std::min(a + n, m.size());
    return {
        bytes(m.begin(), m.begin() + a), bytes(), bytes(m.begin() + a, m.begin() + b), bytes(m.begin() + b, m.end())};
}

const std::string kShort = "abc";
const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kLong =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrs"
    "tnopqrstu";

TEST(Sha256Vector, PublishedMessagesGiveTheirDigestsWholeAndSplitAtEveryLength)
{
    struct row {
        std::string msg;
        const char *digest;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {kShort, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {kTwoBlock, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {kLong, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const row &r : rows) {
        const bytes m = str(r.msg), want = from_hex(r.digest);
        ASSERT_EQ(openssl_hmac::sha256(m), want) << r.msg;
        EXPECT_EQ(vec_digest({m}), want) << r.msg;
        for (size_t n = 0; n <= 64; n++)
            EXPECT_EQ(vec_digest(split(m, n)), want) << r.msg.size() << " bytes split at " << n;
    }
}

TEST(Sha256Vector, FiftyFiveBytesTakeOneFinalBlockAndFiftySixTwo)
{
    /* The final block's compressions show in the chaining words: a state
     * run by hand through the message's whole blocks and its padding. */
    for (size_t n : {55u, 56u, 63u, 64u, 119u, 120u}) {
        const bytes m(n, 'a');
        int blocks = 0;
        wlan_sha256_state st = {};
        const uint32_t h0[8] = {
            0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        memcpy(st.h, h0, sizeof h0);
        bytes padded = m;
        padded.push_back(0x80);
        while (padded.size() % 64 != 56)
            padded.push_back(0);
        for (int i = 7; i >= 0; i--)
            padded.push_back((uint8_t)((uint64_t)n * 8 >> (8 * i)));
        for (size_t off = 0; off < padded.size(); off += 64, blocks++)
            wlan_sha256_block(&st, padded.data() + off);
        bytes out;
        for (uint32_t w : st.h)
            for (int s = 24; s >= 0; s -= 8)
                out.push_back((uint8_t)(w >> s));
        EXPECT_EQ(blocks, n % 64 <= 55 ? (int)(n / 64) + 1 : (int)(n / 64) + 2) << n;
        EXPECT_EQ(out, openssl_hmac::sha256(m)) << n;
        EXPECT_EQ(vec_digest({m}), out) << n;
    }
}

TEST(Sha256Vector, RandomScatteredBuffersMatchOpenSsl)
{
    std::mt19937 rng(189);
    for (int t = 0; t < 200; t++) {
        std::vector<bytes> parts(rng() % 17);
        bytes whole;
        for (bytes &p : parts) {
            p.resize(rng() % 150);
            for (uint8_t &b : p)
                b = (uint8_t)rng();
            whole.insert(whole.end(), p.begin(), p.end());
        }
        EXPECT_EQ(vec_digest(parts), openssl_hmac::sha256(whole)) << t;
    }
}

TEST(Sha256Vector, BadVectorsAreRefused)
{
    uint8_t out[32], one = 1;
    const uint8_t *a[WLAN_SHA256_MAX_VEC + 1] = {};
    uint32_t l[WLAN_SHA256_MAX_VEC + 1] = {};
    for (auto &p : a)
        p = &one;
    EXPECT_EQ(wlan_sha256_vector(WLAN_SHA256_MAX_VEC + 1, a, l, out), -1);
    EXPECT_EQ(wlan_sha256_vector(1, nullptr, l, out), -1);
    EXPECT_EQ(wlan_sha256_vector(1, a, l, nullptr), -1);
    const uint8_t *null_buf[1] = {nullptr};
    const uint32_t one_len[1] = {1};
    EXPECT_EQ(wlan_sha256_vector(1, null_buf, one_len, out), -1);
    EXPECT_EQ(wlan_hmac_sha256_vector(nullptr, 4, 1, a, one_len, out), -1);
    EXPECT_EQ(wlan_sha256_vector(WLAN_SHA256_MAX_VEC, a, l, out), 0);
}

TEST(HmacSha256Vector, PublishedCasesAndLongKeysMatch)
{
    const bytes aa131(131, 0xaa);
    bytes k25;
    for (int i = 1; i <= 25; i++)
        k25.push_back((uint8_t)i);
    struct row {
        const char *what;
        bytes key, msg;
        const char *mac; /* may be the first 16 bytes only */
    } rows[] = {
        {"case 1",
         bytes(20, 0x0b),
         str("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2",
         str("Jefe"),
         str("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3",
         bytes(20, 0xaa),
         bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", k25, bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 5", bytes(20, 0x0c), str("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {"case 6",
         aa131,
         str("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7",
         aa131,
         str("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
             "be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const row &r : rows) {
        const bytes want = from_hex(r.mac);
        bytes got = vec_hmac(r.key, split(r.msg, 7));
        ASSERT_EQ(got.size(), 32u) << r.what;
        EXPECT_EQ(openssl_hmac::hmac_sha256(r.key, r.msg), got) << r.what;
        got.resize(want.size());
        EXPECT_EQ(got, want) << r.what;
    }
    /* An 80-byte key acts as its 32-byte digest. */
    bytes k80(80);
    for (size_t i = 0; i < k80.size(); i++)
        k80[i] = (uint8_t)(i * 7 + 1);
    const bytes msg = str("an eighty byte key");
    EXPECT_EQ(vec_hmac(k80, {msg}), vec_hmac(openssl_hmac::sha256(k80), {msg}));
    EXPECT_EQ(vec_hmac(k80, {msg}), openssl_hmac::hmac_sha256(k80, msg));
}

TEST(HmacSha256Vector, RandomKeysAndMessagesMatchOpenSsl)
{
    std::mt19937 rng(4231);
    for (int t = 0; t < 200; t++) {
        bytes key(rng() % 140);
        for (uint8_t &b : key)
            b = (uint8_t)rng();
        std::vector<bytes> parts(1 + rng() % 6);
        bytes whole;
        for (bytes &p : parts) {
            p.resize(rng() % 100);
            for (uint8_t &b : p)
                b = (uint8_t)rng();
            whole.insert(whole.end(), p.begin(), p.end());
        }
        EXPECT_EQ(vec_hmac(key, parts), openssl_hmac::hmac_sha256(key, whole)) << t;
    }
}

}  // namespace
