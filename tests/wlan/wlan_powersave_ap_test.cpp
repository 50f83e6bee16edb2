/*
 * Access-point power save over an access-point vdev on MAC 0: the host's
 * peer parameter (built by the host peer, parsed by the image's WMI
 * parser) reaching the WAL as message 5 on the MAC's thread, CAB delivery
 * after DTIM beacons with its guard timer on the test's virtual clock, the
 * traffic-indication bitmap and its offset, message 6, the null-frame
 * callback and the context's life.  The test thread is "WLAN RT0" (and
 * plays "WLAN BE"); the MAC's thread is a block whose queue the test drains.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/wmi_host_powersave.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_ap_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/powersave/wlan_powersave_ap_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using namespace wlan_test;

/* ---- the WAL's multicast queues as CAB sees them ---- */
uint32_t g_q[2]; /* frames on queues 16 and 17 */
struct delivery {
    uint32_t tid, n, flags;
    bool operator==(const delivery &o) const { return tid == o.tid && n == o.n && flags == o.flags; }
};
std::vector<delivery> g_deliv;
uint32_t fake_queued(const wal_vdev *, uint32_t tid) { return tid == 16 ? g_q[0] : tid == 17 ? g_q[1] : 0; }
void fake_deliver(wal_vdev *, uint32_t tid, uint32_t n, uint32_t flags) { g_deliv.push_back({tid, n, flags}); }

/* The commands message 5 brought the WAL's MAC thread, per handle and
 * command: how many, and the last one's parameter and value.  The test's
 * handler of the message notes each and hands it to the WAL's. */
struct cmd_seen {
    const void *handle;
    uint32_t command;
    uint32_t count;
    uint32_t param;
    uint32_t value;
};
std::deque<cmd_seen> g_cmds;
void noted_cmd(void *arg, void *payload, uint16_t length)
{
    if (payload != nullptr && length >= offsetof(wal_ps_ap_cmd, param)) {
        wal_ps_ap_cmd c{};
        memcpy(&c, payload, length < sizeof c ? length : sizeof c);
        bool found = false;
        for (cmd_seen &n : g_cmds)
            if (n.handle == c.handle && n.command == c.command) {
                n.count++, n.param = c.param, n.value = c.value;
                found = true;
            }
        if (!found)
            g_cmds.push_back({c.handle, c.command, 1, c.param, c.value});
    }
    wal_ps_ap_sa_msg_handler(arg, payload, length);
}
const wlan_ps_ap_ops k_ops = {fake_queued, fake_deliver, nullptr};

