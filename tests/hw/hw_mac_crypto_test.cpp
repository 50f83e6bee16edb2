// The MAC's crypto engine on whole 802.11 frames: each suite seals a QoS
// data, a non-QoS data and a management frame exactly as OpenSSL does
// from 802.11's additional data and nonce, and opens it back; bad frames
// from the air (short, without Ext IV, a changed byte anywhere) are
// refused without a change to the frame; the replay check keeps each key
// and TID apart and starts over with a new key.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_mac_crypto.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/support/hw_key_table.h"
#include "tests/support/openssl_aead.h"

namespace {

using bytes = std::vector<uint8_t>;
using hw_mac_crypto::rx_result;
using hw_mac_crypto::suite;

constexpr uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};

hw_mac_crypto::key key_of(suite s, uint8_t first = 0x30)
{
    hw_mac_crypto::key k;
    k.s = s;
    for (size_t i = 0; i < hw_mac_crypto::key_len(s); i++)
        k.bytes[i] = (uint8_t)(first + i);
    return k;
}

enum class kind { qos, data, mgmt };

/* A frame from the station to the access point with its security header
 * (pn, key id) and body: TID 5 for QoS data, an action frame for mgmt. */
bytes frame(kind kd, uint64_t pn, size_t body = 40, uint8_t key_id = 0)
{
    bytes f = {kd == kind::qos    ? (uint8_t)0x88
               : kd == kind::data ? (uint8_t)0x08
                                  : (uint8_t)0xD0,
               (uint8_t)(kd == kind::mgmt ? 0x48 : 0x59), /* Protected, Retry (masked); ToDS, PwrMgt for data */
               0x2C,
               0x00};
    f.insert(f.end(), kAp, kAp + 6);
    f.insert(f.end(), kSta, kSta + 6);
    f.insert(f.end(), kAp, kAp + 6);
    f.push_back(0x35); /* fragment 5, sequence 3: the AAD keeps only the fragment */
    f.push_back(0x00);
    if (kd == kind::qos) {
        f.push_back(0x25); /* TID 5, EOSP: only the TID counts */
        f.push_back(0x00);
    }
    const uint8_t sh[8] = {(uint8_t)pn,
                           (uint8_t)(pn >> 8),
                           0,
                           (uint8_t)(hw_mac_crypto::EXT_IV | key_id << 6),
                           (uint8_t)(pn >> 16),
                           (uint8_t)(pn >> 24),
                           (uint8_t)(pn >> 32),
                           (uint8_t)(pn >> 40)};
    f.insert(f.end(), sh, sh + 8);
    for (size_t i = 0; i < body; i++)
        f.push_back((uint8_t)(0xA0 + i));
    return f;
}

const suite kSuites[] = {suite::ccmp128, suite::ccmp256, suite::gcmp128, suite::gcmp256};

TEST(HwMacCrypto, EachSuiteSealsAsOpenSslDoesAndOpensWhatItSealed)
{
    for (suite s : kSuites)
        for (kind kd : {kind::qos, kind::data, kind::mgmt})
            for (size_t body : {0u, 1u, 40u, 1500u}) {
                SCOPED_TRACE(testing::Message() << "suite " << (int)s << " kind " << (int)kd << " body " << body);
                const hw_mac_crypto::key k = key_of(s);
                const bytes plain = frame(kd, 0x0A0B0C0D0E0Full, body);
                bytes f = plain;
                ASSERT_TRUE(hw_mac_crypto::seal(k, f));
                const bool gcm = s == suite::gcmp128 || s == suite::gcmp256;
                EXPECT_EQ(f, openssl_aead::seal_frame(gcm, bytes(k.bytes, k.bytes + hw_mac_crypto::key_len(s)), plain));
                EXPECT_EQ(f.size(), plain.size() + hw_mac_crypto::mic_len(s));
                EXPECT_EQ(hw_mac_crypto::open(k, f), rx_result::ok);
                EXPECT_EQ(f, plain);
            }
}

