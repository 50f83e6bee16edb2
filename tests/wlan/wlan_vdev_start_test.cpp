/*
 * vdev start and restart: the command's refusals and their start
 * response, the bad-input guards, the start up to the channel request
 * (SSID, parameters, AP pause, resource-manager link, HP window), restart
 * on the same and on another frequency, the NOL refusal inside the start,
 * the partner-link bound and the IEEE channel numbers.
 *
 * The test plays "WLAN RT0".  The vdevs are records of the table made
 * "created" by hand over zeroed WAL vdevs; the start's neighbours (pause,
 * link, HP window, stop, down, MAC of a channel) are recorded through the
 * start's neighbour table; the WAL DFS and transmit calls are read from
 * their records.  Events are caught where they leave for HTC.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hw/hw_model.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/wal_tx_vdev_up_calls_double.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/resmgr_testing.h"
#include "wlan/resmgr/resmgr_types.h"
#include "wlan/resmgr/virtual_channel.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_migrate_testing.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_pause.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"
#include "wlan/wlan_vdev_up.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

// Format text that logs_since looks the refusal log up by. It has to match the logged format, and
// the tests read its two arguments as vdev id and status.
const char kRejectLog[] = "VDEV_START_REJECT vdev_id: 0x%x Status: %d ";

/* ---- the start's neighbours ----------------------------------------------------------- */

struct pause_call {
    // One recorded pause. The flags are copied at the call because the start changes them later:
    // bit 31 is set while a restart to another frequency pauses and is clear again once the start
    // is through.
    uint32_t vdev_id, timeout, module;
    uint32_t ctrl_flags;          /* at the time of the call */
};
std::vector<pause_call> g_pauses;
// One recorded link request. The request holds its channel by pointer, so the descriptor is copied
// beside it; the tests read this copy and not req.chan, which need not outlive the call.
struct link_call {
    uint32_t vdev_id;
    wlan_vdev_link_req req;
    wlan_vdev_chan_desc chan;
};
std::vector<link_call> g_links;
std::vector<uint32_t> g_hp_starts, g_stops, g_downs;
// MAC that fake_chan_mac answers for whatever channel it is asked about. 0xFF stands for the
// vdev's own MAC, so a start stays where it is unless a test sets another number.
uint32_t g_chan_mac;
// Only the addresses of these bytes matter, as link handles. The index is the vdev id modulo 4, so
// vdev 4 gets element 0 and vdevs 2 and 6 would share element 2.
uint8_t g_link_obj[4];

// Records the pause and pauses nothing, so the tests need no transmit path behind it.
int32_t fake_pause(wlan_vdev *v, uint32_t timeout, uint32_t module)
{
    g_pauses.push_back({v->vdev_id, timeout, module, v->ctrl_flags});
    return 24;
}
// Answers a non-null handle, which the start keeps in resmgr_link. Nothing may look behind it as a
// link object; the tests that do so run on VdevStartResmgr with the real function.
void *fake_link_create(wlan_vdev *v, wal_pdev *, const wlan_vdev_link_req *req)
{
    g_links.push_back({v->vdev_id, *req, *req->chan});
    return &g_link_obj[v->vdev_id % 4];
}
void fake_hp_start(wlan_vdev *v) { g_hp_starts.push_back(v->vdev_id); }
// Recorded, but the deactivation itself is real, so the active state and the counts follow. The
// start asks for this on a vdev's first start too: ApStartUpToTheChannelRequest expects one entry
// for vdev 4.
void fake_stop(wlan_vdev *v)
{
    g_stops.push_back(v->vdev_id);
    wlan_vdev_start_deactivate(v);
}
// Clears the up bit as well as recording, so a vdev taken down by one restart is no longer up for
// the next. The cast is there because ~ yields an int while the state is 16 bits wide.
void fake_down(wlan_vdev *v)
{
    g_downs.push_back(v->vdev_id);
    v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
}
uint32_t fake_chan_mac(wlan_vdev *v, const wlan_vdev_chan_tlv *) { return g_chan_mac == 0xFFu ? v->mac_id : g_chan_mac; }
// Filled by position, so the order has to follow the members of wlan_vdev_start_ops. Installing a
// null table instead brings the real neighbours back, which restore() and VdevStartResmgr rely on.
const wlan_vdev_start_ops k_start_ops = {fake_pause, fake_link_create, fake_hp_start, fake_stop, fake_down,
                                         fake_chan_mac};

/* ---- the host's command ------------------------------------------------------------------ */

/* Channel info bits. */
constexpr uint32_t kDfs = 1u << 10;
// A station's DFS domain is compared only with this bit set. With the MAC on domain 1 and the
// command on 2, kDfs alone lets a station start, while kDfs with this bit gives status 4.
constexpr uint32_t kStaDfs = 1u << 20;

// The host's command as plain values. The defaults make a start that an AP is granted, so a test
// changes just what it is about. dfs_domain 1 equals the domain SetUp gives MAC 0; a different one
// is refused on a DFS channel.
struct start_cmd {
    uint32_t vdev_id = 0;
    uint32_t requestor = 0;
    uint32_t bcn_intval = 100;
    uint32_t dtim = 1;
    uint32_t flags = 0;
    uint32_t ssid_len = 4;
    // Longer than the 32 bytes the command can carry, so that a test can claim an SSID of 40 bytes
    // and see it cut.
    uint8_t ssid[40] = {'t', 'e', 's', 't'};
    uint32_t bcn_rate = 0;
    uint32_t no_hw_ack = 0;
    uint32_t pref_tx = 2, pref_rx = 2;
    uint32_t he_ops = 0;
    uint32_t cac = 60;
    uint32_t dfs_domain = 1;
    uint32_t mbssid = 0, trans = 0;
    uint32_t puncture = 0;
    uint32_t p59 = 0x11, p5a = 0x22;
    uint32_t fixed_words = 30;    /* words after the header: 30 is the whole layout */
    /* channel */
    bool with_chan = true;
    // info holds the PHY mode in its low bits and the channel flags, such as kDfs, above them.
    uint32_t mhz = 5180, bcf1 = 5180, bcf2 = 0, info = 10;  /* phy mode 10 */
    // The bytes of these words end up in the channel record. From reg1, 0x05 is the minimum power,
    // 0x1E the maximum and 0x17 the regulatory maximum. From reg2, 0x03 is the antenna maximum,
    // and 0x1E comes out doubled as the transmit maximum: 30 becomes 60, or 0x3C.
    uint32_t reg1 = 0x00171E05u, reg2 = 0x00001E03u;
    /* multi-link */
    bool with_ml = false;
    uint32_t link_flags = 0;
    uint32_t partners = 0;
};

/* The parsed command as the dispatcher hands it over: seven entries. */
struct parsed_start {
    // The entries below point into these buffers, so the object has to live until the handler has
    // returned, and a copy of it would still point at the first one's bytes.
    bytes fixed, chan, ml, partner;
    // Entry 0 is the fixed part, 1 the channel, 5 the multi-link parameters and 6 the partner
    // array. Entries 2 to 4 stay zero, and so does an optional part the command leaves out, which
    // is how the handler sees it as missing.
    wmi_parsed_ent ent[7]{};
    explicit parsed_start(const start_cmd &c)
    {
        // Zeroed because words 15, 16, 23 and 26 are not set below and go out as 0.
        uint32_t w[30] = {};
        w[0] = c.vdev_id;
        w[1] = c.requestor;
        w[2] = c.bcn_intval;
        w[3] = c.dtim;
        w[4] = c.flags;
        w[5] = c.ssid_len;
        // Words 6 to 13 are the 32-byte SSID field. Bytes 32 to 39 of the array stay behind, so
        // for a 40-byte SSID the length word alone speaks of them.
        memcpy(&w[6], c.ssid, 32);
        w[14] = c.bcn_rate;
        w[17] = c.no_hw_ack;
        w[18] = c.pref_tx;
        w[19] = c.pref_rx;
        w[20] = c.he_ops;
        w[21] = c.cac;
        w[22] = c.dfs_domain;
        w[24] = c.mbssid;
        w[25] = c.trans;
        w[27] = c.puncture;
        w[28] = c.p59;
        w[29] = c.p5a;
        // The header has the tag in its upper half and the byte count after the header in its
        // lower half: 30 words give 120, and the buffer is 124 bytes with the header. With
        // fixed_words at 0 the buffer is the bare header.
        put_le(fixed, 0x37u << 16 | 4 * c.fixed_words);
        // fixed_words must not exceed 30, the size of w. A smaller number cuts the tail off, as an
        // older host's command would.
        for (uint32_t i = 0; i < c.fixed_words; i++)
            put_le(fixed, w[i]);
        // The address is taken after the last append, since a growing vector may move its bytes.
        ent[0] = {fixed.data(), 1, 0};
        if (c.with_chan) {
            // 24 is the length of the six words that follow the header.
            chan = le_words({0x38u << 16 | 24, c.mhz, c.bcf1, c.bcf2, c.info, c.reg1, c.reg2});
            ent[1] = {chan.data(), 1, 0};
        }
        if (c.with_ml) {
            ml = le_words({0x3Fu << 16 | 4, c.link_flags});
            ent[5] = {ml.data(), 1, 0};
        }
        for (uint32_t i = 0; i < c.partners; i++) {
            // Two words carry more than the start should keep. The link id word has bit 8 set
            // above the low byte i, and the second address word has 0xABCD above the two bytes
            // that complete a six-byte address. PartnerLinksAreBoundedByRoomAndCount checks that
            // both extras are dropped.
            bytes p = le_words({0x40u << 16 | 20, 10 + i, 0x100u | i, 0x33221100u + i, 0xABCD5544u, 1u << 14});
            partner.insert(partner.end(), p.begin(), p.end());
        }
        // Set after the loop, because an insert may move the buffer. The partners lie back to
        // back, 24 bytes each with the header, and the count goes in the entry. With no partners
        // the entry keeps its null pointer.
        if (c.partners)
            ent[6] = {partner.data(), c.partners, 0};
    }
};

