/*
 * vdev up: the command's decoding and its bad-input guards, the refusals
 * that leave a vdev not up (not started, a BSSID or association id the WAL
 * would refuse, a station without its BSS peer, a WAL refusal), the
 * counters once per transition, the MBSSID parameters by role, the
 * station's pause delay and power-save parameter 9, the AP's HP state and
 * beacon offset, and the end-of-up notifications.  The host's builder of
 * the command is checked byte for byte.
 *
 * The test plays "WLAN RT0".  The vdevs are records of the table made
 * "created" and "started" by hand over zeroed WAL vdevs; the WAL up and
 * start are recorded through up's neighbour table; WAL vdev parameters are
 * read from the WAL's own record of calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_vdev.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/timer_thread.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/beacon/wlan_quiet_ie_sta.h"
#include "wlan/beacon/wlan_quiet_ie_sta_testing.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_schedule.h"
#include "wlan/wlan_vdev_schedule_testing.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

// Tests find this line by its exact text, and several of them expect a count of zero. If the text
// here drifts from the one up logs, those expectations pass without checking anything.
const char kWrongMbssid[] = "WLAN_DISPATCH_VDEV_UP !!!host sends wrong MBSSID param!!!";
// The arguments are compared in this order: vdev id, pdev id, vdev flags, up count. The count in
// the line already includes the command being logged, so the first command shows 1.
const char kUpCmdLog[] = "VDEV_SEQ_DBG VDEV_UP_CMD vdev_id %d pdev_id %d vdev_flag 0x%x, vdev_up_cnt %d";

/* ---- up's neighbours ------------------------------------------------------------------- */

struct wal_up_call {
    uint32_t vdev_id;
    uint8_t bssid[6];
    uint32_t aid;
};
// What the fakes and the event handler record lives in globals because the neighbour table holds
// plain function pointers, which carry no test object. prepare() empties the lists.
std::vector<wal_up_call> g_wal_ups;
std::vector<uint32_t> g_wal_starts;
// Zero lets the up go on; a test sets another value to play a WAL that refuses.
uint32_t g_wal_up_status;

// The call is recorded before the status is returned, so a refused up still leaves one entry. That
// tells a WAL refusal (one entry) from a refusal by up's own guards (no entry).
uint32_t fake_wal_up(wal_vdev *v, const uint8_t *bssid, uint32_t aid)
{
    wal_up_call c{v->vdev_id, {}, aid};
    // The octets are copied because the pointer belongs to the caller and need not outlive the
    // call.
    memcpy(c.bssid, bssid, 6);
    g_wal_ups.push_back(c);
    return g_wal_up_status;
}
uint32_t fake_wal_start(wal_vdev *v)
{
    g_wal_starts.push_back(v->vdev_id);
    return 0;
}
const wlan_vdev_up_ops k_up_ops = {fake_wal_up, fake_wal_start};

struct up_evt {
    uint32_t vdev_id;
    uint32_t code;
    uint32_t mhz;
};
std::vector<up_evt> g_evts;
void evt_hdlr(wlan_vdev *v, void *evt, void *)
{
    const wlan_vdev_event *e = static_cast<const wlan_vdev_event *>(evt);
    // The data is read here, while the event is being delivered, as one 32-bit word; for the up
    // event that is the channel in MHz. An event without data is stored as 0xFFFFFFFF. Events
    // whose data has another shape must not reach this handler, so the tests that go on to stop or
    // down a vdev unregister it first.
    g_evts.push_back({v->vdev_id, e->code, e->data ? *reinterpret_cast<const uint32_t *>(e->data) : 0xFFFFFFFFu});
}

/* ---- the host's command ------------------------------------------------------------------ */

struct up_cmd {
    uint32_t vdev_id = 0;
    uint32_t aid = 0;
    // The first octet 0x02 has the group bit clear and the address is not zero, so a command left
    // at its defaults passes the BSSID guard.
    uint8_t bssid[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
    uint8_t trans[6] = {};
    // Zero here means "take the word from trans".
    uint32_t trans_w0 = 0;        /* non-zero: replaces the first word of trans */
    uint32_t profile_idx = 0;
    uint32_t profile_num = 0;
    uint32_t flags = 0;
    // Nine words of four bytes, without the four bytes of the header itself.
    uint32_t fixed_bytes = 36;    /* length in the TLV header */
};

// Holds the command's bytes and the entry that points into them. The object must live until
// wlan_vdev_up returns, and it must not be copied: the copy's entry would still point into the
// first object's bytes.
struct parsed_up {
    bytes fixed;
    wmi_parsed_ent ent[2]{};
    explicit parsed_up(const up_cmd &c)
    {
        // Octets go into words least significant first: 02 11 22 33 becomes 0x33221102. The last
        // two octets fill the low half of the second word, so 44 01 becomes 0x0144 and the upper
        // half stays zero.
        auto w0 = [](const uint8_t *m) { return (uint32_t)m[0] | m[1] << 8 | m[2] << 16 | (uint32_t)m[3] << 24; };
        auto w1 = [](const uint8_t *m) { return (uint32_t)m[4] | m[5] << 8; };
        const uint32_t w[9] = {c.vdev_id, c.aid, w0(c.bssid), w1(c.bssid), c.trans_w0 ? c.trans_w0 : w0(c.trans),
                               w1(c.trans), c.profile_idx, c.profile_num, c.flags};
        // The tag sits in the upper half and the length in the lower: 0x003D0024 goes out as 24 00
        // 3D 00.
        put_le(fixed, 0x3Du << 16 | c.fixed_bytes);
        // The buffer ends where the header says it does. With fixed_bytes of 28 seven words are
        // written, up to profile_idx, and profile_num and flags are absent from the buffer as well
        // as from the length.
        for (uint32_t i = 0; i < c.fixed_bytes / 4 && i < 9; i++)
            put_le(fixed, w[i]);
        // Set after the last put_le, because a growing vector may move its storage and leave an
        // earlier pointer dangling.
        ent[0] = {fixed.data(), 1, 0};
    }
};

// The length passed covers the header too: 4 + 36 = 40 bytes for a full command.
void up(const up_cmd &c)
{
    parsed_up p(c);
    wlan_vdev_up(p.ent, (uint32_t)p.fixed.size());
}

class VdevUp : public WlanDevTest<8> {
public:
    wal_pdev *wal_ = nullptr;
    // One zeroed peer serves the stations that made() sets up; the tests need it to exist, not to
    // hold anything.
    wlan_peer bss_peer_{};
    // Indexed by vdev id. Apart from the channel that made() writes, the records start zeroed, so
    // a BSSID or beacon interval found in one after an up was put there by up, unless the test
    // wrote it first.
    wlan_bss_info bss_[kVdevs]{};

