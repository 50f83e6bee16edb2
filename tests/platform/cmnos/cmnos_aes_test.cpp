/*
 * Software AES, AES-CMAC and AES-GMAC.
 *
 * The published vectors (FIPS 197 appendices A-C, RFC 4493 section 4, the
 * GCM specification's test cases with an empty plaintext, NIST CAVS
 * gcmEncryptExtIV128 with PTlen 0, IEEE 802.1AE annex C 2.1.1) are checked
 * here and, for every one of them and for random keys, nonces and messages
 * of many lengths, against OpenSSL's AES, CMAC and GCM as an independent
 * implementation.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/memheap/lusk_heap.h"
#include "core/memheap/malloc.h"
#include "platform/cmnos/cmnos_aes.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

using test_support::hex;
using test_support::unhex;

// Takes the low byte of one generator output per element. The callers seed with constants, so a
// failing case comes back on the next run; adding or reordering draws changes the data that
// follows.
bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = (uint8_t)rng();
    return b;
}

/* ---- the oracle -------------------------------------------------------------- */

const EVP_CIPHER *ecb_cipher(size_t key_len)
{
    // A length other than 16 or 24 falls through to AES-256, so the key must then hold 32 bytes.
    return key_len == 16 ? EVP_aes_128_ecb() : key_len == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

const EVP_CIPHER *gcm_cipher(size_t key_len)
{
    return key_len == 16 ? EVP_aes_128_gcm() : key_len == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
}

// Encrypts one block in ECB mode, which is the bare block cipher, to compare with our_block.
bytes ossl_block(const bytes &key, const bytes &in)
{
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    // Room for the 16 input bytes and one block more; the resize at the end cuts it to the n + m
    // bytes really written, here 16 + 0.
    bytes out(32);
    int n = 0, m = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(c, ecb_cipher(key.size()), nullptr, key.data(), nullptr), 1);
    // With padding on, a 16-byte input would come out as 32 bytes, the second block being pure
    // padding, and would never equal the 16 bytes of our_block.
    EVP_CIPHER_CTX_set_padding(c, 0);
    EXPECT_EQ(EVP_EncryptUpdate(c, out.data(), &n, in.data(), (int)in.size()), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(c, out.data() + n, &m), 1);
    EVP_CIPHER_CTX_free(c);
    out.resize((size_t)(n + m));
    return out;
}

// The cipher name below fixes AES-128, so the key must be 16 bytes long.
bytes ossl_cmac(const bytes &key, const bytes &msg)
{
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX *c = EVP_MAC_CTX_new(mac);
    // An array and not a literal, because the parameter constructor takes a non-const char
    // pointer. The size 0 given there makes it measure the string itself.
    char cipher[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                           OSSL_PARAM_construct_end()};
    bytes out(16);
    size_t n = 0;
    EXPECT_EQ(EVP_MAC_init(c, key.data(), key.size(), params), 1);
    EXPECT_EQ(EVP_MAC_update(c, msg.data(), msg.size()), 1);
    EXPECT_EQ(EVP_MAC_final(c, out.data(), &n, out.size()), 1);
    EXPECT_EQ(n, 16u);
    EVP_MAC_CTX_free(c);
    EVP_MAC_free(mac);
    return out;
}

/* GCM with the data as additional data only: the tag is the GMAC. */
bytes ossl_gmac(const bytes &key, const bytes &nonce, const bytes &aad)
{
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    int n = 0;
    uint8_t dummy[16];
    // The first call picks the cipher without key or nonce, so that the nonce length can be set
    // before the second call reads the nonce.
    EXPECT_EQ(EVP_EncryptInit_ex(c, gcm_cipher(key.size()), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, (int)nonce.size(), nullptr), 1);
    EXPECT_EQ(EVP_EncryptInit_ex(c, nullptr, nullptr, key.data(), nonce.data()), 1);
    if (!aad.empty()) {
        // A null output buffer is what marks the input as additional data instead of plaintext.
        EXPECT_EQ(EVP_EncryptUpdate(c, nullptr, &n, aad.data(), (int)aad.size()), 1);
    }
    // The tag can be fetched only after the final call. There is no plaintext, so nothing is
    // written to dummy.
    EXPECT_EQ(EVP_EncryptFinal_ex(c, dummy, &n), 1);
    bytes tag(16);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag.data()), 1);
    EVP_CIPHER_CTX_free(c);
    return tag;
}

