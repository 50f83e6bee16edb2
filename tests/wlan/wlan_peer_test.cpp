/*
 * WLAN peers: create and delete through the peer command handlers and
 * through the WMI dispatcher, the usage count, the delete confirmation on
 * the pdev's thread, the responses byte for byte, the history ring, and
 * the vdev manager's view of peers that still hold a vdev.
 *
 * The test plays "WLAN RT0" (thread 1) and, for the confirmation, the WAL's
 * confirmation thread (2).  The peer manager's neighbours are stood in for:
 * records come from a small test pool, the WAL peer allocation hands out
 * zeroed WAL peers (or the status a test asks for), and the WAL free and
 * confirmation are recorded.  Events are caught where they leave for HTC.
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
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/wlan_log_mem.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

using bytes = std::vector<uint8_t>;

/* ---- events ------------------------------------------------------------------------- */

struct sent_evt {
    uint32_t ep;
    hif_nbuf *buf;
    bytes data;
};
std::vector<sent_evt> g_sent;

int fake_htc_send(uint32_t, uint32_t ep, hif_nbuf *buf)
{
    g_sent.push_back({ep, buf, bytes(buf->data, buf->data + buf->len)});
    return 0;
}
uint32_t evt_msg_send(uint32_t, uint32_t, uint64_t, uint32_t, uint32_t) { return 0; }
uint32_t as_hif_thread(void) { return 0; }
const wmi_evt_ops k_evt_ops = {fake_htc_send, evt_msg_send, as_hif_thread};

uint32_t id_of(const sent_evt &e)
{
    return ((uint32_t)e.data[0] | (uint32_t)e.data[1] << 8 | (uint32_t)e.data[2] << 16 | (uint32_t)e.data[3] << 24) &
           0x03FFFFFFu;
}
bytes payload_of(const sent_evt &e) { return bytes(e.data.begin() + 4, e.data.end()); }

bytes le_words(std::initializer_list<uint32_t> words)
{
    bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

/* ---- logs --------------------------------------------------------------------------- */

std::vector<std::string> log_fmts_since(uint32_t seq)
{
    std::vector<std::string> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r))
            out.push_back(wlan_log_desc_at(r.desc_index)->fmt);
    }
    return out;
}
bool logged_since(uint32_t seq, const char *fmt)
{
    for (const std::string &s : log_fmts_since(seq))
        if (s == fmt)
            return true;
    return false;
}
std::vector<uint32_t> log_args_of(uint32_t seq, const char *fmt)
{
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            return std::vector<uint32_t>(r.args, r.args + r.nargs);
    }
    return {};
}

const char kZeroMac[] = "peer create cmd ingored vdev_id =%d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x \n";
const char kDelAll[] = "peer create cmd ingored as delete all peer is in progress  vdev_id =%d mac_addr31to0 = 0x%x "
                       "mac_addr47to32 = 0x%x \n";
const char kNotExist[] = "PEER_DELETE peer not exist, still generating PEER_DELETE_RESP_EVENTID";
const char kNotCleared[] = "VDEV EVT peer not cleared idx=%d vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = 0x%x "
                           "usage_count = %d";

/* ---- the peer manager's neighbours ----------------------------------------------------- */

constexpr uint32_t kRecs = 8;
wlan_peer g_recs[kRecs];
bool g_rec_used[kRecs];
uint32_t g_rec_limit = kRecs;        /* records the pool hands out */
uint32_t g_ext_dummy[kRecs];
wal_peer g_wal_peers[kRecs];
bool g_wal_used[kRecs];
uint32_t g_wal_status = 0;           /* what the next WAL allocation answers */
std::vector<wal_peer *> g_wal_freed;
std::vector<wal_peer *> g_wal_confirmed;
std::vector<uint32_t> g_wal_types;

