/*
 * The vdev manager: the table lookups, the phy-mode table, the
 * event-handler lists (including changes during a walk), the
 * notifications to the MAC's threads, vdev create and delete with the
 * delete response, and the TSF auto report over created vdevs.
 *
 * The test plays "WLAN RT0" (thread 1).  The vdev manager's neighbour
 * table queues its thread messages instead of sending them, so that each
 * test delivers them in the order it chooses, naming the receiving thread
 * while a handler runs; the WAL vdev attach and detach are recorded over
 * zeroed WAL vdev records, and the peer walk reads the test's own peers.
 * Events are caught where they leave for HTC.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/wlan/wlan_dev_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"
#include "wlan/offldmgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

using namespace wlan_test;
using namespace wmi_capture;

/* ---- events ------------------------------------------------------------------------- */

uint32_t id_of(const sent_evt &e) { return e.id(); }
bytes payload_of(const sent_evt &e) { return e.payload(); }

/* ---- logs and error traces ------------------------------------------------------- */

struct log_rec {
    std::string fmt;
    std::vector<uint32_t> args;
};

std::vector<log_rec> logs_since(uint32_t seq, const std::string &prefix)
{
    std::vector<log_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt.compare(0, prefix.size(), prefix) == 0)
            out.push_back({fmt, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

uint32_t trace_idx() { return (uint32_t)cmnos_error_trace_get()->index; }
uint32_t traces_since(uint32_t idx) { return (trace_idx() + CMNOS_ERROR_TRACE_ENTRIES - idx) % CMNOS_ERROR_TRACE_ENTRIES; }

/* ---- the vdev manager's neighbours -------------------------------------------------- */

struct queued_msg {
    uint32_t thread_id;
    uint32_t msg_id;
    uint32_t word;
};
std::vector<queued_msg> g_msgs;

uint32_t fake_msg_send(uint32_t thread_id, uint32_t msg_id, uint32_t word)
{
    g_msgs.push_back({thread_id, msg_id, word});
    return 1;
}

struct attach_call {
    uint32_t type, vdev_id, subtype, flag;
    uint8_t mac[6];
};
std::vector<attach_call> g_attach;
std::vector<wal_vdev *> g_detach;
wal_vdev g_wal_vdevs[WLAN_VDEV_TBL_SLOTS];
uint32_t g_attach_status;

uint32_t fake_wal_attach(wal_pdev *, wal_vdev **out, const uint8_t *mac, uint32_t type, uint32_t vdev_id,
                         uint32_t subtype, uint32_t flag)
{
    attach_call c{type, vdev_id, subtype, flag, {}};
    memcpy(c.mac, mac, 6);
    g_attach.push_back(c);
    *out = g_attach_status == 0 ? &g_wal_vdevs[vdev_id % WLAN_VDEV_TBL_SLOTS] : nullptr;
    return g_attach_status;
}
/* Run inside the WAL detach, once: another thread's completion arriving
 * while the first one detaches. */
std::function<void()> g_during_detach;
uint32_t fake_wal_detach(wal_vdev *v)
{
    g_detach.push_back(v);
    if (std::function<void()> f = std::exchange(g_during_detach, nullptr))
        f();
    return 0;
}

std::vector<wlan_peer *> g_peers;  /* the device's peer table, by index */
wlan_peer *fake_peer_find(const wlan_vdev *vdev, uint32_t *idx)
{
    for (uint32_t i = *idx; i < g_peers.size(); i++)
        if (g_peers[i] != nullptr && g_peers[i]->vdev == vdev) {
            *idx = i;
            return g_peers[i];
        }
    return nullptr;
}
const wlan_vdev_ops k_vdev_ops = {fake_msg_send, fake_wal_attach, fake_wal_detach, fake_peer_find};

/* ---- the host's commands ------------------------------------------------------------ */

struct create_args {
    uint32_t vdev_id = 0;
    uint32_t type = 2;
    uint32_t subtype = 0;
    uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    uint32_t flags = 0;
    uint32_t trans = 0;
    uint32_t last = 0;
};

/* The create fixed part (tag 0x35) with `words` words after its header. */
bytes create_fixed(const create_args &a, uint32_t words = 11)
{
    const uint32_t mac_lo = a.mac[0] | a.mac[1] << 8 | a.mac[2] << 16 | (uint32_t)a.mac[3] << 24;
    const uint32_t mac_hi = a.mac[4] | a.mac[5] << 8;
    const uint32_t all[11] = {a.vdev_id, a.type, a.subtype, mac_lo, mac_hi, 0, 7, a.flags, a.trans, 0, a.last};
    bytes b = le_words({0x35u << 16 | 4 * words});
    for (uint32_t i = 0; i < words; i++) {
        bytes w = le_words({all[i]});
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

class VdevMgr : public WlanDevTest<8> {
protected:
    wal_pdev wal_{};

    void prepare() override
    {
        wlan_vdev_ops_set(&k_vdev_ops);
        g_msgs.clear();
        g_attach.clear();
        g_detach.clear();
        g_during_detach = nullptr;
        g_peers.clear();
        g_attach_status = 0;
        memset(g_wal_vdevs, 0, sizeof(g_wal_vdevs));
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        pdev_->wal_dev = &wal_;
        /* A vdev create gives the vdev its rate-control record. */
        rate_control_attach();
    }
    void restore() override { wlan_vdev_ops_set(nullptr); }
    static void as_thread(uint32_t id) { cmnos_thread_register_foreign(id, id == 8 ? "WLAN_SCHED0" : "WLAN RT0"); }
    /* Delivers queued message i on its thread, then plays "WLAN RT0" again. */
    static void deliver(size_t i)
    {
        queued_msg m = g_msgs[i];
        g_msgs.erase(g_msgs.begin() + (long)i);
        as_thread(m.thread_id);
        if (m.msg_id == WLAN_VDEV_MSG_RT)
            wlan_vdev_rt_msg_hdlr(nullptr, m.word, 0, 0);
        else if (m.msg_id == WLAN_VDEV_MSG_RT_DONE)
            wlan_vdev_rt_done_msg_hdlr(nullptr, m.word, 0, 0);
        as_thread(1);
    }
    static void drain()
    {
        while (!g_msgs.empty())
            deliver(0);
    }
    static void create(const create_args &a, uint32_t words = 11)
    {
        bytes b = create_fixed(a, words);
        wmi_parsed_ent tlvs[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
        wlan_vdev_create(tlvs, (uint32_t)b.size());
    }
    static void del_cmd(uint32_t vdev_id)
    {
        bytes b = le_words({0x3Eu << 16 | 4, vdev_id});
        wmi_parsed_ent tlvs[1] = {{b.data(), 1, 0}};
        wlan_vdev_delete_cmd_hdlr(tlvs, (uint32_t)b.size());
    }
    /* A created station vdev with its create messages handled. */
    wlan_vdev *created(uint32_t id, uint32_t type = 2)
    {
        create_args a;
        a.vdev_id = id;
        a.type = type;
        create(a);
        drain();
        return vdev(id);
    }
};

/* ---- lookups ------------------------------------------------------------------------ */

TEST_F(VdevMgr, FindVdevBoundsByTableAndConfiguredCount)
{
    const struct {
        uint32_t max_vdevs, id;
        bool found;
    } cases[] = {
        {40, 31, false},  /* slots 8 and up hold no record in this table */
        {40, 32, false},  /* the table has 32 slots, whatever the host configured */
        {40, 1000, false},
        {40, 0xFFFFFFFFu, false},
        {4, 5, false},
        {4, 4, false},
        {4, 3, true},
        {8, 7, true},
        {8, 0, true},
    };
    for (const auto &c : cases) {
        dev_->res_cfg.num_vdevs = c.max_vdevs;
        SCOPED_TRACE(std::to_string(c.max_vdevs) + "/" + std::to_string(c.id));
        wlan_vdev *v = wlan_vdev_find_vdev(dev_, c.id);
        EXPECT_EQ(v != nullptr, c.found);
        if (v != nullptr) {
            EXPECT_EQ(v->vdev_id, c.id);
        }
        EXPECT_EQ(wlan_vdev_get(c.id), v);
    }
    /* Slot 31 of a table that holds a record there is found when the
     * configured count allows it, never slot 32. */
    wlan_vdev extra{};
    dev_->vdev_tbl[31] = &extra;
    dev_->res_cfg.num_vdevs = 40;
    EXPECT_EQ(wlan_vdev_find_vdev(dev_, 31), &extra);
    dev_->vdev_tbl[31] = nullptr;
    EXPECT_EQ(wlan_vdev_find_vdev(nullptr, 0), nullptr);
}

TEST_F(VdevMgr, WalVdevToVdevScansConfiguredSlotsInOrder)
{
    wal_vdev a{}, b{};
    vdev(2)->wal_vdev_ptr = &a;
    vdev(5)->wal_vdev_ptr = &a;
    vdev(6)->wal_vdev_ptr = &b;
    EXPECT_EQ(wlan_vdev_wal_vdev_to_vdev(&a), vdev(2));
    EXPECT_EQ(wlan_vdev_wal_vdev_to_vdev(&b), vdev(6));
    dev_->res_cfg.num_vdevs = 6;
    EXPECT_EQ(wlan_vdev_wal_vdev_to_vdev(&b), nullptr);
    EXPECT_EQ(wlan_vdev_wal_vdev_to_vdev(nullptr), nullptr);
}

TEST(VdevPhymode, TableLookupRefusesModesOutsideEitherTable)
{
    const struct {
        uint32_t mode, band, want;
    } cases[] = {
        /* 2.4 GHz: modes 2 to 5, 8 outside (0 and 1 below the table). */
        {0, 1, 8}, {1, 1, 8}, {2, 1, 0}, {5, 1, 1}, {6, 1, 8}, {0xFFFFFFFFu, 1, 8},
        /* Other bands: modes 6 to 32, 0 outside (0-5 below the table). */
        {0, 0, 0}, {5, 2, 0}, {6, 0, 0}, {7, 0, 1}, {15, 0, 3}, {20, 2, 3}, {30, 2, 4}, {32, 0, 1},
        {33, 0, 0}, {0x80000000u, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlan_phymode_table_lookup(c.mode, c.band), c.want) << c.mode << " band " << c.band;
}

/* ---- event handlers ----------------------------------------------------------------- */

std::vector<std::string> g_calls;
struct unreg_plan {
    std::string name;
    wlan_vdev_evt_handler_t fn = nullptr;  /* entry this handler unregisters */
    void *arg = nullptr;
};

void h_record(wlan_vdev *, void *, void *arg)
{
    g_calls.push_back(static_cast<unreg_plan *>(arg)->name);
}
void h_unreg(wlan_vdev *v, void *, void *arg)
{
    auto *p = static_cast<unreg_plan *>(arg);
    g_calls.push_back(p->name);
    if (p->fn != nullptr) {
        EXPECT_EQ(wlan_vdev_event_handler_unregister(v, p->fn, p->arg), WLAN_VDEV_OK);
    }
}

uint32_t pool_free(pool_mgr_pool *p) { return p->free_count; }

TEST_F(VdevMgr, HandlerListResults)
{
    wlan_vdev *v = vdev(1);
    unreg_plan a{"a"}, b{"b"};
    EXPECT_EQ(wlan_vdev_event_handler_register(v, h_record, &a), WLAN_VDEV_OK);
    EXPECT_EQ(wlan_vdev_event_handler_register(v, h_record, &a), WLAN_VDEV_ALREADY);
    EXPECT_EQ(wlan_vdev_event_handler_register(v, h_record, &b), WLAN_VDEV_OK);  /* same handler, other arg */
    EXPECT_EQ(wlan_vdev_event_handler_unregister(v, h_unreg, &a), WLAN_VDEV_NOT_FOUND);
    EXPECT_EQ(wlan_vdev_event_handler_unregister(v, h_record, nullptr), WLAN_VDEV_NOT_FOUND);
    auto *head = static_cast<wlan_vdev_evt_entry *>(v->evt_head);
    EXPECT_EQ(wlan_vdev_evt_handler_find(head, h_record, &b), head->next);
    EXPECT_EQ(wlan_vdev_evt_handler_find(head, h_unreg, &b), nullptr);

    /* Removing the last entry keeps the tail right: the next register
     * appends after the first. */
    EXPECT_EQ(wlan_vdev_event_handler_unregister(v, h_record, &b), WLAN_VDEV_OK);
    unreg_plan c{"c"};
    EXPECT_EQ(wlan_vdev_event_handler_register(v, h_record, &c), WLAN_VDEV_OK);
    g_calls.clear();
    wlan_vdev_event t{};
    wlan_vdev_event_notify(v, &t);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "c"}));
    /* Removing all of them leaves an empty list whose tail is the head. */
    EXPECT_EQ(wlan_vdev_event_handler_unregister(v, h_record, &a), WLAN_VDEV_OK);
    EXPECT_EQ(wlan_vdev_event_handler_unregister(v, h_record, &c), WLAN_VDEV_OK);
    EXPECT_EQ(v->evt_head, nullptr);
    EXPECT_EQ(v->evt_tail, &v->evt_head);
    EXPECT_EQ(wlan_vdev_event_handler_register(v, h_record, &b), WLAN_VDEV_OK);
    EXPECT_EQ(v->evt_head, (void *)wlan_vdev_evt_handler_find(static_cast<wlan_vdev_evt_entry *>(v->evt_head),
                                                               h_record, &b));

    /* An empty pool: 2 and an error trace, nothing linked. */
    std::vector<unreg_plan> many(pool_free(wlan_vdev_evt_pool()));
    for (auto &p : many)
        ASSERT_EQ(wlan_vdev_event_handler_register(vdev(2), h_record, &p), WLAN_VDEV_OK);
    uint32_t t0 = trace_idx();
    unreg_plan last{"last"};
    EXPECT_EQ(wlan_vdev_event_handler_register(vdev(3), h_record, &last), WLAN_VDEV_NO_MEM);
    EXPECT_EQ(traces_since(t0), 1u);
    EXPECT_EQ(vdev(3)->evt_head, nullptr);
}

TEST_F(VdevMgr, HandlersMayUnregisterEntriesDuringTheWalk)
{
    const uint32_t free0 = pool_free(wlan_vdev_evt_pool());
    const struct {
        const char *what;
        int unreg_by_first;  /* which entry the first handler removes: 0 itself, 1 the next, 2 the last */
        std::vector<std::string> calls;
    } cases[] = {
        {"itself", 0, {"a", "b", "c"}},
        {"the next entry", 1, {"a", "c"}},
        {"the last entry", 2, {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wlan_vdev *v = vdev(4);
        unreg_plan pa{"a"}, pb{"b"}, pc{"c"};
        ASSERT_EQ(wlan_vdev_event_handler_register(v, h_unreg, &pa), WLAN_VDEV_OK);
        ASSERT_EQ(wlan_vdev_event_handler_register(v, h_record, &pb), WLAN_VDEV_OK);
        ASSERT_EQ(wlan_vdev_event_handler_register(v, h_record, &pc), WLAN_VDEV_OK);
        pa.fn = c.unreg_by_first == 0 ? h_unreg : h_record;
        pa.arg = c.unreg_by_first == 0 ? (void *)&pa : c.unreg_by_first == 1 ? (void *)&pb : (void *)&pc;
        /* The removed entry is given back only after the walk, so the walk
         * never follows a pool entry that another user may take. */
        g_calls.clear();
        wlan_vdev_event t{};
        wlan_vdev_event_notify(v, &t);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(pool_free(wlan_vdev_evt_pool()), free0 - 2);
        EXPECT_EQ(v->evt_walk_depth, 0);
        /* The list is whole: registering again appends at the tail and the
         * removed pair is gone. */
        EXPECT_EQ(wlan_vdev_evt_handler_find(static_cast<wlan_vdev_evt_entry *>(v->evt_head), pa.fn, pa.arg), nullptr);
        unreg_plan pd{"d"};
        ASSERT_EQ(wlan_vdev_event_handler_register(v, h_record, &pd), WLAN_VDEV_OK);
        pa.fn = nullptr;
        g_calls.clear();
        wlan_vdev_event_notify(v, &t);
        EXPECT_EQ(g_calls.back(), "d");
        EXPECT_EQ(g_calls.size(), 3u);
        wlan_vdev_evt_handlers_free(v);
        EXPECT_EQ(pool_free(wlan_vdev_evt_pool()), free0);
        EXPECT_EQ(v->evt_tail, &v->evt_head);
    }
}

/* ---- create ------------------------------------------------------------------------ */

TEST_F(VdevMgr, CreateByTypeSendsNothingAndNotifiesTheMacThreads)
{
    const struct {
        uint32_t type;
        uint8_t opmode, wal_type, flag;
        uint32_t traces;
    } cases[] = {
        {1, WLAN_IC_OPMODE_AP, 0, 1, 0},
        {2, WLAN_IC_OPMODE_STA, 1, 1, 0},
        {3, WLAN_IC_OPMODE_IBSS, 2, 1, 0},
        {4, WLAN_IC_OPMODE_MONITOR, 3, 0, 0},
        {5, WLAN_IC_OPMODE_STA, 1, 1, 1}, /* unknown type: a station */
    };
    uint32_t id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        create_args a;
        a.vdev_id = id;
        a.type = c.type;
        a.subtype = 3;
        a.flags = 0x6;
        a.trans = 2;
        a.last = 0x1A5;
        g_attach.clear();
        wal_vdev_param_calls_clear();
        uint32_t mark = wlan_log_mem_written();
        uint32_t t0 = trace_idx();
        create(a);
        wlan_vdev *v = vdev(id);
        EXPECT_FALSE(v->vdev_state & WLAN_VDEV_STATE_FREE);
        EXPECT_EQ(v->ic_opmode, c.opmode);
        EXPECT_EQ(v->sub_opmode, 3);
        EXPECT_EQ(v->cmd_last_byte, 0xA5);
        EXPECT_EQ(v->vdev_flags, 0x6u);
        EXPECT_EQ(bytes(v->mac_addr, v->mac_addr + 6), bytes(a.mac, a.mac + 6));
        EXPECT_EQ(bytes(v->mac_addr2, v->mac_addr2 + 6), bytes(a.mac, a.mac + 6));
        EXPECT_EQ(v->max_pause_delay_us, 0xFFFFFFFFu);
        EXPECT_EQ(v->thresholds[0], -50);
        EXPECT_EQ(v->thresholds[1], -70);
        EXPECT_EQ(v->min_idle_inactive_time_secs, 100);
        EXPECT_EQ(v->max_idle_inactive_time_secs, 400);
        EXPECT_EQ(v->max_unresponsive_time_secs, 405);
        EXPECT_EQ(traces_since(t0), c.traces);
        ASSERT_EQ(g_attach.size(), 1u);
        EXPECT_EQ(g_attach[0].type, c.wal_type);
        EXPECT_EQ(g_attach[0].flag, c.flag);
        EXPECT_EQ(g_attach[0].vdev_id, id);
        EXPECT_EQ(g_attach[0].subtype, 3u);
        EXPECT_EQ(v->wal_vdev_ptr, &g_wal_vdevs[id]);
        const bool mon = c.opmode == WLAN_IC_OPMODE_MONITOR;
        EXPECT_EQ((v->offload_flags & WLAN_VDEV_OFFLD_MONITOR) != 0, mon);
        wal_vdev_param_call calls[4];
        uint32_t n = wal_vdev_param_calls(calls, 4);
        EXPECT_EQ(n, mon ? 1u : 0u);
        if (n == 1) {
            EXPECT_EQ(calls[0].param_id, 0x3Du);
            EXPECT_EQ(calls[0].value, 3u);
        }
        EXPECT_EQ((v->ctrl_flags2 & WLAN_VDEV_CTRL2_STA_BIT9) != 0, c.opmode == WLAN_IC_OPMODE_STA);
        /* The log line, pdev id always 0. */
        auto logs = logs_since(mark, "VDEV_SEQ_DBG VDEV_CREATE_CMD");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].fmt, "VDEV_SEQ_DBG VDEV_CREATE_CMD vdev_id %d pdev_id %d opmode 0x%x sub_opmode 0x%x "
                               "vdevid_trans %d flag 0x%x");
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{id, 0, c.opmode, 3, 2, 6}));
        /* Notification 3: sent in place (bit 11), handled by message 35 on
         * "WLAN RT0" (bit 12); no message to the scheduler thread. */
        EXPECT_EQ(v->rt_evt_bitmap, 1u << 11);
        ASSERT_EQ(g_msgs.size(), 1u);
        EXPECT_EQ(g_msgs[0].msg_id, WLAN_VDEV_MSG_RT_DONE);
        EXPECT_EQ(g_msgs[0].thread_id, 1u);
        EXPECT_EQ(g_msgs[0].word, id << 16 | WLAN_VDEV_RT_CREATE);
        drain();
        EXPECT_EQ(v->rt_evt_bitmap, 1u << 11 | 1u << 12);
        EXPECT_TRUE(g_sent.empty());
        id++;
    }
}

