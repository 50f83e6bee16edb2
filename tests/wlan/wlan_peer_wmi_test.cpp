/*
 * The peer WMI commands past create, delete and association, and the
 * delete-all of a vdev's peers: each command goes through the peer
 * table's dispatcher (or the vdev table's handler) with the bytes the host
 * peer builds, as the parser hands them on.  The WAL's side is recorded:
 * peer parameters, TID flushes, address-search entries, packet numbers,
 * fixed rates and the resource manager's authorisation come from a fake
 * operations table; rate-control posts from a fake poster; events are
 * caught where they leave for HTC, log records read from the log memory.
 *
 * The test plays "WLAN RT0" (thread 1).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_ba.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_testing.h"
#include "tests/support/wal_peer_key_params_call_double.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_mcast_group.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_vdev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_testing.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_peer_rate.h"
#include "wlan/wlan_peer_testing.h"
#include "wlan/wlan_peer_wmi.h"
#include "wlan/wlan_txbf.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

/* ---- the WLAN layer's neighbours ---------------------------------------------------------- */

constexpr uint32_t kRecs = 8;
// The records and their marks are paired by index: g_rec_used[i] says whether g_recs[i] is handed
// out, and g_wal_used[i] does the same for g_wal[i]. The fakes return pointers into these arrays,
// so a record keeps its address for the whole process and a test can still look at a peer after it
// was given back.
wlan_peer g_recs[kRecs];
bool g_rec_used[kRecs];
uint32_t g_ext_dummy;
wal_peer g_wal[kRecs];
bool g_wal_used[kRecs];

// Hands out the lowest free slot as its last user left it; only prepare() zeroes the records. With
// all eight in use it returns null, which is how the pool runs dry for a ninth peer.
void *rec_alloc(uint32_t)
{
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_rec_used[i]) {
            g_rec_used[i] = true;
            return &g_recs[i];
        }
    return nullptr;
}
// Finds the slot by comparing addresses, so a pointer from elsewhere, null included, leaves the
// marks untouched.
void rec_free(void *r)
{
    for (uint32_t i = 0; i < kRecs; i++)
        if (r == &g_recs[i])
            g_rec_used[i] = false;
}
// Each call returns the same word, so an allocation cannot fail here and the peers share one
// extension; a test cannot tell two peers apart by what is stored in it.
void *ext_alloc(uint32_t) { return &g_ext_dummy; }
void ext_free(void *) {}
// The ids follow the slot: slot 0 gives sw_peer_id 1 and ast_index 100, slot 7 gives 8 and 107, so
// 0 is not a valid peer id here. A full pool returns 2 and leaves *out unwritten.
uint32_t wal_alloc(wal_vdev *vdev, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t, wal_pdev *)
{
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            g_wal[i] = wal_peer{};
            g_wal[i].owner = owner;
            g_wal[i].vdev = vdev;
            g_wal[i].sw_peer_id = (sw_peer_id_t)(i + 1);
            g_wal[i].ast_index = (uint16_t)(100 + i);
            *out = &g_wal[i];
            return 0;
        }
    return 2;
}
/* The WAL's free as its delete-all sees it: a peer deleted while its
 * vdev's delete-all runs waits on the vdev's list. */
std::vector<wal_peer *> g_freed;
// Only records the free and, during a delete-all, queues the peer. The slot stays in use until
// wal_conf() runs, because the layer still reads the WAL peer between the free and its
// confirmation.
void wal_free(wal_peer *p)
{
    g_freed.push_back(p);
    wal_vdev_peer_bk *bk = p->vdev != nullptr ? p->vdev->peer_bk : nullptr;
    if (bk == nullptr || !(bk->flags & WAL_VDEV_DEL_ALL_IN_PROGRESS))
        return;
    // delete_tail points at the link to be written next. For the first peer A it is set to
    // &delete_head, so the head becomes A and the tail moves to A's delete_next; the second peer B
    // is then stored in that field. Clearing p's own link first is what ends the list after the
    // newest peer.
    p->delete_next = nullptr;
    if (bk->delete_tail == nullptr)
        bk->delete_tail = &bk->delete_head;
    *bk->delete_tail = p;
    bk->delete_tail = &p->delete_next;
}
std::vector<wal_peer *> g_confirmed;
// The second half of a WAL free: this is where the slot becomes available again. The index comes
// from pointer subtraction, so p has to be an element of g_wal.
void wal_conf(wal_peer *p)
{
    g_confirmed.push_back(p);
    g_wal_used[p - g_wal] = false;
}
bool conf_ok(const wal_peer *) { return true; }

// The equality operator lets gtest compare a whole vector of these, which checks the ids, the
// values, their order and the absence of further calls in one expectation.
struct param_set {
    uint32_t id, value;
    bool operator==(const param_set &o) const { return id == o.id && value == o.value; }
};
std::vector<param_set> g_params;
// The peer argument is dropped, so g_params shows what was set but not on which peer; tests with
// several peers must tell them apart by the values.
void wal_set_param(wal_peer *, uint32_t id, uint32_t value) { g_params.push_back({id, value}); }

/* The WAL's release of the queued peers: recorded; the test delivers the
 * confirmation itself. */
std::vector<wal_vdev *> g_resumed;
void wal_del_all_resume(wal_vdev *v) { g_resumed.push_back(v); }
// The table is filled by position, so the order here has to follow the fields of wlan_peer_ops.
// The null entry leaves one operation without a fake.
const wlan_peer_ops k_peer_ops = {rec_alloc,
                                  rec_free,
                                  ext_alloc,
                                  ext_free,
                                  wal_alloc,
                                  wal_free,
                                  wal_conf,
                                  conf_ok,
                                  wal_set_param,
                                  nullptr,
                                  wal_del_all_resume};

/* The WAL operations of the commands. */
struct wal_rec {
    // One text line for each recorded operation, in call order, so a test compares arguments and
    // sequence together. Numbers are written in decimal: a TID mask of 0x21 appears as 33.
    std::vector<std::string> calls;
    // What op_ast_add() returns. 0 lets the add stand; a test sets another value to steer the
    // command into its update path.
    uint32_t ast_add_status = 0;
    // The packet number both PN operations hand back: the transmit one copies all 16 bytes, the
    // receive one the first 8.
    uint8_t pn[16] = {};
    // Return value of both PN operations. With false the bytes are still copied, so a command that
    // ignored the result would send an answer and the test would see it.
    bool has_qcache = true;
    std::vector<uint32_t> rate; /* rate, bw, chainmask, sgi of the last fixed rate */
    uint32_t link_auth = 0;
    bool sa = false;
    // The words of the latest op_value() call only; the kind and the word count go to calls.
    std::vector<uint32_t> values;
};
wal_rec g_wal_rec;