void *fake_rec_alloc(uint32_t)
{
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
    for (uint32_t i = 0; i < kRecs; i++)
        if (r == &g_recs[i])
            g_rec_used[i] = false;
}
void *fake_ext_alloc(uint32_t) { return &g_ext_dummy[0]; }
void fake_ext_free(void *) {}
uint32_t fake_wal_alloc(wal_vdev *, wal_peer **out, const uint8_t *, const uint8_t *, void *owner, uint32_t type,
                        wal_pdev *)
{
    g_wal_types.push_back(type);
    *out = nullptr;
    if (g_wal_status != 0)
        return g_wal_status;
    for (uint32_t i = 0; i < kRecs; i++)
        if (!g_wal_used[i]) {
            g_wal_used[i] = true;
            g_wal_peers[i] = wal_peer{};
            g_wal_peers[i].owner = owner;
            g_wal_peers[i].sw_peer_id = (sw_peer_id_t)(i + 1);
            *out = &g_wal_peers[i];
            return 0;
        }
    return 2;
}
void fake_wal_free(wal_peer *p) { g_wal_freed.push_back(p); }
void fake_wal_conf(wal_peer *p)
{
    g_wal_confirmed.push_back(p);
    g_wal_used[p - g_wal_peers] = false;
}
bool fake_conf_ok(const wal_peer *p)
{
    bool freed = false;
    for (wal_peer *f : g_wal_freed)
        freed |= f == p;
    return freed && cmnos_thread_get_current_id() == 2;
}
const wlan_peer_ops k_peer_ops = {fake_rec_alloc, fake_rec_free, fake_ext_alloc, fake_ext_free,
                                  fake_wal_alloc, fake_wal_free, fake_wal_conf,  fake_conf_ok};

uint32_t fake_wal_detach(wal_vdev *) { return 0; }

/* ---- fixture ---------------------------------------------------------------------------- */

