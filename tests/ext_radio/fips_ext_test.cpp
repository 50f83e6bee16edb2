// The FIPS engine of the attached chip, driven through the WHAL's driver
// against the model's engine behind this chip's register space: the AES
// examples of FIPS 197, the CCM examples of RFC 3610 and NIST SP 800-38C
// and vectors with both tag lengths against OpenSSL, the key registers,
// the stop of a key of neither length, and the enable's extra hold bit
// cleared last.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chips/ext/fips.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_fips_ext.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_fips.h"
#include "hw/hw_model.h"
#include "platform/platform_reg_base.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/fips_vector.h"
#include "tests/support/openssl_aead.h"

namespace ext_fips {

namespace {

using fips_test::bytes;
using fips_test::cat;
using fips_test::ccm_vector;
using fips_test::hex;
using fips_test::seq;

/* Offsets of the engine's registers in the chip's space. */
constexpr uint32_t k_key0 = 0x94B028u;
// The enable test reads bit 3 of this word and of the next one back as the on argument it passed.
constexpr uint32_t k_engine = 0x94B07Cu;
constexpr uint32_t k_dmac_enable = 0x9030A8u;

// Each test starts from a reset register model with the engine model installed. If that install
// fails, the fatal assertion leaves set-up before the build step is hooked.
struct ExtFips : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        ASSERT_TRUE(hw_fips::install());
        // The hook is a global pointer, so tear-down sets it back to null and a later test does
        // not inherit this build's step.
        whal_fips_enable_build_step = whal_fips_enable_hold_release;
        // Cleared last, so that writes() shows a test nothing that set-up itself wrote.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        whal_fips_enable_build_step = nullptr;
        hw_fips::uninstall();
        ext_rig::fixture::TearDown();
    }
    /* The writes of the chip's log, as (offset, value). */
    static std::vector<std::pair<uint32_t, uint32_t>> writes()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const hw_ext::access &a : hw_ext::log())
            if (a.write)
                out.emplace_back(a.addr - ext_rig::k_v, a.value);
        return out;
    }
};

TEST_F(ExtFips, SingleBlocksGiveTheFips197ExamplesThroughThisChipsSpace)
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
        hw_ext::log_clear();
        // The FIPS 197 example keys count up from zero, 00 01 02 and so on, so one sequence of 16
        // or 32 bytes gives either key.
        const bytes key = seq(0x00, r.key);
        whal_fips_set_key(WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_0, key.data(), (uint32_t)r.key);
        bytes out(16, 0);
        whal_fips_process(in.data(), 16, 0, out.data());
        EXPECT_EQ(out, hex(r.out));
        /* The block went in at this chip's data-in words. */
        const auto w = writes();
        // The bytes 00 11 22 33 that open the input make the little-endian word 0x33221100.
        // Finding it at this offset shows that the block went through the attached chip's
        // registers; a correct cipher text alone would not show where it was written.
        EXPECT_NE(std::find(w.begin(), w.end(), std::make_pair(0x94B04Cu, 0x33221100u)), w.end());
    }
    EXPECT_EQ(hw_ext::violations(), 0u);
}

