// BT intervals, BT's activity indications and AFH in the coex engine: the
// activity ids and bitmap of GPM opcodes 11 and 24 as Bluetooth sends them,
// scheduled activity (opcode 8) with its refused forms, the interval start
// without coex MAC 0, the power-save profile indication's callbacks, and
// the WLAN-channels message's BT channel map for 20 and 40 MHz channels.
#include <gtest/gtest.h>

#include "tests/support/wal_coex_sched_fixture.h"

namespace {

using namespace wal_coex_test;

class CoexIntvl : public CoexSchedFixture {
protected:
    /* Opcode 8: id, a, b, link, on. */
    static hw_coex::gpm sched_act(uint8_t id, uint16_t a, uint16_t b, uint8_t link, uint8_t on)
    {
        return bt_gpm(0x08, {0, id, (uint8_t)a, (uint8_t)(a >> 8), (uint8_t)b, (uint8_t)(b >> 8), link, on});
    }
    std::array<uint8_t, 9> entry_valid() const
    {
        std::array<uint8_t, 9> v{};
        for (uint32_t i = 0; i < 9; i++)
            v[i] = bt->sched[i].valid;
        return v;
    }
    /* The 80-bit channel map as a string of '1' (free) and '0' (taken). */
    std::string map() const
    {
        std::string s;
        for (uint32_t c = 0; c < 80; c++)
            s += (gpm->channels[6 + c / 8] >> (c % 8) & 1u) != 0 ? '1' : '0';
        return s;
    }
    static std::string taken(uint32_t lo, uint32_t hi)
    {
        std::string s(80, '1');
        for (uint32_t c = lo; c < hi && c < 80; c++)
            s[c] = '0';
        return s;
    }
    static std::array<uint8_t, 28> desc(uint16_t mhz, uint16_t cfreq = 0, uint8_t phymode = 0)
    {
        std::array<uint8_t, 28> d{};
        d[0] = (uint8_t)mhz;
        d[1] = (uint8_t)(mhz >> 8);
        d[2] = (uint8_t)cfreq;
        d[3] = (uint8_t)(cfreq >> 8);
        d[8] = phymode;
        return d;
    }
};

TEST_F(CoexIntvl, ActivityIdsSetTheirBitmapBitAndDriveScheduleEntriesTwoAndThree)
{
    struct row {
        uint8_t id;
        uint32_t bitmap;
        int entry; /* the schedule entry the id drives, -1 none */
    };
    const row rows[] = {
        {6, 0, -1},
        {0, 0, -1},
        {15, 0, -1},
        {31, 0, -1},
        {200, 0, -1}, /* ignored */
        {14, 1u << 14, -1},
        {1, 1u << 1, -1},
        {5, 1u << 5, -1},
        {3, 1u << 3, 2},
        {12, 1u << 12, 2},
        {4, 1u << 4, 3},
        {13, 1u << 13, 3},
    };
    for (const row &r : rows) {
        bt->act_bitmap = 0;
        for (auto &e : bt->sched)
            e.valid = 0;
        from_bt(bt_gpm(0x0B, {r.id, 1}));
        EXPECT_EQ(bt->act_bitmap, r.bitmap) << (int)r.id;
        std::array<uint8_t, 9> want{};
        if (r.entry >= 0)
            want[r.entry] = 1;
        EXPECT_EQ(entry_valid(), want) << (int)r.id;
        from_bt(bt_gpm(0x0B, {r.id, 0}));
        EXPECT_EQ(bt->act_bitmap, 0u) << (int)r.id;
        EXPECT_EQ(entry_valid(), (std::array<uint8_t, 9>{})) << (int)r.id;
    }
}

TEST_F(CoexIntvl, TheActivityBitmapKeepsTheValidBitsAndRaisesTheManagerOnlyWithBothWaits)
{
    struct row {
        uint32_t flags;
        size_t raised;
    };
    for (const row r : {row{0, 0}, row{1, 0}, row{2, 0}, row{3, 1}}) {
        bt->act_bitmap = 0;
        ivl->flags = r.flags;
        mark();
        from_bt(bt_gpm(0x18, {0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(bt->act_bitmap, 0x703Eu);
        size_t n = 0;
        for (const auto &l : logs("WAL_COEX_MNGR:"))
            n += l.args[2] == 8 && l.args[3] == 7 ? 1u : 0u;
        EXPECT_EQ(n, r.raised) << r.flags;
        EXPECT_EQ(ivl->flags & 3u, r.flags == 3 ? 0u : r.flags);
        /* The same bitmap again changes nothing. */
        ivl->flags = 3;
        mark();
        from_bt(bt_gpm(0x18, {0x3E, 0x70, 0, 0}));
        EXPECT_TRUE(logs("WAL_COEX_MNGR:").empty());
    }
    EXPECT_EQ(bt->sched[2].valid, 1u) << "bits 3 and 12";
    EXPECT_EQ(bt->sched[3].valid, 1u) << "bits 4 and 13";
}

TEST_F(CoexIntvl, ScheduledActivityWithoutALengthIsRefusedAndEveryIdTakesItsEntry)
{
    /* On without b for the ids that need a length: Error 0x400, nothing kept. */
    for (uint8_t id : {4, 5, 6, 7, 10, 14, 15, 16}) {
        (void)wal_coex_err_take(WAL_COEX_ACC_BT, 0);
        const auto before = entry_valid();
        const auto m = sched_act(id, 5000, 0, 1, 1);
        wal_coex_bt_sched_activity(m.data());
        EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0) & WAL_COEX_ERR_SCHED_ACT, WAL_COEX_ERR_SCHED_ACT) << (int)id;
        EXPECT_EQ(entry_valid(), before) << (int)id;
        const auto m2 = sched_act(id, 5000, 300, 1, 2); /* an on flag other than 0 and 1 */
        wal_coex_bt_sched_activity(m2.data());
        EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0) & WAL_COEX_ERR_SCHED_ACT, WAL_COEX_ERR_SCHED_ACT) << (int)id;
    }
    struct row {
        uint8_t id;
        uint16_t a, b;
        uint32_t entry, length, bmbit;
    };
    const row rows[] = {
        {8, 1000, 0, 2, 0, 3},
        {4, 1000, 300, 2, 300, 3},
        {6, 30000, 1000, 3, 1000, 4},
        {7, 1000, 300, 4, 300, 5},
        {16, 100, 300, 4, 2, 5}, /* b above a becomes 2 */
        {10, 0, 1250, 8, 3, 8},
        {10, 0, 624, 8, 1, 8}, /* microseconds to BT slots */
    };
    for (const row &r : rows) {
        bt->act_bitmap = 0;
        const auto m = sched_act(r.id, r.a, r.b, 7, 1);
        wal_coex_bt_sched_activity(m.data());
        const wal_coex_sched_entry &e = bt->sched[r.entry];
        EXPECT_EQ(e.valid, 1u) << (int)r.id;
        EXPECT_EQ(e.link, 7u) << (int)r.id;
        EXPECT_EQ(e.start, r.a) << (int)r.id;
        EXPECT_EQ(e.length, r.length) << (int)r.id;
        EXPECT_EQ(bt->act_bitmap, (1u << r.bmbit) & 0x703Eu) << (int)r.id;
        const auto off = sched_act(r.id, 0, 0, 7, 0);
        wal_coex_bt_sched_activity(off.data());
        EXPECT_EQ(e.valid, 0u) << (int)r.id;
        EXPECT_EQ(e.link, 0xFFu) << (int)r.id;
        EXPECT_EQ(bt->act_bitmap, 0u) << (int)r.id;
    }
    /* An id above 16 changes nothing. */
    const auto before = entry_valid();
    const auto m = sched_act(17, 1000, 300, 1, 1);
    wal_coex_bt_sched_activity(m.data());
    EXPECT_EQ(entry_valid(), before);
    EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0), 0u);
}

