// The Bluetooth controller on the host link: a host peer switches it on
// and gives it a link over CH_BT; the coex engine's handshake and answers
// reach the host as BT_SENT frames, which the host's decoder prints; the
// link the host scripted becomes the engine's BT state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "host/bt_gpm.h"
#include "hostlink/hostlink.h"
#include "kora/kora_sim.h"
#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wal_coex_sched_ops.h"

namespace {

using namespace wal_coex_test;

class CoexBtLink : public CoexEngineFixture {
protected:
    void SetUp() override
    {
        CoexEngineFixture::SetUp();
        was_virtual_ = kora_sim::virtual_clock();
        name_ = "coex-bt-link-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        hw_coex::link_attach();
        ASSERT_TRUE(peer_.connect(name_, 10000));
    }
    void TearDown() override
    {
        peer_.disconnect();
        hw_coex::link_detach();
        hostlink::image_stop();
        kora_sim::set_virtual_clock(was_virtual_);
        CoexEngineFixture::TearDown();
    }
    /* Returns once the link thread has served every frame sent before. */
    void sync()
    {
        uint8_t step[8] = {};
        ASSERT_TRUE(peer_.send(hostlink::CH_CLOCK, step, sizeof step));
        for (;;) {
            uint8_t ch = 0;
            std::vector<uint8_t> p;
            ASSERT_TRUE(peer_.recv(ch, p, 10000));
            if (ch == hostlink::CH_CLOCK)
                return;
            lines_from(ch, p);
        }
    }
    void lines_from(uint8_t ch, const std::vector<uint8_t> &p)
    {
        host::bt_gpm_decoded d;
        if (ch == hostlink::CH_BT && host::bt_sent_decode(p.data(), p.size(), d))
            lines.push_back(host::bt_gpm_line(d));
    }
    void send(const std::vector<uint8_t> &frame)
    {
        ASSERT_TRUE(peer_.send(hostlink::CH_BT, frame.data(), frame.size()));
    }

    std::string name_;
    bool was_virtual_ = false;
    hostlink::peer peer_;
    std::vector<std::string> lines;
};

TEST_F(CoexBtLink, TheHostSwitchesTheControllerOnAndReadsWhatTheFirmwareSends)
{
    hw_coex::bt_awake(false);
    const uint8_t caps[9] = {0x21};
    send(host::bt_on_frame(9, 1, true, caps));
    sync();
    coex_on();

    /* The MAC coex layer's calls once MCI initialisation completes. */
    whal_mci_state *s = whal_mci_state_get();
    const uint32_t query[2] = {1, 7};
    s->cbs.sys_msg_send(3, 0, nullptr, nullptr);
    s->cbs.sys_msg_send(0, 0, nullptr, nullptr);
    s->cbs.sys_msg_send(1, 2, query, nullptr);
    sync();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "<- bt gpm 0x0c/0x03 halt bt gpm: state=0");
    EXPECT_EQ(lines[1], "<- bt gpm 0x0c/0x00 version query: major=0 minor=0 cap_cfg=0x81");
    EXPECT_EQ(lines[2], "<- bt gpm 0x0c/0x02 status query: query_type=1");

    /* What the controller answered; then the link the host gives it. */
    lines.clear();
    pump();
    send(host::bt_link_frame(1, 2, 2, 0, 40));
    sync();
    pump();
    sync();
    EXPECT_EQ(bt->count[2], 1u);
    EXPECT_EQ(bt->r2l[1] < WAL_COEX_BT_LINKS, true);
    EXPECT_TRUE(wal_mci_cap_is_common(5));
    bool caps_line = false, resp_line = false;
    for (const std::string &l : lines) {
        caps_line |= l == "<- bt gpm 0x0c/0x3c wlan capabilities: ctr=0x0 w1=0x3f w2=0x0 b3=0x0";
        resp_line |= l == "<- bt gpm 0x0c/0x01 version response: major=9 minor=1 cap_cfg=0x81";
    }
    EXPECT_TRUE(caps_line);
    EXPECT_TRUE(resp_line);

    /* Off: Bluetooth sleeps and the firmware's sends are refused. */
    send(host::bt_off_frame());
    sync();
    lines.clear();
    EXPECT_EQ(wal_mci_send_version_query(), 0u);
    sync();
    EXPECT_TRUE(lines.empty());
}

TEST_F(CoexBtLink, ShortOrUnknownFramesChangeNothing)
{
    hw_coex::bt_awake(false);
    send({hostlink::BT_ON, 9, 1});
    send({hostlink::BT_LINK, 1, 2});
    send({hostlink::BT_GPM, 0x0C, 0x05});
    send({0x7F, 1, 2, 3});
    sync();
    pump();
    EXPECT_EQ(whal_coex_sync_bt_state(), 0u) << "the short BT_ON did not wake Bluetooth";
    EXPECT_EQ(bt->r2l[1], 0xFFu);
}