    bool with_wmi() const override { return false; }
    // Tests that walk a table call TearDown and SetUp again for each row and then expect exact
    // list sizes, so the recordings have to be empty after every SetUp.
    void prepare() override
    {
        htc_reset();
        wlan_vdev_start_reset();
        wlan_vdev_up_reset();
        wlan_vdev_up_ops_set(&k_up_ops);
        wal_vdev_param_calls_clear();
        g_wal_ups.clear();
        g_wal_starts.clear();
        g_evts.clear();
        g_wal_up_status = 0;
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A failed ASSERT in the base only leaves the base's function. Without this check the WAL
        // vdevs would be bound to a device that was not built.
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
    }
    void restore() override
    {
        // Takes the fakes out again, so that ups in other test suites do not land in these lists.
        wlan_vdev_up_ops_set(nullptr);
        wlan_vdev_up_reset();
        wlan_vdev_start_reset();
        wal_vdev_param_calls_clear();
    }
    /* A created vdev; started: ifActive set; mhz: its BSS record's channel. */
    wlan_vdev *made(uint32_t id, uint8_t opmode, bool started = true, uint32_t mhz = 5180, uint8_t sub = 0)
    {
        wlan_vdev *v = vdev(id);
        // Clearing the free bit is what makes the id acceptable to the command;
        // ShortCommandAndRefusedIdsDoNothing leaves slot 5 free and sees it ignored. The cast is
        // there because ~ yields a promoted int.
        v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        v->ic_opmode = opmode;
        v->sub_opmode = sub;
        if (started)
            v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        bss_[id].chan_mhz = (uint16_t)mhz;
        // The vdev holds a pointer into the fixture, so later writes to bss_[id], such as a beacon
        // interval, are seen by up.
        v->bss_info = &bss_[id];
        // A station cannot come up without this peer; StationWithoutBssPeerStaysDown takes it away
        // again after made().
        if (opmode == WLAN_IC_OPMODE_STA)
            v->bss_peer = &bss_peer_;
        EXPECT_EQ(wlan_vdev_event_handler_register(v, evt_hdlr, nullptr), 0u);
        return v;
    }
    // Up is recorded in two places, the state bit and the is_up field, and both have to be set for
    // a vdev to count as up here.
    static bool is_up(const wlan_vdev *v) { return (v->vdev_state & WLAN_VDEV_STATE_UP) != 0 && v->is_up; }
    // Returns the value of the last matching call in the WAL's record, so a parameter sent twice
    // shows its final value. Without a match the result is 0 and found is false; an expected value
    // of 0 therefore means something only together with found.
    static uint32_t wal_param(uint32_t vdev_id, uint32_t id, bool *found)
    {
        wal_vdev_param_call calls[WAL_VDEV_PARAM_LOG];
        const uint32_t n = wal_vdev_param_calls(calls, WAL_VDEV_PARAM_LOG);
        *found = false;
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; i++)
            if (calls[i].vdev != nullptr && calls[i].vdev->vdev_id == vdev_id && calls[i].param_id == id) {
                *found = true;
                v = calls[i].value;
            }
        return v;
    }
};

/* ---- refusals --------------------------------------------------------------------------- */

TEST_F(VdevUp, NotStartedOnlyCountsAndTraces)
{
    wlan_vdev *v = made(2, WLAN_IC_OPMODE_AP, false);
    // Marks are taken before the command, so that lines and traces from the set-up do not enter
    // the counts.
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t tr = trace_idx();
    up_cmd c;
    c.vdev_id = 2;
    up(c);
    EXPECT_EQ(traces_since(tr), 1u);
    EXPECT_EQ(wlan_vdev_up_info_get(v)->vdev_up_cnt, 1u);
    const auto l = logs_since(seq, kUpCmdLog);
    ASSERT_EQ(l.size(), 1u);
    // The command is counted and logged before up looks at whether the vdev was started, hence a
    // count of 1 on a vdev that stays down.
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{2, 0, 0, 1}));
    EXPECT_FALSE(is_up(v));
    EXPECT_EQ(wlan_vdev_up_counters_get()->dev_up, 0u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_beaconing[0], 0u);
    EXPECT_TRUE(g_wal_ups.empty());
    EXPECT_TRUE(g_evts.empty());
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_UP_DONE, 0u);
    EXPECT_TRUE(logs_since(seq, "VDEV_MGR_VDEV_UP/AWGN_INT_DBG").empty());
}

TEST_F(VdevUp, StationWithoutBssPeerStaysDown)
{
    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    // made() gave the station its peer; this takes it back before the command arrives.
    v->bss_peer = nullptr;
    const uint32_t tr = trace_idx();
    const uint32_t seq = wlan_log_mem_written();
    up_cmd c;
    c.vdev_id = 1;
    c.aid = 3;
    up(c);
    EXPECT_EQ(traces_since(tr), 1u);
    EXPECT_EQ(logs_since(seq, "VDEV_UP no BSS peer").size(), 1u);
    EXPECT_FALSE(is_up(v));
    EXPECT_TRUE(g_wal_ups.empty());
    EXPECT_TRUE(g_wal_starts.empty());
    EXPECT_EQ(wlan_vdev_up_counters_get()->dev_up, 0u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_up[0], 0u);
    // The command's BSSID ends in 0x01, so a zero here shows that the refusal came before the
    // BSSID was copied into the record.
    EXPECT_EQ(v->bss_info->bssid[5], 0u);     /* untouched */
    EXPECT_EQ(wlan_vdev_up_info_get(v)->aid, 0u);
    EXPECT_TRUE(g_evts.empty());
    EXPECT_EQ(v->rt_evt_bitmap & (1u << (8 + WLAN_VDEV_RT_UP)), 0u);
}

TEST_F(VdevUp, WalRefusalLeavesVdevDown)
{
    wlan_vdev *v = made(0, WLAN_IC_OPMODE_AP);
    g_wal_up_status = 3;
    const uint32_t tr = trace_idx();
    up_cmd c;
    up(c);
    EXPECT_EQ(traces_since(tr), 1u);
    // The WAL was asked once, unlike in the field refusals below, where it is not reached. The
    // start that follows a good up must then not happen.
    EXPECT_EQ(g_wal_ups.size(), 1u);
    EXPECT_FALSE(is_up(v));
    EXPECT_TRUE(g_wal_starts.empty());
    EXPECT_EQ(wlan_vdev_up_counters_get()->dev_up, 0u);
    EXPECT_TRUE(g_evts.empty());
}

/* Host fields the vdev must not come up with. */
struct bad_case {
    // Accepted rows stand beside refused ones so that a guard that became too strict fails as well
    // as one that became too loose.
    const char *name;
    uint8_t opmode;
    up_cmd cmd;
    bool comes_up;
};