const uint8_t kSta[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kOther[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
constexpr uint32_t kFifoSlots = 129;

class ApPs : public WlanDevTest<4> {
protected:
    wal_pdev wp_{};
    virtual_rt0::Thread rt_;
    cmnos_thread_blk mac_{};
    uint64_t fifo_[kFifoSlots] = {};
    uint8_t stack_[16] = {};
    cmnos_comm_fn saved_[2] = {};
    wal_peer mcast_{};
    wlan_vdev *v_ = nullptr;
    wlan_ps_ap_ctx *c_ = nullptr;
    wlan_peer *sta_ = nullptr;

    void prepare() override { peer_stand_in::install(); }
    void restore() override { peer_stand_in::remove(); }
    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 1000000;
        saved_[0] = cmnos_comm_fn_tbl[WAL_PS_AP_MSG_ID];
        saved_[1] = cmnos_comm_fn_tbl[WLAN_PS_AP_MSG_ID];
        wlan_ps_ap_reset();
        wal_ps_ap_reset();
        wlan_ps_ap_ops_set(&k_ops);
        g_q[0] = g_q[1] = 0;
        g_deliv.clear();
        /* The MAC's thread: a block whose queue the test drains. */
        mac_.thread_id = 3;
        mac_.name = "WLAN MAC";
        kora_signal64_init(&mac_.sig_obj);
        mac_.sig = &mac_.sig_obj;
        mac_.max_msgs_per_drain = 16;
        mac_.main_fifo.buf = fifo_;
        mac_.main_fifo.size = kFifoSlots;
        mac_.main_fifo.low_water = kFifoSlots;
        kora_mutex_init(&mac_.main_fifo.mutex);
        kora_mutex_init(&mac_.main_fifo.reader_lock);
        stack_[0] = CMNOS_THREAD_STACK_MAGIC_PATTERN;
        mac_.stack = stack_;
        wp_.owner = &mac_;
        wal_ps_pdev_attach(&wp_);
        g_cmds.clear();
        cmnos_thread_msg_data_handler_set(WAL_PS_AP_MSG_ID, noted_cmd, nullptr);
        wlan_ps_ap_module_start();
        v_ = access_point(0);
        c_ = wlan_ps_ap_vdev_attach(v_);
        ASSERT_NE(c_, nullptr);
        uint32_t st = 0;
        sta_ = wlan_peer_alloc(v_, kSta, 0, &st);
        ASSERT_NE(sta_, nullptr);
        ASSERT_NE(sta_->wal_peer_ptr, nullptr);
    }
    void TearDown() override
    {
        wlan_ps_ap_vdev_detach(v_);
        wlan_ps_ap_ops_set(nullptr);
        wlan_ps_ap_reset();
        wal_ps_ap_reset();
        cmnos_comm_fn_tbl[WAL_PS_AP_MSG_ID] = saved_[0];
        cmnos_comm_fn_tbl[WLAN_PS_AP_MSG_ID] = saved_[1];
        wal_ps_ap_null_cb_set(nullptr);
        rt_.leave();
        WlanDevTest<4>::TearDown();
    }
    wlan_vdev *access_point(uint32_t id)
    {
        wlan_vdev *v = created(id, WLAN_IC_OPMODE_AP);
        v->mac_id = 0;
        v->dev = dev_;
        v->vdev_state |= WLAN_VDEV_STATE_UP;
        wal_vdevs_[id].vdev_id = id;
        wal_vdevs_[id].pdev = &wp_;
        wal_vdevs_[id].vdev_type = WAL_VDEV_TYPE_AP;
        wal_vdevs_[id].bss_peer = &mcast_;
        v->wal_vdev_ptr = &wal_vdevs_[id];
        return v;
    }
    /* Runs the MAC thread's queue. */
    void mac_run()
    {
        while (cmnos_thread_msg_drain(&mac_) != 0) {
        }
    }
    /* A host command built by the host peer, parsed by the image's parser
     * and handed to the handler; false when the parser refuses it. */
    static bool host_cmd(std::vector<uint8_t> msg)
    {
        const uint32_t len = (uint32_t)msg.size();
        msg.resize(msg.size() + 512, 0);
        wmi_parsed_ent *ents = nullptr;
        if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), WMI_AP_PS_PEER_PARAM_CMDID, &ents) != 0 ||
            ents == nullptr)
            return false;
        wlan_ps_ap_peer_param_cmd(nullptr, WMI_AP_PS_PEER_PARAM_CMDID, ents, len);
        return true;
    }
    void beacon(uint32_t word)
    {
        wal_vdev_event e{};
        e.event = WLAN_PS_AP_WAL_EVT_BCN;
        memcpy(e.data, &word, 4);
        wlan_ps_ap_wal_vdev_event_handler(v_->wal_vdev_ptr, &e, c_);
    }
    static const cmd_seen *rec(const void *h, uint32_t cmd)
    {
        for (const cmd_seen &n : g_cmds)
            if (h != nullptr && n.handle == h && n.command == cmd)
                return &n;
        return nullptr;
    }
    static std::vector<std::vector<uint32_t>> args_of(uint32_t mark, const char *fmt)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const log_rec &r : logs_since(mark, fmt))
            if (r.fmt == fmt)
                out.push_back(r.args);
        return out;
    }
};

