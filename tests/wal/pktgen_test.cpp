// The packet generator's pieces that need no thread: where a packet lies,
// what a cookie names, the aggregation split, the 802.11 header in its
// forms, the rate conversions, the refusal of requests that do not fit and
// the RU and receive maps the factory test reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/pktgen_req.h"
#include "wal/pktgen.h"

namespace pktgen_test {

using bytes = std::vector<uint8_t>;
using test_support::kPgBssid;
using test_support::kPgDa;
using test_support::kPgSa;
using test_support::pktgen_req_of;

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const bytes DA(kPgDa, kPgDa + 6), SA(kPgSa, kPgSa + 6), BSSID(kPgBssid, kPgBssid + 6);

/* Log records of format fmt since seq, with their argument words. */
std::vector<std::vector<uint32_t>> logs(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

TEST(PktgenPool, PacketsLieAfterTheLeadPerPdevAndNeverOverlap)
{
    static uint8_t pool[16];
    uint8_t *base = pool;
    EXPECT_EQ(pktgen_pkt_addr(base, 1, 254) - base, 64 + 403920 + 254 * 1584);
    EXPECT_EQ(pktgen_pkt_addr(base, 0, 0) - base, 64);
    /* The last packet of a pdev ends where the next pdev's first begins. */
    EXPECT_EQ(pktgen_pkt_addr(base, 0, 254) + 1584, pktgen_pkt_addr(base, 1, 0));
    EXPECT_EQ(pktgen_pkt_addr(base, 2, 254) + 1584 - base, (long)PKTGEN_POOL_BYTES);
}

TEST(PktgenPool, CookieNamesPdevAndPacket)
{
    struct row {
        uint32_t cookie, pdev, index;
    };
    for (const row &r : {row{600, 2, 90}, row{0, 0, 0}, row{254, 0, 254}, row{255, 1, 0}, row{764, 2, 254}}) {
        EXPECT_EQ(pktgen_cookie_pdev(r.cookie), r.pdev) << r.cookie;
        EXPECT_EQ(pktgen_cookie_index(r.cookie), r.index) << r.cookie;
        EXPECT_EQ(pktgen_cookie(r.pdev, r.index), r.cookie) << r.cookie;
    }
    /* Every cookie of the pdevs fits the bitmap. */
    EXPECT_LT(pktgen_cookie(PKTGEN_MAX_PDEVS - 1, PKTGEN_PKTS_PER_TID - 1), (uint32_t)PKTGEN_COOKIES);
    /* Out of the bitmap reads as not in use. */
    EXPECT_EQ(pktgen_cookie_in_use(PKTGEN_COOKIES), 0u);
}

struct aggr_row {
    const char *what;
    uint32_t mode, len, aggr, unit, amsdu_switch;
    uint32_t mpdus, mpdu_len;
    bool logged;
};

TEST(PktgenAggr, SplitsAsTheRequestAsks)
{
    const uint32_t saved = g_pktgen_amsdu_enable;
    const aggr_row rows[] = {
        {"unit 400", 2, 1500, PKTGEN_AGGR_MPDU, 400, 1, 4, 275, true},
        {"one MPDU below the unit", 2, 300, PKTGEN_AGGR_MPDU, 400, 1, 1, 200, true},
        {"no unit from the TID", 3, 9000, PKTGEN_AGGR_MPDU, 0, 1, 3, 2900, true},
        {"overhead reaches the length", 2, 250, PKTGEN_AGGR_MPDU, 50, 1, 1, 250, false},
        {"at most the overhead", 2, 100, PKTGEN_AGGR_MPDU, 40, 1, 1, 100, false},
        {"mode 1 never splits", 1, 1500, PKTGEN_AGGR_MPDU, 400, 1, 1, 1500, false},
        {"not asked", 2, 1500, 0, 400, 1, 1, 1500, false},
        {"A-MSDU, switch on", 2, 1600, PKTGEN_AGGR_AMSDU, 400, 1, 16, 100, false},
        {"A-MSDU, switch off", 2, 1600, PKTGEN_AGGR_AMSDU, 400, 0, 256, 6, false},
        {"A-MSDU in mode 1", 1, 1600, PKTGEN_AGGR_AMSDU | PKTGEN_AGGR_MPDU, 400, 1, 16, 100, false},
    };
    const char *fmt = "pktgen_calc_aggr_size: adjust pkt len: orig=%d adjust=%d mpdu=%d";
    for (const aggr_row &r : rows) {
        g_pktgen_amsdu_enable = r.amsdu_switch;
        const uint32_t seq = wlan_log_mem_written();
        uint32_t n = 0, len = 0;
        pktgen_calc_aggr_size(r.mode, r.len, r.aggr, r.unit, &n, &len);
        EXPECT_EQ(n, r.mpdus) << r.what;
        EXPECT_EQ(len, r.mpdu_len) << r.what;
        const auto l = logs(seq, fmt);
        if (r.logged) {
            ASSERT_EQ(l.size(), 1u) << r.what;
            EXPECT_EQ(l[0], (std::vector<uint32_t>{r.len, r.mpdu_len, r.mpdus})) << r.what;
        } else {
            EXPECT_TRUE(l.empty()) << r.what;
        }
    }
    g_pktgen_amsdu_enable = saved;
}

struct header_row {
    const char *what;
    pktgen_req req;
    uint32_t seq, frag;
    uint64_t pn;
    bytes golden;
};

TEST(PktgenHeader, GoldenBytesOfEachForm)
{
    pktgen_req amsdu = pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 1);
    amsdu.aggr = PKTGEN_AGGR_AMSDU;
    const header_row rows[] = {
        {"access point", pktgen_req_of(2, 100), 5, 0, 0, cat({{0x08, 0x02, 0, 0}, DA, BSSID, SA, {0x50, 0x00}})},
        {"station, QoS",
         pktgen_req_of(2, 100, PKTGEN_ROLE_STA, 1),
         0x123,
         3,
         0,
         cat({{0x88, 0x01, 0, 0}, BSSID, SA, DA, {0x33, 0x12}, {0x00, 0x00}})},
        {"QoS with A-MSDU", amsdu, 1, 0, 0, cat({{0x88, 0x02, 0, 0}, DA, BSSID, SA, {0x10, 0x00}, {0xEF, 0x00}})},
        {"WDS, CCMP key 1",
         pktgen_req_of(2, 100, PKTGEN_ROLE_WDS, 0, 4, 1),
         2,
         0,
         0x060504030201ull,
         cat({{0x08, 0x43, 0, 0}, BSSID, SA, DA, {0x20, 0x00}, SA, {0x01, 0x02, 0x00, 0x60, 0x03, 0x04, 0x05, 0x06}})},
        {"GCMP key 0",
         pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 0, 5, 0),
         2,
         0,
         0x0102,
         cat({{0x08, 0x42, 0, 0}, DA, BSSID, SA, {0x20, 0x00}, {0x02, 0x01, 0x00, 0x20, 0, 0, 0, 0}})},
        {"IV, key 2",
         pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 0, 1, 2),
         1,
         0,
         0x030201,
         cat({{0x08, 0x42, 0, 0}, DA, BSSID, SA, {0x10, 0x00}, {0x03, 0x02, 0x01, 0x80}})},
        {"IV, type 3",
         pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 0, 3, 0),
         1,
         0,
         0x0A0B0C,
         cat({{0x08, 0x42, 0, 0}, DA, BSSID, SA, {0x10, 0x00}, {0x0A, 0x0B, 0x0C, 0x00}})},
        {"TSC, key 3",
         pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 0, 6, 3),
         1,
         0,
         0x060504030201ull,
         cat({{0x08, 0x42, 0, 0}, DA, BSSID, SA, {0x10, 0x00}, {0x02, 0x22, 0x01, 0xE0, 0x03, 0x04, 0x05, 0x06}})},
    };
    for (const header_row &r : rows) {
        uint8_t buf[PKTGEN_HDR_MAX + 16];
        memset(buf, 0xCC, sizeof buf);
        const uint32_t n = pktgen_build_header(&r.req, buf, r.seq, r.frag, r.pn);
        EXPECT_EQ(bytes(buf, buf + n), r.golden) << r.what;
        EXPECT_EQ(pktgen_header_len(&r.req), n) << r.what;
        /* Nothing past the header is touched. */
        EXPECT_EQ(buf[n], 0xCC) << r.what;
    }
}

