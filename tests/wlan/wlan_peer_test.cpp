/*
 * WLAN peers: create and delete through the peer command handlers and
 * through the WMI dispatcher, the usage count, the delete confirmation on
 * the pdev's thread, the responses byte for byte, the history ring, and
 * the vdev manager's view of peers that still hold a vdev; the multi-link
 * side (the create refusal without ML peers left, the multi-link delete
 * flag, the station's partner-link answer, the teardown through the MLO
 * manager), the station counts, the IBSS summary, rate-control nodes and
 * the power hold.
 *
 * The test plays "WLAN RT0" (thread 1) and, for the confirmation, the WAL's
 * confirmation thread (2).  The peer manager's neighbours are stood in for:
 * records come from a small test pool, the WAL peer allocation hands out
 * zeroed WAL peers (or the status a test asks for), and the WAL free and
 * confirmation are recorded.  Events are caught where they leave for HTC
 * (wlan_evt_capture.h), log records read from the log memory
 * (wlan_log_capture.h).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "types/le_bytes.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/rtt/wlan_cfr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_start_testing.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

/* Log records of exactly this format since seq. */
bool logged_since(uint32_t seq, const char *fmt)
{
    // The equality inside the loop decides: a record that logs_since() returns counts only if its
    // whole format equals fmt, so a longer text that merely contains fmt does not satisfy a test.
    for (const log_rec &r : logs_since(seq, fmt))
        if (r.fmt == fmt)
            return true;
    return false;
}
std::vector<uint32_t> log_args_of(uint32_t seq, const char *fmt)
{
    // The arguments come from the first matching record since seq. No match gives an empty vector,
    // so a test that compares with a filled vector also fails when the line was not logged at all.
    for (const log_rec &r : logs_since(seq, fmt))
        if (r.fmt == fmt)
            return r.args;
    return {};
}

// These texts are compared whole with the logged format, so the spelling, the doubled blanks and
// the blank before the newline must stay exactly as the firmware logs them.
const char kZeroMac[] = "peer create cmd ingored vdev_id =%d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x \n";
const char kDelAll[] = "peer create cmd ingored as delete all peer is in progress  vdev_id =%d mac_addr31to0 = 0x%x "
                       "mac_addr47to32 = 0x%x \n";
const char kNotExist[] = "PEER_DELETE peer not exist, still generating PEER_DELETE_RESP_EVENTID";
// Five arguments: index, vdev, the two MAC words and the usage count.
// VdevDeleteWaitsForPeerConfirmation reads arguments 1 to 4 by position, so their order matters
// here.
const char kNotCleared[] = "VDEV EVT peer not cleared idx=%d vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x "
                           "usage_count = %d";

/* ---- the peer manager's neighbours ----------------------------------------------------- */

constexpr uint32_t kRecs = 8;
// Static record memory. fake_rec_alloc() returns a slot as its last user left it; only prepare()
// zeroes the array. A test may therefore still look at a record after it was released, as long as
// no new create has taken the slot.
wlan_peer g_recs[kRecs];
bool g_rec_used[kRecs];
uint32_t g_rec_limit = kRecs;        /* records the pool hands out */
uint32_t g_ext_dummy[kRecs];
wal_peer g_wal_peers[kRecs];
bool g_wal_used[kRecs];
// The status stays in force for each later allocation until a test changes it, so a test that
// wants one failure followed by a success must set it back to 0 in between. prepare() starts each
// test at 0.
uint32_t g_wal_status = 0;           /* what the next WAL allocation answers */
// Entries are added in the order of the frees and stay until the next prepare(), also after the
// confirmation. Tests index this list to get the WAL peer to confirm, and fake_conf_ok() searches
// it.
std::vector<wal_peer *> g_wal_freed;
std::vector<wal_peer *> g_wal_confirmed;
// The type of each allocation request, refused ones included, because it is noted before the
// status is looked at. Its size therefore tells how often the peer manager asked the WAL for a
// peer.
std::vector<uint32_t> g_wal_types;

void *fake_rec_alloc(uint32_t)
{
    // The limit is on records in use at the same time, not on allocations made. With g_rec_limit
    // at 1, a second request fails while the first record is held and would succeed once it is
    // released.
    uint32_t used = 0;
    for (bool u : g_rec_used)
        used += u;
    if (used >= g_rec_limit)
        return nullptr;
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_rec_used[i]) {
            g_rec_used[i] = true;
            return &g_recs[i];
        }
    return nullptr;
}
void fake_rec_free(void *r)
{
    // A pointer that is not one of the pool's records, null included, matches no slot and changes
    // nothing. The record's contents are left as they are.
    for (uint32_t i = 0; i < kRecs; i++)
        if (r == &g_recs[i])
            g_rec_used[i] = false;
}
// Every peer gets the same word and the requested size is ignored, so the extension memory of two
// peers cannot be told apart by its address, and freeing it does nothing.
void *fake_ext_alloc(uint32_t) { return &g_ext_dummy[0]; }
void fake_ext_free(void *) {}
uint32_t fake_wal_alloc(wal_vdev *, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t type,
                        wal_pdev *)
{
    // The request is recorded first, then *out is cleared, and only then can the call fail. So a
    // caller that gets a status other than 0 finds a null WAL peer, and the tests still see which
    // type was asked for.
    g_wal_types.push_back(type);
    *out = nullptr;
    if (g_wal_status != 0)
        return g_wal_status;
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            // The slot is wiped when it is handed out, not when it is confirmed. That is why a
            // test can still read sw_peer_id of a confirmed WAL peer before the slot is used
            // again.
            g_wal_peers[i] = wal_peer{};
            g_wal_peers[i].owner = owner;
            // The id is the slot plus one: slot 0 becomes 1 and slot 7 becomes 8. Id 0 is thus
            // never handed out, which keeps a real peer distinct from a zeroed record.
            g_wal_peers[i].sw_peer_id = (sw_peer_id_t)(i + 1);
            *out = &g_wal_peers[i];
            return 0;
        }
    // With all eight slots taken the answer is 2, the same status the wal_no_memory row of
    // kRefusals injects through g_wal_status.
    return 2;
}
// Freeing only notes the request. The slot stays taken until fake_wal_conf(), so between the
// delete and its confirmation no new peer can receive the same WAL peer or the same id.
void fake_wal_free(wal_peer *p) { g_wal_freed.push_back(p); }
void fake_wal_conf(wal_peer *p)
{
    g_wal_confirmed.push_back(p);
    // The slot number is the pointer's distance from the start of the array, so p must be a WAL
    // peer that fake_wal_alloc() handed out.
    g_wal_used[p - g_wal_peers] = false;
}
// True only when p was passed to fake_wal_free() before and the current thread is 2. Since the
// freed list is not shortened by a confirmation, a repeated confirmation still passes here, and it
// is the peer manager that must find nothing left to answer.
bool fake_conf_ok(const wal_peer *p)
{
    bool freed = false;
    for (wal_peer *f : g_wal_freed)
        freed |= f == p;
    return freed && cmnos_thread_get_current_id() == 2;
}
// The entries are filled by position, so their order must follow the members of wlan_peer_ops.
// Members after conf_ok are left null by the initialization; PeerCounts copies this table and
// fills wal_set_param and greenap for the tests that watch them.
const wlan_peer_ops k_peer_ops = {fake_rec_alloc, fake_rec_free, fake_ext_alloc, fake_ext_free,
                                  fake_wal_alloc, fake_wal_free, fake_wal_conf,  fake_conf_ok};

uint32_t fake_wal_detach(wal_vdev *) { return 0; }

/* ---- fixture ---------------------------------------------------------------------------- */

const uint8_t kMacA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// The test addresses start with 0x02, a locally administered unicast address. All of them differ
// in the words the responses carry, so a response for the wrong peer cannot match by chance.
const uint8_t kMacB[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const uint8_t kApMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kZero[6] = {};

// Base fixture of this suite. The pools and lists above live at namespace scope and survive from
// one test to the next, so prepare() has to bring each of them back to its start value, and a new
// piece of shared state needs a line there too. restore() takes the ops tables out again, so that
// no later test calls into these fakes.
class Peer : public WlanDevTest<4> {
protected:
    // One record per vdev, hooked to its WAL vdev in SetUp(). Tests set bit 0 of flags to play a
    // running delete of all peers, which makes the create handler refuse and the delete handler
    // stay silent.
    wal_vdev_peer_bk bk_[kVdevs]{};
    wlan_vdev_ops vops_{};

    void prepare() override
    {
        // Setting null first puts the vdev manager's default table back, so the copy taken next
        // holds the defaults and not what an earlier test installed. Only wal_detach is replaced,
        // and vops_ is a member so that the table outlives each call made through it until
        // restore().
        wlan_vdev_ops_set(nullptr);
        vops_ = *wlan_vdev_ops_get();
        vops_.wal_detach = fake_wal_detach;
        wlan_vdev_ops_set(&vops_);
        memset(g_recs, 0, sizeof(g_recs));
        memset(g_rec_used, 0, sizeof(g_rec_used));
        memset(g_wal_used, 0, sizeof(g_wal_used));
        g_rec_limit = kRecs;
        g_wal_status = 0;
        g_wal_freed.clear();
        g_wal_confirmed.clear();
        g_wal_types.clear();
        wlan_peer_reset();
        mlomgr_reset();
        rc_node_pool_reset();
        wlan_peer_ops_set(&k_peer_ops);
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // checked here before dev_ and the vdevs are used.
        if (HasFatalFailure())
            return;
        wlan_peer_history_init(dev_);
        bind_wal_vdevs();
        for (uint32_t i = 0; i < kVdevs; i++)
            wal_vdevs_[i].peer_bk = &bk_[i];
        /* 0: AP, 1: station, 2: AP without WAL vdev, 3: free. */
        make_created(0, WLAN_IC_OPMODE_AP);
        make_created(1, WLAN_IC_OPMODE_STA);
        make_created(2, WLAN_IC_OPMODE_AP);
        // The WAL vdev is taken away after the vdev was created, which leaves a vdev that exists
        // but has none: the case DeleteWithoutVdevAnswersNothing uses for vdev 2.
        vdev(2)->wal_vdev_ptr = nullptr;
        // Vdev 0 needs a known address of its own, because a create for exactly this address makes
        // the AP's BSS peer instead of a client.
        memcpy(vdev(0)->mac_addr, kApMac, 6);
    }
    void restore() override
    {
        wlan_peer_ops_set(nullptr);
        wlan_peer_reset();
        mlomgr_reset();
        rc_node_pool_reset();
        wlan_vdev_ops_set(nullptr);
        wmi_dispatch_reset();
    }
    static void as_thread(uint32_t id) { cmnos_thread_register_foreign(id, id == 2 ? "WLAN BE" : "WLAN RT0"); }
    void make_created(uint32_t id, uint8_t opmode) { created(id, opmode); }
    // Completing the sent events also empties g_sent. Tests call it between steps so that the next
    // events() holds only what the following step sent.
    void complete_sent() { complete_all(); }
    static std::vector<sent_evt> events(uint32_t id)
    {
        // The matching events are copied out, so the result stays usable after complete_sent() or
        // after further events have been added to g_sent.
        std::vector<sent_evt> out;
        for (auto &e : g_sent)
            if (e.id() == id)
                out.push_back(e);
        return out;
    }
    /* Runs a command's fixed part (and optional multi-link record) through the handler. */
    static void create(uint32_t vdev_id, const uint8_t mac[6], uint32_t type)
    {
        // The command is handed over as the parser would leave it: entry 0 points at the fixed
        // part, entry 1 is empty, and the last argument is the length of the whole command in
        // bytes.
        bytes b = host::wmi_peer_create_tlvs(vdev_id, mac, type);
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
    }
    static void del(uint32_t vdev_id, const uint8_t mac[6])
    {
        bytes b = host::wmi_peer_delete_tlvs(vdev_id, mac);
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        wlan_peer_wmi_dispatch(nullptr, 0x6002, t, (uint32_t)b.size());
    }
    static bytes resp(uint32_t tag, uint32_t vdev_id, const uint8_t mac[6], uint32_t status)
    {
        // Create and delete responses share this layout of five words: the header with the tag in
        // the upper half and 16 as the length of the four words after it, then vdev, the two MAC
        // words and the status. Only the tag differs, 0x364 or 0x1C3.
        uint32_t w[2];
        host::wmi_peer_mac_to_words(mac, w);
        return le_words({tag << 16 | 16u, vdev_id, w[0], w[1], status});
    }
    /* Delivers the WAL's confirmation of p on the confirmation thread. */
    static void confirm(wal_peer *p)
    {
        // The WAL peer travels as a 64-bit number in the message's first data argument. The thread
        // is switched to 2 because fake_conf_ok() accepts no other, and back to 1 so that the next
        // command runs on the command thread again.
        as_thread(2);
        wlan_peer_delete_conf_msg_hdlr(nullptr, (uint64_t)(uintptr_t)p, 0, 0);
        as_thread(1);
    }
    static uint32_t used_recs()
    {
        uint32_t n = 0;
        for (bool u : g_rec_used)
            n += u;
        return n;
    }
};

/* ---- create ------------------------------------------------------------------------------ */

TEST_F(Peer, CreateAnswersWithGoldenResponse)
{
    // The expected words are written out here and not built with resp(), so this test also guards
    // the layout itself. The MAC 02:11:22:33:44:55 is packed low byte first: 02 11 22 33 gives
    // 0x33221102 and 44 55 gives 0x5544.
    create(0, kMacA, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x03640010u, 0, 0x33221102u, 0x5544u, 0}));
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->usage_count, 1u);
    EXPECT_EQ(p->peer_type, 0u);
    EXPECT_EQ(p->vdev, vdev(0));
    EXPECT_EQ(p->mac_w[0], 0x33221102u);
    EXPECT_EQ(p->mac_w[1], 0x5544u);
    // The id is the WAL's. The record carries a copy of it, and the two have to agree because the
    // pending-delete test is asked by this id.
    EXPECT_EQ(p->sw_peer_id, p->wal_peer_ptr->sw_peer_id);
    EXPECT_EQ(wlan_peer_vdev_peer_count(vdev(0)), 1u);
    EXPECT_EQ(wlan_peer_vdev_active_count(vdev(0)), 1u);
}