// Seventeen characters and the terminator, so the 24-byte buffer leaves room.
std::string mac_s(const uint8_t a[6])
{
    char b[24];
    snprintf(b, sizeof(b), "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    return b;
}
void op_flush(wal_peer *p, uint32_t mask, uint32_t reason)
{
    g_wal_rec.calls.push_back("flush " + std::to_string(p->sw_peer_id) + " " + std::to_string(mask) + " " +
                              std::to_string(reason));
}
// The call is written down before the status is returned, so a refused add shows up in calls as
// well, ahead of the update that follows it.
uint32_t op_ast_add(wal_peer *p, const uint8_t a[6], uint32_t flags)
{
    g_wal_rec.calls.push_back("add " + std::to_string(p->sw_peer_id) + " " + mac_s(a) + " " + std::to_string(flags));
    return g_wal_rec.ast_add_status;
}
uint32_t op_ast_update(wal_peer *p, const uint8_t a[6], uint32_t flags)
{
    g_wal_rec.calls.push_back("update " + std::to_string(p->sw_peer_id) + " " + mac_s(a) + " " + std::to_string(flags));
    return 0;
}
// Keyed by the vdev and not by a peer: the recorded number is the vdev id, unlike in the add and
// update lines.
uint32_t op_ast_remove(wal_vdev *v, const uint8_t a[6])
{
    g_wal_rec.calls.push_back("remove " + std::to_string(v->vdev_id) + " " + mac_s(a));
    return 0;
}
uint16_t op_ast_index(wal_peer *p) { return p->ast_index; }
bool op_tx_pn(wal_peer *, uint32_t key_type, bool group, uint8_t out[16])
{
    g_wal_rec.calls.push_back(std::string("tx_pn ") + std::to_string(key_type) + (group ? " group" : ""));
    memcpy(out, g_wal_rec.pn, 16);
    return g_wal_rec.has_qcache;
}
// Leaves no line in calls; its effect is seen only through the event that carries the bytes.
bool op_rx_pn(wal_peer *, uint8_t out[8])
{
    memcpy(out, g_wal_rec.pn, 8);
    return g_wal_rec.has_qcache;
}
// Copies the words, since w belongs to the caller and may be gone by the time the test looks.
void op_value(wal_peer *, uint32_t kind, const uint32_t *w, uint32_t n)
{
    g_wal_rec.calls.push_back("value " + std::to_string(kind) + " " + std::to_string(n));
    g_wal_rec.values.assign(w, w + n);
}
void op_m4(wal_peer *) { g_wal_rec.calls.push_back("m4"); }
// Replaces the previous rate instead of appending. An empty vector therefore means that no rate
// has reached the WAL since prepare().
void op_rate(wal_peer *, uint32_t rate, uint32_t bw, uint32_t cm, uint32_t sgi)
{
    g_wal_rec.rate = {rate, bw, cm, sgi};
}
void op_link(wlan_vdev *) { g_wal_rec.link_auth++; }
bool op_sa(uint32_t) { return g_wal_rec.sa; }
// Filled by position as well, so a new operation in wlan_peer_wmi_ops has to be added here at the
// same place.
const wlan_peer_wmi_ops k_wmi_ops = {op_flush,
                                     op_ast_add,
                                     op_ast_update,
                                     op_ast_remove,
                                     op_ast_index,
                                     op_tx_pn,
                                     op_rx_pn,
                                     op_value,
                                     op_m4,
                                     op_rate,
                                     op_link,
                                     op_sa};

/* Rate-control posts. */
struct rc_post_rec {
    // The message id and a copy of the start of its body.
    uint32_t id;
    std::vector<uint8_t> bytes;
};
std::vector<rc_post_rec> g_rc;
// Keeps the first 16 bytes of the message, enough for a count word and three more words, and
// copies them because the message belongs to the sender.
uint32_t rc_post(uint32_t, const rc_msg *m)
{
    g_rc.push_back({m->id, std::vector<uint8_t>(m->u.bytes, m->u.bytes + 16)});
    return 1;
}

/* Vdev events. */
std::vector<uint32_t> g_vdev_evts;
// Keeps the event code and drops the rest. SetUp() registers it on vdev 0 alone, so events raised
// on vdev 1 do not appear in g_vdev_evts.
void vdev_evt(wlan_vdev *, void *evt, void *) { g_vdev_evts.push_back(static_cast<wlan_vdev_event *>(evt)->code); }

uint32_t fake_wal_detach(wal_vdev *) { return 0; }

// SetUp() makes this the own address of vdev 0, so a peer created there under this address is the
// access point's BSS peer and not a station.
const uint8_t kApMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
// In commands and events an address travels as two little-endian words: this one is 0x33221102 and
// 0x5544, the constants that recur in the expected payloads.
const uint8_t kStaA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kStaB[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const uint8_t kStaC[6] = {0x02, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4};
// Used as the address behind a station in the WDS test and as an address without a peer elsewhere;
// no test creates a peer under it.
const uint8_t kWds[6] = {0x02, 0x77, 0x77, 0x77, 0x77, 0x01};

// Log records are matched by their format string and not by the rendered text, so a change to a
// logged format, down to its line end, has to be repeated in these constants.
const char kCck5g[] = "Invalid sta_fixed_rate: Found CCK rate in 5G\n";
const char kFtRoam[] = "WMI_PEER_FT_ROAMING_PEER_UPDATE:peer %x value %x mac_address 0:31=0x%x 32:47=0x%x";
const char kNoActive[] = "DELETE_ALL_PEER No active peer";
const char kBulkInvalid[] = "PEER_BULK_SET_CMDID invalid mac_id:%d peer_mac_id:%d ind:%d  mac_addr31to0 = 0x%x, "
                            "mac_addr47to32 = 0x%x, param_id =%d";
const char kBulkInd[] = "PEER_BULK_SET_CMDID ind:%d  mac_addr31to0 = 0x%x, mac_addr47to32 = 0x%x, param_id =%d "
                        "param_value = %d";
const char kCwPhymode[] = "Invalid CHAN_WIDTH_SWITCH: mac_addr31to0 = 0x%x, mac_addr47to32 = 0x%x, phy_mode %d";
const char kUnmap[] = "WMI_PEER_UNMAP_RESPONSE_CMDID: %d";
const char kUnmapId[] = "peer_id[%d]: %d";
const char kTwtBad[] = "PEER flush policy is not correct";

// Counts the records with this format written after seq. Callers take seq from
// wlan_log_mem_written() just before the command, which keeps the records of earlier steps out of
// the count.
uint32_t log_count(uint32_t seq, const char *fmt)
{
    uint32_t n = 0;
    for (const log_rec &r : logs_since(seq, fmt))
        n += r.fmt == fmt;
    return n;
}
// Like log_count(), but returns the raw arguments of each matching record in log order, so a test
// can check the values without rendering the text.
std::vector<std::vector<uint32_t>> log_args(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (const log_rec &r : logs_since(seq, fmt))
        if (r.fmt == fmt)
            out.push_back(r.args);
    return out;
}

/* ---- fixture ------------------------------------------------------------------------------- */

class PeerWmi : public WlanDevTest<4> {
protected:
    // Fixture members are new for each test, so the delete-all flags and lists start out clear.
    // The layer gets pointers to bk_, vops_, rops_ and bss_, which is why restore() has to
    // withdraw the tables and the BSS pointer before the fixture dies.
    wal_vdev_peer_bk bk_[kVdevs]{};
    wlan_vdev_ops vops_{};
    wlan_peer_rate_ops rops_{};
    wlan_bss_info bss_{};

    // The fakes' records are globals and outlive a test, so they are emptied here. The order
    // matters for the tables: the module resets run first and the fake operations are installed
    // after them.
    void prepare() override
    {
        // Setting null before reading the table makes the copy start from what the module itself
        // uses, not from a table left by an earlier test. Only the WAL detach is then replaced;
        // the other operations stay real.
        wlan_vdev_ops_set(nullptr);
        vops_ = *wlan_vdev_ops_get();
        vops_.wal_detach = fake_wal_detach;
        wlan_vdev_ops_set(&vops_);
        memset(g_recs, 0, sizeof(g_recs));
        memset(g_rec_used, 0, sizeof(g_rec_used));
        memset(g_wal_used, 0, sizeof(g_wal_used));
        g_freed.clear();
        g_confirmed.clear();
        g_resumed.clear();
        g_params.clear();
        g_wal_rec = wal_rec{};
        g_rc.clear();
        g_vdev_evts.clear();
        wlan_peer_reset();
        mlomgr_reset();
        rc_node_pool_reset();
        wal_mcast_group_reset();
        wlan_peer_ops_set(&k_peer_ops);
        wlan_peer_wmi_ops_set(&k_wmi_ops);
        // Same pattern as for the vdev table: a copy with one entry changed, so the rate code runs
        // as usual up to the post.
        wlan_peer_rate_ops_set(nullptr);
        rops_ = *wlan_peer_rate_ops_get();
        rops_.rc_post = rc_post;
        wlan_peer_rate_ops_set(&rops_);
        wlan_peer_chan_width_batch_set(0);
    }
    // Order counts here: the WAL vdevs are bound before their bookkeeping is attached, and vdevs 0
    // and 1 exist before addresses, BSS data and the event handler are put on them.
    void SetUp() override
    {
        // A fatal failure in the base only returns from the base's function. Without the check
        // below, the rest would run on a device that was not set up.
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        wlan_peer_history_init(dev_);
        bind_wal_vdevs();
        for (uint32_t i = 0; i < kVdevs; i++)
            wal_vdevs_[i].peer_bk = &bk_[i];
        /* 0: AP on 5180 MHz, 1: station, 2 and 3 free. */
        created(0, WLAN_IC_OPMODE_AP);
        created(1, WLAN_IC_OPMODE_STA);
        // From here on a peer created on vdev 0 under kApMac counts as its BSS peer; the
        // packet-number and delete-all tests depend on it.
        memcpy(vdev(0)->mac_addr, kApMac, 6);
        // 5180 MHz makes vdev 0 a 5 GHz access point, which the CCK refusal needs. The vdev holds
        // a pointer to bss_, so a test switches band by just changing chan_mhz.
        bss_.chan_mhz = 5180;
        vdev(0)->bss_info = &bss_;
        ASSERT_EQ(wlan_vdev_event_handler_register(vdev(0), vdev_evt, nullptr), 0u);
    }
    void restore() override
    {
        // bss_ is a member of the fixture, so the vdev must not keep its address beyond the test.
        vdev(0)->bss_info = nullptr;
        wlan_peer_ops_set(nullptr);
        wlan_peer_wmi_ops_set(nullptr);
        wlan_peer_rate_ops_set(nullptr);
        wlan_peer_chan_width_batch_set(0);
        wlan_peer_reset();
        mlomgr_reset();
        rc_node_pool_reset();
        wlan_vdev_ops_set(nullptr);
        wmi_dispatch_reset();
    }

    /* Runs a command (its TLVs as the host builds them) through the peer
     * dispatcher: the fixed part in entry 0, an array after it in entry 1
     * with its element count. */
    static void run(uint32_t cmd_id, bytes b, uint32_t elem = 0)
    {
        // Entry 0 covers the fixed part, the other entries start empty. A command whose array is
        // absent or has length 0 thus reaches the handler with a null pointer and a count of 0.
        wmi_parsed_ent t[3] = {{b.data(), 1, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}};
        // The low half of a TLV's first word is its length without the 4-byte header. A fixed part
        // of length 12 therefore ends at byte 16, where the header of the array begins.
        const uint32_t fixed_end = 4 + ((uint32_t)b[0] | (uint32_t)b[1] << 8);
        // elem is the size of one array element in bytes, 0 for commands without an array. The
        // count comes from the array's own length and not from the count the command claims: three
        // entries of 20 bytes give 60 / 20 = 3 even when the command says 1000.
        if (elem != 0 && b.size() >= fixed_end + 4) {
            const uint32_t alen = ((uint32_t)b[fixed_end] | (uint32_t)b[fixed_end + 1] << 8);
            if (alen != 0)
                t[1] = {b.data() + fixed_end + 4, alen / elem, 0};
        }
        wlan_peer_wmi_dispatch(nullptr, cmd_id, t, (uint32_t)b.size());
    }
    /* A peer made through the create command. */
    wlan_peer *make_peer(uint32_t vdev_id, const uint8_t mac[6], uint32_t type = 0)
    {
        // Events of the create are thrown away so that a test starts with none. g_params and
        // g_wal_rec are left alone, so whatever a create puts there stays visible. The result is
        // null when the create was refused; tests that use the pointer assert on it.
        run(0x6001, host::wmi_peer_create_tlvs(vdev_id, mac, type));
        g_sent.clear();
        g_vdev_evts.clear();
        return wlan_find_peer(vdev(vdev_id), mac);
    }
    static void set_param(uint32_t vdev_id, const uint8_t mac[6], uint32_t id, uint32_t value)
    {
        run(0x6004, host::wmi_peer_set_param_tlvs(vdev_id, mac, id, value));
    }
    // The address as it appears inside an event payload: eight bytes, the last two being zero
    // padding.
    static bytes mac_words(const uint8_t mac[6])
    {
        uint32_t w[2];
        host::wmi_peer_mac_to_words(mac, w);
        return le_words({w[0], w[1]});
    }
};

/* ---- beamforming configuration ------------------------------------------------------------ */

/* The host's beamforming configuration id 19 reaches the key parameters of
 * the station vdev's peers only; the access point's peers and other ids
 * get nothing. */
TEST_F(PeerWmi, BeamformingWordReachesOnlyTheStationVdevsPeers)
{
    wlan_peer *ap_peer = make_peer(0, kStaA);
    wlan_peer *sta_peer = make_peer(1, kStaB);
    ASSERT_NE(ap_peer, nullptr);
    ASSERT_NE(sta_peer, nullptr);
    ASSERT_NE(sta_peer->wal_peer_ptr, nullptr);
    /* No address entries in this device: only the key parameters count. */
    ap_peer->wal_peer_ptr->ast_index = 0xFFFF;
    sta_peer->wal_peer_ptr->ast_index = 0xFFFF;
    struct row {
        uint32_t id, value, calls;
    };
    // 18 and 20 are the neighbours of the one id that counts. The last row shows that a word with
    // all bits set is passed on just like a small one.
    const row rows[] = {{19, 5, 1}, {0, 5, 0}, {18, 5, 0}, {20, 5, 0}, {19, 0xFFFFFFFFu, 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        // The double's counter is not reset by this fixture, so each row looks at the difference.
        const uint32_t before = wal_peer_key_params_asked_get()->count;
        bytes b = host::wmi_txbf_config_tlvs(r.id, r.value);
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        // This command does not belong to the peer dispatcher, so its handler is called directly
        // with the same kind of parsed entries.
        wlan_txbf_host_config_cmd(nullptr, 0x1E003, t, (uint32_t)b.size());
        EXPECT_EQ(wal_peer_key_params_asked_get()->count - before, r.calls);
        if (r.calls != 0)
            EXPECT_EQ(wal_peer_key_params_asked_get()->sw_peer_id, sta_peer->wal_peer_ptr->sw_peer_id);
    }
}

/* ---- set parameter ------------------------------------------------------------------------ */

TEST_F(PeerWmi, ChannelWidthMapsToClassAndClassFiveFallsBackTo20MHz)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // Each entry is the class for the width at the same index: 3 and 4 both give class 3, 8 and 9
    // give class 4, and 5 to 7, 10 and the all-ones value give class 5.
    const uint32_t want[] = {0, 1, 2, 3, 3, 5, 5, 5, 4, 4, 5, 5};
    const uint32_t widths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFFFFFF};
    for (size_t i = 0; i < sizeof(widths) / sizeof(widths[0]); i++) {
        // Set again in each round, because a class 5 round clears the width bits and the next one
        // would otherwise start without them.
        p->peer_flags = WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ | WLAN_PEER_F_AUTH;
        g_vdev_evts.clear();
        set_param(0, kStaA, 4, widths[i]);
        EXPECT_EQ(vdev(0)->peer_bw_req, want[i]) << "width " << widths[i];
        // Only class 5 touches the peer's own flags here. For the other classes the 40 and 80 MHz
        // bits stay as set above, even for width 0; the request is kept in the vdev's peer_bw_req.
        const uint32_t bw = want[i] == 5 ? 0u : WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ;
        EXPECT_EQ(p->peer_flags & WLAN_PEER_F_BW_MASK, bw) << "width " << widths[i];
        EXPECT_EQ(g_vdev_evts, std::vector<uint32_t>{WLAN_VDEV_EVT_PEER_PARAM});
    }
}

TEST_F(PeerWmi, MimoPowerSaveSetsChainsAndPostsOnlyOnChange)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // Bits 0-1 hold the state, bits 6-7 the chains in use and bits 8-9 the full mask the command
    // returns to.
    p->assoc_state = (uint16_t)(3u << 8 | 3u << 6 | 3u); /* full mask 3, two chains */
    struct {
        uint32_t value;
        uint32_t wal10;
        uint32_t chains;
        bool posted;
    } cases[] = {
        {1, 0, 1, true},  /* static: one chain */
        {1, 0, 1, false}, /* unchanged: no post */
        {2, 1, 3, true},  /* dynamic: full mask */
        {0, 0, 3, false}, /* other: full mask, unchanged */
    };
    // The cases build on each other: assoc_state is not set again between them. The mask goes 3 to
    // 1 (post), 1 to 1 (none), 1 to 3 (post), 3 to 3 (none), so reordering the rows changes which
    // of them post. WAL parameter 10 is written each time, post or not.
    for (const auto &c : cases) {
        g_params.clear();
        g_rc.clear();
        set_param(0, kStaA, 1, c.value);
        EXPECT_EQ(g_params, (std::vector<param_set>{{10, c.wal10}})) << c.value;
        EXPECT_EQ((p->assoc_state >> 6) & 3u, c.chains) << c.value;
        ASSERT_EQ(g_rc.size(), c.posted ? 1u : 0u) << c.value;
        if (c.posted) {
            EXPECT_EQ(g_rc[0].id, (uint32_t)WLAN_PEER_MIMO_PS);
        }
    }
}

