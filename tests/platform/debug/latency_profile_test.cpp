/*
 * Latency profiling: sections timed on the virtual clock, the histogram
 * against the threshold, short sections discarded, the host's commands
 * (ids checked) and the report event byte for byte.
 */
#include "platform/debug/latency_profile.h"

#include "hostif/wmi/wmi.h"
#include "kora/kora_sim.h"
#include "platform/platform_wmi_ops.h"
#include "tests/platform/debug/debugsvc_test_util.h"

using namespace debugsvc_test;

namespace {

class LatencyProfile : public WmiCatch {
protected:
    bool was_virtual_ = false;

    void SetUp() override
    {
        WmiCatch::SetUp();
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        latency_profile_init();
        for (uint32_t id = 0; id < PROF_MAX_ID; id++)
            latency_profile_rec_get(id)->enabled = 0;
    }
    void TearDown() override
    {
        g_plat_wmi_ops = g_plat_wmi_ops_default;
        kora_sim::set_virtual_clock(was_virtual_);
        WmiCatch::TearDown();
    }
    /* A section of exactly us microseconds as the profile reads the clock,
     * whatever the clock's phase after earlier tests: it ends on the first
     * tick of the microsecond us after the one it entered in. */
    static void section(uint32_t id, uint64_t us)
    {
        latency_profile_enter(id);
        const uint64_t end = cmnos_time_us() + us;
        const uint64_t bulk = kora_us_to_ticks(us);
        if (bulk > 40)
            kora_sim::advance_ticks(bulk - 40);
        while (cmnos_time_us() < end)
            kora_sim::advance_ticks(1);
        latency_profile_exit(id);
    }
    /* A host command with its fixed structure {header, words...}. */
    static void host_cmd(uint32_t cmd_id, std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> fixed = le_words({(uint32_t)(4 * words.size())});
        std::vector<uint8_t> rest = le_words(words);
        fixed.insert(fixed.end(), rest.begin(), rest.end());
        wmi_parsed_ent ent[1] = {{fixed.data(), 1, 0}};
        latency_profile_wmi_hdlr(nullptr, cmd_id, ent, (uint32_t)fixed.size());
    }
};

TEST_F(LatencyProfile, InitEnablesTheListedProfilesWithThreshold500)
{
    latency_profile_init();
    const uint32_t on[] = {19, 20, 23, 30, 36, 38, 47, 49, 56, 58, 63, 65, 91, 93, 97};
    const uint32_t off[] = {0, 18, 21, 37, 48, 57, 64, 92, 98, 102};
    for (uint32_t id : on)
        EXPECT_EQ(latency_profile_rec_get(id)->enabled, 1u) << id;
    for (uint32_t id : off)
        EXPECT_EQ(latency_profile_rec_get(id)->enabled, 0u) << id;
    EXPECT_EQ(latency_profile_rec_get(50)->threshold, 500u);
    EXPECT_EQ(latency_profile_rec_get(50)->min, ~0ull);
    EXPECT_EQ(latency_profile_on(), 1u);
}

TEST_F(LatencyProfile, DurationsFallIntoTheThresholdBuckets)
{
    latency_profile_rec *r = latency_profile_rec_get(40);
    r->enabled = 1;
    latency_profile_start();
    struct {
        uint64_t us;
        uint32_t b1, b2, b3;
    } cases[] = {{499, 1, 0, 0}, {500, 1, 1, 0}, {999, 1, 2, 0}, {1000, 1, 2, 1}};
    for (const auto &c : cases) {
        section(40, c.us);
        EXPECT_EQ(r->hist[0], c.b1) << c.us;
        EXPECT_EQ(r->hist[1], c.b2) << c.us;
        EXPECT_EQ(r->hist[2], c.b3) << c.us;
    }
    EXPECT_EQ(r->entries, 4u);
    EXPECT_EQ(r->min, 499u);
    EXPECT_EQ(r->max, 1000u);
    EXPECT_EQ(r->total, 2998u);
    EXPECT_EQ(r->start, 1000u) << "the last duration";
    EXPECT_EQ(r->intr_none, 4u);
}

TEST_F(LatencyProfile, ShortSectionIsDiscardedAndLeavesTheMinimum)
{
    latency_profile_rec *r = latency_profile_rec_get(40);
    r->enabled = 1;
    latency_profile_start();
    section(40, 3);
    EXPECT_EQ(r->entries, 0u);
    EXPECT_EQ(r->discarded, 1u);
    EXPECT_EQ(r->min, ~0ull);
    EXPECT_EQ(r->in_progress, 1u) << "stays open";
}

TEST_F(LatencyProfile, OutOfRangeIdLogsAndChangesNothing)
{
    uint32_t mark = log_mark();
    latency_profile_enter(103);
    latency_profile_exit(103);
    EXPECT_EQ(logs_of(mark, "profile value %d >= PROF_MAX_ID in latency_profile_enter").size(), 1u);
    auto ex = logs_of(mark, "profile value %d >= PROF_MAX_ID in latency_profile_exit");
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0], std::vector<uint32_t>{103});
}