// Fixture with a configured count of eight vdevs, so id 8 is the first one past it. The members
// are public because the refusal table prepares its rows through plain functions that are handed a
// VdevStart pointer.
class VdevStart : public WlanDevTest<8> {
public:
    wal_pdev wal_{};
    // Only its address is used: a vdev that points at it counts as having its BSS peer, which an
    // AP needs for a restart.
    wlan_peer bss_peer_{};

    // What is cleared here is global and outlives the fixture. Without it a row of a table test,
    // or the next test, would count the calls of the one before.
    void prepare() override
    {
        wlan_vdev_start_ops_set(&k_start_ops);
        wlan_vdev_start_reset();
        wal_dfs_calls_reset();
        wal_tx_vdev_up_asked_forget();
        // No 6 GHz capability by default, so 5935 MHz is refused until a test sets bit 0.
        phyrf_trx_6g_caps_set(0);
        g_pauses.clear();
        g_links.clear();
        g_hp_starts.clear();
        g_stops.clear();
        g_downs.clear();
        g_chan_mac = 0xFF;
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before pdev_ is used.
        if (HasFatalFailure())
            return;
        pdev_->wal_dev = &wal_;
        wal_dfs_pdev_attach(&wal_);
        bind_wal_vdevs();
        for (uint32_t i = 0; i < kVdevs; i++)
            wal_vdevs_[i].tsf_id = i;
        // Matches the default dfs_domain of start_cmd. With another value the DFS starts in this
        // file would be refused with status 4.
        wlan_vdev_start_mac_get(0)->dfs_domain = 1;
    }
    void restore() override
    {
        wlan_vdev_start_ops_set(nullptr);
        wlan_vdev_start_reset();
        wal_dfs_calls_reset();
        phyrf_trx_6g_caps_set(0);
    }
    // Goes in through the command handler, as the host's command does; restart 1 makes it a
    // restart. The length passed is that of the fixed part with its header, and the handler uses
    // it to tell a short command. The parsed form lives until the handler is back.
    static void start(const start_cmd &c, uint32_t restart = 0)
    {
        parsed_start p(c);
        wlan_vdev_start_cmd_hdlr(p.ent, (uint32_t)p.fixed.size(), restart);
    }
    /* Start events sent so far, as {vdev id, type, status} and whole. */
    static std::vector<bytes> start_resps()
    {
        std::vector<bytes> out;
        // Events pile up over a test, so a second start's answer follows the first one's. Tests
        // with several starts compare the count or take the last entry.
        for (const auto &e : g_sent)
            if (e.id() == WLAN_VDEV_START_RESP_EVENTID)
                out.push_back(e.payload());
        return out;
    }
    // The parameters the start has set, in the order it set them and across all starts since the
    // last reset.
    static std::vector<wlan_vdev_start_param> params()
    {
        wlan_vdev_start_param t[WLAN_VDEV_START_PARAM_TRACE];
        uint32_t n = wlan_vdev_start_param_trace(t, WLAN_VDEV_START_PARAM_TRACE);
        return std::vector<wlan_vdev_start_param>(t, t + n);
    }
    // Answers the first entry with this id, so after two starts it gives the value of the earlier
    // one. An id that was not set gives 0xDEADBEEF, which keeps "set to 0" apart from "not set".
    static uint32_t param_of(uint32_t id, bool *found = nullptr)
    {
        for (const auto &p : params())
            if (p.param_id == id) {
                if (found)
                    *found = true;
                return p.value;
            }
        if (found)
            *found = false;
        return 0xDEADBEEFu;
    }
};

/* ---- the refusal event ------------------------------------------------------------------ */

TEST_F(VdevStart, RejectEventGoldenBytes)
{
    // Mark in the log taken before the calls, so that logs_since finds just what they wrote.
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_send_start_reject(3, 1, 6);
    wlan_vdev_send_start_reject(0x1F, 0, -1);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].id(), 0x5001u);
    // The header word is 0x00280038: 0x38 is 56 bytes after the header, 60 with it. Everything
    // beyond the five leading words has to be zero.
    bytes want(60, 0);
    const uint8_t head[] = {0x38, 0x00, 0x28, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x06, 0, 0, 0};
    memcpy(want.data(), head, sizeof(head));
    EXPECT_EQ(g_sent[0].payload(), want);
    // The largest values go out unchanged: vdev id 0x1F is still written as given, and status -1
    // becomes four 0xFF bytes.
    const uint8_t head2[] = {0x38, 0x00, 0x28, 0x00, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0x00, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    memcpy(want.data(), head2, sizeof(head2));
    EXPECT_EQ(g_sent[1].payload(), want);
    const auto l = logs_since(seq, "VDEV_SEQ_DBG VDEV_START/RESTART_RESP failed");
    ASSERT_EQ(l.size(), 2u);
    // The log has the status before the type, while the event has the type (offset 12) before the
    // status (offset 16).
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{3, 6, 1}));
}

/* ---- the refusals ------------------------------------------------------------------------ */

struct refusal_case {
    const char *name;
    uint8_t opmode;
    uint32_t restart;
    start_cmd cmd;
    int32_t status;               /* 0: accepted */
    // Kept apart from the event's status because the two can differ: a second plain station
    // answers -1 but logs 65281, whereas the missing BSS peer logs the same -1 it answers.
    uint32_t logged;              /* status in the reject log */
    const char *why_log;          /* the cause's own log, or null */
    // Runs after vdev 2 is created and before the start. It is a plain function pointer, so the
    // lambdas given here cannot capture and reach the fixture through their argument.
    void (*prep)(VdevStart *t);
};