TEST_F(VdevUp, BadBssFieldsAreRefusedBeforeAnyState)
{
    auto with = [](uint32_t aid, std::initializer_list<uint8_t> bssid) {
        up_cmd c;
        c.vdev_id = 3;
        c.aid = aid;
        // Copies as many octets as the list has into a six-octet field, so a row must not list
        // more than six.
        std::copy(bssid.begin(), bssid.end(), c.bssid);
        return c;
    };
    // The association id is judged without bits 14 and 15: 0xC005 leaves 5 and is taken, while
    // 0xFFFFFFFF leaves 0x3FFF, far above 2007. A group BSSID is one with the low bit of the first
    // octet set, as in 0x01 and 0xFF. The monitor row shows that a zero BSSID does not stop that
    // role.
    const bad_case cases[] = {
        {"aid above 2007", WLAN_IC_OPMODE_STA, with(2008, {0x02, 1, 2, 3, 4, 5}), false},
        {"aid 2007", WLAN_IC_OPMODE_STA, with(2007, {0x02, 1, 2, 3, 4, 5}), true},
        {"aid bits 14 and 15 ignored", WLAN_IC_OPMODE_STA, with(0xC005, {0x02, 1, 2, 3, 4, 5}), true},
        {"aid 0xFFFFFFFF", WLAN_IC_OPMODE_STA, with(0xFFFFFFFFu, {0x02, 1, 2, 3, 4, 5}), false},
        {"zero BSSID AP", WLAN_IC_OPMODE_AP, with(0, {0, 0, 0, 0, 0, 0}), false},
        {"group BSSID station", WLAN_IC_OPMODE_STA, with(1, {0x01, 1, 2, 3, 4, 5}), false},
        {"group BSSID IBSS", WLAN_IC_OPMODE_IBSS, with(0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"zero BSSID monitor", WLAN_IC_OPMODE_MONITOR, with(0, {0, 0, 0, 0, 0, 0}), true},
    };
    for (const auto &bc : cases) {
        SCOPED_TRACE(bc.name);
        // Each row gets a fresh device, so counts start at zero. The vdev is made after SetUp
        // because the old pointers belong to the device just torn down. The framework's own
        // TearDown closes the last row.
        TearDown();
        SetUp();
        wlan_vdev *v = made(3, bc.opmode);
        const uint32_t tr = trace_idx();
        up(bc.cmd);
        EXPECT_EQ(is_up(v), bc.comes_up);
        EXPECT_EQ(g_wal_ups.size(), bc.comes_up ? 1u : 0u);
        // A refusal leaves exactly one trace and an accepted command none, while the up count
        // rises in both cases.
        EXPECT_EQ(traces_since(tr), bc.comes_up ? 0u : 1u);
        EXPECT_EQ(wlan_vdev_up_info_get(v)->vdev_up_cnt, 1u);
        if (bc.comes_up && bc.opmode == WLAN_IC_OPMODE_STA) {
            // The stored id keeps its low 16 bits whole: 0xC005 passes the range check as 5 but is
            // kept as 0xC005.
            EXPECT_EQ(wlan_vdev_up_info_get(v)->aid, bc.cmd.aid & 0xFFFFu);
        }
    }
}

TEST_F(VdevUp, ShortCommandAndRefusedIdsDoNothing)
{
    wlan_vdev *v = made(0, WLAN_IC_OPMODE_AP);
    const uint32_t seq = wlan_log_mem_written();
    /* A fixed part too short for the profile words. */
    up_cmd shortc;
    shortc.fixed_bytes = 28;
    const uint32_t tr = trace_idx();
    up(shortc);
    // A short command is logged but leaves no trace, unlike the refusals of a complete command.
    EXPECT_EQ(traces_since(tr), 0u);
    EXPECT_EQ(logs_since(seq, "WLAN_DISPATCH_VDEV_UP short command").size(), 1u);
    /* No fixed part at all, and a null command. */
    wmi_parsed_ent none[1]{};
    wlan_vdev_up(none, 0);
    wlan_vdev_up(nullptr, 0);
    /* An id outside the table and a free slot. */
    up_cmd far;
    far.vdev_id = 99;
    up(far);
    up_cmd free5;
    free5.vdev_id = 5;
    up(free5);
    // The mark was taken before the first of the five commands, so this covers them all: none got
    // as far as being counted.
    EXPECT_TRUE(logs_since(seq, kUpCmdLog).empty());
    EXPECT_EQ(wlan_vdev_up_info_get(v)->vdev_up_cnt, 0u);
    EXPECT_EQ(wlan_vdev_up_info_get(vdev(5))->vdev_up_cnt, 0u);
    EXPECT_TRUE(g_wal_ups.empty());
}

/* ---- the main road ------------------------------------------------------------------------ */

TEST_F(VdevUp, AccessPointComesUpOnceAndCountsOnce)
{
    wlan_vdev *v = made(4, WLAN_IC_OPMODE_AP);
    const uint32_t seq = wlan_log_mem_written();
    up_cmd c;
    c.vdev_id = 4;
    // Both low bits are set, yet up_flag_bit0 is expected to be 1 and not 3, so just bit 0 is
    // taken from the flags.
    c.flags = 0x3;
    up(c);
    ASSERT_TRUE(is_up(v));
    // This points at the live counters. The later checks go through the same pointer after the
    // second up and after the uncounts.
    const wlan_vdev_up_counters *k = wlan_vdev_up_counters_get();
    EXPECT_EQ(k->dev_up, 1u);
    EXPECT_EQ(k->mac_up[0], 1u);
    EXPECT_EQ(k->mac_beaconing[0], 1u);
    ASSERT_EQ(g_wal_ups.size(), 1u);
    EXPECT_EQ(g_wal_ups[0].vdev_id, 4u);
    // The BSSID has to arrive in three places: the argument of the WAL up, the vdev's BSS record
    // and the WAL vdev itself.
    EXPECT_EQ(0, memcmp(g_wal_ups[0].bssid, c.bssid, 6));
    EXPECT_EQ(g_wal_starts, (std::vector<uint32_t>{4}));
    EXPECT_EQ(0, memcmp(v->bss_info->bssid, c.bssid, 6));
    EXPECT_EQ(0, memcmp(wal_vdevs_[4].bssid, c.bssid, 6));
    // The record held 0 before the command, so 100 is the interval up fills in when there is none.
    EXPECT_EQ(v->bss_info->bcn_intval, 100u);
    EXPECT_EQ(wlan_vdev_up_info_get(v)->up_flag_bit0, 1u);
    EXPECT_NE(v->ctrl_flags & WLAN_VDEV_CTRL_UP_DONE, 0u);
    /* No HP request: HP state running; beacon offset 50 % of 100 TU. */
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_HP_STATE_MASK, WLAN_VDEV_HP_STATE_RUNNING);
    bool found = false;
    // 100 TU of 1024 us are 102400 us, and half of that is 51200.
    EXPECT_EQ(wal_param(4, 13, &found), 51200u);
    EXPECT_TRUE(found);
    // A vdev without MBSSID flags is still sent this parameter, with the value 0. wal_param also
    // returns 0 when there was no call, so the check of found is what proves it was sent.
    EXPECT_EQ(wal_param(4, 0x46, &found), 0u);
    EXPECT_TRUE(found);
    ASSERT_EQ(g_evts.size(), 1u);
    EXPECT_EQ(g_evts[0].code, WLAN_VDEV_EVT_UP);
    EXPECT_EQ(g_evts[0].mhz, 5180u);
    const auto l = logs_since(seq, "VDEV_MGR_VDEV_UP/AWGN_INT_DBG id=%d, mode=%d cur_time = %u");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 4u);
    EXPECT_EQ(l[0].args[1], WLAN_IC_OPMODE_AP);

    /* A second up: the command counts, the device's counters do not. */
    up(c);
    EXPECT_EQ(wlan_vdev_up_info_get(v)->vdev_up_cnt, 2u);
    EXPECT_EQ(k->dev_up, 1u);
    EXPECT_EQ(k->mac_up[0], 1u);
    EXPECT_EQ(k->mac_beaconing[0], 1u);
    const auto cmd_logs = logs_since(seq, kUpCmdLog);
    ASSERT_EQ(cmd_logs.size(), 2u);
    EXPECT_EQ(cmd_logs[1].args, (std::vector<uint32_t>{4, 0, 0, 2}));

    /* Down's uncount, once. */
    wlan_vdev_up_uncount(v);
    EXPECT_FALSE(is_up(v));
    EXPECT_EQ(k->dev_up, 0u);
    EXPECT_EQ(k->mac_up[0], 0u);
    EXPECT_EQ(k->mac_beaconing[0], 0u);
    wlan_vdev_up_uncount(v);
    EXPECT_EQ(k->dev_up, 0u);
}

