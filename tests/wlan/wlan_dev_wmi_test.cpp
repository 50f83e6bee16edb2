/*
 * The device commands, the device parameters and the refusals of the
 * multiple vdev restart: each command is built by the host peer, parsed as
 * the WMI dispatcher parses it and handed to the device table's (or the
 * multiple-parameter table's) handler.  The WAL device's parameters are
 * read from the log records wal_pdev_set_param writes for every call;
 * events are caught where they leave for HTC.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "host/wmi_host_pdev.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_model.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_mc_paprd.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_trigger.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/ctl_rig.h"
#include "tests/support/cur_chan_masks.h"
#include "tests/support/paprd_rig.h"
#include "tests/support/trx_rec_rig.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_coex.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_offload.h"
#include "wal/wal_soc.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_control.h"
#include "whal/whal_dev.h"
#include "whal/whal_xmit_control.h"
#include "wlan/scan/wlan_dcs.h"
#include "wlan/scan/wlan_dcs_testing.h"
#include "wlan/scan/wlan_scan_eng.h"
#include "wlan/scan/wlan_scan_mgr.h"
#include "wlan/scan/wlan_scan_mgr_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_wmi.h"
#include "wlan/wlan_dev_wmi_testing.h"
#include "wlan/wlan_featureset_support.h"
#include "wlan/wlan_stats.h"
#include "wlan/wlan_stats_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

// One wal_pdev_set_param call as its log record tells it. Equality compares both fields, so a
// whole vector of calls compared with an expected one also checks the order and the number of
// calls.
struct wal_call {
    uint32_t id, value;
    bool operator==(const wal_call &o) const { return id == o.id && value == o.value; }
};

// Lets gtest print a call as {id, value} when a comparison of call lists fails, instead of its raw
// bytes.
std::ostream &operator<<(std::ostream &os, const wal_call &c) { return os << "{" << c.id << ", " << c.value << "}"; }

// Fixture for commands sent to one WAL device made of zeroed structures. A test builds a command,
// passes it through run() and then looks at what it left behind: events in g_sent, log records and
// traces newer than the last mark(), and fields of wal_ and dev_.
class PdevWmi : public WlanDevTest<4> {
protected:
    // Starts zeroed, so its PHY, scheduler, transmit and receive contexts are null until a test
    // sets them. A test that hangs a local object here sets the pointer back to null before it
    // returns, because TearDown still works with wal_.
    wal_pdev wal_{};
    wal_thermal_ctx thermal_{};
    wmi_parsed_ent tbl_[WMI_TLV_PARSED_CAPACITY]{};
    // Start of the observation window: log records and traces are counted from these two
    // positions, which mark() moves forward.
    uint32_t seq_ = 0;
    uint32_t trace_ = 0;

    void SetUp() override
    {
        // The base class goes first, since the lines below already write through dev_ and pdev_.
        WlanDevTest::SetUp();
        // The parser works with this fixture's table, so it must be set before the first run(),
        // and TearDown takes it away again before the fixture is destroyed.
        wmi_tlv_parsed_tbl_set(tbl_, WMI_TLV_PARSED_CAPACITY);
        wal_.mac_id = 0;
        // The channel statistics test expects this frequency in its event. The test of parameter
        // 158 needs a 2.4 GHz device and changes it to 2412.
        wal_.cur_chan.mhz = 5180;
        wal_.thermal_ctx = &thermal_;
        thermal_.temp = 41;
        // Both ways to the WAL device lead to the same object: a pdev id that names the device and
        // the default device used for some commands and parameters end at wal_.
        pdev_->wal_dev = &wal_;
        dev_->default_wal_dev = &wal_;
        // The timer gets its callback here, before command 0x1d00b can arm it. TearDown disarms
        // it, so that no timer stays armed in a device that is going away.
        cmnos_timer_setfn(&dev_->tick_timer, wlan_dev_tick_timer_fn, 0);
        wlan_stats_calls_reset();
        wlan_dcs_calls_reset();
        // Comes last, so that log records and traces left by the set-up do not count in the test's
        // first window.
        mark();
    }
    void TearDown() override
    {
        (void)cmnos_timer_disarm(&dev_->tick_timer);
        wmi_tlv_parsed_tbl_set(nullptr, 0);
        // Goes through the same pointer that ChannelAniServesThirtyFrequenciesWithTheDeviceLevel
        // uses to set the level. A test that changes wal_.phy in between has to reset the level
        // itself.
        phyrf_ani_SetOfdmLevel(wal_.phy, 0);
        WlanDevTest::TearDown();
    }
    // Starts a new observation window. Tests count on g_sent being empty afterwards, and on
    // logged(), traces() and wal_calls() seeing nothing from earlier commands. Without a mark()
    // between two commands the counts add up over both.
    void mark()
    {
        // The positions are taken before the pending events are completed, so anything logged by
        // the completion itself falls into the new window.
        seq_ = wlan_log_mem_written();
        trace_ = trace_idx();
        complete_all();
    }
    /* Parses tlvs as the WMI dispatcher does and runs the command's
     * handler; false when the parser refuses them. */
    bool run(uint32_t cmd_id, std::vector<uint8_t> tlvs)
    {
        // The command's true length must be taken before the buffer grows, since the parser gets
        // the two sizes separately.
        const uint32_t len = (uint32_t)tlvs.size();
        // Adds 1024 zero bytes behind the command. A command of 12 bytes is parsed with length 12
        // in a buffer of 1036 bytes, so the space after its last TLV holds zeros and belongs to
        // the vector.
        tlvs.resize(len + 1024);
        wmi_parsed_ent *out = nullptr;
        if (wmi_tlv_parse_cmd(tlvs.data(), len, (uint32_t)tlvs.size(), cmd_id, &out) != 0 || out == nullptr)
            return false;
        // This command has a handler of its own outside the device table, so the choice made by
        // the dispatcher is repeated here.
        if (cmd_id == WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID)
            dispatch_wlan_set_multiple_pdev_vdev_cmd(nullptr, cmd_id, out, len);
        else
            wlan_pdev_wmi_dispatch(nullptr, cmd_id, out, len);
        // True means that the command was parsed and handed over, not that the handler accepted
        // it. A refusal by the handler shows up only in events, logs, traces or unchanged state.
        return true;
    }
    // Short form for commands that consist of a fixed part alone: the words follow the TLV header
    // in the order given, and in the device commands here the first one is mostly the pdev id.
    bool words(uint32_t cmd_id, std::initializer_list<uint32_t> w)
    {
        return run(cmd_id, host::wmi_pdev_words_tlvs(cmd_id, w));
    }
    /* WAL device parameters set since mark(). */
    std::vector<wal_call> wal_calls() const
    {
        // The log is the source here, not the WAL device's state, so a parameter set twice to the
        // same value is listed twice. Argument 0 is the pdev id, arguments 1 and 2 are the
        // parameter and its value.
        std::vector<wal_call> out;
        for (const log_rec &r : logs_since(seq_, "SET_PDEV_PARAM: pdev_id="))
            out.push_back({r.args[1], r.args[2]});
        return out;
    }
    // Counts the records of one format in the current window. The text has to follow the
    // firmware's format string exactly, odd spacing and line ends included.
    uint32_t logged(const std::string &fmt) const { return (uint32_t)logs_since(seq_, fmt).size(); }
    uint32_t traces() const { return traces_since(trace_); }
};

/* ---- dispatch ------------------------------------------------------------------------------ */

TEST_F(PdevWmi, CommandsWithoutWorkAndUnknownIdsChangeNothing)
{
    // The parser accepts these ids with a single word, which the ASSERT below confirms, so the
    // silence that is checked comes from the handler and not from a refused command.
    for (uint32_t id : {0x4007u, 0x4008u, 0x4014u, 0x4020u, 0x16005u, 0x1d00du}) {
        SCOPED_TRACE(id);
        mark();
        ASSERT_TRUE(words(id, {1}));
        EXPECT_TRUE(g_sent.empty());
        EXPECT_TRUE(wal_calls().empty());
        EXPECT_EQ(traces(), 0u);
    }
    /* Ids outside the table's groups and indexes reach the handler only
     * from a caller other than the parser: nothing happens. */
    mark();
    // Zeroed entries take the place of a parse result, because run() would return false for an id
    // unknown to the parser and never reach the handler.
    wmi_parsed_ent none[2] = {};
    for (uint32_t id : {0x4000u, 0x4054u, 0x40FFu, 0x12345u, 0x11003u})
        wlan_pdev_wmi_dispatch(nullptr, id, none, 0);
    EXPECT_TRUE(g_sent.empty());
    // Stricter than an empty wal_calls(): the log position itself has not moved, so not a single
    // record of any kind was written.
    EXPECT_EQ(wlan_log_mem_written(), seq_);
    /* Smart antenna acts only on a WAL device that supports it: none here
     * does, and its WAL parameters 26 and 28 stay untouched. */
    for (uint32_t id : {0x4012u, 0x4013u}) {
        SCOPED_TRACE(id);
        mark();
        ASSERT_TRUE(words(id, {1, 3, 1}));
        EXPECT_TRUE(g_sent.empty());
        EXPECT_TRUE(wal_calls().empty());
    }
}

TEST_F(PdevWmi, DeprecatedAndSocLevelCommandsOnlyLog)
{
    ASSERT_TRUE(words(0x4006, {1, 7, 7}));
    EXPECT_EQ(logged("WMI_PDEV_SET_WMM_PARAMS_CMDID DEPRECATED - use VDEV level command instead"), 1u);
    // The word is the pdev id, and 0 is what makes this a SOC level command. With pdev id 1 the
    // same command installs routing rules, as the PktRouting tests show.
    ASSERT_TRUE(words(0x4029, {0}));
    EXPECT_EQ(logged("WMI_PDEV_UPDATE_PKT_ROUTING_CMDID SOC level command not valid\n"), 1u);
    EXPECT_TRUE(wal_calls().empty());
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(PdevWmi, PairSettersReachTheWalOnlyForTheFirstDevice)
{
    // These commands need pdev id 1. Id 0, which other commands take as every device or as the
    // default one, sets nothing here.
    const struct {
        uint32_t cmd, pdev_id;
        std::vector<wal_call> want;
    } cases[] = {
        {0x403b, 0, {}},
        {0x403b, 2, {}},
        {0x403b, 1, {{100, 11}, {101, 22}}},
        {0x403c, 1, {{102, 11}, {103, 22}}},
        {0x4040, 1, {{110, 11}, {111, 22}}},
        {0x4042, 1, {{121, 11}}},
        {0x4042, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        SCOPED_TRACE(c.pdev_id);
        mark();
        // The command carries two values and sets two neighbouring WAL parameters: 0x403b with {1,
        // 11, 22} gives {100, 11} and then {101, 22}. 0x4042 uses the first value alone and sets
        // parameter 121.
        ASSERT_TRUE(words(c.cmd, {c.pdev_id, 11, 22}));
        EXPECT_EQ(wal_calls(), c.want);
    }
}

TEST_F(PdevWmi, DeviceTimerStopsAndRearmsWithAtMost65535Seconds)
{
    /* The timer list of "WLAN RT0" on a clock counting microseconds. */
    virtual_rt0::Thread rt0;
    // The test thread has to enter the virtual thread before the command arms the timer, so that
    // the timer lands in the list that next_expiry() reads.
    ASSERT_TRUE(rt0.enter());
    ASSERT_TRUE(words(0x1d00b, {10}));
    // Exact equality works because the virtual clock does not advance between the command and this
    // line; only the test could move it.
    EXPECT_EQ(rt0.next_expiry(), virtual_rt0::now_us() + 10ull * 1000000u);
    EXPECT_EQ(dev_->tick_timer.period, 10ull * 1000000u);
    ASSERT_TRUE(words(0x1d00b, {0}));
    // A period of 0 seconds disarms the timer: UINT64_MAX says that the list holds no expiry.
    EXPECT_EQ(rt0.next_expiry(), UINT64_MAX);
    /* 65535 s in microseconds does not fit 32 bits. */
    ASSERT_TRUE(words(0x1d00b, {70000}));
    // 70000 is cut to 65535 seconds, which is 65,535,000,000 us. A product kept in 32 bits would
    // come out as 1,110,490,560 us, about 1110 seconds, and both checks would fail.
    EXPECT_EQ(rt0.next_expiry(), virtual_rt0::now_us() + 65535ull * 1000000u);
    EXPECT_EQ(dev_->tick_timer.period, 65535ull * 1000000u);
    (void)cmnos_timer_disarm(&dev_->tick_timer);
    // The timer is disarmed before the thread is left, so its list goes back empty.
    rt0.leave();
}

TEST_F(PdevWmi, PdevIdsNamingNoDeviceAreRefusedWithATrace)
{
    /* One MAC: ids 0 and 1 name it, any other id nothing. */
    const struct {
        uint32_t pdev_id;
        bool answered;
    } cases[] = {{0, true}, {1, true}, {2, false}, {255, false}, {0x101, false}};
    // Id 0x101 has the low byte 1 and is refused all the same, which shows that the whole word is
    // compared and not just its low byte.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pdev_id);
        mark();
        // The temperature request is the probe for answers: an accepted id gives one event and no
        // trace, a refused one gives no event and one trace.
        ASSERT_TRUE(words(0x4010, {c.pdev_id}));
        EXPECT_EQ(g_sent.size(), c.answered ? 1u : 0u);
        EXPECT_EQ(traces(), c.answered ? 0u : 1u);
        mark();
        // The second probe sets device parameter 3, which is WAL parameter 7, and thus checks that
        // commands without an answer follow the same rule for ids.
        ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(c.pdev_id, 3, 9)));
        EXPECT_EQ(wal_calls().size(), c.answered ? 1u : 0u);
    }
}