TEST(PktgenRate, BytesAndDurationAtTheRate)
{
    const uint32_t ofdm6 = 0x0003, ofdm54 = 0x0004, no_row = 0x0008;
    EXPECT_EQ(pktgen_rate_bytes(1000, ofdm6, 0), 750u);
    EXPECT_EQ(pktgen_rate_duration(750, ofdm6, 0), 1000u);
    EXPECT_EQ(pktgen_rate_bytes(1000, ofdm54, 0), 6750u);
    EXPECT_EQ(pktgen_rate_duration(6750, ofdm54, 0), 1000u);
    EXPECT_EQ(pktgen_rate_bytes(1000, no_row, 0), 0u);
    EXPECT_EQ(pktgen_rate_duration(750, no_row, 0), 0u);
    /* A bandwidth past the table's is no rate, never an assertion. */
    EXPECT_EQ(pktgen_rate_bytes(1000, ofdm6, 7), 0u);
}

/* A request whose frame would not fit a packet, or that names what does not
 * exist, is refused; the largest one that fits is taken. */
TEST(PktgenRequest, RefusesWhatDoesNotFitOrExist)
{
    struct row {
        const char *what;
        pktgen_req req;
        uint32_t want;
    };
    auto with = [](pktgen_req r, auto f) {
        f(r);
        return r;
    };
    const pktgen_req wds_ccmp_qos = pktgen_req_of(2, 0, PKTGEN_ROLE_WDS, 1, 4);
    const uint32_t room = PKTGEN_PKT_BYTES - pktgen_header_len(&wds_ccmp_qos);
    const row rows[] = {
        {"fits", with(wds_ccmp_qos, [&](pktgen_req &r) { r.pkt_len = room; }), PKTGEN_OK},
        {"one byte too long", with(wds_ccmp_qos, [&](pktgen_req &r) { r.pkt_len = room + 1; }), PKTGEN_EINVAL},
        {"length past the packet", pktgen_req_of(2, 0xFFFFFFFFu), PKTGEN_EINVAL},
        {"pdev the soc lacks", with(pktgen_req_of(2, 100), [](pktgen_req &r) { r.pdev_id = 7; }), PKTGEN_EINVAL},
        {"mode 0", pktgen_req_of(0, 100), PKTGEN_EINVAL},
        {"mode 5", pktgen_req_of(5, 100), PKTGEN_EINVAL},
        {"security type 7", pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 0, 7), PKTGEN_EINVAL},
        {"key id 4", pktgen_req_of(2, 100, PKTGEN_ROLE_AP, 0, 4, 4), PKTGEN_EINVAL},
        {"role 3", pktgen_req_of(2, 100, 3), PKTGEN_EINVAL},
        {"bandwidth 5", with(pktgen_req_of(2, 100), [](pktgen_req &r) { r.bw = 5; }), PKTGEN_EINVAL},
        {"no frames", with(pktgen_req_of(2, 100), [](pktgen_req &r) { r.count = 0; }), PKTGEN_EINVAL},
    };
    for (const row &r : rows)
        EXPECT_EQ(pktgen_req_check(&r.req), r.want) << r.what;
    EXPECT_EQ(pktgen_req_check(nullptr), PKTGEN_EINVAL);
}

