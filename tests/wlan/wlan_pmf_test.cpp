/*
 * Management-frame protection: the Management MIC element of protected
 * beacons (BIP-CMAC-128 and BIP-GMAC-256, the IPN rising per beacon from
 * the installed one) checked byte for byte against an MMIE that OpenSSL
 * signs over additional data the test builds itself
 * (tests/support/bip_frames.h); the ciphers that get no MMIE; the station's
 * check of received beacons and group frames: valid, replayed, a MIC
 * failure, a wrong Key ID, frames too short to hold an MMIE, the counters
 * and the beacon kick-out; and the key updates' reinstall rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/bip_frames.h"
#include "tests/support/mbssid_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"

namespace pmf_test {

using test_bip::bytes;
using wlan_test::logs_since;

const test_mbssid::mac kAp{{0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01}};
constexpr uint32_t kVdev = 3;

bytes key_of(size_t n, uint8_t base)
{
    bytes k(n);
    for (size_t i = 0; i < n; i++)
        k[i] = (uint8_t)(base + i);
    return k;
}

bytes ipn_bytes(uint64_t v)
{
    bytes b(8, 0);
    for (int i = 0; i < 6; i++)
        b[(size_t)i] = (uint8_t)(v >> (8 * i));
    return b;
}

/* A beacon with Retry, PM and More Data set in frame control byte 1 and a
 * nonzero Timestamp: both must be masked by the additional data. */
bytes beacon()
{
    bytes f = test_mbssid::frame(kAp, kAp, {test_mbssid::ssid_element("pmf"), test_mbssid::element(3, {36})});
    f[1] = 0x38;
    return f;
}

class Pmf : public ::testing::Test {
protected:
    void SetUp() override { wlan_pmf_reset(); }
    void TearDown() override { wlan_pmf_reset(); }
    void bigtk(uint32_t cipher, const bytes &key, uint64_t ipn, uint32_t ix = 6)
    {
        wlan_pmf_set_bip_cipher(kVdev, cipher);
        wlan_pmf_update_bigtk(kVdev, ix, (uint32_t)key.size(), ipn_bytes(ipn).data(), key.data());
    }
};

struct tx_case {
    const char *name;
    uint32_t cipher;
    size_t key_len;
    bool gmac;
};

TEST_F(Pmf, BeaconMmieMatchesOpensslAndItsIpnRises)
{
    const tx_case cases[] = {
        {"BIP-CMAC-128", 7, 16, false},
        {"BIP-GMAC-128", 10, 16, true},
        {"BIP-GMAC-256", 15, 32, true},
    };
    for (const tx_case &c : cases) {
        wlan_pmf_reset();
        const bytes key = key_of(c.key_len, 0x40);
        const uint64_t first = 0x0000123456FEull;
        bigtk(c.cipher, key, first);
        for (uint64_t i = 0; i < 3; i++) {
            const bytes b = beacon();
            bytes buf = b;
            buf.resize(b.size() + 64, 0xEE);
            uint32_t n = 0;
            ASSERT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), (uint32_t)b.size(), 64, &n), 1u) << c.name;
            ASSERT_EQ(n, c.gmac ? 26u : 18u) << c.name;
            buf.resize(b.size() + n);
            const bytes want = test_bip::signed_frame(b, key, c.gmac, true, 6, first + i);
            EXPECT_EQ(buf, want) << c.name << " beacon " << i;
        }
    }
}

TEST_F(Pmf, BeaconsGetNoMmieWithoutProtectionKeyOrRoom)
{
    struct none_case {
        const char *name;
        uint32_t cipher;
        size_t key_len;
        uint32_t frame_len, room;
        const char *log; /* null: nothing logged */
    };
    const none_case cases[] = {
        {"cipher 12", 12, 16, 60, 64, "11W PMF: Beacon add MMIE no MMIE for cipher %d"},
        {"cipher 13", 13, 32, 60, 64, "11W PMF: Beacon add MMIE no MMIE for cipher %d"},
        {"cipher 14", 14, 32, 60, 64, "11W PMF: Beacon add MMIE no MMIE for cipher %d"},
        {"CMAC with a 32-byte key", 7, 32, 60, 64, "11W PMF: Beacon add MMIE no MMIE for cipher %d"},
        {"frame of 23 bytes", 7, 16, 23, 64, "11W PMF: Beacon add MMIE can not handle frame size: %d"},
        {"frame of 3518 bytes", 7, 16, 3518, 64, "11W PMF: Beacon add MMIE can not handle frame size: %d"},
        {"room short of the MMIE", 7, 16, 60, 17, "11W PMF: Beacon add MMIE can not handle frame size: %d"},
    };
    bytes buf(4000, 0xEE);
    for (const none_case &c : cases) {
        wlan_pmf_reset();
        bigtk(c.cipher, key_of(c.key_len, 1), 1);
        const uint32_t mark = wlan_log_mem_written();
        uint32_t n = 0xAB;
        const bytes before = buf;
        EXPECT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), c.frame_len, c.room, &n), 0u) << c.name;
        EXPECT_EQ(n, 0xABu) << c.name;
        EXPECT_EQ(buf, before) << c.name;
        EXPECT_EQ(logs_since(mark, c.log).size(), 1u) << c.name;
    }
    /* Protection off; no BIGTK. */
    wlan_pmf_reset();
    uint32_t n = 0;
    EXPECT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), 60, 64, &n), 0u);
    wlan_pmf_set_beacon_protection(kVdev, 1);
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), 60, 64, &n), 0u);
    EXPECT_EQ(logs_since(mark, "11W PMF: Beacon add MMIE No BIGTK installed").size(), 1u);
    EXPECT_EQ(wlan_pmf_beacon_add_mmie(WLAN_PMF_VDEVS, buf.data(), 60, 64, &n), 0u);
}