/* ---- answers --------------------------------------------------------------------------------- */

TEST_F(PdevWmi, AnswersCarryTheirBytes)
{
    const struct {
        const char *what;
        uint32_t cmd;
        std::vector<uint32_t> args;
        uint32_t evt;
        // The expected payload with its TLV header first: tag in the upper 16 bits, length of the
        // body in bytes in the lower 16. 0x02060010 is tag 0x206 with 16 bytes, hence the four
        // words that follow it.
        bytes want;
    } cases[] = {
        {"mac config", 0x401f, {1}, 0x4012, le_words({0x02090008, 0, 0})},
        {"hw mode 12", 0x401e, {1, 12}, 0x4010, le_words({0x02060010, 0, 1, 12, 0})},
        {"hw mode 3", 0x401e, {1, 3}, 0x4010, le_words({0x02060010, 0, 0, 3, 0})},
        {"request word", 0x1d019, {0xABCD}, 0x1d01d, le_words({0x02E60008, 0xABCD, 0})},
        {"gpio", 0x1e005, {17}, 0x1e006, le_words({0x049C0008, 17, 0})},
        {"cal status", 0x4046, {1}, 0x4026, le_words({0x03DB000C, 1, 0x100, phyrf_ani_enabled(wal_.phy) << 8})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        std::vector<uint8_t> t;
        host::wmi_tlv_builder b;
        std::vector<uint8_t> raw;
        // The words are laid out byte by byte, lowest byte first, independent of the machine
        // running the test: 0xABCD becomes CD AB 00 00.
        for (uint32_t w : c.args)
            for (int i = 0; i < 4; i++)
                raw.push_back((uint8_t)(w >> (8 * i)));
        b.add(host::wmi_pdev_cmd_tag(c.cmd), raw.data(), raw.size());
        ASSERT_TRUE(run(c.cmd, b.bytes()));
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), c.evt);
        EXPECT_EQ(g_sent[0].payload(), c.want);
        // Besides the literal bytes, the event must also pass the check against the TLV
        // definitions, so a wrong expectation in the table cannot slip through on its own.
        EXPECT_EQ(wmi_tlv_check_event(g_sent[0].payload().data(), (uint32_t)g_sent[0].payload().size(), c.evt), 0);
    }
    // The table asks for mode 12 first, which is answered with 1 in the word before the mode, and
    // then for mode 3, which is answered with 0 there. Mode 3 is the one in force at the end.
    EXPECT_EQ(wlan_dev_wmi_cfg_hw_mode(), 3u);
}

/* 0x402d: the device's channel statistics in event 0x4019, the 64-bit
 * totals low word first; pdev id 0 names every device, an id naming none
 * is refused, and with the platform's switch off the command is only
 * logged.  Without a WHAL handle the totals go out as they stand. */
TEST_F(PdevWmi, BssChannelInformationCarriesTheChannelTotals)
{
    // The high and the low half of every total differ, so a swap of the two words shows at once:
    // 0x100000002 must go out as 2 and then 1.
    const uint64_t totals[WAL_CHAN_STATS_COUNTERS] = {
        0x100000002ull, 0x300000004ull, 0x500000006ull, 0x700000008ull, 0x90000000Aull};
    memcpy(wal_.chan_stats.total, totals, sizeof(totals));
    // The length 0x34 is 52 bytes, or 13 words: the frequency, the noise floor, five totals of two
    // words each and the pdev id with its one-based value 1, where the tenth total word is
    // followed by that id.
    const bytes golden =
        le_words({0x04D00034, 5180, (uint32_t)PHYRF_BB_READING_NONE, 2, 1, 4, 3, 6, 5, 8, 7, 0xA, 9, 1});
    const struct {
        uint32_t pdev_id;
        bool enabled, answered;
    } cases[] = {{1, true, true}, {0, true, true}, {2, true, false}, {1, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pdev_id);
        SCOPED_TRACE(c.enabled);
        mark();
        const uint8_t was = g_wlan_bss_chan_info_enable;
        g_wlan_bss_chan_info_enable = c.enabled ? 1 : 0;
        ASSERT_TRUE(words(0x402d, {c.pdev_id}));
        g_wlan_bss_chan_info_enable = was;
        // The command is logged before it is judged, so this record appears in the refused and in
        // the switched-off case as well, while the record of the sent event appears only with an
        // answer.
        EXPECT_EQ(logged("BSS_CHAN_INFO_CMD_RCVD mac_id:%d"), 1u);
        EXPECT_EQ(logged("BSS_CHAN_INFO_EVENT_SENT mac_id:%d"), c.answered ? 1u : 0u);
        ASSERT_EQ(g_sent.size(), c.answered ? 1u : 0u);
        // Without an answer g_sent is empty and the checks below would read past its end.
        if (!c.answered)
            continue;
        EXPECT_EQ(g_sent[0].id(), 0x4019u);
        EXPECT_EQ(g_sent[0].payload(), golden);
        EXPECT_EQ(wmi_tlv_check_event(g_sent[0].payload().data(), (uint32_t)g_sent[0].payload().size(), 0x4019), 0);
        host::wmi_bss_chan_info d;
        std::string why;
        // The host's own decoder has to rebuild the 64-bit totals from the same bytes, which ties
        // the two ends of the format together.
        ASSERT_TRUE(host::wmi_bss_chan_info_decode(g_sent[0].payload().data(), g_sent[0].payload().size(), d, &why))
            << why;
        EXPECT_EQ(d.freq, 5180u);
        EXPECT_EQ(d.noise_floor, PHYRF_BB_READING_NONE);
        EXPECT_EQ((std::vector<uint64_t>{d.busy, d.cycle, d.tx, d.rx, d.rx_bss}),
                  std::vector<uint64_t>(totals, totals + WAL_CHAN_STATS_COUNTERS));
        // Holds for the request with pdev id 0 too: this event names the device that was measured
        // and does not repeat the id from the command, unlike the temperature event.
        EXPECT_EQ(d.pdev_id, 1u);
    }
    memset(&wal_.chan_stats, 0, sizeof(wal_.chan_stats));
}

/* 0x4010 answers the chip's temperature at the time of the request: the
 * hottest chain of the transmit mask that the PHY's transceiver reads, not
 * the thermal module's last temperature; no reading, or a device without
 * a PHY, goes out as 0. */
TEST_F(PdevWmi, TemperatureAnswersTheChipsReadingAndNoReadingAsZero)
{
    // Both masks are 0x3, so chains 0 and 1 both count when the hottest one is picked.
    const cur_chan_masks::scope masks(0x3, 0x3);
    trx_rec_rig::install();
    // 77 appears in none of the expected answers. It would turn up in the payload if the handler
    // used the thermal module's stored temperature.
    thermal_.temp = 77;
    // The answer is the larger of the two chains, with its sign: -5 and -9 give -5, sent as
    // 0xFFFFFFFB. A reading of 255 on both chains counts as no reading and gives 0. The last word
    // repeats the pdev id of the request, so id 0 comes back as 0.
    const struct {
        const char *what;
        int16_t chain0, chain1;
        bool phy;
        uint32_t pdev_id;
        bytes want;
    } cases[] = {
        {"the hotter chain", 30, 41, true, 1, le_words({0x01570008, 41, 1})},
        {"every device", 41, 30, true, 0, le_words({0x01570008, 41, 0})},
        {"below zero", -5, -9, true, 1, le_words({0x01570008, (uint32_t)-5, 1})},
        {"no reading", 255, 255, true, 1, le_words({0x01570008, 0, 1})},
        {"no PHY", 41, 41, false, 1, le_words({0x01570008, 0, 1})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each row, since the row without a PHY leaves the pointer null.
        wal_.phy = c.phy ? phyrf_GetPhyCtx(0) : nullptr;
        trx_rec_rig::temps_set({c.chain0, c.chain1});
        mark();
        ASSERT_TRUE(words(0x4010, {c.pdev_id}));
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), 0x4008u);
        EXPECT_EQ(g_sent[0].payload(), c.want);
        EXPECT_EQ(wmi_tlv_check_event(g_sent[0].payload().data(), (uint32_t)g_sent[0].payload().size(), 0x4008), 0);
    }
    wal_.phy = nullptr;
    trx_rec_rig::uninstall();
}

TEST_F(PdevWmi, ChannelAniServesThirtyFrequenciesWithTheDeviceLevel)
{
    phyrf_ani_SetOfdmLevel(wal_.phy, 3);
    // Six frequencies around the limits of the supported ranges, filled up to 32 entries with a
    // plain 2.4 GHz channel. That is two more than one answer holds, so the last two must be
    // dropped.
    std::vector<uint32_t> freqs = {2412, 5955, 5180, 4899, 5920, 5925};
    while (freqs.size() < 32)
        freqs.push_back(2437);
    ASSERT_TRUE(run(0x1d01d, host::wmi_pdev_chan_ani_tlvs(1, freqs)));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id(), 0x1d020u);
    const bytes pl = g_sent[0].payload();
    EXPECT_EQ(wmi_tlv_check_event(pl.data(), (uint32_t)pl.size(), 0x1d020), 0);
    host::wmi_chan_ani a;
    std::string why;
    ASSERT_TRUE(host::wmi_chan_ani_decode(pl.data(), pl.size(), a, &why)) << why;
    // Read back from the PHY layer and not assumed to be 3, so the test compares the event with
    // the level the firmware itself reports.
    const uint32_t lvl = phyrf_ani_GetOfdmLevel(wal_.phy);
    // 32 frequencies were asked for and 30 come back, in the order of the request. An unsupported
    // one keeps its place with level 255: 5920 still has a level, 5925 has none.
    ASSERT_EQ(a.levels.size(), 30u);
    const std::pair<uint32_t, uint32_t> head[] = {
        {2412, lvl}, {5955, 255}, {5180, lvl}, {4899, 255}, {5920, lvl}, {5925, 255}};
    for (size_t i = 0; i < std::size(head); i++)
        EXPECT_EQ(a.levels[i], head[i]) << i;
    // One record for each unsupported frequency in the list: 5955, 4899 and 5925.
    EXPECT_EQ(logs_since(seq_, "wlan_pdev_handle_get_channel_ani_cmd unsupported freq:%d").size(), 3u);
    /* A device the host names wrongly gets no answer. */
    mark();
    ASSERT_TRUE(run(0x1d01d, host::wmi_pdev_chan_ani_tlvs(2, freqs)));
    EXPECT_TRUE(g_sent.empty());
}