TEST_F(PeerWmi, AuthoriseReportsTheLinkWhenNoClientIsLeftUnauthorised)
{
    wlan_peer *a = make_peer(0, kStaA);
    wlan_peer *b = make_peer(0, kStaB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Authorising sets the flag and writes 2 to WAL parameter 7 at once; only the link report
    // waits until vdev 0 has no unauthorised client left.
    set_param(0, kStaA, 3, 1);
    EXPECT_TRUE(a->peer_flags & WLAN_PEER_F_AUTH);
    EXPECT_EQ(g_params, (std::vector<param_set>{{7, 2}}));
    EXPECT_EQ(g_wal_rec.link_auth, 0u) << "B is still unauthorised";
    set_param(0, kStaB, 3, 1);
    EXPECT_EQ(g_wal_rec.link_auth, 1u);
    /* Clearing: bit 0 goes; parameter 7 drops to 1 only when the WAL holds a
     * value (the fake peers have no queue-cache record: 0). */
    g_params.clear();
    set_param(0, kStaA, 3, 0);
    EXPECT_FALSE(a->peer_flags & WLAN_PEER_F_AUTH);
    EXPECT_TRUE(g_params.empty());
    /* A station vdev's peer: no link report. */
    make_peer(1, kStaC);
    set_param(1, kStaC, 3, 1);
    EXPECT_EQ(g_wal_rec.link_auth, 1u);
}

TEST_F(PeerWmi, FixedRateRefusesCckOn5GHzAndClearsWithFfff)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // These two fields supply the rest of the expected rate record: the 80 MHz flag gives
    // bandwidth 2, and the full mask in bits 8-9 gives chain mask 3.
    p->peer_flags = WLAN_PEER_F_80MHZ;
    p->assoc_state = (uint16_t)(3u << 8);
    uint32_t seq = wlan_log_mem_written();
    /* Version 0, preamble (bits 6-7) 1: CCK. */
    set_param(0, kStaA, 15, 1u << 6 | 3u);
    EXPECT_EQ(log_count(seq, kCck5g), 1u);
    EXPECT_TRUE(g_wal_rec.rate.empty());
    EXPECT_TRUE(g_vdev_evts.empty()) << "a refused rate changes nothing";
    /* Version 1 rate codes carry the preamble in bits 8-10. */
    set_param(0, kStaA, 15, 1u << 28 | 1u << 8);
    EXPECT_TRUE(g_wal_rec.rate.empty());
    set_param(0, kStaA, 15, 2u << 6 | 7u); /* HT */
    EXPECT_EQ(g_wal_rec.rate, (std::vector<uint32_t>{2u << 6 | 7u, 2, 3, 0}));
    // The clearing value passes the CCK check even on 5 GHz: read as version 0, its bits 6-7 are 3
    // and not 1. It reaches the WAL unchanged.
    set_param(0, kStaA, 15, 0xFFFF);
    EXPECT_EQ(g_wal_rec.rate[0], 0xFFFFu);
    /* On 2.4 GHz the CCK rate is taken. */
    bss_.chan_mhz = 2412;
    set_param(0, kStaA, 15, 1u << 6 | 3u);
    EXPECT_EQ(g_wal_rec.rate[0], 1u << 6 | 3u);
}

