// The BSSID disallow list: the host's list (0x4038, built by the host
// peer and parsed by the image's WMI parser) replaces the rows, at most
// 28 of them, each entry logged; the firmware's own rows that are still
// running after ageing are carried after the host's, those whose delay ran
// out are logged as removed and dropped; an entry of another type than 5
// keeps its row empty; the status word counts the firmware rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/wmi_host_pdev.h"
#include "kora/kora_sim.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/frames/wlan_dsm_filter.h"

namespace {

using wlan_test::WlanDevTest;

const char kHostLog[] = "i | bssid_type = %d, bssid_disallow_ap = %08x%04x retry_delay = %d msec, rssi = %d dbm "
                        "source|reason = %d original_timestamp = %d original_timeout = %d";
const char kFwLog[] = "FW added:  i | bssid_type";
const char kRemovedLog[] = "DSM_LIST_UPDATE bssid_type = %d bssid removed is %08x%04x";

host::wmi_disallow_entry entry(uint8_t last, uint32_t delay_ms, uint32_t type = 5)
{
    host::wmi_disallow_entry e;
    const uint8_t b[6] = {0x02, 0x0a, 0xf5, 0x00, 0x01, last};
    memcpy(e.bssid, b, 6);
    e.type = type;
    e.delay_ms = delay_ms;
    e.rssi = -70;
    e.reason = 3;
    e.source = 2;
    e.original_timestamp = 1000;
    e.original_timeout = delay_ms;
    return e;
}

class DsmFilter : public WlanDevTest<1> {
protected:
    virtual_rt0::Thread rt_;
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt_.enter());
        wlan_dsm_reset();
    }
    void TearDown() override
    {
        wlan_dsm_reset();
        rt_.leave();
        WlanDevTest::TearDown();
    }
    static bool send(const std::vector<host::wmi_disallow_entry> &e, int64_t count = -1)
    {
        return test_support::wmi_parse_and_run(
            0x4038, host::wmi_pdev_disallow_tlvs(1, e, count), [](void *, uint32_t, wmi_parsed_ent *t, uint32_t) {
                wlan_bssid_disallow_list_cmd(nullptr, t);
            });
    }
    /* A firmware-added row of type 5 in slot i, updated at t0 with delay. */
    static void fw_row(uint32_t i, uint8_t last, uint32_t t0, uint32_t delay)
    {
        wlan_dsm_list *l = wlan_dsm_list_get();
        wlan_dsm_row &r = l->rows[i];
        memset(&r, 0, sizeof r);
        const uint8_t b[6] = {0x02, 0x0a, 0xf5, 0x00, 0x0f, last};
        memcpy(r.bssid, b, 6);
        r.flags = WLAN_DSM_TYPE_BSSID | WLAN_DSM_F_ACTIVE | WLAN_DSM_F_FW_ADDED;
        r.last_update_ms = t0;
        r.delay_ms = delay;
        l->status |= WLAN_DSM_ST_FW_PRESENT;
    }
};

TEST_F(DsmFilter, TheHostListFillsAtMostTwentyEightRowsEachLogged)
{
    std::vector<host::wmi_disallow_entry> e;
    for (uint8_t i = 0; i < 30; i++)
        e.push_back(entry(i, 5000 + i));
    e[3].rssi_thresh = 60;
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_TRUE(send(e));
    const auto logs = wlan_test::logs_since(seq, kHostLog);
    ASSERT_EQ(logs.size(), 28u);
    EXPECT_EQ(logs[1].args,
              (std::vector<uint32_t>{5, 0x020af500, 0x0101, 5001, (uint32_t)-70, 2u << 5 | 3u, 1000, 5001}));
    const wlan_dsm_list *l = wlan_dsm_list_get();
    for (uint32_t i = 0; i < 28; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l->rows[i].flags & (WLAN_DSM_F_TYPE_MASK | WLAN_DSM_F_ACTIVE), 5u | WLAN_DSM_F_ACTIVE);
        EXPECT_EQ(l->rows[i].bssid[5], i);
        EXPECT_EQ(l->rows[i].delay_ms, 5000u + i);
        EXPECT_EQ(l->rows[i].rssi, -70);
        EXPECT_EQ(l->rows[i].src_reason, 2u << 5 | 3u);
    }
    EXPECT_NE(l->rows[3].flags & WLAN_DSM_F_RSSI_THRESH, 0u);
    EXPECT_EQ(l->rows[3].rssi_thresh, 60u);
    EXPECT_EQ(l->rows[2].flags & WLAN_DSM_F_RSSI_THRESH, 0u);
    EXPECT_EQ(l->status, 0u);
}