/* The host's CTL parameters: the 8-byte record reaches the PHY layer with
 * the regulatory word, the device context keeps the word, the flags' CTL
 * bits go to WAL parameter 50, and flag bit 16 adds the sub-band limits. */
TEST_F(PdevWmi, CtlParametersReachThePhyLayerAndTheWalDevice)
{
    // The record's counter lives in the PHY layer and may already have moved, so the test compares
    // against its value before the command.
    const uint32_t before = phyrf_regulatory_ctl_record()->count;
    /* {pdev id, regulatory word, 0, 0, CTL value, flags, 0, limits}. */
    ASSERT_TRUE(words(0x4001, {1, 0x37, 0, 0, 0x12, 0x10034, 0, 0x21, 0xFF, 0x23, 0x24, 0x125}));
    const phyrf_ctl_record *r = phyrf_regulatory_ctl_record();
    EXPECT_EQ(r->count, before + 1);
    EXPECT_EQ(r->reg_word, 0x37u);
    // Byte 0 is the low byte of the flags (0x10034 gives 0x34), byte 1 the CTL value 0x12, and
    // bytes 3 to 7 are the five limits. A limit of 0xFF means no entry, and 0x125 is cut to its
    // low byte 0x25.
    const int8_t want[PHYRF_CTL_RECORD_BYTES] = {
        0x34, 0x12, (int8_t)0xF5, 0x21, PHYRF_CTL_ENTRY_NONE, 0x23, 0x24, 0x25};
    EXPECT_EQ(memcmp(r->entry, want, sizeof(want)), 0);
    EXPECT_EQ(phyrf_regulatory_subband_feature(), 1u);
    EXPECT_EQ(logged("####5G CTL Subband feature enable ####"), 1u);
    EXPECT_EQ(dev_->ctl_regdmn, 0x37u);
    // The flags' low byte 0x34 arrives as 0x30: bit 2 does not belong to the part that goes to WAL
    // parameter 50.
    EXPECT_EQ(wal_calls(), (std::vector<wal_call>{{50, 0x30}}));

    /* Without flag bit 16 the sub-band bytes stay 0; a flags low byte of 0
     * leaves WAL parameter 50 alone. */
    mark();
    ASSERT_TRUE(words(0x4001, {1, 0x38, 0, 0, 0x13, 0x100, 0, 0x21, 0x22, 0x23, 0x24, 0x25}));
    const int8_t plain[PHYRF_CTL_RECORD_BYTES] = {0, 0x13, 0, 0, 0, 0, 0, 0};
    // The pointer taken after the first command still serves: the PHY layer overwrites the same
    // record in place.
    EXPECT_EQ(memcmp(r->entry, plain, sizeof(plain)), 0);
    EXPECT_EQ(logged("####5G CTL Subband feature enable ####"), 0u);
    EXPECT_TRUE(wal_calls().empty());
    EXPECT_EQ(dev_->ctl_regdmn, 0x38u);

    /* A pdev id naming no device sets no WAL parameter. */
    mark();
    // The flags 0x55 have a low byte other than 0, so with a valid pdev id this command would set
    // WAL parameter 50. The missing call is therefore due to the id.
    ASSERT_TRUE(words(0x4001, {3, 0x39, 0, 0, 0x14, 0x55}));
    EXPECT_TRUE(wal_calls().empty());
    EXPECT_EQ(traces(), 1u);
    // The record is written even though the id names no device: the PHY layer's part of the
    // command does not depend on the pdev id.
    EXPECT_EQ(r->reg_word, 0x39u);
}

/* The OFDM level of the device's PHY answers 0x4018; the CCK query is
 * refused and answered without the valid bit; a device without a PHY
 * answers without it too. */
TEST_F(PdevWmi, AniLevelQueriesAnswerTheOfdmLevelAndRefuseCck)
{
    wal_.phy = phyrf_GetPhyCtx(0);
    phyrf_ani_SetOfdmLevel(wal_.phy, 3);
    const struct {
        const char *what;
        uint32_t cmd, pdev_id, event;
        // The last word joins the pdev id of the request with bit 31 as the mark of a valid level:
        // 0x80000001 is a valid answer for id 1, 0x80000000 one for id 0, and a plain 1 is an
        // answer for id 1 without a level.
        bytes want;
        const char *log;
    } cases[] = {
        {"ofdm",
         0x4018,
         1,
         0x400d,
         le_words({0x01DD0008, 3, 0x80000001}),
         "ANI - OFDM_level=%d, pdev_id = %d, pdev_valid = %d"},
        {"ofdm, every device",
         0x4018,
         0,
         0x400d,
         le_words({0x01DD0008, 3, 0x80000000}),
         "ANI - OFDM_level=%d, pdev_id = %d, pdev_valid = %d"},
        {"cck",
         0x4019,
         1,
         0x400c,
         le_words({0x01DE0008, 0, 1}),
         "phyrf_ani_GetCckLevel : CCK feature not yet enabled for Quessa architecture "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        ASSERT_TRUE(words(c.cmd, {c.pdev_id}));
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), c.event);
        const bytes pl = g_sent[0].payload();
        EXPECT_EQ(pl, c.want);
        EXPECT_EQ(wmi_tlv_check_event(pl.data(), (uint32_t)pl.size(), c.event), 0);
        EXPECT_EQ(logged(c.log), 1u);
    }
    mark();
    wal_.phy = nullptr;
    ASSERT_TRUE(words(0x4018, {1}));
    ASSERT_EQ(g_sent.size(), 1u);
    // The request still gets its event, with level 0 and without bit 31, so the host can tell a
    // missing PHY from a level that really is 0.
    EXPECT_EQ(g_sent[0].payload(), le_words({0x01DD0008, 0, 1}));
    /* A device the host names wrongly gets no answer. */
    mark();
    ASSERT_TRUE(words(0x4018, {2}));
    ASSERT_TRUE(words(0x4019, {255}));
    EXPECT_TRUE(g_sent.empty());
    // Two commands were sent since the last mark(), and each refusal leaves one trace.
    EXPECT_EQ(traces(), 2u);
    // wal_.phy is null by now, so the reset in TearDown no longer goes through this PHY context.
    // The level has to be put back here for the tests that follow.
    phyrf_ani_SetOfdmLevel(phyrf_GetPhyCtx(0), 0);
}

/* The DPD status follows the PHY's DPD tables: 1 once the board enables
 * DPD and the PAPRD device reports its tables complete. */
TEST_F(PdevWmi, DpdStatusAnswersWhetherThePhysDpdTablesAreTrained)
{
    wal_.phy = phyrf_GetPhyCtx(0);
    paprd_rig::rig r;
    chip_rec_rig::recording_chip chip;
    const struct {
        uint8_t board_enable;
        // Only board enable 1 together with device value 1 gives status 1. Device value 2 is not
        // complete, and a board with DPD off answers 0 even while the device reports its tables
        // complete.
        uint32_t device_complete, want;
    } rows[] = {{1, 1, 1}, {1, 2, 0}, {0, 1, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.want);
        hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_ENABLE] = row.board_enable;
        chip.status[11] = row.device_complete;
        mark();
        ASSERT_TRUE(words(0x4043, {1}));
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), 0x4025u);
        const bytes pl = g_sent[0].payload();
        EXPECT_EQ(pl, le_words({0x03C30008, 1, row.want}));
        EXPECT_EQ(wmi_tlv_check_event(pl.data(), (uint32_t)pl.size(), 0x4025), 0);
        EXPECT_EQ(logged("WMI: WMI_PDEV_GET_DPD_STATUS_EVENTID pdev_id %ld ev->dpd_status %ld"), 1u);
    }
    mark();
    // An id naming no device gets no event at all, whereas untrained tables are answered with
    // status 0.
    ASSERT_TRUE(words(0x4043, {2}));
    EXPECT_TRUE(g_sent.empty());
    wal_.phy = nullptr;
}

/* A DPD request on a board without DPD is answered at once with status 0
 * and ends the wait; a request that disables DPD only waits. */
TEST_F(PdevWmi, ADpdRequestOnABoardWithoutDpdIsAnsweredAtOnce)
{
    // Connects the device's event sender to the DPD status of the PHY layer. The last line of the
    // test sets the sink to null again, so that a later test does not report into this device.
    wlan_pdev_wmi_register(dev_);
    paprd_rig::rig r;
    chip_rec_rig::recording_chip chip;
    const struct {
        uint8_t board_enable;
        uint32_t enable;
        size_t events;
        // The three rows separate the two conditions: the immediate answer needs a request that
        // enables DPD and a board without it. With either one changed, no event goes out and the
        // request stays pending.
        uint32_t waiting;
    } rows[] = {{0, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 0, 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.enable);
        hcaPaprdBdf(0)->section[HCA_PAPRD_BDF_ENABLE] = row.board_enable;
        mark();
        // Calls the PHY layer directly and not through a command, since the event under test is
        // sent on the PHY's initiative.
        phyrf_mc_PaprdChannel(phyrf_GetPhyCtx(0), 5180, row.enable);
        ASSERT_EQ(g_sent.size(), row.events);
        if (row.events != 0)
            EXPECT_EQ(g_sent[0].payload(), le_words({0x03C30008, 1, 0}));
        EXPECT_EQ(phyrf_mc_DpdStatusRequested(0), row.waiting);
    }
    phyrf_mc_SetDpdStatusSink(nullptr);
}