TEST_F(PeerWmi, ParameterTableReachesTheWal)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // id and value are what the host sends, wal the WAL parameters expected from it and evts the
    // vdev events in order. The WAL value is not always the host's: 31 with 0 writes 1 to
    // parameter 19, and 41 with 7 writes 0 to parameter 122. Event 6 comes last for each id,
    // including unknown ones; only id 9 raises another one before it.
    struct {
        uint32_t id, value;
        std::vector<param_set> wal;
        std::vector<uint32_t> evts;
    } cases[] = {
        {2, 9, {{77, 9}}, {6}},
        {6, 4, {{25, 4}}, {6}},
        {9, 1, {}, {13, 6}},
        {11, 5, {{53, 1}}, {6}},
        {14, 3, {{9, 3}}, {6}},
        {19, 8, {{64, 8}}, {6}},
        {28, 0x55, {}, {6}}, /* AP: an OM control field for the peer */
        {30, 2, {{79, 2}}, {6}},
        {31, 0, {{19, 1}}, {6}},
        {32, 0, {{20, 1}}, {6}},
        {35, 6, {{90, 6}}, {6}},
        {41, 7, {{122, 0}}, {6}},
        {42, 11, {{108, 11}}, {6}},
        {7, 1, {}, {6}}, /* "-": only the event */
        {40, 1, {}, {6}},
        {43, 1, {}, {6}},
        {0xFFFFFFFF, 1, {}, {6}},
    };
    for (const auto &c : cases) {
        g_params.clear();
        g_vdev_evts.clear();
        const uint32_t seq = wlan_log_mem_written();
        set_param(0, kStaA, c.id, c.value);
        EXPECT_EQ(g_params, c.wal) << "param " << c.id;
        EXPECT_EQ(g_vdev_evts, c.evts) << "param " << c.id;
        if (c.id == 41) {
            const auto args = log_args(seq, kFtRoam);
            ASSERT_EQ(args.size(), 1u);
            EXPECT_EQ(args[0], (std::vector<uint32_t>{p->sw_peer_id, 7, 0x33221102u, 0x5544u}));
        }
    }
    // Flags left behind by the commands of the loop. They can be checked once at the end because
    // no later row clears them.
    EXPECT_TRUE(p->ext_flags & (1u << 30));
    EXPECT_EQ(p->peer_flags & 0x14u, 0x14u);
    // Parameter 33 has an operation of its own instead of a WAL parameter. That calls holds
    // nothing else also shows that no row of the loop reached another operation that writes a line
    // there.
    set_param(0, kStaA, 33, 0);
    EXPECT_EQ(g_wal_rec.calls, std::vector<std::string>{"m4"});
}

TEST_F(PeerWmi, SetParameterIgnoresInternalPeersAndBadAddresses)
{
    uint32_t st = 0;
    // Allocated directly and not through the create command, because the type under test is an
    // internal one.
    wlan_peer *internal = wlan_peer_alloc(vdev(0), kStaB, WLAN_PEER_TYPE_INTERNAL, &st);
    ASSERT_NE(internal, nullptr);
    make_peer(0, kStaA);
    // In turn: an internal peer, an address without a peer, a vdev that was not created, and two
    // ids beyond the vdevs.
    const struct {
        uint32_t vdev_id;
        const uint8_t *mac;
    } cases[] = {{0, kStaB}, {0, kWds}, {2, kStaA}, {32, kStaA}, {0xFFFFFFFF, kStaA}};
    for (const auto &c : cases) {
        // The ids take different paths (WAL parameter, authorisation, width, fixed rate, event
        // only). Since not even the event is raised, the peer is checked before the parameter is
        // looked at.
        for (uint32_t id : {2u, 3u, 4u, 15u, 43u}) {
            set_param(c.vdev_id, c.mac, id, 1);
            EXPECT_TRUE(g_params.empty()) << c.vdev_id << " param " << id;
            EXPECT_TRUE(g_vdev_evts.empty()) << c.vdev_id << " param " << id;
        }
    }
    EXPECT_EQ(internal->peer_flags, 0u);
    /* A fixed part cut short after the MAC reads its id and value as 0. */
    bytes b = host::wmi_peer_set_param_tlvs(0, kStaA, 2, 5);
    // Sixteen bytes are the header, the vdev id and the two address words. The length byte is set
    // to 12 to agree, so id 2 and value 5 are gone. Parameter 0 then only raises the event.
    b.resize(16);
    b[0] = 12;
    run(0x6004, b);
    EXPECT_TRUE(g_params.empty());
    EXPECT_EQ(g_vdev_evts, std::vector<uint32_t>{WLAN_VDEV_EVT_PEER_PARAM});
}

/* ---- queries ----------------------------------------------------------------------------- */

TEST_F(PeerWmi, QueryAnswersFoundWithVdevOrNotFound)
{
    make_peer(1, kStaA);
    // given says whether the request names a vdev. Without one the search covers all vdevs and
    // reports where the peer was found; with one, a peer that lives on another vdev counts as not
    // found.
    struct {
        bool given;
        uint32_t vdev_id;
        const uint8_t *mac;
        uint32_t found, vdev_out;
    } cases[] = {
        {true, 1, kStaA, 1, 1},
        {false, 0, kStaA, 1, 1},
        {true, 0, kStaA, 0, 0},
        {true, 40, kStaA, 0, 0},
        {false, 0, kStaB, 0, 0},
    };
    for (const auto &c : cases) {
        g_sent.clear();
        run(0x600a, host::wmi_peer_query_tlvs(c.mac, c.given, c.vdev_id));
        auto ev = events(WMI_PEER_QUERY_RESP_EVENTID);
        ASSERT_EQ(ev.size(), 1u);
        uint32_t w[2];
        host::wmi_peer_mac_to_words(c.mac, w);
        // The length in the header, 0x14, covers the five words after it. The vdev word is 0 when
        // nothing was found, so it means something only together with the found word.
        EXPECT_EQ(ev[0].payload(), le_words({0x01070014u, w[0], w[1], 0xFFFFFFFFu, c.found, c.vdev_out})) << c.vdev_id;
    }
}

TEST_F(PeerWmi, TransmitPnAnswersByKeyTypeAndIndex)
{
    make_peer(0, kApMac); /* the AP's BSS peer */
    make_peer(0, kStaA);
    // Sixteen different bytes, so a shifted or shortened copy cannot pass for the right one.
    for (uint32_t i = 0; i < 16; i++)
        g_wal_rec.pn[i] = (uint8_t)(0xA0 + i);
    const bytes pn16(g_wal_rec.pn, g_wal_rec.pn + 16);
    // The narrow key types: the first 8 bytes, then zeros up to the 16 the event always carries.
    bytes pn8(g_wal_rec.pn, g_wal_rec.pn + 8);
    pn8.resize(16, 0);
    struct {
        const uint8_t *mac;
        uint32_t type, ix;
        bytes pn;
    } cases[] = {
        {kStaA, 6, 0, bytes(16, 0)}, /* key index 0: zero */
        {kStaA, 11, 0, bytes(16, 0)},
        {kStaA, 6, 3, bytes(16, 0)}, /* other indexes: zero */
        {kStaA, 6, 1, bytes(16, 0)}, /* a group index of a station peer: zero */
        {kApMac, 6, 1, pn8},         /* the BSS peer's group key: 8 bytes */
        {kApMac, 6, 2, pn8},
        {kApMac, 5, 1, pn16}, /* the wide types: 16 bytes */
        {kApMac, 11, 2, pn16},
        {kApMac, 6, 7, bytes(16, 0)}, /* beacon protection: no PN kept */
    };
    for (const auto &c : cases) {
        g_sent.clear();
        run(0x601c, host::wmi_peer_pn_request_tlvs(false, 0, c.mac, c.type, c.ix));
        auto ev = events(WMI_PEER_TX_PN_RESP_EVENTID);
        ASSERT_EQ(ev.size(), 1u) << c.type << "/" << c.ix;
        // The 0x24 in the header is 36 bytes: vdev id, two address words, key type, key index and
        // 16 bytes of packet number.
        bytes want = le_words({0x03070024u, 0});
        const bytes m = mac_words(c.mac);
        want.insert(want.end(), m.begin(), m.end());
        const bytes tail = le_words({c.type, c.ix});
        want.insert(want.end(), tail.begin(), tail.end());
        want.insert(want.end(), c.pn.begin(), c.pn.end());
        EXPECT_EQ(ev[0].payload(), want) << c.type << "/" << c.ix;
    }
    /* No peer, no queue-cache record: nothing. */
    g_sent.clear();
    // An unknown address, a vdev id out of range, then a peer without a queue-cache record. The
    // last one asks for index 0, which above was answered with zeros: the record is required even
    // when the number sent would not come from it.
    run(0x601c, host::wmi_peer_pn_request_tlvs(false, 0, kStaB, 6, 0));
    run(0x601c, host::wmi_peer_pn_request_tlvs(false, 33, kStaA, 6, 0));
    g_wal_rec.has_qcache = false;
    run(0x601c, host::wmi_peer_pn_request_tlvs(false, 0, kStaA, 6, 0));
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(PeerWmi, ReceivePnAnswersEightBytes)
{
    make_peer(0, kStaA);
    // Bytes 1 to 16, of which the event carries only the first eight, as the words 0x04030201 and
    // 0x08070605.
    for (uint32_t i = 0; i < 16; i++)
        g_wal_rec.pn[i] = (uint8_t)(1 + i);
    run(0x6021, host::wmi_peer_pn_request_tlvs(true, 0, kStaA, 6, 0));
    auto ev = events(WMI_PEER_RX_PN_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x042D001Cu, 0, 0x33221102u, 0x5544u, 6, 0, 0x04030201u, 0x08070605u}));
    g_sent.clear();
    run(0x6021, host::wmi_peer_pn_request_tlvs(true, 0, kStaB, 6, 0));
    EXPECT_TRUE(g_sent.empty());
}

