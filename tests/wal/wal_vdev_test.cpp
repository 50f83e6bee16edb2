/*
 * Vdevs and vdev events: attach refuses bad host fields with a status and
 * leaves what exists intact, an empty pool gives everything back, station
 * ids by vdev type, detach empties both tables and the handler pool, and
 * event delivery as message 15: payload forms, routing to "WLAN BE" and to
 * one target thread, unregistering during a delivery, the peer-forwarding
 * subscription and the remote-peer count.
 *
 * The receiving threads are stand-in thread blocks with a message FIFO that
 * the test reads itself, so nothing drains under the test's eyes; handlers
 * register from short tasks that carry the thread id they play.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_req.h"
#include "tests/support/cce_block.h"
#include "tests/support/cce_request.h"
#include "tests/support/wal_rx_attach_calls_double.h"
#include "tests/support/wal_tx_setup_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/blockack.h"
#include "wal/wal_beacon.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_cce_init_testing.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_fils.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_phy.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"

namespace {

using namespace wal_test;

// The two addresses differ only in the lowest bit of the first byte: 0x02 has it clear and 0x03
// has it set, which makes the second one a group address. A refusal of kGroupMac therefore comes
// from that one bit.
const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kGroupMac[6] = {0x03, 0x03, 0x7F, 0xAA, 0xBB, 0x01};

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    // Lowest byte first, the byte order of the message payloads the tests compare with: 0x100000
    // is appended as 00 00 10 00.
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(x >> (8 * i)));
}

// Pointers travel in event messages as 32-bit words, so expected payloads are built from the
// pointer cut to its low 32 bits.
uint32_t w32(const void *p) { return (uint32_t)(uintptr_t)p; }

/* Callbacks that only need to be distinct. */
void cb_a(wal_vdev *, wal_vdev_event *, void *) {}
void cb_b(wal_vdev *, wal_vdev_event *, void *) {}
void cb_c(wal_vdev *, wal_vdev_event *, void *) {}

/* The soc attached with the common counts; "WLAN RT0", "WLAN BE" and
 * "WLAN TAC0" are stand-ins. */
class WalVdev : public WalSocTest {
protected:
    // Only the ids 1, 2 and 6 have a FIFO here, so on_thread and take are used with these numbers
    // throughout.
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{1}, {2}, {6}}; }

    // The id comes before the type here, while wal_vdev_attach_ex takes the type first. A failed
    // attach is reported but not fatal, because a function with a return value cannot use ASSERT;
    // callers check the returned pointer themselves before they use it.
    wal_vdev *attach(uint32_t id, uint32_t type, uint32_t subtype = 0, uint32_t defer = 0)
    {
        wal_vdev *v = nullptr;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, type, id, subtype, defer), 0u);
        return v;
    }
    // The order matters to the callers. Index 0 is the pool of the vdev record, 1 to 10 are the
    // sub-record pools that EmptySubRecordPoolReturnsEverythingTaken walks by index, and cmd_pool
    // must stay last because DetachEmptiesBothTablesAndReturnsHandlerRecords reads it with back().
    std::vector<pool_mgr_pool *> vdev_pools() const
    {
        return {pdev->vdev_pool,       pdev->vdev_sub_pool_a, pdev->vdev_sub_pool_b, pdev->vdev_sub_pool_c,
                pdev->vdev_sub_pool_d, pdev->vdev_sub_pool_e, pdev->vdev_sub_pool_f, pdev->vdev_sub_pool_g,
                pdev->vdev_sub_pool_h, pdev->vdev_sub_pool_i, pdev->vdev_sub_pool_j, pdev->cmd_pool};
    }
    // A snapshot of the free count of every pool in vdev_pools, in the same order. Two equal
    // snapshots mean that no pool lost or gained an element in between.
    std::vector<uint32_t> free_counts() const
    {
        std::vector<uint32_t> v;
        for (pool_mgr_pool *p : vdev_pools())
            v.push_back(p->free_count);
        return v;
    }
};

/* ---- attach and detach ---------------------------------------------------------------- */

TEST_F(WalVdev, BadHostFieldsGiveAStatusAndLeaveTheFirstVdevIntact)
{
    // This vdev occupies id 1, which makes the "slot taken" case possible and gives each refused
    // attach something it could damage.
    wal_vdev *first = attach(1, WAL_VDEV_TYPE_AP, 0, 1);
    ASSERT_NE(first, nullptr);
    // Taken after the first attach, so the expected state in the loop is one vdev's worth of
    // elements in use, not full pools.
    const std::vector<uint32_t> before = free_counts();
    struct {
        const char *what;
        uint32_t id, type;
        const uint8_t *mac;
        uint32_t want;
    } cases[] = {
        {"id equal to max_vdevs", 4, WAL_VDEV_TYPE_AP, kVdevMac, 3},
        {"id 128", 128, WAL_VDEV_TYPE_AP, kVdevMac, 3},
        {"id 255", 255, WAL_VDEV_TYPE_STA, kVdevMac, 3},
        {"slot taken", 1, WAL_VDEV_TYPE_STA, kVdevMac, 3},
        {"type beyond the WAL's types", 2, 5, kVdevMac, 3},
        {"no address", 2, WAL_VDEV_TYPE_AP, nullptr, 3},
        {"group address", 2, WAL_VDEV_TYPE_STA, kGroupMac, 3},
    };
    for (const auto &c : cases) {
        // The out pointer starts as a value that is neither null nor a vdev. Only an attach that
        // writes null on refusal passes the check below; one that leaves the pointer alone fails
        // it.
        wal_vdev *v = (wal_vdev *)0x1;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, c.mac, c.type, c.id, 0, 1), c.want) << c.what;
        EXPECT_EQ(v, nullptr) << c.what;
        EXPECT_EQ(free_counts(), before) << c.what;
        EXPECT_EQ(pdev->vdev_table[1], first) << c.what;
        EXPECT_EQ(soc->vdev_table[1], first) << c.what;
        // The "slot taken" case asks for a station on id 1, so a type that is still access point
        // shows that the request did not overwrite the record that holds the slot.
        EXPECT_EQ(first->vdev_type, WAL_VDEV_TYPE_AP) << c.what;
        EXPECT_EQ(memcmp(first->mac_addr, kVdevMac, 6), 0) << c.what;
        EXPECT_EQ(first->attach_done, 1) << c.what;
    }
    EXPECT_EQ(wal_vdev_detach(first), 0u);
}

TEST_F(WalVdev, IdsFrom128NeverAttachWhateverThePdevAllows)
{
    wal_peer_state_reset();
    // With 200 vdevs allowed, the ids 128, 150 and 199 are all below the pdev's own limit. The
    // refusal can then only come from the separate limit of 128, and id 127 at the end shows that
    // the limit is not one lower.
    cfg.max_vdevs = 200;
    ASSERT_EQ(wal_soc_attach(&soc, &hp, &cfg), 0u);
    // The second soc attach may leave the fixture's pdev pointer stale, so it is fetched again
    // before any use.
    pdev = wal_soc_get_pdev(0);
    ASSERT_EQ(pdev->max_vdevs, 200u);
    for (uint32_t id : {128u, 150u, 199u}) {
        wal_vdev *v = (wal_vdev *)0x1;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_AP, id, 0, 1), 3u) << id;
        EXPECT_EQ(v, nullptr) << id;
        EXPECT_EQ(pdev->vdev_table[id], nullptr) << id;
    }
    wal_vdev *v = attach(127, WAL_VDEV_TYPE_AP, 0, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(wal_vdev_detach(v), 0u);
}

TEST_F(WalVdev, EmptyVdevPoolGivesNoResource)
{
    // The pool is emptied by allocating until it gives null. The elements are kept because they
    // must go back to the same pool at the end.
    std::vector<void *> held;
    while (void *e = _pool_alloc(pdev->vdev_pool))
        held.push_back(e);
    // Counted with the pool already drained: the attach must leave exactly this state, with zero
    // free vdev records, and not the state from before the drain.
    const std::vector<uint32_t> before = free_counts();
    wal_vdev *v = (wal_vdev *)0x1;
    EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_STA, 0, 0, 1), 2u);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(free_counts(), before);
    EXPECT_EQ(pdev->vdev_table[0], nullptr);
    for (void *e : held)
        pool_mgr_free_to_pool(pdev->vdev_pool, e);
}