TEST_F(ExtFips, CcmExamplesAndVectorsOfBothTagLengths)
{
    struct row {
        const char *name;
        ccm_vector v;
        bytes want; /* empty: OpenSSL's */
    };
    // A 23-byte payload with an 8-byte tag gives 31 bytes of output, and neither the payload nor
    // the associated data fills whole 16-byte blocks.
    ccm_vector rfc;
    rfc.key = seq(0xC0, 16);
    rfc.nonce = hex("00000003020100a0a1a2a3a4a5");
    rfc.aad = seq(0x00, 8);
    rfc.payload = seq(0x08, 23);
    rfc.tag_len = 8;
    // The 33-byte payload is two full blocks and one byte over, so the last block is a partial
    // one; with the 16-byte tag the output is 49 bytes.
    ccm_vector t16;
    t16.key = seq(0x31, 32);
    t16.nonce = seq(0xB0, 13);
    t16.aad = seq(0x07, 20);
    t16.payload = seq(0xE1, 33);
    t16.tag_len = 16;
    const row rows[] = {
        {"RFC 3610 packet vector 1", rfc, hex("588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0")},
        {"NIST SP 800-38C example 3",
         fips_test::nist_example(),
         hex("e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951")},
        {"256-bit key, 16-byte tag", t16, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bytes want =
            !r.want.empty() ? r.want : openssl_aead::seal(false, r.v.key, r.v.nonce, r.v.aad, r.v.payload, r.v.tag_len);
        // Where a published answer exists, OpenSSL must agree with it too. This checks the helper
        // that supplies the only expectation for the row without one.
        if (!r.want.empty())
            EXPECT_EQ(want, openssl_aead::seal(false, r.v.key, r.v.nonce, r.v.aad, r.v.payload, r.v.tag_len));
        // Starts as true so that the check below fails unless the run itself reports that there
        // was no overrun.
        bool overrun = true;
        EXPECT_EQ(fips_test::run(r.v, &overrun), want);
        EXPECT_FALSE(overrun);
        ccm_vector d = r.v;
        d.txrx = WHAL_FIPS_DECRYPT;
        // Decryption takes the cipher text without its tag: for the RFC vector the first 23 of the
        // 31 bytes. The run must then give the 23 payload bytes followed by the same 8 tag bytes.
        d.payload.assign(want.begin(), want.end() - r.v.tag_len);
        EXPECT_EQ(fips_test::run(d), cat(r.v.payload, bytes(want.end() - r.v.tag_len, want.end())));
    }
}

TEST_F(ExtFips, AShortKeyFillsTheKeyRegistersTwiceAndOtherLengthsStop)
{
    const bytes key = seq(0x10, 16);
    whal_fips_set_key(WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_0, key.data(), 16);
    // Eight registers hold the key but 16 bytes fill just four words, so i % 4 expects the words
    // again from register 4 on: register 5 repeats register 1, which holds key bytes 4 to 7.
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + k_key0 + 4 * i), fips_test::le_word(key, i % 4)) << i;
    // 24 bytes is a valid AES key length, but the driver takes 16 or 32 and asserts on this one.
    const bytes k24 = seq(0x10, 24);
    PLAT_EXPECT_STOP(whal_fips_set_key(WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_0, k24.data(), 24),
                     "Assertion \\(\\(key_len == WHAL_FIPS_AES_KEY_LEN_128\\) \\|\\| \\(key_len == "
                     "WHAL_FIPS_AES_KEY_LEN_256\\)\\) failed");
}

TEST_F(ExtFips, EnablingReleasesTheHoldBitLastAndDisablingLeavesIt)
{
    struct row {
        uint32_t on;
        bool releases;
    };
    // The enabling row runs first and leaves both bit 3s set, so the disabling row really has to
    // clear them.
    for (const row r : {row{1, true}, row{0, false}}) {
        SCOPED_TRACE(r.on);
        // Refilled for each row, because the first one clears bit 0. Starting from all ones also
        // shows that the release touches no other bit: 0xFF becomes 0xFE.
        hw_model::poke(WLSX_BASE_ADDR + EXT_FIPS_ENABLE_HOLD, 0xFFu);
        hw_ext::log_clear();
        whal_fips_enable(r.on, WHAL_FIPS_ENGINE_MODE_CCM, 0);
        const auto w = writes();
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + EXT_FIPS_ENABLE_HOLD), r.releases ? 0xFEu : 0xFFu);
        if (r.releases)
            EXPECT_EQ(w.back().first, EXT_FIPS_ENABLE_HOLD);
        EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + k_engine) >> 3 & 1u, r.on);
        EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + k_dmac_enable) >> 3 & 1u, r.on);
    }
}

}  // namespace

}  // namespace ext_fips