TEST_F(LatencyProfile, DisabledOrOffProfilesCollectNothing)
{
    latency_profile_rec *r = latency_profile_rec_get(41);
    section(41, 700);
    EXPECT_EQ(r->entries, 0u);
    r->enabled = 1;
    latency_profile_start();
    host_cmd(WMI_LATENCY_PROFILE_START_CMDID, {0});  /* stop, and report */
    g_sent.clear();
    section(41, 700);
    EXPECT_EQ(r->entries, 0u);
}

TEST_F(LatencyProfile, ReportEventGoldenBytes)
{
    latency_profile_rec_get(7)->enabled = 1;
    latency_profile_rec_get(9)->enabled = 1;
    latency_profile_start();
    host_cmd(WMI_LATENCY_PROFILE_THRESH_CMDID, {9, 300});
    section(7, 600);
    section(9, 700);
    kora_sim::advance_ticks(kora_us_to_ticks(1000));
    host_cmd(WMI_LATENCY_PROFILE_START_CMDID, {0});
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WMI_LATENCY_PROFILE_EVENTID);
    std::vector<uint8_t> want = le_words({0x0040001C, 2300, 0, 0, 0, 0, 0, 2, 0x00120000 | 80,
                                          0x00410024, 7, 1, 600, 600, 600, 500, 0, 1, 0,
                                          0x00410024, 9, 1, 700, 700, 700, 300, 0, 0, 1});
    std::vector<uint8_t> got = payload_of(g_sent[0]);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i += 4)
        EXPECT_EQ(le32(got, i), le32(want, i)) << "word " << i / 4;
}

/* The commands and the report go through the WMI calls the image composes:
 * a report that finds no event buffer in either class it asks for (the
 * higher first) logs its size and sends nothing. */
TEST_F(LatencyProfile, TheReportGoesThroughTheImagesWmiCalls)
{
    EXPECT_EQ(g_plat_wmi_ops.cmds_register, &wmi_register_dispatch_table);
    EXPECT_EQ(g_plat_wmi_ops.evt_alloc, &wmi_event_buf_alloc);
    EXPECT_EQ(g_plat_wmi_ops.evt_alloc_large, &wmi_event_alloc_large);
    EXPECT_EQ(g_plat_wmi_ops.evt_send, &wmi_event_send);
    EXPECT_EQ(g_plat_wmi_ops.log_send, &wmi_dbglog_event);
    EXPECT_EQ(g_plat_wmi_ops.log_flush_complete, &wlan_debug_mesg_flush_complete);
    static std::vector<std::vector<uint32_t>> asked;
    asked.clear();
    g_plat_wmi_ops.evt_alloc = [](uint32_t cls, uint32_t size, uint32_t flags) -> wmi_evt_buf * {
        asked.push_back({cls, size, flags});
        return nullptr;
    };
    latency_profile_rec_get(4)->enabled = 1;
    latency_profile_start();
    const uint32_t mark = log_mark();
    host_cmd(WMI_LATENCY_PROFILE_REPORT_CMDID, {});
    g_plat_wmi_ops = g_plat_wmi_ops_default;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_GT(asked[0][0], asked[1][0]) << "the higher class is asked first";
    EXPECT_EQ(asked[0][1], asked[1][1]);
    EXPECT_EQ(asked[0][2], WMI_EVT_ALLOC_SILENT);
    EXPECT_EQ(asked[1][2], WMI_EVT_ALLOC_SILENT);
    EXPECT_EQ(logs_of(mark, "profile_report: could not alloc, size=%d"),
              (std::vector<std::vector<uint32_t>>{{asked[0][1]}}));
    EXPECT_TRUE(g_sent.empty());
    /* With the image's calls back the same report reaches the host. */
    host_cmd(WMI_LATENCY_PROFILE_REPORT_CMDID, {});
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(payload_of(g_sent[0]).size(), asked[0][1]);
}

