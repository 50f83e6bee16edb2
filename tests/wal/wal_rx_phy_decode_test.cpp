// The PHY decode of received PPDUs over the status TLVs the hardware model
// writes for a PPDU's signalling: legacy, HT, VHT and HE rates and their
// histograms, uplink users and RUs, power reports and the pilot EVM
// diagnostic, and signalling from the air that is out of range.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_rx_status.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rx_evm.h"
#include "wal/wal_rx_phy_decode.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"

namespace {

using bytes = std::vector<uint8_t>;
using hostlink::air_rx_phy;
using hw_rx_status::tlv;

void put32(bytes &b, uint32_t at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
bytes word2(uint32_t a, uint32_t b)
{
    bytes v(8, 0);
    put32(v, 0, a);
    put32(v, 4, b);
    return v;
}
/* A user-information entry's payload (words 2 to 9 of the entry). */
bytes entry(uint32_t pre_type, uint32_t format, uint32_t w3, uint32_t w4, uint32_t w5 = 0)
{
    bytes e(32, 0);
    put32(e, 0, pre_type << 24 | format << 29);
    put32(e, 4, w3);
    put32(e, 8, w4);
    put32(e, 12, w5);
    return e;
}

air_rx_phy phy(uint8_t pre, uint8_t mcs, uint8_t nss = 1, uint8_t bw = 0, uint8_t gi = 0)
{
    air_rx_phy p;
    p.preamble = pre, p.mcs = mcs, p.nss = nss, p.bw = bw, p.gi = gi;
    return p;
}

uint32_t kbps_of(uint32_t code, uint32_t bw, uint32_t gi)
{
    const uint16_t rix = rt_code_to_index(code, bw);
    return rix <= WAL_RATE_LAST_RIX ? wal_rate_table.rows[rix].kbps[gi] : 0u;
}

class WalRxPhyDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        /* The soc's pilot EVM area holds the last pass, whichever test ran
         * it: a test reads its own pass only. */
        wal_rx_soc_status_stats_get()->phy.pilot_evm = wal_rx_pilot_evm{};
        stats0 = wal_rx_soc_status_stats_get()->phy;
        log0 = wlan_log_mem_written();
        *wal_rx_phy_snapshot_get() = wal_rx_phy_snapshot{};
    }
    /* Decodes one PPDU of tlvs (the status walk's view: the entries of tag
     * 310 in the record, the buffer for the rest); the RSSI TLV is given
     * by the test when it wants one. */
    void run(const std::vector<tlv> &tlvs, bool keep_users = false)
    {
        wal_rx_ppdu_user kept[WAL_RX_PPDU_USERS];
        memcpy(kept, rec.users, sizeof kept);
        rec = wal_rx_ppdu_status{};
        for (uint32_t u = 0; u < WAL_RX_PPDU_USERS; u++) {
            users[u] = keep_users ? kept[u] : wal_rx_ppdu_user{};
            users[u].user_index = (uint8_t)u;
        }
        buf = hw_rx_status::layout(tlvs);
        ASSERT_FALSE(buf.empty());
        buf.resize(WAL_RX_STAT_BUF_LEN, 0);
        for (const tlv &t : tlvs)
            if (t.tag == hw_rx_status::TAG_UL_USER && rec.n310 < 4) {
                const uint64_t h = hw_rx_status::header(t.tag, (uint32_t)t.payload.size(), t.user);
                for (uint32_t i = 0; i < 8; i++)
                    rec.c310[rec.n310][i] = (uint8_t)(h >> (8 * i));
                memcpy(rec.c310[rec.n310] + 8, t.payload.data(), 32);
                rec.n310++;
            }
        rec.tlv_buf = buf.data();
        wal_rc_rx_rate_decode(nullptr, rec.users, &rec);
    }
    void run_phy(const air_rx_phy &p, std::vector<tlv> more = {})
    {
        std::vector<tlv> t = hw_rx_status::phy_tlvs(p, 4);
        t.insert(t.end(), more.begin(), more.end());
        run(t);
    }
    const wal_rx_phy_stats &now() const { return wal_rx_soc_status_stats_get()->phy; }
    uint32_t invalid() const { return now().invalid - stats0.invalid; }
    std::vector<wlan_test::log_rec> logs(const std::string &prefix) const
    {
        return wlan_test::logs_since(log0, prefix);
    }

