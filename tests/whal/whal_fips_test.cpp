// The FIPS AES engine driven through the WHAL against the engine of the
// hardware model: the key words as the engine gets them, the AAD and
// payload blocks with their valid-byte counts, the published CCM examples
// (NIST SP 800-38C, RFC 3610, IEEE 802.11) and CCM vectors of both key
// lengths, both tag lengths and both directions against OpenSSL, single
// blocks against the AES examples of FIPS 197, the trace ring, the vector
// check of a vector from outside, and the stops of an engine that never
// finishes and of the firmware's own impossible arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/err/err_kvi_client.h"
#include "hw/hw_fips.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/fips_vector.h"
#include "tests/support/openssl_aead.h"

namespace {

using fips_test::blocks_fed;
using fips_test::bytes;
using fips_test::cat;
using fips_test::ccm_vector;
using fips_test::count_of;
using fips_test::hex;
using fips_test::le_word;
using fips_test::nist_example;
using fips_test::seq;

class WhalFips : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        ASSERT_TRUE(hw_fips::install());
    }
    void TearDown() override { hw_fips::uninstall(); }
};

bool is_payload(const fips_test::fed_block &b) { return (b.cmd1 & FIPS_CMD1_PAYLOAD) == FIPS_CMD1_PAYLOAD; }
bool is_aad(const fips_test::fed_block &b) { return (b.cmd1 & FIPS_CMD1_PAYLOAD) == FIPS_CMD1_AAD_BLOCK; }

/* ---- what the engine is given --------------------------------------------------- */