TEST_F(DsmFilter, CountsAndTypesTheHostGetsWrong)
{
    const struct {
        const char *what;
        std::vector<host::wmi_disallow_entry> entries;
        int64_t count;
        uint32_t logged;
        std::vector<uint8_t> active; /* per row of the first four */
    } cases[] = {
        {"a count past the array takes the array", {entry(0, 10), entry(1, 10)}, 40, 2, {1, 1, 0, 0}},
        {"a shorter count takes that many", {entry(0, 10), entry(1, 10), entry(2, 10)}, 1, 1, {1, 0, 0, 0}},
        {"another type keeps its row empty", {entry(0, 10), entry(1, 10, 3), entry(2, 10)}, -1, 3, {1, 0, 1, 0}},
        {"an empty list clears", {}, 5, 0, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(send({entry(9, 99), entry(9, 99), entry(9, 99), entry(9, 99)}));
        const uint32_t seq = wlan_log_mem_written();
        ASSERT_TRUE(send(c.entries, c.count));
        EXPECT_EQ(wlan_test::logs_since(seq, kHostLog).size(), c.logged);
        const wlan_dsm_list *l = wlan_dsm_list_get();
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ((l->rows[i].flags & WLAN_DSM_F_ACTIVE) != 0, c.active[i] != 0) << "row " << i;
            if (c.active[i] == 0)
                EXPECT_EQ(l->rows[i].flags, 0u) << "row " << i;
        }
    }
}

TEST_F(DsmFilter, FirmwareRowsStillRunningAreCarriedAfterTheHostRows)
{
    /* On the virtual clock the rows' remaining times do not run down
     * while the command is on its way, however loaded the machine. */
    kora_sim::set_virtual_clock(true);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    fw_row(0, 0xA1, now - 100, 5000); /* 4900 ms left */
    fw_row(1, 0xA2, now - 300, 200);  /* ran out */
    fw_row(2, 0xA3, now - 10, 20);    /* 10 ms left */
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_TRUE(send({entry(0, 1000), entry(1, 1000)}));
    const auto removed = wlan_test::logs_since(seq, kRemovedLog);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].args, (std::vector<uint32_t>{5, 0x020af500, 0x0fA2}));
    EXPECT_EQ(wlan_test::logs_since(seq, kFwLog).size(), 2u);
    const wlan_dsm_list *l = wlan_dsm_list_get();
    EXPECT_EQ(l->rows[0].bssid[4], 0x01);
    EXPECT_EQ(l->rows[1].bssid[4], 0x01);
    /* The command reads the millisecond clock itself, a moment after now:
     * each carried row is aged to that moment. */
    const uint32_t at = l->rows[2].last_update_ms;
    EXPECT_GE(at, now);
    EXPECT_LE(at, now + 5);
    EXPECT_EQ(l->rows[2].bssid[5], 0xA1);
    EXPECT_EQ(l->rows[2].delay_ms, 5000u - (at - (now - 100)));
    EXPECT_NE(l->rows[2].flags & WLAN_DSM_F_FW_ADDED, 0u);
    EXPECT_EQ(l->rows[3].bssid[5], 0xA3);
    EXPECT_EQ(l->rows[3].last_update_ms, at);
    EXPECT_EQ(l->rows[3].delay_ms, 20u - (at - (now - 10)));
    EXPECT_EQ(l->rows[4].flags, 0u);
    EXPECT_EQ(l->status, WLAN_DSM_ST_FW_PRESENT | 2u << WLAN_DSM_ST_FW_COUNT_SHIFT);
    /* A full host list leaves no room: the firmware rows go. */
    ASSERT_TRUE(send(std::vector<host::wmi_disallow_entry>(28, entry(7, 50))));
    EXPECT_EQ(wlan_dsm_list_get()->status, 0u);
}

TEST_F(DsmFilter, AgeingReducesTheDelayOrRemovesTheRow)
{
    const struct {
        const char *what;
        uint32_t t0, delay, now;
        uint32_t left;
        bool active;
    } cases[] = {
        {"time left", 1000, 500, 1200, 300, true},
        {"exactly run out", 1000, 500, 1500, 0, false},
        {"past its end", 1000, 500, 9000, 0, false},
        {"across the millisecond counter's wrap", 0xFFFFFF00u, 0x200, 0x50, 0x200 - 0x150, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fw_row(0, 1, c.t0, c.delay);
        wlan_dsm_row *r = &wlan_dsm_list_get()->rows[0];
        wlan_dsm_entry_age(c.now, r);
        EXPECT_EQ(r->delay_ms, c.left);
        EXPECT_EQ((r->flags & WLAN_DSM_F_ACTIVE) != 0, c.active);
        EXPECT_EQ(r->flags & WLAN_DSM_F_TYPE_MASK, c.active ? 5u : 0u);
        EXPECT_EQ(r->last_update_ms, c.now);
    }
}

}  // namespace