    wal_rx_phy_stats stats0{};
    uint32_t log0 = 0;
    wal_rx_ppdu_status rec{};
    wal_rx_ppdu_user *users = rec.users;
    bytes buf;
};

TEST_F(WalRxPhyDecode, OfdmRatesAndTheirHistogramPositions)
{
    static const uint32_t k_mbps[8] = {48, 24, 12, 6, 54, 36, 18, 9};
    static const uint32_t k_pos[8] = {6, 4, 2, 0, 7, 5, 3, 1};
    for (uint32_t r = 8; r <= 15; r++) {
        SCOPED_TRACE(r);
        const wal_rx_phy_stats before = now();
        run_phy(phy(0, (uint8_t)(r & 7u)));
        EXPECT_EQ(rec.rate_kbps, k_mbps[r & 7u] * 1000u);
        EXPECT_EQ(rec.reception_kind, 0);
        EXPECT_EQ(now().ofdm_rate[k_pos[r & 7u]], before.ofdm_rate[k_pos[r & 7u]] + 1);
        EXPECT_EQ(now().bw[0][0], before.bw[0][0] + 1);
        EXPECT_EQ(now().preamble[0], before.preamble[0] + 1);
    }
    EXPECT_EQ(invalid(), 0u);
    /* Another RATE: invalid signalling, kind 0 kept, rate 1000. */
    rec.reception_kind = 9;
    run({{hw_rx_status::TAG_UL_USER, 0, entry(0, 0, 0, 0)}, {hw_rx_status::TAG_LSIG, 0, word2(5, 0)}});
    EXPECT_EQ(invalid(), 1u);
    EXPECT_EQ(rec.reception_kind, 0);
    EXPECT_EQ(rec.rate_kbps, 1000u);
}

TEST_F(WalRxPhyDecode, WithoutEntriesTheReceptionTypeAndBandwidthComeFromTlv100)
{
    bytes rssi(168, 0);
    put32(rssi, 0, 3u | 2u << 5);
    run({{hw_rx_status::TAG_RSSI, 0, rssi}});
    EXPECT_EQ(rec.reception_type, 3);
    EXPECT_EQ(rec.bw, 2u);
    EXPECT_EQ(rec.rate_kbps, 1000u);
    EXPECT_EQ(wal_rx_phy_snapshot_get()->format, 255);
    run({{hw_rx_status::TAG_LSIG, 0, word2(8, 0)}});
    EXPECT_EQ(rec.reception_type, WAL_RX_RECEPTION_TYPE_NO_RSSI);
    EXPECT_EQ(rec.rate_kbps, 1000u) << "no entry: no decoding";
}

TEST_F(WalRxPhyDecode, CckCodesOfBothPreambles)
{
    /* Codes 1-4 long preamble, 5-7 short. */
    const uint32_t k_kbps[8] = {0, 1000, 2000, 5500, 11000, 2000, 5500, 11000};
    for (uint32_t c = 1; c <= 7; c++) {
        SCOPED_TRACE(c);
        run({{hw_rx_status::TAG_UL_USER, 0, entry(1, 0, 0, 0)}, {hw_rx_status::TAG_CCK, 0, word2(c, 0)}});
        EXPECT_EQ(rec.rate_kbps, k_kbps[c]);
        EXPECT_EQ(rec.reception_kind, 1);
    }
    EXPECT_EQ(now().cck_rate[0] - stats0.cck_rate[0], 1u);
    EXPECT_EQ(now().cck_rate[3] - stats0.cck_rate[3], 2u);
    EXPECT_EQ(invalid(), 0u);
    run({{hw_rx_status::TAG_UL_USER, 0, entry(1, 0, 0, 0)}, {hw_rx_status::TAG_CCK, 0, word2(9, 0)}});
    EXPECT_EQ(invalid(), 1u);
    EXPECT_EQ(rec.rate_kbps, 1000u);
}