/* ---- ours, in the same shape ----------------------------------------------------- */

bytes our_block(const bytes &key, const bytes &in)
{
    // The context comes from the firmware heap and belongs to this function, which hands it back
    // with fw_free below. Its length argument is in bytes, while aes_key_expand takes bits.
    aes_ctx *ctx = aes_ctx_create(key.data(), (uint32_t)key.size());
    EXPECT_NE(ctx, nullptr);
    bytes out(16);
    // EXPECT_NE notes a failure but does not return, so the encryption needs its own check; the
    // caller then gets 16 zero bytes.
    if (ctx != nullptr)
        aes_encrypt_block(ctx, in.data(), out.data());
    fw_free(ctx);
    return out;
}

bytes our_cmac(const bytes &key, const bytes &msg)
{
    bytes tag(16);
    // No key length is passed: the key has to hold 16 bytes, as for the AES-128 of ossl_cmac.
    EXPECT_EQ(aes_cmac(key.data(), msg.data(), (uint32_t)msg.size(), tag.data()), AES_OK);
    return tag;
}

bytes our_gmac(const bytes &key, const bytes &nonce, const bytes &aad)
{
    bytes tag(16);
    // The nonce goes in without a length, whereas ossl_gmac uses nonce.size(), so the two can be
    // compared only on nonces of the length aes_gmac expects; the comparisons here use 12 bytes.
    // For an empty aad the data pointer may be null, which goes with length 0.
    EXPECT_EQ(aes_gmac(key.data(), (uint32_t)key.size(), nonce.data(), aad.data(), (uint32_t)aad.size(),
                       tag.data()),
              AES_OK);
    return tag;
}

/* ---- the block cipher --------------------------------------------------------- */

struct block_case {
    // The strings are hex. The length of key selects the variant: 32, 48 or 64 digits for 16, 24
    // or 32 bytes.
    const char *name;
    const char *key, *in, *out;
};