TEST_F(PdevWmi, SuspendThenResumeAnswersAndLogsTheUnexpectedResume)
{
    // The coexistence module has to be attached before the suspend, because the test reads the
    // MAC's suspend state back from it.
    wal_coex_attach();
    // The words are the pdev id and the suspend option. Option 1 involves the WAL device, the chip
    // state, the log upload and coexistence, and the checks down to the resume follow each of
    // them.
    ASSERT_TRUE(words(0x11001, {1, 1}));
    EXPECT_EQ(wal_coex_get_param(WAL_COEX_PARAM_MAC_SUSPEND, 0), 1u) << "coexistence knows the MAC suspended";
    /* Option 1 asks the WAL device to suspend with the host's request. */
    const auto susp = logs_since(seq_,
                                 "WAL_PDEV_SUSPEND_REQ req = %d, reason %d, is_pdev_pause = %d, force_sync = %d, "
                                 "resume_inline = %d pdev_state = %d ");
    ASSERT_EQ(susp.size(), 1u);
    EXPECT_EQ(susp[0].args[0], 1u);
    EXPECT_EQ(wlan_dev_wmi_suspended(), 1u);
    EXPECT_NE(wlan_log_suspend[0], 0u) << "the log uploads nothing while the host sleeps";
    EXPECT_EQ(dev_->tick_state, 2u);
    EXPECT_EQ(pdev_->suspend_opt, 1u);
    EXPECT_EQ(wal_.host_suspend_state, 1u) << "the WAL device keeps the host's suspend option";
    EXPECT_EQ(wal_soc_chip_state_get(), WAL_SOC_CHIP_SUSPENDED);
    EXPECT_TRUE(g_sent.empty());
    ASSERT_TRUE(words(0x11002, {1}));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id(), 0x11001u);
    // The event carries the one-based pdev id of the request, while the log record below holds the
    // MAC id, which is 0 for the same device.
    EXPECT_EQ(g_sent[0].payload(), le_words({0x01670004, 1}));
    const auto l = logs_since(seq_, "wlan_pdev_resume_cmd: NOT expected to receive during wifi on, mac id=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, std::vector<uint32_t>{0});
    EXPECT_EQ(wlan_dev_wmi_suspended(), 0u);
    EXPECT_EQ(wlan_log_suspend[0], 0u);
    EXPECT_EQ(pdev_->suspend_opt, 0u);
    // The resume does not go back to the 0 of the zeroed device: 255 is the value that stands for
    // awake after a suspend with option 1.
    EXPECT_EQ(wal_.host_suspend_state, 255u) << "awake";
    EXPECT_EQ(wal_soc_chip_state_get(), WAL_SOC_CHIP_RUNNING);
    EXPECT_EQ(logged("WAL_PDEV_RESUME_REQ req = %d, is_pdev_pause = %d pdev_state = %d "), 1u);
    EXPECT_EQ(wal_coex_get_param(WAL_COEX_PARAM_MAC_SUSPEND, 0), 0u);

    /* Another option is kept in the WAL device; the resume leaves it and
     * logs nothing for the device. */
    mark();
    // Option 2 with pdev id 0. The option is stored, but no suspend request, no chip state change
    // and no coexistence change follow, and the resume leaves the stored 2 in place.
    ASSERT_TRUE(words(0x11001, {0, 2}));
    EXPECT_EQ(wal_.host_suspend_state, 2u);
    ASSERT_TRUE(words(0x11002, {0}));
    EXPECT_EQ(wal_.host_suspend_state, 2u);
    EXPECT_EQ(logged("wlan_pdev_resume_cmd: NOT expected to receive during wifi on, mac id=%d"), 0u);
    EXPECT_EQ(logged("WAL_PDEV_SUSPEND_REQ req = %d, reason %d, is_pdev_pause = %d, force_sync = %d, "
                     "resume_inline = %d pdev_state = %d "),
              0u)
        << "only option 1 suspends the WAL device";
    EXPECT_EQ(logged("WAL_PDEV_RESUME_REQ req = %d, is_pdev_pause = %d pdev_state = %d "), 0u);
    EXPECT_EQ(wal_coex_get_param(WAL_COEX_PARAM_MAC_SUSPEND, 0), 0u);
    EXPECT_EQ(wal_soc_chip_state_get(), WAL_SOC_CHIP_RUNNING);
    wal_.host_suspend_state = 0;
    wal_coex_detach();
}

TEST_F(PdevWmi, BaseAddressOfPdevZeroGoesToTheDeviceAndEveryWalDevice)
{
    // The soc object outlives the test, so its address is saved here and written back at the end.
    wal_soc *soc = wal_soc_get();
    uint8_t soc_mac[6];
    memcpy(soc_mac, soc->base_mac, 6);
    // The address is packed lowest byte first: 0x33221100 gives 00 11 22 33, and the lower half of
    // the next word, 0x5544, gives 44 55.
    ASSERT_TRUE(words(0x400d, {0, 0x33221100, 0x5544}));
    const uint8_t want[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(dev_->base_mac, want, 6), 0);
    EXPECT_EQ(memcmp(soc->base_mac, want, 6), 0);
    EXPECT_EQ(memcmp(wal_.base_mac, want, 6), 0);
    /* One device: only its WAL device. */
    ASSERT_TRUE(words(0x400d, {1, 0x66666666, 0x6666}));
    // The device and the soc still hold the address from the first command, so an id of 1 changes
    // the WAL device alone.
    EXPECT_EQ(memcmp(dev_->base_mac, want, 6), 0);
    EXPECT_EQ(memcmp(soc->base_mac, want, 6), 0);
    EXPECT_EQ(wal_.base_mac[0], 0x66);
    memcpy(soc->base_mac, soc_mac, 6);
}

TEST_F(PdevWmi, LaterModulesReceiveTheirCommands)
{
    ASSERT_TRUE(words(0x16001, {1}));
    ASSERT_TRUE(words(0x1600f, {0}));
    const wlan_stats_calls *s = wlan_stats_calls_get();
    // The recorders were reset in SetUp, so the count covers just the two commands above, and
    // last[] keeps them in the order they were sent.
    ASSERT_EQ(s->count, 2u);
    EXPECT_EQ(s->last[0].id, 0x16001u);
    EXPECT_EQ(s->last[1].id, 0x1600fu);
    /* The feature set answers a bitmap; without one nothing is sent. */
    ASSERT_TRUE(words(0x404d, {1}));
    // The event list is searched by id, because the earlier commands of this test ran without a
    // mark() in between.
    EXPECT_TRUE(events(0x27007).empty());
    EXPECT_EQ(logged("wlan_send_supported_feature_set_event: feature_set_bitmap TLV is not passed"), 1u);
    /* DCS: once per device from index 1 with word 2 = 0, else once. */
    ASSERT_TRUE(words(0x4021, {0, 0, 0}));
    EXPECT_EQ(wlan_dcs_calls_get()->cmds, 1u);
    // A bitmap of the pdev ids passed on: the single device is index 1, so bit 1 is set and bit 0
    // stays clear.
    EXPECT_EQ(wlan_dcs_calls_get()->cmd_pdev_ids, 1u << 1);
    // Word 2 counts the TLV header as word 0, so it is the second value here, 5. As it is not 0
    // the command is passed on once, and the pdev id 7 does not stop it.
    ASSERT_TRUE(words(0x4021, {7, 5, 0}));
    EXPECT_EQ(wlan_dcs_calls_get()->cmds, 2u);
    EXPECT_EQ(wlan_dcs_calls_get()->last_word2, 5u);
}

/* A device command's fixed part, then one array of words (tag) or raw bytes. */
std::vector<uint8_t> with_array(uint32_t cmd, std::initializer_list<uint32_t> fixed, uint16_t tag,
                                const std::vector<uint32_t> &arr)
{
    // The order of the TLVs matters: the fixed part comes first and the array behind it. An empty
    // list still adds the array's header with length 0, which the schedule table test uses.
    host::wmi_tlv_builder b;
    b.add_u32(host::wmi_pdev_cmd_tag(cmd), fixed);
    bytes raw;
    for (uint32_t w : arr)
        put_le(raw, w);
    b.add(tag, raw.data(), raw.size());
    return b.bytes();
}