TEST_F(WalRxPhyDecode, HtSignalling)
{
    for (uint32_t mcs : {16u, 23u, 31u}) {
        run({{hw_rx_status::TAG_UL_USER, 0, entry(2, 0, 0, 0)}, {hw_rx_status::TAG_HT_SIG, 0, word2(mcs, 0)}});
        EXPECT_EQ(rec.rate_kbps, 1000u);
        EXPECT_EQ(rec.reception_kind, 0);
    }
    EXPECT_EQ(invalid(), 3u);
    air_rx_phy p = phy(2, 9, 2, 0, 1);
    p.stbc = p.ldpc = p.ampdu = true;
    run_phy(p);
    EXPECT_EQ(rec.reception_kind, 2);
    EXPECT_EQ(rec.rate_kbps, kbps_of(wal_rc_make(2, 1, 1), 0, WAL_RATE_GI_0_4)) << "NSS field 1, MCS 1, 0.4 us";
    EXPECT_EQ(rec.rate_kbps, 28900u);
    EXPECT_EQ(rec.phy_flags & (1u << 9 | 1u << 10 | 1u << 4), 1u << 9 | 1u << 10 | 1u << 4);
    EXPECT_EQ(now().stbc - stats0.stbc, 1u);
    EXPECT_EQ(now().nss[2][1] - stats0.nss[2][1], 1u);
    EXPECT_EQ(now().gi_mcs[2][1][1] - stats0.gi_mcs[2][1][1], 1u);
}

/* The decode names each single-user PPDU's rate as a rate-table code
 * beside its bandwidth, the factory receive test's key of a rate record;
 * a rate outside CCK, OFDM, HT and VHT single-user, or signalling that
 * does not decode, has none. */
TEST_F(WalRxPhyDecode, EachDecodedRateIsNamedByItsRateTableCode)
{
    struct row {
        const char *what;
        std::vector<tlv> tlvs;
        uint16_t code;
        uint32_t bw;
    };
    air_rx_phy mu = phy(3, 7, 1, 1);
    mu.group_id = 5;
    const row rows[] = {
        {"OFDM 6 Mbit/s", hw_rx_status::phy_tlvs(phy(0, 3), 4), wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 3), 0},
        {"OFDM 54 Mbit/s", hw_rx_status::phy_tlvs(phy(0, 4), 4), wal_rc_make(WAL_RATE_PREAMBLE_OFDM, 0, 4), 0},
        {"CCK 5.5 Mbit/s short preamble",
         {{hw_rx_status::TAG_UL_USER, 0, entry(1, 0, 0, 0)}, {hw_rx_status::TAG_CCK, 0, word2(6, 0)}},
         wal_rc_make(WAL_RATE_PREAMBLE_CCK, 0, 1 | 4),
         0},
        {"HT MCS 9 at 40 MHz", hw_rx_status::phy_tlvs(phy(2, 9, 2, 1), 4), wal_rc_make(WAL_RATE_PREAMBLE_HT, 1, 1), 1},
        {"VHT MCS 7 at 80 MHz",
         hw_rx_status::phy_tlvs(phy(3, 7, 1, 2), 4),
         wal_rc_make(WAL_RATE_PREAMBLE_VHT, 0, 7),
         2},
        {"VHT MU-MIMO", hw_rx_status::phy_tlvs(mu, 4), WAL_RATE_NONE, 1},
        {"HE", hw_rx_status::phy_tlvs(phy(4, 7), 4), WAL_RATE_NONE, 0},
        {"an L-SIG rate that does not decode",
         {{hw_rx_status::TAG_UL_USER, 0, entry(0, 0, 0, 0)}, {hw_rx_status::TAG_LSIG, 0, word2(5, 0)}},
         WAL_RATE_NONE,
         0},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.what);
        run(w.tlvs);
        EXPECT_EQ(rec.rate_code, w.code);
        EXPECT_EQ(rec.bw, w.bw);
    }
}