// One refused create. The fields up to delete_all set up the command and its surroundings; status
// is the last word of the response, and a null log means that the log is not looked at for this
// row.
struct refusal_case {
    const char *name;
    uint32_t vdev_id;
    const uint8_t *mac;
    uint32_t type;
    uint32_t wal_status;
    bool delete_all;
    uint32_t status;
    const char *log;   /* expected log text, or null */
};

class PeerRefusal : public Peer, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(PeerRefusal, ExactlyOneResponseAndNoRecordOnFailure)
{
    const refusal_case &c = GetParam();
    g_wal_status = c.wal_status;
    // The flag belongs to one WAL vdev's record. The index falls back to 0 for a vdev id outside
    // the table, so that a row such as vdev_32 could never write past bk_.
    if (c.delete_all)
        bk_[c.vdev_id < kVdevs ? c.vdev_id : 0].flags |= 1u;
    // The position must be taken before the command runs; otherwise the record it logs would lie
    // in front of the range that logged_since() searches.
    const uint32_t seq = wlan_log_mem_written();
    create(c.vdev_id, c.mac, c.type);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].payload(), resp(0x364, c.vdev_id, c.mac, c.status)) << c.name;
    // The total is checked besides the create responses, so a refusal that also let another event
    // out, such as a delete response for the half-made peer, would fail here.
    EXPECT_EQ(g_sent.size(), 1u) << c.name;
    EXPECT_EQ(used_recs(), 0u) << c.name << ": nothing allocated";
    EXPECT_EQ(wlan_peer_find_by_macaddr_all(dev_, c.mac), nullptr) << c.name;
    if (c.log != nullptr) {
        EXPECT_TRUE(logged_since(seq, c.log)) << c.name;
    }
}

// A WAL status of 8 is answered with 2, while the WAL statuses 2 and 3 and the refusals made
// before the WAL is asked are answered with 1. Vdev 3 is a free slot and vdev 32 lies outside the
// table; both still get a response that echoes the vdev id of the command.
const refusal_case kRefusals[] = {
    {"zero_mac", 0, kZero, 0, 0, false, 1, kZeroMac},
    {"delete_all", 0, kMacA, 0, 0, true, 1, kDelAll},
    {"wal_table_full", 0, kMacA, 0, 8, false, 2, nullptr},
    {"wal_no_memory", 0, kMacA, 0, 2, false, 1, nullptr},
    {"wal_bad_arg", 1, kMacA, 0, 3, false, 1, nullptr},
    {"type_0x80", 0, kMacA, 0x80, 0, false, 1, nullptr},
    {"type_0x81", 0, kMacA, 0x81, 0, false, 1, nullptr},
    {"type_0x181", 0, kMacA, 0x181, 0, false, 1, nullptr},
    {"type_huge", 0, kMacA, 0xFFFFFFFF, 0, false, 1, nullptr},
    {"free_vdev", 3, kMacA, 0, 0, false, 1, nullptr},
    {"vdev_32", 32, kMacA, 0, 0, false, 1, nullptr},
};
// The row's name becomes part of the test's name, so it has to be unique in the table and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, PeerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(Peer, ZeroMacLogsVdevAndMacWords)
{
    const uint32_t seq = wlan_log_mem_written();
    create(1, kZero, 0);
    EXPECT_EQ(log_args_of(seq, kZeroMac), (std::vector<uint32_t>{1, 0, 0}));
}

// The second create finds the pool at its limit of one record. Since a record is taken before the
// WAL is asked, g_wal_types holds just the first request; the other order would leave a WAL peer
// without an owner to clean up.
TEST_F(Peer, ExhaustedPoolAnswersOneAndAllocatesNothing)
{
    g_rec_limit = 1;
    create(0, kMacA, 0);
    create(0, kMacB, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].payload(), resp(0x364, 0, kMacA, 0));
    EXPECT_EQ(ev[1].payload(), resp(0x364, 0, kMacB, 1));
    EXPECT_EQ(wlan_find_peer(vdev(0), kMacB), nullptr);
    EXPECT_EQ(g_wal_types.size(), 1u) << "no WAL peer is asked for without a record";
    EXPECT_EQ(wlan_peer_counters_get()->alloc_fail_pool, 1u);
}

// The command asks for type 0, but the address equals the vdev's own, so the record becomes the
// BSS peer and the vdev points at it. The BSS peer is left out of the active count, which
// therefore stays 0 although a peer exists.
TEST_F(Peer, ApOwnAddressBecomesBssPeer)
{
    create(0, kApMac, 0);
    wlan_peer *p = wlan_find_peer(vdev(0), kApMac);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->peer_type, WLAN_PEER_TYPE_BSS);
    EXPECT_EQ(vdev(0)->bss_peer, p);
    EXPECT_EQ(wlan_peer_vdev_active_count(vdev(0)), 0u);
}

TEST_F(Peer, UpApKeepsItsBssPeerOnAReleaseButNotOnTheHostsDelete)
{
    create(0, kApMac, 0);
    wlan_peer *p = wlan_find_peer(vdev(0), kApMac);
    ASSERT_NE(p, nullptr);
    complete_sent();
    // The state bits are set by hand to play an AP that is up, without running its start and up
    // commands. They are what makes the release below keep the BSS peer.
    vdev(0)->vdev_state |= WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;

    /* A release that owes the host nothing keeps it. */
    wlan_peer_delete(p, 1);
    EXPECT_TRUE(g_wal_freed.empty());
    EXPECT_EQ(vdev(0)->bss_peer, p);
    EXPECT_EQ(p->usage_count, 1u);

    /* The host's delete tears it down and is answered on the confirmation. */
    del(0, kApMac);
    // No response yet: the last user is gone and the WAL has been told to free its peer, but the
    // host hears of the delete only when the WAL confirms it.
    EXPECT_TRUE(events(0x6007).empty());
    ASSERT_EQ(g_wal_freed.size(), 1u);
    confirm(g_wal_freed[0]);
    const auto ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0x1C3, 0, kApMac, 0));
    EXPECT_EQ(wlan_find_peer(vdev(0), kApMac), nullptr);
    EXPECT_EQ(vdev(0)->bss_peer, nullptr);
    // The compound assignment works on int, so the mask is cast back to the 16-bit width of
    // vdev_state. The bits set by hand above are taken back before the fixture is torn down.
    vdev(0)->vdev_state &= (uint16_t) ~(WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE);
}

// On a station a peer made with type 0 and any address becomes the BSS peer. The type is settled
// before the WAL allocation, which is why the WAL sees WLAN_PEER_TYPE_BSS and not the 0 of the
// command. An AP's client may be created twice and then has two users; the station's BSS peer may
// not.
TEST_F(Peer, StationPeerIsItsBssPeer)
{
    create(1, kMacB, 0);
    wlan_peer *p = wlan_find_peer(vdev(1), kMacB);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->peer_type, WLAN_PEER_TYPE_BSS);
    EXPECT_EQ(vdev(1)->bss_peer, p);
    ASSERT_EQ(g_wal_types.size(), 1u);
    EXPECT_EQ(g_wal_types[0], WLAN_PEER_TYPE_BSS);
    /* A second create of the station's BSS peer is refused and leaves the
     * count alone. */
    create(1, kMacB, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].payload(), resp(0x364, 1, kMacB, 1));
    EXPECT_EQ(p->usage_count, 1u);
}

/* ---- usage count and delete --------------------------------------------------------------- */

TEST_F(Peer, SameMacTwiceThenTwoDeletes)
{
    // A second create for the same address on an AP takes no new record: it raises usage_count
    // from 1 to 2 and is answered with status 0. Two deletes are then needed, 2 to 1 without any
    // teardown and 1 to 0 with it.
    create(0, kMacA, 0);
    create(0, kMacA, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].payload(), resp(0x364, 0, kMacA, 0));
    EXPECT_EQ(ev[1].payload(), resp(0x364, 0, kMacA, 0));
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->usage_count, 2u);
    EXPECT_EQ(used_recs(), 1u);
    complete_sent();

    /* The first delete answers at once and keeps the peer. */
    del(0, kMacA);
    ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0x1C3, 0, kMacA, 0));
    EXPECT_EQ(p->usage_count, 1u);
    EXPECT_TRUE(g_wal_freed.empty());
    // Nothing waits for a confirmation after the first delete, because it was answered on the
    // spot. If the pending bit were set here, the later confirmation could answer that delete a
    // second time.
    EXPECT_FALSE(wlan_peer_pending_delete_test(0, p->sw_peer_id));
    complete_sent();

    /* The second tears down; the answer waits for the confirmation. */
    del(0, kMacA);
    EXPECT_TRUE(events(0x6007).empty());
    ASSERT_EQ(g_wal_freed.size(), 1u);
    wal_peer *wp = g_wal_freed[0];
    EXPECT_TRUE(p->state & WLAN_PEER_ST_DEL_IN_PROG);
    EXPECT_TRUE(wlan_peer_pending_delete_test(0, wp->sw_peer_id));
    // The power hold is taken when the teardown starts and given back with the confirmation. It
    // spans exactly the time in which the WAL still works on the peer.
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 1u);
    /* A create of the same address meanwhile is refused. */
    create(0, kMacA, 0);
    ASSERT_EQ(events(0x601A).size(), 1u);
    EXPECT_EQ(events(0x601A)[0].payload(), resp(0x364, 0, kMacA, 1));
    EXPECT_EQ(p->usage_count, 0u) << "a refused allocation adds no user";
    complete_sent();

    /* The confirmation on another thread is ignored. */
    wlan_peer_delete_conf_msg_hdlr(nullptr, (uint64_t)(uintptr_t)wp, 0, 0);
    EXPECT_TRUE(events(0x6007).empty());
    EXPECT_TRUE(g_wal_confirmed.empty());

    confirm(wp);
    ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0x1C3, 0, kMacA, 0));
    ASSERT_EQ(g_wal_confirmed.size(), 1u);
    EXPECT_EQ(used_recs(), 0u);
    EXPECT_EQ(wlan_find_peer(vdev(0), kMacA), nullptr);
    EXPECT_EQ(wlan_peer_vdev_peer_count(vdev(0)), 0u);
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 0u);
    EXPECT_FALSE(wlan_peer_pending_delete_test(0, wp->sw_peer_id));
    /* A second confirmation finds nothing to answer. */
    complete_sent();
    // wp is still in the list of freed WAL peers and the thread is right, so fake_conf_ok() lets
    // this second confirmation through. That no event follows shows that the pending bit was
    // cleared by the first.
    confirm(wp);
    EXPECT_TRUE(events(0x6007).empty());
}

/* The host sends the create of a deleted peer's address as soon as the
 * delete's response reaches it; the command thread may run it while the
 * confirmation thread is still in its handler.  The hook below runs that
 * create at the moment the response leaves for HTC. */
struct create_on_delete_resp {
    // The hook is called through a plain function pointer in the event ops table, which carries no
    // context, so what it needs lies in static members. A null mac disarms it.
    static inline const uint8_t *mac = nullptr;
    static inline int fired = 0;
    static int htc_send(uint32_t a, uint32_t ep, hif_nbuf *buf)
    {
        // The event is recorded first, so that g_sent.back() below is the one being sent right
        // now. The hook then acts only on a delete response, 0x6007.
        const int r = fake_htc_send(a, ep, buf);
        if (mac != nullptr && g_sent.back().id() == 0x6007) {
            const uint8_t *m = mac;
            // The hook disarms itself before it runs the create. The create sends its own response
            // through this same function while the outer call has not returned, and the hook must
            // fire just once per test.
            mac = nullptr;
            fired++;
            // The create has to run as the command thread although the call comes from inside the
            // confirmation handler. Thread 2 is put back afterwards, because the rest of that
            // handler still runs when this function returns.
            cmnos_thread_register_foreign(1, "WLAN RT0");
            bytes b = host::wmi_peer_create_tlvs(0, m, 0);
            wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
            wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
            cmnos_thread_register_foreign(2, "WLAN BE");
        }
        return r;
    }
};