TEST_F(Pmf, SameBigtkAgainChangesNothing)
{
    const bytes key = key_of(16, 9);
    bigtk(7, key, 100);
    bytes buf = beacon();
    const uint32_t len = (uint32_t)buf.size();
    buf.resize(len + 18);
    uint32_t n = 0;
    ASSERT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), len, 18, &n), 1u);
    const uint32_t mark = wlan_log_mem_written();
    bigtk(7, key, 100);
    EXPECT_EQ(logs_since(mark, "igtk: Same key reinstalled").size(), 1u);
    const auto upd = logs_since(mark, "11W PMF: Update BiGTK vdevId=%d, keyIdx=%d, KeyLen=%d");
    ASSERT_EQ(upd.size(), 1u);
    EXPECT_EQ(upd[0].args, (std::vector<uint32_t>{kVdev, 6u, 16u}));
    /* The IPN goes on from the beacon sent, not from the installed one. */
    ASSERT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), len, 18, &n), 1u);
    EXPECT_EQ(test_bip::ipn_of(buf.data() + len + 4), 101u);
    /* A key above 32 bytes is ignored. */
    const bytes big = key_of(33, 0);
    wlan_pmf_update_bigtk(kVdev, 7, 33, ipn_bytes(1).data(), big.data());
    EXPECT_EQ(wlan_pmf_key_get(kVdev, 7), nullptr);
    EXPECT_NE(wlan_pmf_key_get(kVdev, 6), nullptr);
}

struct rx_case {
    const char *name;
    bytes frame;
    bool valid;
    const char *log;
};

TEST_F(Pmf, StationChecksBeaconMmies)
{
    for (const bool gmac : {false, true}) {
        SCOPED_TRACE(gmac ? "GMAC-256" : "CMAC");
        wlan_pmf_reset();
        const bytes key = key_of(gmac ? 32 : 16, 0x70);
        bigtk(gmac ? 15 : 7, key, 0xFF);
        const bytes b = beacon();
        bytes bad_mic = test_bip::signed_frame(b, key, gmac, true, 6, 0x101);
        bad_mic.back() ^= 1;
        bytes not_mmie = test_bip::signed_frame(b, key, gmac, true, 6, 0x102);
        not_mmie[not_mmie.size() - (gmac ? 26 : 18)] = 221;
        const rx_case cases[] = {
            {"IPN 0x100 after 0xFF", test_bip::signed_frame(b, key, gmac, true, 6, 0x100), true, "11W PMF: MMIE valid"},
            {"the same IPN again",
             test_bip::signed_frame(b, key, gmac, true, 6, 0x100),
             false,
             "11w PMF: BC/MC/Beacon MGMT IPN check Failed"},
            {"an older IPN",
             test_bip::signed_frame(b, key, gmac, true, 6, 0x0FF),
             false,
             "11w PMF: BC/MC/Beacon MGMT IPN check Failed"},
            {"a MIC failure", bad_mic, false, gmac ? "11w PMF: BC/MC/Beacon GMAC" : "11w PMF: BC/MC/Beacon CMAC"},
            {"another Key ID",
             test_bip::signed_frame(b, key, gmac, true, 7, 0x103),
             false,
             "11w PMF KEY ID MISMATCH MMIE"},
            {"Key ID outside 4-7",
             test_bip::signed_frame(b, key, gmac, true, 2, 0x103),
             false,
             "11w PMF KEY ID MISMATCH MMIE"},
            {"last element not an MMIE", not_mmie, false, "11w PMF: IE is not Mgmt MIC IE or Invalid length"},
            {"shorter than a header and an MMIE",
             bytes(b.begin(), b.begin() + 30),
             false,
             "11w PMF: can not handle frame size: %d"},
            {"the next IPN", test_bip::signed_frame(b, key, gmac, true, 6, 0x104), true, "11W PMF: MMIE valid"},
        };
        for (const rx_case &c : cases) {
            const uint32_t mark = wlan_log_mem_written();
            /* Exactly the frame's bytes: a read past them is the sanitizer's. */
            const std::vector<uint8_t> f(c.frame);
            EXPECT_EQ(wlan_pmf_group_mmie_check(kVdev, f.data(), (uint32_t)f.size(), 1), c.valid ? 1u : 0u) << c.name;
            EXPECT_EQ(logs_since(mark, c.log).size(), 1u) << c.name;
            const auto ev = logs_since(mark, "EVENT_WLAN_FW_MMIE_MIC_VALIDATION");
            ASSERT_EQ(ev.size(), 1u) << c.name;
            EXPECT_EQ(ev[0].args.back(), c.valid ? 2u : (std::string(c.name) == "a MIC failure" ? 1u : 0u)) << c.name;
        }
        const wlan_pmf_counters *cnt = wlan_pmf_counters_get(kVdev);
        EXPECT_EQ(cnt->bcn_replay, 2u);
        EXPECT_EQ(cnt->bcn_mic_fail, 1u);
        /* Seven failures: one kick-out at the fifth, two counted after it. */
        EXPECT_EQ(cnt->kickouts, 1u);
        EXPECT_EQ(cnt->fail_since_kickout, 2u);
    }
}