const block_case k_block_cases[] = {
    {"FIPS 197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS 197 C.1 AES-128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS 197 C.2 AES-192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS 197 C.3 AES-256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

TEST(CmnosAes, PublishedBlockVectors)
{
    for (const block_case &c : k_block_cases) {
        SCOPED_TRACE(c.name);
        bytes key = unhex(c.key), in = unhex(c.in);
        // Two separate checks follow: the published value catches an error the oracle might share,
        // and the oracle confirms that the vector was copied correctly.
        bytes out = our_block(key, in);
        EXPECT_EQ(hex(out.data(), 16), c.out);
        EXPECT_EQ(out, ossl_block(key, in));
        /* In place gives the same. */
        aes_ctx *ctx = aes_ctx_create(key.data(), (uint32_t)key.size());
        ASSERT_NE(ctx, nullptr);
        // Input and output are the same buffer, so the plaintext is gone afterwards; the
        // comparison with OpenSSL has to come before this.
        aes_encrypt_block(ctx, in.data(), in.data());
        EXPECT_EQ(in, out);
        fw_free(ctx);
    }
}

// Each schedule word is built from earlier ones, so a mistake in an early step carries through to
// the last word, and checking the two ends covers much of the chain.
TEST(CmnosAes, KeyScheduleMatchesTheLastPublishedWord)
{
    struct sched_case {
        const char *key;
        uint32_t bits;
        int rounds;
        // The index is 43 for 10 rounds, 51 for 12 and 59 for 14: four words for each round and
        // four for the initial key addition.
        uint32_t last;   /* w[4 * (rounds + 1) - 1], FIPS 197 appendix A */
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", 128, 10, 0xb6630ca6u},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 192, 12, 0x01002202u},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 256, 14, 0x706c631eu},
    };
    for (const sched_case &c : cases) {
        SCOPED_TRACE(c.bits);
        // A context on the stack filled by aes_key_expand, with nothing to give back to the heap.
        aes_ctx ctx{};
        bytes key = unhex(c.key);
        EXPECT_EQ(aes_key_expand(&ctx, key.data(), c.bits), c.rounds);
        EXPECT_EQ(ctx.rounds, c.rounds);
        // Key bytes are packed with the first one on top: 2b 7e 15 16 gives 0x2b7e1516.
        EXPECT_EQ(ctx.rk[0], ((uint32_t)key[0] << 24) | ((uint32_t)key[1] << 16) | ((uint32_t)key[2] << 8) | key[3]);
        EXPECT_EQ(ctx.rk[4 * (c.rounds + 1) - 1], c.last);
    }
}

// Splits one encryption at the point where the last round differs: AES leaves out the column
// mixing there, so it is a separate function.
TEST(CmnosAes, RoundCoreAndFinalRoundComposeToTheBlockCipher)
{
    bytes key = unhex("000102030405060708090a0b0c0d0e0f");
    bytes in = unhex("00112233445566778899aabbccddeeff");
    aes_ctx *ctx = aes_ctx_create(key.data(), 16);
    ASSERT_NE(ctx, nullptr);
    uint32_t s[4];
    // Loads the state as four big-endian columns and adds the first round key, which
    // aes_encrypt_rounds expects to be done already. For column 0 that is 0x00112233 ^ 0x00010203
    // = 0x00102030.
    for (unsigned c = 0; c < 4; c++)
        s[c] = (((uint32_t)in[4 * c] << 24) | ((uint32_t)in[4 * c + 1] << 16) | ((uint32_t)in[4 * c + 2] << 8) |
                in[4 * c + 3]) ^ ctx->rk[c];
    aes_encrypt_rounds(ctx, s);
    /* FIPS 197 C.1: the state at the start of round 10 (round[10].start). */
    EXPECT_EQ(s[0], 0xbd6e7c3du);
    EXPECT_EQ(s[1], 0xf2b5779eu);
    EXPECT_EQ(s[2], 0x0b61216eu);
    EXPECT_EQ(s[3], 0x8b10b689u);
    uint8_t out[16];
    // Consumes the state left by the nine inner rounds and writes it out as bytes in the order of
    // the input.
    aes_encrypt_final_round(ctx, s, out);
    EXPECT_EQ(hex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    fw_free(ctx);
}

TEST(CmnosAes, RandomKeysAndBlocksAgreeWithOpenSsl)
{
    std::mt19937 rng(0xAE5);
    for (size_t key_len : {16u, 24u, 32u}) {
        for (int i = 0; i < 40; i++) {
            bytes key = random_bytes(rng, key_len), in = random_bytes(rng, 16);
            // ASSERT stops at the first mismatch and prints its key.
            ASSERT_EQ(our_block(key, in), ossl_block(key, in)) << "key " << hex(key.data(), key.size());
        }
    }
}

TEST(CmnosAes, BadKeyLengthsGiveNoContext)
{
    // The array has 64 bytes, so the huge length in the list must be refused before the key is
    // read that far.
    uint8_t key[64] = {1, 2, 3};
    // Taken before the refused calls and compared after them, so a context left allocated on an
    // error path shows up as a higher count.
    uint32_t before = lusk_heap_used_blocks();
    for (uint32_t len : {0u, 1u, 8u, 15u, 17u, 20u, 23u, 25u, 31u, 33u, 64u, 0xFFFFFFFFu})
        EXPECT_EQ(aes_ctx_create(key, len), nullptr) << len;
    EXPECT_EQ(aes_ctx_create(nullptr, 16), nullptr);
    /* The refused contexts went back to the heap. */
    EXPECT_EQ(lusk_heap_used_blocks(), before);

    aes_ctx ctx{};
    // 160 and 224 bits are whole numbers of words but not AES key sizes, so a check for multiples
    // of 32 would not be enough. Success returns the round count, hence the test for a negative
    // result.
    for (uint32_t bits : {0u, 64u, 127u, 129u, 160u, 224u, 255u, 512u})
        EXPECT_LT(aes_key_expand(&ctx, key, bits), 0) << bits;
    EXPECT_LT(aes_key_expand(&ctx, nullptr, 128), 0);
    EXPECT_LT(aes_key_expand(nullptr, key, 128), 0);
}

/* ---- CMAC ------------------------------------------------------------------ */

const char k_rfc4493_key[] = "2b7e151628aed2a6abf7158809cf4f3c";
// Four blocks of message; the cases below use its first 0, 16, 40 or 64 bytes.
const char k_rfc4493_msg[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411"
    "e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(CmnosAesCmac, Rfc4493Examples)
{
    // The lengths cover both endings of CMAC: 16 and 64 end on a full block and use K1, while 0
    // and 40 need padding and use K2. 40 is two blocks and 8 bytes.
    struct cmac_case {
        size_t len;
        const char *tag;
    } cases[] = {
        {0, "bb1d6929e95937287fa37d129b756746"},
        {16, "070a16b46b4d4144f79bdd9dd04a287c"},
        {40, "dfa66747de9ae63030ca32611497c827"},
        {64, "51f0bebf7e3b9d92fc49741779363cfe"},
    };
    bytes key = unhex(k_rfc4493_key);
    bytes all = unhex(k_rfc4493_msg);
    ASSERT_EQ(all.size(), 64u);
    for (const cmac_case &c : cases) {
        SCOPED_TRACE(c.len);
        bytes msg(all.begin(), all.begin() + (long)c.len);
        bytes tag = our_cmac(key, msg);
        EXPECT_EQ(hex(tag.data(), 16), c.tag);
        EXPECT_EQ(tag, ossl_cmac(key, msg));
    }
}

TEST(CmnosAesCmac, SubkeysByDoubling)
{
    /* RFC 4493 2.4: L = AES(K, 0); K1 = dbl(L); K2 = dbl(K1). */
    bytes key = unhex(k_rfc4493_key);
    bytes l = our_block(key, bytes(16, 0));
    EXPECT_EQ(hex(l.data(), 16), "7df76b0c1ab899b33e42f047b91b546f");
    uint8_t k1[16], k2[16];
    // L starts with 0x7d, whose top bit is clear, so K1 is a plain left shift. K1 starts with
    // 0xfb, so the next doubling folds 0x87 into the last byte: 0xde shifted is 0xbc, and 0xbc ^
    // 0x87 = 0x3b.
    aes_cmac_dbl(l.data(), k1);
    aes_cmac_dbl(k1, k2);
    EXPECT_EQ(hex(k1, 16), "fbeed618357133667c85e08f7236a8de");   /* no carry */
    EXPECT_EQ(hex(k2, 16), "f7ddac306ae266ccf90bc11ee46d513b");   /* carry: 0x87 folded in */
    // With just the top bit set the shift leaves nothing, so the result is the folded constant
    // alone.
    uint8_t top[16] = {0x80}, out[16];
    aes_cmac_dbl(top, out);
    EXPECT_EQ(hex(out, 16), "00000000000000000000000000000087");
    // This replaces k1, so the checks that need its old value stand above. In place, the top bit
    // of byte 0 must be read before that byte is overwritten.
    aes_cmac_dbl(k1, k1);   /* in place */
    EXPECT_EQ(hex(k1, 16), hex(k2, 16));
}

// 0xF0 + i has i in its low four bits, so the xor is 0xF0 in all 16 bytes; for i = 5, 0x05 ^ 0xF5.
TEST(CmnosAesCmac, BlockXorIsByteWise)
{
    uint8_t a[16], b[16];
    for (unsigned i = 0; i < 16; i++)
        a[i] = (uint8_t)i, b[i] = (uint8_t)(0xF0 + i);
    aes_block_xor(a, b);
    for (unsigned i = 0; i < 16; i++)
        EXPECT_EQ(a[i], (uint8_t)(i ^ (0xF0 + i)));
}

// Shared by the CMAC and GMAC tests. Groups such as 15, 16, 17 and 255, 256, 257 sit around block
// boundaries, where the treatment of the last block changes.
const size_t k_lengths[] = {0,   1,   2,   7,   12,  15,  16,  17,  31,  32,  33,  47,  48,
                            49,  63,  64,  65,  100, 127, 128, 129, 255, 256, 257, 511, 512,
                            513, 777, 1000, 1023, 1024, 1025, 1499, 1500, 1501, 1999, 2000};

TEST(CmnosAesCmac, RandomKeysAndLengthsAgreeWithOpenSsl)
{
    std::mt19937 rng(0xC3AC);
    for (size_t len : k_lengths) {
        for (int i = 0; i < 3; i++) {
            bytes key = random_bytes(rng, 16), msg = random_bytes(rng, len);
            // The length in the message, together with the fixed seed, is enough to find the
            // failing case again.
            ASSERT_EQ(our_cmac(key, msg), ossl_cmac(key, msg)) << "length " << len;
        }
    }
}

// aes_cmac_core must carry a partly filled block from one piece to the next, since the cuts fall
// anywhere within a block.
TEST(CmnosAesCmac, PiecesGiveTheTagOfTheirConcatenation)
{
    std::mt19937 rng(0x91EC);
    bytes key = random_bytes(rng, 16);
    // One context serves all lengths, so a call must leave nothing in it that changes the next
    // tag.
    aes_ctx *ctx = aes_ctx_create(key.data(), 16);
    ASSERT_NE(ctx, nullptr);
    for (size_t len : k_lengths) {
        bytes msg = random_bytes(rng, len);
        bytes want = ossl_cmac(key, msg);
        /* Random cuts, empty pieces included (a cut may repeat). */
        std::vector<size_t> cuts = {0, len};
        // Taking the remainder by len + 1 lets a cut fall on the very end too; length 0 has no
        // other place to cut.
        for (int i = 0; i < 5; i++)
            cuts.push_back(len == 0 ? 0 : rng() % (len + 1));
        // Sorting makes neighbouring cuts the start and end of a piece, so no length goes
        // negative. Seven cuts give six pieces: for length 16, cuts 0, 3, 3, 9, 12, 16, 16 give 3,
        // 0, 6, 3, 4 and 0 bytes.
        std::sort(cuts.begin(), cuts.end());
        std::vector<aes_cmac_piece> pieces;
        // The pieces point into msg without copying it, so msg has to stay unchanged until the tag
        // is computed.
        for (size_t i = 0; i + 1 < cuts.size(); i++)
            pieces.push_back({msg.data() + cuts[i], (uint32_t)(cuts[i + 1] - cuts[i])});
        uint8_t tag[16];
        ASSERT_EQ(aes_cmac_core(ctx, pieces.data(), (uint32_t)pieces.size(), tag), AES_OK);
        EXPECT_EQ(bytes(tag, tag + 16), want) << "length " << len;
    }
    /* No pieces at all is the empty message. */
    uint8_t tag[16];
    ASSERT_EQ(aes_cmac_core(ctx, nullptr, 0, tag), AES_OK);
    EXPECT_EQ(bytes(tag, tag + 16), ossl_cmac(key, {}));
    fw_free(ctx);
}

TEST(CmnosAesCmac, BadArgumentsWriteNoTag)
{
    bytes key = unhex(k_rfc4493_key);
    uint8_t tag[16];
    // A known pattern, so that a refused call that still writes to the tag is noticed in the loop
    // below.
    memset(tag, 0xA5, sizeof(tag));
    EXPECT_LT(aes_cmac(nullptr, tag, 1, tag), 0);
    EXPECT_LT(aes_cmac(key.data(), nullptr, 5, tag), 0);
    EXPECT_LT(aes_cmac(key.data(), key.data(), 1, nullptr), 0);
    // A null pointer is refused when its length is not zero, both for the bytes of a piece and for
    // the piece list itself.
    aes_cmac_piece bad = {nullptr, 3};
    aes_ctx ctx{};
    ASSERT_EQ(aes_key_expand(&ctx, key.data(), 128), 10);
    EXPECT_LT(aes_cmac_core(&ctx, &bad, 1, tag), 0);
    EXPECT_LT(aes_cmac_core(&ctx, nullptr, 2, tag), 0);
    EXPECT_LT(aes_cmac_core(nullptr, nullptr, 0, tag), 0);
    // Has to run before the valid call below, which overwrites the pattern.
    for (uint8_t b : tag)
        EXPECT_EQ(b, 0xA5);
    /* A null message of length 0 is the empty message. */
    EXPECT_EQ(aes_cmac(key.data(), nullptr, 0, tag), AES_OK);
    EXPECT_EQ(hex(tag, 16), "bb1d6929e95937287fa37d129b756746");
}

TEST(CmnosAesCmac, ContextsGoBackToTheHeap)
{
    bytes key(16, 7), msg(100, 1);
    uint8_t tag[16];
    uint32_t before = lusk_heap_used_blocks();
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(aes_cmac(key.data(), msg.data(), (uint32_t)msg.size(), tag), AES_OK);
        // The first bytes of msg double as the nonce; the tag's value does not matter here, just
        // the heap use.
        ASSERT_EQ(aes_gmac(key.data(), 16, msg.data(), msg.data(), (uint32_t)msg.size(), tag), AES_OK);
    }
    // The count is compared after 40 calls, so even one block kept per call would show.
    EXPECT_EQ(lusk_heap_used_blocks(), before);
}

/* ---- GMAC ------------------------------------------------------------------ */

struct gmac_case {
    // As in block_case the strings are hex; an empty aad stands for no data.
    const char *name;
    const char *key, *nonce, *aad, *tag;
};

const gmac_case k_gmac_cases[] = {
    /* GCM specification, test cases 1, 7 and 13: zero key, zero nonce, empty plaintext. */
    {"GCM test case 1", "00000000000000000000000000000000", "000000000000000000000000", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {"GCM test case 7", "000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
     "cd33b28ac773f74ba00ed1f312572435"},
    {"GCM test case 13", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    /* NIST CAVS gcmEncryptExtIV128, PTlen 0, AADlen 128, count 0. */
    {"NIST GMAC 128", "77be63708971c4e240d1cb79e8d77feb", "e0e00f19fed7ba0136a797f3",
     "7a43ec1d9c0a5a78a0b16533a6213cab", "209fcc8d3675ed938e9c7166709dd946"},
    /* IEEE 802.1AE annex C 2.1.1: 54-byte frame, authentication only (GCM-AES-128). */
    {"802.1AE C.2.1.1", "ad7a2bd03eac835a6f620fdcb506b345", "12153524c0895e81b2c28465",
     "d609b1f056637a0d46df998d88e5222ab2c2846512153524c0895e8108000f101112131415161718191a1b1c1d1e1f20"
     "2122232425262728292a2b2c2d2e2f30313233340001",
     "f09478a9b09007d06f46e9b6a1da25dd"},
};

TEST(CmnosAesGmac, PublishedVectors)
{
    // The data lengths differ in how they end: none at all, exactly one block, and 54 bytes, which
    // is three blocks and 6 bytes that must be padded.
    for (const gmac_case &c : k_gmac_cases) {
        SCOPED_TRACE(c.name);
        bytes key = unhex(c.key), nonce = unhex(c.nonce), aad = unhex(c.aad);
        bytes tag = our_gmac(key, nonce, aad);
        EXPECT_EQ(hex(tag.data(), 16), c.tag);
        EXPECT_EQ(tag, ossl_gmac(key, nonce, aad));
    }
}

TEST(CmnosAesGmac, EmptyDataGivesTheEncryptedCounterBlock)
{
    /* GHASH of the all-zero length block is 0, so the tag is AES(K, J0). */
    std::mt19937 rng(0x6A);
    for (size_t key_len : {16u, 24u, 32u}) {
        bytes key = random_bytes(rng, key_len), nonce = random_bytes(rng, 12);
        // For a 12-byte nonce GCM forms its first counter block by appending the 32-bit big-endian
        // number 1.
        bytes j0 = nonce;
        j0.insert(j0.end(), {0, 0, 0, 1});
        // Ties GMAC to the block cipher without the oracle: a failure here with good block vectors
        // points at the counter block or the final xor.
        EXPECT_EQ(our_gmac(key, nonce, {}), our_block(key, j0));
    }
}

uint32_t be32(const uint8_t *p) { return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]; }

// Turns 32 hex digits into the four big-endian words the field functions work on; fewer digits
// would be read past their end.
void words(const char *h, uint32_t w[4])
{
    bytes b = unhex(h);
    for (unsigned i = 0; i < 4; i++)
        w[i] = be32(b.data() + 4 * i);
}

TEST(CmnosAesGmac, FieldMultiplication)
{
    /* GCM specification test case 2: H = AES(0, 0), X1 = C1 · H. */
    uint32_t h[4], c[4], z[4], want[4];
    words("66e94bd4ef8a2c3b884cfa59ca342b2e", h);
    words("0388dace60b6a392f328c2b971b2fe78", c);
    words("5e2ec746917062882c85b0685353deb7", want);
    // The third argument receives the product of the first two.
    gmac_gf_mult(c, h, z);
    EXPECT_EQ(memcmp(z, want, sizeof(z)), 0);
    gmac_gf_mult(h, c, z);   /* commutes */
    EXPECT_EQ(memcmp(z, want, sizeof(z)), 0);
    /* The element 1 is the top bit of byte 0. */
    uint32_t one[4] = {0x80000000u, 0, 0, 0};
    gmac_gf_mult(h, one, z);
    EXPECT_EQ(memcmp(z, h, sizeof(z)), 0);
    /* x · x^127 wraps to the reduction polynomial R = 0xE1 || 0^120. */
    uint32_t x[4] = {0x40000000u, 0, 0, 0}, x127[4] = {0, 0, 0, 1}, r[4] = {0xE1000000u, 0, 0, 0};
    // Bits count from the top, so x is 0x40000000 in the first word and x^127 the lowest bit of
    // the last. Their product x^128 reduces to 1 + x + x^2 + x^7, which is 1110 0001 in the first
    // byte, or 0xE1.
    gmac_gf_mult(x, x127, z);
    EXPECT_EQ(memcmp(z, r, sizeof(z)), 0);
    /* In place. */
    uint32_t y[4] = {c[0], c[1], c[2], c[3]};
    // The first factor is also the destination, as when a hash value is updated in place, so its
    // words must not be lost while the product is built.
    gmac_gf_mult(y, h, y);
    EXPECT_EQ(memcmp(y, want, sizeof(y)), 0);
}

TEST(CmnosAesGmac, GhashUpdatePadsTheLastBlockAndXorIsWordWise)
{
    uint32_t h[4], y[4] = {0, 0, 0, 0}, want[4];
    words("66e94bd4ef8a2c3b884cfa59ca342b2e", h);
    words("5e2ec746917062882c85b0685353deb7", want);
    bytes c = unhex("0388dace60b6a392f328c2b971b2fe78");
    // From a zero y the update is just block times H, so the product of the previous test is
    // expected again.
    gmac_ghash_update(h, y, c.data(), 16);
    EXPECT_EQ(memcmp(y, want, sizeof(y)), 0);
    /* Five bytes are hashed as five bytes and eleven zeros. */
    bytes padded = unhex("0102030405");
    padded.resize(16, 0);
    // Both start from the same nonzero value, which shows that the old hash is mixed in also when
    // the block is short.
    uint32_t y1[4] = {1, 2, 3, 4}, y2[4] = {1, 2, 3, 4};
    gmac_ghash_update(h, y1, padded.data(), 5);
    gmac_ghash_update(h, y2, padded.data(), 16);
    EXPECT_EQ(memcmp(y1, y2, sizeof(y1)), 0);
    /* Nothing to hash leaves y alone. */
    uint32_t y3[4] = {9, 8, 7, 6};
    // With length 0 the data pointer is not needed, so null is accepted.
    gmac_ghash_update(h, y3, nullptr, 0);
    EXPECT_EQ(y3[0], 9u);
    EXPECT_EQ(y3[3], 6u);

    uint32_t a[4] = {0xFFFF0000u, 1, 2, 0x80000000u}, b[4] = {0x0F0F0F0Fu, 3, 2, 1};
    // The result lands in the first argument; equal words cancel, as 2 ^ 2 = 0 in the third.
    gmac_xor_block(a, b);
    EXPECT_EQ(a[0], 0xF0F00F0Fu);
    EXPECT_EQ(a[1], 2u);
    EXPECT_EQ(a[2], 0u);
    EXPECT_EQ(a[3], 0x80000001u);
}

TEST(CmnosAesGmac, RandomKeysNoncesAndLengthsAgreeWithOpenSsl)
{
    std::mt19937 rng(0x63AC);
    for (size_t len : k_lengths) {
        for (size_t key_len : {16u, 24u, 32u}) {
            // The declarators are evaluated from left to right, so key, nonce and data are drawn
            // from the generator in a fixed order.
            bytes key = random_bytes(rng, key_len), nonce = random_bytes(rng, 12), aad = random_bytes(rng, len);
            ASSERT_EQ(our_gmac(key, nonce, aad), ossl_gmac(key, nonce, aad))
                << "length " << len << " key " << key_len;
        }
    }
}

TEST(CmnosAesGmac, BadArgumentsWriteNoTag)
{
    uint8_t key[32] = {0}, nonce[12] = {0}, data[4] = {0};
    uint8_t tag[16];
    memset(tag, 0x5A, sizeof(tag));
    // 24 is missing from this list because it is a valid length; 16 and 32 are bracketed by their
    // neighbours.
    for (uint32_t len : {0u, 8u, 15u, 17u, 31u, 33u})
        EXPECT_LT(aes_gmac(key, len, nonce, data, 4, tag), 0) << len;
    EXPECT_LT(aes_gmac(nullptr, 16, nonce, data, 4, tag), 0);
    EXPECT_LT(aes_gmac(key, 16, nullptr, data, 4, tag), 0);
    EXPECT_LT(aes_gmac(key, 16, nonce, nullptr, 4, tag), 0);
    EXPECT_LT(aes_gmac(key, 16, nonce, data, 4, nullptr), 0);
    for (uint8_t b : tag)
        EXPECT_EQ(b, 0x5A);
    // Comes after the pattern check because it does write the tag: null data is refused with
    // length 4 but accepted with length 0.
    EXPECT_EQ(aes_gmac(key, 16, nonce, nullptr, 0, tag), AES_OK);
    EXPECT_EQ(hex(tag, 16), "58e2fccefa7e3061367f1d57a4e7455a");
}

}  // namespace