TEST(HwMacCrypto, FramesTheEngineCannotOpenAreRefusedAndLeftAsTheyCame)
{
    const hw_mac_crypto::key k = key_of(suite::ccmp128);
    bytes good = frame(kind::qos, 7);
    ASSERT_TRUE(hw_mac_crypto::seal(k, good));
    const size_t hdr = 26;
    struct bad {
        const char *name;
        bytes f;
        rx_result want;
        hw_mac_crypto::key k;
    };
    std::vector<bad> cases;
    for (size_t n : {0u, 1u, 10u, 23u, 25u, hdr + 7, hdr + 8, hdr + 8 + 7})
        cases.push_back({"short", bytes(good.begin(), good.begin() + (ptrdiff_t)n), rx_result::too_short, k});
    bytes no_ext = good;
    no_ext[hdr + 3] &= (uint8_t)~hw_mac_crypto::EXT_IV;
    cases.push_back({"no Ext IV", no_ext, rx_result::bad_hdr, k});
    for (size_t i : {0u, 1u, 4u, 10u, 16u, 22u, 24u, hdr, hdr + 4, hdr + 8, good.size() - 8, good.size() - 1}) {
        bytes t = good;
        t[i] ^= 0x01;
        cases.push_back({"a byte changed", t, rx_result::mic, k});
    }
    cases.push_back({"another key", good, rx_result::mic, key_of(suite::ccmp128, 0x31)});
    cases.push_back({"no suite", good, rx_result::no_key, hw_mac_crypto::key{}});
    for (const bad &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.f.size() << " bytes");
        bytes f = c.f;
        EXPECT_EQ(hw_mac_crypto::open(c.k, f), c.want);
        EXPECT_EQ(f, c.f);
    }
    /* Nothing to seal into: no headers. */
    for (size_t n : {0u, 20u, hdr + 7}) {
        bytes f(good.begin(), good.begin() + (ptrdiff_t)n);
        EXPECT_FALSE(hw_mac_crypto::seal(k, f)) << n;
    }
}

TEST(HwMacCrypto, TheReplayCheckKeepsKeysAndTidsApartAndStartsOverWithANewKey)
{
    hw_mac_crypto::reset();
    auto info = [](uint64_t record, uint32_t key_id, uint32_t tid, uint64_t pn, uint8_t first = 0x30) {
        hw_mac_crypto::rx_info i;
        i.r = rx_result::ok;
        i.k = key_of(suite::ccmp128, first);
        i.k.record = record;
        i.k.key_id = key_id;
        i.tid = tid;
        i.pn = pn;
        return i;
    };
    const struct {
        hw_mac_crypto::rx_info i;
        bool accepted;
    } steps[] = {
        {info(0x1000, 0, 0, 0), false}, /* 0 is never above the counter */
        {info(0x1000, 0, 0, 1), true},
        {info(0x1000, 0, 0, 1), false},
        {info(0x1000, 0, 0, 3), true},
        {info(0x1000, 0, 0, 2), false},
        {info(0x1000, 0, 5, 2), true},       /* another TID */
        {info(0x1000, 1, 0, 2), true},       /* another key id */
        {info(0x2000, 0, 0, 2), true},       /* another peer's record */
        {info(0x1000, 0, 16, 1), true},      /* the non-QoS counter */
        {info(0x1000, 0, 0, 1, 0x40), true}, /* a new key in the slot: from 0 again */
        {info(0x1000, 0, 0, 1, 0x40), false},
    };
    uint32_t replays = 0;
    for (size_t n = 0; n < sizeof(steps) / sizeof(steps[0]); n++) {
        EXPECT_EQ(hw_mac_crypto::rx_accept(steps[n].i), steps[n].accepted) << "step " << n;
        replays += steps[n].accepted ? 0 : 1;
    }
    EXPECT_EQ(hw_mac_crypto::counters().rx_replay, replays);
    /* A frame not deciphered is not the check's. */
    hw_mac_crypto::rx_info clear;
    EXPECT_TRUE(hw_mac_crypto::rx_accept(clear));
    hw_mac_crypto::reset();
}