// The old peer must have let go of its address before its response leaves. Were the old record
// still found at that point, the create would be refused or would join a record about to be freed;
// the checks on usage_count, the state bit and the two WAL requests rule out both.
TEST_F(Peer, ACreateTheDeleteResponseReleasesMakesANewPeerWithItsOwnWalPeer)
{
    // The table is static, so it stays valid for as long as it is installed. Only the HTC send is
    // replaced; the other two entries are the capture's own.
    static const wmi_evt_ops ops = {create_on_delete_resp::htc_send, evt_msg_send, as_hif_thread};
    create(0, kMacA, 0);
    del(0, kMacA);
    ASSERT_EQ(g_wal_freed.size(), 1u);
    wal_peer *old_wp = g_wal_freed[0];
    complete_sent();

    wmi_evt_ops_set(&ops);
    create_on_delete_resp::fired = 0;
    create_on_delete_resp::mac = kMacA;
    confirm(old_wp);
    create_on_delete_resp::mac = nullptr;
    // The capture's table goes back in before the first check that can end the test, so an early
    // return leaves no hook behind.
    wmi_evt_ops_set(&k_evt_ops);

    ASSERT_EQ(create_on_delete_resp::fired, 1);
    ASSERT_EQ(events(0x6007).size(), 1u);
    ASSERT_EQ(events(0x601A).size(), 1u);
    EXPECT_EQ(events(0x601A)[0].payload(), resp(0x364, 0, kMacA, 0)) << "the create is not refused";
    EXPECT_EQ(g_wal_types.size(), 2u) << "the create asks the WAL for a peer of its own";
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    ASSERT_NE(p, nullptr) << "the new peer outlives the old one's confirmation";
    EXPECT_NE(p->wal_peer_ptr, nullptr);
    EXPECT_EQ(p->usage_count, 1u);
    EXPECT_FALSE(p->state & WLAN_PEER_ST_DEL_IN_PROG);
    // One record in use means both that the old one was released and that the new one survived the
    // end of the old peer's confirmation.
    EXPECT_EQ(used_recs(), 1u);
    EXPECT_EQ(wlan_peer_vdev_peer_count(vdev(0)), 1u);
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 0u);
    complete_sent();

    /* And it goes as any peer does. */
    del(0, kMacA);
    ASSERT_EQ(g_wal_freed.size(), 2u);
    EXPECT_EQ(g_wal_freed[1], p->wal_peer_ptr);
    confirm(g_wal_freed[1]);
    EXPECT_EQ(events(0x6007).size(), 1u);
    EXPECT_EQ(used_recs(), 0u);
    EXPECT_EQ(wlan_find_peer(vdev(0), kMacA), nullptr);
}

// A delete for an address without a peer is a success for the host: status 0, at once, with no WAL
// call to wait for. The history still gets its delete record, with peer_type 0xFFFF because there
// is no peer to take a type from.
TEST_F(Peer, UnknownMacAnswersAtOnce)
{
    const uint32_t seq = wlan_log_mem_written();
    del(0, kMacB);
    auto ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0x1C3, 0, kMacB, 0));
    EXPECT_TRUE(logged_since(seq, kNotExist));
    uint32_t next = 0;
    const wlan_peer_hist_rec *h = wlan_peer_history_get(&next);
    ASSERT_EQ(next, 1u);
    EXPECT_EQ(h[0].event, WLAN_PEER_HIST_DELETE);
    EXPECT_EQ(h[0].peer_type, 0xFFFFu);
}

// None of these deletes gets a response, unlike an unknown address on a good vdev. All five count
// as commands but only three as lacking a vdev, so the counters tell the kinds of silence apart.
// The peer on vdev 0 keeps its one user throughout.
TEST_F(Peer, DeleteWithoutVdevAnswersNothing)
{
    create(0, kMacA, 0);
    complete_sent();
    del(32, kMacA);
    del(0xFFFFFFFF, kMacA);
    del(3, kMacA);                          /* free slot */
    del(2, kMacA);                          /* no WAL vdev */
    bk_[0].flags |= 1u;
    del(0, kMacA);                          /* delete-all running */
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(g_wal_freed.empty());
    EXPECT_EQ(wlan_find_peer(vdev(0), kMacA)->usage_count, 1u);
    EXPECT_EQ(wlan_peer_counters_get()->delete_cmds, 5u);
    EXPECT_EQ(wlan_peer_counters_get()->delete_no_vdev, 3u);
}

TEST_F(Peer, DeleteAfterWalFailureNeedsNoConfirmation)
{
    /* A record whose WAL peer never came is gone with the create. */
    g_wal_status = 3;
    create(0, kMacA, 0);
    // The record was taken before the WAL refused, and it is released through the delete path.
    // With no WAL peer there is no confirmation to wait for, so the record goes at once and no
    // power hold is left over.
    EXPECT_EQ(used_recs(), 0u);
    EXPECT_EQ(wlan_peer_counters_get()->delete_no_wal_peer, 1u);
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 0u);
}

TEST_F(Peer, CreateReadsNoEntryItsDefinitionLacks)
{
    /* The parsed table is cleared only up to the definition's fields: a
     * second entry may still describe an earlier command (here a record
     * with the bridge flag), and create must not read it. */
    create(0, kMacA, 0);
    complete_sent();
    // The address already lives on vdev 0, and a bridge peer is refused when its address exists on
    // any vdev. So if create did look at the left-over entry with its bridge flag, the answer
    // would be 1 and not 0.
    bytes b = host::wmi_peer_create_tlvs(1, kMacA, 0, true, 1u << 10);
    // The fixed part takes 20 bytes, a header and four words, and the array's own header 4 more,
    // so the record starts at byte 24. The length of 20 given to the dispatcher ends the command
    // in front of it.
    wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {b.data() + 20 + 4, 1, 0}};
    /* The command itself ends with its fixed part. */
    wlan_peer_wmi_dispatch(nullptr, 0x6001, t, 20);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0x364, 1, kMacA, 0));
    EXPECT_NE(wlan_find_peer(vdev(1), kMacA), nullptr);
}

std::vector<std::pair<uint32_t, uintptr_t>> g_vdev_evts;   /* {code, peer} */
void vdev_evt_hdlr(wlan_vdev *, void *evt, void *)
{
    const wlan_vdev_event *e = static_cast<const wlan_vdev_event *>(evt);
    // The event is copied as numbers because the object belongs to the sender and may be gone
    // after the call. The peer's address is kept only to be compared.
    g_vdev_evts.push_back({e->code, e->data});
}

TEST_F(Peer, VdevHandlersHearCreateAndDeleteOfAnnouncedPeersOnly)
{
    // The list is a global that prepare() does not know, so it is cleared here. The expected codes
    // are 4 for the create and 7 for the delete; the 7 arrives with the delete command itself,
    // since this test never confirms.
    g_vdev_evts.clear();
    ASSERT_EQ(wlan_vdev_event_handler_register(vdev(0), vdev_evt_hdlr, nullptr), 0u);
    g_wal_status = 3;
    create(0, kMacB, 0);
    EXPECT_TRUE(g_vdev_evts.empty()) << "a peer without WAL peer is neither created nor deleted";
    g_wal_status = 0;
    create(0, kMacA, 0);
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    create(0, kApMac, 0);   /* the AP's own BSS peer: not announced */
    del(0, kMacA);
    const std::vector<std::pair<uint32_t, uintptr_t>> want = {{4, (uintptr_t)p}, {7, (uintptr_t)p}};
    EXPECT_EQ(g_vdev_evts, want);
    (void)wlan_vdev_event_handler_unregister(vdev(0), vdev_evt_hdlr, nullptr);
}

// The table holds a complete and valid create command, so an id taken for a create by mistake
// would show up at once as an event or a record in use.
TEST_F(Peer, DispatcherIgnoresOtherIds)
{
    bytes b = host::wmi_peer_create_tlvs(0, kMacA, 0);
    wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_peer_wmi_dispatch(nullptr, 0x6000, t, (uint32_t)b.size());
    wlan_peer_wmi_dispatch(nullptr, 0x6026, t, (uint32_t)b.size());
    wlan_peer_wmi_dispatch(nullptr, 0x6003, t, (uint32_t)b.size());
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(used_recs(), 0u);
}

TEST_F(Peer, ShortCommandIsDroppedWithoutOverread)
{
    /* A fixed part of two words: neither vdev nor MAC can be read. */
    bytes b = le_words({0x3Au << 16 | 8u, 0, 0x33221102u});
    wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
    wlan_peer_wmi_dispatch(nullptr, 0x6002, t, (uint32_t)b.size());
    // An empty table with length 0 stands for a command without even a fixed part; the handler
    // must not follow the null pointer.
    wmi_parsed_ent none[2] = {};
    wlan_peer_wmi_dispatch(nullptr, 0x6001, none, 0);
    EXPECT_TRUE(g_sent.empty());
}

/* ---- history -------------------------------------------------------------------------------- */

TEST_F(Peer, HistoryRecordGoldenBytesAndWrap)
{
    // The first 8 bytes of the record are not compared. The other 32 are five words, the vdev id,
    // the mode, two zero bytes and two more words. The MAC is stored as its last four bytes with
    // the first of them on top, 0x22334455.
    create(0, kMacA, 0);
    uint32_t next = 0;
    const wlan_peer_hist_rec *h = wlan_peer_history_get(&next);
    ASSERT_EQ(next, 1u);
    uint8_t raw[40];
    memcpy(raw, &h[0], 40);
    // The record holds only the lower 32 bits of the vdev's address, so the expected value is cut
    // the same way on a 64-bit host.
    const uint32_t vp = (uint32_t)(uintptr_t)vdev(0);
    bytes tail = le_words({1, 8, 0x22334455u, 0, vp});
    tail.push_back(0);   /* vdev id */
    tail.push_back(2);   /* AP */
    tail.insert(tail.end(), {0, 0});
    bytes rest = le_words({0, 0});
    tail.insert(tail.end(), rest.begin(), rest.end());
    EXPECT_EQ(bytes(raw + 8, raw + 40), tail);
    /* Wraps after 128 records; a missing vdev writes 255/255. */
    for (uint32_t i = 0; i < WLAN_PEER_HIST_RECS - 1; i++)
        wlan_peer_history_add(WLAN_PEER_HIST_ASSOC, kMacB, 2, nullptr);
    (void)wlan_peer_history_get(&next);
    // One record from the create and 127 from the loop make 128, so the next index has returned to
    // 0 and the last record written lies at 127.
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(h[127].event, 3u);
    EXPECT_EQ(h[127].vdev_id, 255u);
    EXPECT_EQ(h[127].opmode, 255u);
    EXPECT_EQ(h[127].mac_tail, 0xBBCCDDEEu);
}

/* ---- the vdev manager's view ------------------------------------------------------------------ */

TEST_F(Peer, VdevDeleteWaitsForPeerConfirmation)
{
    // Two creates give the peer two users, so that the count in the log line can be told from a
    // fixed 1 and two deletes are needed later.
    create(0, kMacA, 0);
    create(0, kMacA, 0);
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    complete_sent();
    uint32_t idx = 0;
    EXPECT_EQ(wlan_vdev_peer_find(vdev(0), &idx), p);
    // The index is handed over by address, so it is put back to 0 to begin the second search at
    // the same place as the first.
    idx = 0;
    EXPECT_EQ(wlan_vdev_peer_find(vdev(1), &idx), nullptr);
    /* Both threads have acknowledged the delete; a peer still holds it. */
    vdev(0)->ctrl_flags |= WLAN_VDEV_CTRL_DEL_PENDING | WLAN_VDEV_CTRL_DEL_ACK_RT;
    vdev(0)->ctrl_flags2 |= WLAN_VDEV_CTRL2_DEL_ACK_SCHED;
    const uint32_t seq = wlan_log_mem_written();
    // This call stands for the moment at which the vdev delete would finish. The peer still refers
    // to the vdev, so the manager logs it and sends no 0x5006; the deletion is completed later
    // from the peer's confirmation.
    wlan_vdev_delete_complete(vdev(0));
    auto args = log_args_of(seq, kNotCleared);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], 0u);
    EXPECT_EQ(args[2], 0x33221102u);
    EXPECT_EQ(args[3], 0x5544u);
    EXPECT_EQ(args[4], 2u) << "the usage count";
    EXPECT_TRUE(events(0x5006).empty());
    del(0, kMacA);
    del(0, kMacA);
    ASSERT_EQ(g_wal_freed.size(), 1u);
    // The first of the two deletes was answered at once. Dropping that event here leaves g_sent
    // with just the two that the confirmation sends, whose order is checked next: the peer's
    // response before the vdev's.
    complete_sent();
    confirm(g_wal_freed[0]);
    auto ev = g_sent;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].id(), 0x6007u);
    EXPECT_EQ(ev[1].id(), 0x5006u) << "the vdev delete completes after the last peer";
    EXPECT_TRUE(vdev(0)->vdev_state & WLAN_VDEV_STATE_FREE);
}

/* ---- a station's up after its BSS peer exists ------------------------------------------------- */

std::vector<uint32_t> g_up_aids;
uint32_t up_wal_up(wal_vdev *, const uint8_t *, uint32_t aid)
{
    // Only the association id is kept. An empty list proves that the up command never reached the
    // WAL.
    g_up_aids.push_back(aid);
    return 0;
}
uint32_t up_wal_start(wal_vdev *) { return 0; }
const wlan_vdev_up_ops k_up_ops = {up_wal_up, up_wal_start};