TEST_F(WalRxPhyDecode, VhtSingleUserStreamsAndMuMimo)
{
    /* NSTS 3 without STBC: four streams, invalid. */
    run({{hw_rx_status::TAG_UL_USER, 0, entry(3, 0, 0, 0)},
         {hw_rx_status::TAG_VHT_SIG_A, 0, word2(3u << 10, 5u << 4)}});
    EXPECT_EQ(invalid(), 1u);
    EXPECT_EQ(rec.rate_kbps, 1000u);
    /* With STBC: NSS field 1. */
    run({{hw_rx_status::TAG_UL_USER, 0, entry(3, 0, 0, 0)},
         {hw_rx_status::TAG_VHT_SIG_A, 0, word2(3u << 10 | 1u << 3 | 2u, 5u << 4)}});
    EXPECT_EQ(invalid(), 1u);
    EXPECT_EQ(rec.reception_kind, 3);
    EXPECT_EQ(rec.rate_kbps, kbps_of(wal_rc_make(3, 1, 5), 2, 0));
    EXPECT_EQ(rec.bw, 2u);
    EXPECT_NE(rec.phy_flags & (1u << 9), 0u);
    /* Group id 5: MU-MIMO. */
    air_rx_phy mu = phy(3, 7, 1, 1);
    mu.group_id = 5;
    run_phy(mu);
    EXPECT_EQ(rec.phy_flags & 0xCu, 0xCu);
    EXPECT_EQ(rec.vht_group_id, 5);
    EXPECT_EQ(rec.vht_sig_a[0] & 0x3F0u, 5u << 4);
    EXPECT_EQ((rec.vht_sig_b >> 17) & 0xFu, 7u) << "the 40 MHz SIG-B";
    EXPECT_EQ(rec.rate_kbps, 1000u);
    EXPECT_EQ(rec.reception_kind, 3);
}

TEST_F(WalRxPhyDecode, HeSingleUserAndMultiUser)
{
    air_rx_phy p = phy(4, 3, 1, 0, 0);
    p.he_ltf = 2; /* GI+LTF 3 */
    p.dcm = p.stbc = true;
    run_phy(p);
    EXPECT_EQ(rec.reception_kind, 4);
    EXPECT_EQ(rec.rate_kbps, kbps_of(wal_rc_make(4, 0, 3), 0, WAL_RATE_GI_0_8));
    EXPECT_EQ(now().stbc, stats0.stbc) << "STBC counts as clear";
    EXPECT_EQ(now().dcm_mcs[3] - stats0.dcm_mcs[3], 1u);
    EXPECT_EQ(now().he_ltf[2] - stats0.he_ltf[2], 1u);
    EXPECT_EQ(rec.phy_flags & (1u << 9), 0u);
    /* NSTS above 1 ends the decode without a count. */
    run({{hw_rx_status::TAG_UL_USER, 0, entry(4, 0, 0, 0)},
         {hw_rx_status::TAG_HE_SIG_A, 0, word2(1u | 7u << 3 | 2u << 23, 0)}});
    EXPECT_EQ(invalid(), 0u);
    EXPECT_EQ(rec.reception_kind, 0);
    EXPECT_EQ(rec.rate_kbps, 1000u);
    /* Multi-user with a non-MU-MIMO user field: the RU allocation byte by size. */
    bytes common(8, 0);
    common[0] = 55;
    run({{hw_rx_status::TAG_UL_USER, 0, entry(4, 2, 0, 0)},
         {hw_rx_status::TAG_HE_SIG_B_COMMON, 0, common},
         {hw_rx_status::TAG_HE_SIG_B_USER, 0, word2(9u << 15, 0)}});
    EXPECT_EQ(now().he_mu_ru[2] - stats0.he_mu_ru[2], 1u) << "53-60: 106-tone";
    EXPECT_EQ(now().he_mu_mcs[9] - stats0.he_mu_mcs[9], 1u);
    EXPECT_EQ(rec.reception_kind, 0) << "the kind is not written";
    EXPECT_EQ(rec.rate_kbps, 1000u);
    EXPECT_EQ(wal_rx_phy_snapshot_get()->he_mu_ru_alloc, 55);
}