constexpr uint32_t kDtimMcast = WLAN_PS_AP_BCN_DTIM | WLAN_PS_AP_BCN_TIM_MCAST;

TEST_F(ApPs, HostParameterReachesTheMacThreadAsMessageFive)
{
    wal_peer *wp = sta_->wal_peer_ptr;
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(0, kSta, 2, 5)));
    /* Nothing happens on this thread: the WAL sees it when its thread runs. */
    EXPECT_EQ(rec(wp, WAL_PS_AP_CMD_PEER_PARAM), nullptr);
    mac_run();
    const cmd_seen *r = rec(wp, WAL_PS_AP_CMD_PEER_PARAM);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 1u);
    EXPECT_EQ(r->param, 2u);
    EXPECT_EQ(r->value, 5u);
}

TEST_F(ApPs, HostParameterOfUnknownPeersOrVdevsChangesNothing)
{
    const uint32_t free0 = cmnos_thread_msg_free_slots(&mac_);
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(0, kOther, 2, 5)));
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(kVdevs, kSta, 2, 5)));
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(0xFFFFFFFFu, kSta, 2, 5)));
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(1, kSta, 2, 5))); /* a free vdev */
    EXPECT_EQ(cmnos_thread_msg_free_slots(&mac_), free0);
    mac_run();
    EXPECT_EQ(rec(sta_->wal_peer_ptr, WAL_PS_AP_CMD_PEER_PARAM), nullptr);
}

TEST_F(ApPs, HostParameterIdsThreeAndFourAreDropped)
{
    const uint32_t mark = wlan_log_mem_written();
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(0, kSta, 3, 1)));
    ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(0, kSta, 4, 1)));
    mac_run();
    EXPECT_EQ(rec(sta_->wal_peer_ptr, WAL_PS_AP_CMD_PEER_PARAM), nullptr);
    EXPECT_EQ(args_of(mark, "wlan_ps_ap_send_message: dropped command id: %d"),
              (std::vector<std::vector<uint32_t>>{{3}, {4}}));
}

/* Parameters 0 and 1 with value 0 are logged and, like every other pair,
 * reach the WAL only through its own thread. */
TEST_F(ApPs, HostParametersZeroAndOneWithValueZeroGoThroughMessageFive)
{
    wal_peer *wp = sta_->wal_peer_ptr;
    for (uint32_t param : {0u, 1u}) {
        const uint32_t mark = wlan_log_mem_written();
        ASSERT_TRUE(host_cmd(host::wmi_ap_ps_peer_param_tlvs(0, kSta, param, 0)));
        EXPECT_EQ(args_of(mark, "wlan_ps_ap_send_message dropped for peer %u param id: %d"),
                  (std::vector<std::vector<uint32_t>>{{(uint32_t)wp->sw_peer_id, param}}));
        const cmd_seen *before = rec(wp, WAL_PS_AP_CMD_PEER_PARAM);
        const uint32_t n = before != nullptr ? before->count : 0u;
        mac_run();
        const cmd_seen *r = rec(wp, WAL_PS_AP_CMD_PEER_PARAM);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->count, n + 1);
        EXPECT_EQ(r->param, param);
        EXPECT_EQ(r->value, 0u);
    }
}

TEST_F(ApPs, MessageWithoutRoomIsLoggedAndLost)
{
    /* Fill the MAC's queue. */
    uint32_t posted = 0;
    while (wlan_ps_ap_send_message(v_, WAL_PS_AP_CMD_PEER_PARAM, sta_->wal_peer_ptr, 2, 1) == 0 && posted < 1000)
        posted++;
    ASSERT_LT(posted, 1000u);
    const uint32_t mark = wlan_log_mem_written();
    EXPECT_EQ(wlan_ps_ap_send_message(v_, WAL_PS_AP_CMD_PEER_PARAM, sta_->wal_peer_ptr, 2, 7), 3u);
    EXPECT_EQ(args_of(mark, "wlan_ps_ap_send_message: null cmd_data").size(), 1u);
    mac_run();
    const cmd_seen *r = rec(sta_->wal_peer_ptr, WAL_PS_AP_CMD_PEER_PARAM);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, posted);
    EXPECT_EQ(r->value, 1u);
    EXPECT_EQ(wlan_ps_ap_send_message(nullptr, WAL_PS_AP_CMD_PEER_PARAM, sta_->wal_peer_ptr, 2, 7), 2u);
}