TEST_F(VdevUp, AccessPointWithHpRequestGoesPending)
{
    wlan_vdev *v = made(0, WLAN_IC_OPMODE_AP);
    uint8_t fake_req[4];
    // The pointer being set is what turns the HP state from running to pending; the four bytes
    // behind it hold nothing.
    v->hp_chreq = fake_req;
    up(up_cmd{});
    ASSERT_TRUE(is_up(v));
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_HP_STATE_MASK, WLAN_VDEV_HP_STATE_PENDING);
}

TEST_F(VdevUp, BssRecordFromTheDeviceWhenTheVdevHasNone)
{
    wlan_vdev *v = made(2, WLAN_IC_OPMODE_AP);
    // Drops the record made() attached, so up has to find one itself before it can store the
    // BSSID.
    v->bss_info = nullptr;
    up_cmd c;
    c.vdev_id = 2;
    up(c);
    ASSERT_NE(v->bss_info, nullptr);
    EXPECT_EQ(0, memcmp(v->bss_info->bssid, c.bssid, 6));
    EXPECT_EQ(v->bss_info->bcn_intval, 100u);
}

TEST_F(VdevUp, MonitorStopsAfterTheWalStart)
{
    wlan_vdev *v = made(0, WLAN_IC_OPMODE_MONITOR);
    // A monitor vdev is marked up and started in the WAL, but the steps after that, with the
    // beaconing count and the up event, are not run for it.
    up(up_cmd{});
    EXPECT_TRUE(is_up(v));
    EXPECT_EQ(g_wal_starts.size(), 1u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_beaconing[0], 0u);
    EXPECT_TRUE(g_evts.empty());
}

/* ---- MBSSID ------------------------------------------------------------------------------- */

TEST_F(VdevUp, MbssidCheckTable)
{
    struct row {
        uint8_t bssid_last, trans_last;
        uint32_t idx, num, pass;
    };
    // The rows follow one rule: the BSSID and the transmitting BSSID plus the index must be equal
    // modulo the profile count. 0x00 against 0x03 with index 1 of 4 passes, since (3 + 1) mod 4 is
    // 0; 0x06 against 0x00 with index 7 of 8 fails, since 6 is not 7. A count of 0 gives no group
    // to compare in and fails.
    const row rows[] = {
        {0x01, 0x00, 1, 4, 1}, {0x02, 0x00, 1, 4, 0}, {0x03, 0x02, 1, 4, 1}, {0x00, 0x03, 1, 4, 1},
        {0x05, 0x04, 1, 4, 1}, {0x01, 0x00, 1, 0, 0}, {0x07, 0x00, 7, 8, 1}, {0x06, 0x00, 7, 8, 0},
    };
    for (const auto &r : rows) {
        const uint8_t b[6] = {0x02, 0, 0, 0, 0, r.bssid_last};
        const uint8_t t[6] = {0x02, 0, 0, 0, 0, r.trans_last};
        EXPECT_EQ(wlan_vdev_mbssid_check(b, t, r.idx, r.num), r.pass) << (int)r.bssid_last << "/" << (int)r.trans_last;
    }
    /* Only the low 32 bits count, most significant byte first. */
    const uint8_t b[6] = {0xFF, 0xFF, 0, 0, 0x01, 0x01};
    const uint8_t t[6] = {0x02, 0x00, 0, 0, 0x01, 0x00};
    // Read this way the addresses are 0x00000101 and 0x00000100, which differ by the index 1. The
    // first two octets differ too and do not matter.
    EXPECT_EQ(wlan_vdev_mbssid_check(b, t, 1, 4), 1u);
}

TEST_F(VdevUp, StationMbssidCheckPassesOrLogs)
{
    struct row {
        uint8_t bssid_last;
        size_t wrong_logs;
    };
    // The BSSID keeps its middle octets 11 22 33 44 while those of the transmitting BSSID are
    // zero, and 0x01 still passes: with 4 profiles, what lies above the low two bits is not
    // compared. 0x02 fails, as 2 is not 0 + 1.
    for (const row r : {row{0x01, 0}, row{0x02, 1}}) {
        SCOPED_TRACE((int)r.bssid_last);
        TearDown();
        SetUp();
        wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
        const uint32_t seq = wlan_log_mem_written();
        up_cmd c;
        c.vdev_id = 1;
        c.aid = 1;
        c.bssid[5] = r.bssid_last;
        c.trans[0] = 0x02;
        c.trans[5] = 0x00;
        c.profile_idx = 1;
        c.profile_num = 4;
        up(c);
        EXPECT_EQ(logs_since(seq, kWrongMbssid).size(), r.wrong_logs);
        /* Inconsistent parameters are accepted. */
        EXPECT_TRUE(is_up(v));
        const wlan_vdev_up_info *info = wlan_vdev_up_info_get(v);
        EXPECT_EQ(info->profile_idx, 1u);
        EXPECT_EQ(info->profile_num, 4u);
        EXPECT_EQ(0, memcmp(info->trans_bssid, c.trans, 6));
        EXPECT_EQ(wal_vdevs_[1].profile_num, 4u);
        const auto l = logs_since(seq, "WLAN_DISPATCH_VDEV_UP vdev_flags");
        ASSERT_EQ(l.size(), 1u);
        // The arguments are the flags, two words of BSSID, two words of transmitting BSSID, the
        // index and the count. For a last octet of 0x01 the second BSSID word is 0x0144.
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0x33221102u, 0x0000u | (uint32_t)r.bssid_last << 8 | 0x44u,
                                                    0x02u, 0, 1, 4}));
    }
}