/* ---- lists --------------------------------------------------------------------------- */

TEST_F(PeerWmi, BulkSetAppliesParameter14OnlyAndBoundsTheCount)
{
    wlan_peer *a = make_peer(0, kStaA);
    make_peer(1, kStaB);
    ASSERT_NE(a, nullptr);
    // Makes B's entry invalid without removing the peer: it is found, but its vdev belongs to MAC
    // 1 while this thread serves MAC 0. The logged arguments start with those two numbers and the
    // entry's index 2.
    vdev(1)->mac_id = 1; /* another MAC than the one this thread serves */
    std::vector<host::wmi_peer_list_entry> e(3);
    memcpy(e[0].mac, kStaA, 6), e[0].a = 14, e[0].b = 77;
    memcpy(e[1].mac, kStaA, 6), e[1].a = 3, e[1].b = 1;
    memcpy(e[2].mac, kStaB, 6), e[2].a = 14, e[2].b = 5;
    uint32_t seq = wlan_log_mem_written();
    /* Any vdev; the count claims 1000 entries, the array holds three. */
    run(0x6025, host::wmi_peer_bulk_set_tlvs(-1, 1000, e), 20);
    EXPECT_EQ(g_params, (std::vector<param_set>{{9, 77}}));
    EXPECT_FALSE(a->peer_flags & WLAN_PEER_F_AUTH) << "parameter 3 only logs";
    // The two entries for A are logged, the foreign one is not. Only the first reaches the WAL,
    // where parameter 14 becomes 9 just as in the single command.
    EXPECT_EQ(log_count(seq, kBulkInd), 2u);
    const auto bad = log_args(seq, kBulkInvalid);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0], (std::vector<uint32_t>{0, 1, 2, 0xCCBBAA02u, 0xEEDDu, 14}));
    /* A count below the array's size is taken as it is; a missing vdev ends
     * the command. */
    g_params.clear();
    run(0x6025, host::wmi_peer_bulk_set_tlvs(0, 0, e), 20);
    run(0x6025, host::wmi_peer_bulk_set_tlvs(3, 3, e), 20);
    run(0x6025, host::wmi_peer_bulk_set_tlvs(64, 3, e), 20);
    EXPECT_TRUE(g_params.empty());
}

TEST_F(PeerWmi, WidthListBoundsEntriesRefusesLowPhymodesAndBatches)
{
    wlan_peer *a = make_peer(0, kStaA);
    wlan_peer *b = make_peer(0, kStaB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // These nodes live in this function's frame, so the peers must let go of them before it ends;
    // the last two lines see to that.
    rc_node node_a{}, node_b{};
    node_a.peer_params.phymode = 10; /* VHT 80 */
    node_b.peer_params.phymode = 2;  /* CCK */
    a->rc_node = &node_a;
    b->rc_node = &node_b;
    a->peer_flags = WLAN_PEER_F_VHT | WLAN_PEER_F_40MHZ | WLAN_PEER_F_80MHZ;
    std::vector<host::wmi_peer_list_entry> e(2);
    memcpy(e[0].mac, kStaA, 6), e[0].a = 1;
    memcpy(e[1].mac, kStaB, 6), e[1].a = 1;
    uint32_t seq = wlan_log_mem_written();
    run(0x601b, host::wmi_peer_chan_width_tlvs(0, 500, e), 20);
    // Width 1 is class 1, 40 MHz, so A loses its 80 MHz bit. The claimed count of 500 is cut to
    // the two entries present, and B, on phymode 2, is refused with a log record instead of a
    // message.
    EXPECT_EQ(a->peer_flags & WLAN_PEER_F_BW_MASK, WLAN_PEER_F_40MHZ);
    EXPECT_EQ(g_params, (std::vector<param_set>{{39, 1}, {40, 0}, {41, 0}, {42, 0}}));
    ASSERT_EQ(g_rc.size(), 1u);
    EXPECT_EQ(g_rc[0].id, (uint32_t)WLAN_PEER_CHANGE_CHAN_WIDTH);
    const auto refused = log_args(seq, kCwPhymode);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], (std::vector<uint32_t>{0xCCBBAA02u, 0xEEDDu, 2}));
    /* The same width again changes nothing; width 6 (class 5) neither. */
    const uint32_t before = wlan_peer_wmi_counters_get()->cw_no_change;
    // A is still at class 1 and B now asks for class 5; both are counted, hence the plus 2. B's
    // phymode is raised as well, so that the width and not the phymode decides.
    e[1].a = 6;
    g_rc.clear();
    node_b.peer_params.phymode = 10;
    run(0x601b, host::wmi_peer_chan_width_tlvs(-1, 2, e), 20);
    EXPECT_EQ(wlan_peer_wmi_counters_get()->cw_no_change, before + 2);
    EXPECT_TRUE(g_rc.empty());
    /* With the batch switch: one message 0x9c {count, {sw_peer_id, class}}. */
    wlan_peer_chan_width_batch_set(1);
    e[0].a = 2;
    e[1].a = 2;
    // B starts without width bits and A stands at 40 MHz, so class 2 is a change for both and both
    // land in the one message. With ids 1 and 2 its words would be 2, 0x00020001 and 0x00020002.
    b->peer_flags = WLAN_PEER_F_VHT;
    run(0x601b, host::wmi_peer_chan_width_tlvs(0, 2, e), 20);
    ASSERT_EQ(g_rc.size(), 1u);
    EXPECT_EQ(g_rc[0].id, 0x9Cu);
    EXPECT_EQ(bytes(g_rc[0].bytes.begin(), g_rc[0].bytes.begin() + 12),
              le_words({2, (uint32_t)a->sw_peer_id | 2u << 16, (uint32_t)b->sw_peer_id | 2u << 16}));
    /* A missing vdev ends the command. */
    g_rc.clear();
    run(0x601b, host::wmi_peer_chan_width_tlvs(3, 2, e), 20);
    EXPECT_TRUE(g_rc.empty());
    /* 160 MHz for an HE peer without 160 MHz MCS support is refused and
     * counted; with the support it is taken. */
    wlan_peer_chan_width_batch_set(0);
    a->peer_flags = WLAN_PEER_F_HE | WLAN_PEER_F_VHT;
    node_a.peer_params.phymode = 18;
    const uint32_t he160 = wlan_peer_wmi_counters_get()->cw_he160_refused;
    e[0].a = 3;
    run(0x601b, host::wmi_peer_chan_width_tlvs(0, 1, e), 20);
    EXPECT_EQ(wlan_peer_wmi_counters_get()->cw_he160_refused, he160 + 1);
    EXPECT_TRUE(g_rc.empty());
    // The only thing that differs between the two runs, so this support word alone decides whether
    // class 3 is taken.
    node_a.peer_params.he_mcs_nss[1] = 0xFFFA;
    run(0x601b, host::wmi_peer_chan_width_tlvs(0, 1, e), 20);
    EXPECT_EQ(a->peer_flags & WLAN_PEER_F_160MHZ, WLAN_PEER_F_160MHZ);
    EXPECT_EQ(g_rc.size(), 1u);
    a->rc_node = nullptr;
    b->rc_node = nullptr;
}

TEST_F(PeerWmi, WidthListTakesAtMost30Entries)
{
    wlan_peer *a = make_peer(0, kStaA);
    ASSERT_NE(a, nullptr);
    rc_node node{};
    node.peer_params.phymode = 10;
    a->rc_node = &node;
    /* 31 entries: the first 30 name another address, the 31st the peer. */
    std::vector<host::wmi_peer_list_entry> e(31);
    // Only A exists, so the first 30 entries find no peer. A's phymode of 10 rules out the phymode
    // refusal as the reason for the missing message; the limit is what keeps the last entry out.
    for (auto &x : e) {
        memcpy(x.mac, kStaB, 6);
        x.a = 2;
    }
    memcpy(e[30].mac, kStaA, 6);
    run(0x601b, host::wmi_peer_chan_width_tlvs(0, 31, e), 20);
    EXPECT_TRUE(g_rc.empty()) << "the 31st entry is past the limit";
    a->rc_node = nullptr;
}