TEST_F(WalRxPhyDecode, TriggerBasedUsersGetTheirRatesAndRus)
{
    /* Users 0-2: RU sizes 3+3 in two segments, 14 and 20 in sums. */
    const uint32_t sizes[3] = {0xFF33u, 0xFF77u, 0xF578u}, want[3] = {6, 9, 0};
    std::vector<tlv> t;
    for (uint32_t u = 0; u < 3; u++)
        t.push_back({hw_rx_status::TAG_UL_USER,
                     u,
                     entry(4, 5, (7u + u) | 2u << 16, 1u << 8 | 1u << 15 | sizes[u] << 16, 4u | 9u << 8)});
    bytes evm(264, 0);
    put32(evm, 0, 10u | 1u << 16 | 8u << 24);
    bytes rep = hw_rx_status::layout({{hw_rx_status::TAG_PILOT_EVM, 0, evm}});
    rep.resize(rep.size() - 8);
    t.push_back({hw_rx_status::TAG_REPORTS, 0, rep});
    users[1].rate = 0xF800u;
    run(t, true);
    EXPECT_EQ(rec.reception_kind, 4);
    EXPECT_EQ(rec.rate_kbps, 1000u);
    for (uint32_t u = 0; u < 3; u++) {
        SCOPED_TRACE(u);
        EXPECT_EQ(users[u].rate & 0x7FFu, (7u + u) | 1u << 4 | 2u << 7 | 1u << 10);
        EXPECT_EQ(users[u].ru_size_idx, want[u]);
    }
    EXPECT_EQ(users[1].rate & 0xF800u, 0xF800u) << "the upper bits are kept";
    /* Start: the last present segment's (segment 1: 9) plus segments 2 and
     * 3 absent at 8 RUs of size 6. */
    EXPECT_EQ(users[0].ru_start_idx, 9u + 2u * 2u);
    EXPECT_EQ(rec.bw, 2u);
    EXPECT_EQ(now().pilot_evm.pilots, 0) << "no pilot EVM pass";
}

TEST_F(WalRxPhyDecode, UserIdMismatchIsLoggedAndDecoded)
{
    rec = wal_rx_ppdu_status{};
    rec.n310 = 1;
    const uint64_t h = hw_rx_status::header(hw_rx_status::TAG_UL_USER, 32, 2);
    for (uint32_t i = 0; i < 8; i++)
        rec.c310[0][i] = (uint8_t)(h >> (8 * i));
    const bytes e = entry(4, 5, 3, 0xFFF0u << 16);
    memcpy(rec.c310[0] + 8, e.data(), 32);
    rec.users[2].user_index = 1;
    EXPECT_EQ(wal_rx_ul_user_info_parse(rec.users, &rec), 1u);
    const auto l = logs("user id didn't match");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(rec.users[2].rate & 0xFu, 3u) << "decoded all the same";
}

TEST_F(WalRxPhyDecode, EhtMcs14And15)
{
    for (uint32_t flags : {0u, 1u, 2u}) {
        rec = wal_rx_ppdu_status{};
        rec.n310 = 1;
        const bytes e = entry(6, 5, 0, 1u << 14 | 0xFFF0u << 16);
        memcpy(rec.c310[0] + 8, e.data(), 32);
        rec.phy_flags = (uint16_t)(flags << 12);
        EXPECT_EQ(wal_rx_ul_user_info_parse(rec.users, &rec), 1u);
        EXPECT_EQ(rec.users[0].rate & 0xFu, flags == 1 ? 14u : 15u) << flags;
    }
}

TEST_F(WalRxPhyDecode, UplinkPowerValueByBandwidthAndChains)
{
    const int32_t bw_db[5] = {0, -3, -6, -9, -12};
    for (uint32_t bw = 0; bw < 5; bw++)
        EXPECT_EQ(wal_ul_power_calc(nullptr, 10, bw, 20, 0x1, 0), (int8_t)(30 + bw_db[bw] - 6)) << bw;
    const int32_t gain[9] = {0, 0, 6, 10, 12, 14, 16, 17, 18};
    for (uint32_t chains = 0; chains <= 8; chains++) {
        const uint32_t mask = chains == 0 ? 0u : (1u << chains) - 1u;
        EXPECT_EQ(wal_ul_power_calc(nullptr, 10, 0, 20, mask, 1), (int8_t)(30 + 27 + gain[chains] / 2)) << chains;
    }
    /* The pdev's noise-floor word joins the sum; the result is 8 bits. */
    wal_pdev pdev{};
    wal_rc_pdev_noise_floor_set(&pdev, -96);
    EXPECT_EQ(wal_ul_power_calc(&pdev, 10, 0, 20, 0x1, 0), (int8_t)(30 - 96 - 6));
    EXPECT_EQ(wal_ul_power_calc(&pdev, 100, 0, 100, 0xFF, 1), (int8_t)(uint8_t)(200 - 96 + 27 + 9));
    wal_rc_pdev_noise_floor_set(&pdev, 0);
}