TEST_F(VdevStart, RefusalsAnswerWithStatusAndLog)
{
    // Each row is about vdev 2, with the centre frequency on the channel itself.
    auto cmd = [](uint32_t mhz, uint32_t info, uint32_t tx = 2, uint32_t rx = 2) {
        start_cmd c;
        c.vdev_id = 2;
        c.mhz = c.bcf1 = mhz;
        c.info = info;
        c.pref_tx = tx;
        c.pref_rx = rx;
        return c;
    };
    auto dom = [](start_cmd c, uint32_t d) {
        c.dfs_domain = d;
        return c;
    };
    auto req5 = [](start_cmd c) {
        c.requestor = 5;
        return c;
    };
    // Marks vdev 2 as a transmitting MBSSID vdev that names itself as the transmitter.
    auto mbss = [](start_cmd c) {
        c.mbssid = 0x2;
        c.trans = 2;
        return c;
    };
    const char *nol = "VDEV_START NOL check Fail vdev_id= 0x%x ";
    const char *reg = "VDEV_START Fail vdev_id= 0x%x due to regulatory violation";
    const char *peer = "VDEV_START BSS Peer not created vdev_id= 0x%x ";
    auto with_nol = [](VdevStart *t) { wal_dfs_nol_add(&t->wal_, 5260); };
    auto with_sta = [](VdevStart *t) {
        wlan_vdev *o = t->created(5, WLAN_IC_OPMODE_STA);
        o->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
    };
    // Differs from with_sta in the sub-type alone, which shows that the one-station rule counts
    // plain stations.
    auto with_sta_sub = [](VdevStart *t) {
        wlan_vdev *o = t->created(5, WLAN_IC_OPMODE_STA, 1);
        o->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
    };
    // Sets the MAC's count as if a transmitting vdev were running already; one is the limit, so
    // the next gets status 7.
    auto with_tx = [](VdevStart *) { wlan_vdev_start_mac_get(0)->mbssid_tx_count = 1; };
    auto with_peer = [](VdevStart *t) { t->vdev(2)->bss_peer = &t->bss_peer_; };
    auto with_6g0 = [](VdevStart *) { phyrf_trx_6g_caps_set(0x1); };
    // The rows mostly come in pairs, one refused and a near neighbour that passes, so each pair
    // pins one condition. The second row also shows an order: its AP has no BSS peer, yet the
    // restart answers 3 for the NOL and not -1 for the peer. It has no DFS bit either, so the NOL
    // check does not depend on that.
    const refusal_case cases[] = {
        {"NOL on 5 GHz", WLAN_IC_OPMODE_AP, 0, cmd(5260, 10 | kDfs), 3, 3, nol, with_nol},
        {"NOL checked on a restart too", WLAN_IC_OPMODE_AP, 1, cmd(5260, 10), 3, 3, nol, with_nol},
        {"DFS domain differs on an AP", WLAN_IC_OPMODE_AP, 0, dom(cmd(5260, 10 | kDfs), 2), 4, 4, nullptr, nullptr},
        {"DFS domain of the second segment", WLAN_IC_OPMODE_AP, 0, dom(cmd(5260, 10 | (1u << 16)), 3), 4, 4, nullptr,
         nullptr},
        {"station without the DFS rule bit passes", WLAN_IC_OPMODE_STA, 0, dom(cmd(5260, 10 | kDfs), 2), 0, 0, nullptr,
         nullptr},
        {"station with the DFS rule bit", WLAN_IC_OPMODE_STA, 0, dom(cmd(5260, 10 | kDfs | kStaDfs), 2), 4, 4, nullptr,
         nullptr},
        {"equal DFS domain passes", WLAN_IC_OPMODE_AP, 0, cmd(5260, 10 | kDfs), 0, 0, nullptr, nullptr},
        {"5935 without capability bit 0", WLAN_IC_OPMODE_AP, 0, cmd(5935, 10), 5, 5, reg, nullptr},
        {"5935 with capability bit 0", WLAN_IC_OPMODE_AP, 0, cmd(5935, 10), 0, 0, nullptr, with_6g0},
        {"5955 is never refused by that rule", WLAN_IC_OPMODE_AP, 0, cmd(5955, 10), 0, 0, nullptr, nullptr},
        {"7115 needs bit 1", WLAN_IC_OPMODE_AP, 0, cmd(7115, 10), 5, 5, reg, with_6g0},
        {"streams 3/3", WLAN_IC_OPMODE_AP, 0, cmd(5180, 10, 3, 3), 6, 6, nullptr, nullptr},
        {"streams 3/2 pass", WLAN_IC_OPMODE_AP, 0, cmd(5180, 10, 3, 2), 0, 0, nullptr, nullptr},
        {"one transmitting MBSSID vdev too many", WLAN_IC_OPMODE_AP, 0, mbss(cmd(5180, 10)), 7, 7, nullptr, with_tx},
        {"first transmitting MBSSID vdev", WLAN_IC_OPMODE_AP, 0, mbss(cmd(5180, 10)), 0, 0, nullptr, nullptr},
        {"second plain station", WLAN_IC_OPMODE_STA, 0, cmd(5180, 10), -1, 65281, nullptr, with_sta},
        {"second plain station for the resource manager", WLAN_IC_OPMODE_STA, 0, req5(cmd(5180, 10)), 0, 0, nullptr,
         with_sta},
        {"other station of another sub-type", WLAN_IC_OPMODE_STA, 0, cmd(5180, 10), 0, 0, nullptr, with_sta_sub},
        {"restart of an AP without BSS peer", WLAN_IC_OPMODE_AP, 1, cmd(5180, 10), -1, 0xFFFFFFFFu, peer, nullptr},
        {"start of that AP", WLAN_IC_OPMODE_AP, 0, cmd(5180, 10), 0, 0, nullptr, nullptr},
        {"restart of an AP with its BSS peer", WLAN_IC_OPMODE_AP, 1, cmd(5180, 10), 0, 0, nullptr, with_peer},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh device. TearDown comes first because the test framework has
        // already run SetUp once; the SetUp of the last row is then matched by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        created(2, c.opmode);
        if (c.prep)
            c.prep(this);
        const uint32_t seq = wlan_log_mem_written();
        start(c.cmd, c.restart);
        const auto resps = start_resps();
        const auto rej = logs_since(seq, kRejectLog);
        // An accepted start sends no event at this point, so the proof is silence together with
        // the active bit.
        if (c.status == 0) {
            EXPECT_TRUE(resps.empty());
            EXPECT_TRUE(rej.empty());
            EXPECT_NE(vdev(2)->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
            continue;
        }
        ASSERT_EQ(resps.size(), 1u);
        bytes want(60, 0);
        // Header, vdev 2, requestor 0, type (0 start, 1 restart) and status. The one row with
        // requestor 5 is accepted, so 0 holds for each event compared here. A status of -1 is
        // written as 0xFFFFFFFF.
        const uint32_t words[5] = {0x00280038u, 2, 0, c.restart, (uint32_t)c.status};
        for (int i = 0; i < 5; i++)
            for (int k = 0; k < 4; k++)
                want[4 * i + k] = (uint8_t)(words[i] >> (8 * k));
        EXPECT_EQ(resps[0], want);
        ASSERT_EQ(rej.size(), 1u);
        EXPECT_EQ(rej[0].args, (std::vector<uint32_t>{2, c.logged}));
        if (c.why_log) {
            const auto w = logs_since(seq, c.why_log);
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].args, (std::vector<uint32_t>{2}));
        }
        /* A refused start changes nothing of the vdev's started state. */
        EXPECT_EQ(vdev(2)->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
        EXPECT_TRUE(g_links.empty());
        EXPECT_TRUE(g_hp_starts.empty());
    }
}

/* ---- bad input ------------------------------------------------------------------------------ */

