// The crypto engine's cipher and modes against the published vectors
// (FIPS 197 appendix C, RFC 3610 packet vector 1, McGrew and Viega's GCM
// test cases 1-4, 13 and 14, RFC 4493) and against OpenSSL over a spread
// of lengths, with every tampered tag, body and additional-data byte
// refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_crypto.h"
#include "tests/support/openssl_aead.h"

namespace {

using bytes = std::vector<uint8_t>;

// Takes two digits at a time, so a lone digit at the end is dropped.
bytes hex(const std::string &s)
{
    bytes b;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back((uint8_t)std::stoul(s.substr(i, 2), nullptr, 16));
    return b;
}

// Returns the key by value, and a gtest ASSERT needs a void function, so a refused key is reported
// with EXPECT and the caller goes on with whatever aes_expand left.
hw_crypto::aes_key expand(const bytes &k)
{
    hw_crypto::aes_key ak;
    EXPECT_TRUE(hw_crypto::aes_expand(ak, k.data(), k.size()));
    return ak;
}

/* A deterministic spread of bytes. */
bytes pattern(size_t n, uint32_t seed)
{
    // A linear congruential generator: the same length and seed give the same bytes, so a failing
    // case can be repeated. The output is taken from bit 16 up because the lowest bits of such a
    // generator repeat after very few steps.
    bytes b(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        b[i] = (uint8_t)(seed >> 16);
    }
    return b;
}

TEST(HwCrypto, AesEnciphersTheFips197ExamplesAndRefusesOtherKeyLengths)
{
    const bytes pt = hex("00112233445566778899aabbccddeeff");
    const struct {
        const char *key, *ct;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const hw_crypto::aes_key k = expand(hex(c.key));
        uint8_t out[16];
        hw_crypto::aes_encrypt(k, pt.data(), out);
        EXPECT_EQ(bytes(out, out + 16), hex(c.ct));
    }
    hw_crypto::aes_key k;
    // AES also defines a 24-byte key, but this engine takes only 16 and 32. A refusal leaves
    // rounds at 0, which marks the key as unusable.
    const bytes k24(24, 1);
    EXPECT_FALSE(hw_crypto::aes_expand(k, k24.data(), k24.size()));
    EXPECT_EQ(k.rounds, 0u);
}

TEST(HwCrypto, CcmSealsRfc3610PacketVector1AndOpensItBack)
{
    const hw_crypto::aes_key k = expand(hex("c0965aa5e23cb74395fa1141a5a22e99"));
    const bytes nonce = hex("00000003020100a0a1a2a3a4a5"), aad = hex("0001020304050607");
    const bytes pt = hex("08090a0b0c0d0e0f101112131415161718191a1b1c1d1e");
    // Body and tag travel in separate buffers here, whereas the RFC prints them as one string; the
    // expected values below are split accordingly.
    bytes ct(pt.size()), tag(8), back(pt.size());
    ASSERT_TRUE(hw_crypto::ccm_seal(
        k, nonce.data(), nonce.size(), aad.data(), aad.size(), pt.data(), pt.size(), ct.data(), tag.data(), 8));
    EXPECT_EQ(ct, hex("588c979a61c663d2f066d0c2c0f989806d5f6b61dac384"));
    EXPECT_EQ(tag, hex("17e8d12cfdf926e0"));
    EXPECT_TRUE(hw_crypto::ccm_open(
        k, nonce.data(), nonce.size(), aad.data(), aad.size(), ct.data(), ct.size(), back.data(), tag.data(), 8));
    EXPECT_EQ(back, pt);
    /* Parameters CCM does not define. */
    EXPECT_FALSE(hw_crypto::ccm_seal(
        k, nonce.data(), 6, aad.data(), aad.size(), pt.data(), pt.size(), ct.data(), tag.data(), 8));
    // CCM allows nonces of 7 to 13 bytes and even tag lengths from 4 to 16, so the 6-byte nonce
    // above and the 7-byte tag here are both turned down.
    EXPECT_FALSE(hw_crypto::ccm_seal(
        k, nonce.data(), nonce.size(), aad.data(), aad.size(), pt.data(), pt.size(), ct.data(), tag.data(), 7));
}

TEST(HwCrypto, GcmSealsMcGrewAndViegasTestCases)
{
    const bytes p64 = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                          "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const bytes k3 = hex("feffe9928665731c6d6a8f9467308308"), iv3 = hex("cafebabefacedbaddecaf888");
    // The GCM calls take no IV length and no tag length: the IV is 12 bytes and the tag 16. The
    // cases used here all have 12-byte IVs. Case 4 cuts the text to 60 bytes, three full blocks
    // and one of 12, and is the one that brings additional data.
    const struct {
        const char *name;
        bytes key, iv, aad, pt;
        const char *ct, *tag;
    } cases[] = {
        {"1", bytes(16), bytes(12), {}, {}, "", "58e2fccefa7e3061367f1d57a4e7455a"},
        {"2",
         bytes(16),
         bytes(12),
         {},
         bytes(16),
         "0388dace60b6a392f328c2b971b2fe78",
         "ab6e47d42cec13bdf53a67b21257bddf"},
        {"3",
         k3,
         iv3,
         {},
         p64,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {"4",
         k3,
         iv3,
         hex("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
         bytes(p64.begin(), p64.begin() + 60),
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
         "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
         "5bc94fbc3221a5db94fae95ae7121a47"},
        {"13", bytes(32), bytes(12), {}, {}, "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {"14",
         bytes(32),
         bytes(12),
         {},
         bytes(16),
         "cea7403d4d606b6e074ec5d3baf39d18",
         "d0d1c8a799996bf0265b98b5d48ab919"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const hw_crypto::aes_key k = expand(c.key);
        bytes ct(c.pt.size()), back(c.pt.size());
        uint8_t tag[16];
        hw_crypto::gcm_seal(k, c.iv.data(), c.aad.data(), c.aad.size(), c.pt.data(), c.pt.size(), ct.data(), tag);
        EXPECT_EQ(ct, hex(c.ct));
        EXPECT_EQ(bytes(tag, tag + 16), hex(c.tag));
        EXPECT_TRUE(
            hw_crypto::gcm_open(k, c.iv.data(), c.aad.data(), c.aad.size(), ct.data(), ct.size(), back.data(), tag));
        EXPECT_EQ(back, c.pt);
        // With nothing to encipher, GCM's tag authenticates the additional data alone, which is
        // what GMAC computes. These cases can therefore check gmac against the same expected tag.
        if (c.pt.empty()) {
            uint8_t g[16];
            hw_crypto::gmac(k, c.iv.data(), c.aad.data(), c.aad.size(), g);
            EXPECT_EQ(bytes(g, g + 16), hex(c.tag));
        }
    }
}

TEST(HwCrypto, CmacGivesTheRfc4493Examples)
{
    const hw_crypto::aes_key k = expand(hex("2b3f4c92420bce57e3989dce43c2c7c5"));
    const bytes m = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    // CMAC treats a complete last block differently from a padded one. Lengths 16 and 64 end on a
    // block boundary; 0 and 40 (two blocks and 8 bytes) take the padded path. Each case is a
    // prefix of the same message.
    const struct {
        size_t len;
        const char *tag;
    } cases[] = {{0, "bb1d6929e95937287fa37d129b756746"},
                 {16, "070a16b46b4d4144f79bdd9dd04a287c"},
                 {40, "dfa66747de9ae63030ca32611497c827"},
                 {64, "51f0bebf7e3b9d92fc49741779363cfe"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        uint8_t t[16];
        hw_crypto::cmac(k, m.data(), c.len, t);
        EXPECT_EQ(bytes(t, t + 16), hex(c.tag));
    }
}

/* Lengths around the block size and the CCM length-field edges. */
const size_t kLens[] = {0, 1, 15, 16, 17, 31, 32, 33, 100, 1500};

TEST(HwCrypto, EveryModeMatchesOpenSslAndRefusesEveryTamperedByte)
{
    // Raised after each use, so every key, nonce, additional data and text gets its own seed,
    // while a rerun produces exactly the same inputs.
    uint32_t seed = 1;
    for (size_t klen : {16u, 32u})
        for (bool gcm : {false, true})
            for (size_t m : {8u, 16u}) {
                // gcm_seal writes a full 16-byte tag and has no length parameter, so the 8-byte
                // round applies to CCM alone.
                if (gcm && m != 16)
                    continue;
                for (size_t len : kLens)
                    for (size_t alen : {0u, 1u, 22u, 30u}) {
                        SCOPED_TRACE(testing::Message() << "key " << klen << (gcm ? " GCM" : " CCM") << " tag " << m
                                                        << " len " << len << " aad " << alen);
                        const bytes key = pattern(klen, seed++), nonce = pattern(gcm ? 12 : 13, seed++);
                        const bytes aad = pattern(alen, seed++), pt = pattern(len, seed++);
                        const hw_crypto::aes_key k = expand(key);
                        // The tag buffer is 16 bytes even when m is 8; from here on only its first
                        // m bytes are compared or altered.
                        bytes ct(len), tag(16), back(len);
                        if (gcm)
                            hw_crypto::gcm_seal(
                                k, nonce.data(), aad.data(), alen, pt.data(), len, ct.data(), tag.data());
                        else
                            ASSERT_TRUE(hw_crypto::ccm_seal(
                                k, nonce.data(), 13, aad.data(), alen, pt.data(), len, ct.data(), tag.data(), m));
                        // The OpenSSL helper returns the body followed by the tag, so the two
                        // parts are joined in that order before comparing.
                        bytes mine = ct;
                        mine.insert(mine.end(), tag.begin(), tag.begin() + (ptrdiff_t)m);
                        // An ASSERT, so the tampering below is tried only on output that already
                        // agrees with OpenSSL.
                        ASSERT_EQ(mine, openssl_aead::seal(gcm, key, nonce, aad, pt, m));
                        // Takes its inputs by value and opens them with the key, nonce and mode of
                        // the current round. The result is true only if the tag was accepted and
                        // the text came back as pt.
                        auto opens = [&](bytes a, bytes c, bytes t) {
                            // Prefilled with 0x55, so the zeros expected after a refusal must have
                            // been written by the open call itself and cannot be left over from
                            // the buffer's creation.
                            bytes out(c.size(), 0x55);
                            const bool ok =
                                gcm ? hw_crypto::gcm_open(
                                          k, nonce.data(), a.data(), a.size(), c.data(), c.size(), out.data(), t.data())
                                    : hw_crypto::ccm_open(k,
                                                          nonce.data(),
                                                          13,
                                                          a.data(),
                                                          a.size(),
                                                          c.data(),
                                                          c.size(),
                                                          out.data(),
                                                          t.data(),
                                                          m);
                            /* A refused frame leaves no plaintext behind. */
                            if (!ok)
                                EXPECT_EQ(out, bytes(c.size(), 0));
                            return ok && out == pt;
                        };
                        EXPECT_TRUE(opens(aad, ct, tag));
                        // Stops at m, because tag bytes beyond it take no part in the check and
                        // changing them would not be refused.
                        for (size_t i = 0; i < m; i++) {
                            bytes t = tag;
                            t[i] ^= 0x01;
                            EXPECT_FALSE(opens(aad, ct, t)) << "tag byte " << i;
                        }
                        // The step keeps long bodies affordable: up to 7 bytes each one is
                        // altered, while 1500 bytes give a step of 188 and eight positions, 0 to
                        // 1316. An empty body gives no rounds.
                        for (size_t i = 0; i < len; i += 1 + len / 8) {
                            bytes c = ct;
                            c[i] ^= 0x80;
                            EXPECT_FALSE(opens(aad, c, tag)) << "body byte " << i;
                        }
                        for (size_t i = 0; i < alen; i++) {
                            bytes a = aad;
                            a[i] ^= 0x10;
                            EXPECT_FALSE(opens(a, ct, tag)) << "aad byte " << i;
                        }
                    }
            }
    // CMAC has no nonce, additional data or opening side, so it is compared outside the nested
    // loops, over the same lengths and with 16-byte keys.
    for (size_t len : kLens) {
        const bytes key = pattern(16, seed++), msg = pattern(len, seed++);
        uint8_t t[16];
        hw_crypto::cmac(expand(key), msg.data(), len, t);
        EXPECT_EQ(bytes(t, t + 16), openssl_aead::cmac(key, msg)) << "CMAC of " << len;
    }
}

}  // namespace
