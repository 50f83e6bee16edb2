// The MAC's AES block engine driven as the host's known-answer test drives
// it, through the chip model's engine: the published AES vectors for both
// key sizes, the control bits each step leaves, the lengths that never
// reach the engine, a block that stays busy, and the stops on a bad engine
// or key length.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "pcie_radio/whal/whal_fips.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_mac.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes seq(uint8_t first, size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

/* 00 11 22 .. ff, the plaintext of the published vectors. */
bytes plaintext()
{
    bytes b(16);
    for (size_t i = 0; i < 16; ++i)
        b[i] = static_cast<uint8_t>(0x11 * i);
    return b;
}

struct WhalFips : ::testing::Test {
    void SetUp() override { dev_ = pcie_mac::fresh_mac0(); }
    uint32_t ctrl() { return hw_chip::reg_read(MAC_WINDOW + MAC_FIPS_CTRL); }
    whal_dev *dev_ = nullptr;
};

TEST_F(WhalFips, PublishedVectorsComeOutOfTheEngineForBothKeySizes)
{
    struct vec {
        const char *what;
        uint32_t key_len;
        bytes expect;
    };
    const vec cases[] = {
        {"128-bit key",
         16,
         {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a}},
        {"256-bit key",
         32,
         {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89}},
    };
    for (const vec &c : cases) {
        SCOPED_TRACE(c.what);
        bytes key = seq(0, c.key_len);
        whal_fips_select_aes_engine_and_set_key(dev_, 0, key.data(), c.key_len);
        /* Two blocks: the vector's plaintext twice gives its ciphertext twice. */
        bytes in = plaintext();
        in.insert(in.end(), in.begin(), in.end());
        bytes out(32, 0xEE);
        ASSERT_EQ(whal_fips_process(dev_, in.data(), 32, out.data()), 0);
        EXPECT_EQ(bytes(out.begin(), out.begin() + 16), c.expect);
        EXPECT_EQ(bytes(out.begin() + 16, out.end()), c.expect);
    }
}