TEST_F(VdevStart, BadCommandFieldsAreRefusedWithInvalid)
{
    // Each row spoils one field of a good command. Some values would look valid if they were
    // narrowed before the check: 0x10000 + 5180 cut to 16 bits is 5180, and 0x101 streams cut to 8
    // bits is 1. In mbssid, 0x2 means transmitting and 0x4 non-transmitting, so 0x6 claims both;
    // trans 8 is the first id past the configured count.
    struct bad_case {
        const char *name;
        void (*edit)(start_cmd &c);
        uint32_t restart;
    } cases[] = {
        {"PHY mode 33 beyond the arbitration table", [](start_cmd &c) { c.info = 33; }, 0},
        {"PHY mode 63", [](start_cmd &c) { c.info = 63 | kDfs; }, 0},
        {"no frequency", [](start_cmd &c) { c.mhz = 0; }, 0},
        {"frequency above 6 GHz", [](start_cmd &c) { c.mhz = 7200; }, 0},
        {"frequency past 16 bits", [](start_cmd &c) { c.mhz = 0x10000u + 5180; }, 0},
        {"centre frequency past 6 GHz", [](start_cmd &c) { c.bcf1 = 0xFFFFFFFFu; }, 0},
        {"transmit streams 9", [](start_cmd &c) { c.pref_tx = 9; }, 0},
        {"receive streams 0x101", [](start_cmd &c) { c.pref_rx = 0x101; }, 0},
        {"transmitting and non-transmitting at once", [](start_cmd &c) { c.mbssid = 0x6; }, 0},
        {"transmitting vdev outside the table", [](start_cmd &c) { c.mbssid = 0x4; c.trans = 32; }, 0},
        {"transmitting vdev past the configured count", [](start_cmd &c) { c.mbssid = 0x4; c.trans = 8; }, 0},
        {"restart with PHY mode 40", [](start_cmd &c) { c.info = 40; }, 1},
    };
    for (const auto &bc : cases) {
        SCOPED_TRACE(bc.name);
        TearDown();
        SetUp();
        // The AP has its BSS peer, so the restart row is refused for its PHY mode and not for a
        // missing peer.
        created(1, WLAN_IC_OPMODE_AP)->bss_peer = &bss_peer_;
        start_cmd c;
        c.vdev_id = 1;
        bc.edit(c);
        const uint32_t seq = wlan_log_mem_written();
        start(c, bc.restart);
        const auto resps = start_resps();
        ASSERT_EQ(resps.size(), 1u);
        // Offsets 12 and 16 are the type and the status words. Status 14 is the common answer to a
        // malformed field, unlike the separate numbers of the policy refusals.
        EXPECT_EQ(rd32(&resps[0][12]), bc.restart);
        EXPECT_EQ(rd32(&resps[0][16]), 14u);
        EXPECT_EQ(logs_since(seq, kRejectLog).size(), 1u);
        EXPECT_EQ(vdev(1)->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
        // The command is turned down before a request is built from it.
        EXPECT_EQ(wlan_vdev_start_last_req(), nullptr);
    }
}

/* Unknown and free vdevs, a missing channel and a fixed part too short to
 * hold the vdev id: nothing is answered and nothing changes. */
TEST_F(VdevStart, UnknownFreeOrChannelessCommandsAreDropped)
{
    created(1, WLAN_IC_OPMODE_AP);
    const uint32_t ids[] = {3 /* free */, 8 /* past the configured count */, 32, 0xFFFFFFFFu};
    for (uint32_t restart : {0u, 1u})
        for (uint32_t id : ids) {
            start_cmd c;
            c.vdev_id = id;
            start(c, restart);
        }
    start_cmd no_chan;
    no_chan.vdev_id = 1;
    no_chan.with_chan = false;
    // Marked after the loop above, so the one expected log belongs to the command without a
    // channel.
    const uint32_t seq = wlan_log_mem_written();
    start(no_chan);
    EXPECT_EQ(logs_since(seq, "VDEV_START no channel vdev_id %d").size(), 1u);
    start_cmd tiny;
    tiny.vdev_id = 1;
    tiny.fixed_words = 0;
    start(tiny);
    wlan_vdev_start_cmd_hdlr(nullptr, 0, 0);
    // Not even a refusal goes out, although vdev 1 exists and the command without a channel named
    // it.
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(wlan_vdev_start_last_req(), nullptr);
    EXPECT_TRUE(g_pauses.empty());
    EXPECT_EQ(wlan_vdev_count_active(), 0u);
}

/* An older host's fixed part (the first 8 words only) reads as zeros past
 * its end: no SSID beyond what it holds, streams 0, parameters 0x59/0x5a 0. */
TEST_F(VdevStart, ShortFixedPartReadsZerosPastItsEnd)
{
    created(1, WLAN_IC_OPMODE_AP);
    start_cmd c;
    c.vdev_id = 1;
    c.ssid_len = 32;
    memset(c.ssid, 'x', sizeof(c.ssid));
    // Words 0 to 5 and two SSID words get through. The length word is among them, so the start
    // sees ssid_len 32 with only 8 bytes behind it.
    c.fixed_words = 8;            /* vdev id .. first 8 SSID bytes */
    start(c);
    EXPECT_TRUE(start_resps().empty());
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev(1));
    // The length is kept as the host gave it, and the 24 bytes that were not sent read as zero.
    // They must not come from memory past the command.
    EXPECT_EQ(info->ssid_len, 32u);
    EXPECT_EQ(std::string((const char *)info->ssid, 8), "xxxxxxxx");
    EXPECT_EQ(info->ssid[8], 0u);
    EXPECT_EQ(info->tx_streams[0], 0u);
    // The parameters are still written, with the value 0: had they been skipped, param_of would
    // answer 0xDEADBEEF.
    EXPECT_EQ(param_of(0x59), 0u);
    EXPECT_EQ(param_of(0x5a), 0u);
}

/* ---- the start up to the channel request -------------------------------------------------- */

TEST_F(VdevStart, ApStartUpToTheChannelRequest)
{
    created(4, WLAN_IC_OPMODE_AP);
    start_cmd c;
    c.vdev_id = 4;
    c.ssid_len = 40;
    // Neighbouring letters differ, so an SSID copied from the wrong offset would not compare
    // equal.
    for (int i = 0; i < 40; i++)
        c.ssid[i] = (uint8_t)('A' + i % 26);
    c.flags = 0x1 | 0x8 | 0x30;   /* hidden, control 2 bit 0, bits 4 and 5 passed */
    c.no_hw_ack = 1;
    c.pref_tx = 2;
    c.pref_rx = 1;
    c.info = 10 | (1u << 14);
    c.puncture = 0xABCD1234u;
    const uint32_t seq = wlan_log_mem_written();
    start(c);
    EXPECT_TRUE(start_resps().empty());

    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev(4));
    EXPECT_EQ(info->ssid_len, 32u);
    EXPECT_EQ(memcmp(info->ssid, c.ssid, 32), 0);
    EXPECT_EQ(vdev(4)->ctrl_flags & 0x1u, 1u);
    EXPECT_EQ(vdev(4)->ctrl_flags2 & 0x1u, 1u);
    // One stream number from the command fills all three slots.
    // NolInsideStartAnswersAndSuspendsOnce sets slot 1 alone and finds it in the response.
    EXPECT_EQ(std::vector<uint8_t>(info->tx_streams, info->tx_streams + 3), (std::vector<uint8_t>{2, 2, 2}));
    EXPECT_EQ(std::vector<uint8_t>(info->rx_streams, info->rx_streams + 3), (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_NE(vdev(4)->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
    EXPECT_EQ(wlan_vdev_count_active(), 1u);

    /* The request. */
    const wlan_vdev_start_req *req = wlan_vdev_start_last_req();
    ASSERT_NE(req, nullptr);
    // Bit 0 and bits 4 and 5 reach the request, but 0x8 does not: it has gone to ctrl_flags2
    // instead.
    EXPECT_EQ(req->start_flags, 0x1u | 0x30u);
    EXPECT_EQ(req->chan.chan_mhz, 5180u);
    EXPECT_EQ(req->link_chan.chan_mhz, 5180u);
    // The command's word was 0xABCD1234; the low 16 bits are kept, and both bitmaps get the same
    // value.
    EXPECT_EQ(req->puncture_bitmap, 0x1234u);
    EXPECT_EQ(req->puncture_bitmap2, 0x1234u);

    /* The channel record: AP bit 15, bit 3, narrow bit 0. */
    const wlan_vdev_chan_desc &d = info->chan.chan;
    EXPECT_EQ(d.chan_mhz, 5180u);
    EXPECT_EQ(d.phy_mode, 10u);
    EXPECT_EQ(d.chan_flags, 0x8000u | 0x8u | 0x1u);
    EXPECT_EQ(d.reg_max_power, 0x17u);
    EXPECT_EQ(d.max_tx_power, 0x3Cu);
    EXPECT_EQ(d.antenna_max, 0x03u);
    EXPECT_EQ(d.min_power, 0x05u);
    EXPECT_EQ(d.max_power, 0x1Eu);
    EXPECT_NE(vdev(4)->ctrl_flags & (1u << 19), 0u);

    /* Parameters, in order. */
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto &p : params())
        got.push_back({p.param_id, p.value});
    // Compared as a whole, so an extra, missing or swapped write fails too. The beacon interval is
    // the one value converted: 100 TU of 1024 microseconds are 102400.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {60, 100u << 10}, {0x10, 5180}, {0x57, 10}, {0x3b, 5}, {0x3a, 1}, {0x59, 0x11}, {0x5a, 0x22}};
    EXPECT_EQ(got, want);

    /* Paused under module 8, link, HP window; previous activity stopped. */
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0].module, 8u);
    ASSERT_EQ(g_links.size(), 1u);
    EXPECT_EQ(g_links[0].req.priority, 0x6400u);
    EXPECT_EQ(g_links[0].req.flags, 0u);
    EXPECT_EQ(g_links[0].req.duration, 0u);
    EXPECT_EQ(g_links[0].chan.chan_mhz, 5180u);
    EXPECT_EQ(vdev(4)->resmgr_link, &g_link_obj[0]);
    EXPECT_EQ(g_hp_starts, (std::vector<uint32_t>{4}));
    EXPECT_EQ(g_stops, (std::vector<uint32_t>{4}));
    EXPECT_TRUE(g_downs.empty());
    /* Fresh start: band default rate, connection pause released. */
    EXPECT_EQ(info->bcn_rate, 0x3u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().non_data_rc_rate, 0x3u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().unpause, 1u);
    EXPECT_EQ(logs_since(seq, "VDEV_START: vdev_id[31-24]").size(), 1u);
    EXPECT_EQ(logs_since(seq, "VDEV_START: vdev_id[31-24]")[0].args[0], 4u << 24 | 2u << 16);
}

/* The start's beacon interval goes through the vdev's beacon context: 200
 * TU is kept there (the getter answers it) and becomes WAL vdev parameter
 * 60 in microseconds. */