TEST_F(WalRxPhyDecode, PowerReportsGiveFinalValuesPerStream)
{
    EXPECT_EQ(wal_ul_power_calc(nullptr, -10, 1, 40, 0x3, 1), (int8_t)(-10 + 40 - 3 + 27 + 3));
    EXPECT_EQ(wal_ul_power_calc(nullptr, -10, 4, 40, 0xFF, 0), (int8_t)(-10 + 40 - 12 - 6));
    EXPECT_EQ(wal_ul_power_calc(nullptr, 0, 0, 0, 0x7F, 1), (int8_t)(27 + 8)) << "7 chains: 17 / 2";
    EXPECT_EQ(wal_ul_power_calc(nullptr, 0, 7, 0, 0, 0), (int8_t)-6) << "no bandwidth term past 320 MHz";
    /* Users 0 and 1 report; user 1's bytes 40, 38, 0, 25 are 2 streams. */
    std::vector<uint8_t> reports;
    auto add = [&](uint32_t tag, uint32_t user, bytes v) {
        const bytes l = hw_rx_status::layout({{tag, user, v}});
        reports.insert(reports.end(), l.begin(), l.end() - 8);
    };
    add(hw_rx_status::TAG_MIN_GAIN, 0, {20, 0, 0, 0});
    add(hw_rx_status::TAG_RAW_POWER, 0, {30, 0, 0, 0});
    add(hw_rx_status::TAG_RAW_POWER, 1, {40, 38, 0, 25});
    bytes rssi(168, 0);
    put32(rssi, 0, 0u | 2u << 5 | 0x3u << 8); /* OFDMA, 80 MHz, two chains */
    wal_rx_soc_status_stats_get()->phy.final_power[1][0][3][0] = 77;
    run_phy(phy(4, 5), {{hw_rx_status::TAG_REPORTS, 0, reports}, {hw_rx_status::TAG_RSSI, 0, rssi}});
    EXPECT_EQ(rec.reception_kind, 4);
    const auto l = logs("FDRSSI:");
    ASSERT_EQ(l.size(), 3u) << "one stream of user 0, two of user 1";
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{5, 1, 0, 20, 40, (uint32_t)(20 + 40 - 6 - 6)}));
    EXPECT_EQ(rec.power.final_[0][0], (uint8_t)(20 + 30 - 6 + 27 + 3));
    EXPECT_EQ(rec.power.final_[1][1], (uint8_t)(20 + 38 - 6 - 6));
    EXPECT_EQ(now().final_power[1][0][1][1], rec.power.final_[1][1]);
    EXPECT_EQ(now().final_power[1][0][1][3], 0u);
    EXPECT_EQ(now().final_power[1][0][3][0], 0u) << "users from n on are cleared";
    EXPECT_EQ(now().fdrssi[1][0] - stats0.fdrssi[1][0], 1u);
}