/* ---- CAB ---- */

struct cab_case {
    const char *name;
    uint32_t q16, q17;
    uint32_t word;
    bool starts;
    std::vector<delivery> deliveries;
};

TEST_F(ApPs, CabStartsOnlyOnDtimBeaconsWithGroupFrames)
{
    const std::vector<cab_case> cases = {
        {"both queues", 3, 2, kDtimMcast, true, {{17, 2, 11}}},
        {"queue 16 only", 4, 0, kDtimMcast, true, {{16, 4, 9}}},
        {"queue 17 only", 0, 1, kDtimMcast, true, {{17, 1, 9}}},
        {"empty queues", 0, 0, kDtimMcast, false, {}},
        {"not a DTIM beacon", 3, 2, WLAN_PS_AP_BCN_TIM_MCAST, false, {}},
        {"no multicast bit", 3, 2, WLAN_PS_AP_BCN_DTIM, false, {}},
    };
    for (const cab_case &k : cases) {
        SCOPED_TRACE(k.name);
        g_q[0] = k.q16, g_q[1] = k.q17;
        g_deliv.clear();
        const uint32_t mark = wlan_log_mem_written();
        beacon(k.word);
        mac_run();
        EXPECT_EQ((c_->flags & WLAN_PS_AP_F_CAB) != 0, k.starts);
        EXPECT_EQ(g_deliv, k.deliveries);
        EXPECT_EQ(args_of(mark, "AP_PS_DBGID_START_CAB vdev_id = %d").size(), k.starts ? 1u : 0u);
        if (k.starts) {
            const cmd_seen *r = rec(v_->wal_vdev_ptr, WAL_PS_AP_CMD_CAB_START);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->param, 1u); /* the vdev is up */
            const auto d = args_of(mark,
                                   "AP_PS_DBGID_DELIVER_CAB vdev_id = %d Tid = %d NumMPDU = %d Flags = 0x%x "
                                   "RetryOther = %d");
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0],
                      (std::vector<uint32_t>{0, k.deliveries[0].tid, k.deliveries[0].n, k.deliveries[0].flags, 0}));
            /* The guard timer: 512 us per TU of the 100-TU interval. */
            EXPECT_EQ(rt_.next_expiry(), virtual_rt0::now_us() + 51200u);
        }
        wlan_ps_ap_cab_end(c_, 1);
    }
}