// An up command alone does not bring a station up: the BSS peer has to exist first. The same
// command is sent twice, before and after the create, so the peer is the only difference between
// the two runs.
TEST_F(Peer, StationComesUpOnlyWithItsCreatedBssPeer)
{
    wlan_vdev_start_reset();
    wlan_vdev_up_reset();
    wlan_vdev_up_ops_set(&k_up_ops);
    g_up_aids.clear();
    wlan_bss_info bss{};
    bss.chan_mhz = 5180;
    wlan_vdev *v = vdev(1);
    v->bss_info = &bss;
    v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
    // The header announces 36 bytes, which are the nine words behind it: vdev 1, association id 7,
    // the two MAC words and zeros. The 7 is the value that has to arrive in g_up_aids.
    const bytes up_cmd = le_words({0x3Du << 16 | 36u, 1, 7, 0x33221102u, 0x5544u, 0, 0, 0, 0, 0});
    wmi_parsed_ent t[2] = {{(void *)up_cmd.data(), 1, 0}, {nullptr, 0, 0}};

    wlan_vdev_up(t, (uint32_t)up_cmd.size());
    EXPECT_FALSE(v->vdev_state & WLAN_VDEV_STATE_UP) << "no BSS peer yet";
    EXPECT_TRUE(g_up_aids.empty());

    create(1, kMacA, 0);
    ASSERT_NE(v->bss_peer, nullptr);
    EXPECT_EQ(v->bss_peer, wlan_find_peer(v, kMacA));
    wlan_vdev_up(t, (uint32_t)up_cmd.size());
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_UP);
    EXPECT_EQ(g_up_aids, (std::vector<uint32_t>{7}));

    /* Deleting the BSS peer clears the vdev's pointer with the record. */
    v->vdev_state &= (uint16_t)~(WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE);
    v->is_up = 0;
    del(1, kMacA);
    ASSERT_EQ(g_wal_freed.size(), 1u);
    confirm(g_wal_freed[0]);
    EXPECT_EQ(v->bss_peer, nullptr);
    wlan_vdev_up_ops_set(nullptr);
    wlan_vdev_up_reset();
    wlan_vdev_start_reset();
    // bss lives on this function's stack, so the vdev must not keep the pointer past the end of
    // the test.
    v->bss_info = nullptr;
}

/* ---- through the WMI dispatcher and the TLV parser -------------------------------------------------- */

std::vector<std::pair<uint32_t, hif_nbuf *>> g_returned;
void record_return(uint32_t ep, hif_nbuf *buf) { g_returned.push_back({ep, buf}); }

// These tests go the full way: host builder, WMI header, dispatcher, TLV parser, handler and back
// through the host's decoder. The parser tables are set up before the peer module registers its
// commands with wlan_peer_init(), and the hook for returned buffers is removed before the base is
// torn down.
class PeerDispatch : public Peer {
protected:
    void SetUp() override
    {
        Peer::SetUp();
        wmi_tlv_parsed_tbl_setup();
        wmi_dispatch_buf_return_set(record_return);
        g_returned.clear();
        wlan_peer_init(dev_);
    }
    void TearDown() override
    {
        wmi_dispatch_buf_return_set(nullptr);
        Peer::TearDown();
    }
    void send(uint32_t id, const bytes &tlvs)
    {
        const bytes msg = host::wmi_cmd_build(id, tlvs);
        const size_t room = 256;
        // The message sits 16 bytes into the store and has 256 bytes behind it, so a buffer with
        // room on both sides is imitated. The store is freed when send() returns; the dispatcher
        // has to be done with the command by then.
        std::unique_ptr<uint8_t[]> store(new uint8_t[16 + msg.size() + room]);
        hif_nbuf nb{};
        nb.data = store.get() + 16;
        memcpy(nb.data, msg.data(), msg.size());
        nb.len = (uint16_t)msg.size();
        nb.buf_end = nb.data + msg.size() + room;
        EXPECT_EQ(wmi_dispatch_cmd(1, &nb), 1);
    }
    static host::wmi_event host_event(const sent_evt &e)
    {
        host::wmi_event he;
        EXPECT_TRUE(host::wmi_event_parse(e.data.data(), e.data.size(), he));
        // The check above does not stop the function, since a fatal assertion needs a void one. A
        // failed parse is reported and the event is returned as it is.
        return he;
    }
};

TEST_F(PeerDispatch, HostCreateAndDeleteRoundTrip)
{
    EXPECT_EQ(wlan_peer_wmi_tbl_get()->count, 28u);
    send(0x6001, host::wmi_peer_create_tlvs(0, kMacA, 0));
    ASSERT_EQ(g_sent.size(), 1u);
    host::wmi_event he = host_event(g_sent[0]);
    EXPECT_EQ(he.id, 0x601Au);
    host::wmi_peer_resp r;
    std::string why;
    ASSERT_TRUE(host::wmi_peer_create_resp_decode(he.payload.data(), he.payload.size(), r, &why)) << why;
    EXPECT_EQ(r.vdev_id, 0u);
    EXPECT_EQ(memcmp(r.mac, kMacA, 6), 0);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(host::wmi_peer_event_detail(he), "peer create resp: vdev 0 02:11:22:33:44:55 status 0");
    EXPECT_STREQ(host::wmi_event_name(0x601A), "PEER_CREATE_RESP_EVENTID");
    complete_sent();

    /* A bridge peer for an address already present anywhere: refused. */
    send(0x6001, host::wmi_peer_create_tlvs(1, kMacA, WLAN_PEER_TYPE_BRIDGE));
    ASSERT_EQ(g_sent.size(), 1u);
    he = host_event(g_sent[0]);
    ASSERT_TRUE(host::wmi_peer_create_resp_decode(he.payload.data(), he.payload.size(), r, &why)) << why;
    EXPECT_EQ(r.status, 1u);
    complete_sent();

    // The record carries the multi-link delete flag, but the peer has no ML peer, so it has no
    // influence: the delete tears down and is answered after the confirmation as usual.
    send(0x6002, host::wmi_peer_delete_tlvs(0, kMacA, true, 0x1234, 1u << 13));
    ASSERT_EQ(g_wal_freed.size(), 1u);
    confirm(g_wal_freed[0]);
    ASSERT_EQ(g_sent.size(), 1u);
    he = host_event(g_sent[0]);
    EXPECT_EQ(he.id, 0x6007u);
    ASSERT_TRUE(host::wmi_peer_delete_resp_decode(he.payload.data(), he.payload.size(), r, &why)) << why;
    EXPECT_EQ(memcmp(r.mac, kMacA, 6), 0);
    EXPECT_EQ(host::wmi_peer_event_detail(he), "peer delete resp: vdev 0 02:11:22:33:44:55");
    /* A truncated response does not decode. */
    EXPECT_FALSE(host::wmi_peer_delete_resp_decode(he.payload.data(), 12, r, &why));
}

// The values are those of a valid create, only under tag 0x40 where the create command carries
// 0x3A. The command stops in the parser, so unlike a create refused by the handler it gets no
// response.
TEST_F(PeerDispatch, ParserRefusesAWrongTag)
{
    host::wmi_tlv_builder t;
    t.add_u32(0x40, {0, 0x33221102u, 0x5544u, 0});
    send(0x6001, t.bytes());
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(used_recs(), 0u);
}

/* ---- multi-link ---------------------------------------------------------------------------------- */

const char kMlMax[] = "peer create cmd ingored as we have reached max ML PEER allocation vdev_id =%d mac_addr31to0 = 0x%x "
                      "mac_addr47to32 = 0x%x \n ";
const char kMlIpc[] = "MLO_MGR_DBG resmgr_mlomgr_peer_mlo_peer_delete_ipc send ML_PEER_DELETE  peer 0x%x src_hw_link_id %d "
                      "dest_hw_link_id %d ml_peer_id %d link_idx_src %d";
const char kMlDup[] = "mlomgr_wlan_ml_peer_teardown duplicate ml_peer = 0x%x, peer_info = 0x%x";
const char kMlFree[] = "mlomgr_wlan_ml_peer_free ml_peer = 0x%x, ml_bss = 0x%x";
const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};
const uint8_t kMacC[6] = {0x02, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C};
constexpr uint32_t kMlPeerId = 7;

class PeerMl : public Peer {
protected:
    static void dispatch(uint32_t id, bytes &b, uint32_t len, uint8_t *ml_rec = nullptr)
    {
        // The second entry's count follows the pointer, 1 with a record and 0 without, so the
        // handler never sees a count that promises a record which is not there.
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {ml_rec, ml_rec != nullptr ? 1u : 0u, 0}};
        wlan_peer_wmi_dispatch(nullptr, id, t, len);
    }
    // Create passes no parsed entry for the multi-link record although the command contains one.
    // The handler has to find it in the command's bytes by itself, behind the fixed part; delete,
    // in contrast, gets it through entry 1.
    static void create_ml(uint32_t vdev_id, const uint8_t mac[6], uint32_t type, uint32_t flags)
    {
        bytes b = host::wmi_peer_create_tlvs(vdev_id, mac, type, true, flags);
        dispatch(0x6001, b, (uint32_t)b.size());
    }
    static void del_ml(uint32_t vdev_id, const uint8_t mac[6], uint32_t dbg, uint32_t flags)
    {
        bytes b = host::wmi_peer_delete_tlvs(vdev_id, mac, true, dbg, flags);
        // Delete's fixed part is 16 bytes, a header and three words, followed by the array's
        // 4-byte header, so the record begins at byte 20.
        dispatch(0x6002, b, (uint32_t)b.size(), b.data() + 16 + 4);
    }
    /* Uses up the ML peer pool (one record). */
    static void exhaust_ml_pool()
    {
        // The pool is set to a single record, which is then taken under an id that no test peer
        // uses. An assertion that fails here ends only this helper, not the test that called it.
        mlomgr_ml_peer_pool_init(1);
        mlomgr_ml_bss *b = mlomgr_ml_bss_alloc(MLOMGR_OPMODE_AP, kMld);
        ASSERT_NE(mlomgr_wlan_ml_peer_alloc(b, kMld, 99), nullptr);
        ASSERT_EQ(mlomgr_wlan_ml_peer_avail(), 0u);
    }
    /* Makes the peers links 0, 1, ... of one ML peer (hardware link i). */
    static mlomgr_ml_peer *make_ml_peer(std::initializer_list<wlan_peer *> peers, uint32_t flags)
    {
        mlomgr_ml_bss *b = mlomgr_find_ml_bss_by_ml_bssid(kMld);
        if (b == nullptr)
            b = mlomgr_ml_bss_alloc(MLOMGR_OPMODE_STA, kMld);
        mlomgr_ml_peer *mp = mlomgr_wlan_ml_peer_alloc(b, kMld, kMlPeerId);
        // A non-fatal check, because the fatal form cannot be used in a function that returns a
        // value.
        EXPECT_NE(mp, nullptr);
        uint32_t i = 0;
        for (wlan_peer *p : peers) {
            mp->links[i].flags = flags;
            mp->links[i].hw_link_id = (uint8_t)i;
            mp->links[i].peer = p;
            p->ml_peer = mp;
            mp->link_cnt++;
            i++;
        }
        return mp;
    }
};

// flags is the flag word of the multi-link record in the create command, and exhausted says
// whether the ML peer pool is empty when the command arrives.
struct ml_create_case {
    const char *name;
    uint32_t vdev_id;
    uint32_t flags;
    bool exhausted;
    uint32_t status;
};

class PeerMlCreate : public PeerMl, public ::testing::WithParamInterface<ml_create_case> {};

TEST_P(PeerMlCreate, RefusedOnAnApWhenNoMlPeerIsLeft)
{
    const ml_create_case &c = GetParam();
    if (c.exhausted)
        exhaust_ml_pool();
    else
        mlomgr_ml_peer_pool_init(2);
    const uint32_t seq = wlan_log_mem_written();
    create_ml(c.vdev_id, kMacA, 0, c.flags);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].payload(), resp(0x364, c.vdev_id, kMacA, c.status)) << c.name;
    // The peer has to exist exactly when the status is 0; comparing the two truth values covers
    // both directions in one line.
    EXPECT_EQ(wlan_find_peer(vdev(c.vdev_id), kMacA) != nullptr, c.status == 0) << c.name;
    if (c.status == 1)
        EXPECT_EQ(log_args_of(seq, kMlMax), (std::vector<uint32_t>{c.vdev_id, 0x33221102u, 0x5544u})) << c.name;
    else
        EXPECT_FALSE(logged_since(seq, kMlMax)) << c.name;
    /* Create itself takes no ML peer: association sets it up. */
    EXPECT_EQ(mlomgr_wlan_ml_peer_avail(), c.exhausted ? 0u : 2u) << c.name;
}