TEST_F(PdevWmi, VdevParameterListsCheckEveryIdBeforeAnyVdevChanges)
{
    // The vdevs are bound to the WAL before they are created. Vdevs 0 and 1 exist afterwards and
    // every other id is free, which the cases with ids 3 and 40 rely on.
    bind_wal_vdevs();
    created(0, WLAN_IC_OPMODE_AP);
    created(1, WLAN_IC_OPMODE_STA);
    // 33 times the valid id 0, so the refusal can come only from the number of entries, which is
    // one more than there are vdevs.
    std::vector<uint32_t> many(33, 0);
    const struct {
        const char *what;
        uint32_t cmd, pdev_id;
        std::vector<uint32_t> ids;
        std::vector<uint32_t> set;
    } cases[] = {
        {"two vdevs", 0x4048, 1, {0, 1}, {0, 1}},
        {"pdev id 0", 0x4048, 0, {0, 1}, {}},
        {"pdev id 2", 0x4048, 2, {0, 1}, {}},
        {"an id past the table", 0x4048, 1, {0, 40}, {}},
        {"a free vdev", 0x4048, 1, {1, 3}, {}},
        {"more ids than vdevs", 0x4048, 1, many, {}},
        {"0x4049 like 0x4048", 0x4049, 1, {1}, {1}},
        {"0x4049 platform word", 0x4049, 0, {0}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        // The fixed part is the pdev id, the parameter 0x28 and the value 66, and the array lists
        // the vdevs to change.
        ASSERT_TRUE(run(c.cmd, with_array(c.cmd, {c.pdev_id, 0x28, 66}, 0x10, c.ids)));
        std::vector<uint32_t> got;
        for (const log_rec &r : logs_since(seq_, "vdev_id: %d vdev_set_param: id: 0x%x param_value: 0x%x")) {
            EXPECT_EQ(r.args[1], 0x28u);
            EXPECT_EQ(r.args[2], 66u);
            got.push_back(r.args[0]);
        }
        // In the refused lists {0, 40} and {1, 3} the first id is valid, yet it is not set either:
        // the list is checked to its end before the first vdev is touched.
        EXPECT_EQ(got, c.set);
    }
}

TEST_F(PdevWmi, ScheduleTableSkipsAPeriodOfZeroAndRoundsTheNextTimeUp)
{
    const uint64_t before = cmnos_time_us();
    const uint64_t p = 1000ull * 1024u; /* 1000 TU */
    // One start lies a microsecond in the past, so exactly one period has to be added. The other
    // lies 50 periods ahead and must be kept as it is.
    const uint64_t near = before - 1, future = before + 50 * p;
    // Builds one entry: its own TLV header for 28 bytes, the MAC address in two words with
    // mac_last as byte 4, the two stored words 7 and 8, the period in TU, and the start time with
    // its low word first.
    auto ent = [](uint32_t mac_last, uint32_t period, uint64_t start) {
        return std::vector<uint32_t>{
            0x083A001Cu, 0x10F50A02, mac_last, 7, 8, period, (uint32_t)start, (uint32_t)(start >> 32)};
    };
    std::vector<uint32_t> arr;
    for (const auto &e : {ent(0x40, 1000, near), ent(0x41, 0, near), ent(0x42, 3, 0), ent(0x43, 1000, future)})
        arr.insert(arr.end(), e.begin(), e.end());
    ASSERT_TRUE(run(0x403a, with_array(0x403a, {1, 1}, 0x12, arr)));
    const uint64_t after = cmnos_time_us();
    const wlan_dev_sched_tbl *t = wlan_dev_sched_tbl_get(0);
    ASSERT_NE(t, nullptr);
    // The entries close up when one is skipped: 0x42 is the third entry sent but lands in slot 1,
    // and 0x43 in slot 2.
    ASSERT_EQ(t->count, 3u) << "the entry with period 0 is skipped";
    EXPECT_EQ(logs_since(seq_, "wlan_pdev_sched_table: entry %d period 0").size(), 1u);
    EXPECT_EQ(t->ent[0].mac[4], 0x40);
    EXPECT_EQ(t->ent[0].words[0], 7u);
    EXPECT_EQ(t->ent[0].words[1], 8u);
    // Holds as long as the handler runs within one period, 1.024 seconds, of the time read at the
    // start of the test.
    EXPECT_EQ(t->ent[0].next_us, near + p);
    /* Started long ago with a period of 3 TU: the first whole period at or
     * after the command's time. */
    const uint64_t p3 = 3u * 1024u;
    EXPECT_EQ(t->ent[1].mac[4], 0x42);
    // The entry starts at time 0 with a period of 3072 us, so its next time is a multiple of 3072.
    // At time 10000, for example, it would be 12288, the fourth period. The bounds below allow for
    // the time that passes during the command.
    EXPECT_EQ(t->ent[1].next_us % p3, 0u);
    EXPECT_GE(t->ent[1].next_us, before);
    EXPECT_LT(t->ent[1].next_us, after + p3);
    EXPECT_EQ(t->ent[2].next_us, future);
    /* Word 2 = 0 or a device the id does not name: the table stays. */
    ASSERT_TRUE(run(0x403a, with_array(0x403a, {1, 0}, 0x12, {})));
    ASSERT_TRUE(run(0x403a, with_array(0x403a, {2, 1}, 0x12, {})));
    // Neither command carried an entry, so an accepted one would have left an empty table.
    EXPECT_EQ(wlan_dev_sched_tbl_get(0)->count, 3u);
}

/* The device's direct-DMA rings, laid on arenas of their own, with the test
 * thread as the real-time thread whose timers the reader arms. */
class PdevWmiRing : public PdevWmi {
protected:
    virtual_rt0::Thread rt0;
    mem_region saved_{};
    // Static, because two blocks of 64 KiB do not belong in each fixture object; the tests of this
    // class use them one after the other.
    alignas(64) static inline uint8_t arena1_[64u << 10];
    alignas(64) static inline uint8_t arena3_[64u << 10];

    void SetUp() override
    {
        PdevWmi::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so the failure has to be asked
        // for here before the rings are built.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(rt0.enter());
        // The arenas have to be laid before the attach below, which builds the rings on them.
        cmnos_allocram_arena_set(1, arena1_, sizeof(arena1_), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(3, arena3_, sizeof(arena3_), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wal_direct_dma_pdev_attach(&wal_);
        /* One host-memory row: 64 KiB at 0xB0000000. */
        saved_ = mem_region_tbl[MEM_REGION_HRAM];
        // Copied from the present row so that the fields not set here keep their values. The range
        // then covers 0xB0000000 up to and including 0xB000FFFF, the limits used by the test of
        // host rings.
        mem_region row = saved_;
        row.paddr = 0xB0000000u;
        row.size = 0x10000u;
        row.flags = MEM_REGION_F_HRAM;
        mem_region_tbl[MEM_REGION_HRAM] = row;
    }
    void TearDown() override
    {
        // The rings are stopped first, while their timers' thread is still entered and the
        // host-memory row is still in place. After that the steps of SetUp are undone. Module 2 is
        // left out because it has no ring.
        for (uint32_t m : {0u, 1u, 3u})
            if (direct_dma_wmi *c = wal_spectral_get_ctx(&wal_, m))
                direct_dma_ring_stop(c->ring);
        wal_direct_dma_reset_all();
        mem_region_tbl[MEM_REGION_HRAM] = saved_;
        rt0.leave();
        PdevWmi::TearDown();
    }
    /* The answers (0x401b) sent: {pdev id, module id, status}. */
    std::vector<std::vector<uint32_t>> answers()
    {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &e : g_sent)
            if (e.id() == WMI_PDEV_DMA_RING_CFG_RSP_EVENTID) {
                // The first four bytes are the TLV header, so the three words of interest start at
                // offset 4.
                const bytes p = e.payload();
                out.push_back({rd32(p.data() + 4), rd32(p.data() + 8), rd32(p.data() + 12)});
            }
        return out;
    }
};

TEST_F(PdevWmiRing, HostRingMustLieInHostMemory)
{
    // The cases rest on elements of 8 bytes. Four of them from 0xB000FFE0 end exactly at
    // 0xB0010000 and fit; eight from 0xB000FFF0 reach 0xB0010030 and do not. 0x40000001 elements
    // come to 8 bytes if the length is kept in 32 bits, so it must be computed wider. A tail at
    // 0xB000FFFE starts inside the row, but its four bytes end outside.
    const struct {
        const char *what;
        uint32_t pdev_id, base_lo, base_hi, elems, tail, head;
        bool taken;
    } cases[] = {
        {"inside", 1, 0xB0000000u, 0, 16, 0xB0001000u, 0xB0001004u, true},
        {"ring runs past the row", 1, 0xB000FFF0u, 0, 8, 0xB0001000u, 0xB0001004u, false},
        {"ring ends at the row's end", 0, 0xB000FFE0u, 0, 4, 0xB0001000u, 0xB0001004u, true},
        {"head outside", 1, 0xB0000000u, 0, 16, 0xB0001000u, 0xC0000000u, false},
        {"tail's last bytes outside", 1, 0xB0000000u, 0, 16, 0xB000FFFEu, 0xB0001004u, false},
        {"count wraps the length", 1, 0xB0000000u, 0, 0x40000001u, 0xB0001000u, 0xB0001004u, false},
        {"high address word", 1, 0xB0000000u, 1, 16, 0xB0001000u, 0xB0001004u, false},
        {"no elements", 1, 0xB0000000u, 0, 0, 0xB0001000u, 0xB0001004u, false},
        {"pdev id 2", 2, 0xB0000000u, 0, 16, 0xB0001000u, 0xB0001004u, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, since the accessor returns the live record. A refused row is compared with
        // whatever the last accepted row left there.
        const wlan_dev_host_ring kept = *wlan_dev_host_ring_get(0);
        g_sent.clear();
        // The ring's base, tail and head are each sent as a low and a high word, and the module
        // id, 1, follows the head address.
        ASSERT_TRUE(words(0x4034, {c.pdev_id, c.base_lo, c.base_hi, c.elems, c.tail, 0, c.head, 0, 1, 1, 10}));
        const wlan_dev_host_ring *r = wlan_dev_host_ring_get(0);
        if (c.taken) {
            EXPECT_EQ(r->base, (uint64_t)c.base_lo);
            EXPECT_EQ(r->elems, c.elems);
            EXPECT_EQ(r->tail_addr, (uint64_t)c.tail);
            EXPECT_EQ(r->head_addr, (uint64_t)c.head);
            EXPECT_TRUE(answers().empty()) << "the answer waits for the capture rings";
        } else {
            EXPECT_EQ(r->elems, kept.elems) << "a refused ring changes nothing";
            EXPECT_EQ(r->base, kept.base);
            EXPECT_EQ(r->head_addr, kept.head_addr);
            // A refused ring is answered with the pdev id as the host wrote it, so id 0 would come
            // back as 0. An id that names no device gets no answer, even with a ring that fits.
            if (c.pdev_id < 2)
                EXPECT_EQ(answers(), (std::vector<std::vector<uint32_t>>{{c.pdev_id, 1, DDMA_BAD_RING}}));
            else
                EXPECT_TRUE(answers().empty());
        }
    }
}

TEST_F(PdevWmiRing, ModulesWithoutARingAreAnswered)
{
    // Module 2 is a known module that has no ring, while 4 and 0xFFFFFFFF lie outside the module
    // range, and the two situations have different status values.
    const struct {
        uint32_t module;
        uint32_t status;
    } cases[] = {{2, DDMA_NO_RING}, {4, DDMA_EINVAL_MODULE}, {0xFFFFFFFFu, DDMA_EINVAL_MODULE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module);
        g_sent.clear();
        // The ring itself is the valid one from the test above, so the status depends on the
        // module id alone.
        ASSERT_TRUE(words(0x4034, {1, 0xB0000000u, 0, 16, 0xB0001000u, 0, 0xB0001004u, 0, c.module, 1, 10}));
        EXPECT_EQ(answers(), (std::vector<std::vector<uint32_t>>{{1, c.module, c.status}}));
    }
}

TEST_F(PdevWmi, DscpMapWithATidAboveSevenIsRefusedWhole)
{
    // Builds 65 words: the pdev id and a TID for each of the 64 DSCP values. The default d / 8
    // stays within 0 to 7 (DSCP 46 gives 5), so the one replaced entry decides whether the map is
    // valid.
    auto map = [](uint32_t pdev_id, uint32_t dscp, uint32_t tid) {
        host::wmi_tlv_builder b;
        bytes raw;
        put_le(raw, pdev_id);
        for (uint32_t d = 0; d < 64; d++)
            put_le(raw, d == dscp ? tid : d / 8);
        b.add(host::wmi_pdev_cmd_tag(0x4009), raw.data(), raw.size());
        return b.bytes();
    };
    const uint32_t before = wal_tx_dscp_tid_map_count();
    ASSERT_TRUE(run(0x4009, map(1, 46, 6)));
    EXPECT_EQ(wal_tx_dscp_tid_map_count(), before + 1);
    // The upper limits on both sides: the last DSCP with the highest TID that is allowed, and pdev
    // id 0 accepted as well.
    ASSERT_TRUE(run(0x4009, map(0, 63, 7)));
    EXPECT_EQ(wal_tx_dscp_tid_map_count(), before + 2);
    for (uint32_t tid : {8u, 0xFFFFFFFFu}) {
        ASSERT_TRUE(run(0x4009, map(1, 63, tid)));
        // The bad TID sits in the last entry. The count does not move, so the 63 good entries
        // before it are not applied either.
        EXPECT_EQ(wal_tx_dscp_tid_map_count(), before + 2);
    }
    const auto l = logs_since(seq_, "wlan_pdev_dscp_tid_map: dscp %d tid %d refused");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{63, 8}));
    // The map is valid here, so the refusal comes from the pdev id.
    ASSERT_TRUE(run(0x4009, map(2, 0, 0)));
    EXPECT_EQ(wal_tx_dscp_tid_map_count(), before + 2);
}

TEST_F(PdevWmi, DeviceResetRequestResetsTheDefaultDeviceWithModeSevenReasonTwo)
{
    /* Resets are disabled on the fake device: the request is recorded and
     * refused before any thread is asked to run it. */
    wal_.state_flags |= WAL_PDEV_SF_RESET_DIS;
    const uint32_t before = wal_dev_reset_last_req()->count;
    ASSERT_TRUE(words(0x4016, {1}));
    const wal_dev_reset_req *r = wal_dev_reset_last_req();
    // The count moves although the device is barred from resetting: the request is recorded before
    // the flag is looked at, and that is what the checks below depend on.
    EXPECT_EQ(r->count, before + 1);
    EXPECT_EQ(r->pdev, &wal_);
    EXPECT_EQ(r->mode, 7u);
    EXPECT_EQ(r->reason, 2u);
    wal_.state_flags &= ~WAL_PDEV_SF_RESET_DIS;
}

/* ---- CTL block push ------------------------------------------------------------------------ */

TEST_F(PdevWmi, CtlBlockFragmentsFromTheHostLoadTheBlockAndResetTheDevice)
{
    // The memory for the pushed block is laid first, since the fragments are collected there.
    ctl_rig::push_arena_lay();
    wal_.state_flags |= WAL_PDEV_SF_RESET_DIS;
    host::ctl_block b;
    b.rule(0, 0, 1, 0, 0, 0).power_rule(0, 0, 255, 14, 0, 0);
    const std::vector<uint8_t> block = b.bytes();
    const auto frags = host::ctl_fragments(block);
    // The reset record is shared by the tests, so its count is taken as the base and only the
    // increase is checked.
    const uint32_t resets = wal_dev_reset_last_req()->count;
    for (size_t i = 0; i < frags.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(run(WMI_PDEV_SET_CTL_TABLE_CMDID, host::wmi_pdev_ctl_table_tlvs(1, frags[i])));
        /* The device resets only once the last fragment loaded the block. */
        EXPECT_EQ(wal_dev_reset_last_req()->count, resets + (i + 1 == frags.size() ? 1u : 0u));
    }
    // There is no mark() inside the loop, so the counts cover every fragment: each one is logged
    // on arrival, while the record of the loaded block further down is written once.
    EXPECT_EQ(logged("CTL_WMI: WMI_PDEV_SET_CTL_TABLE_CMDID - pdev_id=%d \n"), frags.size());
    EXPECT_EQ(logged("CTL_BLOB:: phyId %d \n"), frags.size());
    EXPECT_EQ(phyrf_ctl_engine_get()->push_active, 1u);
    EXPECT_EQ(phyrf_ctl_engine_get()->push_state, PHYRF_CTL_PUSH_DONE);
    EXPECT_EQ(memcmp(phyrf_ctl_GetCtlData(), block.data(), block.size()), 0);
    const auto loaded = logs_since(seq_, "CTL_BLOB:: ctl blob loaded ctlBlobload %d");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].args[0], 2u);
    const wal_dev_reset_req *r = wal_dev_reset_last_req();
    EXPECT_EQ(r->pdev, &wal_);
    // A new CTL block asks for mode 6, in contrast to the host's reset command, which asks for
    // mode 7. The reason is 2 in both.
    EXPECT_EQ(r->mode, 6u);
    EXPECT_EQ(r->reason, 2u);
    wal_.state_flags &= ~WAL_PDEV_SF_RESET_DIS;
}