TEST_F(VdevStart, TheBeaconIntervalIsKeptByTheBeaconContext)
{
    created(4, WLAN_IC_OPMODE_AP);
    (void)wlan_beacon_vdev_attach(vdev(4));
    ASSERT_NE(wlan_beacon_ctx_get(vdev(4)), nullptr);
    start_cmd c;
    c.vdev_id = 4;
    c.bcn_intval = 200;
    start(c);
    bool seen = false;
    for (const auto &p : params())
        seen = seen || (p.param_id == 60 && p.value == 204800u);
    EXPECT_TRUE(seen);
    EXPECT_EQ(wlan_beacon_ctx_get(vdev(4))->bcn_intval, 200u);
    EXPECT_EQ(wlan_vdev_get_beacon_interval(vdev(4)), 200u);
    // The test attached the context itself, so it also takes it away before the fixture is torn
    // down.
    wlan_beacon_vdev_detach(vdev(4));
}

TEST_F(VdevStart, StationLinkAndNoPause)
{
    created(1, WLAN_IC_OPMODE_STA);
    start_cmd c;
    c.vdev_id = 1;
    c.mhz = c.bcf1 = 2412;
    c.info = 4;
    start(c);
    EXPECT_TRUE(g_pauses.empty());
    ASSERT_EQ(g_links.size(), 1u);
    // A station's link differs from an AP's in three fields: flag bit 3 is set, the duration is
    // 4000 and the priority 0, where the AP has no flag, duration 0 and priority 0x6400.
    EXPECT_EQ(g_links[0].req.flags, 1u << 3);
    EXPECT_EQ(g_links[0].req.duration, 4000u);
    EXPECT_EQ(g_links[0].req.priority, 0u);
    EXPECT_EQ(wlan_vdev_start_info_get(vdev(1))->bcn_rate, 0x103u);
    EXPECT_EQ(wlan_vdev_start_info_get(vdev(1))->smps.count, 7u);
}

/* The HE operation word after a start on an HE mode. */
TEST_F(VdevStart, HeModeAppliesHeOperation)
{
    created(1, WLAN_IC_OPMODE_AP);
    start_cmd c;
    c.vdev_id = 1;
    c.info = 18;
    // Four fields with different values, so a wrong shift shows. Bit 31 becomes parameter 0x1a,
    // the 0x2A from bit 24 up becomes 0x17, the 0x155 from bit 4 up becomes 0x19 and the lowest
    // bits, 5, become 0x18.
    c.he_ops = 0x80000000u | (0x2Au << 24) | (0x155u << 4) | 0x5u;
    start(c);
    bool f1a, f17, f18, f19;
    EXPECT_EQ(param_of(0x1a, &f1a), 1u);
    EXPECT_EQ(param_of(0x17, &f17), 0x2Au);
    EXPECT_EQ(param_of(0x18, &f18), 5u);
    EXPECT_EQ(param_of(0x19, &f19), 0x155u);
    EXPECT_TRUE(f1a && f17 && f18 && f19);
}

/* ---- HP window ------------------------------------------------------------------------------ */

TEST_F(VdevStart, HpStartRequestParameters)
{
    // window is the time in microseconds from the start to the end of the request. A station or
    // IBSS vdev gets 1.5 s and the others 1 s. On an AP either BSS flag adds 60 s, and sharing the
    // MAC's current channel with another vdev cuts the window to 250 ms.
    struct hp_case {
        const char *name;
        uint8_t opmode;
        uint16_t bss_flags;
        bool same_chan;
        uint32_t window;
    } cases[] = {
        {"station", WLAN_IC_OPMODE_STA, 0, false, 1500000},
        {"IBSS", WLAN_IC_OPMODE_IBSS, 0, false, 1500000},
        {"AP", WLAN_IC_OPMODE_AP, 0, false, 1000000},
        {"monitor", WLAN_IC_OPMODE_MONITOR, 0, false, 1000000},
        {"AP with BSS flag bit 2", WLAN_IC_OPMODE_AP, 1u << 2, false, 1000000 + 60000000},
        {"AP with BSS flag bit 8", WLAN_IC_OPMODE_AP, 1u << 8, false, 1000000 + 60000000},
        {"AP on the MAC's channel with another vdev", WLAN_IC_OPMODE_AP, 0, true, 250000},
    };
    for (const auto &hc : cases) {
        SCOPED_TRACE(hc.name);
        TearDown();
        SetUp();
        wlan_vdev *v = created(3, hc.opmode);
        // Lives for one row only, so bss_info is set back to null at the end of the row, before
        // TearDown can follow the pointer. The checks in between are non-fatal, so that line is
        // reached.
        wlan_bss_info bss{};
        bss.flags = hc.bss_flags;
        v->bss_info = &bss;
        start_cmd c;
        c.vdev_id = 3;
        // Three different frequencies, so a field copied from its neighbour would show.
        c.mhz = 5745;
        c.bcf1 = 5775;
        c.bcf2 = 5815;
        c.info = 10;
        start(c);
        // Two things are needed for the short window: the MAC already on the command's channel,
        // and a second started vdev there.
        if (hc.same_chan) {
            pdev_->cur_chan.mhz = 5745;
            pdev_->cur_chan.band_center_freq1 = 5775;
            pdev_->cur_chan.phy_mode = 10;
            created(6, WLAN_IC_OPMODE_AP);
            start_cmd o = c;
            o.vdev_id = 6;
            start(o);
        }
        resmgr_chan ch;
        resmgr_chreq_params p;
        // Called directly because the recorded HP start computes nothing. It has to fill both
        // structures, which come in uninitialised. The start time lies just below the 32-bit
        // limit, so the end wraps: 0xFFFF0000 plus 1000000 is 934464.
        wlan_vdev_hp_start_params(v, 0xFFFF0000u, &ch, &p);
        EXPECT_EQ(ch.chan_mhz, 5745u);
        EXPECT_EQ(ch.band_center_freq2, 5815u);
        EXPECT_EQ(ch.flags, 0u);
        EXPECT_EQ(p.options, RESMGR_CHREQ_OPT_END_VALID);
        EXPECT_EQ(p.priority, 9u);
        EXPECT_EQ(p.start_tsf, 0xFFFF0000u);
        EXPECT_EQ(p.duration_us, 30000u);
        EXPECT_EQ(p.interval_us, 30000u);
        EXPECT_EQ(p.end_tsf, 0xFFFF0000u + hc.window);  /* wraps as the 32-bit time base does */
        v->bss_info = nullptr;
    }
}

/* ---- restart ---------------------------------------------------------------------------------- */