/* An empty sub-record pool hands back the record and every sub-record
 * already taken, and no half-built vdev reaches the caller. */
TEST_F(WalVdev, EmptySubRecordPoolReturnsEverythingTaken)
{
    // Index 0, the record's own pool, has its own test above, and index 11, cmd_pool, is not a
    // sub-record pool. Each round drains a single pool, so the attach gets the record and then
    // fails at a different sub-record.
    for (uint32_t i = 1; i <= 10; i++) {
        pool_mgr_pool *pool = vdev_pools()[i];
        std::vector<void *> held;
        while (void *e = _pool_alloc(pool))
            held.push_back(e);
        // The drained pool counts as zero here and the others as full, so any sub-record that is
        // taken and not handed back shows up as a difference in its own pool.
        const std::vector<uint32_t> before = free_counts();
        wal_vdev *v = (wal_vdev *)0x1;
        EXPECT_EQ(wal_vdev_attach_ex(pdev, &v, kVdevMac, WAL_VDEV_TYPE_STA, 2, 0, 1), 2u) << "pool " << i;
        EXPECT_EQ(v, nullptr) << "pool " << i;
        EXPECT_EQ(free_counts(), before) << "pool " << i;
        // Id 2 is used in every round. If a failed attach left its pointer in a table, this check
        // would catch it before the next round was refused for a taken slot.
        EXPECT_EQ(pdev->vdev_table[2], nullptr) << "pool " << i;
        EXPECT_EQ(soc->vdev_table[2], nullptr) << "pool " << i;
        for (void *e : held)
            pool_mgr_free_to_pool(pool, e);
    }
}

TEST_F(WalVdev, StationIdByTypeAndRegistration)
{
    struct {
        const char *what;
        uint32_t type, subtype, defer;
        // The two columns are the state of sta_id[0] straight after the attach and again after
        // wal_vdev_register_mac_addr. A monitor has an id at once, the deferred types get theirs
        // from the registration, and a proxy station has none at either point.
        bool at_attach, after_register;
    } cases[] = {
        {"monitor", WAL_VDEV_TYPE_MONITOR, 0, 0, true, true},
        {"access point from the WLAN layer", WAL_VDEV_TYPE_AP, 0, 1, false, true},
        {"station from the WLAN layer", WAL_VDEV_TYPE_STA, 0, 1, false, true},
        {"IBSS from the WLAN layer", WAL_VDEV_TYPE_IBSS, 0, 1, false, true},
        {"proxy station, deferred", WAL_VDEV_TYPE_STA, WAL_VDEV_SUBTYPE_PROXY_STA, 1, false, false},
        {"proxy station, not deferred", WAL_VDEV_TYPE_STA, WAL_VDEV_SUBTYPE_PROXY_STA, 0, false, false},
    };
    for (const auto &c : cases) {
        // The saved map is the reference for the end of the case. Entries 0 to 2 are compared
        // there, so a station id that detach kept would show as a changed entry.
        uint8_t map_before[4];
        memcpy(map_before, pdev->pdev_sta_id_map, 4);
        wal_vdev *v = attach(3, c.type, c.subtype, c.defer);
        ASSERT_NE(v, nullptr) << c.what;
        EXPECT_EQ(v->sta_id[0] != WAL_VDEV_SLOT_NONE, c.at_attach) << c.what;
        // Called for every case, also for the monitor that already has its id and for the proxy
        // stations that must not get one, so the call has to cope with both.
        wal_vdev_register_mac_addr(pdev, v);
        EXPECT_EQ(v->sta_id[0] != WAL_VDEV_SLOT_NONE, c.after_register) << c.what;
        // The flag and the station id go together: ADDR_REGISTERED is expected exactly where
        // sta_id[0] holds a slot.
        EXPECT_EQ((v->flags & WAL_VDEV_FLAG_ADDR_REGISTERED) != 0, c.after_register) << c.what;
        EXPECT_EQ((v->flags & WAL_VDEV_FLAG_PROXY_STA) != 0, c.subtype == WAL_VDEV_SUBTYPE_PROXY_STA) << c.what;
        EXPECT_EQ(wal_vdev_detach(v), 0u) << c.what;
        /* Detach gives the slot back; a proxy station touched nothing. */
        EXPECT_EQ(memcmp(pdev->pdev_sta_id_map, map_before, 3), 0) << c.what;
    }
}

TEST_F(WalVdev, DetachEmptiesBothTablesAndReturnsHandlerRecords)
{
    // Taken before the attach, because detach has to bring every pool back to this point, cmd_pool
    // included, although the test does not unregister its two handlers itself.
    const std::vector<uint32_t> before = free_counts();
    wal_vdev *v = attach(2, WAL_VDEV_TYPE_STA, 0, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(pdev->vdev_table[2], v);
    EXPECT_EQ(soc->vdev_table[2], v);
    EXPECT_EQ(pdev->vdev_list_head, v);
    on_thread(1, [&] {
        EXPECT_EQ(wal_vdev_register_event_handler(v, cb_a, nullptr, 0x8), 0u);
        EXPECT_EQ(wal_vdev_register_event_handler(v, cb_b, nullptr, 0x10), 0u);
    });
    /* Its own handler, the block-ack peer events of the pdev and two. */
    EXPECT_EQ(pdev->cmd_pool->free_count, before.back() - 4);
    EXPECT_EQ(wal_vdev_detach(v), 0u);
    // The whole of both tables is searched, not just index 2, so a pointer left under another id
    // would be found too.
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        EXPECT_NE(pdev->vdev_table[i], v);
        EXPECT_NE(soc->vdev_table[i], v);
    }
    // This was the only vdev on the list, so removing it must leave the head null.
    EXPECT_EQ(pdev->vdev_list_head, nullptr);
    EXPECT_EQ(free_counts(), before);
}