TEST_F(PdevWmi, RefusedCtlFragmentsLeaveTheDeviceRunning)
{
    ctl_rig::push_arena_lay();
    wal_.state_flags |= WAL_PDEV_SF_RESET_DIS;
    const std::vector<uint8_t> block = host::ctl_block().bytes();
    std::vector<uint8_t> bad_sum = block;
    // Flips one bit and leaves the length alone, so the block gets through the size checks and is
    // refused by its checksum once the last fragment is in.
    bad_sum[1] ^= 0x80;
    const struct {
        const char *name;
        std::vector<std::vector<uint8_t>> frags;
        uint32_t pdev_id;
        const char *log;
    } cases[] = {
        {"a total other than the board's CTL section",
         {host::ctl_fragment(0, 0, 1, (uint32_t)block.size() - 1, {1, 2, 3})},
         1,
         "CTL_BLOB::CTL data size is not same as BDF NvSection. Please copy CTL blob from beginning with right size"},
        {"a fragment past the total",
         {host::ctl_fragment(0, 17, 1, (uint32_t)block.size(), {1, 2, 3})},
         1,
         "CTL_BLOB::Invalid CTL data size. Access denied to copy this fragment. Please copy CTL blob from beginning "
         "with right size."},
        {"a fragment shorter than its header",
         {std::vector<uint8_t>(7, 0)},
         1,
         "CTL_BLOB::Invalid CTL data size. Access denied to copy this fragment. Please copy CTL blob from beginning "
         "with right size."},
        {"a bad checksum",
         host::ctl_fragments(bad_sum),
         1,
         "CTL_BLOB:: checksum mismatched .Hence CTL data is not copied to BDF memory"},
        {"a pdev id naming no device", host::ctl_fragments(block), 7, "wlan_pdev_wmi: pdev_id %d names no device (%d)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        const uint32_t resets = wal_dev_reset_last_req()->count;
        for (const std::vector<uint8_t> &f : c.frags)
            ASSERT_TRUE(run(WMI_PDEV_SET_CTL_TABLE_CMDID, host::wmi_pdev_ctl_table_tlvs(c.pdev_id, f)));
        // At least one and not exactly one, because a case may send several fragments and each can
        // write the record, as with a pdev id that names no device.
        EXPECT_GE(logged(c.log), 1u);
        EXPECT_EQ(wal_dev_reset_last_req()->count, resets);
        EXPECT_EQ(logged("CTL_BLOB:: ctl blob loaded ctlBlobload %d"), 0u);
        // Every refusal has to leave the push inactive, which also lets the next case start from
        // the beginning.
        EXPECT_EQ(phyrf_ctl_engine_get()->push_active, 0u);
    }
    wal_.state_flags &= ~WAL_PDEV_SF_RESET_DIS;
}

/* ---- preferred channel list ---------------------------------------------------------------- */

TEST_F(PdevWmi, PreferredChannelListOrdersTheSupportedChannelsByWeight)
{
    // The scheduler object supplies the list of supported channels that the handler compares the
    // weights with. The call at the end of the test makes the module forget it.
    static wlan_scan_sch sch{};
    wlan_scan_sch_init(&sch, nullptr, nullptr);
    const uint16_t supp[] = {2412, 2437, 5180, 5200, 5955};
    for (uint32_t i = 0; i < 5; i++)
        sch.chans[i].mhz = supp[i];
    sch.num_chans = 5;

    // One weight for each supported channel, in their order: 2412 gets 2, 2437 gets 0, 5180 gets
    // 4, 5200 gets 0 and 5955 gets 2. Lower weights come first and equal ones keep their order,
    // hence 2437, 5200, 2412, 5955, 5180.
    ASSERT_TRUE(run(0x401d, host::wmi_pdev_set_pcl_tlvs(1, {2, 0, 4, 0, 2})));
    const wlan_dev_pcl *l = wlan_dev_pcl_get();
    EXPECT_EQ(std::vector<uint16_t>(l->freq, l->freq + l->num_chans),
              (std::vector<uint16_t>{2437, 5200, 2412, 5955, 5180}));
    EXPECT_EQ(std::vector<uint16_t>(l->cat_count, l->cat_count + 5), (std::vector<uint16_t>{2, 0, 2, 0, 1}));
    // Each start is the sum of the counts before it: 2, 0, 2, 0, 1 give 0, 2, 2, 4, 4. An empty
    // category gets the start of the one that follows.
    EXPECT_EQ(std::vector<uint16_t>(l->cat_start, l->cat_start + 5), (std::vector<uint16_t>{0, 2, 2, 4, 4}));
    const auto cats = logs_since(seq_, "wlan_dev_set_pcl: cur_category %d: num_chans_in_category %d -> cur_idx %d");
    ASSERT_EQ(cats.size(), 5u);
    // The index is the one reached after the category: category 2 adds two channels to the two
    // already placed and ends at 4.
    EXPECT_EQ(cats[2].args, (std::vector<uint32_t>{2, 2, 4}));
    EXPECT_EQ(logs_since(seq_, "wlan_dev_set_pcl: num_chans=%d").at(0).args, std::vector<uint32_t>{5});

    /* Categories stop once every channel is placed. */
    mark();
    // Category 0 places four channels and category 1 the fifth, so categories 2 to 4 are not
    // visited and two records remain.
    ASSERT_TRUE(run(0x401d, host::wmi_pdev_set_pcl_tlvs(1, {0, 0, 0, 0, 1})));
    EXPECT_EQ(logged("wlan_dev_set_pcl: cur_category %d: num_chans_in_category %d -> cur_idx %d"), 2u);
    EXPECT_EQ(l->freq[4], 5955u);

    /* A count other than the supported count, a weight outside 0-4 or a
     * pdev id naming no device leaves the list as it was. */
    const wlan_dev_pcl before = *l;
    mark();
    ASSERT_TRUE(run(0x401d, host::wmi_pdev_set_pcl_tlvs(1, {1, 1, 1, 1})));
    const auto bad = logs_since(seq_, "wlan_dev_set_pcl not match pcl_cnt=%d,supp_chan_cnt=%d");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].args, (std::vector<uint32_t>{4, 5}));
    // The first four weights are valid and the last is not, and the list as a whole has to stay
    // unchanged, so the weights must be checked before anything is written.
    ASSERT_TRUE(run(0x401d, host::wmi_pdev_set_pcl_tlvs(1, {4, 3, 2, 1, 5})));
    EXPECT_EQ(logged("wlan_dev_set_pcl: chan %d weight %d refused"), 1u);
    ASSERT_TRUE(run(0x401d, host::wmi_pdev_set_pcl_tlvs(2, {1, 1, 1, 1, 1})));
    EXPECT_EQ(traces(), 1u);
    // An empty list is a count that does not match either: the record of an accepted list, which
    // gives the number of channels, does not appear.
    ASSERT_TRUE(run(0x401d, host::wmi_pdev_set_pcl_tlvs(1, {})));
    EXPECT_EQ(logged("wlan_dev_set_pcl: num_chans=%d"), 0u);
    EXPECT_EQ(memcmp(&before, l, sizeof(before)), 0);
    wlan_scan_sch_forget();
}

/* ---- device parameters ------------------------------------------------------------------------- */

TEST_F(PdevWmi, ParametersTranslateToWalParameters)
{
    // Three kinds of rows: ids without a WAL parameter (0 and 242), ids whose value passes
    // unchanged (3, 11, 83, 241), and ids that treat the value. Parameters 7 and 160 reduce it to
    // 0 or 1, so 9 becomes 1, and 81 passes 2 on but drops 3.
    const struct {
        uint32_t param, value;
        std::vector<wal_call> want;
    } cases[] = {
        {0, 5, {}},
        {242, 5, {}},
        {3, 9, {{7, 9}}},
        {11, 9, {{0, 9}}},
        {83, 9, {{25, 9}}},
        {241, 9, {{157, 9}}},
        {7, 9, {{4, 1}}},
        {7, 0, {{4, 0}}},
        {81, 3, {}},
        {81, 2, {{19, 2}}},
        {160, 3, {{61, 1}}},
        {227, 1, {{144, 1}}},
        {37, 0, {{10, 0}}},
        {37, 1, {{10, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.param);
        mark();
        ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, c.param, c.value)));
        EXPECT_EQ(wal_calls(), c.want);
    }
}

TEST_F(PdevWmi, ParametersWithTheirOwnHandling)
{
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 229, 4)));
    EXPECT_TRUE(wal_calls().empty());
    EXPECT_EQ(logged("WMI_PDEV_PCIE_CONFIG: %d"), 0u);
    // Parameter 229 belongs to the SOC and is taken only with pdev id 0; with id 1 the same value
    // was neither logged nor set.
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(0, 229, 4)));
    EXPECT_EQ(logged("WMI_PDEV_PCIE_CONFIG: %d"), 1u);
    EXPECT_EQ(wal_calls(), (std::vector<wal_call>{{145, 4}}));

    mark();
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 148, 0xA5A5)));
    // Parameter 148 is kept in the device context and is not handed to the WAL device, which the
    // empty call list below confirms.
    EXPECT_EQ(dev_->interop_pattern, 0xA5A5u);
    EXPECT_EQ(logs_since(seq_, "PDEV_PARAM_IOT_PATTERN=%08x").at(0).args, std::vector<uint32_t>{0xA5A5});
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 85, 1)));
    EXPECT_EQ(logged("PDEV_PARAM_RX_FILTER not supported"), 1u);
    EXPECT_TRUE(wal_calls().empty());

    /* Statistics and DCS parameters reach their modules. */
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(0, 58, 6)));
    // The recorder stores commands under their own ids and parameters as 0x10000 plus the
    // parameter, so 58 appears as 0x1003A and cannot be mistaken for a command.
    EXPECT_EQ(wlan_stats_calls_get()->last[0].id, 0x10000u + 58);
    EXPECT_EQ(wlan_stats_calls_get()->last[0].value, 6u);
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(0, 36, 3)));
    EXPECT_EQ(wlan_dcs_calls_get()->last_enable, 3u);
    // Pdev id 0 reaches the single device under its one-based index 1.
    EXPECT_EQ(wlan_dcs_calls_get()->last_enable_idx, 1u);
}