TEST_F(CoexIntvl, PrioritySevenOfIdsSixAndFifteenFollowsTheirRatioAndAnOffWithoutLengthDividesByNothing)
{
    struct row {
        uint16_t a, b;
        uint8_t on;
        uint8_t prio;
    };
    const row rows[] = {
        {30000, 1000, 1, 80}, /* a / b = 30 and a above 1024 */
        {20000, 1000, 1, 64}, /* ratio 20 */
        {1000, 10, 1, 64},    /* a not above 1024 */
        {30000, 0, 0, 64},    /* off without a length: no division */
    };
    for (const row &r : rows) {
        mark();
        from_bt(sched_act(15, r.a, r.b, 2, r.on));
        uint8_t got = 0;
        for (const auto &m : sent())
            if (m[5] == 0x09 && m[6] == 7)
                got = m[7];
        EXPECT_EQ(got, r.prio) << r.a << "/" << r.b;
    }
}

TEST_F(CoexIntvl, AnIntervalStartWithoutCoexMacZeroOnlySetsItsErrorAndLogs)
{
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    hw_model::write_log_clear();
    const uint8_t state = ivl->btsm_state;
    EXPECT_EQ(WAL_COEX_SCHED_INTERVAL(1), 0u);
    EXPECT_TRUE(writes_to(CXC_INTVL).empty());
    EXPECT_EQ(ivl->btsm_state, state);
    const auto l = logs("WAL_COEX_SCHED_INTERVAL:");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], WAL_COEX_ERR_NO_MAC0);
    EXPECT_EQ(l[0].args[2], 1u);
}