TEST_F(VdevUp, StationDetectMarkers)
{
    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(v);
    uint32_t seq = wlan_log_mem_written();
    up_cmd c;
    c.vdev_id = 1;
    // All-ones words in the transmitting BSSID and in the profile count act as markers, not as
    // values. Together they raise both detect bits, and the consistency check does not then report
    // wrong parameters.
    c.trans_w0 = 0xFFFFFFFFu;
    c.profile_idx = 1;
    c.profile_num = 0xFFFFFFFFu;
    up(c);
    EXPECT_EQ(info->mbssid_detect, WLAN_VDEV_MBSSID_DETECT_NON_TX | WLAN_VDEV_MBSSID_DETECT_TX);
    EXPECT_EQ(logs_since(seq, "WLAN_DISPATCH_VDEV_UP detect non_tx").size(), 1u);
    EXPECT_EQ(logs_since(seq, "WLAN_DISPATCH_VDEV_UP detect tx").size(), 1u);
    EXPECT_TRUE(logs_since(seq, kWrongMbssid).empty());
    /* The next up clears both before looking again. */
    seq = wlan_log_mem_written();
    up_cmd plain;
    plain.vdev_id = 1;
    up(plain);
    EXPECT_EQ(info->mbssid_detect, 0u);
    EXPECT_EQ(info->profile_num, 0u);
    /* A station of another sub-type takes no profile. */
    v->sub_opmode = 1;
    up(c);
    EXPECT_EQ(info->mbssid_detect, 0u);
    EXPECT_EQ(info->profile_num, 0u);
}

TEST_F(VdevUp, TransmittingAndNonTransmittingVdevs)
{
    wlan_vdev *tx = made(0, WLAN_IC_OPMODE_AP);
    tx->vdev_flags = WLAN_VDEV_FLAG_MBSSID_TX;
    up_cmd c;
    // A transmitting vdev takes no profile from the command: its stored count stays 0 and its
    // transmitting BSSID becomes its own BSSID.
    c.profile_idx = 3;
    c.profile_num = 8;
    up(c);
    bool found = false;
    EXPECT_EQ(wal_param(0, 0x2A, &found), 1u);
    EXPECT_TRUE(found);
    EXPECT_EQ(wal_param(0, 0x46, &found), 1u);
    EXPECT_EQ(0, memcmp(wlan_vdev_up_info_get(tx)->trans_bssid, c.bssid, 6));
    EXPECT_EQ(wlan_vdev_up_info_get(tx)->profile_num, 0u);

    wlan_vdev *ntx = made(1, WLAN_IC_OPMODE_AP);
    ntx->vdev_flags = WLAN_VDEV_FLAG_MBSSID_NON_TX;
    up_cmd n;
    n.vdev_id = 1;
    n.trans[0] = 0x02;
    // The addresses do not satisfy wlan_vdev_mbssid_check, since (0x44 + 2) mod 8 is 6 and 0x01
    // mod 8 is 1. The profile is stored all the same, so for this role the index and count decide.
    n.trans[5] = 0x44;
    n.profile_idx = 2;
    n.profile_num = 8;
    up(n);
    // The zero is sent and not merely left out, which is why found is checked as well.
    EXPECT_EQ(wal_param(1, 0x2A, &found), 0u);
    EXPECT_TRUE(found);
    EXPECT_EQ(wlan_vdev_up_info_get(ntx)->profile_idx, 2u);
    EXPECT_EQ(wal_vdevs_[1].profile_idx, 2u);
    EXPECT_EQ(wal_vdevs_[1].profile_num, 8u);
    EXPECT_EQ(wal_vdevs_[1].trans_bssid[5], 0x44u);
}

TEST_F(VdevUp, NonTransmittingProfilesThatDoNotFitAreLoggedAndDropped)
{
    struct row {
        uint32_t idx, num;
    };
    // Index 0 lies below 0x100, so that row is dropped for the size of the count alone. Index 4 of
    // 4 is one past the last profile, the all-ones row is wrong in both fields, and a count of 0
    // has no room for index 1.
    for (const row r : {row{0, 0x100}, row{4, 4}, row{0xFFFFFFFFu, 0xFFFFFFFFu}, row{1, 0}}) {
        SCOPED_TRACE(r.num);
        TearDown();
        SetUp();
        wlan_vdev *v = made(1, WLAN_IC_OPMODE_AP);
        v->vdev_flags = WLAN_VDEV_FLAG_MBSSID_NON_TX;
        const uint32_t seq = wlan_log_mem_written();
        up_cmd n;
        n.vdev_id = 1;
        n.profile_idx = r.idx;
        n.profile_num = r.num;
        up(n);
        EXPECT_EQ(logs_since(seq, kWrongMbssid).size(), 1u);
        // A bad profile does not stop the up. It is cleared in up's record and in the WAL vdev
        // alike, so the two cannot disagree.
        EXPECT_TRUE(is_up(v));
        EXPECT_EQ(wlan_vdev_up_info_get(v)->profile_num, 0u);
        EXPECT_EQ(wal_vdevs_[1].profile_num, 0u);
        EXPECT_EQ(wal_vdevs_[1].profile_idx, 0u);
    }
}

/* ---- the station's steps -------------------------------------------------------------------- */

TEST_F(VdevUp, StationPauseDelayByBand)
{
    struct row {
        uint32_t mhz, d2g, d5g, pause, max;
    };
    // Below 3000 MHz the 2g delay applies, from 3000 on the 5g one. The maximum is that delay as
    // configured and the pause is the same delay capped at 12000: 2999 with 30000 gives 12000 and
    // 30000, 3000 with 5000 gives 5000 twice.
    const row rows[] = {
        {5180, 12000, 20000, 12000, 20000},
        {5955, 12000, 20000, 12000, 20000},
        {2412, 8000, 20000, 8000, 8000},
        {2999, 30000, 5000, 12000, 30000},
        {3000, 30000, 5000, 5000, 5000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mhz);
        TearDown();
        SetUp();
        wlan_vdev_up_cfg_get()->sta_pause_delay_2g = r.d2g;
        wlan_vdev_up_cfg_get()->sta_pause_delay_5g = r.d5g;
        wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA, true, r.mhz);
        up_cmd c;
        c.vdev_id = 1;
        c.aid = 5;
        up(c);
        ASSERT_TRUE(is_up(v));
        EXPECT_EQ(v->pause_delay_us, r.pause);
        EXPECT_EQ(v->max_pause_delay_us, r.max);
    }
}