TEST_F(WalVdev, AVdevOnTheIdOfADetachedOneStartsWithoutItsBeaconStateOrFilsTimer)
{
    wal_vdev *v = attach(2, WAL_VDEV_TYPE_AP, 0, 1);
    ASSERT_NE(v, nullptr);
    // The beacon state is reached through the vdev. The test fills it with non-zero values, so
    // anything that survives the detach can be told from a fresh start.
    wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(v);
    ASSERT_NE(st, nullptr);
    st->beaconing = 1;
    st->rx_next_tbtt = 204790;
    st->sleep_dur = 300;
    EXPECT_TRUE(wal_vdev_is_beaconing(v));
    ASSERT_EQ(wal_vdev_set_fils_period(v, 20480), 0);
    // The FILS record belongs to the pdev and names the vdev it serves, here id 2. Without
    // clearing at detach it would go on naming id 2, which the next vdev takes.
    EXPECT_EQ(wal_fils_get(v->pdev)->vdev_id, 2u);
    EXPECT_EQ(wal_vdev_detach(v), 0u);

    // The same id with another type. The new vdev sets nothing itself, so a beaconing flag, a next
    // TBTT of 204790 or a sleep duration of 300 seen below could only be left over from the old
    // one.
    wal_vdev *w = attach(2, WAL_VDEV_TYPE_STA, 0, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(wal_vdev_is_beaconing(w));
    EXPECT_EQ(wal_fils_get(w->pdev)->vdev_id, WAL_FILS_NO_VDEV) << "the FILS timer went with the vdev";
    EXPECT_EQ(wal_fils_get(w->pdev)->period_us, 0u);
    EXPECT_EQ(wal_vdev_bcn_state_get(w)->rx_next_tbtt, 0u);
    EXPECT_EQ(wal_vdev_sleep_dur(w), 0u);
    EXPECT_EQ(wal_vdev_detach(w), 0u);
}

TEST_F(WalVdev, AnyHostSubtypeAttachesAndOnlyKnownOnesChangeFlags)
{
    // The flags word also has bits that do not depend on the subtype, such as ATTACHED, so the
    // comparison is cut down to the subtype bits. Bit 21 is added at the comparison itself.
    const uint32_t kSubtypeFlags = WAL_VDEV_FLAG_PROXY_STA | WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT22 |
                                   WAL_VDEV_FLAG_BIT25;
    struct {
        uint32_t subtype;
        uint32_t flags;   /* of kSubtypeFlags and bit 21, for a station */
    } cases[] = {
        {0, 0},
        {2, 0},
        {WAL_VDEV_SUBTYPE_PROXY_STA, WAL_VDEV_FLAG_PROXY_STA},
        {WAL_VDEV_SUBTYPE_5, WAL_VDEV_FLAG_BIT20 | WAL_VDEV_FLAG_BIT22},
        {WAL_VDEV_SUBTYPE_6, WAL_VDEV_FLAG_BIT21 | WAL_VDEV_FLAG_BIT25},
        {7, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const auto &c : cases) {
        // Cleared before each attach, so a 1 found afterwards was set by this case and not by an
        // earlier one with subtype 6.
        pdev->subtype6_marker = 0;
        wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA, c.subtype, 1);
        ASSERT_NE(v, nullptr) << c.subtype;
        // The host's value is kept as given, even one without a meaning here such as 0xFFFFFFFF;
        // only the flags tell known and unknown subtypes apart.
        EXPECT_EQ(v->subtype, c.subtype);
        EXPECT_EQ(v->flags & (kSubtypeFlags | WAL_VDEV_FLAG_BIT21), c.flags) << c.subtype;
        EXPECT_EQ(pdev->subtype6_marker, c.subtype == WAL_VDEV_SUBTYPE_6 ? 1u : 0u) << c.subtype;
        EXPECT_EQ(wal_vdev_detach(v), 0u);
    }
}

/* ---- the steps of attach and detach --------------------------------------------------- */

struct hook_rec {
    // calls and vdev are written by the hook, for the test to read.
    uint32_t calls = 0;
    wal_vdev *vdev = nullptr;
    // notify_value and notify_enable go the other way: the test sets them and the hook copies them
    // into the vdev being attached.
    uint8_t notify_value = 0;
    uint8_t notify_enable = 0;
};
// Global because the hook's signature has no context argument. SetUp resets it, so the call count
// starts at zero in each test.
hook_rec g_hook;

/* A pdev hook that switches the MAC notify on, as a pdev that wants it
 * does. */
void notify_hook(wal_pdev *, wal_vdev *vdev)
{
    g_hook.calls++;
    g_hook.vdev = vdev;
    // The attach must read these two fields after it has called the hook. A hook call placed
    // behind the MAC write would leave the notify off for the attach.
    vdev->hw_notify_value = g_hook.notify_value;
    vdev->hw_notify_enable = g_hook.notify_enable;
}

// Puts a MAC handle of its own in place of the pdev's and starts with empty call logs, so a test
// sees only the steps of its own attaches and detaches.
class WalVdevSteps : public WalVdev {
protected:
    /* A MAC handle whose registers the hardware model serves. */
    whal_dev mac = {};
    // The pdev's own handle, kept so that TearDown can restore it. pdev->whal would otherwise
    // point into this fixture object after its end.
    whal_dev *saved_whal = nullptr;

    void SetUp() override
    {
        // The base has to run first, since the next lines work on the pdev it attached. The logs
        // are cleared after it for the same reason: what the soc attach recorded must not count as
        // a vdev step.
        WalVdev::SetUp();
        saved_whal = pdev->whal;
        mac.mac_id = 0;
        mac.regs = WHAL_PMAC0_REGS;
        pdev->whal = &mac;
        hw_model::reset();
        wal_tx_setup_asked_forget();
        wal_tx_cur_vdev_reset();
        wal_pdev_obss_int_calls_clear();
        wal_vdev_param_calls_clear();
        whal_ops_log_clear();
        g_hook = {};
    }
    void TearDown() override
    {
        // The hook and the replaced handle are undone before the base tears the soc down, so that
        // the base finds the pdev as it set it up.
        pdev->vdev_attach_hook = nullptr;
        pdev->whal = saved_whal;
        WalVdev::TearDown();
    }
    // Copies the logged parameter calls in the order they were made; the attach test relies on
    // that order.
    std::vector<wal_vdev_param_call> params()
    {
        wal_vdev_param_call out[WAL_VDEV_PARAM_LOG];
        const uint32_t n = wal_vdev_param_calls(out, WAL_VDEV_PARAM_LOG);
        return std::vector<wal_vdev_param_call>(out, out + n);
    }
    // Other operations share this log, so only the proxy-station entries are kept, in their
    // original order.
    std::vector<whal_op_rec> proxy_ops()
    {
        whal_op_rec out[WHAL_OPS_LOG_LEN];
        const uint32_t n = whal_ops_log(out, WHAL_OPS_LOG_LEN);
        std::vector<whal_op_rec> v;
        for (uint32_t i = 0; i < n; i++)
            if (out[i].kind == WHAL_OP_PROXY_STA)
                v.push_back(out[i]);
        return v;
    }
    // Keeps the writes to the notify register alone. The address is computed from pdev->whal at
    // the time of the call, so it follows the handle that SetUp installed.
    std::vector<hw_model::hw_write> notify_writes()
    {
        std::vector<hw_model::hw_write> v;
        const uint32_t reg = (uint32_t)pdev->whal->regs + WAL_VDEV_HW_NOTIFY_OFS;
        for (const auto &w : hw_model::write_log())
            if (w.addr == reg)
                v.push_back(w);
        return v;
    }
};

TEST_F(WalVdevSteps, AttachRunsEveryStepByType)
{
    // The attach splits this word: the parameter call gets all of it, while flow_config_hi holds
    // the upper half, 0x21840007 >> 16 = 0x2184.
    soc->flow_config = 0x21840007u;
    pdev->bss_param37_limit = 0x1234;
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {9, 8, 7, 6};
    const uint32_t w[4] = {100, 200, 300, 400};
    memcpy(pdev->ac_cfg_a, a, 4);
    memcpy(pdev->ac_cfg_b, b, 4);
    memcpy(pdev->ac_cfg_word, w, sizeof(w));
    pdev->vdev_attach_hook = notify_hook;
    struct {
        const char *what;
        uint32_t type, subtype;
        // The value given to pdev->bss_cap. 0x08 is bit 3 alone and 0xF7 is every bit except bit
        // 3, so the IBSS case shows that the other seven bits do not switch the capability on.
        uint8_t bss_cap;
        bool proxy, sta;
    } cases[] = {
        {"access point", WAL_VDEV_TYPE_AP, 0, 0x08, false, false},
        {"station", WAL_VDEV_TYPE_STA, 0, 0x00, false, true},
        {"proxy station", WAL_VDEV_TYPE_STA, WAL_VDEV_SUBTYPE_PROXY_STA, 0x08, true, true},
        {"IBSS", WAL_VDEV_TYPE_IBSS, 0, 0xF7, false, false},
        {"monitor", WAL_VDEV_TYPE_MONITOR, 0, 0x08, false, false},
    };
    // The number of attaches so far. The transmit, receive and hook counters run on through all
    // cases and are compared with n, while the logs cleared in the loop are judged for each case
    // alone.
    uint32_t n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pdev->bss_cap = c.bss_cap;
        // Every slot is marked as used with the value 2, which differs from the free value 0xFF,
        // so it shows whether the attach freed the map or left it alone.
        memset(pdev->non_trans_bss_map, 2, 4);
        wal_vdev_param_calls_clear();
        whal_ops_log_clear();
        wal_pdev_obss_int_calls_clear();
        /* The scheduler's state of vdev 2, marked: the attach's scheduler
         * init starts it afresh for the new vdev. */
        wal_vdev stand{};
        // A blank vdev that carries only the id. The scheduler's probe is found by that id, so the
        // mark can be placed before the real vdev 2 exists.
        stand.vdev_id = 2;
        det_sched_probe *probe = sched_algo_det_probe_get(&stand);
        ASSERT_NE(probe, nullptr);
        probe->value = 0xA5u;
        wal_vdev *v = attach(2, c.type, c.subtype, c.type == WAL_VDEV_TYPE_MONITOR ? 0 : 1);
        ASSERT_NE(v, nullptr);
        n++;

        /* Transmit, receive, rate and scheduler state, each once, for this
         * vdev: the connection pause's handle and clear maps, the
         * block-ack settings, the inits without work. */
        const wal_tx_setup_asked tx = wal_tx_setup_asked_get();
        // Walks the enumerators from CC_INIT to TID_INIT as one unbroken range. A step added
        // between the two is checked here as well and must run once for each attach.
        for (uint32_t k = WAL_TX_SETUP_VDEV_CC_INIT; k <= WAL_TX_SETUP_VDEV_TID_INIT; k++) {
            EXPECT_EQ(tx.vdev_count[k], n) << k;
            EXPECT_EQ(tx.vdev_last[k], v) << k;
        }
        // One less than the attaches: every earlier case has detached its vdev and the current one
        // is still attached.
        EXPECT_EQ(tx.vdev_count[WAL_TX_SETUP_VDEV_TEARDOWN], n - 1);
        EXPECT_EQ(v->tx_handle, (void *)v->tx);
        EXPECT_NE(v->pending_cmds, nullptr);
        EXPECT_EQ(v->pause_module_bitmap, 0u);
        EXPECT_EQ(v->block_module_bitmap, 0u);
        const wal_ba_vdev_cfg *ba = wal_ba_vdev_cfg_get(v);
        ASSERT_NE(ba, nullptr);
        EXPECT_EQ(ba->attached, 1u);
        // The block-ack settings point back to the pdev, and the check of tx_ctx_ref below does
        // the same for the transmit context: both are set per vdev but lead to the shared owner.
        EXPECT_EQ(ba->pdev, pdev);
        EXPECT_EQ(v->tx_ctx_ref, pdev->tx_ctx);
        EXPECT_EQ(wal_rx_attach_calls_get()->vdev_init, n);
        EXPECT_EQ(wal_rx_attach_calls_get()->vdev_init_vdev, v);
        EXPECT_NE(wal_vdev_rate_get(v), nullptr) << "the receive path's rate init made the vdev's rate record";
        EXPECT_EQ(probe->vdev, v);
        EXPECT_EQ(probe->value, 0u) << "the scheduler's vdev init ran for it";
        EXPECT_EQ(g_hook.calls, n);
        EXPECT_EQ(g_hook.vdev, v);

        /* Parameter 22, then the flow configuration with the soc's word. */
        const std::vector<wal_vdev_param_call> p = params();
        // Exactly two calls, and their order counts: index 0 is parameter 22 with 512, index 1 the
        // flow configuration.
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].vdev, v);
        EXPECT_EQ(p[0].param_id, 22u);
        EXPECT_EQ(p[0].value, 512u);
        EXPECT_EQ(p[1].param_id, WAL_VDEV_PARAM_FLOW);
        EXPECT_EQ(p[1].value, 0x21840007u);
        EXPECT_EQ(v->txcfg->txcfg_param22, 512u);
        EXPECT_EQ(v->flow_config_hi, 0x2184u);

        /* Proxy-station programming: BSS id 0 only (no non-transmitted
         * slot), then pdev attribute 9. */
        const std::vector<whal_op_rec> ops = proxy_ops();
        // Room for four entries although at most one is expected, so a surplus call shows in the
        // count.
        wal_pdev_attr_call attr[4];
        const uint32_t na = wal_pdev_obss_int_calls(attr, 4);
        if (c.proxy) {
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0].whal, pdev->whal);
            EXPECT_EQ(ops[0].arg[0], 0u);
            EXPECT_EQ(ops[0].arg[1], 1u);
            ASSERT_EQ(na, 1u);
            EXPECT_EQ(attr[0].pdev, pdev);
            EXPECT_EQ(attr[0].kind, 9u);
            EXPECT_EQ(attr[0].value, 1u);
        } else {
            EXPECT_TRUE(ops.empty());
            EXPECT_EQ(na, 0u);
        }

        /* BSS sub-record: bit 21 and the limit only with capability bit 3. */
        const bool cap = (c.bss_cap & 0x08) != 0;
        // bss_flags[1] holds the flag bits from 16 upwards, so bit 21 is read at shift 21 - 16 = 5
        // and bit 19 at shift 3.
        EXPECT_EQ((v->bss->bss_flags[1] >> (21 - 16)) & 1u, cap ? 1u : 0u);
        EXPECT_EQ((v->bss->bss_flags[1] >> (19 - 16)) & 1u, 0u);
        // Without the capability the field is expected to be 0 even though the pdev has a limit of
        // 0x1234, so the limit must not be copied unconditionally.
        EXPECT_EQ(v->bss->bss_param37, cap ? 0x1234u : 0u);
        EXPECT_EQ(v->bss->wait_obj[0], c.sta ? 1u : 0u);

        /* Per-access-category transmit values from the pdev. */
        EXPECT_EQ(memcmp(v->txcfg->ac_byte_a, a, 4), 0);
        EXPECT_EQ(memcmp(v->txcfg->ac_byte_b, b, 4), 0);
        EXPECT_EQ(memcmp(v->txcfg->ac_word, w, sizeof(w)), 0);
        for (uint32_t ac = 0; ac < 4; ac++)
            EXPECT_EQ(v->txcfg->ac_byte_c[ac], 7u);
        EXPECT_EQ(v->tx_word, 4u);

        /* A station frees every non-transmitted slot of the pdev. */
        const uint8_t want_map = c.sta ? 0xFF : 2;
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(pdev->non_trans_bss_map[i], want_map) << i;
        EXPECT_EQ(v->non_trans_bss_id[0], WAL_VDEV_SLOT_NONE);

        // From here on the values are the same for all five types, which is why they are not
        // looked up in the case table.
        EXPECT_EQ(v->sched->prot_default, 0xF0u);
        EXPECT_EQ(v->sched->sched_flags & 0x08u, 0x08u);
        EXPECT_EQ(v->sr->sr_flags, 0x1E30000Fu);
        EXPECT_EQ(v->ext_atomic, 0x1Fu);
        EXPECT_NE(v->flags & WAL_VDEV_FLAG_ATTACHED, 0u);
        EXPECT_EQ(v->attach_done, 1u);
        // Each case must give id 2 back, as the next one attaches on it again.
        EXPECT_EQ(wal_vdev_detach(v), 0u);
    }
}

