/*
 * The host's TDMA schedule command (0x4C001) on a pdev's TDMA module: the
 * schedule starts the offset's seconds after the MAC's TSF of port 1 with
 * its repeat count, duration and interval, its four slot entries come from
 * the command's three arrays and the record is marked ready; schedule word
 * 255 removes every schedule; pdev ids naming no pdev and commands too
 * short for their words change nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_assert.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/timer_thread.h"
#include "types/wmi_dispatch_tbl.h"
#include "wal/wal_dev.h"
#include "wal/wal_tdma.h"
#include "wlan/offload/wlan_tdma_cmd.h"

namespace {

using namespace conn_pause_test;

uint32_t trace_index() { return (uint32_t)cmnos_error_trace_get()->index; }

/* The command's TLV: header, then the words in order, then the arrays. */
std::vector<uint8_t> tdma_cmd(uint32_t pdev_id, uint32_t word, uint32_t id, uint32_t start_s, uint32_t repeat,
                              uint32_t dur, uint32_t ivl, const uint8_t b[4], const uint16_t h1[4],
                              const uint16_t h2[4])
{
    std::vector<uint8_t> t(WLAN_TDMA_CMD_BYTES, 0);
    const uint32_t hdr = 1u << 16 | (WLAN_TDMA_CMD_BYTES - 4);
    const uint32_t w[] = {hdr, pdev_id, word, id, start_s, repeat, dur, ivl};
    memcpy(t.data(), w, sizeof w);
    memcpy(t.data() + 32, b, 4);
    memcpy(t.data() + 36, h1, 8);
    memcpy(t.data() + 44, h2, 8);
    return t;
}

class TdmaCmd : public ConnPause {
protected:
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ConnPause::SetUp();
    }
    timer_thread_support::timer_thread tt{9};
    void TearDown() override
    {
        tt.run([&] { wal_tdma_reset(pdev); });
        ConnPause::TearDown();
    }
    uint32_t apply(std::vector<uint8_t> t)
    {
        wmi_parsed_ent e{t.data(), 1, 0};
        uint32_t r = 0;
        tt.run([&] { r = wlan_tdma_schedule_apply(&e); });
        return r;
    }
    std::vector<wal_tdma_sched *> schedules()
    {
        wal_tdma_sched *s[16] = {};
        const uint32_t n = wal_tdma_schedules_of(pdev, s, 16);
        return std::vector<wal_tdma_sched *>(s, s + n);
    }
};

const uint8_t kB[4] = {1, 2, 3, 4};
const uint16_t kH1[4] = {33, 34, 35, 36};
const uint16_t kH2[4] = {49, 50, 51, 52};

TEST_F(TdmaCmd, AScheduleStartsAfterTheTsfWithItsFourSlotEntriesReady)
{
    const uint64_t tsf = wal_pdev_get_tsf64_by_id(pdev, WLAN_TDMA_TSF_PORT);
    ASSERT_EQ(apply(tdma_cmd(1, 1, 7, 2, 3, 10, 100, kB, kH1, kH2)), WLAN_TDMA_OK);
    const auto s = schedules();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->id, 7u);
    EXPECT_EQ(s[0]->start, tsf + 2u * 1000000u);
    EXPECT_EQ(s[0]->repeat_cnt, 3u);
    EXPECT_EQ(s[0]->duration_ms, 10u);
    EXPECT_EQ(s[0]->interval_ms, 100u);
    const wal_tdma_slot_cfg *c = wal_tdma_sched_cfg(s[0]);
    ASSERT_NE(c, nullptr);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(c->b[i], kB[i]) << i;
        EXPECT_EQ(c->h1[i], kH1[i]) << i;
        EXPECT_EQ(c->h2[i], kH2[i]) << i;
    }
    EXPECT_EQ(c->ready, 1u);
    /* Schedule word 255 removes it (and any other). */
    ASSERT_EQ(apply(tdma_cmd(1, 1, 8, 1, 0, 10, 100, kB, kH1, kH2)), WLAN_TDMA_OK);
    EXPECT_EQ(schedules().size(), 2u);
    ASSERT_EQ(apply(tdma_cmd(1, WLAN_TDMA_CMD_REMOVE_ALL, 0, 0, 0, 0, 0, kB, kH1, kH2)), WLAN_TDMA_OK);
    EXPECT_TRUE(schedules().empty());
}

TEST_F(TdmaCmd, PdevIdsNamingNoPdevShortCommandsAndAnEleventhScheduleChangeNothing)
{
    for (uint32_t id = 0; id < 10; id++)
        ASSERT_EQ(apply(tdma_cmd(1, 0, 20 + id, 1, 0, 10, 100, kB, kH1, kH2)), WLAN_TDMA_OK) << id;
    struct row {
        const char *what;
        std::vector<uint8_t> cmd;
        uint32_t ret;
        bool trace;
    } rows[] = {
        {"pdev id 0", tdma_cmd(0, 0, 40, 1, 0, 10, 100, kB, kH1, kH2), WLAN_TDMA_BAD_PDEV, true},
        {"pdev id 3", tdma_cmd(3, 0, 41, 1, 0, 10, 100, kB, kH1, kH2), WLAN_TDMA_BAD_PDEV, true},
        {"pdev id 0xFFFFFFFF", tdma_cmd(0xFFFFFFFFu, 0, 42, 1, 0, 10, 100, kB, kH1, kH2), WLAN_TDMA_BAD_PDEV, true},
        {"pdev id 0 removing", tdma_cmd(0, 255, 0, 0, 0, 0, 0, kB, kH1, kH2), WLAN_TDMA_BAD_PDEV, true},
        {"an eleventh schedule", tdma_cmd(1, 0, 43, 1, 0, 10, 100, kB, kH1, kH2), WLAN_TDMA_REFUSED, false},
    };
    for (row &r : rows) {
        const uint32_t t0 = trace_index();
        EXPECT_EQ(apply(r.cmd), r.ret) << r.what;
        EXPECT_EQ(trace_index() != t0, r.trace) << r.what;
        EXPECT_EQ(schedules().size(), 10u) << r.what;
    }
    /* A TLV whose length stops before the arrays is not read. */
    std::vector<uint8_t> cut = tdma_cmd(1, 255, 0, 0, 0, 0, 0, kB, kH1, kH2);
    const uint32_t hdr = 1u << 16 | 40u;
    memcpy(cut.data(), &hdr, 4);
    EXPECT_EQ(apply(cut), WLAN_TDMA_SHORT);
    EXPECT_EQ(schedules().size(), 10u);
}

}  // namespace