TEST_F(VdevUp, StationPowerSaveParameter9)
{
    // The result is half the argument, rounded down, but at least 1250: 2501 gives 1250, 2502
    // gives 1251, and 0 is lifted to 1250. The largest argument halves to 0x7FFFFFFF without
    // overflow.
    EXPECT_EQ(wlan_vdev_sta_ps_param9(2000), 1250u);
    EXPECT_EQ(wlan_vdev_sta_ps_param9(4000), 2000u);
    EXPECT_EQ(wlan_vdev_sta_ps_param9(2501), 1250u);
    EXPECT_EQ(wlan_vdev_sta_ps_param9(2502), 1251u);
    EXPECT_EQ(wlan_vdev_sta_ps_param9(0), 1250u);
    EXPECT_EQ(wlan_vdev_sta_ps_param9(0xFFFFFFFFu), 0x7FFFFFFFu);

    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(v);
    info->bmiss_intval = 4000;
    // Bits 1 and 2 are set beforehand so that their clearing by up can be seen. Bit 9 is set
    // beside them to show that the rest of the word is not wiped with them.
    wlan_vdev_bits_set(&v->ctrl_flags2, 0x6u | WLAN_VDEV_CTRL2_STA_BIT9);
    up_cmd c;
    c.vdev_id = 1;
    // Bits 14 and 15 are set over an id of 10. They are ignored for the range check but must reach
    // both up's record and the WAL.
    c.aid = 0xC00Au;
    up(c);
    ASSERT_TRUE(is_up(v));
    EXPECT_EQ(info->ps_param9, 2000u);
    EXPECT_EQ(info->aid, 0xC00Au);
    EXPECT_EQ(g_wal_ups[0].aid, 0xC00Au);
    EXPECT_EQ(v->ctrl_flags2 & 0x6u, 0u);
    EXPECT_NE(v->ctrl_flags2 & WLAN_VDEV_CTRL2_STA_BIT9, 0u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_beaconing[0], 0u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_up[0], 1u);
}

TEST_F(VdevUp, AStationTheWalHoldsAsItsUplinkResponseVdevIsFlaggedAsItsMacsAstVdev)
{
    wal_pdev wp{};
    struct row {
        const char *name;
        uint32_t id;
        uint8_t opmode;
        bool held; /* the WAL's uplink-response vdev */
    } rows[] = {{"the WAL's uplink-response vdev", 1, WLAN_IC_OPMODE_STA, true},
                {"another station", 2, WLAN_IC_OPMODE_STA, false},
                {"an access point held by the WAL", 3, WLAN_IC_OPMODE_AP, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wlan_vdev *v = made(r.id, r.opmode);
        wal_vdevs_[r.id].pdev = &wp;
        // Takes away the holder left by the row before, so that the row that is not held really
        // has none.
        config_ul_resp(&wp, nullptr, 0);
        if (r.held)
            config_ul_resp(&wp, &wal_vdevs_[r.id], 1);
        up_cmd c;
        c.vdev_id = r.id;
        c.aid = 3;
        up(c);
        ASSERT_TRUE(is_up(v));
        // Being held by the WAL is not enough: the access point in the third row is held and must
        // stay without the flag.
        EXPECT_EQ((wlan_vdev_bits_get(&v->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV) != 0,
                  r.held && r.opmode == WLAN_IC_OPMODE_STA);
        // wp is a local of this test, so the WAL vdev must not keep pointing at it once the row is
        // done.
        wal_vdevs_[r.id].pdev = nullptr;
    }
    config_ul_resp(&wp, nullptr, 0);
}

TEST_F(VdevUp, StationPostsItsChannelTimeOnce)
{
    wlan_vdev_sched_reset();
    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    up_cmd c;
    c.vdev_id = 1;
    c.aid = 1;
    up(c);
    ASSERT_TRUE(is_up(v));
    const wlan_vdev_sched *s = wlan_vdev_sched_get(v);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->hp_desc.priority, WLAN_VDEV_CHREQ_PRIO_HP);
    EXPECT_EQ(s->hp_desc.type, WLAN_VDEV_CHREQ_PERIODIC);
    // 102400 us, which is the 100 TU beacon interval in microseconds.
    EXPECT_EQ(s->hp_desc.interval_us, 100u * 1024u);
    wlan_vdev_sched_reset();
}

/* With channel-time requests a station arms its first-beacon timer once,
 * for beacon interval x 2000 us (the virtual clock stands still, so a
 * reference timer armed for that time expires with it). */
TEST_F(VdevUp, StationWithChannelTimeArmsItsBeaconTimerOnce)
{
    wlan_vdev_sched_reset();
    kora_sim::set_virtual_clock(true);
    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    // With this interval the timer is due after 100 x 2000 = 200000 us.
    bss_[1].bcn_intval = 100;
    wlan_beacon_ctx core{};
    cmnos_timer_init(&core.timer_a);
    cmnos_timer_setfn(
        &core.timer_a, [](cmnos_timer *, uint32_t) {}, 0);
    v->bcn_core = &core;
    resmgr_chreq held{};
    // The getter hands out a const record; the cast lets the test plant a request that up must
    // find and leave alone.
    auto *sc = const_cast<wlan_vdev_sched *>(wlan_vdev_sched_get(v));
    ASSERT_NE(sc, nullptr);
    sc->hp_req = &held; /* the station holds channel time already */
    up_cmd c;
    c.vdev_id = 1;
    c.aid = 1;
    /* "WLAN RT0" with its timer list. */
    timer_thread_support::timer_thread rt0(1);
    cmnos_timer ref;
    cmnos_timer_init(&ref);
    cmnos_timer_setfn(
        &ref, [](cmnos_timer *, uint32_t) {}, 0);
    rt0.run([&] {
        up(c);
        // Armed in the same run as up, on the thread that owns the timer list. With the clock
        // standing still the two expiries can be compared for equality, with no tolerance.
        plat_timer_arm(&ref, 100u * 2000u, 0);
    });
    ASSERT_TRUE(is_up(v));
    EXPECT_EQ(sc->hp_req, &held) << "no second request";
    EXPECT_NE(v->vdev_state & (1u << 10), 0u);
    // Being linked in the timer list is the sign of an armed timer, so this has to hold before
    // period and expiry mean anything.
    ASSERT_NE(core.timer_a.next, CMNOS_TIMER_NOT_LISTED);
    EXPECT_EQ(core.timer_a.period, 0u) << "once";
    EXPECT_EQ(core.timer_a.expiry, ref.expiry);
    // Both timers live on this function's stack. They must leave the list, on the thread that owns
    // it, before the function returns. The pointers to core and held are dropped below for the
    // same reason.
    rt0.run([&] {
        (void)cmnos_timer_disarm(&ref);
        (void)cmnos_timer_disarm(&core.timer_a);
    });
    v->bcn_core = nullptr;
    sc->hp_req = nullptr;
    kora_sim::set_virtual_clock(false);
    wlan_vdev_sched_reset();
}

/* The CCA snapshot: the first vdev up on a MAC clears the MAC's CCA record
 * and arms its CCA timer once for a second (the virtual clock stands
 * still, so a reference timer armed for that time expires with it); an up
 * beside a vdev already up on the MAC, or with the option off, leaves the
 * record and the timer alone; once every vdev of the MAC went down the next
 * up takes it again. */
TEST_F(VdevUp, TheFirstVdevUpOnAMacTakesItsCcaSnapshot)
{
    kora_sim::set_virtual_clock(true);
    wlan_pdev *pd = dev_->pdevs[0];
    ASSERT_NE(pd, nullptr);
    timer_thread_support::timer_thread rt0(1);
    cmnos_timer ref;
    cmnos_timer_init(&ref);
    cmnos_timer_setfn(
        &ref, [](cmnos_timer *, uint32_t) {}, 0);
    struct step {
        const char *what;
        uint32_t vdev_id;
        uint32_t option;
        bool down_first; /* every vdev up on the MAC goes down before */
        bool snapshot;
    };
    // The third step first takes the MAC down to no vdevs, so the option is the one thing left
    // that can hold the snapshot back. The fourth does so again because vdev 2 came up in the
    // third.
    const step steps[] = {
        {"the first vdev up on the MAC", 0, 1, false, true},
        {"a second vdev beside one up", 1, 1, false, false},
        {"the option off", 2, 0, true, false},
        {"the first up after every vdev went down", 3, 1, true, true},
    };
    // Vdevs stay in this list after they went down. In the fourth step vdevs 0 and 1 are uncounted
    // a second time, which relies on wlan_vdev_up_uncount ignoring a vdev that is not up.
    std::vector<wlan_vdev *> ups;
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        if (st.down_first)
            for (wlan_vdev *u : ups)
                wlan_vdev_up_uncount(u);
        // Confirms the starting point of the step: 0, 1, 0 and 0 vdevs up on the MAC.
        ASSERT_EQ(wlan_vdev_up_counters_get()->mac_up[0], st.down_first ? 0u : (uint32_t)ups.size());
        wlan_vdev_up_cfg_get()->cca_snapshot = st.option;
        wlan_vdev *v = made(st.vdev_id, WLAN_IC_OPMODE_AP);
        v->mac_id = 0;
        // Filled with a non-zero pattern, since a record that was zero already could not show
        // whether up cleared it.
        for (uint64_t &c : pd->cca.counters)
            c = 0x1234;
        // The MAC's timer is taken off the list before the up, so if it is listed afterwards this
        // up armed it and not an earlier step.
        rt0.run([&] {
            (void)cmnos_timer_disarm(&pd->cca_timer);
            up_cmd c;
            c.vdev_id = st.vdev_id;
            up(c);
            (void)cmnos_timer_disarm(&ref);
            plat_timer_arm(&ref, WLAN_PDEV_CCA_TIMER_US, 0);
        });
        ASSERT_TRUE(is_up(v));
        ups.push_back(v);
        const wlan_pdev_cca_rec cleared{};
        EXPECT_EQ(memcmp(&pd->cca, &cleared, sizeof(cleared)) == 0, st.snapshot) << "the record";
        EXPECT_EQ(pd->cca_timer.next != CMNOS_TIMER_NOT_LISTED, st.snapshot) << "the timer";
        if (st.snapshot) {
            EXPECT_EQ(pd->cca_timer.period, 0u) << "once";
            EXPECT_EQ(pd->cca_timer.expiry, ref.expiry);
        }
    }
    rt0.run([&] {
        (void)cmnos_timer_disarm(&ref);
        (void)cmnos_timer_disarm(&pd->cca_timer);
    });
    kora_sim::set_virtual_clock(false);
}