// Bit 0 marks the create as multi-link. The row 0xFFFFFFFE has each other bit set and still passes
// with an empty pool, while 0xFFFFFFFF is refused. The check concerns APs alone: the station is
// accepted with an empty pool.
const ml_create_case kMlCreates[] = {
    {"ap_ml_pool_empty", 0, 1u, true, 1},
    {"ap_ml_bridge_pool_empty", 0, 1u | 1u << 10, true, 1},
    {"ap_all_bits_pool_empty", 0, 0xFFFFFFFFu, true, 1},
    {"ap_ml_pool_left", 0, 1u, false, 0},
    {"ap_not_ml_pool_empty", 0, 0xFFFFFFFEu, true, 0},
    {"sta_ml_pool_empty", 1, 1u, true, 0},
};
INSTANTIATE_TEST_SUITE_P(All, PeerMlCreate, ::testing::ValuesIn(kMlCreates),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(PeerMl, MalformedMlRecordOfCreateReadsAsNoFlags)
{
    // The pool is empty, so a create read as multi-link would be refused. A status of 0 therefore
    // proves that the malformed record was taken as carrying no flags, even in the rows whose
    // bytes hold a 1.
    exhaust_ml_pool();
    const uint32_t tag = 0x3Au << 16;
    const bytes fixed = le_words({tag | 16u, 0, 0x33221102u, 0x5544u, 0});
    struct raw_case {
        const char *name;
        bytes ml;
    } cases[] = {
        {"array_without_record", le_words({0x12u << 16 | 0u})},
        {"record_without_flags", le_words({0x12u << 16 | 4u, tag | 0u})},
        {"array_longer_than_command", le_words({0x12u << 16 | 64u, tag | 4u, 1u})},
        {"byte_array_tag", le_words({0x11u << 16 | 8u, tag | 4u, 1u})},
        {"cut_header", bytes{0x08, 0x00}},
    };
    for (const raw_case &c : cases) {
        bytes b = fixed;
        b.insert(b.end(), c.ml.begin(), c.ml.end());
        /* The record bytes lie in a buffer just as long as the command. */
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
        // The copy fills its allocation exactly, so a read past the command leaves the buffer,
        // which a memory checker can report; in a vector, spare capacity might hide it.
        memcpy(exact.get(), b.data(), b.size());
        wmi_parsed_ent t[2] = {{exact.get(), 1, 0}, {nullptr, 0, 0}};
        wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
        auto ev = events(0x601A);
        ASSERT_EQ(ev.size(), 1u) << c.name;
        EXPECT_EQ(ev[0].payload(), resp(0x364, 0, kMacA, 0)) << c.name;
        complete_sent();
        // Each round removes its peer completely, so that the next create makes a new one and does
        // not just raise the usage count. The list of freed WAL peers keeps growing, hence the
        // last entry is the one to confirm.
        del(0, kMacA);
        if (!g_wal_freed.empty())
            confirm(g_wal_freed.back());
        complete_sent();
    }
}

// preset says whether the flag is already set on the peer before the delete, which is what makes
// the clearing visible. want_dbg is the debug word the peer holds afterwards.
struct del_flag_case {
    const char *name;
    bool ml_peer;
    int ml;            /* 0 none, 1 record {debug, flags}, 2 record with the debug word only */
    uint32_t dbg;
    uint32_t flags;
    bool preset;
    bool want_flag;
    uint32_t want_dbg;
};

class PeerMlDelete : public PeerMl, public ::testing::WithParamInterface<del_flag_case> {};

TEST_P(PeerMlDelete, Bit13SetsTheMultiLinkDeleteFlagOtherwiseCleared)
{
    const del_flag_case &c = GetParam();
    create(0, kMacA, 0);
    create(0, kMacA, 0);   /* two users: the delete keeps the record to look at */
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    ASSERT_NE(p, nullptr);
    if (c.ml_peer)
        make_ml_peer({p}, MLOMGR_PEER_LINK_F_VALID);
    if (c.preset)
        p->ml_del_flag = WLAN_PEER_ML_DEL_FLAG;
    complete_sent();
    if (c.ml == 0) {
        del(0, kMacA);
    } else if (c.ml == 1) {
        del_ml(0, kMacA, c.dbg, c.flags);
    } else {
        // Built by hand, because the record ends after the debug word: a 16-byte fixed part, the
        // array header announcing 8 bytes, and the record's header announcing 4. Entry 1 points at
        // byte 20, the record's header.
        bytes b = le_words({0x3Fu << 16 | 12u, 0, 0x33221102u, 0x5544u, 0x12u << 16 | 8u, 0x3Au << 16 | 4u, c.dbg});
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
        memcpy(exact.get(), b.data(), b.size());
        wmi_parsed_ent t[2] = {{exact.get(), 1, 0}, {exact.get() + 20, 1, 0}};
        wlan_peer_wmi_dispatch(nullptr, 0x6002, t, (uint32_t)b.size());
    }
    // Other bits of ml_del_flag are not this test's concern, so only the one flag is compared.
    EXPECT_EQ((p->ml_del_flag & WLAN_PEER_ML_DEL_FLAG) != 0, c.want_flag) << c.name;
    EXPECT_EQ(p->ml_del_dbg, c.want_dbg) << c.name;
    EXPECT_EQ(p->usage_count, 1u) << c.name;
    auto ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].payload(), resp(0x1C3, 0, kMacA, 0)) << c.name;
}

// Bit 13 alone decides: with all other bits set the flag is cleared. A record cut before its flags
// still delivers its debug word, 0x77, but clears the flag. Without an ML peer the record is not
// read at all, so the debug word stays 0 and not 0x1234.
const del_flag_case kDelFlags[] = {
    {"bit13_sets", true, 1, 0x1234, 1u << 13, false, true, 0x1234},
    {"all_bits_set", true, 1, 0xFFFFFFFF, 0xFFFFFFFF, false, true, 0xFFFFFFFF},
    {"no_bit13_clears", true, 1, 0x99, ~(1u << 13), true, false, 0x99},
    {"no_record_clears", true, 0, 0, 0, true, false, 0},
    {"debug_word_only_clears", true, 2, 0x77, 0, true, false, 0x77},
    {"not_multi_link_ignores_record", false, 1, 0x1234, 1u << 13, true, false, 0},
};
INSTANTIATE_TEST_SUITE_P(All, PeerMlDelete, ::testing::ValuesIn(kDelFlags),
                         [](const auto &i) { return std::string(i.param.name); });

struct partner_case {
    const char *name;
    uint8_t opmode;        /* of both vdevs */
    bool ml_delete;        /* the delete carries flag bit 13 */
    uint32_t own_flags;    /* link flags of the deleted peer's record */
    bool other_deleting;   /* the other link's peer is being deleted */
    bool early;            /* the answer comes before the confirmation */
};

class PeerMlPartner : public PeerMl, public ::testing::WithParamInterface<partner_case> {};