TEST(PktgenMaps, RuBitmapTakesTheTableOfThePlanUntilItsCount)
{
    pktgen_tone_plan he{};
    memset(he.he_users, PKTGEN_RU_NO_USER, sizeof he.he_users);
    memset(he.eht_users, PKTGEN_RU_NO_USER, sizeof he.eht_users);
    he.he_users[0] = 0, he.he_users[2] = 254, he.he_users[40] = 1, he.he_users[70] = 3;
    he.eht_users[5] = 0, he.eht_users[95] = 2;
    he.ru_count = 3;
    pktgen_ru_bitmap_set(0, &he);
    const uint32_t *m = pktgen_ru_bitmap_get(0);
    EXPECT_EQ(m[0], (1u << 0) | (1u << 2));
    EXPECT_EQ(m[1], 1u << (40 - 32));
    EXPECT_EQ(m[2], 0u); /* the count is reached before RU 70 */
    pktgen_tone_plan eht = he;
    eht.flags = 1;
    eht.ru_count = 8;
    pktgen_ru_bitmap_set(0, &eht);
    EXPECT_EQ(m[0], 1u << 5);
    EXPECT_EQ(m[1], 0u);
    EXPECT_EQ(m[2], 1u << (95 - 64));
    /* Out of range asks nothing of the map. */
    pktgen_ru_bitmap_set(PKTGEN_MAX_PDEVS, &he);
    pktgen_ru_bitmap_set(0, nullptr);
    EXPECT_EQ(m[0], 1u << 5);
    EXPECT_EQ(pktgen_ru_bitmap_get(PKTGEN_MAX_PDEVS), nullptr);
}