TEST_F(Pmf, ProtectedBeaconsOfOneSideCheckOnTheOther)
{
    /* The access point's beacons, each checked by a station holding the
     * same BIGTK: each is valid once, a replay of it is not. */
    const bytes key = key_of(16, 0x21);
    const uint32_t sta = kVdev + 1;
    bigtk(7, key, 5);
    wlan_pmf_set_bip_cipher(sta, 7);
    wlan_pmf_update_bigtk(sta, 6, 16, ipn_bytes(4).data(), key.data());
    for (int i = 0; i < 3; i++) {
        bytes buf = beacon();
        const uint32_t len = (uint32_t)buf.size();
        buf.resize(len + 18);
        uint32_t n = 0;
        ASSERT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), len, 18, &n), 1u);
        EXPECT_EQ(wlan_pmf_group_mmie_check(sta, buf.data(), (uint32_t)buf.size(), 1), 1u) << i;
        EXPECT_EQ(wlan_pmf_group_mmie_check(sta, buf.data(), (uint32_t)buf.size(), 1), 0u) << i;
    }
    EXPECT_EQ(wlan_pmf_counters_get(sta)->bcn_replay, 3u);
}

TEST_F(Pmf, GroupFramesUseTheIgtkAndTheirOwnLimits)
{
    const bytes key = key_of(16, 0x33);
    wlan_pmf_set_bip_cipher(kVdev, 7);
    wlan_pmf_update_igtk(kVdev, 4, 16, ipn_bytes(0).data(), key.data());
    /* A group-addressed deauthentication {reason 7}. */
    bytes f = test_mbssid::frame(kAp, kAp, {});
    f.resize(24);
    f[0] = 0xC0;
    f[1] = 0;
    f.insert(f.end(), {7, 0});
    const bytes ok = test_bip::signed_frame(f, key, false, false, 4, 1);
    EXPECT_EQ(wlan_pmf_group_mmie_check(kVdev, ok.data(), (uint32_t)ok.size(), 0), 1u);
    /* A group frame's additional data stops at 776 bytes. */
    bytes big = f;
    big.resize(24 + 2 + 760, 0);
    const bytes too_big = test_bip::signed_frame(big, key, false, false, 4, 2);
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(wlan_pmf_group_mmie_check(kVdev, too_big.data(), (uint32_t)too_big.size(), 0), 0u);
    EXPECT_EQ(logs_since(mark, "11w PMF: can not handle frame size: %d").size(), 1u);
    /* No BIGTK: a beacon is not checked and fails. */
    const bytes b = test_bip::signed_frame(beacon(), key, false, true, 6, 3);
    EXPECT_EQ(wlan_pmf_group_mmie_check(kVdev, b.data(), (uint32_t)b.size(), 1), 0u);
    /* Group failures never kick out. */
    EXPECT_EQ(wlan_pmf_counters_get(kVdev)->kickouts, 0u);
}