TEST_P(PeerMlPartner, StationLinkAnswersOnceBeforeTeardown)
{
    const partner_case &c = GetParam();
    // Vdev 3 is created in the same mode, so the two links of the ML peer lie on vdevs 1 and 3 for
    // a station and on 0 and 3 for an AP.
    const uint32_t va = c.opmode == WLAN_IC_OPMODE_STA ? 1 : 0;
    make_created(3, c.opmode);
    create(va, kMacA, 0);
    create(3, kMacB, 0);
    wlan_peer *a = wlan_find_peer(vdev(va), kMacA);
    wlan_peer *b = wlan_find_peer(vdev(3), kMacB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    mlomgr_ml_peer *mp = make_ml_peer({a, b}, MLOMGR_PEER_LINK_F_VALID);
    // make_ml_peer() marks both links valid; the row's flags then replace those of the link to be
    // deleted and leave the partner link valid.
    mp->links[0].flags = c.own_flags;
    if (c.other_deleting)
        b->state |= WLAN_PEER_ST_DEL_IN_PROG;
    complete_sent();

    if (c.ml_delete)
        del_ml(va, kMacA, 0, 1u << 13);
    else
        del(va, kMacA);
    ASSERT_EQ(g_wal_freed.size(), 1u) << c.name;
    auto ev = events(0x6007);
    ASSERT_EQ(ev.size(), c.early ? 1u : 0u) << c.name;
    if (c.early) {
        EXPECT_EQ(ev[0].payload(), resp(0x1C3, va, kMacA, 0)) << c.name;
        // After the early answer nothing may stay pending. This bit is what the confirmation goes
        // by, and one left set would send the host a second response for one delete.
        EXPECT_FALSE(wlan_peer_pending_delete_test(0, a->sw_peer_id)) << c.name;
    }
    /* The teardown left the other link: the ML peer stays with one link. */
    EXPECT_EQ(a->ml_peer, nullptr) << c.name;
    EXPECT_TRUE(mp->in_use) << c.name;
    EXPECT_EQ(mp->link_cnt, 1u) << c.name;
    EXPECT_EQ(mp->links[0].deleted, 1u) << c.name;
    EXPECT_EQ(b->ml_peer, mp) << c.name;
    complete_sent();

    confirm(g_wal_freed[0]);
    ev = events(0x6007);
    ASSERT_EQ(ev.size(), c.early ? 0u : 1u) << c.name << ": exactly one answer per delete";
    if (!c.early) {
        EXPECT_EQ(ev[0].payload(), resp(0x1C3, va, kMacA, 0)) << c.name;
    }
    // The state bit was set by hand in some rows and no delete of b is running, so it is taken
    // back; clearing it in the other rows changes nothing.
    b->state &= (uint8_t)~WLAN_PEER_ST_DEL_IN_PROG;
}

// The early answer needs all of it together: a station, no multi-link delete flag, a valid link
// that is no bridge link, and another link that is not leaving. Each waiting row breaks one of
// these conditions, and the anchor flag makes no difference.
const partner_case kPartners[] = {
    {"sta_link_answers_early", WLAN_IC_OPMODE_STA, false, MLOMGR_PEER_LINK_F_VALID, false, true},
    {"sta_anchor_link_answers_early", WLAN_IC_OPMODE_STA, false, MLOMGR_PEER_LINK_F_VALID | MLOMGR_PEER_LINK_F_ANCHOR,
     false, true},
    {"sta_ml_delete_waits", WLAN_IC_OPMODE_STA, true, MLOMGR_PEER_LINK_F_VALID, false, false},
    {"sta_bridge_link_waits", WLAN_IC_OPMODE_STA, false, MLOMGR_PEER_LINK_F_VALID | MLOMGR_PEER_LINK_F_BRIDGE, false,
     false},
    {"sta_link_not_set_up_waits", WLAN_IC_OPMODE_STA, false, 0, false, false},
    {"sta_other_link_leaving_waits", WLAN_IC_OPMODE_STA, false, MLOMGR_PEER_LINK_F_VALID, true, false},
    {"ap_waits", WLAN_IC_OPMODE_AP, false, MLOMGR_PEER_LINK_F_VALID, false, false},
};
INSTANTIATE_TEST_SUITE_P(All, PeerMlPartner, ::testing::ValuesIn(kPartners),
                         [](const auto &i) { return std::string(i.param.name); });

// The pool of two shows one free while the ML peer exists and two after the delete. The ML peer is
// freed with the delete command, not with the confirmation, and since no partner link stays the
// host has to wait for its answer.
TEST_F(PeerMl, LastLinkFreesTheMlPeerAndNoEarlyAnswer)
{
    mlomgr_ml_peer_pool_init(2);
    create(1, kMacA, 0);
    wlan_peer *a = wlan_find_peer(vdev(1), kMacA);
    mlomgr_ml_peer *mp = make_ml_peer({a}, MLOMGR_PEER_LINK_F_VALID);
    mlomgr_ml_bss *bss = mp->ml_bss;
    EXPECT_EQ(mlomgr_wlan_ml_peer_avail(), 1u);
    complete_sent();
    const uint32_t seq = wlan_log_mem_written();
    del(1, kMacA);
    EXPECT_TRUE(events(0x6007).empty()) << "no other link stays";
    // The log carries addresses cut to 32 bits, so the expected pointers are cut the same way.
    EXPECT_EQ(log_args_of(seq, kMlFree),
              (std::vector<uint32_t>{(uint32_t)(uintptr_t)mp, (uint32_t)(uintptr_t)bss}));
    EXPECT_FALSE(mp->in_use);
    EXPECT_EQ(bss->peer_head, nullptr);
    EXPECT_EQ(mlomgr_wlan_ml_peer_avail(), 2u);
    confirm(g_wal_freed[0]);
    EXPECT_EQ(events(0x6007).size(), 1u);
}

TEST_F(PeerMl, TeardownTellsEachReachablePartnerChipOnce)
{
    create(0, kMacA, 0);
    wlan_peer *a = wlan_find_peer(vdev(0), kMacA);
    wlan_peer other{};
    // The dummy peer stands three times in the list only to have links 1 to 3 filled in and
    // counted; the loop below then removes its pointers, as a partner chip's peer has no record
    // here.
    mlomgr_ml_peer *mp = make_ml_peer({a, &other, &other, &other}, MLOMGR_PEER_LINK_F_VALID);
    for (auto &l : mp->links)
        l.peer = l.link_idx == 0 ? a : nullptr;   /* links 1-3 live on partner chips */
    mp->links[1].chip_id = 1;
    mp->links[2].chip_id = 1;   /* the same chip again */
    mp->links[3].chip_id = 2;   /* no IPC context for hardware link 3 */
    // The bitmap goes by hardware link: bits 1 and 2 are set and bit 3 is not. Links 1 and 2 are
    // on the same chip, which is told once through link 1, and link 3 cannot be reached, so one
    // message remains out of three links.
    mp->ml_bss->partner_ctx_bitmap = 1u << 1 | 1u << 2;
    mp->active_links = 0xF;
    const uint32_t seq = wlan_log_mem_written();
    del(0, kMacA);
    ASSERT_EQ(mlomgr_ipc_sent_count(), 1u);
    EXPECT_EQ(mlomgr_ipc_sent_at(0)->dest_chip, 1u);
    EXPECT_EQ(mlomgr_ipc_sent_at(0)->dest_hw_link_id, 1u);
    EXPECT_EQ(mlomgr_ipc_sent_at(0)->ml_peer_id, kMlPeerId);
    EXPECT_EQ(log_args_of(seq, kMlIpc), (std::vector<uint32_t>{(uint32_t)(uintptr_t)mp, 0, 1, kMlPeerId, 0}));
    EXPECT_EQ(mp->active_links, 0u);
    EXPECT_EQ(mp->link_cnt, 3u);
    uint32_t next = 0;
    const mlomgr_ml_hist_rec *h = mlomgr_ml_hist_get(0, &next);
    ASSERT_EQ(next, 1u);
    EXPECT_EQ(h[0].ml_peer, mp);
    EXPECT_EQ(h[0].ml_peer_id, kMlPeerId);
    EXPECT_EQ(h[0].hw_link_id, 0u);

    /* A link peer whose record is already gone: logged, pointer cleared,
     * nothing counted twice; the history still wraps after five. */
    wlan_peer stray{};
    // One history record was written by the delete above. Five more fill the ring and wrap it, 1 +
    // 5 over five places, which brings the next index back to 1.
    for (uint32_t i = 0; i < MLOMGR_ML_HIST_RECS; i++) {
        stray.ml_peer = mp;
        const uint32_t s2 = wlan_log_mem_written();
        mlomgr_wlan_ml_peer_teardown(&stray);
        EXPECT_EQ(log_args_of(s2, kMlDup), (std::vector<uint32_t>{(uint32_t)(uintptr_t)mp, 0}));
        EXPECT_EQ(stray.ml_peer, nullptr);
    }
    EXPECT_EQ(mp->link_cnt, 3u);
    (void)mlomgr_ml_hist_get(0, &next);
    EXPECT_EQ(next, 1u);
}

// The two counts agree in number but not in members. The device's clients are kMacA and kMacB on
// vdev 0 and kMacB on vdev 3. The active count of vdev 0 takes in the TDLS peer too, and both
// leave the BSS peers out.
TEST_F(PeerMl, CountingOperations)
{
    make_created(3, 6);
    create(0, kApMac, 0);                  /* the AP's BSS peer */
    create(0, kMacA, 0);                   /* client */
    create(0, kMacB, WLAN_PEER_TYPE_NO_RC); /* client of type 3 */
    create(0, kMacC, WLAN_PEER_TYPE_TDLS);  /* not a client */
    create(1, kMacA, 0);                   /* a station's BSS peer */
    create(3, kMacB, 0);                   /* client on a mode-6 vdev */
    EXPECT_EQ(wlan_peer_ap_client_count(dev_), 3u);
    EXPECT_EQ(wlan_peer_vdev_active_count(vdev(0)), 3u);

    wlan_peer *a = wlan_find_peer(vdev(0), kMacA);
    EXPECT_EQ(wlan_peer_get_ml_peer_record(a), nullptr);
    EXPECT_FALSE(wlan_peer_ml_link_flag_test(a, 0));
    mlomgr_ml_peer *mp = make_ml_peer({a}, MLOMGR_PEER_LINK_F_VALID | MLOMGR_PEER_LINK_F_BRIDGE);
    EXPECT_EQ(wlan_peer_get_ml_peer_record(a), mp);
    // Indexed by the selector. With the valid and bridge flags set, selectors 0 and 2 answer true;
    // selector 1 follows the anchor flag, as the change further down shows, and 3 and 4 match
    // nothing.
    const bool want[] = {true, false, true, false, false};
    for (uint32_t sel = 0; sel < 5; sel++)
        EXPECT_EQ(wlan_peer_ml_link_flag_test(a, sel), want[sel]) << sel;
    mp->links[0].flags = MLOMGR_PEER_LINK_F_ANCHOR;
    EXPECT_TRUE(wlan_peer_ml_link_flag_test(a, 1));
    EXPECT_FALSE(wlan_peer_ml_link_flag_test(a, 0));
    EXPECT_EQ(wlan_peer_get_ml_peer_record(nullptr), nullptr);
}

// Here the multi-link record passes the TLV parser before the handler sees it, unlike in
// PeerMlCreate, which calls the handler directly. The refusal has to come out the same.
TEST_F(PeerDispatch, MlCreateThroughTheParserRefusedWithoutMlPeerLeft)
{
    mlomgr_ml_peer_pool_init(1);
    mlomgr_ml_bss *b = mlomgr_ml_bss_alloc(MLOMGR_OPMODE_AP, kMld);
    ASSERT_NE(mlomgr_wlan_ml_peer_alloc(b, kMld, 1), nullptr);
    send(0x6001, host::wmi_peer_create_tlvs(0, kMacA, 0, true, 1u));
    ASSERT_EQ(g_sent.size(), 1u);
    host::wmi_event he = host_event(g_sent[0]);
    host::wmi_peer_resp r;
    std::string why;
    ASSERT_TRUE(host::wmi_peer_create_resp_decode(he.payload.data(), he.payload.size(), r, &why)) << why;
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(used_recs(), 0u);
}

/* ---- station counts and the IBSS summary ---------------------------------------------------------- */

struct wal_param_rec {
    wal_peer *wp;
    uint32_t id;
    uint32_t value;
    // Needed by the tests, which compare whole records with EXPECT_EQ, so that the WAL peer, the
    // parameter id and the value are checked in one step.
    bool operator==(const wal_param_rec &o) const { return wp == o.wp && id == o.id && value == o.value; }
};
std::vector<wal_param_rec> g_wal_params;
void fake_set_param(wal_peer *wp, uint32_t id, uint32_t value) { g_wal_params.push_back({wp, id, value}); }
std::vector<std::vector<uint32_t>> g_gap_calls;
int fake_greenap(wlan_pdev *, uint32_t state, uint32_t mode, uint32_t option)
{
    g_gap_calls.push_back({state, mode, option});
    return 0;
}

// Adds the two neighbours that k_peer_ops leaves null and puts a pdev of its own into slot 0. The
// pdev and the ops copy are members of the fixture, so the device's old pointer and count are put
// back in TearDown() before they disappear.
class PeerCounts : public Peer {
protected:
    wlan_peer_ops ops_{};
    wlan_pdev pdev_{};
    wlan_pdev *saved_pdev_ = nullptr;
    uint32_t saved_count_ = 0;
    void SetUp() override
    {
        Peer::SetUp();
        ops_ = k_peer_ops;
        ops_.wal_set_param = fake_set_param;
        ops_.greenap = fake_greenap;
        wlan_peer_ops_set(&ops_);
        g_wal_params.clear();
        g_gap_calls.clear();
        saved_pdev_ = dev_->pdevs[0];
        saved_count_ = dev_->dev_count;
        dev_->pdevs[0] = &pdev_;
        // The count is raised to at least one, so that slot 0, which now holds the test's pdev,
        // lies within the range the device reports.
        if (dev_->dev_count == 0)
            dev_->dev_count = 1;
    }
    void TearDown() override
    {
        dev_->pdevs[0] = saved_pdev_;
        dev_->dev_count = saved_count_;
        Peer::TearDown();
    }
};

struct departure_case {
    const char *name;
    uint8_t opmode;
    uint32_t type;
    bool associated;
    uint8_t vdev_cnt;       /* associated stations before */
    uint32_t feature;       /* the MAC's GreenAP feature bits */
    uint8_t want_vdev_cnt;
    uint32_t want_dev_cnt;  /* the device had 5 */
    bool want_gap;
    uint32_t want_sta_free;
};

class PeerDeparture : public PeerCounts, public ::testing::WithParamInterface<departure_case> {};

TEST_P(PeerDeparture, TeardownLeavesTheStationCounts)
{
    const departure_case &c = GetParam();
    const uint32_t vid = c.opmode == WLAN_IC_OPMODE_STA ? 1 : 0;
    create(vid, kMacA, c.type);
    wlan_peer *p = wlan_find_peer(vdev(vid), kMacA);
    ASSERT_NE(p, nullptr);
    // An assoc_state of 3 is what the counts take as associated; it is written directly, without
    // an association running.
    if (c.associated)
        p->assoc_state = 3;
    vdev(vid)->assoc_sta_cnt = c.vdev_cnt;
    vdev(vid)->has_clients = 1;
    dev_->assoc_sta_cnt = 5;
    pdev_.feature_flags = c.feature;
    del(vid, kMacA);
    // The counts are read straight after the delete command, without a confirmation: a station
    // leaves them when its teardown starts.
    EXPECT_EQ(vdev(vid)->assoc_sta_cnt, c.want_vdev_cnt) << c.name;
    EXPECT_EQ(dev_->assoc_sta_cnt, c.want_dev_cnt) << c.name;
    EXPECT_EQ(g_gap_calls.size(), c.want_gap ? 1u : 0u) << c.name;
    if (c.want_gap) {
        EXPECT_EQ(g_gap_calls[0], (std::vector<uint32_t>{3, 0, 1})) << c.name;
        EXPECT_EQ(vdev(vid)->has_clients, 0u) << c.name;
    }
    EXPECT_EQ(wlan_peer_counters_get()->sta_peer_free, c.want_sta_free) << c.name;
}

// With one client left the vdev's count falls from 1 to 0 and the device's from 5 to 4, and
// GreenAP is called when the feature bits are 1, not when they are 3 or 0. A vdev count already at
// 0 stays there and does not wrap, while the device's still falls. PASN, TDLS and station BSS
// peers leave both counts alone.
const departure_case kDepartures[] = {
    {"ap_assoc_client", WLAN_IC_OPMODE_AP, 0, true, 2, 1, 1, 4, false, 0},
    {"ap_last_client_greenap", WLAN_IC_OPMODE_AP, 0, true, 1, 1, 0, 4, true, 0},
    {"ap_last_client_greenap_held", WLAN_IC_OPMODE_AP, 0, true, 1, 3, 0, 4, false, 0},
    {"ap_last_client_no_greenap", WLAN_IC_OPMODE_AP, 0, true, 1, 0, 0, 4, false, 0},
    {"ap_count_already_zero", WLAN_IC_OPMODE_AP, 0, true, 0, 1, 0, 4, true, 0},
    {"ap_not_associated", WLAN_IC_OPMODE_AP, 0, false, 1, 1, 1, 5, false, 0},
    {"ap_pasn_peer", WLAN_IC_OPMODE_AP, WLAN_PEER_TYPE_PASN, true, 1, 1, 1, 5, false, 0},
    {"sta_pasn_peer_counted", WLAN_IC_OPMODE_STA, WLAN_PEER_TYPE_PASN, true, 1, 1, 1, 5, false, 1},
    {"sta_tdls_peer", WLAN_IC_OPMODE_STA, WLAN_PEER_TYPE_TDLS, true, 1, 1, 1, 5, false, 0},
    {"sta_bss_peer", WLAN_IC_OPMODE_STA, 0, true, 1, 1, 1, 5, false, 0},
};
INSTANTIATE_TEST_SUITE_P(All, PeerDeparture, ::testing::ValuesIn(kDepartures),
                         [](const auto &i) { return std::string(i.param.name); });

// The summary is set while no associated peer counts against it, and each recomputation writes it
// to the WAL as parameter 0 of the BSS peer. Peer b clears it: it is associated and lacks the flag
// itself. Peer a is associated too but carries the flag, so once b is confirmed gone the summary
// returns to 1.
TEST_F(PeerCounts, IbssSummaryFollowsAssociatedPeers)
{
    make_created(3, WLAN_IC_OPMODE_IBSS);
    memcpy(vdev(3)->mac_addr, kMacC, 6);
    create(3, kMacC, 2);   /* own address: the BSS peer, whatever was asked */
    wlan_peer *bss = vdev(3)->bss_peer;
    ASSERT_NE(bss, nullptr);
    EXPECT_EQ(bss->peer_type, WLAN_PEER_TYPE_BSS);
    EXPECT_TRUE(bss->peer_flags & WLAN_PEER_F_IBSS_SUMMARY);
    ASSERT_EQ(g_wal_params.size(), 1u);
    EXPECT_EQ(g_wal_params[0], (wal_param_rec{bss->wal_peer_ptr, 0, 1}));

    create(3, kMacA, 1);   /* any other address: type 0 */
    create(3, kMacB, 0);
    wlan_peer *a = wlan_find_peer(vdev(3), kMacA);
    wlan_peer *b = wlan_find_peer(vdev(3), kMacB);
    EXPECT_EQ(a->peer_type, 0u);
    a->assoc_state = 3;
    a->peer_flags = WLAN_PEER_F_IBSS_SUMMARY;   /* does not count */
    b->assoc_state = 3;
    g_wal_params.clear();
    wlan_peer_ibss_recompute(vdev(3));
    EXPECT_FALSE(bss->peer_flags & WLAN_PEER_F_IBSS_SUMMARY);
    ASSERT_EQ(g_wal_params.size(), 1u);
    EXPECT_EQ(g_wal_params[0], (wal_param_rec{bss->wal_peer_ptr, 0, 0}));

    /* The delete command recomputes while the record waits for the WAL;
     * its confirmation recomputes again: only a not-counting peer is left. */
    g_wal_params.clear();
    del(3, kMacB);
    ASSERT_EQ(g_wal_params.size(), 1u);
    // Still 0, because the record of b exists until the WAL confirms. Only the recomputation in
    // the confirmation no longer finds it.
    EXPECT_EQ(g_wal_params[0], (wal_param_rec{bss->wal_peer_ptr, 0, 0}));
    ASSERT_EQ(g_wal_freed.size(), 1u);
    confirm(g_wal_freed[0]);
    EXPECT_TRUE(bss->peer_flags & WLAN_PEER_F_IBSS_SUMMARY);
    ASSERT_FALSE(g_wal_params.empty());
    // Only the last write is compared, since the confirmation may recompute more than once on its
    // way; what counts is the value the WAL ends up with.
    EXPECT_EQ(g_wal_params.back(), (wal_param_rec{bss->wal_peer_ptr, 0, 1}));
    /* Not an IBSS vdev: nothing changes. */
    g_wal_params.clear();
    create(0, kApMac, 0);
    wlan_peer_ibss_recompute(vdev(0));
    EXPECT_TRUE(g_wal_params.empty());
    EXPECT_FALSE(vdev(0)->bss_peer->peer_flags & WLAN_PEER_F_IBSS_SUMMARY);
}

// The hold counts deletes while the vote is a single state: 3 from the first delete on and 0 only
// when the count is back at zero. With two running deletes the first confirmation lowers the count
// from 2 to 1 and must not touch the vote.
TEST_F(PeerCounts, PowerHoldVotesAwakeWhileDeletesRun)
{
    create(0, kMacA, 0);
    create(0, kMacB, 0);
    del(0, kMacA);
    EXPECT_EQ(pdev_.pwr_arb_vote, 3u);
    del(0, kMacB);
    ASSERT_EQ(g_wal_freed.size(), 2u);
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 2u);
    confirm(g_wal_freed[0]);
    EXPECT_EQ(pdev_.pwr_arb_vote, 3u) << "one delete still runs";
    confirm(g_wal_freed[1]);
    EXPECT_EQ(pdev_.pwr_arb_vote, 0u);
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 0u);
}