TEST_F(CoexIntvl, ABtIntervalProgramsTheSecondGroupAndAWlanIntervalTheRequestedOne)
{
    wb->group2 = 2;
    wb->req_group = 5;
    EXPECT_EQ(WAL_COEX_SCHED_INTERVAL(1), 0u);
    EXPECT_EQ(ivl->btsm_state, 1u);
    EXPECT_EQ(wb->cur_group, 2u);
    EXPECT_EQ(wb->reason, 3u);
    EXPECT_EQ(hwio_read(CXC_INTVL) & 1u, 1u);
    EXPECT_EQ(WAL_COEX_SCHED_INTERVAL(0), 0u);
    EXPECT_EQ(ivl->btsm_state, 2u);
    EXPECT_EQ(wb->cur_group, 5u);
    EXPECT_EQ(wb->reason, 4u);
    EXPECT_EQ(hwio_read(CXC_INTVL) & 1u, 0u);
    /* A coex-protected station makes the result 1. */
    dev->num_vdev_recs = 1;
    dev->vdev[0].valid = 1;
    dev->vdev[0].coex_prot = 1;
    EXPECT_EQ(WAL_COEX_SCHED_INTERVAL(1), 1u);
}

TEST_F(CoexIntvl, ThePowerSaveProfileIndicationCallsThePolicyWhenProfilesComeAndGo)
{
    install_policy();
    bt->count[5] = 1;
    wal_coex_bt_ps_prof_ind(1, 2, 5);
    EXPECT_EQ(scalls().ps_prof, (std::vector<uint32_t>{1}));
    ASSERT_EQ(scalls().bt_activity.size(), 1u);
    EXPECT_EQ(scalls().bt_activity[0].first, 1u);
    EXPECT_EQ(scalls().bt_activity[0].second & 0x31u, 0x11u) << "bit 0 and the type-5 count";
    /* Unchanged: nothing more. */
    wal_coex_bt_ps_prof_ind(1, 2, 5);
    EXPECT_EQ(scalls().ps_prof.size(), 1u);
    bt->count[5] = 0;
    wal_coex_bt_ps_prof_ind(0, 2, 5);
    EXPECT_EQ(scalls().ps_prof, (std::vector<uint32_t>{1, 0}));
    ASSERT_EQ(scalls().bt_activity.size(), 2u);
    EXPECT_EQ(scalls().bt_activity[1].first, 0u);
}

TEST_F(CoexIntvl, AfhTakesTheChannelsOfTwentyAndFortyMegahertzChannelsAndGivesThemBack)
{
    struct row {
        const char *what;
        std::array<uint8_t, 28> d;
        uint32_t bw, ext;
        uint32_t lo, hi; /* taken [lo, hi) */
        bool sent;
    };
    const row rows[] = {
        {"2412 MHz, 20 MHz", desc(2412), 0, 0, 0, 20, true},
        {"2437 MHz, 20 MHz", desc(2437), 0, 0, 25, 45, true},
        {"2437 MHz, 40 MHz above", desc(2437, 2447), 1, 0, 25, 65, true},
        {"2437 MHz, 40 MHz below", desc(2437, 2427), 1, 0, 5, 45, true},
        {"2412 MHz with 2 channels more", desc(2412), 0, 2, 0, 22, true},
        {"2401 MHz: no channel, still sent", desc(2401), 0, 0, 0, 0, true},
        {"2484 MHz ends at the map's end", desc(2484), 0, 0, 72, 80, true},
        {"2472 MHz 40 MHz above ends at the map's end", desc(2472, 2482), 1, 0, 60, 80, true},
        {"an extension past every channel", desc(2437), 0, 0xFFFFFFFFu, 0, 80, true},
        {"an unknown width keeps 20 MHz", desc(2437, 0, 10), 2, 0, 25, 45, true},
        {"5 GHz: nothing", desc(5180), 0, 0, 0, 0, false},
    };
    for (const row &r : rows) {
        mark();
        const std::array<uint8_t, 28> before = [&] {
            std::array<uint8_t, 28> b{};
            memcpy(b.data(), gpm->channels, 28);
            return b;
        }();
        COEX_UPDATE_AFH(r.d.data(), r.bw, r.ext, 1);
        EXPECT_EQ(map(), taken(r.lo, r.hi)) << r.what;
        EXPECT_EQ(memcmp(gpm->channels + 16, before.data() + 16, 12), 0) << r.what << ": past the map";
        size_t msgs = 0;
        for (const auto &m : sent())
            msgs += m[5] == 0x04 ? 1u : 0u;
        EXPECT_EQ(msgs, r.sent ? 1u : 0u) << r.what;
        const auto l = logs("COEX_UPDATE_AFH: IsAdd");
        ASSERT_EQ(l.size(), 1u) << r.what;
        EXPECT_EQ(l[0].args[0], 1u);
        COEX_UPDATE_AFH(r.d.data(), r.bw, r.ext, 0);
        EXPECT_EQ(map(), taken(0, 0)) << r.what << ": given back";
    }
    /* The message carries the map in bytes 6 to 15. */
    mark();
    COEX_UPDATE_AFH(desc(2412).data(), 0, 0, 1);
    const auto out = sent();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back()[6], 0x00);
    EXPECT_EQ(out.back()[7], 0x00);
    EXPECT_EQ(out.back()[8], 0xF0);
    EXPECT_EQ(out.back()[15], 0xFF);
    EXPECT_EQ(logs("COEX_UPDATE_AFH: Error").size(), 0u);
    COEX_UPDATE_AFH(desc(2412, 0, 10).data(), 2, 0, 1);
    EXPECT_EQ(logs("COEX_UPDATE_AFH: Error").size(), 1u);
}