TEST_F(WhalFips, KeyWordsGoInOrderAndAShortKeyTwice)
{
    struct row {
        const char *name;
        size_t len;
        std::vector<size_t> words; /* the key word in each of the eight registers */
    };
    const row rows[] = {
        {"128-bit", 16, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"256-bit", 32, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bytes key = seq(0xA0, r.len);
        hw_model::write_log_clear();
        whal_fips_set_key(WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_1, key.data(), (uint32_t)r.len);
        const auto w = fips_test::writes_in(FIPS_KEY0, 4 * FIPS_KEY_WORDS);
        ASSERT_EQ(w.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(w[i].addr, FIPS_KEY0 + 4 * i);
            EXPECT_EQ(w[i].value, le_word(key, r.words[i])) << "register " << i;
        }
        const uint32_t eng = hw_model::peek(FIPS_ENGINE);
        EXPECT_EQ(eng & FIPS_ENGINE_MODE_MASK, WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_1);
        EXPECT_NE(eng & FIPS_ENGINE_ENABLE, 0u);
        EXPECT_EQ((eng & FIPS_ENGINE_KEY256) != 0, r.len == 32);
        EXPECT_NE(hw_model::peek(DMAC_FIPS_ENABLE) & DMAC_FIPS_ENABLE_BIT, 0u) << "the mirror follows";
    }
    whal_fips_enable(0, 0, 0);
    EXPECT_EQ(hw_model::peek(FIPS_ENGINE) & FIPS_ENGINE_ENABLE, 0u);
    EXPECT_EQ(hw_model::peek(DMAC_FIPS_ENABLE) & DMAC_FIPS_ENABLE_BIT, 0u);
}

/* The AAD's blocks: with the header flag the first carries the two length
 * bytes and up to 14 bytes; the counts are of the block's own bytes. */
TEST_F(WhalFips, AadBlocksAndTheirCounts)
{
    struct row {
        const char *name;
        size_t aad;
        uint32_t hdr;
        std::vector<uint32_t> counts;
    };
    const row rows[] = {
        {"14 bytes with the prefix fit one block", 14, 1, {16}},
        {"15 bytes with the prefix take two", 15, 1, {16, 1}},
        {"one byte with the prefix", 1, 1, {3}},
        {"30 bytes with the prefix", 30, 1, {16, 16}},
        {"16 bytes as they are", 16, 0, {16}},
        {"17 bytes as they are", 17, 0, {16, 1}},
        {"no AAD", 0, 1, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ccm_vector v = nist_example();
        v.aad = seq(0x61, r.aad);
        v.hdr_flag = r.hdr;
        hw_model::write_log_clear();
        const whal_fips_nist_vector rec = v.record();
        whal_fips_nist_start(&rec);
        std::vector<uint32_t> counts;
        for (const auto &b : blocks_fed())
            if (is_aad(b))
                counts.push_back(count_of(b.cmd1));
        EXPECT_EQ(counts, r.counts);
        EXPECT_EQ((hw_model::peek(FIPS_CONFIG) & FIPS_CONFIG_AAD) != 0, r.aad != 0);
    }
}

/* Golden words of the first AAD block of 15 bytes 0x61... with the prefix,
 * and of its second block (the last byte, zero-padded). */
TEST_F(WhalFips, AadBlocksCarryTheBigEndianLengthThenTheBytesZeroPadded)
{
    ccm_vector v = nist_example();
    v.aad = seq(0x61, 15);
    const whal_fips_nist_vector rec = v.record();
    hw_model::write_log_clear();
    whal_fips_nist_start(&rec);
    std::vector<fips_test::fed_block> aad;
    for (const auto &b : blocks_fed())
        if (is_aad(b))
            aad.push_back(b);
    ASSERT_EQ(aad.size(), 2u);
    const uint32_t first[4] = {0x62610F00u, 0x66656463u, 0x6A696867u, 0x6E6D6C6Bu};
    const uint32_t second[4] = {0x0000006Fu, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(aad[0].in[i], first[i]) << i;
        EXPECT_EQ(aad[1].in[i], second[i]) << i;
    }
}

/* The nonce block and the start's command words: golden values for the
 * NIST example (12-byte nonce, 20 bytes of AAD, 24 of payload). */
TEST_F(WhalFips, TheStartWritesTheNonceBlockAndTheLengthsInTheCommandWords)
{
    ccm_vector v = nist_example();
    v.mode = 5;
    const whal_fips_nist_vector rec = v.record();
    hw_model::write_log_clear();
    whal_fips_nist_start(&rec);
    const auto fed = blocks_fed();
    ASSERT_FALSE(fed.empty());
    const uint32_t nonce[4] = {0x13121110u, 0x17161514u, 0x1B1A1918u, 0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(fed[0].in[i], nonce[i]) << i;
    EXPECT_EQ(fed[0].cmd1, 0x00B00028u) << "AAD 20, nonce 12, start";
    EXPECT_EQ(hw_model::peek(FIPS_CMD0), 0x0030000Au) << "payload 24, mode 5, encrypt";
    EXPECT_EQ(hw_model::peek(FIPS_CONFIG), 0x1D5u) << "mode 5, on, AAD, tag code of 8 bytes";
}

/* A payload of 20 bytes: a block of 16 and a final block of 4, zero-padded;
 * without final the last block has no final bit, and the engine's caller
 * writes nothing past the payload and the tag. */
TEST_F(WhalFips, APayloadGoesAsWholeBlocksAndAShortFinalOne)
{
    struct row {
        const char *name;
        size_t len;
        uint32_t final;
        std::vector<uint32_t> counts;
        std::vector<bool> finals;
    };
    const row rows[] = {
        {"20 bytes, final", 20, 1, {16, 4}, {false, true}},
        {"20 bytes, more to come", 20, 0, {16, 4}, {false, false}},
        {"32 bytes, final", 32, 1, {16, 16}, {false, true}},
        {"one byte, final", 1, 1, {1}, {true}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ccm_vector v = nist_example();
        v.payload = seq(0x81, r.len);
        const whal_fips_nist_vector rec = v.record();
        whal_fips_nist_start(&rec);
        hw_model::write_log_clear();
        bytes out(r.len + 16 + fips_test::CANARY_BYTES, fips_test::CANARY);
        whal_fips_process(v.payload.data(), (uint32_t)r.len, r.final, out.data());
        std::vector<uint32_t> counts;
        std::vector<bool> finals;
        std::vector<fips_test::fed_block> payload;
        for (const auto &b : blocks_fed())
            if (is_payload(b) && (b.cmd1 & FIPS_CMD1_TAG_READ) == 0) {
                counts.push_back(count_of(b.cmd1));
                finals.push_back((b.cmd1 & FIPS_CMD1_FINAL) != 0);
                payload.push_back(b);
            }
        EXPECT_EQ(counts, r.counts);
        EXPECT_EQ(finals, r.finals);
        const size_t written = r.len + (r.final != 0 ? v.tag_len : 0u);
        EXPECT_TRUE(std::all_of(out.begin() + (long)written, out.end(), [](uint8_t b) {
            return b == fips_test::CANARY;
        })) << "nothing past the payload and the tag";
        if (r.len == 20) {
            ASSERT_EQ(payload.size(), 2u);
            const uint32_t last[4] = {0x94939291u, 0, 0, 0};
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(payload[1].in[i], last[i]) << i;
        }
    }
}

/* ---- what the engine computes --------------------------------------------------- */

TEST_F(WhalFips, TheNistExampleSealsToItsPublishedCiphertextAndTagAndOpensBack)
{
    const bytes published = hex("e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951");
    ccm_vector v = nist_example();
    EXPECT_EQ(fips_test::run(v), published);

    ccm_vector d = nist_example();
    d.txrx = WHAL_FIPS_DECRYPT;
    d.payload.assign(published.begin(), published.end() - 8);
    EXPECT_EQ(fips_test::run(d), cat(v.payload, bytes(published.end() - 8, published.end())))
        << "the plaintext, then the tag the engine computed over it";
}

/* Published CCM examples besides NIST's (RFC 3610's first packet vector,
 * the CCMP example of IEEE 802.11 with its 22-byte AAD): sealed to their
 * published ciphertext and tag, and opened back to the plaintext with the
 * same tag. */
TEST_F(WhalFips, PublishedCcmExamplesSealAndOpenThroughTheEngine)
{
    struct row {
        const char *name, *key, *nonce, *aad, *payload, *sealed;
    };
    const row rows[] = {
        {"RFC 3610 packet vector 1",
         "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf",
         "00000003020100a0a1a2a3a4a5",
         "0001020304050607",
         "08090a0b0c0d0e0f101112131415161718191a1b1c1d1e",
         "588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0"},
        {"IEEE 802.11 CCMP example",
         "c97c1f67ce371185514a8a19f2bdd52f",
         "005030f1844408b5039776e70c",
         "08400fd2e128a57c5030f1844408abaea5b8fcba0000",
         "f8ba1a55d02f85ae967bb62fb6cda8eb7e78a050",
         "f3d0a2fe9a3dbf2342a643e43246e80c3c04d0197845ce0b16f97623"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ccm_vector v;
        v.key = hex(r.key);
        v.nonce = hex(r.nonce);
        v.aad = hex(r.aad);
        v.payload = hex(r.payload);
        v.tag_len = 8;
        const bytes sealed = hex(r.sealed);
        EXPECT_EQ(fips_test::run(v), sealed);

        ccm_vector d = v;
        d.txrx = WHAL_FIPS_DECRYPT;
        d.payload.assign(sealed.begin(), sealed.end() - 8);
        EXPECT_EQ(fips_test::run(d), cat(v.payload, bytes(sealed.end() - 8, sealed.end())));
    }
}

/* Vectors of both key lengths, both tag lengths, both directions, with and
 * without AAD and payload, against OpenSSL.  A decrypt gives the plaintext
 * and the tag computed over it, which the caller compares. */
TEST_F(WhalFips, CcmVectorsMatchOpenSslBothWays)
{
    struct row {
        const char *name;
        size_t key, nonce, aad, payload;
        uint16_t tag;
    };
    const row rows[] = {
        {"128-bit key, 16-byte tag", 16, 13, 20, 24, 16},
        {"256-bit key, 8-byte tag", 32, 12, 20, 24, 8},
        {"256-bit key, 16-byte tag", 32, 7, 14, 20, 16},
        {"AAD in two blocks, payload of 33", 16, 11, 15, 33, 16},
        {"long AAD", 32, 13, 300, 64, 8},
        {"no AAD", 16, 13, 0, 17, 16},
        {"no payload", 32, 8, 9, 0, 16},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ccm_vector v;
        v.key = seq(0x31, r.key);
        v.nonce = seq(0xB0, r.nonce);
        v.aad = seq(0x07, r.aad);
        v.payload = seq(0xE1, r.payload);
        v.tag_len = r.tag;
        const bytes want = openssl_aead::seal(false, v.key, v.nonce, v.aad, v.payload, r.tag);
        bool overrun = true;
        EXPECT_EQ(fips_test::run(v, &overrun), want);
        EXPECT_FALSE(overrun);

        ccm_vector d = v;
        d.txrx = WHAL_FIPS_DECRYPT;
        d.payload.assign(want.begin(), want.end() - r.tag);
        EXPECT_EQ(fips_test::run(d, &overrun), cat(v.payload, bytes(want.end() - r.tag, want.end())));
        EXPECT_FALSE(overrun);
    }
}

/* Without the header flag the caller's AAD goes in as it is: the host has
 * put the length in front itself, and the result is the same. */
TEST_F(WhalFips, AadWithoutTheHeaderFlagIsFedAsItIs)
{
    ccm_vector v = nist_example();
    ccm_vector raw = v;
    raw.hdr_flag = 0;
    raw.aad = cat(bytes{0x00, (uint8_t)v.aad.size()}, v.aad);
    EXPECT_EQ(fips_test::run(raw), fips_test::run(v));
}

/* Single blocks in another engine mode: the forward cipher, through the
 * key, data-in and data-out registers (FIPS 197's examples). */
TEST_F(WhalFips, SingleBlocksGiveTheFips197Examples)
{
    struct row {
        const char *name;
        size_t key;
        const char *out;
    };
    const row rows[] = {
        {"AES-128", 16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"AES-256", 32, "8ea2b7ca516745bfeafc49904b496089"},
    };
    const bytes in = hex("00112233445566778899aabbccddeeff");
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bytes key = seq(0x00, r.key);
        whal_fips_set_key(WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_0, key.data(), (uint32_t)r.key);
        bytes out(32, 0);
        whal_fips_process(cat(in, in).data(), 32, 0, out.data());
        EXPECT_EQ(out, cat(hex(r.out), hex(r.out)));
    }
}

/* ---- the trace ring -------------------------------------------------------------- */

TEST_F(WhalFips, TheTraceHoldsTheFourMarkersAndNeverAKeyWord)
{
    ccm_vector v = nist_example();
    v.key = hex("0badc0de5eedf00dfeedface8badf00d");
    v.payload = seq(0x20, 20);
    (void)fips_test::run(v);
    uint32_t next = 0;
    const uint32_t *t = whal_fips_trace_get(&next);
    const std::vector<uint32_t> ring(t, t + WHAL_FIPS_TRACE_WORDS);
    for (uint32_t marker :
         {WHAL_FIPS_TRACE_KEY, WHAL_FIPS_TRACE_DATA_IN, WHAL_FIPS_TRACE_DATA_OUT, WHAL_FIPS_TRACE_CMD})
        EXPECT_NE(std::find(ring.begin(), ring.end(), marker), ring.end()) << std::hex << marker;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::find(ring.begin(), ring.end(), le_word(v.key, i)), ring.end()) << "key word " << i;
    EXPECT_EQ(ring[0], WHAL_FIPS_TRACE_KEY) << "a start clears the ring; the key load comes first";
    EXPECT_EQ(ring[1], WHAL_FIPS_TRACE_DATA_IN) << "and then the nonce block";
}

/* A long operation passes the ring's end: the index comes round and the
 * last steps sit just before it, the tag read last; a new start clears
 * what the ring held. */
TEST_F(WhalFips, TheTraceWrapsAfterAHundredWordsAndAStartClearsIt)
{
    ccm_vector v = nist_example();
    v.payload = seq(0x20, 160);
    const bytes out = fips_test::run(v);
    const bytes tag(out.end() - 8, out.end());
    uint32_t next = 0;
    const uint32_t *t = whal_fips_trace_get(&next);
    ASSERT_LT(next, WHAL_FIPS_TRACE_WORDS);
    auto back = [&](uint32_t k) { return t[(next + WHAL_FIPS_TRACE_WORDS - k) % WHAL_FIPS_TRACE_WORDS]; };
    EXPECT_EQ(back(5), WHAL_FIPS_TRACE_DATA_OUT);
    EXPECT_EQ(back(4), le_word(tag, 0));
    EXPECT_EQ(back(3), le_word(tag, 1));
    EXPECT_EQ(back(8), WHAL_FIPS_TRACE_CMD) << "the tag read's command words";
    EXPECT_NE(t[0], WHAL_FIPS_TRACE_KEY) << "the ring came round over the start's key marker";
    EXPECT_NE(std::find(t, t + WHAL_FIPS_TRACE_WORDS, WHAL_FIPS_TRACE_DATA_IN), t + WHAL_FIPS_TRACE_WORDS);

    ccm_vector small = nist_example();
    small.aad.clear();
    small.payload.clear();
    const whal_fips_nist_vector rec = small.record();
    whal_fips_nist_start(&rec);
    t = whal_fips_trace_get(&next);
    ASSERT_LT(next, WHAL_FIPS_TRACE_WORDS);
    EXPECT_TRUE(std::all_of(t + next, t + WHAL_FIPS_TRACE_WORDS, [](uint32_t w) { return w == 0; }));
}

/* ---- a vector from outside ------------------------------------------------------ */

TEST_F(WhalFips, AVectorFromOutsideIsCheckedFieldByField)
{
    struct row {
        const char *name;
        void (*spoil)(whal_fips_nist_vector &);
        whal_fips_status want;
    };
    const row rows[] = {
        {"as it is", [](whal_fips_nist_vector &) {}, WHAL_FIPS_OK},
        {"256-bit key", [](whal_fips_nist_vector &v) { v.key_len = 32; }, WHAL_FIPS_OK},
        {"nonce of 16", [](whal_fips_nist_vector &v) { v.nonce_len = 16; }, WHAL_FIPS_OK},
        {"nonce of 17", [](whal_fips_nist_vector &v) { v.nonce_len = 17; }, WHAL_FIPS_E_NONCE_LEN},
        {"nonce of 4 GiB", [](whal_fips_nist_vector &v) { v.nonce_len = 0xFFFFFFFFu; }, WHAL_FIPS_E_NONCE_LEN},
        {"tag of 12", [](whal_fips_nist_vector &v) { v.tag_len = 12; }, WHAL_FIPS_E_TAG_LEN},
        {"tag of 0", [](whal_fips_nist_vector &v) { v.tag_len = 0; }, WHAL_FIPS_E_TAG_LEN},
        {"AAD of 0xFF00", [](whal_fips_nist_vector &v) { v.aad_len = 0xFF00; }, WHAL_FIPS_OK},
        {"AAD of 0xFF01", [](whal_fips_nist_vector &v) { v.aad_len = 0xFF01; }, WHAL_FIPS_E_AAD_LEN},
        {"key of 24", [](whal_fips_nist_vector &v) { v.key_len = 24; }, WHAL_FIPS_E_KEY_LEN},
        {"key of 0", [](whal_fips_nist_vector &v) { v.key_len = 0; }, WHAL_FIPS_E_KEY_LEN},
        {"direction 2", [](whal_fips_nist_vector &v) { v.txrx = 2; }, WHAL_FIPS_E_DIRECTION},
        {"no key", [](whal_fips_nist_vector &v) { v.key = nullptr; }, WHAL_FIPS_E_NULL},
        {"no nonce", [](whal_fips_nist_vector &v) { v.nonce = nullptr; }, WHAL_FIPS_E_NULL},
        {"no AAD", [](whal_fips_nist_vector &v) { v.aad = nullptr; }, WHAL_FIPS_E_NULL},
        {"no AAD of length 0", [](whal_fips_nist_vector &v) { v.aad = nullptr, v.aad_len = 0; }, WHAL_FIPS_OK},
    };
    const bytes big(64 * 1024, 0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ccm_vector v = nist_example();
        whal_fips_nist_vector rec = v.record();
        rec.key = big.data(); /* every length the check lets through stays in the buffers */
        rec.nonce = big.data();
        rec.aad = big.data();
        r.spoil(rec);
        hw_model::write_log_clear();
        EXPECT_EQ(whal_fips_nist_vector_check(&rec), r.want);
        EXPECT_TRUE(hw_model::write_log().empty()) << "the check touches no register";
    }
    EXPECT_EQ(whal_fips_nist_vector_check(nullptr), WHAL_FIPS_E_NULL);
}

/* A vector from outside run whole: refused ones touch no register, a good
 * one gives the NIST example's published ciphertext and tag. */
TEST_F(WhalFips, AVectorFromOutsideRunsWholeOrIsRefusedBeforeTheEngine)
{
    const bytes published = hex("e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951");
    const ccm_vector v = nist_example();
    struct row {
        const char *name;
        void (*spoil)(whal_fips_nist_vector &);
        bool no_payload;
        uint32_t room;
        whal_fips_status want;
    };
    const row rows[] = {
        {"as it is", [](whal_fips_nist_vector &) {}, false, 32, WHAL_FIPS_OK},
        {"tag of 12", [](whal_fips_nist_vector &r) { r.tag_len = 12; }, false, 64, WHAL_FIPS_E_TAG_LEN},
        {"nonce of 17", [](whal_fips_nist_vector &r) { r.nonce_len = 17; }, false, 64, WHAL_FIPS_E_NONCE_LEN},
        {"direction 2", [](whal_fips_nist_vector &r) { r.txrx = 2; }, false, 64, WHAL_FIPS_E_DIRECTION},
        {"no room for the tag", [](whal_fips_nist_vector &) {}, false, 31, WHAL_FIPS_E_OUT},
        {"no payload", [](whal_fips_nist_vector &) {}, true, 32, WHAL_FIPS_E_OUT},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        whal_fips_nist_vector rec = v.record();
        r.spoil(rec);
        bytes out(64, fips_test::CANARY);
        hw_model::write_log_clear();
        EXPECT_EQ(whal_fips_nist_run(&rec, r.no_payload ? nullptr : v.payload.data(), out.data(), r.room), r.want);
        if (r.want != WHAL_FIPS_OK) {
            EXPECT_TRUE(hw_model::write_log().empty()) << "refused before the engine";
            EXPECT_EQ(out, bytes(64, fips_test::CANARY));
            continue;
        }
        EXPECT_EQ(bytes(out.begin(), out.begin() + 32), published);
        EXPECT_EQ(bytes(out.begin() + 32, out.end()), bytes(32, fips_test::CANARY));
    }
}

/* ---- stops -------------------------------------------------------------------------- */

TEST_F(WhalFips, AnEngineThatNeverFinishesStopsTheImage)
{
    const bytes key = seq(0, 16);
    PLAT_EXPECT_STOP(
        {
            hw_fips::hold_not_done(true);
            whal_fips_set_key(0, key.data(), 16);
            uint8_t out[16];
            whal_fips_process(key.data(), 16, 0, out);
        },
        "desc line=[0-9]+ msg=<Assertion \\(0\\) failed> file=<whal_fips>");
}

/* The firmware's own impossible arguments stop the image as they are. */
TEST_F(WhalFips, TheFirmwaresOwnImpossibleArgumentsStopTheImage)
{
    struct row {
        const char *name;
        void (*spoil)(whal_fips_nist_vector &);
        const char *msg;
    };
    const row rows[] = {
        {"tag of 12", [](whal_fips_nist_vector &v) { v.tag_len = 12; }, "Assertion \\(taglen\\) failed"},
        {"AAD of 0xFF01",
         [](whal_fips_nist_vector &v) { v.aad_len = 0xFF01; },
         "Assertion \\(nist_vector->aad_len <= 0xFF00\\) failed"},
        {"direction 2",
         [](whal_fips_nist_vector &v) { v.txrx = 2; },
         "Assertion \\(nist_vector->txrx <= WHAL_FIPS_DECRYPT\\) failed"},
        {"nonce of 17",
         [](whal_fips_nist_vector &v) { v.nonce_len = 17; },
         "Assertion \\(nist_vector->nonce_len <= WHAL_FIPS_NONCE_MAX\\) failed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        whal_fips_nist_vector rec = nist_example().record();
        r.spoil(rec);
        PLAT_EXPECT_STOP(whal_fips_nist_start(&rec),
                         std::string("desc line=[0-9]+ msg=<") + r.msg + "> file=<whal_fips>");
    }
}

}  // namespace