TEST_F(WalVdevSteps, MacNotifyWritesAtAttachAndDetachOnlyWhenEnabled)
{
    pdev->vdev_attach_hook = notify_hook;
    // The value 0x15 is set in both rounds and only the enable differs, so a non-zero value alone
    // must not cause a write.
    for (uint8_t enable : {0, 1}) {
        SCOPED_TRACE(enable);
        g_hook.notify_value = 0x15;
        g_hook.notify_enable = enable;
        hw_model::write_log_clear();
        wal_vdev *v = attach(1, WAL_VDEV_TYPE_AP, 0, 1);
        ASSERT_NE(v, nullptr);
        const uint32_t reg = (uint32_t)pdev->whal->regs + WAL_VDEV_HW_NOTIFY_OFS;
        // Two writes to the same register are expected: the value itself, then the value with bit
        // 6 added, 0x15 | 0x40 = 0x55. The order is part of the comparison, and detach must repeat
        // the same pair.
        const std::vector<hw_model::hw_write> want =
            enable ? std::vector<hw_model::hw_write>{{reg, 0x15}, {reg, 0x55}} : std::vector<hw_model::hw_write>{};
        EXPECT_EQ(notify_writes(), want);
        // Emptied between attach and detach. Otherwise the attach's pair would still be in the log
        // and the detach would appear to write four times.
        hw_model::write_log_clear();
        EXPECT_EQ(wal_vdev_detach(v), 0u);
        EXPECT_EQ(notify_writes(), want);
    }
}