TEST_F(CoexBtLink, ScheduledActivityReachesTheEngineAndItsEntriesTheTimeToBt)
{
    kora_sim::set_virtual_clock(true);
    send(host::bt_on_frame(9, 1, false, nullptr));
    sync();
    coex_on();
    hw_coex::tsf_set(7000000);
    send(host::bt_sched_frame(6, 120, 5000, 1250, 10000));
    sync();
    pump();
    /* The scheduled-activity message: entry 3 of ids 6 and 15. */
    EXPECT_EQ(bt->sched[3].valid, 1u);
    EXPECT_EQ(bt->sched[3].start, 5000u);
    EXPECT_EQ(bt->sched[3].length, 1250u);
    EXPECT_EQ(bt->sched[3].link, 6u);
    /* The scheduling entries of the next 40 ms: 5, 15, 25 and 35 ms on. */
    cfg->bmh_mask[WHAL_COEX_BMH_SEC] |= 0x20u;
    hwio_write(WHAL_BMH_SEC_EN, hwio_read(WHAL_BMH_SEC_EN) | 0x20u);
    whal_coex_bmh_isr();
    EXPECT_EQ(st->sched_valid, 4u);
    uint32_t prio = 0;
    const uint32_t t2bt = COEX_GET_T2BT(7000000, 0, &prio);
    EXPECT_GE(t2bt, 4990u);
    EXPECT_LE(t2bt, 5000u);
    EXPECT_EQ(prio, 120u);
    /* Each period of 1250 us apart by 8750 us is a busy period of its own. */
    EXPECT_EQ(wal_coex_bt_busy_remaining(7000000 + t2bt, 0, 625), 1250u);
    /* A frame of the wrong length changes nothing. */
    send({hostlink::BT_SCHED, 6, 120, 0, 0});
    sync();
}

}  // namespace

namespace {

using namespace wal_coex_test;

class CoexBtScript : public CoexBtLink {};

/* Bluetooth's restart over the host link: the controller forgets its link,
 * so the engine's lists empty, the firmware asks the version again and a
 * status query afterwards finds no link to report. */
TEST_F(CoexBtScript, ARestartForgetsTheControllersLinksAndTheEngineAsksTheVersionAgain)
{
    const uint8_t caps[9] = {0x21};
    send(host::bt_on_frame(9, 1, true, caps));
    sync();
    coex_on();
    send(host::bt_link_frame(1, 2, 2, 0, 40));
    sync();
    pump();
    ASSERT_EQ(bt->count[2], 1u);
    sync();
    lines.clear();
    mark();
    send(host::bt_reset_frame());
    sync();
    pump();
    sync();
    EXPECT_EQ(bt->count[2], 0u);
    EXPECT_EQ(bt->r2l[1], 0xFFu);
    bool query = false;
    for (const std::string &l : lines)
        query |= l.rfind("<- bt gpm 0x0c/0x00 version query", 0) == 0;
    EXPECT_TRUE(query);
    /* BT's status answer no longer carries the forgotten link. */
    mark();
    EXPECT_EQ(wal_mci_send_status_query(1, 2), 1u) << "sent";
    sync();
    pump();
    EXPECT_EQ(bt->count[2], 0u);
    EXPECT_TRUE(logs("WAL_COEX_BTPROF_ADD").empty());
}

/* Each scripted message from the host reaches the engine's state. */
TEST_F(CoexBtScript, TheHostsLeActivityOverflowAndRawMessagesReachTheEngine)
{
    const uint8_t caps[9] = {0x21};
    send(host::bt_on_frame(9, 1, true, caps));
    sync();
    coex_on();
    wal_mci_version_caps_get()->peer_caps[0] = 0x3F;

    const auto le = host::bt_le_msg(22, 6, 0, 4, 0, 100, 0);
    send(host::bt_gpm_frame(le.data()));
    sync();
    pump();
    ASSERT_LT(bt->r2l[6], WAL_COEX_BT_LINKS);
    EXPECT_EQ(bt->count[WAL_COEX_PROF_LE], 1u);
    EXPECT_EQ(wal_coex_bt_le_of(6)->long_interval, 125u) << "h2 * 5 / 4";

    const auto rssi = host::bt_msg(0x0C, 0x12, {(uint8_t)-121});
    send(host::bt_gpm_frame(rssi.data()));
    sync();
    pump();
    EXPECT_EQ(wal_coex_intvl_get()->rssi_min, -121);
    EXPECT_EQ(wal_coex_err_take(WAL_COEX_ACC_BT, 0), 0x20u);

    mark();
    const auto of = host::bt_overflow_msg();
    send(host::bt_gpm_frame(of.data()));
    sync();
    pump();
    const auto l = logs("WAL_COEX_BTQ: Overflow(%u)");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 1u);
    EXPECT_EQ(bt->r2l[6], 0xFFu) << "the overflow reset the BT state";
}

}  // namespace