/* A suspended multi-link station keeps its channel time as it is and its
 * power-management client at 0 after up; its WAL link is told it is
 * suspended. */
TEST_F(VdevUp, SuspendedMultiLinkStationKeepsItsChannelTimeAndSleeps)
{
    wlan_vdev_sched_reset();
    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    mlomgr_vdev_mlo_info mi{};
    mi.flags = WLAN_VDEV_MLO_F_SUSPENDED;
    v->mlo_ctx = &mi;
    wlan_pm_arb_pool_init(8);
    wlan_pm_arbiter arb{};
    wlan_pm_arb_init(&arb, 0, nullptr);
    // The client is then given a vote of 3, so that the 0 expected after up can be told from a
    // client nobody voted on.
    v->pm_client = wlan_pm_arb_client_create(&arb, 17, 1);
    ASSERT_NE(v->pm_client, nullptr);
    (void)wlan_pm_arb_vote(&arb, v->pm_client, 3);
    up_cmd c;
    c.vdev_id = 1;
    c.aid = 1;
    up(c);
    ASSERT_TRUE(is_up(v));
    const wlan_vdev_sched *sc = wlan_vdev_sched_get(v);
    EXPECT_EQ(sc->hp_req, nullptr);
    EXPECT_EQ(sc->lp_req, nullptr);
    // A station that is not suspended gets 102400 here, as StationPostsItsChannelTimeOnce shows.
    EXPECT_EQ(sc->hp_desc.interval_us, 0u) << "no request was computed";
    EXPECT_EQ(v->pm_client->req_bits, 1u << 0);
    EXPECT_NE(mi.update_flags & WLAN_VDEV_MLO_UPD_WAL_SUSPENDED, 0u);
    // mi and arb are locals, so the vdev must let go of both before the test ends. The client pool
    // is then given back its usual size for the tests that follow.
    v->mlo_ctx = nullptr;
    v->pm_client = nullptr;
    wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
    wlan_vdev_sched_reset();
}

/* A station's up starts its beacon offload (its station entry on the
 * MAC's offload list); the up of a suspended multi-link link releases the
 * entries while the device's release flag is set; the stop releases them
 * always. */