TEST_F(WalVdevSteps, DetachUndoesTheStepsAndForgetsTheVdev)
{
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    // The peer bitmaps come from a pool of the soc's peer state that vdev_pools does not list, so
    // its free count is followed separately.
    pool_mgr_pool *bitmap_pool = (pool_mgr_pool *)ps->pools->slot[WAL_PEER_POOL_VDEV_BITMAP];
    const uint32_t bitmaps = bitmap_pool->free_count;
    const std::vector<uint32_t> before = free_counts();
    struct {
        const char *what;
        uint32_t type;
        // Whether detach has to remove the vdev's super rule. In these cases that holds for the
        // station only; the rule of the access point or the monitor is expected to be still there.
        bool cce;
    } cases[] = {
        {"station", WAL_VDEV_TYPE_STA, true},
        {"access point", WAL_VDEV_TYPE_AP, false},
        {"monitor", WAL_VDEV_TYPE_MONITOR, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wal_tx_setup_asked_forget();
        // A second vdev stays attached throughout. It shows that the detach removes only what
        // belongs to v and leaves the neighbour's rule, settings, bitmap and list entry alone.
        wal_vdev *other = attach(0, WAL_VDEV_TYPE_AP, 0, 1);
        wal_vdev *v = attach(3, c.type, 0, c.type == WAL_VDEV_TYPE_MONITOR ? 0 : 1);
        ASSERT_NE(v, nullptr);
        /* One super rule of the vdev, one of the other vdev with the same
         * request id: only the detached vdev's may go (the CCE model keeps
         * the receiver idle for the quiesce). */
        ASSERT_TRUE(cce_block::fresh_model());
        // Both requests carry id 40, so a removal that matched on the request id without the owner
        // would take the wrong rule as well.
        cce_request::built mine = cce_request::request(40, {cce_request::spec(13, 1, 1)});
        cce_request::built theirs = cce_request::request(40, {cce_request::spec(11, 1, 1)});
        const int32_t mine_at = wal_cce_super_rule_add_owned(v, mine.get(), 1);
        const int32_t theirs_at = wal_cce_super_rule_add_owned(other, theirs.get(), 1);
        ASSERT_GE(mine_at, 0);
        ASSERT_GE(theirs_at, 0);
        EXPECT_NE(v->vdev_peer_bitmap, nullptr);
        // One bitmap for each of the two attached vdevs. After the detach of v the count is one
        // below the start, and after that of the other vdev it is back at the start.
        EXPECT_EQ(bitmap_pool->free_count, bitmaps - 2);
        // A reference to the place where the transmit context names its current vdev. The test
        // points it at v, so the detach has something to clear; a pointer left there would lead to
        // a record that is back in its pool.
        wal_vdev **cur = wal_tx_cur_vdev_ref(pdev);
        ASSERT_NE(cur, nullptr);
        *cur = v;
        ASSERT_NE(v->pending_cmds, nullptr);
        // Read just before the detach, with both vdevs holding a handle, so exactly one more must
        // be free afterwards.
        const uint32_t handles_free = wal_tx_pause_ctxt_get()->handles->free_count;

        EXPECT_EQ(wal_vdev_detach(v), 0u);
        EXPECT_EQ(wal_cce_super_rule_get(pdev, (uint32_t)mine_at) == nullptr, c.cce);
        EXPECT_NE(wal_cce_super_rule_get(pdev, (uint32_t)theirs_at), nullptr);
        // The lookup by request id still gives the other vdev's rule, at the index it had before
        // the detach.
        EXPECT_EQ(wal_cce_super_rule_find(other, pdev, 40), theirs_at);
        /* The teardown and the queue release once, for this vdev; its
         * connection-pause handle went back and its block-ack settings
         * are gone, the other vdev's stay. */
        const wal_tx_setup_asked tx = wal_tx_setup_asked_get();
        // Both counts are one because the record was emptied at the start of this case and the
        // other vdev is still attached.
        for (uint32_t k : {WAL_TX_SETUP_VDEV_TEARDOWN, WAL_TX_SETUP_VDEV_QUEUE_RELEASE}) {
            EXPECT_EQ(tx.vdev_count[k], 1u) << k;
            EXPECT_EQ(tx.vdev_last[k], v) << k;
        }
        EXPECT_EQ(wal_tx_pause_ctxt_get()->handles->free_count, handles_free + 1);
        // The detached record must not be read any more, so a blank vdev with id 3 is used to look
        // up the settings kept under that id.
        wal_vdev gone{};
        gone.vdev_id = 3;
        EXPECT_EQ(wal_ba_vdev_cfg_get(&gone)->attached, 0u);
        EXPECT_EQ(wal_ba_vdev_cfg_get(other)->attached, 1u);
        EXPECT_EQ(*cur, nullptr);
        EXPECT_EQ(pdev->vdev_table[3], nullptr);
        EXPECT_EQ(soc->vdev_table[3], nullptr);
        EXPECT_EQ(pdev->vdev_list_head, other);
        EXPECT_EQ(other->next, nullptr);
        EXPECT_EQ(bitmap_pool->free_count, bitmaps - 1);

        /* Another vdev named by the transmit context stays named. */
        *cur = other;
        // This detach must compare before it clears: the context names the other vdev, so it has
        // to stay. Detaching that one a few lines below then does clear it.
        wal_vdev *third = attach(3, c.type, 0, 1);
        EXPECT_EQ(wal_vdev_detach(third), 0u);
        EXPECT_EQ(*cur, other);
        EXPECT_EQ(wal_vdev_detach(other), 0u);
        EXPECT_EQ(*cur, nullptr);
        EXPECT_EQ(free_counts(), before);
        EXPECT_EQ(bitmap_pool->free_count, bitmaps);
    }
    // Ends the use of the CCE model that fresh_model set up in each case; it is left once, after
    // the last case.
    cce_block::leave();
}

TEST_F(WalVdevSteps, ProxyStationProgramsItsNonTransmittedSlotToo)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA, WAL_VDEV_SUBTYPE_PROXY_STA, 1);
    ASSERT_NE(v, nullptr);
    whal_ops_log_clear();
    // After a plain attach this entry is SLOT_NONE and only BSS id 0 is programmed. With a slot in
    // place the same call has to program two ids, 0 first and then 5.
    v->non_trans_bss_id[0] = 5;
    // The 0 is passed through as the second argument of both operations; the attach passes 1
    // there.
    wal_vdev_config_proxy_sta(v, 0);
    const std::vector<whal_op_rec> ops = proxy_ops();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].arg[0], 0u);
    EXPECT_EQ(ops[0].arg[1], 0u);
    EXPECT_EQ(ops[1].arg[0], 5u);
    EXPECT_EQ(ops[1].arg[1], 0u);
    // The 5 was written by hand and not taken from the pdev, so it is removed before the detach
    // could treat it as a slot this vdev holds.
    v->non_trans_bss_id[0] = WAL_VDEV_SLOT_NONE;
    EXPECT_EQ(wal_vdev_detach(v), 0u);
}

/* ---- alternate-address station slots ------------------------------------------------- */