struct rc_case {
    const char *name;
    uint32_t vdev_id;
    uint8_t opmode;          /* given to vdev 3 when vdev_id is 3 */
    const uint8_t *mac;
    uint32_t type;
    bool node;
};

class PeerRcNode : public Peer, public ::testing::WithParamInterface<rc_case> {};

TEST_P(PeerRcNode, NodeForEveryPeerButTheExceptions)
{
    const rc_case &c = GetParam();
    if (c.vdev_id == 3)
        make_created(3, c.opmode);
    create(c.vdev_id, c.mac, c.type);
    wlan_peer *p = wlan_find_peer(vdev(c.vdev_id), c.mac);
    ASSERT_NE(p, nullptr) << c.name;
    ASSERT_EQ(p->rc_node != nullptr, c.node) << c.name;
    EXPECT_EQ(rc_node_in_use(), c.node ? 1u : 0u) << c.name;
    if (c.node) {
        const rc_node *n = static_cast<const rc_node *>(p->rc_node);
        // The node is found again by the peer's id, so it has to carry the same one as the record;
        // its first slot starts without a rate and with the default limit.
        EXPECT_EQ(n->sw_peer_id, p->sw_peer_id) << c.name;
        EXPECT_EQ(n->slots[0].rate_idx, RC_RATE_NONE) << c.name;
        EXPECT_EQ(n->slots[0].limit[0], RC_RATE_LIMIT_DEFAULT) << c.name;
    }
    vdev(c.vdev_id)->vdev_state &= (uint16_t)~(WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE);
    del(c.vdev_id, c.mac);
    ASSERT_EQ(g_wal_freed.size(), 1u) << c.name;
    confirm(g_wal_freed[0]);
    // In the rows below this comes to 0 each time: the node goes back to the pool with the
    // confirmation, and the monitor row never had one.
    EXPECT_EQ(rc_node_in_use(), c.opmode == WLAN_IC_OPMODE_MONITOR && c.node ? 1u : 0u) << c.name;
}

// The exceptions are the AP's own BSS peer, type 3 and a peer on a monitor vdev. A station's BSS
// peer does get a node, so it is not the BSS type alone that decides. The mode field is used only
// for vdev 3 and is 0 elsewhere.
const rc_case kRcCases[] = {
    {"ap_client", 0, 0, kMacA, 0, true},
    {"ap_own_bss_peer", 0, 0, kApMac, 0, false},
    {"ap_type_3", 0, 0, kMacA, WLAN_PEER_TYPE_NO_RC, false},
    {"sta_bss_peer", 1, 0, kMacA, 0, true},
    {"mode6_client", 3, 6, kMacA, 0, true},
    {"monitor_peer", 3, WLAN_IC_OPMODE_MONITOR, kMacA, 0, false},
};
INSTANTIATE_TEST_SUITE_P(All, PeerRcNode, ::testing::ValuesIn(kRcCases),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(PeerDispatch, InitAnnouncesThePeerServices)
{
    for (uint32_t svc : {79u, 92u, 396u})
        EXPECT_TRUE(wlan_wmi_service_is_set(dev_, svc)) << svc;
    EXPECT_FALSE(wlan_wmi_service_is_set(dev_, 80));
}

/* ---- CFR capture requests of a peer ---- */

class PeerCfr : public Peer {
protected:
    void SetUp() override
    {
        Peer::SetUp();
        if (HasFatalFailure())
            return;
        // Vdevs 0 and 3 get a channel and vdev 1 is left without one on purpose, which is the
        // vdev_without_channel row of the request test. bss_ is a member, so TearDown() has to
        // clear both pointers.
        bss_.chan_mhz = 5180;
        vdev(0)->bss_info = &bss_;
        make_created(3, WLAN_IC_OPMODE_MONITOR);
        vdev(3)->bss_info = &bss_;
        create(0, kMacA, 0);
        peer_ = wlan_find_peer(vdev(0), kMacA);
        ASSERT_NE(peer_, nullptr);
    }
    void TearDown() override
    {
        wlan_cfr_reset();
        vdev(0)->bss_info = nullptr;
        vdev(3)->bss_info = nullptr;
        Peer::TearDown();
    }
    static wlan_cfr_peer_req req(uint32_t request, uint32_t vdev_id, const uint8_t mac[6], uint32_t period,
                                 uint32_t method = 0, uint32_t bw = 0)
    {
        wlan_cfr_peer_req r{};
        r.request = request;
        // The MAC is packed low byte first, as in the WMI commands. The fourth byte is made
        // unsigned before the shift, because shifting an int by 24 could reach its sign bit.
        r.mac_w[0] = mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24;
        r.mac_w[1] = mac[4] | mac[5] << 8;
        r.vdev_id = vdev_id;
        r.periodicity_ms = period;
        r.method = method;
        r.bandwidth = bw;
        return r;
    }
    wlan_bss_info bss_{};
    wlan_peer *peer_ = nullptr;
};

/* Each field is checked against its limit, in order, with its code. */
TEST_F(PeerCfr, ARequestIsRefusedWithTheCodeOfItsFirstBadField)
{
    static const uint8_t kNobody[6] = {0x02, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E};
    // Each row breaks one field, with the limits tested on both sides, such as 600000 and 600001.
    // Methods 1 and 2 need their own bits in peer_flags and methods 3 and 4 share one in
    // ext_flags; the unsupported row for method 1 sets each other bit to show that just the right
    // one helps. Method 5 fails with all bits set.
    const struct {
        const char *name;
        wlan_cfr_peer_req r;
        uint32_t peer_flags, ext_flags, code;
    } cases[] = {
        {"no_vdev", req(1, 9, kMacA, 100), 0, 0, WLAN_CFR_REQ_NO_VDEV},
        {"vdev_without_channel", req(1, 1, kMacA, 100), 0, 0, WLAN_CFR_REQ_NO_VDEV},
        {"monitor_vdev", req(1, 3, kMacA, 100), 0, 0, WLAN_CFR_REQ_BAD_OPMODE},
        {"unknown_peer", req(1, 0, kNobody, 100), 0, 0, WLAN_CFR_REQ_NO_PEER},
        {"request_2", req(2, 0, kMacA, 100), 0, 0, WLAN_CFR_REQ_BAD_REQUEST},
        {"period_600001", req(1, 0, kMacA, 600001), 0, 0, WLAN_CFR_REQ_BAD_PERIOD},
        {"period_600000", req(1, 0, kMacA, 600000), 0, 0, WLAN_CFR_REQ_OK},
        {"bandwidth_2", req(1, 0, kMacA, 100, 0, 2), 0, 0, WLAN_CFR_REQ_BAD_BW},
        {"bandwidth_1", req(1, 0, kMacA, 100, 0, 1), 0, 0, WLAN_CFR_REQ_OK},
        {"method_5", req(1, 0, kMacA, 100, 5), ~0u, ~0u, WLAN_CFR_REQ_BAD_METHOD},
        {"method_1_unsupported", req(1, 0, kMacA, 100, 1), ~WLAN_CFR_PEER_F_METHOD1, 0, WLAN_CFR_REQ_BAD_METHOD},
        {"method_1", req(1, 0, kMacA, 100, 1), WLAN_CFR_PEER_F_METHOD1, 0, WLAN_CFR_REQ_OK},
        {"method_2_unsupported", req(1, 0, kMacA, 100, 2), WLAN_CFR_PEER_F_METHOD1, 0, WLAN_CFR_REQ_BAD_METHOD},
        {"method_2", req(1, 0, kMacA, 100, 2), WLAN_CFR_PEER_F_METHOD2, 0, WLAN_CFR_REQ_OK},
        {"method_4_unsupported",
         req(1, 0, kMacA, 100, 4),
         ~0u,
         ~WLAN_CFR_PEER_EXTCAP_METHOD34,
         WLAN_CFR_REQ_BAD_METHOD},
        {"method_3", req(1, 0, kMacA, 100, 3), 0, WLAN_CFR_PEER_EXTCAP_METHOD34, WLAN_CFR_REQ_OK},
    };
    for (const auto &c : cases) {
        peer_->peer_flags = c.peer_flags;
        peer_->ext_flags = c.ext_flags;
        // Starts as null in each round; a refusal must leave it null, also when the peer had
        // already been found before the bad field was reached.
        wlan_peer *found = nullptr;
        EXPECT_EQ(wlan_cfr_peer_req_check(&c.r, &found), c.code) << c.name;
        EXPECT_EQ(found, c.code == WLAN_CFR_REQ_OK ? peer_ : nullptr) << c.name;
    }
    peer_->peer_flags = 0;
    peer_->ext_flags = 0;
}

/* Periodic requests fill the ten slots, a single capture takes its own
 * slot, and a stop frees the slot of its MAC only. */
TEST_F(PeerCfr, StartsTakeFreeSlotsAndAStopFreesItsMacsSlot)
{
    for (uint32_t i = 0; i < WLAN_CFR_PEER_SLOTS; i++) {
        // Each start gets its own period, 100 for the first and 109 for the tenth, so that the
        // check on slot 3 below, 103, shows the slots being filled in ascending order. The same
        // MAC may hold several slots.
        const wlan_cfr_peer_req r = req(1, 0, kMacA, 100 + i, 0, 1);
        ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&r), WLAN_CFR_REQ_OK) << i;
    }
    EXPECT_EQ(wlan_cfr_periodic_count(0), WLAN_CFR_PEER_SLOTS);
    const wlan_cfr_peer_req more = req(1, 0, kMacA, 100);
    EXPECT_EQ(wlan_peer_cfr_capture_param_handler(&more), WLAN_CFR_REQ_NO_SLOT);
    const wlan_cfr_slot *s = wlan_cfr_slot_get(0, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->periodicity_ms, 103u);
    EXPECT_EQ(s->req & WLAN_CFR_SLOT_VDEV_MASK, 0u);
    EXPECT_NE(s->req & WLAN_CFR_SLOT_USED, 0u);
    EXPECT_EQ((s->req >> WLAN_CFR_SLOT_BW_SHIFT) & 7u, 1u);

    /* While a capture is in progress the single capture waits in its slot. */
    ASSERT_TRUE(wlan_cfr_capture_begin(0, 0));
    const wlan_cfr_peer_req once = req(1, 0, kMacA, 0);
    EXPECT_EQ(wlan_peer_cfr_capture_param_handler(&once), WLAN_CFR_REQ_OK);
    // The index one past the ten periodic slots is the single capture's slot. It is found taken or
    // free by itself, so a full periodic table does not refuse the first single request.
    EXPECT_NE(wlan_cfr_slot_get(0, WLAN_CFR_PEER_SLOTS)->req & WLAN_CFR_SLOT_USED, 0u);
    EXPECT_EQ(wlan_peer_cfr_capture_param_handler(&once), WLAN_CFR_REQ_NO_SLOT);
    EXPECT_EQ(wlan_cfr_periodic_count(0), WLAN_CFR_PEER_SLOTS);

    // Request 0 is the stop. All eleven slots were taken for this MAC, so this one command empties
    // every one of them, the waiting single capture included.
    const wlan_cfr_peer_req stop = req(0, 0, kMacA, 0);
    EXPECT_EQ(wlan_peer_cfr_capture_param_handler(&stop), WLAN_CFR_REQ_OK);
    EXPECT_EQ(wlan_cfr_periodic_count(0), 0u);
    for (uint32_t i = 0; i <= WLAN_CFR_PEER_SLOTS; i++)
        EXPECT_EQ(wlan_cfr_slot_get(0, i)->req & WLAN_CFR_SLOT_USED, 0u) << i;
    EXPECT_EQ(wlan_cfr_slot_get(0, WLAN_CFR_PEER_SLOTS + 1), nullptr);
}

/* A single capture starts at once; on a MAC without a capture engine it
 * cannot start, ends with that status and frees its slot, and the next
 * request finds the slot free again.  A periodic request waits for its
 * timer. */
