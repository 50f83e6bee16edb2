/*
 * Secure-LTF keys of secured ranging: the 34 bytes a peer's key seed and a
 * secure-LTF counter derive, recomputed with OpenSSL's HMAC from the 802.11
 * key derivation function; the SAC and LTF keys taken from them; the next
 * counter skipping a SAC of 0; the two key records; no key byte logged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/support/openssl_hmac.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"
#include "wlan/rtt/wlan_rtt.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_pasn.h"
#include "wlan/wlan_vdev_cmd.h"

namespace rtt_pasn_test {

using openssl_hmac::bytes;
using wlan_test::logs_since;
using wlan_test::WlanDevTest;

const uint8_t kPeer[6] = {0x02, 0x0A, 0xF5, 0x00, 0x18, 0x09};
const std::string kLabel = "Secure LTF Expansion";

bytes counter_be(uint64_t c)
{
    bytes b;
    for (int i = 5; i >= 0; i--)
        b.push_back((uint8_t)(c >> (8 * i)));
    return b;
}

bytes seed_of(uint8_t first)
{
    bytes s(32);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (uint8_t)(first + 13 * i);
    return s;
}

class SecLtfKeys : public WlanDevTest<2> {
protected:
    wlan_vdev *ap_ = nullptr;
    wlan_peer *peer_ = nullptr;
    uint32_t seq_ = 0;

    void prepare() override
    {
        peer_stand_in::install();
        wlan_keymgmt_reset();
    }
    void restore() override { peer_stand_in::remove(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
        ap_ = created(1, WLAN_IC_OPMODE_AP);
        peer_ = peer_stand_in::create(ap_, kPeer);
        ASSERT_NE(peer_, nullptr);
        seq_ = wlan_log_mem_written();
    }
    void set_seed(const bytes &seed)
    {
        wlan_keymgmt_keyseed_req r = {};
        memcpy(r.mac, kPeer, 6);
        r.seed_len = (uint32_t)seed.size();
        r.seed = seed.data();
        ASSERT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(ap_, &r), 0u);
    }
    bytes derive(uint64_t c)
    {
        bytes out(RTT_SEC_LTF_KEY_BUF);
        const uint32_t sac =
            wlan_rtt_11az_get_ista_rsta_tlf_keys(ap_, peer_, (uint32_t)c, (uint32_t)(c >> 32), out.data());
        EXPECT_EQ(sac, (uint32_t)out[0] | (uint32_t)out[1] << 8);
        return out;
    }
    /* No log argument since the fixture began holds four key bytes in a
     * row, in either byte order. */
    void no_key_bytes_logged(const bytes &keys)
    {
        for (const auto &r : logs_since(seq_, ""))
            for (uint32_t a : r.args)
                for (size_t i = 0; i + 4 <= keys.size(); i++) {
                    const uint32_t be = (uint32_t)keys[i] << 24 | keys[i + 1] << 16 | keys[i + 2] << 8 | keys[i + 3];
                    const uint32_t le = __builtin_bswap32(be);
                    EXPECT_NE(a, be) << r.fmt;
                    EXPECT_NE(a, le) << r.fmt;
                }
    }
};

TEST_F(SecLtfKeys, TheDerivedBytesAreTheKdfOfTheSeedAndCounter)
{
    struct row {
        uint8_t seed;
        uint64_t counter;
    } rows[] = {{0x00, 0},
                {0x11, 1},
                {0x5A, 0x1234},
                {0xC3, 0xFFFFFFFFull},
                {0x7E, 0xABCDEF012345ull},
                {0xFF, 0xFFFFFFFFFFFFull}};
    for (const row &r : rows) {
        const bytes seed = seed_of(r.seed);
        set_seed(seed);
        const bytes want = openssl_hmac::kdf_sha256(seed, kLabel, counter_be(r.counter), 272);
        ASSERT_EQ(want.size(), 34u);
        const bytes got = derive(r.counter);
        EXPECT_EQ(got, want) << std::hex << r.counter;
        /* The SAC and the two keys as the buffer lays them out. */
        EXPECT_EQ(wlan_rtt_11az_get_ista_rsta_tlf_keys(
                      ap_, peer_, (uint32_t)r.counter, (uint32_t)(r.counter >> 32), bytes(34).data()),
                  (uint32_t)want[0] | (uint32_t)want[1] << 8);
        no_key_bytes_logged(got);
    }
    /* Only the counter's low 48 bits count. */
    set_seed(seed_of(0x42));
    bytes a(34), b(34);
    wlan_rtt_11az_get_ista_rsta_tlf_keys(ap_, peer_, 7, 0x10002, a.data());
    wlan_rtt_11az_get_ista_rsta_tlf_keys(ap_, peer_, 7, 0x2, b.data());
    EXPECT_EQ(a, b);
}