TEST_F(ApPs, CabEndsAndReportsItsStatus)
{
    struct end_case {
        const char *name;
        uint32_t status;
    };
    auto start = [&] {
        g_q[0] = 2, g_q[1] = 1;
        beacon(kDtimMcast);
        ASSERT_TRUE(c_->flags & WLAN_PS_AP_F_CAB);
    };
    auto finished = [&](uint32_t mark, uint32_t status) {
        mac_run();
        EXPECT_FALSE(c_->flags & WLAN_PS_AP_F_CAB);
        EXPECT_EQ(args_of(mark, "AP_PS_DBGID_CAB_FINISH vdev_id = %d"), (std::vector<std::vector<uint32_t>>{{0}}));
        const cmd_seen *r = rec(v_->wal_vdev_ptr, WAL_PS_AP_CMD_CAB_DONE);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->param, status);
        EXPECT_EQ(rt_.next_expiry(), UINT64_MAX);
    };
    {
        SCOPED_TRACE("guard timer");
        start();
        const uint32_t mark = wlan_log_mem_written();
        virtual_rt0::now_us() += 51200;
        rt_.run();
        finished(mark, 1);
    }
    {
        SCOPED_TRACE("queues drained");
        start();
        const uint32_t mark = wlan_log_mem_written();
        wal_peer_event e{};
        e.event = WLAN_PS_AP_PEER_EVT_DRAINED;
        wlan_ps_ap_wal_peer_event_handler(&mcast_, &e);
        finished(mark, 1);
    }
    {
        SCOPED_TRACE("both queues empty at the next delivery");
        start();
        /* A DTIM beacon with nothing queued starts nothing and ends
         * nothing; the next delivery finds both queues empty. */
        g_q[0] = g_q[1] = 0;
        beacon(kDtimMcast);
        EXPECT_TRUE(c_->flags & WLAN_PS_AP_F_CAB);
        const uint32_t mark = wlan_log_mem_written();
        wlan_ps_ap_cab_deliver(c_);
        finished(mark, 1);
    }
    {
        SCOPED_TRACE("a beacon that is not a DTIM beacon");
        start();
        const uint32_t mark = wlan_log_mem_written();
        beacon(0);
        finished(mark, 1);
    }
    for (uint32_t code : {WLAN_VDEV_EVT_DOWN, WLAN_VDEV_EVT_STOP}) {
        SCOPED_TRACE(code);
        start();
        const uint32_t mark = wlan_log_mem_written();
        wlan_vdev_event ev{};
        ev.code = code;
        wlan_ps_ap_vdev_event_handler(v_, &ev, c_);
        finished(mark, 0);
    }
    /* No CAB running: an end does nothing. */
    const uint32_t mark = wlan_log_mem_written();
    wlan_ps_ap_cab_end(c_, 1);
    EXPECT_TRUE(args_of(mark, "AP_PS_DBGID_CAB_FINISH vdev_id = %d").empty());
}

TEST_F(ApPs, CabServesQueueSixteenAfterQueueSeventeensGrantEnds)
{
    g_q[0] = 3, g_q[1] = 2;
    beacon(kDtimMcast);
    ASSERT_TRUE(c_->flags & WLAN_PS_AP_F_CAB);
    /* The multicast peer's event 16 names the queue whose grant ended. */
    auto grant_end = [&](uint32_t tid) {
        wal_peer_event e{};
        e.event = WLAN_PS_AP_PEER_EVT_DRAINED;
        memcpy(e.payload, &tid, 4);
        wlan_ps_ap_wal_peer_event_handler(&mcast_, &e);
    };
    const uint32_t mark = wlan_log_mem_written();
    g_q[1] = 0;
    grant_end(17);
    EXPECT_EQ(g_deliv, (std::vector<delivery>{{17, 2, 11}, {16, 3, 9}}));
    EXPECT_TRUE(c_->flags & WLAN_PS_AP_F_CAB);
    EXPECT_TRUE(args_of(mark, "AP_PS_DBGID_CAB_FINISH vdev_id = %d").empty());
    /* Queue 16's grant ends CAB with status 1. */
    grant_end(16);
    mac_run();
    EXPECT_FALSE(c_->flags & WLAN_PS_AP_F_CAB);
    EXPECT_EQ(args_of(mark, "AP_PS_DBGID_CAB_FINISH vdev_id = %d").size(), 1u);
    const cmd_seen *r = rec(v_->wal_vdev_ptr, WAL_PS_AP_CMD_CAB_DONE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->param, 1u);
    /* Queue 17's grant with queue 16 empty ends it too. */
    g_q[0] = 0, g_q[1] = 1;
    beacon(kDtimMcast);
    ASSERT_TRUE(c_->flags & WLAN_PS_AP_F_CAB);
    g_q[1] = 0;
    grant_end(17);
    EXPECT_FALSE(c_->flags & WLAN_PS_AP_F_CAB);
}