TEST_F(WhalFips, KeySizeAndEngineBitsAndKeyWordsFollowEachStep)
{
    struct kase {
        const char *what;
        uint32_t engine, key_len;
        uint32_t ctrl_after; /* control once the key is loaded */
    };
    const kase cases[] = {
        {"engine 0, 128-bit", 0, 16, 0},
        {"engine 0, 256-bit", 0, 32, MAC_FIPS_CTRL_KEY256},
        {"engine 1, 128-bit", 1, 16, MAC_FIPS_CTRL_ENGINE},
        {"engine 1, 256-bit", 1, 32, MAC_FIPS_CTRL_ENGINE | MAC_FIPS_CTRL_KEY256},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        /* A control word with every bit set: only the three named bits survive. */
        hw_chip::reg_write(MAC_WINDOW + MAC_FIPS_CTRL, 0xFFFFFFFEu);
        hw_model::write_log_clear();
        bytes key = seq(0xA0, c.key_len);
        whal_fips_select_aes_engine_and_set_key(dev_, c.engine, key.data(), c.key_len);
        std::vector<uint32_t> w = pcie_mac::writes_to(MAC_FIPS_CTRL);
        ASSERT_EQ(w.size(), 2u);
        /* The engine select keeps the key-size bit that was there. */
        EXPECT_EQ(w[0], MAC_FIPS_CTRL_KEY256 | (c.engine ? MAC_FIPS_CTRL_ENGINE : 0u));
        EXPECT_EQ(w[1], c.ctrl_after);
        for (uint32_t i = 0; i < MAC_FIPS_KEY_WORDS; i++) {
            std::vector<uint32_t> k = pcie_mac::writes_to(MAC_FIPS_KEY + 4 * i);
            if (i < c.key_len / 4) {
                ASSERT_EQ(k.size(), 1u) << "key word " << i;
                uint32_t b = 0xA0 + 4 * i;
                EXPECT_EQ(k[0], b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
            } else {
                EXPECT_TRUE(k.empty()) << "key word " << i << " beyond the key";
            }
        }
    }
}

TEST_F(WhalFips, LengthsThatAreNoWholeBlocksNeverReachTheEngine)
{
    struct kase {
        uint32_t len;
        int32_t rc;
    };
    const kase cases[] = {{0, 0}, {1, 1}, {15, 1}, {17, 1}, {31, 1}};
    bytes in(32, 0x5A), out(32, 0xEE);
    for (const kase &c : cases) {
        SCOPED_TRACE(c.len);
        hw_model::write_log_clear();
        EXPECT_EQ(whal_fips_process(dev_, in.data(), c.len, out.data()), c.rc);
        EXPECT_FALSE(pcie_mac::wrote_window());
        EXPECT_EQ(hw_chip::mac_fips_blocks(), 0u);
        EXPECT_EQ(out, bytes(32, 0xEE)) << "nothing written past the caller's bytes";
    }
}

TEST_F(WhalFips, ABlockBusyThroughTheLastPollFailsAndKeepsEarlierOutputs)
{
    bytes key = seq(0, 16);
    whal_fips_select_aes_engine_and_set_key(dev_, 0, key.data(), 16);
    struct kase {
        uint32_t busy_reads;
        int32_t rc;
    };
    /* Busy for 9 reads: the tenth read finds it done. */
    const kase cases[] = {{0, 0}, {9, 0}, {10, 1}, {50, 1}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.busy_reads);
        hw_chip::mac_fips_set_busy_reads(c.busy_reads);
        bytes in = plaintext(), out(16, 0xEE);
        EXPECT_EQ(whal_fips_process(dev_, in.data(), 16, out.data()), c.rc);
        EXPECT_EQ(out[0] == 0x69, c.rc == 0) << "a failed block's output is not read";
    }
    /* A start writes only the start bit with the key-size and engine bits
     * and polls until the tenth read. */
    hw_chip::mac_fips_set_busy_reads(WHAL_FIPS_POLL_READS);
    /* The next start stays busy through every poll. */
    hw_model::write_log_clear();
    EXPECT_EQ(whal_fips_start_and_wait(dev_), -1);
    EXPECT_EQ(pcie_mac::writes_to(MAC_FIPS_CTRL), (std::vector<uint32_t>{MAC_FIPS_CTRL_START}));
}

TEST_F(WhalFips, FirstFailingBlockEndsTheRunWithEarlierBlocksStored)
{
    bytes key = seq(0, 16);
    whal_fips_set_key(dev_, key.data(), 16);
    bytes in = plaintext();
    bytes three;
    for (int i = 0; i < 3; i++)
        three.insert(three.end(), in.begin(), in.end());
    /* The engine answers two blocks, then stays busy for the third. */
    bytes out(48, 0xEE);
    ASSERT_EQ(whal_fips_process(dev_, three.data(), 32, out.data()), 0);
    hw_chip::mac_fips_set_busy_reads(100);
    EXPECT_EQ(whal_fips_process(dev_, three.data() + 32, 16, out.data() + 32), 1);
    EXPECT_EQ(out[0], 0x69);
    EXPECT_EQ(out[16], 0x69);
    EXPECT_EQ(bytes(out.begin() + 32, out.end()), bytes(16, 0xEE));
    EXPECT_EQ(hw_chip::mac_fips_blocks(), 3u);
}

TEST(WhalFipsStop, BadEngineOrKeyLengthStopsTheImage)
{
    struct kase {
        const char *what, *function;
        uint32_t line, engine, key_len;
    };
    const kase cases[] = {
        {"engine 2", "whal_fips_select_aes_engine_and_set_key", 70, 2, 16},
        {"key of 24 bytes", "whal_fips_set_key", 36, 0, 24},
        {"key of 0 bytes", "whal_fips_set_key", 36, 1, 0},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.what);
        heap_test::fatal_stop s = pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                whal_dev *d = pcie_mac::fresh_mac0();
                pcie_assert::print_on_assert();
                uint8_t key[32] = {};
                whal_fips_select_aes_engine_and_set_key(d, c.engine, key, c.key_len);
            },
            pcie_assert::asserted("whal_fips", c.function, (int)c.line));
        pcie_assert::expect_assert_stop(s, c.line);
    }
}

}  // namespace