uint32_t lo_word(const uint8_t *m)
{
    // Bytes 0 to 3 with byte 0 lowest, as the low address register holds them: 06 11 22 33 44 55
    // gives 0x33221106.
    return (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24;
}
uint32_t hi_half(const uint8_t *m)
{
    // Bytes 4 and 5 for the lower half of the high register: 06 11 22 33 44 55 gives 0x5544.
    return (uint32_t)m[4] | (uint32_t)m[5] << 8;
}

TEST_F(WalVdevSteps, AltStationSlotSearchesDownwardThenTheMask)
{
    const uint8_t alt[6] = {0x06, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uintptr_t regs = pdev->whal->regs;
    struct {
        const char *what;
        std::vector<uint32_t> taken;
        // The slot the search must end at. It tries 2, 1 and 0 in that order, so with only 2 taken
        // it gives 1, and with 0 taken it still gives 2. The value 3 is the fallback to the
        // address mask when all three are taken.
        uint32_t want;
    } cases[] = {
        {"all free", {}, 2},
        {"slot 2 taken", {2}, 1},
        {"slots 2 and 1 taken", {2, 1}, 0},
        {"slot 0 taken", {0}, 2},
        {"all taken", {0, 1, 2}, 3},
    };
    // Attached with the deferred form and not registered, so the vdev has no station slot of its
    // own and the map holds only what each case puts into it.
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA, 0, 1);
    ASSERT_NE(v, nullptr);
    memcpy(v->alt_mac_addr, alt, 6);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Marks the slot as held by somebody else; a free entry reads 0xFF. The end of the loop
        // sets the same entries free again for the next case.
        for (uint32_t s : c.taken)
            pdev->pdev_sta_id_map[s] = 0x70;
        wal_vdev_alt_staid_alloc(pdev, v);
        EXPECT_NE(v->flags & WAL_VDEV_FLAG_ALT_STAID, 0u);
        EXPECT_EQ(v->alt_sta_id[0], c.want);
        EXPECT_EQ(pdev->pdev_sta_id_map[c.want], 1u);
        EXPECT_EQ(v->sta_id[0], WAL_VDEV_SLOT_NONE);   /* the own slot is untouched */
        // Slots 0 to 2 each have an address register pair that can be read back. Only the lower 16
        // bits of the high register are address bytes, hence the mask on it.
        if (c.want < 3) {
            EXPECT_EQ(hw_model::peek(regs + WHAL_STA_ADDR_LO_OFS(c.want)), lo_word(alt));
            EXPECT_EQ(hw_model::peek(regs + WHAL_STA_ADDR_HI_OFS(c.want)) & 0xFFFFu, hi_half(alt));
        } else {
            // Slot 3 has no exact pair to compare with, so the hardware model is asked whether it
            // would accept the address, and after the free whether it no longer does.
            EXPECT_TRUE(hw_model::mac_addr3_accepts(regs, alt));
        }
        /* A second take keeps the slot it has. */
        const uint8_t map_before[4] = {pdev->pdev_sta_id_map[0], pdev->pdev_sta_id_map[1],
                                       pdev->pdev_sta_id_map[2], pdev->pdev_sta_id_map[3]};
        // Without the check for a slot already held, this call would take the next free one, for
        // example slot 1 after slot 2, and the first would be lost.
        wal_vdev_alt_staid_alloc(pdev, v);
        EXPECT_EQ(v->alt_sta_id[0], c.want);
        EXPECT_EQ(memcmp(pdev->pdev_sta_id_map, map_before, 4), 0);

        wal_vdev_alt_staid_free(pdev, v);
        EXPECT_EQ(v->flags & WAL_VDEV_FLAG_ALT_STAID, 0u);
        EXPECT_EQ(v->alt_sta_id[0], WAL_VDEV_SLOT_NONE);
        // The map entry must return to 0xFF, or later searches would pass the slot by.
        EXPECT_EQ(pdev->pdev_sta_id_map[c.want], 0xFFu);
        if (c.want < 3) {
            EXPECT_EQ(hw_model::peek(regs + WHAL_STA_ADDR_LO_OFS(c.want)), 0u);
            EXPECT_EQ(hw_model::peek(regs + WHAL_STA_ADDR_HI_OFS(c.want)) & 0xFFFFu, 0u);
        } else {
            EXPECT_FALSE(hw_model::mac_addr3_accepts(regs, alt));
        }
        /* Freeing again changes nothing. */
        wal_vdev_alt_staid_free(pdev, v);
        EXPECT_EQ(v->alt_sta_id[0], WAL_VDEV_SLOT_NONE);
        for (uint32_t s : c.taken)
            pdev->pdev_sta_id_map[s] = 0xFF;
    }
    EXPECT_EQ(wal_vdev_detach(v), 0u);
}

TEST_F(WalVdevSteps, DetachFreesAnAltSlotStillHeld)
{
    wal_vdev *v = attach(1, WAL_VDEV_TYPE_STA, 0, 1);
    ASSERT_NE(v, nullptr);
    wal_vdev_alt_staid_alloc(pdev, v);
    // Slot 2 is the first one tried and nothing else holds it. The test never calls the free
    // itself, so the 0xFF checked after the detach is the detach's doing.
    ASSERT_EQ(v->alt_sta_id[0], 2u);
    EXPECT_EQ(wal_vdev_detach(v), 0u);
    EXPECT_EQ(pdev->pdev_sta_id_map[2], 0xFFu);
}

/* ---- channel report and entry select -------------------------------------------------- */

TEST_F(WalVdevSteps, ChannelReportGoldenBytes)
{
    // All four bytes of a value equal its index plus one, so value 0 is 01 01 01 01 and value 1 is
    // 02 02 02 02. A value that is missing or out of place is easy to spot in the report.
    for (uint32_t i = 0; i < WAL_VDEV_CHAN_RPT_VALUES; i++)
        ASSERT_EQ(wal_vdev_chan_rpt_value_set(pdev, i, 0x01010101u * (i + 1)), 0u);
    // The count itself is the first index out of range. It and a null pdev are refused with status
    // 3, and the report below shows that the values already set are unaffected.
    EXPECT_EQ(wal_vdev_chan_rpt_value_set(pdev, WAL_VDEV_CHAN_RPT_VALUES, 1), 3u);
    EXPECT_EQ(wal_vdev_chan_rpt_value_set(nullptr, 0, 1), 3u);
    pdev->chainmask_default[0] = 0x7;   /* two bits: 3 */
    pdev->rx_chainmask = 0x2;
    // Six bytes longer than the report, filled with 0xEE, so a write past the end would change a
    // known byte.
    uint8_t buf[70];
    memset(buf, 0xEE, sizeof(buf));
    ASSERT_EQ(wal_vdev_chan_rpt_fill(pdev, 3, buf, sizeof(buf)), 64u);
    // The report is 12 bytes of header, then the values at 4 bytes each, then two chain mask
    // words. In a total of 64 that leaves 64 - 12 - 8 = 44 bytes, which is eleven values.
    std::vector<uint8_t> want = {0x3C, 0x00, 0xD0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    for (uint32_t i = 0; i < WAL_VDEV_CHAN_RPT_VALUES; i++)
        for (int k = 0; k < 4; k++)
            want.push_back((uint8_t)(i + 1));
    // The default mask 0x7 comes out as 3 because only its low two bits are reported; the receive
    // mask 0x2 fits and is unchanged.
    for (uint8_t x : {0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00})
        want.push_back(x);
    for (int k = 0; k < 6; k++)
        want.push_back(0xEE);   /* nothing past the 64 bytes */
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + sizeof(buf)), want);

    // One byte less than the report needs. The fill must refuse as a whole with 0 and not write a
    // shortened report, so even the first byte keeps its 0xEE.
    uint8_t small[63];
    memset(small, 0xEE, sizeof(small));
    EXPECT_EQ(wal_vdev_chan_rpt_fill(pdev, 3, small, sizeof(small)), 0u);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_EQ(wal_vdev_chan_rpt_fill(nullptr, 3, buf, sizeof(buf)), 0u);
    EXPECT_EQ(wal_vdev_chan_rpt_fill(pdev, 3, nullptr, 64), 0u);
}

// The selector is a condition and not an index: 0 gives the first entry and anything else the
// second. Used as an index, 2 or 0xFFFFFFFF would read outside the two entries. A null record
// gives 0.
TEST(WalVdevEntrySelect, SelectorPicksTheEntry)
{
    struct {
        uint32_t selector;
        uint32_t want;
    } cases[] = {{0, 0xAAAA0000u}, {1, 0xBBBB1111u}, {2, 0xBBBB1111u}, {0xFFFFFFFFu, 0xBBBB1111u}};
    for (const auto &c : cases) {
        const wal_vdev_entry_pair rec = {c.selector, {0xAAAA0000u, 0xBBBB1111u}};
        EXPECT_EQ(wal_vdev_entry_select(&rec), c.want) << c.selector;
    }
    EXPECT_EQ(wal_vdev_entry_select(nullptr), 0u);
}

/* ---- events ----------------------------------------------------------------------------- */