TEST_F(VdevMgr, CreateRefusesBadIdsAndSlotsInUse)
{
    created(2);
    const wlan_vdev before = *vdev(2);
    const struct {
        const char *what;
        uint32_t id;
    } cases[] = {{"in use", 2}, {"beyond max_vdevs", kVdevs}, {"beyond the table", 32}, {"far beyond", 1000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        create_args a;
        a.vdev_id = c.id;
        a.type = 1;
        a.mac[0] = 0x06;
        g_attach.clear();
        uint32_t t0 = trace_idx();
        create(a);
        EXPECT_EQ(traces_since(t0), 1u);
        EXPECT_TRUE(g_attach.empty());
        EXPECT_TRUE(g_msgs.empty());
    }
    EXPECT_EQ(memcmp(&before, vdev(2), sizeof(wlan_vdev)), 0);
    /* No fixed part at all. */
    uint32_t t0 = trace_idx();
    wlan_vdev_create(nullptr, 0);
    wmi_parsed_ent none[2] = {};
    wlan_vdev_create(none, 0);
    EXPECT_EQ(traces_since(t0), 2u);
}

TEST_F(VdevMgr, CreateReadsAShortFixedPartAsZerosPastItsEnd)
{
    create_args a;
    a.vdev_id = 3;
    a.type = 1;
    a.flags = 0xFFFF;
    a.last = 0x77;
    /* Four words: id, type, sub-type and the address's first word.  The
     * buffer goes on with bytes the command does not own. */
    bytes b = create_fixed(a, 4);
    for (int i = 0; i < 40; i++)
        b.push_back(0xEE);
    wmi_parsed_ent tlvs[2] = {{b.data(), 1, 0}, {nullptr, 0, 0}};
    wlan_vdev_create(tlvs, 20);
    wlan_vdev *v = vdev(3);
    EXPECT_EQ(v->ic_opmode, WLAN_IC_OPMODE_AP);
    EXPECT_EQ(bytes(v->mac_addr, v->mac_addr + 6), (bytes{0x02, 0x11, 0x22, 0x33, 0, 0}));
    EXPECT_EQ(v->vdev_flags, 0u);
    EXPECT_EQ(v->cmd_last_byte, 0u);
}

TEST_F(VdevMgr, CreateTakesTheMldAddressFromTheMultiLinkRecord)
{
    create_args a;
    a.vdev_id = 1;
    bytes b = create_fixed(a);
    bytes ml = le_words({0x0BADu << 16 | 12, 0x33221100u, 0x5544u, 0});
    wmi_parsed_ent tlvs[2] = {{b.data(), 1, 0}, {ml.data(), 1, 0}};
    uint32_t t0 = trace_idx();
    wlan_vdev_create(tlvs, (uint32_t)b.size());
    EXPECT_EQ(bytes(vdev(1)->mld_addr, vdev(1)->mld_addr + 6), (bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    /* The MLO manager's vdev MLO record is the context, with the address. */
    EXPECT_EQ(traces_since(t0), 0u);
    const auto *info = static_cast<const mlomgr_vdev_mlo_info *>(vdev(1)->mlo_ctx);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(bytes(info->mld_addr, info->mld_addr + 6), (bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    /* An all-zero MLD address is no multi-link vdev. */
    a.vdev_id = 2;
    b = create_fixed(a);
    ml = le_words({0x0BADu << 16 | 12, 0, 0, 0});
    wmi_parsed_ent tlvs2[2] = {{b.data(), 1, 0}, {ml.data(), 1, 0}};
    t0 = trace_idx();
    wlan_vdev_create(tlvs2, (uint32_t)b.size());
    EXPECT_EQ(traces_since(t0), 0u);
    EXPECT_EQ(vdev(2)->mlo_ctx, nullptr);
}

TEST_F(VdevMgr, CreateWithoutWalVdevRecordsAnErrorTrace)
{
    g_attach_status = 2;
    uint32_t t0 = trace_idx();
    wlan_vdev *v = created(4);
    EXPECT_EQ(traces_since(t0), 1u);
    EXPECT_EQ(v->wal_vdev_ptr, nullptr);
    EXPECT_FALSE(v->vdev_state & WLAN_VDEV_STATE_FREE);
}

TEST_F(VdevMgr, NotificationWithoutWalPdevIsDropped)
{
    wlan_vdev *v = created(1);
    pdev_->wal_dev = nullptr;
    v->rt_evt_bitmap = 0;
    wlan_vdev_rt_notify(WLAN_VDEV_RT_UP, 1);
    wlan_vdev_rt_notify(WLAN_VDEV_RT_DELETE, kVdevs);
    EXPECT_EQ(v->rt_evt_bitmap, 0u);
    EXPECT_TRUE(g_msgs.empty());
    /* RT notification 3 clears a station's counter in place. */
    pdev_->wal_dev = &wal_;
    v->sta_cnt = 9;
    wlan_vdev_rt_notify(WLAN_VDEV_RT_CREATE, 1);
    EXPECT_EQ(v->sta_cnt, 0);
}

std::vector<std::pair<uint32_t, uint32_t>> g_ofld_states;  /* state, vdev id */
void ofld_state_hook(uint32_t state, wlan_vdev *v) { g_ofld_states.push_back({state, v->vdev_id}); }

TEST_F(VdevMgr, DownAndUpReachTheOffloadManagerInPlace)
{
    created(2);
    ASSERT_EQ(offldmgr_vdev_evt_hook_set(OFLDMGR_VDEV_EVT_HOOKS - 1, ofld_state_hook), 0);
    g_ofld_states.clear();
    for (uint32_t code : {WLAN_VDEV_RT_STOP, WLAN_VDEV_RT_DOWN, WLAN_VDEV_RT_CREATE, WLAN_VDEV_RT_UP,
                          WLAN_VDEV_RT_HP_START})
        wlan_vdev_rt_notify(code, 2);
    offldmgr_vdev_evt_hook_set(OFLDMGR_VDEV_EVT_HOOKS - 1, nullptr);
    EXPECT_EQ(g_ofld_states, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 2}, {3, 2}}));
    /* Each code's "sent" bit, and only delete messages the scheduler thread. */
    EXPECT_EQ(vdev(2)->rt_evt_bitmap & 0x3F00u, 0x3F00u & ~(1u << 10));
    for (const auto &m : g_msgs)
        EXPECT_EQ(m.msg_id, WLAN_VDEV_MSG_RT_DONE);
    drain();
}

/* ---- delete ------------------------------------------------------------------------ */

/* Runs create + delete of vdev 5, delivering the delete's messages in the
 * order `choices` gives (index into the pending messages at each step, 0
 * past its end); returns how many messages were pending at each step. */
struct schedule_result {
    std::vector<size_t> branching;
    std::vector<size_t> taken;
};

TEST_F(VdevMgr, DeleteCompletesOnlyWhenBothThreadsAcknowledgedWhateverTheOrder)
{
    auto run = [&](const std::vector<size_t> &choices) -> schedule_result {
        schedule_result r;
        wlan_vdev *v = created(5);
        EXPECT_TRUE(g_msgs.empty());
        complete_all();
        uint32_t mark = wlan_log_mem_written();
        del_cmd(5);
        EXPECT_TRUE(v->ctrl_flags & WLAN_VDEV_CTRL_DEL_PENDING);
        for (size_t step = 0; !g_msgs.empty(); step++) {
            size_t pick = step < choices.size() ? choices[step] : 0;
            r.branching.push_back(g_msgs.size());
            r.taken.push_back(pick);
            const bool both = (v->ctrl_flags & WLAN_VDEV_CTRL_DEL_ACK_RT) &&
                              (v->ctrl_flags2 & WLAN_VDEV_CTRL2_DEL_ACK_SCHED);
            const size_t sent_before = g_sent.size();
            deliver(pick);
            /* The response goes out only from a message handled after both
             * acknowledgements were in. */
            if (g_sent.size() != sent_before) {
                EXPECT_TRUE(both);
            }
        }
        /* Exactly one response, with the vdev id; the slot is free again. */
        EXPECT_EQ(g_sent.size(), 1u);
        if (g_sent.size() != 1)
            return r;
        EXPECT_EQ(id_of(g_sent[0]), WLAN_VDEV_DELETE_RESP_EVENTID);
        EXPECT_EQ(payload_of(g_sent[0]), (bytes{0x04, 0x00, 0xC2, 0x01, 0x05, 0x00, 0x00, 0x00}));
        EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_FREE);
        EXPECT_EQ(v->ctrl_flags & (WLAN_VDEV_CTRL_DEL_PENDING | WLAN_VDEV_CTRL_DEL_ACK_RT | WLAN_VDEV_CTRL_BIT13), 0u);
        EXPECT_EQ(v->ctrl_flags2 & WLAN_VDEV_CTRL2_DEL_ACK_SCHED, 0u);
        EXPECT_EQ(v->wal_vdev_ptr, nullptr);
        EXPECT_EQ(v->evt_head, nullptr);
        EXPECT_EQ(v->evt_tail, &v->evt_head);
        EXPECT_EQ(g_detach, (std::vector<wal_vdev *>{&g_wal_vdevs[5]}));
        /* Notification 2 was sent (bit 10) and handled (bit 11). */
        EXPECT_TRUE(v->rt_evt_bitmap & (1u << 10));
        EXPECT_TRUE(v->rt_evt_bitmap & (1u << 11));
        EXPECT_EQ(logs_since(mark, "VDEV_SEQ_DBG VDEV_DELETE_CMD").size(), 1u);
        EXPECT_EQ(logs_since(mark, "VDEV_SEQ_DBG WMI_VDEV_DELETE_RESP_EVENTID").size(), 1u);
        g_detach.clear();
        complete_all();
        return r;
    };
    /* Every interleaving of the pending messages, explored depth first. */
    std::vector<std::vector<size_t>> todo{{}};
    size_t schedules = 0;
    while (!todo.empty()) {
        std::vector<size_t> prefix = todo.back();
        todo.pop_back();
        SCOPED_TRACE("schedule " + std::to_string(schedules));
        schedule_result r = run(prefix);
        schedules++;
        for (size_t k = prefix.size(); k < r.branching.size(); k++)
            for (size_t c = 1; c < r.branching[k]; c++) {
                std::vector<size_t> p(r.taken.begin(), r.taken.begin() + (long)k);
                p.push_back(c);
                todo.push_back(p);
            }
    }
    /* 35 (in place) and 8 pending, then 8 queues a second 35. */
    EXPECT_EQ(schedules, 3u);
}

TEST_F(VdevMgr, CompletionFromThePeerPathWaitsForTheSchedulerThread)
{
    wlan_vdev *v = created(1);
    del_cmd(1);
    deliver(0);  /* the RT thread's own 35 */
    ASSERT_TRUE(v->ctrl_flags & WLAN_VDEV_CTRL_DEL_ACK_RT);
    /* The peer-free path calls in before message 8 reached the scheduler. */
    wlan_vdev_delete_complete(v);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_FALSE(v->vdev_state & WLAN_VDEV_STATE_FREE);
    drain();
    EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(VdevMgr, CompletionsArrivingWhileTheDeleteDetachesDetachAndAnswerOnce)
{
    /* An access point's delete waits for its beacon context; the beacon
     * and probe-response completions, the peer path and the RT thread's
     * message may all call in at once once it is free. */
    wlan_vdev *v = created(4, 1);
    int bcn = 0;
    v->bcn_ctxt = &bcn;
    del_cmd(4);
    drain();
    ASSERT_EQ(v->del_resp_pending, 1u);
    ASSERT_TRUE(g_sent.empty());
    v->bcn_ctxt = nullptr;
    /* While the beacon completion detaches, the probe-response completion
     * and the peer path call in on their own threads. */
    g_during_detach = [v] {
        std::thread prb([v] { wlan_vdev_delete_complete(v); });
        prb.join();
        std::thread peer([v] { wlan_vdev_delete_complete(v); });
        peer.join();
    };
    wlan_vdev_delete_complete(v);
    EXPECT_EQ(g_detach, (std::vector<wal_vdev *>{&g_wal_vdevs[4]}));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(id_of(g_sent[0]), WLAN_VDEV_DELETE_RESP_EVENTID);
    EXPECT_TRUE(v->vdev_state & WLAN_VDEV_STATE_FREE);
    EXPECT_EQ(v->wal_vdev_ptr, nullptr);
    /* A late call after the delete finished does nothing either. */
    wlan_vdev_delete_complete(v);
    EXPECT_EQ(g_detach.size(), 1u);
    EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(VdevMgr, SecondDeleteOnlyCounts)
{
    wlan_vdev *v = created(3);
    del_cmd(3);
    const size_t msgs = g_msgs.size();
    const uint32_t bitmap = v->rt_evt_bitmap;
    uint32_t mark = wlan_log_mem_written();
    del_cmd(3);
    EXPECT_EQ(v->vdev_del_cnt, 2);
    EXPECT_EQ(g_msgs.size(), msgs);
    EXPECT_EQ(v->rt_evt_bitmap, bitmap);
    EXPECT_TRUE(logs_since(mark, "VDEV_SEQ_DBG").empty());
    drain();
    EXPECT_EQ(g_sent.size(), 1u);
    /* A delete of the now free slot counts too, and sends nothing. */
    complete_all();
    del_cmd(3);
    EXPECT_EQ(v->vdev_del_cnt, 3);
    EXPECT_TRUE(g_msgs.empty());
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(VdevMgr, DeleteCommandRefusesBadIds)
{
    for (uint32_t id : {kVdevs, 32u, 1000u, 0xFFFFFFFFu}) {
        uint32_t t0 = trace_idx();
        del_cmd(id);
        EXPECT_EQ(traces_since(t0), 1u) << id;
    }
    uint32_t t0 = trace_idx();
    wlan_vdev_delete_cmd_hdlr(nullptr, 0);
    bytes empty = le_words({0x3Eu << 16 | 0});
    wmi_parsed_ent tlvs[1] = {{empty.data(), 1, 0}};
    wlan_vdev_delete_cmd_hdlr(tlvs, 4);
    EXPECT_EQ(traces_since(t0), 2u);
    EXPECT_TRUE(g_msgs.empty());
}

TEST_F(VdevMgr, DeleteWaitsForTheLastPeerOfTheVdev)
{
    wlan_vdev *v = created(2);
    wlan_vdev *other = created(3);
    wlan_peer other_peer{};
    other_peer.vdev = other;
    wlan_peer p{};
    p.vdev = v;
    const uint8_t mac[6] = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
    memcpy(p.mac, mac, 6);
    g_peers = {&other_peer, nullptr, &p};
    uint32_t mark = wlan_log_mem_written();
    uint32_t t0 = trace_idx();
    del_cmd(2);
    EXPECT_EQ(traces_since(t0), 1u);  /* the free check */
    auto free_err = logs_since(mark, "VDEV free error");
    ASSERT_EQ(free_err.size(), 1u);
    EXPECT_EQ(free_err[0].args[1], 0x0C0B0A00u);
    EXPECT_EQ(free_err[0].args[2], 0x0E0Du);
    drain();
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(v->del_peer_wait, (uintptr_t)&p | 1u);
    auto wait = logs_since(mark, "VDEV EVT peer not cleared");
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_EQ(wait[0].fmt, "VDEV EVT peer not cleared idx=%d vdev_id = %d mac_addr31to0 = 0x%x mac_addr47to32 = "
                           "0x%x usage_count = %d");
    EXPECT_EQ(wait[0].args, (std::vector<uint32_t>{2, 2, 0x0C0B0A00u, 0x0E0Du, 0}));
    /* The peer goes; the peer-free path completes the delete. */
    g_peers[2] = nullptr;
    wlan_vdev_delete_complete(v);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(payload_of(g_sent[0]), le_words({0x01C20004u, 2}));
    EXPECT_EQ(v->del_peer_wait, 0u);
    wlan_vdev_delete_complete(v);  /* a further call is harmless */
    EXPECT_EQ(g_sent.size(), 1u);
}

TEST_F(VdevMgr, ApDeleteWaitsForTheBeaconContext)
{
    wlan_vdev *v = created(1, 1);
    int bcn = 0;
    v->bcn_ctxt = &bcn;
    del_cmd(1);
    drain();
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(v->del_resp_pending, 1u);
    v->bcn_ctxt = nullptr;
    wlan_vdev_delete_complete(v);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(v->del_resp_pending, 0u);
}

TEST_F(VdevMgr, DeleteOfAStartedVdevRecordsAnErrorTraceAndGoesOn)
{
    wlan_vdev *v = created(6);
    v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
    uint32_t t0 = trace_idx();
    del_cmd(6);
    EXPECT_EQ(traces_since(t0), 1u);
    drain();
    EXPECT_EQ(g_sent.size(), 1u);
    /* A slot freed by delete is created again from scratch. */
    complete_all();
    create_args a;
    a.vdev_id = 6;
    a.type = 1;
    create(a);
    EXPECT_EQ(v->ic_opmode, WLAN_IC_OPMODE_AP);
    EXPECT_EQ(v->vdev_state & (WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_FREE), 0);
}

/* ---- TSF auto report over created vdevs --------------------------------------------- */

TEST_F(VdevMgr, TsfAutoReportSendsOneEventPerReportingCreatedVdev)
{
    for (uint32_t id : {0u, 1u, 2u, 4u})
        created(id);
    vdev(0)->tsf_report_en = 1;
    vdev(2)->tsf_report_en = 1;
    vdev(4)->tsf_report_en = 1;
    /* Vdev 4 is deleted: its slot is free again and reports nothing. */
    del_cmd(4);
    drain();
    complete_all();
    vdev(4)->tsf_report_en = 1;   /* whatever the freed record still says */
    hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_LO_OFS(0), 0x11223344u);
    hw_model::poke(WHAL_PMAC0_REGS + WHAL_TSF_HI_OFS(0), 0);
    hw_model::poke(WHAL_ZTIMER_LO_ADDR, 0x1000u);
    pdev_->tsf_report_en = 1;
    EXPECT_EQ(wlan_pdev_tsf_auto_report(pdev_, 1), 2u);
    ASSERT_EQ(g_sent.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(id_of(g_sent[i]), WLAN_TSF_REPORT_EVENTID);
        EXPECT_EQ(payload_of(g_sent[i]), le_words({0x018B0038u, i == 0 ? 0u : 2u, 0x11223344u, 0, 0x1000u, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 1}));
    }
    /* A vdev created again starts without the report. */
    complete_all();
    created(4);
    EXPECT_EQ(vdev(4)->tsf_report_en, 0);
    EXPECT_EQ(wlan_pdev_tsf_auto_report(pdev_, 1), 2u);
}

}  // namespace