TEST_F(PdevWmi, ReceiveFilterAirtimeFairnessAndBandRateMaskParametersReachTheirModules)
{
    wal_rx_ctx rx{};
    auto qos = std::make_unique<sched_qos_pdev>();
    auto sched = std::make_unique<sched_pdev_ctxt>();
    // The parameters write into contexts that the zeroed WAL device lacks, so the test supplies
    // them. They are locals, which is why the pointers in wal_ are set back to null at the end.
    sched->qos = qos.get();
    rc_pdev rc{};
    wal_.rx_ctx = &rx;
    wal_.sched_ctx = sched.get();
    wal_.rc = &rc;
    // CCK rates exist in the 2.4 GHz band only, so parameter 158 needs a device on a channel of
    // that band.
    wal_.cur_chan.mhz = 2412;

    /* 98: a non-zero value sets the receive filter's flag 16, 0 clears it;
     * pdev id 0 is the default device. */
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 98, 5)));
    EXPECT_EQ(rx.rx_filter_flags, 16u);
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(0, 98, 0)));
    EXPECT_EQ(rx.rx_filter_flags, 0u);

    /* 124: airtime fairness on and off; a repeated value changes nothing. */
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 124, 1)));
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 124, 1)));
    EXPECT_EQ(qos->scheme & SCHED_SCHEME_ATF, SCHED_SCHEME_ATF);
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(0, 124, 0)));
    EXPECT_EQ(qos->scheme & SCHED_SCHEME_ATF, 0u);
    const auto atf = logs_since(seq_, "SCHED_DBG :ATF enable %d, sched_scheme_cnt %d");
    // Three commands but two records: the repeated enable is dropped. The second argument counts
    // the changes of the scheme, 1 for switching on and 2 for switching off.
    ASSERT_EQ(atf.size(), 2u);
    EXPECT_EQ(atf[0].args, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(atf[1].args, (std::vector<uint32_t>{0, 2}));

    /* 158: the 2.4 GHz device's non-data frames go to CCK and back. */
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(0, 158, 1)));
    EXPECT_NE(rc.band_flags, 0u);
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 158, 0)));
    EXPECT_EQ(rc.band_flags, 0u);
    /* A pdev id naming no device reaches no module. */
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(2, 98, 1)));
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(2, 158, 1)));
    // Both fields were 0 before the refused commands, which carried the value 1, so an accepted
    // command would show.
    EXPECT_EQ(rx.rx_filter_flags, 0u);
    EXPECT_EQ(rc.band_flags, 0u);
    EXPECT_TRUE(wal_calls().empty());

    wal_.rx_ctx = nullptr;
    wal_.sched_ctx = nullptr;
    wal_.rc = nullptr;
}

TEST_F(PdevWmi, BeaconHoldoffReachesEveryScanEngineInMicroseconds)
{
    // The scan manager is created from this device and becomes the one that the handler finds. It
    // needs at least one engine, or the loop below would check nothing.
    auto *mgr = static_cast<wlan_scan_mgr *>(wlan_scan_mgr_init(dev_));
    ASSERT_NE(mgr, nullptr);
    ASSERT_EQ(wlan_scan_mgr_get(), mgr);
    ASSERT_GE(mgr->num_engines, 1u);
    const struct {
        uint32_t pdev_id, value, want_us;
    } cases[] = {
        {1, 7, 7000},
        {0, 250, 250000},
        {1, 0, 0},
        {1, 5000000, 0xFFFFFFFFu},
    };
    /* The last value's microseconds do not fit 32 bits: the hold-off saturates. */
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The host sends milliseconds: 7 becomes 7000. 5,000,000 ms would be 5,000,000,000 us,
        // above the 32-bit limit of 4,294,967,295, so the largest value is stored and not the
        // wrapped remainder.
        ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(c.pdev_id, 195, c.value)));
        for (uint32_t i = 0; i < mgr->num_engines; i++)
            EXPECT_EQ(mgr->handles[i]->bcn_holdoff_us, c.want_us) << i;
    }
    EXPECT_TRUE(wal_calls().empty());
}

TEST_F(PdevWmi, TransmitChainMaskMustBeListedForTransmit)
{
    dev_->chainmask_tbl_count = 1;
    dev_->chainmask_tbls[0].count = 2;
    dev_->chainmask_tbls[0].ent[0] = {0x3, (uint16_t)((1u << 30) >> 16), 0}; /* receive only */
    // The entries keep the upper half of a 32-bit capability word. Bit 30 becomes 0x4000 and marks
    // receive, bit 29 becomes 0x2000 and marks transmit, so mask 0x1 with 0x6000 may do both.
    dev_->chainmask_tbls[0].ent[1] = {0x1, (uint16_t)(((1u << 29) | (1u << 30)) >> 16), 0};
    wal_set_hw_chainmask(&wal_, 0x3, 0x3, 0, 0);
    // The number of times the masks were written to the hardware. It tells a refused command from
    // one that writes the old value again.
    const uint32_t progs = wal_hw_chainmask_prog_count(&wal_);

    // Mask 0x3 is in the table, but only for receive, so being listed is not enough for a transmit
    // mask.
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 1, 0x3)));
    const auto bad = logs_since(seq_, "wlan_pdev_set_param: WMI_PDEV_PARAM_TX_CHAIN_MASK 0x%x not valid");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].args, std::vector<uint32_t>{0x3});
    EXPECT_EQ(wal_hw_chainmask_prog_count(&wal_), progs);

    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 1, 0x1)));
    EXPECT_EQ(wal_hw_chainmask_prog_count(&wal_), progs + 1);
    uint32_t tx = 0, rx = 0;
    wal_dev_chainmask_kept(&wal_, &tx, &rx);
    EXPECT_EQ(tx, 0x1u);
    // The command changes the transmit side alone: the receive mask is still the 0x3 set at the
    // start.
    EXPECT_EQ(rx, 0x3u);
}

TEST_F(PdevWmi, MultipleParametersApplyInArrayOrder)
{
    ASSERT_TRUE(
        run(WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID, host::wmi_multi_param_tlvs(0, 1, {{83, 1}, {3, 2}, {83, 3}})));
    // Parameter 83 comes twice and is applied twice. Entries are neither merged nor sorted, so the
    // last value, 3, is the one that stays.
    EXPECT_EQ(wal_calls(), (std::vector<wal_call>{{25, 1}, {7, 2}, {25, 3}}));
    EXPECT_EQ(logs_since(seq_, "param_id 0x%x param_value %d pdev_id %d").size(), 3u);
    /* A pdev id naming no device applies none. */
    mark();
    ASSERT_TRUE(run(WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID, host::wmi_multi_param_tlvs(0, 2, {{83, 1}})));
    EXPECT_TRUE(wal_calls().empty());
    EXPECT_EQ(traces(), 1u);
    /* A vdev target: each entry through the vdev parameter operation. */
    mark();
    // The vdev is created after mark(), so records of its creation would fall into the window. The
    // checks below therefore look for specific formats and not for an empty log.
    bind_wal_vdevs();
    created(2, WLAN_IC_OPMODE_AP);
    ASSERT_TRUE(
        run(WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID, host::wmi_multi_param_tlvs(1, 2, {{0x28, 77}, {0x29, 88}})));
    EXPECT_EQ(logs_since(seq_, "param_id 0x%x param_value %d vdev_id %d").size(), 2u);
    const auto set = logs_since(seq_, "vdev_id: %d vdev_set_param: id: 0x%x param_value: 0x%x");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].args, (std::vector<uint32_t>{2, 0x28, 77}));
    EXPECT_EQ(set[1].args, (std::vector<uint32_t>{2, 0x29, 88}));
    /* A free vdev: nothing. */
    mark();
    ASSERT_TRUE(run(WMI_SET_MULTIPLE_PDEV_VDEV_PARAM_CMDID, host::wmi_multi_param_tlvs(1, 3, {{0x28, 5}})));
    // Vdev 3 was never created, and the refusal comes before the first entry is logged.
    EXPECT_EQ(logs_since(seq_, "param_id 0x%x param_value %d vdev_id %d").size(), 0u);
}

/* ---- multiple vdev restart: refusals --------------------------------------------------------------- */

TEST_F(PdevWmi, RefusedRestartIsAnsweredWithTheFailureBitmapAndTouchesNoVdev)
{
    // Both vdevs are up and active, so a restart that had begun would change their state. The
    // state is kept below and compared after each refusal.
    created(0, WLAN_IC_OPMODE_AP)->vdev_state |= WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
    created(1, WLAN_IC_OPMODE_AP)->vdev_state |= WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
    const uint16_t st0 = vdev(0)->vdev_state, st1 = vdev(1)->vdev_state;
    // A request that is valid as it stands. Each case changes what its name says, so the expected
    // status belongs to that single change.
    auto base = [] {
        host::wmi_mvr_params p;
        p.vdev_ids = {0, 1};
        p.requestor = 0x77;
        return p;
    };
    // Status 3 answers ids that name nothing: a vdev out of range, a free vdev or a wrong pdev id.
    // Status 14 answers a command that does not add up, such as wrong counts, missing arrays, a
    // bad phy mode, no frequency or a repeated id.
    const struct {
        const char *what;
        host::wmi_mvr_params p;
        int32_t status;
        std::vector<uint32_t> bitmap;
    } cases[] = {
        {"ids 0 and 33",
         [&] {
             auto p = base();
             p.vdev_ids = {0, 33};
             return p;
         }(),
         3,
         {1u, 2u}},
        {"pdev id 2",
         [&] {
             auto p = base();
             p.pdev_id = 2;
             return p;
         }(),
         3,
         {3u, 0u}},
        {"count above the ids",
         [&] {
             auto p = base();
             p.count = 3;
             return p;
         }(),
         14,
         {3u, 0u}},
        {"count above the vdevs",
         [&] {
             auto p = base();
             p.count = 33;
             return p;
         }(),
         14,
         {3u, 0u}},
        {"phy modes missing",
         [&] {
             auto p = base();
             p.flags = 2;
             p.phymodes = {5};
             return p;
         }(),
         14,
         {3u, 0u}},
        {"phy mode 40",
         [&] {
             auto p = base();
             p.flags = 2;
             p.phymodes = {5, 40};
             return p;
         }(),
         14,
         {3u, 0u}},
        {"one stream array short",
         [&] {
             auto p = base();
             p.tx_streams = {1};
             return p;
         }(),
         14,
         {3u, 0u}},
        {"no frequency",
         [&] {
             auto p = base();
             p.mhz = 0;
             return p;
         }(),
         14,
         {3u, 0u}},
        {"free vdev",
         [&] {
             auto p = base();
             p.vdev_ids = {0, 2};
             return p;
         }(),
         3,
         {5u, 0u}},
        {"an id twice",
         [&] {
             auto p = base();
             p.vdev_ids = {1, 1};
             return p;
         }(),
         14,
         {2u, 0u}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mark();
        ASSERT_TRUE(run(0x4028, host::wmi_mvr_tlvs(c.p)));
        // One answer per refused command, even when several vdevs were named.
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), 0x4023u);
        const bytes pl = g_sent[0].payload();
        EXPECT_EQ(wmi_tlv_check_event(pl.data(), (uint32_t)pl.size(), 0x4023), 0);
        host::wmi_mvr_resp r;
        std::string why;
        ASSERT_TRUE(host::wmi_mvr_resp_decode(pl.data(), pl.size(), r, &why)) << why;
        /* A device's MAC id (not one-based here), or the host's id when it
         * names no device. */
        EXPECT_EQ(r.pdev_id, c.p.pdev_id == 1 ? 0u : c.p.pdev_id);
        EXPECT_EQ(r.requestor, 0x77u);
        EXPECT_EQ(r.status, c.status);
        // One bit for each vdev id in the request, 32 ids to a word: ids 0 and 33 give bit 0 of
        // word 0 and bit 1 of word 1, that is {1, 2}. Ids 0 and 2 give 5, and id 1 named twice
        // gives 2.
        EXPECT_EQ(r.bitmap, c.bitmap);
        EXPECT_EQ(vdev(0)->vdev_state, st0);
        EXPECT_EQ(vdev(1)->vdev_state, st1);
        EXPECT_EQ(vdev(0)->pause_bitmap, 0u);
    }
    /* Golden bytes of one refusal. */
    mark();
    auto p = base();
    p.vdev_ids = {0, 33};
    ASSERT_TRUE(run(0x4028, host::wmi_mvr_tlvs(p)));
    ASSERT_EQ(g_sent.size(), 1u);
    // The fixed part has 12 bytes: MAC id 0, requestor 0x77 and status 3. The array header
    // 0x00100008 announces 8 bytes, the two bitmap words 1 and 2.
    EXPECT_EQ(g_sent[0].payload(), le_words({0x0365000C, 0, 0x77, 3, 0x00100008, 1, 2}));
}

}  // namespace