class WalVdevEvt : public WalVdev {
protected:
    // A station on id 1 that each event test starts with; it is also the vdev whose address is
    // expected in the payloads.
    wal_vdev *v = nullptr;
    void SetUp() override
    {
        WalVdev::SetUp();
        v = attach(1, WAL_VDEV_TYPE_STA, 0, 1);
        ASSERT_NE(v, nullptr);
        // Empties the "WLAN BE" FIFO after the attach, so the messages a test reads there come
        // from its own deliveries.
        take(2);
    }
    void TearDown() override
    {
        // The pointer is null when SetUp failed to attach, and TearDown still runs then.
        if (v != nullptr)
            wal_vdev_detach(v);
        WalVdev::TearDown();
    }
};

TEST_F(WalVdevEvt, PayloadFormByEventBit)
{
    void *arg = (void *)0x5A5A0001;
    const uint32_t bits[] = {0x1, 0x20, 0x800, 0x20000, 0x100, 0x80000, 0x100000,
                             0x200000, 0x40000, 0x4000000, 0x10000000};
    uint32_t mask = 0;
    // One handler is registered for the union of all bits, yet each delivery names a single bit,
    // so every round must give exactly one message.
    for (uint32_t b : bits)
        mask |= b;
    on_thread(1, [&] { EXPECT_EQ(wal_vdev_register_event_handler(v, cb_a, arg, mask), 0u); });
    // The first word of the record is left at zero. The delivery puts the event bit there, which
    // is why the full form below expects b in that place.
    wal_vdev_event rec = {};
    rec.word1 = 0x11111111;
    rec.word2 = 0x22222222;
    rec.target_thread = 0x33333333;
    const uint8_t data[8] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};
    for (uint32_t b : bits) {
        memcpy(rec.data, data, 8);
        wal_vdev_deliver_event(v, &rec, b);
        std::vector<msg> m = take(1);
        ASSERT_EQ(m.size(), 1u) << std::hex << b;
        EXPECT_EQ(m[0].id, 15u);
        std::vector<uint8_t> want;
        put32(want, w32(v));
        put32(want, b);
        // These four bits lie outside 0x3FEFF too, so they have to be sorted out before the test
        // for the full form. Sizes follow from a frame of four words: 16 bytes alone, 20 with four
        // data bytes, 18 with two, 40 with the whole record.
        if (b == 0x100 || b == 0x80000 || b == 0x100000) {
            want.insert(want.end(), data, data + 4);
        } else if (b == 0x200000) {
            // Only two bytes of data follow for this event and nothing is padded, so the callback
            // word starts at the unaligned offset 10.
            want.insert(want.end(), data, data + 2);
        } else if (!(b & 0x3FEFFu)) {
            // 0x3FEFF covers bits 0 to 17 except bit 8; an event in it carries no data. Of the
            // bits listed above, 0x40000, 0x4000000 and 0x10000000 reach this branch and carry the
            // full 24-byte record.
            put32(want, b);
            put32(want, rec.word1);
            put32(want, rec.word2);
            put32(want, rec.target_thread);
            want.insert(want.end(), data, data + 8);
        }
        put32(want, w32((void *)cb_a));
        put32(want, w32(arg));
        EXPECT_EQ(m[0].payload, want) << std::hex << b;
    }
    // Neither thread has anything left over: the handler's mask lacks bit 31, so nothing may have
    // gone to thread 2.
    EXPECT_TRUE(take(2).empty());
}

TEST_F(WalVdevEvt, ShortRecordOfARaiserIsNotOverRead)
{
    on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, 0x40000); });
    /* A raiser with only the event word and one more. */
    uint32_t small[2] = {0, 0xCAFEF00D};
    // The size, 8 bytes here, tells the publisher how much of the raiser's memory it may read. The
    // remaining 16 bytes of the record have to be zero and not whatever follows the array.
    wal_vdev_publish_event(v, small, sizeof(small), 0x40000);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    // 8 bytes of vdev and event, 24 of record and 8 of callback and argument make 40; the record
    // is therefore cut out from offset 8 up to 32.
    ASSERT_EQ(m[0].payload.size(), 40u);
    std::vector<uint8_t> rec(m[0].payload.begin() + 8, m[0].payload.begin() + 32);
    // Starts as zeros and gets two words: the event 0x40000, filled in by the publisher over the
    // raiser's 0, and 0xCAFEF00D with its lowest byte first.
    std::vector<uint8_t> want(24, 0);
    want[0] = 0x00, want[1] = 0x00, want[2] = 0x04;
    want[4] = 0x0D, want[5] = 0xF0, want[6] = 0xFE, want[7] = 0xCA;
    EXPECT_EQ(rec, want);
}

TEST_F(WalVdevEvt, MaskBit31DeliversOnWlanBe)
{
    // Bit 31 is not an event but a routing choice: this handler registers on thread 1, yet its
    // message must arrive on thread 2. The one without the bit keeps its own thread, 6.
    on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, 0x80000008u); });
    on_thread(6, [&] { wal_vdev_register_event_handler(v, cb_b, nullptr, 0x8); });
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x8);
    std::vector<msg> be = take(2), rt = take(1), tac = take(6);
    ASSERT_EQ(be.size(), 1u);
    // The plain form of four words. The callback is the third, at bytes 8 to 11, which the next
    // check puts together again.
    EXPECT_EQ(be[0].payload.size(), 16u);
    EXPECT_EQ(be[0].payload[8] | be[0].payload[9] << 8 | be[0].payload[10] << 16 | (uint32_t)be[0].payload[11] << 24,
              w32((void *)cb_a));
    EXPECT_TRUE(rt.empty());
    EXPECT_EQ(tac.size(), 1u);
}

TEST_F(WalVdevEvt, TargetedEventReachesOnlyTheHandlerOfThatThread)
{
    struct {
        uint32_t bit, target;
        size_t on1, on6;
    } cases[] = {
        {0x400000, 6, 0, 1},
        {0x400000, 1, 1, 0},
        {0x400000, 2, 0, 0},
        {0x800000, 1, 1, 0},
    };
    // 0xC00000 is 0x400000 and 0x800000 together, so both handlers want both events and only the
    // target thread decides between them.
    on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, 0xC00000); });
    on_thread(6, [&] { wal_vdev_register_event_handler(v, cb_b, nullptr, 0xC00000); });
    for (const auto &c : cases) {
        wal_vdev_event rec = {};
        // The target is compared with the thread that registered the handler. With target 2, which
        // has no handler here, nothing may be posted to either thread.
        rec.target_thread = c.target;
        wal_vdev_deliver_event(v, &rec, c.bit);
        EXPECT_EQ(take(1).size(), c.on1) << std::hex << c.bit << " to " << c.target;
        EXPECT_EQ(take(6).size(), c.on6) << std::hex << c.bit << " to " << c.target;
    }
}

TEST_F(WalVdevEvt, UnregisterDuringADeliveryMarksAndTheDeliveryFrees)
{
    on_thread(1, [&] {
        wal_vdev_register_event_handler(v, cb_a, nullptr, 0x8);
        wal_vdev_register_event_handler(v, cb_b, nullptr, 0x8);
    });
    const uint32_t free_before = pdev->cmd_pool->free_count;
    /* A delivery of this vdev is running (as one on another thread would). */
    v->event_depth = 1;
    // Returns success although the record is only marked. Freeing it at once would pull it from
    // under a delivery that is walking the list, so the pool count must not change yet.
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_a, nullptr), 0u);
    EXPECT_EQ(pdev->cmd_pool->free_count, free_before);
    bool marked = false;
    // The record stores the callback with a general signature, so the same cast is needed to
    // recognise cb_a.
    for (wal_event_handler *h = v->handler_head; h; h = h->next)
        if (h->callback == (void (*)(void *, void *, void *))cb_a)
            marked = h->deleted == 1;
    EXPECT_TRUE(marked);
    /* The marked record gets nothing; the delivery frees it at its end. */
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x8);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].payload[8] | m[0].payload[9] << 8 | m[0].payload[10] << 16 | (uint32_t)m[0].payload[11] << 24,
              w32((void *)cb_b));
    // The marked record went back to the pool at the end of this delivery, although the outer one,
    // set by hand, still counts.
    EXPECT_EQ(pdev->cmd_pool->free_count, free_before + 1);
    for (wal_event_handler *h = v->handler_head; h; h = h->next)
        EXPECT_NE(h->callback, (void (*)(void *, void *, void *))cb_a);
    // The delivery must restore the depth it found, 1, and not set it to zero.
    EXPECT_EQ(v->event_depth, 1);
    // The simulated delivery ends here. Otherwise the detach in TearDown would take place with a
    // delivery still counted.
    v->event_depth = 0;
    // With the record gone there is nothing to match, so the same call now gives 2, the status for
    // an unknown handler.
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_a, nullptr), 2u);
}