TEST(HwMacCrypto, WithoutAnInstalledKeyNothingIsEncipheredAndProtectedFramesAreRefused)
{
    hw_mac_crypto::reset();
    /* No address-search table: the engine finds no key. */
    bytes tx = frame(kind::qos, 1);
    const bytes before = tx;
    EXPECT_FALSE(hw_mac_crypto::encipher(tx));
    EXPECT_EQ(tx, before);
    bytes rx = frame(kind::qos, 1);
    const hw_mac_crypto::rx_info i = hw_mac_crypto::decipher(rx);
    EXPECT_EQ(i.r, rx_result::no_key);
    EXPECT_EQ(rx, before);
    /* Unprotected and control frames pass untouched. */
    bytes clear = frame(kind::qos, 1);
    clear[1] &= (uint8_t)~0x40;
    EXPECT_EQ(hw_mac_crypto::decipher(clear).r, rx_result::clear);
    bytes ack = {0xD4, 0x40, 0, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(hw_mac_crypto::decipher(ack).r, rx_result::clear);
    const hw_mac_crypto::counters_t c = hw_mac_crypto::counters();
    EXPECT_EQ(c.tx_no_key, 1u);
    EXPECT_EQ(c.rx_no_key, 1u);
    hw_mac_crypto::reset();
}

/* The address-search table of two entries in mem (the station's own at
 * 0, the access point's group entry at 1) pointing at the hardware peer
 * records sta_rec and grp_rec. */
void install_table(uint8_t *mem, size_t len, uint8_t *sta_rec, uint8_t *grp_rec)
{
    memset(mem, 0, len);
    ASSERT_EQ(kora_bus_map_set(0, (uint32_t)(uintptr_t)mem, (uint32_t)(uintptr_t)mem, (uint32_t)len), KORA_EOK);
    hw_mac_crypto::reset();
    test_support::ast_key_entry(mem, 0, kSta, 0, (uintptr_t)sta_rec);
    test_support::ast_key_entry(mem, 1, kAp, 1, (uintptr_t)grp_rec);
    test_support::ast_key_table_on((uintptr_t)mem, 2);
}

using test_support::key_record;

void uninstall_table()
{
    test_support::ast_key_table_off();
    kora_sim::bus_map_reset();
    hw_mac_crypto::reset();
}

/* The key search as the MAC makes it: a table of two entries (the
 * station's own, the access point's group entry), each pointing at a
 * hardware peer record with its cipher, transmit key id and valid slots. */
TEST(HwMacCryptoKeys, TheSearchTakesThePeersRecordAndAGroupFrameTheGroupEntrysRecord)
{
    alignas(64) static uint8_t mem[2048];
    uint8_t *sta_rec = mem + 512, *grp_rec = mem + 1024;
    install_table(mem, sizeof(mem), sta_rec, grp_rec);
    key_record(sta_rec, hw_mac_crypto::CODE_CCMP128, 1, 1u << 1, 0x30);
    key_record(grp_rec, hw_mac_crypto::CODE_GCMP256, 2, 1u << 2, 0x60);

    /* To the station (address 1): its record's key id 1. */
    std::vector<uint8_t> down = frame(kind::qos, 9);
    std::swap_ranges(down.begin() + 4, down.begin() + 10, down.begin() + 10);
    hw_mac_crypto::key k;
    ASSERT_TRUE(hw_mac_crypto::tx_key(down.data(), down.size(), &k));
    EXPECT_EQ(k.s, suite::ccmp128);
    EXPECT_EQ(k.key_id, 1u);
    EXPECT_EQ(k.record, (uint64_t)(uintptr_t)sta_rec);
    EXPECT_EQ(k.bytes[0], 0x30);
    const std::vector<uint8_t> plain = down;
    ASSERT_TRUE(hw_mac_crypto::encipher(down));
    EXPECT_EQ(down[26 + 3], 0x20 | 1 << 6) << "the key id beside Ext IV";
    EXPECT_EQ(down, openssl_aead::seal_frame(false, bytes(k.bytes, k.bytes + 16), [&] {
                  std::vector<uint8_t> p = plain;
                  p[26 + 3] = 0x20 | 1 << 6;
                  return p;
              }()));

    /* A group-addressed frame of the access point: the group entry's. */
    std::vector<uint8_t> group = frame(kind::data, 5);
    memset(group.data() + 4, 0xFF, 6);
    memcpy(group.data() + 10, kAp, 6);
    ASSERT_TRUE(hw_mac_crypto::tx_key(group.data(), group.size(), &k));
    EXPECT_EQ(k.s, suite::gcmp256);
    EXPECT_EQ(k.key_id, 2u);
    EXPECT_EQ(k.record, (uint64_t)(uintptr_t)grp_rec);

    /* Receive: the key id of the header must name a valid slot. */
    EXPECT_FALSE(hw_mac_crypto::rx_key(plain.data(), plain.size(), &k)) << "key id 0 is not valid";
    std::vector<uint8_t> up = frame(kind::qos, 9, 40, 1);
    ASSERT_TRUE(hw_mac_crypto::rx_key(up.data(), up.size(), &k));
    EXPECT_EQ(k.key_id, 1u);
    /* A cipher the engine does not have (TKIP's code): no key. */
    key_record(sta_rec, 4, 1, 1u << 1, 0x30);
    EXPECT_FALSE(hw_mac_crypto::rx_key(up.data(), up.size(), &k));
    EXPECT_FALSE(hw_mac_crypto::tx_key(plain.data(), plain.size(), &k));

    uninstall_table();
}

/* The firmware hands the MAC a Protected management frame with its
 * security header a gap: each frame to the station takes its key's next
 * packet number from 1 beside Ext IV and the key id, and is sealed as
 * OpenSSL seals that header and body; a different key in the slot starts
 * over at 1; a frame to an address without a key is refused, unchanged. */
TEST(HwMacCryptoKeys, ProtectedManagementFramesTakeTheirKeysRisingPacketNumber)
{
    alignas(64) static uint8_t mem[2048];
    uint8_t *sta_rec = mem + 512, *grp_rec = mem + 1024;
    install_table(mem, sizeof(mem), sta_rec, grp_rec);
    key_record(sta_rec, hw_mac_crypto::CODE_CCMP128, 1, 1u << 1, 0x30);
    const auto to_sta = [](uint8_t first_body) {
        bytes f = frame(kind::mgmt, 0, 20);
        std::swap_ranges(f.begin() + 4, f.begin() + 10, f.begin() + 10);
        memset(f.data() + 24, 0, 8); /* the gap the firmware leaves */
        f[32] = first_body;
        return f;
    };
    const struct {
        const char *what;
        uint8_t first_key_byte;
        uint64_t pn;
    } steps[] = {{"first frame", 0x30, 1},
                 {"second frame", 0x30, 2},
                 {"third frame", 0x30, 3},
                 {"a new key", 0x50, 1},
                 {"its second", 0x50, 2}};
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        key_record(sta_rec, hw_mac_crypto::CODE_CCMP128, 1, 1u << 1, st.first_key_byte);
        bytes f = to_sta((uint8_t)st.pn);
        bytes want = f;
        const uint8_t sh[8] = {(uint8_t)st.pn, (uint8_t)(st.pn >> 8), 0, 0x20 | 1 << 6, 0, 0, 0, 0};
        memcpy(want.data() + 24, sh, 8);
        ASSERT_TRUE(hw_mac_crypto::encipher_mgmt(f));
        EXPECT_EQ(hw_mac_crypto::frame_pn(f.data(), f.size()), st.pn);
        bytes key(16);
        for (size_t i = 0; i < 16; i++)
            key[i] = (uint8_t)(st.first_key_byte + i);
        EXPECT_EQ(f, openssl_aead::seal_frame(false, key, want));
    }
    /* No key for the receiver (the access point's own address): refused. */
    bytes up = frame(kind::mgmt, 0, 20);
    memset(up.data() + 24, 0, 8);
    const bytes before = up;
    const uint32_t refused = hw_mac_crypto::counters().tx_no_key;
    EXPECT_FALSE(hw_mac_crypto::encipher_mgmt(up));
    EXPECT_EQ(up, before);
    EXPECT_EQ(hw_mac_crypto::counters().tx_no_key, refused + 1);
    uninstall_table();
}