TEST_F(WalRxPhyDecode, PilotEvmOfTwoStreams)
{
    wal_rx_phy_snapshot_get()->log_mask = 1u << 3;
    bytes evm(264, 0);
    put32(evm, 0, 40u | 2u << 16 | 8u << 24);
    const uint8_t s0[8] = {10, 12, 14, 16, 18, 20, 22, 60}, s1[8] = {30, 30, 30, 30, 30, 30, 30, 30};
    for (uint32_t p = 0; p < 8; p++)
        evm[4 + 2 * p] = s0[p], evm[5 + 2 * p] = s1[p];
    put32(evm, 260, 5180u << 16);
    bytes rep = hw_rx_status::layout({{hw_rx_status::TAG_PILOT_EVM, 0, evm}});
    rep.resize(rep.size() - 8);
    run_phy(phy(0, 1), {{hw_rx_status::TAG_REPORTS, 0, rep}});
    const wal_rx_pilot_evm &a = now().pilot_evm;
    EXPECT_EQ(a.streams, 2);
    EXPECT_EQ(a.pilots, 8);
    EXPECT_EQ(a.min_db[0], 10);
    EXPECT_EQ(a.max_db[0], 50) << "limited to 50";
    EXPECT_EQ(a.mean_db[1], 30);
    EXPECT_EQ(a.mean_db[0], 15) << "the mean of the linear values, in dB";
    EXPECT_EQ(a.pilot[0][7], -50);
    EXPECT_EQ(a.pilot[1][0], -30);
    EXPECT_EQ(a.channel, 5180u);
    const auto w = logs("pilot_evm warning");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].args, (std::vector<uint32_t>{0, 7, 60}));
    /* 0 or more than 64 pilots, or 3 streams, are not analysed. */
    for (uint32_t hdr : {2u << 16 | 0u << 24, 1u << 16 | 65u << 24, 3u << 16 | 8u << 24}) {
        put32(evm, 0, hdr);
        bytes r2 = hw_rx_status::layout({{hw_rx_status::TAG_PILOT_EVM, 0, evm}});
        r2.resize(r2.size() - 8);
        run_phy(phy(0, 1), {{hw_rx_status::TAG_REPORTS, 0, r2}});
        EXPECT_EQ(now().pilot_evm.pilots, 0) << hdr;
    }
}

/* While the factory receive test collects, each PPDU's pilot EVM report
 * goes into its capture, one row of pilots per stream (bytes as reported,
 * before any limit), frames 20 on also into the history; a held capture
 * and one not collecting take nothing. */
TEST_F(WalRxPhyDecode, ThePilotEvmReportFeedsTheReceiveTestsCapture)
{
    bytes evm(264, 0);
    put32(evm, 0, 40u | 2u << 16 | 8u << 24);
    for (uint32_t p = 0; p < 8; p++)
        evm[4 + 2 * p] = (uint8_t)(10 + p), evm[5 + 2 * p] = (uint8_t)(60 + p);
    bytes rep = hw_rx_status::layout({{hw_rx_status::TAG_PILOT_EVM, 0, evm}});
    rep.resize(rep.size() - 8);
    const std::vector<tlv> more = {{hw_rx_status::TAG_REPORTS, 0, rep}};
    wal_rx_evm_reset();
    run_phy(phy(0, 1), more);
    EXPECT_EQ(walRxEvmCap.nFrames, 0u) << "not collecting";
    wal_rx_evm_start();
    for (uint32_t f = 0; f < 21; f++)
        run_phy(phy(0, 1), more);
    EXPECT_EQ(walRxEvmCap.nFrames, 21u);
    EXPECT_EQ(walRxEvmCap.nChains, 2u);
    EXPECT_EQ(walRxEvmCap.bytesPerChain, 8u);
    for (uint32_t p = 0; p < 8; p++) {
        EXPECT_EQ(walRxEvmCap.pilots[0][p], 10 + p) << p;
        EXPECT_EQ(walRxEvmCap.pilots[1][p], 60 + p) << p;
        EXPECT_EQ(walRxEvmHist[0][p], 10 + p) << "frame 20 in row 0";
        EXPECT_EQ(walRxEvmHist[0][WAL_EVM_PILOTS + p], 60 + p);
    }
    EXPECT_EQ(walRxEvmCap.pilots[0][8], 0u);
    EXPECT_EQ(walRxEvmHist[1][0], 0u) << "frame 21 not yet seen";
    walRxEvmCap.flags[WAL_EVM_HOLD] = 1;
    run_phy(phy(0, 1), more);
    EXPECT_EQ(walRxEvmCap.nFrames, 21u) << "held";
    wal_rx_evm_reset();
}

/* A packet log that takes event 29 (the handler's getbuf is never called:
 * the provider gives the room). */
uint8_t g_pktlog_room[64];
bool g_pktlog_full = false;
void *pktlog_room(uint32_t type, uint32_t length)
{
    return g_pktlog_full || type != 29 || length > sizeof g_pktlog_room ? nullptr : g_pktlog_room;
}
uint32_t pktlog_getbuf(void *, void **, uint32_t, uint32_t, uint32_t) { return 0; }