TEST_F(ApPs, TransmittingVdevServesItsNonTransmittingMembers)
{
    v_->vdev_flags |= WLAN_VDEV_FLAG_MBSSID_TX;
    wlan_vdev *m = access_point(2);
    m->vdev_flags |= WLAN_VDEV_FLAG_MBSSID_NON_TX;
    m->vdevid_trans = 0;
    wlan_vdev *down = access_point(3);
    down->vdev_flags |= WLAN_VDEV_FLAG_MBSSID_NON_TX;
    down->vdevid_trans = 0;
    down->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    wlan_ps_ap_ctx *mc = wlan_ps_ap_vdev_attach(m);
    wlan_ps_ap_ctx *dc = wlan_ps_ap_vdev_attach(down);
    ASSERT_NE(mc, nullptr);
    ASSERT_NE(dc, nullptr);
    g_q[0] = 1;
    beacon(kDtimMcast);
    EXPECT_TRUE(c_->flags & WLAN_PS_AP_F_CAB);
    EXPECT_TRUE(mc->flags & WLAN_PS_AP_F_CAB);
    EXPECT_FALSE(dc->flags & WLAN_PS_AP_F_CAB);
    beacon(0);
    EXPECT_FALSE(mc->flags & WLAN_PS_AP_F_CAB);
    wlan_ps_ap_vdev_detach(m);
    wlan_ps_ap_vdev_detach(down);
}

TEST_F(ApPs, VdevEventFiveSendsCommandsThreeAndTwo)
{
    wlan_vdev_event ev{};
    ev.code = 5;
    ev.data = (uintptr_t)sta_;
    ev.words[0] = 7;
    ev.words[1] = 1;
    wlan_ps_ap_vdev_event_handler(v_, &ev, c_);
    mac_run();
    const cmd_seen *r3 = rec(v_->wal_vdev_ptr, WAL_PS_AP_CMD_VDEV_VALUE);
    const cmd_seen *r2 = rec(sta_->wal_peer_ptr, WAL_PS_AP_CMD_PEER_STATE);
    ASSERT_NE(r3, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r3->param, 7u);
    EXPECT_EQ(r2->param, 1u);
}

TEST_F(ApPs, MessageSixByKind)
{
    auto msg6 = [](uint32_t kind, void *h, uint32_t v1, uint32_t v2) {
        wal_ps_ap_cmd m = {kind, 0, h, v1, v2};
        wlan_ps_ap_msg_handler(nullptr, &m, sizeof m);
    };
    const uint32_t mark = wlan_log_mem_written();
    /* Kind 6 as the WAL lays it, {kind, 0, set, bitmap} in its 16 bytes;
     * a shorter one is ignored. */
    const uint8_t held[16] = {6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x05, 0, 0, 0};
    wlan_ps_ap_msg_handler(nullptr, const_cast<uint8_t *>(held), sizeof held);
    wlan_ps_ap_msg_handler(nullptr, const_cast<uint8_t *>(held), sizeof held - 1);
    EXPECT_EQ(args_of(mark, "AP_PS_DBGID_HOST_TX_PAUSE vdev_map = %0x, pause: %d"),
              (std::vector<std::vector<uint32_t>>{{0x5, 1}}));
    /* Kind 11 goes on to the WAL on the peer's MAC thread. */
    msg6(WLAN_PS_AP_MSG_PEER_QUEUE, sta_->wal_peer_ptr, 3, 0);
    EXPECT_EQ(rec(sta_->wal_peer_ptr, WLAN_PS_AP_MSG_PEER_QUEUE), nullptr);
    /* Short or empty messages are ignored. */
    wlan_ps_ap_msg_handler(nullptr, nullptr, 20);
    uint8_t shortmsg[8] = {9};
    wlan_ps_ap_msg_handler(nullptr, shortmsg, sizeof shortmsg);
    msg6(77, sta_->wal_peer_ptr, 0, 0);
}