TEST_F(Pmf, UnicastPacketNumbersRiseAndShortFramesAreRefused)
{
    /* A protected deauthentication: header, CCMP header {PN0, PN1, 0,
     * ExtIV | key id, PN2..PN5}, body. */
    auto frame = [](uint64_t pn, size_t len = 24 + 8 + 2) {
        bytes f(24, 0);
        f[0] = 0xC0;
        f[1] = 0x40;
        f.insert(f.end(),
                 {(uint8_t)pn,
                  (uint8_t)(pn >> 8),
                  0,
                  0x20,
                  (uint8_t)(pn >> 16),
                  (uint8_t)(pn >> 24),
                  (uint8_t)(pn >> 32),
                  (uint8_t)(pn >> 40),
                  7,
                  0});
        f.resize(len);
        return f;
    };
    struct pn_case {
        const char *name;
        bytes f;
        uint32_t ok;
        uint32_t replays;
    };
    const pn_case cases[] = {
        {"the first", frame(0x10), 1, 0},
        {"the same again", frame(0x10), 0, 1},
        {"an older one", frame(0x0F), 0, 2},
        {"the PN's upper bytes count", frame(0x0100000000ull), 1, 2},
        {"above a 32-bit PN", frame(0x0100000001ull), 1, 2},
        {"header and CCMP header less one byte", frame(0x0200000000ull, 24 + 7), 0, 2},
        {"the header alone", frame(0x0200000000ull, 24), 0, 2},
        {"the next", frame(0x0100000002ull, 24 + 8), 1, 2},
    };
    for (const pn_case &c : cases) {
        const std::vector<uint8_t> f(c.f);
        EXPECT_EQ(wlan_pmf_unicast_pn_check(kVdev, f.data(), (uint32_t)f.size()), c.ok) << c.name;
        EXPECT_EQ(wlan_pmf_counters_get(kVdev)->unicast_replay, c.replays) << c.name;
    }
}

/* The unit-test command: the pattern keeps at most 20 bytes and no more
 * than the command carries, whatever length it names; two arguments clear
 * it; test 2 pins the beacons' IPN at 1 until it is cleared. */
TEST_F(Pmf, UnitTestPatternIsCappedAndTestTwoPinsTheIpn)
{
    struct row {
        const char *name;
        std::vector<uint32_t> args;
        uint32_t type, len;
    } rows[] = {
        {"length within the bytes", {1, 1, 5, 3, 0xA0, 0xA1, 0xA2, 0xA3}, 5, 3},
        {"length past the bytes given", {1, 1, 6, 10, 0xA0, 0xA1, 0xA2}, 6, 3},
        {"length past the room", {1, 1, 7, 0xFFFFFFFF}, 7, 0},
        {"length of 30 with 25 bytes", {1, 1, 8, 30}, 8, 20},
        {"two arguments clear it", {1, 1}, 0, 0},
    };
    rows[3].args.resize(4 + 25);
    for (uint32_t i = 0; i < 25; i++)
        rows[3].args[4 + i] = 0xB0 + i;
    for (row &r : rows) {
        wlan_pmf_unit_test((uint32_t)r.args.size(), r.args.data(), kVdev);
        const wlan_pmf_ut_state *st = wlan_pmf_ut_state_get(kVdev);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->pattern_type, r.type) << r.name;
        ASSERT_EQ(st->pattern_len, r.len) << r.name;
        for (uint32_t i = 0; i < r.len; i++)
            EXPECT_EQ(st->pattern[i], (uint8_t)r.args[4 + i]) << r.name << " byte " << i;
        for (uint32_t i = r.len; i < WLAN_PMF_UT_PATTERN_MAX; i++)
            EXPECT_EQ(st->pattern[i], 0u) << r.name << " byte " << i;
    }
    /* Fewer than two arguments or a vdev outside the table change nothing. */
    uint32_t one[1] = {2};
    wlan_pmf_unit_test(1, one, kVdev);
    uint32_t far[2] = {2, 1};
    wlan_pmf_unit_test(2, far, WLAN_PMF_VDEVS);
    EXPECT_EQ(wlan_pmf_ut_state_get(kVdev)->flags, 1u);

    /* Test 2 on: every beacon's IPN is 1 (and the MIC is over it); off:
     * the count goes on from where it was. */
    const bytes key = key_of(16, 0x40);
    bigtk(7, key, 0x500);
    auto mmie = [&](uint64_t want_ipn) {
        const bytes b = beacon();
        bytes buf = b;
        buf.resize(b.size() + 64, 0xEE);
        uint32_t n = 0;
        ASSERT_EQ(wlan_pmf_beacon_add_mmie(kVdev, buf.data(), (uint32_t)b.size(), 64, &n), 1u);
        buf.resize(b.size() + n);
        EXPECT_EQ(buf, test_bip::signed_frame(b, key, false, true, 6, want_ipn)) << want_ipn;
    };
    mmie(0x500);
    uint32_t on[2] = {2, 1}, off[2] = {2, 0};
    wlan_pmf_unit_test(2, on, kVdev);
    mmie(1);
    mmie(1);
    wlan_pmf_unit_test(2, off, kVdev);
    EXPECT_EQ(wlan_pmf_ut_state_get(kVdev)->flags, 1u) << "test 1 stays";
    mmie(0x503);
}

}  // namespace pmf_test