TEST_F(VdevUp, StationUpStartsItsBeaconOffloadAndASuspendedLinkReleasesIt)
{
    // The release flag is a global of the device code, so the value found is put back at the end.
    const uint32_t saved_release = g_wlan_bcn_offload_release;
    const struct {
        uint32_t vdev_id;
        bool suspended;
        uint32_t release, kinds;
    } rows[] = {
        {1, false, 1, 1u << WLAN_BCN_OFFLOAD_STA},
        {2, true, 1, 0},
        {3, true, 0, 1u << WLAN_BCN_OFFLOAD_STA},
    };
    mlomgr_vdev_mlo_info mi{};
    mi.flags = WLAN_VDEV_MLO_F_SUSPENDED;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.vdev_id);
        wlan_vdev *v = made(r.vdev_id, WLAN_IC_OPMODE_STA);
        if (r.suspended)
            v->mlo_ctx = &mi;
        g_wlan_bcn_offload_release = r.release;
        const uint32_t mark = wlan_log_mem_written();
        up_cmd c;
        c.vdev_id = r.vdev_id;
        c.aid = 1;
        up(c);
        ASSERT_TRUE(is_up(v));
        // The start is logged for the suspended rows too: the offload is started first and
        // released afterwards, so this line alone does not tell whether the entry is still there.
        const auto start = logs_since(mark, "wlan_beacon_offload_start: vdev_id=%d, kind=%d, enable=%d");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].args, (std::vector<uint32_t>{r.vdev_id, WLAN_BCN_OFFLOAD_STA, 1}));
        EXPECT_EQ(wlan_beacon_offload_kinds(v), r.kinds);
        // The list holds one bit per vdev id. The shift binds tighter than &, so this picks the
        // bit of this vdev.
        EXPECT_EQ(wlan_beacon_offload_list(0, WLAN_BCN_OFFLOAD_STA) >> r.vdev_id & 1u, r.kinds != 0 ? 1u : 0u);
        /* The test's handler reads up's events only. */
        (void)wlan_vdev_event_handler_unregister(v, evt_hdlr, nullptr);
        wlan_vdev_stop(v);
        EXPECT_EQ(wlan_beacon_offload_kinds(v), 0u) << "the stop releases them";
        // mi dies with this test, so the link is cut at the end of the row, after the stop has run
        // with it in place.
        v->mlo_ctx = nullptr;
    }
    g_wlan_bcn_offload_release = saved_release;
}

/* A station that comes up lets its beacon-miss detection run for the vdev
 * manager's module (start held it) and takes an idle quiet context; down
 * gives the context back.  An AP takes none. */
TEST_F(VdevUp, StationUpEnablesItsBeaconMissModuleAndTakesAQuietContextUntilDown)
{
    wlan_quiet_ie_sta_reset();
    wlan_swbmiss_reset();
    wlan_swbmiss_init(dev_);
    wlan_vdev *v = made(1, WLAN_IC_OPMODE_STA);
    wlan_vdev *ap = made(2, WLAN_IC_OPMODE_AP);
    /* "WLAN RT0" with its timer list: the beacon-miss timers run there. */
    timer_thread_support::timer_thread rt0(1);
    const wlan_quiet_sta *q = nullptr;
    rt0.run([&] {
        v->swbmiss = wlan_swbmiss_vdev_attach(v);
        ASSERT_NE(v->swbmiss, nullptr);
        // Two modules hold the detection. If the vdev manager's hold were the only one, up
        // clearing the whole bitmap would look the same as up clearing its own bit.
        wlan_swbmiss_disable(v->swbmiss, WLAN_SWBMISS_MOD_VDEV);
        wlan_swbmiss_disable(v->swbmiss, WLAN_SWBMISS_MOD_SCAN);
        ASSERT_NE(v->swbmiss->disable_bitmap & (1u << WLAN_SWBMISS_MOD_VDEV), 0u);
        EXPECT_EQ(wlan_quiet_ie_sta_get(v), nullptr);
        up_cmd c;
        c.vdev_id = 1;
        c.aid = 3;
        up(c);
        c.vdev_id = 2;
        up(c);
        ASSERT_TRUE(is_up(v));
        ASSERT_TRUE(is_up(ap));
        EXPECT_EQ(v->swbmiss->disable_bitmap & (1u << WLAN_SWBMISS_MOD_VDEV), 0u);
        EXPECT_NE(v->swbmiss->disable_bitmap & (1u << WLAN_SWBMISS_MOD_SCAN), 0u) << "other modules keep theirs";
        q = wlan_quiet_ie_sta_get(v);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->vdev_id, 1u);
        EXPECT_EQ(q->flags, 0u) << "no quiet period yet";
        EXPECT_EQ(q->quiet_timer.next, CMNOS_TIMER_NOT_LISTED);
        EXPECT_EQ(q->guard_timer.next, CMNOS_TIMER_NOT_LISTED);
        EXPECT_EQ(wlan_quiet_ie_sta_get(ap), nullptr);
        /* A second up keeps the context it has. */
        c.vdev_id = 1;
        up(c);
        // Compared by address: a second context for the same vdev would leave the first one taken
        // with nobody to give it back.
        EXPECT_EQ(wlan_quiet_ie_sta_get(v), q);
    });
    rt0.run([&] {
        /* The test's handler reads up's events only. */
        (void)wlan_vdev_event_handler_unregister(v, evt_hdlr, nullptr);
        wlan_vdev_down(v);
        EXPECT_FALSE(is_up(v));
        EXPECT_EQ(wlan_quiet_ie_sta_get(v), nullptr);
        // An ASSERT that fails in the first run leaves that lambda and not the test, so this run
        // still happens and may find nothing attached.
        if (v->swbmiss != nullptr)
            wlan_swbmiss_vdev_free(v->swbmiss);
        v->swbmiss = nullptr;
        wlan_swbmiss_reset();
        wlan_quiet_ie_sta_reset();
    });
}

/* ---- the host's builder ----------------------------------------------------------------------- */

TEST(VdevUpHost, BuilderGoldenBytes)
{
    host::wmi_vdev_up_params p;
    p.vdev_id = 3;
    p.aid = 0x12;
    const uint8_t b[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t t[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x50};
    memcpy(p.bssid, b, 6);
    memcpy(p.trans_bssid, t, 6);
    p.profile_idx = 5;
    p.profile_num = 8;
    p.flags = 1;
    // The header says 0x24, or 36 bytes, for tag 0x3D. A MAC address takes two whole words, so two
    // zero bytes follow its six octets. Together with the header that makes 40 bytes.
    const bytes want = {0x24, 0x00, 0x3D, 0x00, 3, 0, 0, 0, 0x12, 0, 0, 0, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0,
                        0x02, 0x11, 0x22, 0x33, 0x44, 0x50, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(host::wmi_vdev_up_tlvs(p), want);
    // The association id is printed in decimal, so 0x12 appears as 18.
    EXPECT_EQ(host::wmi_vdev_up_line(p), "vdev up: vdev 3 aid 18 BSSID 02:11:22:33:44:55");
}

/* The image's definition of the command: one 40-byte fixed part. */
TEST(VdevUpHost, TlvDefinition)
{
    wmi_tlv_field_desc d{};
    // The other checks read d, which stays zeroed when the lookup fails, so a failure has to end
    // the test here.
    ASSERT_EQ(wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, WMI_VDEV_UP_CMDID, 0, &d), 0);
    EXPECT_EQ(d.field_count, 1u);
    EXPECT_EQ(d.tag, WMI_TLV_TAG_VDEV_UP_CMD);
    // The host's constant and the image's are separate names for the same tag. If they part, the
    // host builds a command the image does not recognise.
    EXPECT_EQ(d.tag, (uint32_t)host::WMI_HOST_TAG_VDEV_UP);
    EXPECT_EQ(d.elem_size, WLAN_VDEV_UP_FIXED_LEN);
    EXPECT_EQ(d.count, 1u);
    EXPECT_EQ(d.variable, 0u);
}

}  // namespace