TEST_F(ApPs, NullFrameCallbackRefusesPeersWithoutContext)
{
    EXPECT_EQ(wal_soc_get()->ps_ap_null_cb, &wlan_ps_ap_peer_null_cb);
    EXPECT_EQ(wal_ps_ap_send_null(nullptr, 0, 0), 3u);
    /* A peer whose vdev has no access-point context. */
    wlan_ps_ap_vdev_detach(v_);
    EXPECT_EQ(wal_ps_ap_send_null(sta_->wal_peer_ptr, 0, 0), 3u);
}

TEST_F(ApPs, DetachRemovesHooksStopsTheTimerAndReturnsTheContext)
{
    g_q[0] = 1;
    beacon(kDtimMcast);
    ASSERT_NE(rt_.next_expiry(), UINT64_MAX);
    EXPECT_EQ(wlan_ps_ap_ctxs_in_use(), 1u);
    wlan_ps_ap_vdev_detach(v_);
    EXPECT_EQ(wlan_ps_ap_ctxs_in_use(), 0u);
    EXPECT_EQ(wlan_ps_ap_ctx_get(v_), nullptr);
    EXPECT_EQ(rt_.next_expiry(), UINT64_MAX);
    /* The vdev's events reach nothing any more. */
    wlan_vdev_event ev{};
    ev.code = WLAN_VDEV_EVT_DOWN;
    wlan_vdev_event_notify(v_, &ev);
    g_deliv.clear();
    beacon(kDtimMcast);
    EXPECT_TRUE(g_deliv.empty());
    /* Only access points get a context. */
    wlan_vdev *s = up_station(1, &wp_);
    EXPECT_EQ(wlan_ps_ap_vdev_attach(s), nullptr);
}

/* ---- the TIM ---- */

TEST_F(ApPs, BitmapOffset)
{
    struct off_case {
        uint32_t start;
        int first_nonzero; /* -1: none */
        uint32_t want;
    };
    const std::vector<off_case> cases = {
        {0, 5, 4},
        {1, 4, 3},
        {0, 0, 0},
        {6, 6, 6},
        {0, -1, 0},
        {3, -1, 3},
        {0, 255, 254},
        {2, 3, 2},
        {255, -1, 255},
    };
    for (const off_case &k : cases) {
        uint8_t bm[256] = {};
        if (k.first_nonzero >= 0)
            bm[k.first_nonzero] = 0x10;
        EXPECT_EQ(wlan_ps_ap_tim_offset(bm, k.start), k.want) << k.start << " " << k.first_nonzero;
    }
}

TEST_F(ApPs, TimRecordIsBuiltOnlyOnRt0)
{
    wlan_ps_ap_tim t{};
    g_q[0] = 1;
    ASSERT_EQ(wlan_ps_ap_tim_build(v_, kDtimMcast, 0x1234, &t), 0u);
    EXPECT_EQ(t.len, 16u);
    EXPECT_EQ(t.mcast, 1u);
    EXPECT_EQ(t.any, 0u);
    EXPECT_EQ(t.bcn_value, 0x1234u);
    /* Multicast pending needs the DTIM indication and a queued frame. */
    ASSERT_EQ(wlan_ps_ap_tim_build(v_, 0, 0x1234, &t), 0u);
    EXPECT_EQ(t.mcast, 0u);
    g_q[0] = 0;
    ASSERT_EQ(wlan_ps_ap_tim_build(v_, kDtimMcast, 0x1234, &t), 0u);
    EXPECT_EQ(t.mcast, 0u);
    rt_.blk.name = "WLAN BE";
    t = wlan_ps_ap_tim{};
    t.len = 0xEE;
    EXPECT_EQ(wlan_ps_ap_tim_build(v_, kDtimMcast, 0x1234, &t), 1u);
    EXPECT_EQ(t.len, 0xEEu);
    rt_.blk.name = "WLAN RT0";
}

}  // namespace