TEST_F(PeerWmi, UnmapResponseLogsMinOfCountAndIds)
{
    // logged is the smaller of the claimed count and the ids present: a count of 100 with one id
    // gives 1, and two ids under a count of 0 give none.
    const struct {
        uint32_t count;
        std::vector<uint32_t> ids;
        uint32_t logged;
    } cases[] = {{0, {}, 0}, {0, {5, 6}, 0}, {2, {5, 6}, 2}, {100, {5}, 1}};
    for (const auto &c : cases) {
        const uint32_t seq = wlan_log_mem_written();
        run(0x601d, host::wmi_peer_unmap_tlvs(c.count, c.ids), 4);
        // The summary record carries the count as the host sent it, before it is bounded.
        EXPECT_EQ(log_args(seq, kUnmap), (std::vector<std::vector<uint32_t>>{{c.count}}));
        EXPECT_EQ(log_count(seq, kUnmapId), c.logged) << c.count;
    }
}

TEST_F(PeerWmi, TwtFlushPolicyModes)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // Mode 1 adds TIDs and takes the new service-period count. The map is cut to 17 bits, so all
    // ones become 0x1FFFF.
    run(0x6023, host::wmi_peer_twt_flush_tlvs(0, kStaA, 0xFFFFFFFF, 1, 4));
    EXPECT_EQ(p->twt_flush_tidmap, 0x1FFFFu);
    EXPECT_EQ(p->twt_sps_to_expire, 4u);
    EXPECT_EQ(g_params, (std::vector<param_set>{{116, 0x1FFFF}, {117, 4}}));
    // Mode 0 removes TIDs: 0x1FFFF without bits 0 and 1 is 0x1FFFC. The 9 is ignored and the count
    // stays at 4.
    run(0x6023, host::wmi_peer_twt_flush_tlvs(0, kStaA, 0x3, 0, 9));
    EXPECT_EQ(p->twt_flush_tidmap, 0x1FFFCu);
    EXPECT_EQ(p->twt_sps_to_expire, 4u);
    g_params.clear();
    const uint32_t seq = wlan_log_mem_written();
    // An unknown mode is logged and changes neither value, yet both are written to the WAL again
    // as they stand.
    run(0x6023, host::wmi_peer_twt_flush_tlvs(0, kStaA, 0x3, 2, 9));
    EXPECT_EQ(log_count(seq, kTwtBad), 1u);
    EXPECT_EQ(p->twt_flush_tidmap, 0x1FFFCu);
    EXPECT_EQ(g_params, (std::vector<param_set>{{116, 0x1FFFC}, {117, 4}}));
}

TEST_F(PeerWmi, FlushTidsGoesToTheWalWithTheHostReason)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // Four commands, one of which gets through. The others fail on the vdev id, on the address and
    // on a peer already being deleted.
    run(0x6003, host::wmi_peer_flush_tids_tlvs(0, kStaA, 0x21));
    run(0x6003, host::wmi_peer_flush_tids_tlvs(32, kStaA, 0x21));
    run(0x6003, host::wmi_peer_flush_tids_tlvs(0, kStaB, 0x21));
    p->state |= WLAN_PEER_ST_DEL_IN_PROG;
    run(0x6003, host::wmi_peer_flush_tids_tlvs(0, kStaA, 0x21));
    // Taken back so that the peer is not left looking half deleted. The cast is needed because the
    // complement is computed as an int.
    p->state &= (uint8_t)~WLAN_PEER_ST_DEL_IN_PROG;
    EXPECT_EQ(g_wal_rec.calls, (std::vector<std::string>{"flush " + std::to_string(p->sw_peer_id) + " 33 512"}));
}

/* ---- address search and groups ------------------------------------------------------- */

TEST_F(PeerWmi, WdsEntriesAddUpdateAndRemove)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    const std::string id = std::to_string(p->sw_peer_id);
    // The peer address says which station the entry belongs to; the last-but-one argument is the
    // flags word that ends each recorded line.
    run(0x6006, host::wmi_peer_wds_tlvs(false, kWds, kStaA, 2, 0));
    g_wal_rec.ast_add_status = 7; /* the entry exists: updated instead */
    // The add is tried first and its status 7 leads to an update with the same flags, so this one
    // command leaves two lines in calls.
    run(0x6006, host::wmi_peer_wds_tlvs(false, kWds, kStaA, 3, 0));
    run(0x600c, host::wmi_peer_wds_tlvs(true, kWds, kStaA, 4, 0));
    run(0x600c, host::wmi_peer_wds_tlvs(true, kWds, kStaA, 4, 2)); /* no vdev 2: nothing */
    run(0x600c, host::wmi_peer_wds_tlvs(true, kWds, kStaA, 4, 99));
    run(0x6007, host::wmi_peer_remove_wds_tlvs(kWds, 0));
    run(0x6007, host::wmi_peer_remove_wds_tlvs(kWds, 77));
    // While a delete-all runs no entry may be added, as the peer it would point to is on its way
    // out. The flag is cleared by hand because no confirmation follows here.
    bk_[0].flags |= WAL_VDEV_DEL_ALL_IN_PROGRESS;
    run(0x6006, host::wmi_peer_wds_tlvs(false, kWds, kStaA, 2, 0));
    bk_[0].flags = 0;
    const std::string w = "02:77:77:77:77:01";
    EXPECT_EQ(g_wal_rec.calls,
              (std::vector<std::string>{"add " + id + " " + w + " 2",
                                        "add " + id + " " + w + " 3",
                                        "update " + id + " " + w + " 3",
                                        "update " + id + " " + w + " 4",
                                        "remove 0 " + w}));
    /* The multiple-peer-group command removes each listed address. */
    g_wal_rec.calls.clear();
    const uint32_t seq = wlan_log_mem_written();
    const bytes list = host::wmi_vdev_multi_peer_group_tlvs(0, 1, 0, {{0x02, 1, 2, 3, 4, 5}, {0x02, 6, 7, 8, 9, 10}});
    // Called directly with a pointer to the first address, 20 bytes into the command, and the
    // number of addresses. Each one is removed on the given vdev in list order.
    wlan_peer_group_remove_wds(vdev(0), list.data() + 20, 2);
    EXPECT_EQ(g_wal_rec.calls, (std::vector<std::string>{"remove 0 02:01:02:03:04:05", "remove 0 02:06:07:08:09:0a"}));
    EXPECT_EQ(log_count(seq,
                        "WMI_VDEV_MULTIPLE_PEER_GROUP_CMDID: WMI_PEER_REMOVE_WDS_ENTRY_CMDID mac_addr31to0 = 0x%x "
                        "mac_addr47to32 = 0x%x"),
              2u);
}