TEST(PktgenMaps, RxMapTakesTheLayoutOfItsFlag)
{
    pktgen_rx_map_rec rec{};
    memset(rec.entries_a, PKTGEN_RU_NO_USER, sizeof rec.entries_a);
    memset(rec.entries_b, PKTGEN_RU_NO_USER, sizeof rec.entries_b);
    rec.count_a = 4, rec.entries_a[1] = 0, rec.entries_a[3] = 9, rec.entries_a[10] = 1;
    rec.count_b = 96, rec.entries_b[33] = 2, rec.entries_b[95] = 0;
    pktgen_rx_map(1, &rec);
    const uint32_t *m = pktgen_rx_map_get(1);
    EXPECT_EQ(m[0], (1u << 1) | (1u << 3)); /* entry 10 is past count_a */
    EXPECT_EQ(m[1] | m[2], 0u);
    rec.flags = 1;
    pktgen_rx_map(1, &rec);
    EXPECT_EQ(m[0], 0u);
    EXPECT_EQ(m[1], 1u << 1);
    EXPECT_EQ(m[2], 1u << 31);
    /* A count past the three words reads no further. */
    rec.count_b = 255;
    pktgen_rx_map(1, &rec);
    EXPECT_EQ(m[2], 1u << 31);
}

/* What each mode makes of one request of 20 frames of 1500 bytes with
 * aggregation at a unit of 400, and of an endless one. */
TEST(PktgenModes, EachModeSetsItsFlagsAndCount)
{
    struct row {
        const char *what;
        uint32_t mode, count, mode_flag;
        uint32_t total;
        bool endless;
    };
    const row rows[] = {
        {"mode 1", 1, 20, 0, 20, false},
        {"mode 2", 2, 20, 0, 20, false},
        {"mode 3", 3, 20, 0, 20, false},
        {"mode 3, flagged pdev", 3, 20, 1, 20, false},
        {"mode 4: a frame per MPDU", 4, 20, 0, 80, false},
        {"mode 1 endless", 1, PKTGEN_COUNT_ENDLESS, 0, 0, true},
        {"mode 2 endless", 2, PKTGEN_COUNT_ENDLESS, 0, 0, true},
        {"mode 3 is never endless", 3, PKTGEN_COUNT_ENDLESS, 0, PKTGEN_COUNT_ENDLESS - 1, false},
        {"mode 4 saturates", 4, PKTGEN_COUNT_ENDLESS, 0, PKTGEN_COUNT_ENDLESS - 1, false},
    };
    const uint32_t saved_flag = g_pktgen_pdev_mode_flag[0];
    pktgen_dev plain{};
    plain.req = pktgen_req_of(2, 1500);
    plain.req.aggr = PKTGEN_AGGR_MPDU, plain.req.mpdu_unit = 400, plain.req.rc_flags = 0x1234;
    pktgen_mode_setup(&plain);
    for (const row &r : rows) {
        pktgen_dev dev{};
        dev.req = plain.req;
        dev.req.mode = r.mode, dev.req.count = r.count;
        g_pktgen_pdev_mode_flag[0] = r.mode_flag;
        g_pktgen_flag = 0;
        pktgen_mode_setup(&dev);
        EXPECT_EQ(dev.total, r.total) << r.what;
        EXPECT_EQ(dev.endless != 0, r.endless) << r.what;
        EXPECT_EQ(dev.frame_len, pktgen_header_len(&dev.req) + dev.mpdu_len) << r.what;
        if (r.mode == 4) {
            EXPECT_EQ(dev.rc_flags, 0u) << r.what;
            EXPECT_NE(dev.desc_mode, 0u) << r.what;
            EXPECT_EQ(g_pktgen_flag, 1u) << r.what;
        } else {
            EXPECT_EQ(dev.rc_flags, 0x1234u) << r.what;
            EXPECT_EQ(dev.desc_mode, 0u) << r.what;
            EXPECT_EQ(g_pktgen_flag, 0u) << r.what;
        }
        if (r.mode == 3) {
            EXPECT_GT(dev.tries, plain.tries) << r.what;
            if (r.mode_flag == 1)
                EXPECT_EQ(dev.intervals, 10u) << r.what;
            else
                EXPECT_NE(dev.intervals, 10u) << r.what;
            EXPECT_NE(dev.intervals, 0u) << r.what;
        } else {
            EXPECT_EQ(dev.tries, plain.tries) << r.what;
            EXPECT_EQ(dev.intervals, 0u) << r.what;
        }
        /* Mode 1 never splits; the others send MPDUs of 275 bytes. */
        EXPECT_EQ(dev.mpdu_len, r.mode == 1 ? 1500u : 275u) << r.what;
    }
    g_pktgen_pdev_mode_flag[0] = saved_flag;
    g_pktgen_flag = 0;
}