const uint8_t kMacA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kMacB[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const uint8_t kApMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kZero[6] = {};

class Peer : public ::testing::Test {
protected:
    static constexpr uint32_t kVdevs = 4;
    wlan_ctx *dev_ = nullptr;
    wal_vdev wal_vdevs_[kVdevs]{};
    wal_vdev_peer_bk bk_[kVdevs]{};
    wlan_vdev_ops vops_{};

    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        hw_model::reset();
        whal_detach();
        wlan_dev_ctx_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&k_evt_ops);
        wlan_vdev_ops_set(nullptr);
        vops_ = *wlan_vdev_ops_get();
        vops_.wal_detach = fake_wal_detach;
        wlan_vdev_ops_set(&vops_);
        g_sent.clear();
        memset(g_recs, 0, sizeof(g_recs));
        memset(g_rec_used, 0, sizeof(g_rec_used));
        memset(g_wal_used, 0, sizeof(g_wal_used));
        g_rec_limit = kRecs;
        g_wal_status = 0;
        g_wal_freed.clear();
        g_wal_confirmed.clear();
        g_wal_types.clear();
        wlan_peer_reset();
        wlan_peer_ops_set(&k_peer_ops);
        dev_ = wlan_dev_ctx_create();
        wmi_svc_init(dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        dev_->res_cfg.num_vdevs = kVdevs;
        ASSERT_EQ(wlan_vdev_tbl_init(dev_, kVdevs), 0u);
        wlan_peer_history_init(dev_);
        for (uint32_t i = 0; i < kVdevs; i++) {
            wal_vdevs_[i].vdev_id = i;
            wal_vdevs_[i].peer_bk = &bk_[i];
            vdev(i)->wal_vdev_ptr = &wal_vdevs_[i];
        }
        /* 0: AP, 1: station, 2: AP without WAL vdev, 3: free. */
        make_created(0, WLAN_IC_OPMODE_AP);
        make_created(1, WLAN_IC_OPMODE_STA);
        make_created(2, WLAN_IC_OPMODE_AP);
        vdev(2)->wal_vdev_ptr = nullptr;
        memcpy(vdev(0)->mac_addr, kApMac, 6);
        as_thread(1);
    }
    void TearDown() override
    {
        complete_sent();
        wlan_peer_ops_set(nullptr);
        wlan_peer_reset();
        wlan_vdev_ops_set(nullptr);
        wmi_evt_ops_set(nullptr);
        wmi_dispatch_reset();
        wmi_svc_reset();
        wlan_dev_ctx_reset();
        whal_detach();
    }
    static void as_thread(uint32_t id) { cmnos_thread_register_foreign(id, id == 2 ? "WLAN BE" : "WLAN RT0"); }
    wlan_vdev *vdev(uint32_t id) { return dev_->vdev_tbl[id]; }
    void make_created(uint32_t id, uint8_t opmode)
    {
        vdev(id)->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
        vdev(id)->ic_opmode = opmode;
    }
    static void complete_sent()
    {
        for (auto &e : g_sent)
            if (e.buf) {
                e.buf->next = nullptr;
                wmi_evt_send_done(e.ep, e.buf);
                e.buf = nullptr;
            }
        g_sent.clear();
    }
    static std::vector<sent_evt> events(uint32_t id)
    {
        std::vector<sent_evt> out;
        for (auto &e : g_sent)
            if (id_of(e) == id)
                out.push_back(e);
        return out;
    }
    /* Runs a command's fixed part (and optional multi-link record) through the handler. */
    static void create(uint32_t vdev_id, const uint8_t mac[6], uint32_t type)
    {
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
        uint32_t w[2];
        host::wmi_peer_mac_to_words(mac, w);
        return le_words({tag << 16 | 16u, vdev_id, w[0], w[1], status});
    }
    /* Delivers the WAL's confirmation of p on the confirmation thread. */
    static void confirm(wal_peer *p)
    {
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
    create(0, kMacA, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(payload_of(ev[0]), le_words({0x03640010u, 0, 0x33221102u, 0x5544u, 0}));
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->usage_count, 1u);
    EXPECT_EQ(p->peer_type, 0u);
    EXPECT_EQ(p->vdev, vdev(0));
    EXPECT_EQ(p->mac_w[0], 0x33221102u);
    EXPECT_EQ(p->mac_w[1], 0x5544u);
    EXPECT_EQ(p->sw_peer_id, p->wal_peer_ptr->sw_peer_id);
    EXPECT_EQ(wlan_peer_vdev_peer_count(vdev(0)), 1u);
    EXPECT_EQ(wlan_peer_vdev_active_count(vdev(0)), 1u);
}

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
    if (c.delete_all)
        bk_[c.vdev_id < kVdevs ? c.vdev_id : 0].flags |= 1u;
    const uint32_t seq = wlan_log_mem_written();
    create(c.vdev_id, c.mac, c.type);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(payload_of(ev[0]), resp(0x364, c.vdev_id, c.mac, c.status)) << c.name;
    EXPECT_EQ(g_sent.size(), 1u) << c.name;
    EXPECT_EQ(used_recs(), 0u) << c.name << ": nothing allocated";
    EXPECT_EQ(wlan_peer_find_by_macaddr_all(dev_, c.mac), nullptr) << c.name;
    if (c.log != nullptr) {
        EXPECT_TRUE(logged_since(seq, c.log)) << c.name;
    }
}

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
INSTANTIATE_TEST_SUITE_P(All, PeerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(Peer, ZeroMacLogsVdevAndMacWords)
{
    const uint32_t seq = wlan_log_mem_written();
    create(1, kZero, 0);
    EXPECT_EQ(log_args_of(seq, kZeroMac), (std::vector<uint32_t>{1, 0, 0}));
}

TEST_F(Peer, ExhaustedPoolAnswersOneAndAllocatesNothing)
{
    g_rec_limit = 1;
    create(0, kMacA, 0);
    create(0, kMacB, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(payload_of(ev[0]), resp(0x364, 0, kMacA, 0));
    EXPECT_EQ(payload_of(ev[1]), resp(0x364, 0, kMacB, 1));
    EXPECT_EQ(wlan_find_peer(vdev(0), kMacB), nullptr);
    EXPECT_EQ(g_wal_types.size(), 1u) << "no WAL peer is asked for without a record";
    EXPECT_EQ(wlan_peer_counters_get()->alloc_fail_pool, 1u);
}

TEST_F(Peer, ApOwnAddressBecomesBssPeer)
{
    create(0, kApMac, 0);
    wlan_peer *p = wlan_find_peer(vdev(0), kApMac);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->peer_type, WLAN_PEER_TYPE_BSS);
    EXPECT_EQ(vdev(0)->bss_peer, p);
    EXPECT_EQ(wlan_peer_vdev_active_count(vdev(0)), 0u);
}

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
    EXPECT_EQ(payload_of(ev[1]), resp(0x364, 1, kMacB, 1));
    EXPECT_EQ(p->usage_count, 1u);
}