TEST_F(PeerWmi, McastGroupListsMembersAndReusesFreedSlots)
{
    wlan_peer *a = make_peer(0, kStaA);
    wlan_peer *b = make_peer(0, kStaB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // IPv6 multicast addresses, ff02::1 and ff02::2, which use the full 16 bytes of the group
    // field.
    const uint8_t g1[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const uint8_t g2[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
    // Returns the members' ast_index values in list order, at most eight. The call fills the
    // buffer before resize() cuts it to the returned count. A group that does not exist gives an
    // empty list too, so the check that a group survives being emptied has to use
    // wal_mcast_group_find().
    auto members = [](const uint8_t g[16]) {
        std::vector<uint16_t> out(8);
        const int32_t id = wal_mcast_group_find(g);
        out.resize(id >= 0 ? wal_mcast_group_members((uint32_t)id, out.data(), 8) : 0);
        return out;
    };
    // The first argument is the action: 1 joins, 0 leaves and 2 empties the group.
    run(0x6008, host::wmi_peer_mcast_group_tlvs(1, kStaA, g1));
    run(0x6008, host::wmi_peer_mcast_group_tlvs(1, kStaB, g1));
    run(0x6008, host::wmi_peer_mcast_group_tlvs(1, kStaB, g1)); /* already a member */
    run(0x6008, host::wmi_peer_mcast_group_tlvs(1, kStaB, g2));
    // New members go to the front, so B, who joined last, is listed before A. B's second join
    // added nothing.
    EXPECT_EQ(members(g1), (std::vector<uint16_t>{b->wal_peer_ptr->ast_index, a->wal_peer_ptr->ast_index}));
    EXPECT_EQ(members(g2), (std::vector<uint16_t>{b->wal_peer_ptr->ast_index}));
    const uint16_t free_before = wal_mcast_tbl_get()->free_head;
    run(0x6008, host::wmi_peer_mcast_group_tlvs(0, kStaA, g1));
    EXPECT_EQ(members(g1), (std::vector<uint16_t>{b->wal_peer_ptr->ast_index}));
    EXPECT_NE(wal_mcast_tbl_get()->free_head, free_before) << "the freed slot heads the free list";
    // Freed slots are taken again last in, first out: A's old slot in g1 heads the free list and
    // becomes the head of g2 when A joins there.
    const uint16_t freed = wal_mcast_tbl_get()->free_head;
    run(0x6008, host::wmi_peer_mcast_group_tlvs(1, kStaA, g2));
    EXPECT_EQ(wal_mcast_tbl_get()->groups[wal_mcast_group_find(g2)].head, freed) << "the freed slot is reused";
    /* The list ends with 0xFFFF: g2 is {A, B}, B's slot the last. */
    const wal_mcast_tbl *t = wal_mcast_tbl_get();
    const uint16_t head = t->groups[wal_mcast_group_find(g2)].head;
    EXPECT_EQ(t->slots[t->slots[head].next].next, WAL_MCAST_LIST_END);
    run(0x6008, host::wmi_peer_mcast_group_tlvs(2, kStaA, g1)); /* empty the group */
    EXPECT_TRUE(members(g1).empty());
    EXPECT_GE(wal_mcast_group_find(g1), 0) << "the group stays";
    EXPECT_EQ(members(g2).size(), 2u);
    /* An unknown member or group changes nothing. */
    run(0x6008, host::wmi_peer_mcast_group_tlvs(1, kWds, g2));
    run(0x6008, host::wmi_peer_mcast_group_tlvs(0, kStaA, g1));
    EXPECT_EQ(members(g2).size(), 2u);
}

/* ---- smart antenna, values ------------------------------------------------------------- */

TEST_F(PeerWmi, SmartAntennaNeedsTheMacAndTakesAtMostFourValues)
{
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    // Borrows the flush command's vdev and address, then cuts it to 16 bytes and sets the length
    // to 12 and the tag to match, which leaves just the fixed part these commands need.
    bytes sa = host::wmi_peer_flush_tids_tlvs(0, kStaA, 0); /* {vdev, MAC} and a word */
    sa.resize(16);
    sa[0] = 12;
    sa[2] = 0x7F;
    // Forty bytes of array, ten words: five values, each followed by a zero word. The handler
    // takes the first word of each pair and stops after four, so the 5 does not arrive.
    bytes arr = le_words({0x00100028u, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
    bytes cmd = sa;
    cmd.insert(cmd.end(), arr.begin(), arr.end());
    run(0x600e, cmd, 4);
    EXPECT_TRUE(g_wal_rec.calls.empty()) << "smart antenna is off on the MAC";
    g_wal_rec.sa = true;
    run(0x600e, cmd, 4);
    EXPECT_EQ(g_wal_rec.calls, std::vector<std::string>{"value 24590 4"});
    EXPECT_EQ(g_wal_rec.values, (std::vector<uint32_t>{1, 2, 3, 4}));
    /* Fewer words than values: only what the array holds. */
    bytes shortcmd = sa;
    // Eight bytes hold one pair, so a single value is passed on and nothing beyond the array is
    // read.
    const bytes two = le_words({0x00100008u, 9, 0});
    shortcmd.insert(shortcmd.end(), two.begin(), two.end());
    run(0x600e, shortcmd, 4);
    EXPECT_EQ(g_wal_rec.values, std::vector<uint32_t>{9});
    /* Training: the start flag, then at most four records. */
    bytes train = sa;
    train[2] = 0x80;
    const bytes three = le_words({0x0010000Cu, 1, 50, 60});
    train.insert(train.end(), three.begin(), three.end());
    run(0x600f, train, 4);
    EXPECT_EQ(g_wal_rec.values, (std::vector<uint32_t>{1, 50, 60}));
    bytes train6 = sa;
    train6[2] = 0x80;
    // Six words, of which the start flag and four records are kept, so the WAL gets 1 to 5 and the
    // 6 is dropped.
    const bytes six = le_words({0x00100018u, 1, 2, 3, 4, 5, 6});
    train6.insert(train6.end(), six.begin(), six.end());
    run(0x600f, train6, 4);
    EXPECT_EQ(g_wal_rec.values, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    /* The configuration with value 1 sets bit 0, and bit 3 with bits 3-5 of
     * the first word. */
    bytes cfg = le_words({0x00810010u, 0, 0x33221102u, 0x5544u, 1, 0x00100004u, 0x8});
    run(0x6010, cfg, 4);
    EXPECT_EQ(p->sa_bits, 0x9u);
}

TEST_F(PeerWmi, PpeDsAndWalValuesReachThePeer)
{
    make_peer(0, kStaA);
    // These two commands start with the address and name no vdev in front of it. The kind passed
    // to the WAL is the command id in decimal: 0x601f is 24607 and 0x6020 is 24608.
    run(0x601f, le_words({0x008C001Cu, 0x33221102u, 0x5544u, 1, 2, 3, 4, 0}));
    run(0x6020, le_words({0x008D0010u, 0x33221102u, 0x5544u, 0, 9}));
    // Differs from the command before only in the word ahead of the value, 31 instead of 0, and
    // that is enough for it to be dropped.
    run(0x6020, le_words({0x008D0010u, 0x33221102u, 0x5544u, 31, 9}));
    EXPECT_EQ(g_wal_rec.calls, (std::vector<std::string>{"value 24607 5", "value 24608 1"}));
    EXPECT_EQ(g_wal_rec.values, std::vector<uint32_t>{9});
}

/* ---- delete all peers -------------------------------------------------------------------- */

class DeleteAll : public PeerWmi {
protected:
    // Goes to the vdev table's handler and not through run(). An empty bitmap puts no limit on the
    // types; otherwise bit n of word n / 32 selects type n.
    static void delete_all(uint32_t vdev_id, std::vector<uint32_t> bitmap = {})
    {
        bytes b = host::wmi_vdev_delete_all_peer_tlvs(vdev_id, bitmap);
        wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        wlan_vdev_delete_all_peer_cmd_hdlr(t, (uint32_t)b.size());
    }
    // Status 0 is the answer given at once, 1 the one given when the confirmation has arrived.
    static bytes resp(uint32_t vdev_id, uint32_t status) { return le_words({0x0033000Cu, vdev_id, status, 0}); }
    // Plays the WAL's confirmation message, which names the vdev by a pointer to its WAL vdev.
    // Until a test calls this, the delete-all stays in progress.
    void confirm(uint32_t vdev_id)
    {
        wlan_vdev_delete_all_peer_conf_msg_hdlr(nullptr, (uint64_t)(uintptr_t)&wal_vdevs_[vdev_id], 0, 0);
    }
    // Records held in the pool, BSS and internal peers included. It goes down on the confirmation,
    // not when the delete starts.
    static uint32_t used()
    {
        uint32_t n = 0;
        for (bool u : g_rec_used)
            n += u;
        return n;
    }
};

TEST_F(DeleteAll, ImmediateAnswersAndRefusals)
{
    make_peer(0, kApMac); /* only the BSS peer */
    const struct {
        uint32_t vdev_id;
        uint32_t status;
        const char *log;
    } cases[] = {
        {0, 0, kNoActive},
        {40, 0, "DELETE_ALL_PEER max vdev"},
        {2, 0, "DELETE_ALL_PEER null vdev"},
    };
    for (const auto &c : cases) {
        g_sent.clear();
        const uint32_t seq = wlan_log_mem_written();
        delete_all(c.vdev_id);
        auto ev = events(WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID);
        ASSERT_EQ(ev.size(), 1u) << c.vdev_id;
        EXPECT_EQ(ev[0].payload(), resp(c.vdev_id, c.status));
        EXPECT_EQ(log_count(seq, c.log), 1u) << c.vdev_id;
    }
    // An answer given at once must not leave the mark set, or the vdev would refuse later commands
    // with no confirmation due to clear it.
    EXPECT_EQ(bk_[0].flags & WAL_VDEV_DEL_ALL_IN_PROGRESS, 0u);
    EXPECT_EQ(used(), 1u) << "the BSS peer stays";
    /* No WAL vdev: no answer. */
    g_sent.clear();
    // Without a WAL vdev the command ends silently, unlike the refusals above, which each send an
    // event.
    vdev(1)->wal_vdev_ptr = nullptr;
    delete_all(1);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(DeleteAll, StationsGoInOneConfirmationWithoutSingleResponses)
{
    make_peer(0, kApMac);
    make_peer(0, kStaA);
    make_peer(0, kStaB);
    ASSERT_EQ(used(), 3u);
    delete_all(0);
    EXPECT_TRUE(events(WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID).empty()) << "the answer waits for the confirmation";
    // The queued peers are released once for the vdev, not once per peer. Two frees for three
    // peers show that the BSS peer was passed over.
    EXPECT_EQ(g_resumed, std::vector<wal_vdev *>{&wal_vdevs_[0]});
    EXPECT_TRUE(bk_[0].flags & WAL_VDEV_DEL_ALL_IN_PROGRESS);
    EXPECT_EQ(g_freed.size(), 2u);
    /* A second delete-all while the first runs answers 0 at once. */
    delete_all(0);
    auto ev = events(WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0, 0));
    g_sent.clear();
    confirm(0);
    ev = events(WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), resp(0, 1));
    // Peers removed this way are covered by the single answer; the host gets no delete response
    // for each of them.
    EXPECT_TRUE(events(WMI_PEER_DELETE_RESP_EVENTID).empty());
    EXPECT_EQ(g_confirmed.size(), 2u);
    EXPECT_EQ(used(), 1u) << "the stations' records are back in the pool";
    EXPECT_EQ(wlan_find_peer(vdev(0), kStaA), nullptr);
    EXPECT_NE(wlan_find_peer(vdev(0), kApMac), nullptr);
    EXPECT_EQ(bk_[0].flags & WAL_VDEV_DEL_ALL_IN_PROGRESS, 0u);
    EXPECT_EQ(bk_[0].delete_head, nullptr);
    /* A repeated confirmation finds nothing in progress. */
    g_sent.clear();
    confirm(0);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(DeleteAll, TypeBitmapSelectsTdlsAndInternalPeersSurvive)
{
    make_peer(0, kStaA, 0);
    make_peer(0, kStaB, WLAN_PEER_TYPE_TDLS);
    uint32_t st = 0;
    const uint8_t k80[6] = {0x02, 0, 0, 0, 0, 0x80}, k81[6] = {0x02, 0, 0, 0, 0, 0x81};
    // Allocated directly, as internal types. They are looked up at the end with the device-wide
    // search, after a delete-all that names no types.
    ASSERT_NE(wlan_peer_alloc(vdev(0), k80, 0x80, &st), nullptr);
    ASSERT_NE(wlan_peer_alloc(vdev(0), k81, 0x81, &st), nullptr);
    // A one-bit filter: the TDLS peer goes and the station, type 0, stays until the next command.
    delete_all(0, {1u << WLAN_PEER_TYPE_TDLS, 0});
    confirm(0);
    EXPECT_EQ(wlan_find_peer(vdev(0), kStaB), nullptr);
    EXPECT_NE(wlan_find_peer(vdev(0), kStaA), nullptr);
    /* Every type: the internal types still stay. */
    delete_all(0, {});
    confirm(0);
    EXPECT_EQ(wlan_find_peer(vdev(0), kStaA), nullptr);
    EXPECT_NE(wlan_peer_find_by_macaddr_all(dev_, k80), nullptr);
    EXPECT_NE(wlan_peer_find_by_macaddr_all(dev_, k81), nullptr);
    /* A bitmap whose first word is zero selects by its second: type 40 is
     * bit 8 of word 1. */
    make_peer(0, kStaA, 40);
    delete_all(0, {0, 1u << (40 - 32)});
    confirm(0);
    EXPECT_EQ(wlan_find_peer(vdev(0), kStaA), nullptr);
}

TEST_F(DeleteAll, CreateAndDeleteAreRefusedWhileItRuns)
{
    make_peer(0, kStaA);
    delete_all(0);
    g_sent.clear();
    run(0x6001, host::wmi_peer_create_tlvs(0, kStaB, 0));
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u);
    // Byte 16 is the low byte of the status, behind the header and three words. The same create
    // succeeds after the confirmation, so the running delete-all is the only reason for the
    // refusal.
    EXPECT_EQ(ev[0].payload()[16], 1u) << "refused";
    confirm(0);
    g_sent.clear();
    run(0x6001, host::wmi_peer_create_tlvs(0, kStaB, 0));
    ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload()[16], 0u);
}

TEST_F(DeleteAll, AVdevDeleteWaitingForThePeersCompletesAfterTheConfirmation)
{
    make_peer(0, kStaA);
    make_peer(0, kStaB);
    /* The delete has been acknowledged by both threads; it waits for the
     * peers. */
    wlan_vdev_bits_set(&vdev(0)->ctrl_flags, WLAN_VDEV_CTRL_DEL_PENDING | WLAN_VDEV_CTRL_DEL_ACK_RT);
    wlan_vdev_bits_set(&vdev(0)->ctrl_flags2, WLAN_VDEV_CTRL2_DEL_ACK_SCHED);
    delete_all(0);
    // Both acknowledgements are in, but the peers still hang on the vdev, so its delete must not
    // be answered yet. The confirmation then brings both answers.
    EXPECT_TRUE(events(WMI_VDEV_DELETE_RESP_EVENTID).empty());
    confirm(0);
    EXPECT_EQ(events(WMI_VDEV_DELETE_ALL_PEER_RESP_EVENTID).size(), 1u);
    EXPECT_EQ(events(WMI_VDEV_DELETE_RESP_EVENTID).size(), 1u);
    EXPECT_TRUE(vdev(0)->vdev_state & WLAN_VDEV_STATE_FREE);
    /* The slot is free again: the fixture's teardown finds a created vdev. */
    created(0, WLAN_IC_OPMODE_AP);
}

TEST_F(DeleteAll, TraceRecordsOfEachStepCarryThreadAndMac)
{
    wlan_dbg_trace_init();
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_NE(c->recs, nullptr);
    wlan_peer *p = make_peer(0, kStaA);
    ASSERT_NE(p, nullptr);
    const uint32_t id = p->sw_peer_id;
    // The write count keeps running and is not an index. Records from here up to the later count
    // belong to this delete-all, and the remainder by the number of records gives the place in the
    // ring.
    const uint32_t before = c->wr_cnt;
    delete_all(0);
    confirm(0);
    const uint32_t code = 0x0014000Au | 1u << 8 | 0u << 28; /* "WLAN RT0", MAC 0 */
    std::vector<std::vector<uint32_t>> recs;
    for (uint32_t n = before; n < c->wr_cnt; n++) {
        const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
        // Reads a little-endian word byte by byte, so the record needs no particular alignment.
        auto get = [r](uint32_t off) {
            return (uint32_t)r[off] | r[off + 1] << 8 | r[off + 2] << 16 | (uint32_t)r[off + 3] << 24;
        };
        // Records of other steps and modules share the ring; only those with this code, thread and
        // MAC are kept, in the order written.
        if (get(4) == code)
            recs.push_back({get(8), get(12), get(16), get(20)});
    }
    /* {step, vdev id, value, 0}: the peer's sw_peer_id at step 10, the
     * count of confirmed peers at step 12. */
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0], (std::vector<uint32_t>{1, 0, 0, 0}));
    // Only the step number is checked here; the other words of this record are left open.
    EXPECT_EQ(recs[1][0], 2u);
    EXPECT_EQ(recs[2], (std::vector<uint32_t>{10, 0, id, 0}));
    EXPECT_EQ(recs[3], (std::vector<uint32_t>{12, 0, 1, 0}));
}

/* ---- statistics snapshot --------------------------------------------------------------- */

TEST_F(PeerWmi, FillStatsWritesTheLayersWords)
{
    wlan_peer *p = make_peer(0, kStaA, 4);
    ASSERT_NE(p, nullptr);
    p->aid = 0x23;
    p->peer_flags = 0x06003001u;
    p->vhtcap = 0x038001B1u;
    p->ext_flags = 0x2;
    p->capinfo = 0x0421;
    p->htcap = 0x01EF;
    p->assoc_state = 0x3F3; /* state 3, masks 3/3/3 and bit 4,5 */
    p->state = WLAN_PEER_ST_DEL_RESP | 0x10;
    p->twt_flush_tidmap = 5;
    p->twt_sps_to_expire = 6;
    uint8_t rec[WLAN_PEER_STATS_BYTES];
    // The fill value differs from that of the second buffer on purpose: a byte the function left
    // out would be 0xCC in one and 0 in the other, and the comparison below would fail.
    memset(rec, 0xCC, sizeof(rec));
    ASSERT_EQ(wlan_peer_fill_stats(kStaA, 0, rec), 1u);
    auto w = [&](uint32_t i) {
        return (uint32_t)rec[4 * i] | rec[4 * i + 1] << 8 | rec[4 * i + 2] << 16 | (uint32_t)rec[4 * i + 3] << 24;
    };
    EXPECT_EQ(w(0), 0x049901E0u);
    EXPECT_EQ(w(1), 0x33221102u);
    EXPECT_EQ(w(2), 0x5544u);
    EXPECT_EQ(w(3), 0x06003001u);
    EXPECT_EQ(w(4), 0x038001B1u);
    EXPECT_EQ(w(5), 2u);
    EXPECT_EQ(w(6), 5u);
    EXPECT_EQ(w(7), 6u);
    EXPECT_EQ(w(24), 0x23u | 1u << 16);
    EXPECT_EQ(w(25), 0x0421u | 0x01EFu << 16);
    // The type in the low byte and the sw_peer_id in the upper half, so the peer can be identified
    // from the record alone.
    EXPECT_EQ(w(27), 4u | 0u << 8 | (uint32_t)p->sw_peer_id << 16);
    /* bit 0 response owed, bit 2 state bit 4, bits 3-6 = 3, 8-9 = 3, 16-17 = 3, 24-25 = 3. */
    EXPECT_EQ(w(82), 1u | 4u | 3u << 3 | 3u << 8 | 3u << 16 | 3u << 24);
    uint8_t rec2[WLAN_PEER_STATS_BYTES];
    memset(rec2, 0, sizeof(rec2));
    // With a null address the peer is looked up by its sw_peer_id instead, and the result has to
    // be byte for byte the same.
    ASSERT_EQ(wlan_peer_fill_stats(nullptr, p->sw_peer_id, rec2), 1u);
    EXPECT_EQ(memcmp(rec, rec2, sizeof(rec)), 0);
    /* Nothing is written for a peer that does not exist. */
    memset(rec2, 0xCC, sizeof(rec2));
    EXPECT_EQ(wlan_peer_fill_stats(kStaB, 0, rec2), 0u);
    EXPECT_EQ(wlan_peer_fill_stats(nullptr, 999, rec2), 0u);
    for (uint8_t b : rec2)
        ASSERT_EQ(b, 0xCC);
}

}  // namespace