/* Between start and done only: a record that never ran is inactive. */
TEST(PktgenState, InactiveWithoutARun)
{
    EXPECT_EQ(wal_pktgen_is_active(pktgen_dev_get(0)), 0u);
    EXPECT_EQ(wal_pktgen_is_active(nullptr), 0u);
    EXPECT_EQ(pktgen_dev_get(PKTGEN_MAX_PDEVS), nullptr);
}

/* A stop names the run it was asked for: one that reaches "PKTGEN" after
 * that run ended on its own and the next one started leaves the new run
 * sending; one naming the running run ends it (nothing in flight, so at
 * once). */
TEST(PktgenState, AStopEndsOnlyTheRunItNames)
{
    struct row {
        const char *name;
        uint32_t named;
        uint32_t running_after;
    };
    const row rows[] = {{"the run before", 6, 1}, {"the running run", 7, 0}};
    pktgen_dev *d = pktgen_dev_get(0);
    ASSERT_NE(d, nullptr);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        d->req = pktgen_req_of(PKTGEN_MODE_CONT, 100);
        d->req.notify = nullptr;
        d->running = 1;
        d->stopping = 0;
        d->outstanding = 0;
        d->run = 7;
        pktgen_tx_stop_hdlr(nullptr, (uint64_t)(uintptr_t)d, r.named, 0);
        EXPECT_EQ(d->running, r.running_after);
        EXPECT_EQ(d->stopping, 0u);
    }
    d->running = 0;
}

/* What a run still has to post: nothing until "PKTGEN" has set the run up
 * from its start message (the counts are still the run before's: an
 * endless run stopped after 3000 frames leaves a total of 0), nothing
 * while it stops or once it posted its total, a ring's worth while
 * endless. */
TEST(PktgenState, ARunPostsNothingUntilItsStartHasSetItUp)
{
    struct row {
        const char *name;
        uint32_t running, set_up, stopping, endless, total, posted;
        uint32_t want;
    };
    const row rows[] = {
        {"started, not set up, the run before's counts", 1, 0, 0, 0, 0, 3000, 0},
        {"started, not set up, endless before", 1, 0, 0, 1, 0, 3000, 0},
        {"set up, five to send", 1, 1, 0, 0, 5, 0, 5},
        {"set up, two of five posted", 1, 1, 0, 0, 5, 3, 2},
        {"set up, more posted than its total", 1, 1, 0, 0, 5, 64, 0},
        {"set up, endless", 1, 1, 0, 1, 0, 500, PKTGEN_PKTS_PER_TID},
        {"stopping", 1, 1, 1, 1, 0, 0, 0},
        {"ended", 0, 1, 0, 1, 0, 0, 0},
    };
    pktgen_dev d{};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        d.running = r.running;
        d.set_up = r.set_up;
        d.stopping = r.stopping;
        d.endless = r.endless;
        d.total = r.total;
        d.posted = r.posted;
        EXPECT_EQ(pktgen_remaining(&d), r.want);
    }
}

/* A completion of a cookie the generator never posted: the bitmap goes to
 * the log and the image stops on the assertion; one out of the bitmap's
 * range is counted and dropped instead. */
TEST(PktgenCompletion, ACookieNotInUseStopsTheImageOneOutOfRangeIsDropped)
{
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(pktgen_complete_entry(PKTGEN_COOKIES, 1), (uint32_t)PKTGEN_COMPL_DROPPED);
    EXPECT_EQ(logs(seq, "%s: we're dead - try to free cookie %lu notused\nBitmap:").size(), 1u);
    EXPECT_EQ(logs(seq, "0x%x ").size(), (size_t)PKTGEN_BITMAP_WORDS);
    ASSERT_EQ(pktgen_cookie_in_use(pktgen_cookie(0, 7)), 0u);
    EXPECT_EXIT(
        pktgen_complete_entry(pktgen_cookie(0, 7), 1), ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), "");
}

}  // namespace pktgen_test