TEST_F(WalRxPhyDecode, ThePacketLogTakesThePilotEvmRecordAsEvent29)
{
    wal_rx_soc_status_stats_get()->phy.pilot_evm_drops[0] = 0;
    wal_soc_pkt_info_handler *h = wal_soc_pkt_info_handler_get();
    const wal_soc_pkt_info_handler saved = *h;
    bytes evm(264, 0);
    put32(evm, 0, 4u | 1u << 16 | 2u << 24);
    evm[4] = 20, evm[5] = 24;
    bytes rep = hw_rx_status::layout({{hw_rx_status::TAG_PILOT_EVM, 0, evm}});
    rep.resize(rep.size() - 8);
    const std::vector<tlv> more = {{hw_rx_status::TAG_REPORTS, 0, rep}};
    /* Not taken: nothing posted. */
    const uint32_t posts0 = wal_soc_pkt_info_post_ext_last()->count;
    run_phy(phy(0, 1), more);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, posts0);
    h->getbuf = pktlog_getbuf;
    h->event_bitmap = 1u << 29; /* the host's event list bit 7 */
    wal_soc_pkt_info_provider_set(pktlog_room);
    memset(g_pktlog_room, 0xEE, sizeof g_pktlog_room);
    run_phy(phy(0, 1), more);
    const wal_soc_pkt_info_post_rec *last = wal_soc_pkt_info_post_ext_last();
    EXPECT_EQ(last->count, posts0 + 1);
    EXPECT_EQ(last->type, 29u);
    EXPECT_EQ(last->length, 48u);
    const uint8_t golden[48] = {0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                1,
                                2,
                                (uint8_t)-20,
                                (uint8_t)-24,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                20,
                                0,
                                24,
                                0,
                                22,
                                0};
    EXPECT_EQ(memcmp(g_pktlog_room, golden, 48), 0);
    EXPECT_EQ(g_pktlog_room[48], 0xEE) << "48 bytes written";
    /* Without a free buffer: a drop of MAC 0. */
    g_pktlog_full = true;
    run_phy(phy(0, 1), more);
    EXPECT_EQ(now().pilot_evm_drops[0], 1u);
    g_pktlog_full = false;
    wal_soc_pkt_info_provider_set(nullptr);
    *h = saved;
}

TEST_F(WalRxPhyDecode, UserIdsOfFourOrMoreAreSkippedAndCounted)
{
    /* An entry naming user 5 and a raw report naming user 6. */
    std::vector<uint8_t> reports;
    const bytes l = hw_rx_status::layout({{hw_rx_status::TAG_RAW_POWER, 6, {40, 38, 0, 0}}});
    reports.insert(reports.end(), l.begin(), l.end() - 8);
    const wal_rx_ppdu_status guard{};
    run({{hw_rx_status::TAG_UL_USER, 5, entry(4, 5, 3, 0xFFF0u << 16)}, {hw_rx_status::TAG_REPORTS, 0, reports}});
    EXPECT_EQ(now().ul_user_bad - stats0.ul_user_bad, 1u);
    EXPECT_EQ(memcmp(rec.power.raw, guard.power.raw, sizeof guard.power.raw), 0);
    EXPECT_EQ(wal_rx_pilot_evm_update(buf.data(), nullptr, &rec), 0u);
    EXPECT_EQ(now().ul_user_bad - stats0.ul_user_bad, 2u);
}

TEST_F(WalRxPhyDecode, AnEhtBandwidthAbove320MhzIsInvalid)
{
    for (uint32_t bw = 5; bw <= 7; bw++) {
        run({{hw_rx_status::TAG_UL_USER, 0, entry(6, 0, 3u | bw << 16, 0)}});
        EXPECT_EQ(rec.rate_kbps, 1000u);
    }
    EXPECT_EQ(invalid(), 3u);
    run({{hw_rx_status::TAG_UL_USER, 0, entry(6, 0, 3u | 4u << 16, 0)}});
    EXPECT_EQ(rec.reception_kind, 5);
    EXPECT_EQ(rec.rate_kbps, kbps_of(wal_rc_make(5, 0, 3), 4, 0));
}

}  // namespace