/* ---- usage count and delete --------------------------------------------------------------- */

TEST_F(Peer, SameMacTwiceThenTwoDeletes)
{
    create(0, kMacA, 0);
    create(0, kMacA, 0);
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(payload_of(ev[0]), resp(0x364, 0, kMacA, 0));
    EXPECT_EQ(payload_of(ev[1]), resp(0x364, 0, kMacA, 0));
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->usage_count, 2u);
    EXPECT_EQ(used_recs(), 1u);
    complete_sent();

    /* The first delete answers at once and keeps the peer. */
    del(0, kMacA);
    ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(payload_of(ev[0]), resp(0x1C3, 0, kMacA, 0));
    EXPECT_EQ(p->usage_count, 1u);
    EXPECT_TRUE(g_wal_freed.empty());
    EXPECT_FALSE(wlan_peer_pending_delete_test(0, p->sw_peer_id));
    complete_sent();

    /* The second tears down; the answer waits for the confirmation. */
    del(0, kMacA);
    EXPECT_TRUE(events(0x6007).empty());
    ASSERT_EQ(g_wal_freed.size(), 1u);
    wal_peer *wp = g_wal_freed[0];
    EXPECT_TRUE(p->state & WLAN_PEER_ST_DEL_IN_PROG);
    EXPECT_TRUE(wlan_peer_pending_delete_test(0, wp->sw_peer_id));
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 1u);
    /* A create of the same address meanwhile is refused. */
    create(0, kMacA, 0);
    ASSERT_EQ(events(0x601A).size(), 1u);
    EXPECT_EQ(payload_of(events(0x601A)[0]), resp(0x364, 0, kMacA, 1));
    EXPECT_EQ(p->usage_count, 0u) << "a refused allocation adds no user";
    complete_sent();

    /* The confirmation on another thread is ignored. */
    wlan_peer_delete_conf_msg_hdlr(nullptr, (uint64_t)(uintptr_t)wp, 0, 0);
    EXPECT_TRUE(events(0x6007).empty());
    EXPECT_TRUE(g_wal_confirmed.empty());

    confirm(wp);
    ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(payload_of(ev[0]), resp(0x1C3, 0, kMacA, 0));
    ASSERT_EQ(g_wal_confirmed.size(), 1u);
    EXPECT_EQ(used_recs(), 0u);
    EXPECT_EQ(wlan_find_peer(vdev(0), kMacA), nullptr);
    EXPECT_EQ(wlan_peer_vdev_peer_count(vdev(0)), 0u);
    EXPECT_EQ(wlan_peer_pm_hold_count(0), 0u);
    EXPECT_FALSE(wlan_peer_pending_delete_test(0, wp->sw_peer_id));
    /* A second confirmation finds nothing to answer. */
    complete_sent();
    confirm(wp);
    EXPECT_TRUE(events(0x6007).empty());
}

TEST_F(Peer, UnknownMacAnswersAtOnce)
{
    const uint32_t seq = wlan_log_mem_written();
    del(0, kMacB);
    auto ev = events(0x6007);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(payload_of(ev[0]), resp(0x1C3, 0, kMacB, 0));
    EXPECT_TRUE(logged_since(seq, kNotExist));
    uint32_t next = 0;
    const wlan_peer_hist_rec *h = wlan_peer_history_get(&next);
    ASSERT_EQ(next, 1u);
    EXPECT_EQ(h[0].event, WLAN_PEER_HIST_DELETE);
    EXPECT_EQ(h[0].peer_type, 0xFFFFu);
}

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
    bytes b = host::wmi_peer_create_tlvs(1, kMacA, 0, true, 1u << 10);
    wmi_parsed_ent t[2] = {{b.data(), 1, 0}, {b.data() + 20 + 4, 1, 0}};
    wlan_peer_wmi_dispatch(nullptr, 0x6001, t, (uint32_t)b.size());
    auto ev = events(0x601A);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(payload_of(ev[0]), resp(0x364, 1, kMacA, 0));
    EXPECT_NE(wlan_find_peer(vdev(1), kMacA), nullptr);
}