/* One transmit counter per key: management frames (their security header
 * a gap) and data frames (a number their MPDU details carry, or none) to
 * the station all take their packet numbers from the key's counter, so
 * the numbers rise and never repeat; a number the counter already passed
 * is replaced by its next and counted; the group entry's key counts on
 * its own; a new key (other bytes, another suite) starts over at 1, the
 * same key written again keeps counting.  Each frame is sealed as OpenSSL
 * seals its header with that number and its key id. */
TEST(HwMacCryptoKeys, EveryProtectedFrameOfAKeyTakesItsNumberFromTheKeysOneCounter)
{
    alignas(64) static uint8_t mem[2048];
    uint8_t *sta_rec = mem + 512, *grp_rec = mem + 1024;
    install_table(mem, sizeof(mem), sta_rec, grp_rec);
    key_record(grp_rec, hw_mac_crypto::CODE_CCMP128, 1, 1u << 1, 0x70);
    enum class to { sta, group };
    const struct {
        const char *what;
        kind kd;
        uint64_t asked; /* the number the frame carries (a management frame's gap: 0) */
        uint32_t code;
        uint8_t first_key_byte;
        to dest;
        uint64_t pn;
        bool renumbered;
    } steps[] = {
        {"a management frame", kind::mgmt, 0, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 1, false},
        {"a data frame without a number", kind::qos, 0, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 2, false},
        {"a data frame numbered below", kind::qos, 2, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 3, true},
        {"a management frame after data", kind::mgmt, 0, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 4, false},
        {"a non-QoS frame numbered ahead", kind::data, 0x100, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 0x100, false},
        {"a management frame follows it", kind::mgmt, 0, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 0x101, false},
        {"a number the key gave", kind::qos, 0x101, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 0x102, true},
        {"the group key counts on its own", kind::data, 0, hw_mac_crypto::CODE_CCMP128, 0x30, to::group, 1, false},
        {"the same key written again", kind::mgmt, 0, hw_mac_crypto::CODE_CCMP128, 0x30, to::sta, 0x103, false},
        {"a new key", kind::qos, 0, hw_mac_crypto::CODE_CCMP128, 0x50, to::sta, 1, false},
        {"the new key's management frame", kind::mgmt, 0, hw_mac_crypto::CODE_CCMP128, 0x50, to::sta, 2, false},
        {"another suite, the same bytes", kind::mgmt, 0, hw_mac_crypto::CODE_GCMP128, 0x50, to::sta, 1, false},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        key_record(sta_rec, st.code, 1, 1u << 1, st.first_key_byte);
        bytes f = frame(st.kd, st.asked, 20);
        if (st.dest == to::sta) {
            std::swap_ranges(f.begin() + 4, f.begin() + 10, f.begin() + 10);
        } else {
            memset(f.data() + 4, 0xFF, 6);
            memcpy(f.data() + 10, kAp, 6);
        }
        const size_t h = hw_mac_crypto::mac_hdr_len(f.data(), f.size());
        bytes want = f;
        const uint8_t sh[8] = {(uint8_t)st.pn,
                               (uint8_t)(st.pn >> 8),
                               0,
                               (uint8_t)(hw_mac_crypto::EXT_IV | 1 << 6),
                               (uint8_t)(st.pn >> 16),
                               (uint8_t)(st.pn >> 24),
                               (uint8_t)(st.pn >> 32),
                               (uint8_t)(st.pn >> 40)};
        memcpy(want.data() + h, sh, 8);
        const uint32_t renumbered = hw_mac_crypto::counters().tx_pn_renumbered;
        ASSERT_TRUE(st.kd == kind::mgmt ? hw_mac_crypto::encipher_mgmt(f) : hw_mac_crypto::encipher(f));
        EXPECT_EQ(hw_mac_crypto::frame_pn(f.data(), f.size()), st.pn);
        EXPECT_EQ(hw_mac_crypto::counters().tx_pn_renumbered - renumbered, st.renumbered ? 1u : 0u);
        const uint8_t first = st.dest == to::sta ? st.first_key_byte : (uint8_t)0x70;
        bytes key(16);
        for (size_t i = 0; i < 16; i++)
            key[i] = (uint8_t)(first + i);
        const bool gcm = st.dest == to::sta && st.code == hw_mac_crypto::CODE_GCMP128;
        EXPECT_EQ(f, openssl_aead::seal_frame(gcm, key, want));
    }
    uninstall_table();
}

}  // namespace