TEST_F(VdevStart, RestartSameAndOtherFrequency)
{
    wlan_vdev *v = created(2, WLAN_IC_OPMODE_AP);
    // Without the BSS peer the restarts below would be refused with -1.
    v->bss_peer = &bss_peer_;
    start_cmd c;
    c.vdev_id = 2;
    c.mhz = c.bcf1 = 5180;
    start(c);
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    ASSERT_EQ(info->bcn_rate, 0x3u);
    // Neither band default, so it can be told whether the restart left the rate alone or set it
    // afresh.
    info->bcn_rate = 0x42;        /* as a later setting left it */
    // Set by hand so that the restart finds a vdev that is up and has to take it down.
    v->vdev_state |= WLAN_VDEV_STATE_UP;
    g_pauses.clear();

    /* Same frequency: bit 31 stays clear, the rate stays. */
    start(c, 1);
    // The restart pauses first, under module 16; the start it then runs pauses again under module
    // 8. This order matters because bit 31 is read from the first entry.
    ASSERT_EQ(g_pauses.size(), 2u);
    EXPECT_EQ(g_pauses[0].module, 16u);
    EXPECT_EQ(g_pauses[0].ctrl_flags & (1u << 31), 0u);
    EXPECT_EQ(g_pauses[1].module, 8u);
    EXPECT_EQ(info->bcn_rate, 0x42u);
    EXPECT_NE(v->vdev_state & (1u << 9), 0u);
    EXPECT_EQ(g_downs, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(start_resps().empty());
    // A count: a second release would make it 2.
    EXPECT_EQ(wal_tx_vdev_up_asked_get().unpause, 1u); /* only the fresh start */

    /* Another frequency (2.4 GHz): bit 31 set, then the band default. */
    g_pauses.clear();
    start_cmd o = c;
    o.mhz = o.bcf1 = 2437;
    o.info = 4;
    start(o, 1);
    ASSERT_FALSE(g_pauses.empty());
    EXPECT_NE(g_pauses[0].ctrl_flags & (1u << 31), 0u);
    EXPECT_EQ(info->bcn_rate, 0x103u);
    // Together with the recorded flags this gives the life of bit 31: set before the pause,
    // cleared by the time the start is done. Left set, it would make the next restart on the same
    // frequency look like a change.
    EXPECT_EQ(v->ctrl_flags & (1u << 31), 0u);  /* consumed by the start */
    EXPECT_EQ(info->chan.chan.chan_mhz, 2437u);
    /* A restart keeps the beacon rate words: not a fresh start. */
    EXPECT_EQ(info->bcn_rate_words[0], 0x3u);

    /* Given a beacon rate, the restart keeps it even on a new channel. */
    start_cmd r = c;
    // Flag 0x4 says that the command's beacon rate counts. This restart goes from 2437 back to
    // 5180 MHz, where without the flag the rate would become the 5 GHz default, 0x3.
    r.flags = 0x4;
    r.bcn_rate = 0x1B;
    start(r, 1);
    EXPECT_EQ(info->bcn_rate, 0x1Bu);
}

/* ---- multi-link partners --------------------------------------------------------------------- */

TEST_F(VdevStart, PartnerLinksAreBoundedByRoomAndCount)
{
    // want is the number of partners that arrive in the request. It is bounded by the array sent
    // and by the four places there are, and it is 0 unless the multi-link parameters came with bit
    // 0 set, even if partners were sent.
    struct pl_case {
        const char *name;
        bool with_ml;
        uint32_t link_flags, partners, want;
    } cases[] = {
        {"six partners, room for four", true, 0x1, 6, 4},
        {"two partners", true, 0x1, 2, 2},
        {"not a multi-link vdev", true, 0x2, 3, 0},
        {"no multi-link parameters", false, 0, 3, 0},
        {"no partner array", true, 0x1, 0, 0},
    };
    for (const auto &pc : cases) {
        SCOPED_TRACE(pc.name);
        TearDown();
        SetUp();
        created(1, WLAN_IC_OPMODE_AP);
        start_cmd c;
        c.vdev_id = 1;
        c.with_ml = pc.with_ml;
        c.link_flags = pc.link_flags;
        c.partners = pc.partners;
        start(c);
        const wlan_vdev_start_req *req = wlan_vdev_start_last_req();
        ASSERT_NE(req, nullptr);
        EXPECT_EQ(req->link_param_flags, pc.with_ml ? pc.link_flags : 0u);
        EXPECT_EQ(req->num_partner_links, pc.want);
        for (uint32_t i = 0; i < pc.want; i++) {
            EXPECT_EQ(req->partner[i].vdev_id, 10 + i);
            EXPECT_EQ(req->partner[i].hw_link_id, i);              /* low byte */
            EXPECT_EQ(req->partner[i].mac_addr[0], 0x33221100u + i);
            EXPECT_EQ(req->partner[i].mac_addr[1], 0x5544u);      /* six bytes */
            EXPECT_EQ(req->partner[i].flags, 1u << 14);
        }
        // Places past the count stay zero, so a reader that overlooks the count finds no leftover
        // partner.
        for (uint32_t i = pc.want; i < WLAN_VDEV_START_MAX_PARTNERS; i++)
            EXPECT_EQ(req->partner[i].tlv_header, 0u);
    }
}

/* ---- IEEE channel numbers and the DFS domain ---------------------------------------------------- */

TEST(VdevStartIeee, ChannelNumbersAndFrequenciesWithout)
{
    // The rows sit on the edges of the rules. From 2412, (f - 2407) / 5 rounds down, so 2483 gives
    // 76 / 5 = 15, and 2484 is 14 by exception. From 2512 to 2591 it is 15 + (f - 2512) / 20, so
    // 2591 gives 18. From 5000 it is (f - 5000) / 5, also for 6 GHz: 5955 gives 191. The gaps
    // between have no number.
    const struct {
        uint32_t f;
        int32_t rc;
        uint32_t chan;
    } cases[] = {
        {2407, -1, 0}, {2412, 0, 1},   {2472, 0, 13},  {2483, 0, 15},  {2484, 0, 14},  {2485, -1, 0},
        {2511, -1, 0}, {2512, 0, 15},  {2532, 0, 16},  {2591, 0, 18},  {2592, -1, 0},  {4920, -1, 0},
        {4999, -1, 0}, {5000, 0, 0},   {5180, 0, 36},  {5260, 0, 52},  {5955, 0, 191}, {7115, 0, 423},
        {0, -1, 0},    {0xFFFFFFFFu, 0, (0xFFFFFFFFu - 5000u) / 5u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f);
        // A value no row expects: after a failure the output must still hold it, so a caller must
        // check the return code before using the number.
        uint32_t ch = 0xABCDu;
        EXPECT_EQ(wlan_vdev_freq_to_ieee(c.f, &ch), c.rc);
        EXPECT_EQ(ch, c.rc == 0 ? c.chan : 0xABCDu);
    }
}

TEST_F(VdevStart, DfsDomainSetOnlyWithAChannelNumber)
{
    wlan_vdev_start_mac_get(0)->dfs_phyerr_offload = 1;
    created(1, WLAN_IC_OPMODE_AP);
    start_cmd c;
    c.vdev_id = 1;
    c.mhz = 5260;
    // Apart from the primary channel on purpose. The domain call gets the number of the centre,
    // (5270 - 5000) / 5 = 54, where the primary would give 52.
    c.bcf1 = 5270;
    c.info = 10 | kDfs | (1u << 12);
    start(c);
    // Points at the live record, so the same pointer shows after the second start that the count
    // has not moved.
    const wal_dfs_calls *d = wal_dfs_calls_get();
    EXPECT_EQ(d->domain_calls, 1u);
    EXPECT_EQ(d->domain_chan_last, 54u);
    EXPECT_EQ(d->domain_last, 1u);
    EXPECT_EQ(d->domain_cfg_last, 1u);
    EXPECT_EQ(d->bind_calls, 1u);
    EXPECT_EQ(d->sched_resumes, 1u);
    const wlan_vdev_start_info *info = wlan_vdev_start_info_get(vdev(1));
    EXPECT_EQ(info->dfs_ap, 1u);
    /* DFS AP: bits 2, 4, 5 and 15; bit 3 cleared for the link. */
    EXPECT_EQ(info->chan.chan.chan_flags, 0x8000u | 0x4u | 0x10u | 0x20u);
    EXPECT_EQ(wlan_vdev_start_mac_get(0)->dfs_ap_users, 1u);

    /* A 4.9 GHz centre (public-safety band) has no number: no domain call. */
    created(2, WLAN_IC_OPMODE_AP);
    start_cmd p = c;
    p.vdev_id = 2;
    p.mhz = 4940;
    p.bcf1 = 4940;
    const uint32_t seq = wlan_log_mem_written();
    start(p);
    EXPECT_EQ(d->domain_calls, 1u);
    EXPECT_EQ(logs_since(seq, "VDEV_START no channel number for %dMHz vdev_id %d")[0].args,
              (std::vector<uint32_t>{4940, 2}));
}

/* A DFS monitor: no DFS handling, link flag 6 and bit 4 of the last word. */
TEST_F(VdevStart, DfsMonitorMarksTheLink)
{
    // An AP by mode; sub-type 7 is what makes it a monitor for the start.
    created(1, WLAN_IC_OPMODE_AP, 7);
    start_cmd c;
    c.vdev_id = 1;
    c.mhz = c.bcf1 = 5500;
    c.info = 10 | kDfs;
    start(c);
    ASSERT_EQ(g_links.size(), 1u);
    EXPECT_EQ(g_links[0].req.flags, 1u << 6);
    EXPECT_EQ(g_links[0].chan.last, 1u << 4);
    EXPECT_EQ(g_links[0].chan.chan_flags & 0x8u, 0u);
    EXPECT_TRUE(g_pauses.empty());          /* sub-type 7 is not paused */
    EXPECT_EQ(wal_dfs_calls_get()->bind_calls, 0u);
}

/* ---- the NOL refusal inside the start ------------------------------------------------------------ */

TEST_F(VdevStart, NolInsideStartAnswersAndSuspendsOnce)
{
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_AP);
    wlan_vdev_start_info *info = wlan_vdev_start_info_get(v);
    // Only slot 1 is filled, and the response below must carry 2 and 1: for this 5 GHz channel the
    // streams are read from that slot.
    info->tx_streams[1] = 2;
    info->rx_streams[1] = 1;
    wal_dfs_nol_add(&wal_, 5500);
    dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
    // The request is built by hand and given to wlan_vdev_start. Through the command handler the
    // same channel would be refused earlier, by the handler's own NOL check and with the short
    // event that leaves the later words zero.
    wlan_vdev_start_req req{};
    req.chan.chan_mhz = 5500;
    req.chan.band_center_freq1 = 5500;
    req.chan.info = 10;
    // Its second byte, 0x14, is the power 20; the response has it doubled, 40 or 0x28.
    req.chan.reg_info_2 = 0x1400;
    req.link_chan = req.chan;
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_start(v, &req);
    const auto r = start_resps();
    ASSERT_EQ(r.size(), 1u);
    bytes want(60, 0);
    /* header, vdev 1, requestor 0, type 0, status 3, chain mask 0, SMPS 3,
     * pdev 1, streams 2/1, power 0x28, link value 1 (< 2: flag 1). */
    const uint32_t words[13] = {0x00280038u, 1, 0, 0, 3, 0, 3, 1, 2, 1, 0x28, 1, 1};
    // Thirteen words are 52 bytes; the last 8 of the 60 stay zero.
    for (int i = 0; i < 13; i++)
        for (int k = 0; k < 4; k++)
            want[4 * i + k] = (uint8_t)(words[i] >> (8 * k));
    EXPECT_EQ(r[0], want);
    EXPECT_EQ(v->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
    EXPECT_EQ(wlan_vdev_count_active(), 0u);
    EXPECT_EQ(wal_dfs_calls_get()->tx_suspends, 1u);
    EXPECT_EQ(wal_dfs_calls_get()->sched_suspends, 1u);
    EXPECT_EQ(logs_since(seq, "VDEV_SEQ_DBG VDEV_START_RESP sent by dfs_nol")[0].args,
              (std::vector<uint32_t>{1, 1, 3}));
    EXPECT_EQ(logs_since(seq, "DFS_DBG suspend SCHED").size(), 1u);
    EXPECT_TRUE(g_links.empty());

    /* Once suspended, a second refusal does not suspend again. */
    wlan_vdev_start(v, &req);
    EXPECT_EQ(start_resps().size(), 2u);
    EXPECT_EQ(wal_dfs_calls_get()->sched_suspends, 1u);
}

/* The refusal names the vdev's pdev as the success does: MAC 0 is pdev 0
 * when the device numbers pdevs from 0, pdev 1 when from 1. */
TEST_F(VdevStart, NolRefusalNamesThePdevAsTheSuccessDoes)
{
    for (const bool one_based : {false, true}) {
        SCOPED_TRACE(one_based ? "pdev ids from 1" : "pdev ids from 0");
        if (one_based)
            dev_->resmgr_flags |= WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
        else
            dev_->resmgr_flags &= ~WLAN_DEV_RESMGR_F_PDEV_ID_1BASED;
        // A different vdev in each round, because the fixture is not set up again between them.
        wlan_vdev *v = created(one_based ? 2 : 3, WLAN_IC_OPMODE_AP);
        wal_dfs_nol_add(&wal_, 5500);
        wlan_vdev_start_req req{};
        req.chan.chan_mhz = 5500;
        req.chan.band_center_freq1 = 5500;
        req.chan.info = 10;
        req.link_chan = req.chan;
        // The first round's event is still in the record, so the second round counts from here.
        const size_t before = start_resps().size();
        wlan_vdev_start(v, &req);
        const auto r = start_resps();
        ASSERT_EQ(r.size(), before + 1);
        const bytes &e = r.back();
        ASSERT_EQ(e.size(), 60u);
        // Word 7 of the event, put together byte by byte as little-endian.
        const uint32_t pdev = e[28] | e[29] << 8 | e[30] << 16 | (uint32_t)e[31] << 24;
        EXPECT_EQ(pdev, v->mac_id + (one_based ? 1u : 0u));
        EXPECT_EQ(e[16], 3u);
    }
}

/* ---- missing objects and a MAC the device does not have ----------------------------------------- */

TEST_F(VdevStart, MissingObjectsTraceAndMacOutsideTheDevice)
{
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_AP);
    wlan_vdev_start_req req{};
    req.chan.chan_mhz = 5180;
    // The next three calls lack the vdev, the request and the WAL vdev in turn. Each leaves one
    // trace and sends nothing.
    uint32_t tr = trace_idx();
    wlan_vdev_start(nullptr, &req);
    wlan_vdev_start(v, nullptr);
    v->wal_vdev_ptr = nullptr;
    wlan_vdev_start(v, &req);
    EXPECT_EQ(traces_since(tr), 3u);
    EXPECT_TRUE(g_sent.empty());
    // Put back, so that the next start gets past the check for missing objects and as far as the
    // MAC.
    v->wal_vdev_ptr = &wal_vdevs_[1];

    /* The channel names MAC 5: traced, refused, no per-MAC table read. */
    g_chan_mac = 5;
    tr = trace_idx();
    wlan_vdev_start(v, &req);
    EXPECT_EQ(traces_since(tr), 1u);
    const auto r = start_resps();
    ASSERT_EQ(r.size(), 1u);
    // Unlike the missing objects, a wrong MAC is answered to the host, with status -1.
    EXPECT_EQ(rd32(&r[0][16]), 0xFFFFFFFFu);
    EXPECT_EQ(v->vdev_state & WLAN_VDEV_STATE_ACTIVE, 0u);
    EXPECT_TRUE(g_links.empty());
}