TEST_F(CoexIntvl, AStationsStartAndStopOnTwoFourGigahertzTakeAndFreeItsChannels)
{
    wlan_coex_vdev_notify(0, 0, 1, 0, nullptr, 2412, 0, 0, 0);
    EXPECT_EQ(map(), taken(0, 20));
    wlan_coex_vdev_notify(0, 3, 1, 0, nullptr, 0, 0);
    EXPECT_EQ(map(), taken(0, 0));
}

}  // namespace

namespace {

using namespace wal_coex_test;

/* The traffic status of BT intervals from the busy counters, which count
 * on the virtual clock at the rates of each row: only what they counted
 * inside the BT intervals is taken (the WLAN intervals between are busier
 * still), across a counter wrap; once the BT time reaches BT's period the
 * status is 1 for a medium at least 10 % busy and a change is logged. */
class CoexTrafStat : public CoexSchedFixture {
protected:
    void TearDown() override
    {
        hw_coex::counter_rate(CXC_TX_BUSY, 0);
        hw_coex::counter_rate(CXC_RX_BUSY, 0);
        CoexSchedFixture::TearDown();
    }
    static void pass_us(uint64_t us) { kora_sim::advance_ticks(kora_us_to_ticks(us)); }
    /* A BT interval of 30 ms at the rates (per mille), then a WLAN
     * interval of 30 ms at 900 per mille on each counter. */
    void cycle(uint32_t tx, uint32_t rx)
    {
        hw_coex::counter_rate(CXC_TX_BUSY, tx);
        hw_coex::counter_rate(CXC_RX_BUSY, rx);
        tt.run([] { (void)WAL_COEX_SCHED_INTERVAL(1); });
        pass_us(30000);
        tt.run([this] { last = WAL_COEX_SCHED_INTERVAL(0); });
        bt_time += ivl->bt_len_us;
        hw_coex::counter_rate(CXC_TX_BUSY, 900);
        hw_coex::counter_rate(CXC_RX_BUSY, 900);
        pass_us(30000);
    }
    uint32_t last = 0xFFu; /* the WLAN interval start's result: the status */
    uint32_t bt_time = 0;  /* the BT intervals' lengths as the engine measured them */
};

TEST_F(CoexTrafStat, TheStatusFollowsWhatTheCountersCountedInsideTheBtIntervals)
{
    struct row {
        uint32_t tx, rx; /* per mille inside the BT intervals */
        uint8_t status;  /* after two intervals (BT's period) */
    };
    const row rows[] = {
        {60, 40, 1}, /* exactly 10 % */
        {50, 49, 0}, /* 9.9 % */
        {0, 0, 0},
        {1000, 0, 1},
    };
    /* A little under two intervals: the engine's microseconds come from
     * the clock's ticks by its fixed-point conversion, so a 30 ms interval
     * measures 29,999 us or 30,000 us depending on where the clock stands. */
    bt->period_us = 59000;
    bt->count[1] = 1;                           /* a type-1 link: the interval is a plain one */
    hw_coex::reg_set(CXC_TX_BUSY, 0xFFFF0000u); /* wraps during the first row */
    for (const row &r : rows) {
        ivl->traf_status = r.status == 0 ? 1u : 0u; /* each row is a change */
        log_seq = wlan_log_mem_written();
        bt_time = 0;
        cycle(r.tx, r.rx);
        EXPECT_TRUE(logs("WAL_COEX_TRAF_STAT:").empty()) << r.tx << " one interval is less than BT's period";
        cycle(r.tx, r.rx);
        EXPECT_EQ(ivl->traf_status, r.status) << r.tx << "/" << r.rx;
        EXPECT_EQ(last, r.status);
        const auto l = logs("WAL_COEX_TRAF_STAT:");
        ASSERT_EQ(l.size(), 1u) << r.tx;
        EXPECT_EQ(l[0].args[0], r.status);
        EXPECT_EQ(l[0].args[3], bt_time) << "the BT time of the period";
        EXPECT_GE(bt_time, 59998u);
    }
}

}  // namespace