TEST_F(LatencyProfile, FortyEnabledGiveThirtyTwoEntriesAndOneLog)
{
    for (uint32_t id = 0; id < 40; id++)
        latency_profile_rec_get(id)->enabled = 1;
    latency_profile_start();
    uint32_t mark = log_mark();
    host_cmd(WMI_LATENCY_PROFILE_REPORT_CMDID, {});
    auto l = logs_of(mark, "profile_report: #profiles enabled > WMI limit (=%d)");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::vector<uint32_t>{32});
    ASSERT_EQ(g_sent.size(), 1u);
    std::vector<uint8_t> p = payload_of(g_sent[0]);
    ASSERT_EQ(p.size(), 36u + 40u * 32u);
    EXPECT_EQ(le32(p, 0), 0x0040001Cu);
    EXPECT_EQ(le32(p, 28), 32u);
    EXPECT_EQ(le32(p, 32), 0x00120000u | (40u * 32u));
    for (uint32_t k = 0; k < 32; k++) {
        EXPECT_EQ(le32(p, 36 + 40 * k), 0x00410024u) << k;
        EXPECT_EQ(le32(p, 40 + 40 * k), k);
    }
}

TEST_F(LatencyProfile, HostCommandsIgnoreIdsAbove102AndShortInput)
{
    host_cmd(WMI_LATENCY_PROFILE_ENABLE_CMDID, {5, 1});
    EXPECT_EQ(latency_profile_rec_get(5)->enabled, 1u);
    host_cmd(WMI_LATENCY_PROFILE_ENABLE_CMDID, {103, 1});
    host_cmd(WMI_LATENCY_PROFILE_THRESH_CMDID, {0xFFFFFFFF, 7});
    host_cmd(WMI_LATENCY_PROFILE_THRESH_CMDID, {5});  /* threshold missing */
    EXPECT_EQ(latency_profile_rec_get(5)->threshold, 500u);
    host_cmd(WMI_LATENCY_PROFILE_THRESH_CMDID, {102, 7});
    EXPECT_EQ(latency_profile_rec_get(102)->threshold, 7u);
    latency_profile_wmi_hdlr(nullptr, WMI_LATENCY_PROFILE_ENABLE_CMDID, nullptr, 0);
    wmi_parsed_ent empty[1] = {{nullptr, 0, 0}};
    latency_profile_wmi_hdlr(nullptr, WMI_LATENCY_PROFILE_START_CMDID, empty, 0);
    latency_profile_wmi_hdlr(nullptr, 0x10005, empty, 0);
    /* Shorter than the structure's header, in blocks of exactly that length:
     * nothing is read past them and nothing changes. */
    const uint32_t on = latency_profile_on();
    for (uint32_t n = 1; n < 4; n++) {
        std::vector<uint8_t> stub(n, 0xFF);
        wmi_parsed_ent ent[1] = {{stub.data(), 1, 0}};
        for (uint32_t id :
             {WMI_LATENCY_PROFILE_START_CMDID, WMI_LATENCY_PROFILE_THRESH_CMDID, WMI_LATENCY_PROFILE_ENABLE_CMDID})
            latency_profile_wmi_hdlr(nullptr, id, ent, n);
    }
    EXPECT_EQ(latency_profile_on(), on);
    EXPECT_TRUE(g_sent.empty());
}

}  // namespace