/* A channel served by the device's other MAC: the vdev migrates there. */
TEST_F(VdevStart, AChannelOfTheOtherMacMigratesTheVdev)
{
    // Lives on this stack frame, so it is taken out of the device again right after the start. The
    // fatal checks come later, so none of them can leave the pointer behind for TearDown.
    wlan_pdev mac1{};
    mac1.mac_id = 1;
    mac1.wal_dev = pdev_->wal_dev;
    plat_timer_init(&mac1.bcn_timer, wlan_vdev_bcn_timer_fn, 1);
    dev_->pdevs[1] = &mac1;
    // Brings MAC 1 within the device's range; a MAC outside it is refused, as the test before
    // shows for 5.
    dev_->dev_count = 2;
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_AP);
    v->mac_id = 0;
    wlan_vdev_start_req req{};
    req.chan.chan_mhz = 5180;
    g_chan_mac = 1;
    const uint32_t seq = wlan_log_mem_written();
    wlan_vdev_start(v, &req);
    dev_->pdevs[1] = nullptr;
    dev_->dev_count = 1;
    /* One move, of vdev 1 alone, from MAC 0 to MAC 1. */
    const auto moved = logs_since(seq, "wlan_vdev_migrate vdev_id[31-16]/from_mac[15-8]/to_mac[7-0] 0x%x");
    ASSERT_EQ(moved.size(), 1u);
    // 1 << 16 | 0 << 8 | 1 is 0x10001. A single log entry also means that the move was not
    // repeated.
    EXPECT_EQ(moved[0].args[0], 1u << 16 | 0u << 8 | 1u);
    EXPECT_EQ(v->mac_id, 1u);
}

/* The MAC's RSSI flag from the up stations' beacon RSSI averages. */
TEST_F(VdevStart, PdevRssiFlagFromUpStations)
{
    wlan_vdev_start_mac *mac = wlan_vdev_start_mac_get(0);
    mac->rssi_upper = -50;
    mac->rssi_lower = -70;
    // The stations differ in sub-type, yet both are counted: it is the state that decides here.
    wlan_vdev *a = created(1, WLAN_IC_OPMODE_STA);
    wlan_vdev *b = created(2, WLAN_IC_OPMODE_STA, 1);
    wlan_vdev *c = created(3, WLAN_IC_OPMODE_STA);
    for (wlan_vdev *v : {a, b, c}) {
        v->vdev_state |= WLAN_VDEV_STATE_UP;
        v->has_rssi_mon = 1;
    }
    c->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;  /* not up: not counted */
    // Well above the upper threshold, so if this station were counted the flag would come out as 1
    // in each row.
    c->bcn_rssi_avg = -20;
    const struct {
        int32_t a, b;
        uint32_t before, after;
    } cases[] = {
        {-40, -80, 0, 1},   /* strongest reaches the upper threshold */
        {-60, -80, 1, 0},   /* weakest below the lower one */
        {-60, -65, 1, 1},   /* neither: unchanged */
        {-60, -65, 0, 0},
        {-50, -90, 0, 1},   /* the upper threshold wins */
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + "/" + std::to_string(k.b));
        a->bcn_rssi_avg = k.a;
        b->bcn_rssi_avg = k.b;
        // The earlier flag is part of the input, because between the thresholds the function keeps
        // what it finds.
        mac->rssi_flag = k.before;
        wlan_vdev_update_pdev_rssi_flag(a);
        EXPECT_EQ(mac->rssi_flag, k.after);
    }
    /* Only an up station asks. */
    mac->rssi_flag = 0;
    wlan_vdev_update_pdev_rssi_flag(c);
    wlan_vdev_update_pdev_rssi_flag(created(4, WLAN_IC_OPMODE_AP));
    wlan_vdev_update_pdev_rssi_flag(nullptr);
    EXPECT_EQ(mac->rssi_flag, 0u);
}