TEST_F(WalVdevEvt, RegistrationErrors)
{
    EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_c, nullptr), 2u);
    std::vector<void *> held;
    while (void *e = _pool_alloc(pdev->cmd_pool))
        held.push_back(e);
    // Saved to show that a registration without a free record changes nothing: a mask bit with no
    // handler behind it would claim interest that nobody has.
    const uint32_t mask = v->event_mask;
    EXPECT_EQ(wal_vdev_register_event_handler(v, cb_c, nullptr, 0x8), 2u);
    EXPECT_EQ(v->event_mask, mask);
    for (void *e : held)
        pool_mgr_free_to_pool(pdev->cmd_pool, e);
    /* An event no handler wants posts nothing and leaves the depth alone. */
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x4);
    EXPECT_TRUE(take(1).empty());
    EXPECT_TRUE(take(2).empty());
    EXPECT_EQ(v->event_depth, 0);
}

TEST_F(WalVdevEvt, DrainedBitAloneMovesThePeerForwarding)
{
    wal_peer p1 = {}, p2 = {};
    // The peers live on the test's stack and are linked into the vdev by hand, two of them, so
    // that the walk along the list is tested and not just its head.
    p1.vdev = p2.vdev = v;
    p1.next = &p2;
    v->peer_head = &p1;
    v->peer_tail = &p2;
    struct {
        const char *what;
        uint32_t mask;
        bool subscribed;
    } cases[] = {
        {"0x800 alone", 0x800, true},
        {"0x800 with another new bit", 0x808, false},
    };
    for (const auto &c : cases) {
        // With the mask 0x800 alone the registration subscribes both peers to the forwarding. With
        // 0x808 the other new bit comes along and neither is subscribed.
        on_thread(1, [&] { wal_vdev_register_event_handler(v, cb_a, nullptr, c.mask); });
        EXPECT_EQ(wal_peer_event_find(&p1, v, wal_vdev_peer_evt_forward) != nullptr, c.subscribed) << c.what;
        EXPECT_EQ(wal_peer_event_find(&p2, v, wal_vdev_peer_evt_forward) != nullptr, c.subscribed) << c.what;
        EXPECT_EQ(wal_vdev_unregister_event_handler(v, cb_a, nullptr), 0u);
        EXPECT_EQ(wal_peer_event_find(&p1, v, wal_vdev_peer_evt_forward), nullptr) << c.what;
        // Removes whatever forwarding is still registered on either peer, so the second case
        // starts without one and its expected absence means something.
        wal_peer_unregister_event(&p1, v, wal_vdev_peer_evt_forward);
        wal_peer_unregister_event(&p2, v, wal_vdev_peer_evt_forward);
    }
    // Unlinked before the two stack peers go out of scope, because the detach in TearDown runs
    // later and must not find them on the list.
    v->peer_head = v->peer_tail = nullptr;
}

TEST_F(WalVdevEvt, RemotePeerCountFollowsJoinAndLeaveAndStopsAtZero)
{
    wal_soc_peer_state *ps = wal_soc_peer_state_get();
    // The test borrows slot 3 of the peer table, so that index has to exist.
    ASSERT_GT(ps->max_sw_peer_id, 3u);
    // The slot is restored at the end, as its entry will point to a local object that is gone when
    // the test returns.
    const qcache_peer_slot saved = ps->slots[3];
    qcache_peer q = {};
    wal_peer peer = {};
    peer.sw_peer_id = 3;
    peer.vdev = v;
    q.peer = &peer;
    q.sw_peer_id = 3;
    // The id 3 has to agree in the peer, in the queue entry and in the slot, since the peer is
    // found through this table.
    ps->slots[3].sw_peer_id = 3;
    ps->slots[3].entry = &q;
    struct {
        uint32_t event, qflags;
        // The count after each step: a leave at 0 stays at 0, a join makes 1, a join with flag
        // 0x2000 is not counted, a leave returns to 0 and one more stays there. Without the stop
        // the 8-bit count would wrap to 255.
        uint8_t want;
    } steps[] = {
        {WAL_VDEV_EVT_PEER_LEFT, 0, 0},        {WAL_VDEV_EVT_PEER_JOINED, 0, 1},
        {WAL_VDEV_EVT_PEER_JOINED, 0x2000, 1}, {WAL_VDEV_EVT_PEER_LEFT, 0, 0},
        {WAL_VDEV_EVT_PEER_LEFT, 0, 0},
    };
    for (const auto &s : steps) {
        q.qpeer_flags = s.qflags;
        wal_vdev_event rec = {};
        // The event names its peer by address, as a 32-bit word in the first four data bytes.
        uint32_t pw = w32(&peer);
        memcpy(rec.data, &pw, 4);
        wal_vdev_deliver_event(v, &rec, s.event);
        /* The vdev's own handler has bit 31: its messages go to "WLAN BE". */
        std::vector<msg> m = take(2);
        ASSERT_EQ(m.size(), 1u);
        // The four common words and the four data bytes with the peer's address: 16 + 4 = 20.
        ASSERT_EQ(m[0].payload.size(), 20u);
        // The count changes only when the message is handled. No thread drains the FIFO here, so
        // the test plays the receiver and hands the payload over itself.
        wal_vdev_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size());
        EXPECT_EQ(v->peer_bk->remote_peer_count, s.want) << std::hex << s.event << " flags " << s.qflags;
    }
    ps->slots[3] = saved;
}

TEST_F(WalVdevEvt, MessageHandlerDropsBadLengthsAndUnwantedEvents)
{
    // Static because the lambda must convert to a plain function pointer and so cannot capture. It
    // is set to zero separately, as a static keeps its value if the test is run again in one
    // process.
    static int calls;
    calls = 0;
    auto counting = [](wal_vdev *, wal_vdev_event *, void *) { calls++; };
    on_thread(1, [&] { wal_vdev_register_event_handler(v, counting, nullptr, 0x8); });
    wal_vdev_event rec = {};
    wal_vdev_deliver_event(v, &rec, 0x8);
    std::vector<msg> m = take(1);
    ASSERT_EQ(m.size(), 1u);
    std::vector<uint8_t> bad = m[0].payload;
    // The payload is cut from 16 to 12 bytes, which removes the argument word. The handler has to
    // see this from the length and drop the message without calling anything.
    bad.resize(12);
    wal_vdev_event_msg_hdlr(nullptr, bad.data(), (uint16_t)bad.size());
    EXPECT_EQ(calls, 0);
    wal_vdev_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size());
    EXPECT_EQ(calls, 1);
    /* Unregistered between posting and handling: not called. */
    wal_vdev_unregister_event_handler(v, counting, nullptr);
    // The same bytes as in the successful call. The message still carries the callback's address,
    // so the handler must look for a live registration and not simply call what the message names.
    wal_vdev_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size());
    EXPECT_EQ(calls, 1);
}

TEST_F(WalVdevEvt, TsfReallocPublishesTheFlagWord)
{
    on_thread(6, [&] { wal_vdev_register_event_handler(v, cb_c, nullptr, WAL_VDEV_EVT_TSF_REALLOC); });
    wal_vdev_notify_tsf_realloc(v, 2);
    std::vector<msg> m = take(6);
    ASSERT_EQ(m.size(), 1u);
    std::vector<uint8_t> want;
    // The four-byte data form, 20 bytes in all: vdev, event 0x100000, the flag word 2 as the data,
    // then the callback and its null argument as 0.
    put32(want, w32(v));
    put32(want, 0x100000);
    put32(want, 2);
    put32(want, w32((void *)cb_c));
    put32(want, 0);
    EXPECT_EQ(m[0].payload, want);
}

}  // namespace