TEST_F(PeerCfr, ACaptureThatCannotStartEndsAtOnceWithItsStatus)
{
    // The count is taken as a baseline; each round then has to add exactly one failed capture.
    const uint32_t failed = wlan_cfr_done_count(0, false);
    const wlan_cfr_peer_req once = req(1, 0, kMacA, 0);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&once), WLAN_CFR_REQ_OK) << round;
        EXPECT_EQ(wlan_cfr_slot_get(0, WLAN_CFR_PEER_SLOTS)->req & WLAN_CFR_SLOT_USED, 0u) << round;
        EXPECT_EQ(wlan_cfr_done_count(0, false), failed + 1u + (uint32_t)round);
    }
    EXPECT_EQ(wlan_cfr_start_count(0, false), 2u);
    EXPECT_EQ(wlan_cfr_start_count(0, true), 0u);
    // Called directly, the start reports its reason. The request handler itself answers OK in the
    // same situation, because the request was accepted and the failure belongs to the capture.
    EXPECT_EQ(wlan_cfr_capture_start(0, WLAN_CFR_PEER_SLOTS), WLAN_CFR_START_NO_ENGINE);
    const wlan_cfr_peer_req periodic = req(1, 0, kMacA, 100);
    ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&periodic), WLAN_CFR_REQ_OK);
    EXPECT_EQ(wlan_cfr_start_count(0, false), 2u) << "no capture before the timer";
    EXPECT_NE(wlan_cfr_slot_get(0, 0)->req & WLAN_CFR_SLOT_USED, 0u);
}

/* The event's bandwidth class by the capture's bandwidth and the MAC's
 * channel mode. */
TEST_F(PeerCfr, TheBandwidthClassFollowsTheCaptureAndTheChannelMode)
{
    // Bandwidths 0 to 2 are passed on as they are, whatever the channel mode. Bandwidth 3 becomes
    // 4 in modes 14 and 19 and 3 in the others tried here, and anything from 4 up becomes 5.
    const struct {
        uint32_t bw, mode, cls;
    } cases[] = {{0, 14, 0},
                 {1, 0, 1},
                 {2, 15, 2},
                 {3, 14, 4},
                 {3, 19, 4},
                 {3, 15, 3},
                 {3, 31, 3},
                 {3, 200, 3},
                 {4, 14, 5},
                 {0xFFFFFFFFu, 0, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(wlan_cfr_bw_class(c.bw, c.mode), c.cls) << c.bw << " " << c.mode;
}

/* A completed capture's event carries the slot, the channel and the
 * record; a refused one only the slot, with the no-record flag for code
 * 13. */
TEST_F(PeerCfr, TheCaptureEventCarriesTheRecordOrOnlyTheRefusal)
{
    const wlan_cfr_peer_req r = req(1, 0, kMacA, 100, 0);
    ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&r), WLAN_CFR_REQ_OK);
    const wlan_cfr_slot *s = wlan_cfr_slot_get(0, 0);
    wlan_cfr_capture_record rec{};
    rec.word0 = 0x11111111u;
    rec.byte_a = 0x22;
    rec.byte_b = 0x33;
    rec.status = 0x6; /* two bits kept */
    rec.first = 0x44444444u;
    // The values run from -10 to -80 and all fit an int8_t. In the event each takes a full word,
    // so they have to be sign-extended: -10 becomes 0xFFFFFFF6.
    for (int k = 0; k < 8; k++)
        rec.chain[k] = (int8_t)(-10 * (k + 1));
    rec.length = 0x1234;
    rec.word1 = 0x55555555u;
    rec.byte_c = 0x66;
    rec.byte_d = 0x77;
    rec.bw = 3;
    const uint32_t chan[4] = {5180, 14, 5190, 0};
    uint8_t out[WLAN_CFR_EVT_BYTES];
    wlan_cfr_evt_fill(out, s, 0, 1, chan, &rec, 0, 0x99);
    // The lambda refers to the buffer and does not copy it, so after the second fill it reads the
    // new contents. The loop at the end still uses it for the MAC word.
    const auto w = [&](uint32_t i) { return le::rd32(out + 4 * i); };
    EXPECT_EQ(w(0), WLAN_CFR_EVT_TAG << 16 | (WLAN_CFR_EVT_BYTES - 4));
    EXPECT_EQ(w(1), 1u);
    EXPECT_EQ(w(3), (uint32_t)(kMacA[0] | kMacA[1] << 8 | kMacA[2] << 16 | (uint32_t)kMacA[3] << 24));
    EXPECT_EQ(w(4), (uint32_t)(kMacA[4] | kMacA[5] << 8));
    EXPECT_EQ(w(5), 5180u);
    EXPECT_EQ(w(6), 4u) << "bandwidth 3 in channel mode 14";
    EXPECT_EQ(w(7), 14u);
    EXPECT_EQ(w(10), 1u);
    EXPECT_EQ(w(12), 0x00330022u);
    // Bit 31 says that a record is present, and the low two bits hold the status: 6 & 3 gives 2.
    EXPECT_EQ(w(13), 0x80000002u);
    EXPECT_EQ(w(14), 0x44444444u);
    EXPECT_EQ(w(15), 0x99u);
    EXPECT_EQ(w(16), (uint32_t)-10);
    EXPECT_EQ(w(23), (uint32_t)-80);
    // Bit 0 marks the length as valid and the length follows from bit 1 up: 0x1234 gives 0x2469. A
    // length of 65535 counts as none, and the whole word is then 0.
    EXPECT_EQ(w(24), 1u | 0x1234u << 1);
    EXPECT_EQ(w(26), 0x00770066u);
    rec.length = 65535;
    wlan_cfr_evt_fill(out, s, 0, 1, chan, &rec, 0, 0x99);
    EXPECT_EQ(w(24), 0u) << "no valid length";

    for (uint32_t code : {13u, 14u}) {
        complete_sent();
        ASSERT_TRUE(wlan_cfr_report_failure(0, 0, code));
        const auto sent = events(WMI_PEER_CFR_CAPTURE_EVENTID);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<uint8_t> p = sent[0].payload();
        ASSERT_EQ(p.size(), WLAN_CFR_EVT_BYTES);
        // Both codes send an event without a record; only code 13 sets its flag in this word, so
        // for the host code 14 leaves it at 0.
        EXPECT_EQ(le::rd32(p.data() + 4 * 13), code == 13 ? WLAN_CFR_EVT_NO_RECORD_13 : 0u) << code;
        EXPECT_EQ(le::rd32(p.data() + 4 * 5), 0u) << "no channel without a record";
        EXPECT_EQ(le::rd32(p.data() + 4 * 3), w(3));
    }
    complete_sent();
    // The last slot is the single capture's, at index WLAN_CFR_PEER_SLOTS. One further is no slot,
    // and no event can be built for it.
    EXPECT_FALSE(wlan_cfr_report_failure(0, WLAN_CFR_PEER_SLOTS + 1, 13));
}

/* The capture engine's record as the MAC's completion hands it over
 * becomes the event's record fields, byte for byte: the buffer's address
 * and the PPDU id's low byte, the status, the start, the per-chain RSSI,
 * the data's length, the tones and chain mask, the chain count and the
 * bandwidth class; a record that marks no capture gives none. */
TEST_F(PeerCfr, TheEnginesRecordFillsTheEventsRecordFieldsByteForByte)
{
    const wlan_cfr_peer_req r = req(1, 0, kMacA, 100, 0);
    ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&r), WLAN_CFR_REQ_OK);
    // The engine's words as they go in. Word 2 has bit 0 set, which marks a capture, and status 1
    // in the two bits above it. In word 4 the chains lie low byte first: 0xD8 is the first chain
    // and 0xD6 the second.
    const uint32_t words[12] = {0x80001000u,
                                0x00BC0003u,
                                0x00000403u,
                                0x01020304u,
                                0x8080D6D8u,
                                0x80808080u,
                                0x00000100u,
                                0x00030040u,
                                0x00000200u,
                                0,
                                0,
                                0};
    wlan_cfr_capture_record rec{};
    ASSERT_TRUE(wlan_cfr_record_of(words, &rec));
    const uint32_t chan[4] = {5180, 10, 5210, 0};
    uint8_t out[WLAN_CFR_EVT_BYTES];
    wlan_cfr_evt_fill(out, wlan_cfr_slot_get(0, 0), 0, 0, chan, &rec, 0, 7);
    // The header 0x0317006C announces 108 bytes, the 27 words after it. Word 24 is the length
    // 0x100 moved up by one with the valid bit, 0x201, and words 16 to 23 are the eight chain
    // bytes sign-extended, 0xD8 to 0xFFFFFFD8.
    const uint32_t want[28] = {
        0x0317006Cu, 0,           0,           0x33221102u, 0x00005544u, 5180,        2,
        10,          5210,        0,           1,           0x80001000u, 0x00BC0003u, 0x80000001u,
        0x01020304u, 7,           0xFFFFFFD8u, 0xFFFFFFD6u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u,
        0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0x00000201u, 0x00030040u, 0x00020000u, 0};
    for (uint32_t i = 0; i < 28; i++)
        EXPECT_EQ(le::rd32(out + 4 * i), want[i]) << "word " << i;

    uint32_t none[12] = {};
    memcpy(none, words, sizeof none);
    // 0x403 becomes 0x402: just the capture bit is gone. The marker in word0 must survive, which
    // shows that a refused record leaves the output alone.
    none[2] = 0x00000402u; /* status and bandwidth, no capture */
    wlan_cfr_capture_record untouched{};
    untouched.word0 = 0xABCDu;
    EXPECT_FALSE(wlan_cfr_record_of(none, &untouched));
    EXPECT_EQ(untouched.word0, 0xABCDu);
    EXPECT_FALSE(wlan_cfr_record_of(nullptr, &untouched));
}

/* The engine's completion of the current capture sends the event of its
 * slot and ends the capture; a single-shot slot is freed, a periodic one
 * kept; a failed capture (no record) is counted as such. */
TEST_F(PeerCfr, TheEnginesCompletionSendsTheEventAndEndsTheCapture)
{
    const wlan_cfr_peer_req periodic = req(1, 0, kMacA, 100);
    const wlan_cfr_peer_req once = req(1, 0, kMacA, 0);
    ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&periodic), WLAN_CFR_REQ_OK);
    // Channel mode 15 together with bandwidth 3 gives class 3, where mode 14 in the test above
    // gives 4.
    const uint32_t chan[4] = {5180, 15, 5180, 0};
    EXPECT_FALSE(wlan_cfr_capture_comp_cb(0, nullptr, chan)) << "no capture in progress";
    EXPECT_FALSE(wlan_cfr_capture_begin(0, 1)) << "slot 1 is free";

    ASSERT_TRUE(wlan_cfr_capture_begin(0, 0));
    /* The single capture waits for the one in progress. */
    ASSERT_EQ(wlan_peer_cfr_capture_param_handler(&once), WLAN_CFR_REQ_OK);
    // The flag belongs to the slot whose capture is running. It also keeps the single request in
    // its slot, so its own begin is refused until the completion below.
    EXPECT_EQ(wlan_cfr_slot_get(0, 0)->pending, 1u);
    EXPECT_FALSE(wlan_cfr_capture_begin(0, WLAN_CFR_PEER_SLOTS)) << "one capture at a time";
    wlan_cfr_capture_record rec{};
    rec.bw = 3;
    rec.length = 100;
    complete_sent();
    ASSERT_TRUE(wlan_cfr_capture_comp_cb(0, &rec, chan));
    auto sent = events(WMI_PEER_CFR_CAPTURE_EVENTID);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<uint8_t> p = sent[0].payload();
    ASSERT_EQ(p.size(), WLAN_CFR_EVT_BYTES);
    EXPECT_EQ(le::rd32(p.data() + 4 * 6), 3u) << "bandwidth 3 in channel mode 15";
    EXPECT_EQ(le::rd32(p.data() + 4 * 13) >> 31, 1u);
    EXPECT_EQ(le::rd32(p.data() + 4 * 15), 1u) << "the first capture of the MAC";
    EXPECT_EQ(wlan_cfr_slot_get(0, 0)->pending, 0u);
    EXPECT_NE(wlan_cfr_slot_get(0, 0)->req & WLAN_CFR_SLOT_USED, 0u) << "periodic slots stay";
    EXPECT_EQ(wlan_cfr_done_count(0, true), 1u);

    // The completion did not start the waiting single capture by itself; its slot was still taken,
    // and with nothing in progress it can begin now.
    ASSERT_TRUE(wlan_cfr_capture_begin(0, WLAN_CFR_PEER_SLOTS));
    complete_sent();
    // No record means that the capture failed. The host is still told, with the record word at 0,
    // the capture ends and counts as failed, and the single slot is freed just as after a success.
    ASSERT_TRUE(wlan_cfr_capture_comp_cb(0, nullptr, chan));
    sent = events(WMI_PEER_CFR_CAPTURE_EVENTID);
    ASSERT_EQ(sent.size(), 1u);
    p = sent[0].payload();
    EXPECT_EQ(le::rd32(p.data() + 4 * 13), 0u) << "no record";
    EXPECT_EQ(wlan_cfr_slot_get(0, WLAN_CFR_PEER_SLOTS)->req & WLAN_CFR_SLOT_USED, 0u) << "single shot freed";
    EXPECT_EQ(wlan_cfr_done_count(0, false), 1u);
    complete_sent();
}

}  // namespace