/* A stopped transmitting MBSSID vdev gives its place back. */
TEST_F(VdevStart, TransmittingMbssidCountFollowsStartAndStop)
{
    created(1, WLAN_IC_OPMODE_AP);
    created(2, WLAN_IC_OPMODE_AP);
    start_cmd c;
    c.vdev_id = 1;
    c.mbssid = 0x2;
    c.trans = 1;
    start(c);
    EXPECT_EQ(wlan_vdev_mbssid_tx_count(0), 1u);
    EXPECT_EQ(vdev(1)->vdev_flags & 0xFu, 0x2u);
    EXPECT_EQ(vdev(1)->vdevid_trans, 1u);
    start_cmd d = c;
    // The second vdev asks for the same role on the same MAC, whose single place is taken.
    d.vdev_id = 2;
    start(d);
    ASSERT_EQ(start_resps().size(), 1u);
    EXPECT_EQ(rd32(&start_resps()[0][16]), 7u);
    wlan_vdev_start_deactivate(vdev(1));
    EXPECT_EQ(wlan_vdev_mbssid_tx_count(0), 0u);
    start(d);
    // Still the one refusal from before: the second try is accepted and therefore sends no event.
    EXPECT_EQ(start_resps().size(), 1u);
    EXPECT_EQ(wlan_vdev_mbssid_tx_count(0), 1u);
}

}  // namespace

/* ---- through the real neighbours: resource manager, virtual channels, pause ---------------- */

namespace {

/* The resource manager built as module init builds it, the start's link
 * and HP window going through it. */
class VdevStartResmgr : public VdevStart {
public:
    resmgr *rm_ = nullptr;
    void SetUp() override
    {
        VdevStart::SetUp();
        /* The real link and HP window; the pause recorded. */
        wlan_vdev_start_ops_set(nullptr);
        // Read after the null table has been installed, so this copies the real functions; before
        // that it would have been the recording table from prepare().
        wlan_vdev_start_ops o = *wlan_vdev_start_ops_get();
        o.pause = fake_pause;
        wlan_vdev_start_ops_set(&o);
        wlan_vdev_ops_set(&k_quiet_vdev_ops);
        wal_.mac_id = 0;
        pdev_->band_cap = 0x3;
        rm_ = resmgr_create(dev_, kVdevs);
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
        // resource manager.
        ASSERT_NE(rm_, nullptr);
        resmgr_dyn_sch_ctx *ds = resmgr_dyn_sch_get(rm_, &wal_);
        if (ds != nullptr)
            resmgr_dyn_sch_enable(ds, 0, 0, RESMGR_DYN_SCH_HOST_MODULE_ID);
    }
    // Undone in reverse order: the resource manager was built on the device, so it goes first,
    // while the device still exists.
    void TearDown() override
    {
        resmgr_reset();
        wlan_vdev_ops_set(nullptr);
        VdevStart::TearDown();
    }
    static uint32_t quiet_msg_send(uint32_t, uint32_t, uint32_t) { return 1; }
    static constexpr wlan_vdev_ops k_quiet_vdev_ops = {quiet_msg_send, nullptr, nullptr, nullptr};
};

TEST_F(VdevStartResmgr, ApStartPausesLinksAndOpensTheHpWindow)
{
    wlan_vdev *v = created(1, WLAN_IC_OPMODE_AP);
    wlan_vdev_pause_init(v);
    start_cmd c;
    c.vdev_id = 1;
    c.mhz = c.bcf1 = 5180;
    c.info = 10;
    // Lower bound for the start time of the HP window, taken before the command runs.
    const uint32_t before = (uint32_t)plat_get_time_us();
    start(c);
    EXPECT_TRUE(start_resps().empty());
    /* Paused under module 8 (the pause's own WAL transmit path is the
     * pause's tests' business; here it is recorded). */
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0].module, 8u);
    /* The link on the virtual channel of 5180 MHz. */
    ASSERT_NE(v->resmgr_link, nullptr);
    // The cast holds only because this fixture uses the real link function. In the other tests
    // resmgr_link points at a single byte of g_link_obj.
    const resmgr_vc_link *l = static_cast<const resmgr_vc_link *>(v->resmgr_link);
    ASSERT_NE(l->chan, nullptr);
    EXPECT_EQ(l->chan->chan_mhz, 5180u);
    EXPECT_EQ(l->chan->phy_mode, 10u);
    ASSERT_NE(l->vc, nullptr);
    /* The HP request: priority 9, 30000/30000 µs, end = start + 1 s. */
    ASSERT_NE(v->hp_chreq, nullptr);
    const resmgr_chreq *rq = static_cast<const resmgr_chreq *>(v->hp_chreq);
    EXPECT_EQ(rq->priority, 9u);
    EXPECT_EQ(rq->duration_us, 30000u);
    EXPECT_EQ(rq->interval_us, 30000u);
    ASSERT_NE(rq->params, nullptr);
    // Unsigned subtraction, so the result is right even if the window wraps past 32 bits.
    EXPECT_EQ(rq->params->end_tsf - rq->params->start_tsf, 1000000u);
    // Compared as a signed difference for the same reason. With before at 0xFFFFFFF0 and a start
    // at 0x10 it gives -32, not later, where a plain comparison would fail.
    EXPECT_LE((int32_t)(before - rq->params->start_tsf), 0);
    EXPECT_EQ(v->ctrl_flags & WLAN_VDEV_CTRL_HP_STATE_MASK, WLAN_VDEV_HP_STATE_RUNNING);
}

/* The channel parameters of a started vdev are those the resource manager
 * keeps for its link: each vdev its own channel.  A station's link carries
 * an SMPS record of its own (empty until the station comes up); an AP's
 * does not.  Without a link, for a free vdev and without a vdev there are
 * none. */
TEST_F(VdevStartResmgr, ChannelParametersAreThoseOfTheVdevsLink)
{
    wlan_vdev *ap = created(1, WLAN_IC_OPMODE_AP);
    wlan_vdev_pause_init(ap);
    wlan_vdev *sta = created(2, WLAN_IC_OPMODE_STA);
    wlan_vdev_pause_init(sta);
    EXPECT_EQ(wlan_vdev_get_chan_param(sta), nullptr) << "not started: no link";
    start_cmd c;
    c.vdev_id = 1;
    c.mhz = c.bcf1 = 5180;
    c.info = 10;
    start(c);
    c.vdev_id = 2;
    // Frequency and PHY mode both differ from the AP's, so an answer taken from the wrong vdev's
    // link would show in either field.
    c.mhz = c.bcf1 = 5200;
    c.info = 11;
    start(c);
    ASSERT_NE(ap->resmgr_link, nullptr);
    ASSERT_NE(sta->resmgr_link, nullptr);
    const resmgr_vc_chan_param *pa = wlan_vdev_get_chan_param(ap);
    const resmgr_vc_chan_param *ps = wlan_vdev_get_chan_param(sta);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(pa->chan_mhz, 5180u);
    EXPECT_EQ(pa->phy_mode, 10u);
    EXPECT_EQ(ps->chan_mhz, 5200u);
    EXPECT_EQ(ps->phy_mode, 11u);
    const auto *ls = static_cast<const resmgr_vc_link *>(sta->resmgr_link);
    const auto *la = static_cast<const resmgr_vc_link *>(ap->resmgr_link);
    ASSERT_NE(ls->smps_cfg, nullptr);
    EXPECT_EQ(static_cast<const wlan_vdev_smps_cbs *>(ls->smps_cfg)->send_action, nullptr);
    EXPECT_EQ(la->smps_cfg, nullptr);

    EXPECT_EQ(wlan_vdev_get_chan_param(nullptr), nullptr);
    // The link is still in place, so the null answer below comes from the state alone. The bit is
    // cleared afterwards, so that TearDown meets the vdev as it was created.
    sta->vdev_state |= WLAN_VDEV_STATE_FREE;
    EXPECT_EQ(wlan_vdev_get_chan_param(sta), nullptr) << "a free vdev";
    sta->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
}

}  // namespace