TEST_F(SecLtfKeys, APeerWithoutASeedIsLoggedAndDerivesFromAnEmptyKey)
{
    const uint32_t s0 = wlan_log_mem_written();
    const bytes got = derive(5);
    EXPECT_EQ(logs_since(s0, "sec_ltf_key_seed_len is 0").size(), 1u);
    EXPECT_EQ(got, openssl_hmac::kdf_sha256({}, kLabel, counter_be(5), 272));
}

TEST_F(SecLtfKeys, TheNextCounterSkipsACounterWhoseSacIsZero)
{
    const bytes seed = seed_of(0x33);
    set_seed(seed);
    /* A counter whose SAC is 0 under this seed; the oracle confirms it. */
    const uint64_t zero = 299318;
    const bytes z = openssl_hmac::kdf_sha256(seed, kLabel, counter_be(zero), 272);
    ASSERT_EQ(z[0] | z[1], 0);
    ASSERT_NE(zero, 0u);
    uint64_t c = zero - 1;
    uint16_t sac = 0;
    bytes out(34);
    ASSERT_EQ(wlan_rtt_11az_next_sec_ltf_counter(ap_, peer_, &c, &sac, out.data()), 0);
    const bytes want = openssl_hmac::kdf_sha256(seed, kLabel, counter_be(zero + 1), 272);
    EXPECT_EQ(c, zero + 1);
    EXPECT_EQ(sac, (uint16_t)(want[0] | want[1] << 8));
    EXPECT_NE(sac, 0);
    EXPECT_EQ(out, want);
    /* From a counter with a nonzero successor the next one is taken. */
    c = zero + 1;
    ASSERT_EQ(wlan_rtt_11az_next_sec_ltf_counter(ap_, peer_, &c, &sac, out.data()), 0);
    EXPECT_EQ(c, zero + 2);
}

TEST_F(SecLtfKeys, TheVdevParameterSetsTheRangingSecurityConfiguration)
{
    wlan_rtt_ctxt *rtt = static_cast<wlan_rtt_ctxt *>(wlan_rtt_init(dev_));
    ASSERT_NE(rtt, nullptr);
    rtt_11az_vdev *v = wlan_rtt_11az_vdev_rec(rtt, ap_);
    ASSERT_NE(v, nullptr);
    struct row {
        uint32_t value;
        uint8_t cfg;
    } rows[] = {{0x01, RTT_11AZ_SEC_URNM_MFPR},
                {0x02, RTT_11AZ_SEC_MFPC},
                {0x04, RTT_11AZ_SEC_MFPR},
                {0x08, RTT_11AZ_SEC_URNM_MFPR_X20},
                {0x10, RTT_11AZ_SEC_I2R_LMR_FB},
                {0x1F, 0x1F},
                {0xE0, 0}};
    for (const row &r : rows) {
        wlan_vdev_set_param(ap_, WLAN_VDEV_PARAM_RTT_11AZ_SEC, r.value);
        EXPECT_EQ(v->sec_cfg & 0x1Fu, r.cfg) << r.value;
    }
    v->sec_cfg = 0xE0;
    wlan_vdev_set_param(ap_, WLAN_VDEV_PARAM_RTT_11AZ_SEC, 0x01);
    EXPECT_EQ(v->sec_cfg, 0xE0 | RTT_11AZ_SEC_URNM_MFPR) << "bits 5 to 7 keep their values";
    wlan_rtt_deinit();
}

TEST(SecLtfRecords, EachRecordIsItsKeyAddressAndCounterWithBothHalvesReversed)
{
    bytes keys(34);
    for (size_t i = 0; i < keys.size(); i++)
        keys[i] = (uint8_t)(0xA0 + i);
    const uint8_t ista[6] = {1, 2, 3, 4, 5, 6}, rsta[6] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    const bytes ctr = counter_be(0x0A0B0C0D0E0Full);
    uint8_t r1[32], r2[32];
    memset(r1, 0xEE, sizeof r1);
    memset(r2, 0xEE, sizeof r2);
    wlan_rtt_11az_build_sec_ltf_records(r1, ista, r2, rsta, ctr.data(), keys.data());
    /* Record 1: key bytes 2-17 reversed, then {ISTA, counter, 0 0 0 0} reversed. */
    const bytes want1 = {0xB1, 0xB0, 0xAF, 0xAE, 0xAD, 0xAC, 0xAB, 0xAA, 0xA9, 0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2,
                         0,    0,    0,    0,    0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 6,    5,    4,    3,    2,    1};
    const bytes want2 = {0xC1, 0xC0, 0xBF, 0xBE, 0xBD, 0xBC, 0xBB, 0xBA, 0xB9, 0xB8, 0xB7,
                         0xB6, 0xB5, 0xB4, 0xB3, 0xB2, 0,    0,    0,    0,    0x0F, 0x0E,
                         0x0D, 0x0C, 0x0B, 0x0A, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(bytes(r1, r1 + 32), want1);
    EXPECT_EQ(bytes(r2, r2 + 32), want2);
}

}  // namespace rtt_pasn_test