std::vector<std::pair<uint32_t, uintptr_t>> g_vdev_evts;   /* {code, peer} */
void vdev_evt_hdlr(wlan_vdev *, void *evt, void *)
{
    const wlan_vdev_event *e = static_cast<const wlan_vdev_event *>(evt);
    g_vdev_evts.push_back({e->code, e->data});
}

TEST_F(Peer, VdevHandlersHearCreateAndDeleteOfAnnouncedPeersOnly)
{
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
    wmi_parsed_ent none[2] = {};
    wlan_peer_wmi_dispatch(nullptr, 0x6001, none, 0);
    EXPECT_TRUE(g_sent.empty());
}

/* ---- history -------------------------------------------------------------------------------- */

TEST_F(Peer, HistoryRecordGoldenBytesAndWrap)
{
    create(0, kMacA, 0);
    uint32_t next = 0;
    const wlan_peer_hist_rec *h = wlan_peer_history_get(&next);
    ASSERT_EQ(next, 1u);
    uint8_t raw[40];
    memcpy(raw, &h[0], 40);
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
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(h[127].event, 3u);
    EXPECT_EQ(h[127].vdev_id, 255u);
    EXPECT_EQ(h[127].opmode, 255u);
    EXPECT_EQ(h[127].mac_tail, 0xBBCCDDEEu);
}

/* ---- the vdev manager's view ------------------------------------------------------------------ */

TEST_F(Peer, VdevDeleteWaitsForPeerConfirmation)
{
    create(0, kMacA, 0);
    create(0, kMacA, 0);
    wlan_peer *p = wlan_find_peer(vdev(0), kMacA);
    complete_sent();
    uint32_t idx = 0;
    EXPECT_EQ(wlan_vdev_peer_find(vdev(0), &idx), p);
    idx = 0;
    EXPECT_EQ(wlan_vdev_peer_find(vdev(1), &idx), nullptr);
    /* Both threads have acknowledged the delete; a peer still holds it. */
    vdev(0)->ctrl_flags |= WLAN_VDEV_CTRL_DEL_PENDING | WLAN_VDEV_CTRL_DEL_ACK_RT;
    vdev(0)->ctrl_flags2 |= WLAN_VDEV_CTRL2_DEL_ACK_SCHED;
    const uint32_t seq = wlan_log_mem_written();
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
    complete_sent();
    confirm(g_wal_freed[0]);
    auto ev = g_sent;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(id_of(ev[0]), 0x6007u);
    EXPECT_EQ(id_of(ev[1]), 0x5006u) << "the vdev delete completes after the last peer";
    EXPECT_TRUE(vdev(0)->vdev_state & WLAN_VDEV_STATE_FREE);
}

/* ---- a station's up after its BSS peer exists ------------------------------------------------- */

std::vector<uint32_t> g_up_aids;
uint32_t up_wal_up(wal_vdev *, const uint8_t *, uint32_t aid)
{
    g_up_aids.push_back(aid);
    return 0;
}
uint32_t up_wal_start(wal_vdev *) { return 0; }
const wlan_vdev_up_ops k_up_ops = {up_wal_up, up_wal_start};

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
    v->bss_info = nullptr;
}

/* ---- through the WMI dispatcher and the TLV parser -------------------------------------------------- */

std::vector<std::pair<uint32_t, hif_nbuf *>> g_returned;
void record_return(uint32_t ep, hif_nbuf *buf) { g_returned.push_back({ep, buf}); }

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

TEST_F(PeerDispatch, ParserRefusesAWrongTag)
{
    host::wmi_tlv_builder t;
    t.add_u32(0x40, {0, 0x33221102u, 0x5544u, 0});
    send(0x6001, t.bytes());
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(used_recs(), 0u);
}

}  // namespace