/* ---- packet routing ------------------------------------------------------------------------ */

namespace {

/* The routing command from the host, with the WAL device as the soc's
 * only pdev and its classifier rules cleared. */
class PktRouting : public PdevWmi {
protected:
    void SetUp() override
    {
        PdevWmi::SetUp();
        wal_soc *soc = wal_soc_get();
        // The soc object is shared beyond this test, so its device list is saved before wal_ is
        // entered as the only device.
        saved_num_ = soc->num_pdevs;
        saved_pdev_ = soc->pdevs[0];
        soc->num_pdevs = 1;
        soc->pdevs[0] = &wal_;
        // Starting from a null context, the check after the initialisation proves that the rules'
        // storage was really set up.
        wal_.cce_ctx = nullptr;
        wal_cce_init(&wal_);
        ASSERT_NE(wal_.cce_ctx, nullptr);
    }
    void TearDown() override
    {
        wal_soc *soc = wal_soc_get();
        // The soc must stop pointing to wal_ before the fixture is destroyed, or its list would
        // keep a dangling pointer.
        soc->num_pdevs = saved_num_;
        soc->pdevs[0] = saved_pdev_;
        PdevWmi::TearDown();
    }
    bool route(const host::wmi_pkt_routing &r)
    {
        return run(host::WMI_HOST_CMD_PDEV_UPDATE_PKT_ROUTING, host::wmi_pdev_pkt_routing_tlvs(r));
    }
    std::vector<uint32_t> installed() const
    {
        // Walks through the rule slots in rising order, so the result can be compared with a
        // sorted list. The cast is needed because the accessor takes a non-const device; the slots
        // are only read here.
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < WAL_CCE_ROUTE_RULES; id++)
            if (wal_cce_rule_get(const_cast<wal_pdev *>(&wal_), id)->valid)
                ids.push_back(id);
        return ids;
    }
    uint32_t saved_num_ = 0;
    wal_pdev *saved_pdev_ = nullptr;
};

TEST_F(PktRouting, NeighbourDiscoveryRulesInstallAndDelete)
{
    // The fields are the pdev id, the operation, a bitmap of packet types, the ring, a small value
    // for the rule's meta field and the 16-bit value for the action. Type 1 covers two rules, 1
    // and 2.
    ASSERT_TRUE(route({1, 0, 1u << 1, 3, 2, 0xABCD}));
    EXPECT_EQ(installed(), (std::vector<uint32_t>{1, 2}));
    const wal_cce_route_slot *r1 = wal_cce_rule_get(&wal_, 1), *r2 = wal_cce_rule_get(&wal_, 2);
    // The ring is packed as ring * 8 + 6, so ring 3 gives 0x1E. With 0x400 and the value in the
    // upper half the action is 0xABCD041E.
    EXPECT_EQ(r1->action, (3u * 8 + 6) | 0x400u | 0xABCDu << 16);
    EXPECT_EQ(r1->meta, 2u);
    ASSERT_EQ(r1->n_match, 3u);
    /* Descriptor flags (IPv6 mask in the second byte), next header 58,
     * ICMPv6 type 0x85 under 0xFD (router and neighbour solicitation). */
    EXPECT_EQ(r1->match[0].hdr_kind, 11u);
    EXPECT_EQ(r1->match[0].mask[1], 0x20u);
    EXPECT_EQ(r1->match[1].hdr_kind, 5u);
    EXPECT_EQ(r1->match[1].offset, 6u);
    EXPECT_EQ(r1->match[1].value[0], 58u);
    EXPECT_EQ(r1->match[2].hdr_kind, 8u);
    EXPECT_EQ(r1->match[2].value[0], 0x85u);
    // The mask 0xFD ignores bit 1, so one rule matches both 0x85 and 0x87. Rule 2 uses the full
    // mask and matches 0x88 alone.
    EXPECT_EQ(r1->match[2].mask[0], 0xFDu);
    EXPECT_EQ(r2->match[2].value[0], 0x88u);
    EXPECT_EQ(r2->match[2].mask[0], 0xFFu);

    /* Any operation but 1 installs; 1 deletes rules 1 and 2 only. */
    ASSERT_TRUE(route({1, 7, 1u << 0 | 1u << 18, 31, 0, 5}));
    // Types 0 and 18 add rule 0 and rules 21 and 22, while the rules from the first command stay.
    // A rule's number is therefore not its type's bit number.
    EXPECT_EQ(installed(), (std::vector<uint32_t>{0, 1, 2, 21, 22}));
    EXPECT_EQ(wal_cce_rule_get(&wal_, 21)->action, (31u * 8 + 6) | 0x400u | 5u << 16);
    // The ring and the value are 0 here and do not match what the rules were installed with: a
    // delete goes by the type bitmap alone.
    ASSERT_TRUE(route({1, 1, 1u << 1, 0, 0, 0}));
    EXPECT_EQ(installed(), (std::vector<uint32_t>{0, 21, 22}));
}

TEST_F(PktRouting, EveryTypeHasItsRules)
{
    // Sets all 32 bits although the types end at bit 19. The result has to be the complete set of
    // rules and nothing beyond it.
    ASSERT_TRUE(route({1, 0, 0xFFFFFFFFu, 4, 1, 0x1234}));
    std::vector<uint32_t> all;
    for (uint32_t id = 0; id < WAL_CCE_ROUTE_RULES; id++)
        all.push_back(id);
    EXPECT_EQ(installed(), all) << "bits 20-31 add nothing";
    /* DHCP: link-layer type 0x0800, IPv4 descriptor flag, UDP port 67. */
    const wal_cce_route_slot *dhcp = wal_cce_rule_get(&wal_, 7);
    ASSERT_EQ(dhcp->n_match, 3u);
    EXPECT_EQ(dhcp->match[0].value[0], 0x08u);
    EXPECT_EQ(dhcp->match[1].mask[1], 0x10u);
    EXPECT_EQ(dhcp->match[2].hdr_kind, 6u);
    EXPECT_EQ(dhcp->match[2].offset, 2u);
    // The port is compared in network byte order: offset 2 in the UDP header is the destination
    // port, and 67 stands in the second byte of the value.
    EXPECT_EQ(dhcp->match[2].value[1], 67u);
    /* The VLAN type matches the outer link-layer type alone. */
    EXPECT_EQ(wal_cce_rule_get(&wal_, 23)->n_match, 1u);
    EXPECT_EQ(wal_cce_rule_get(&wal_, 23)->match[0].hdr_kind, 13u);
    // Bits 0 to 19 are enough to remove every rule, which confirms that these twenty types cover
    // the whole table.
    ASSERT_TRUE(route({1, 1, 0xFFFFFu, 0, 0, 0}));
    EXPECT_TRUE(installed().empty());
}

TEST_F(PktRouting, BadPdevAndShortCommands)
{
    /* Pdev id 0 (the soc) and ids naming no device are refused, with no
     * rule touched. */
    for (uint32_t id : {0u, 2u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        mark();
        // Apart from the id the command is valid and asks for every type, so a rule that slipped
        // through would be seen.
        ASSERT_TRUE(route({id, 0, 0xFFFFFu, 1, 0, 0}));
        EXPECT_TRUE(installed().empty());
        EXPECT_EQ(logged("WMI_PDEV_UPDATE_PKT_ROUTING_CMDID SOC level command not valid\n"), id == 0 ? 1u : 0u);
        // The two refusals leave different marks: id 0 gives the SOC level record and no trace,
        // any other wrong id gives one trace and no such record.
        EXPECT_EQ(traces(), id == 0 ? 0u : 1u);
    }
    /* A short fixed part reads as zeros: operation 0 with an empty bitmap. */
    ASSERT_TRUE(words(0x4029, {1, 0}));
    EXPECT_TRUE(installed().empty());
    /* The ring and the value are cut to their widths. */
    ASSERT_TRUE(route({1, 0, 1u << 16, 0xFFFFFFE2u, 0xFF, 0xFFFF0001u}));
    // The ring keeps 5 bits, so 0xFFFFFFE2 becomes 2, and the value keeps 16 bits, so 0xFFFF0001
    // becomes 1. The action is then 0x00010416. The meta value 0xFF is cut to 2 bits, which gives
    // 3.
    EXPECT_EQ(wal_cce_rule_get(&wal_, 19)->action, (2u * 8 + 6) | 0x400u | 1u << 16);
    EXPECT_EQ(wal_cce_rule_get(&wal_, 19)->meta, 3u);
}

}  // namespace

namespace {

/* The transmit-control test parameter: the access category in the top
 * byte, the limit below; the category's queue takes it in the MAC. */
TEST_F(PdevWmi, TransmitControlTestParameterReachesTheCategorysQueueLimits)
{
    whal_dev whal{};
    whal.mac_id = 0;
    whal.regs = WHAL_PMAC0_REGS;
    auto *t = new wal_tx_pdev_ctx();
    t->pdev = &wal_;
    // Every position is first marked as having no queue, so the one category set below is the only
    // one that can be found.
    memset(t->hwq.hwq, WAL_TX_HWQ_NONE, sizeof(t->hwq.hwq));
    t->hwq.hwq[3] = 5; /* VO's position */
    // The mapping has to agree in both directions: position 3 leads to hardware queue 5, and queue
    // 5 names position 3.
    t->hwqs[5].txqid = 3;
    // Comes after the queue mapping has been filled in and before the command, so the limits start
    // from a defined state.
    wal_tx_ctrl_qlim_init(t);
    wal_.whal = &whal;
    wal_.tx_ctx = t;
    // One 32-bit register per hardware queue: queue 5 lies 20 bytes after the first. The index is
    // the hardware queue, not the access category 3 that the command names.
    const uint32_t reg = WHAL_PMAC0_REGS + WHAL_XMIT_QLIMIT_REG + 4 * 5;
    // The shift binds more tightly than the OR, so the value is 0x030007D0: category 3 in the top
    // byte and the limit 2000 below it.
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 80, 3u << 24 | 2000)));
    EXPECT_EQ(hw_model::peek(reg) & 0xFFFFu, 2000u);
    /* A category above 3 changes nothing. */
    ASSERT_TRUE(run(0x4003, host::wmi_pdev_set_param_tlvs(1, 80, 4u << 24 | 1000)));
    // The refused command carried 1000, so the register still holding 2000 shows that the limit
    // was not applied to this queue.
    EXPECT_EQ(hw_model::peek(reg) & 0xFFFFu, 2000u);
    // The pointers are cleared before the context is deleted and the local whal goes out of scope,
    // since wal_ lives on until TearDown.
    wal_.tx_ctx = nullptr;
    wal_.whal = nullptr;
    delete t;
}

}  // namespace
