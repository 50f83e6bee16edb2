/*
 * Pdev events and power state, on a soc attached from a configuration and
 * real WLAN threads: registration records and the mask union, the thread
 * each handler's mask selects, the copies that message 14 carries, records
 * unregistered while a dispatch runs, events that lost their subscriber
 * before delivery, and the power-state requests with their log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wlan/coex/wal_coex_sched_ops.h"

namespace {

using namespace wal_test;

constexpr uint32_t kRunBit = 9;
constexpr uint32_t kBeId = 2, kOwnerId = 1, kSecondId = 6, kRegId = 3;
constexpr uint32_t kCmdRecs = 16;

/* A second callback beside record_cb: (callback, arg) pairs differ by either. */
void other_cb(void *pdev, void *evt, void *arg) { record_cb(pdev, evt, arg); }

uint32_t list_len(const wal_pdev *pdev)
{
    uint32_t n = 0;
    for (auto *h = (const wal_event_handler *)pdev->evt_list; h != nullptr; h = h->next)
        n++;
    return n;
}

uint32_t log_count_since(uint32_t seq, const char *fmt, std::vector<wlan_log_mem_rec> *out = nullptr)
{
    uint32_t n = 0;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0) {
            n++;
            if (out != nullptr)
                out->push_back(r);
        }
    }
    return n;
}

/* The soc attached with kCmdRecs pdev command records, and real threads:
 * "WLAN BE", the pdev's owner and secondary thread, and "T3" on which the
 * tests register. */
class PdevEvt : public thr_test::Threads, protected soc_env {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        soc_prepare();
        cfg.pdev_cmd_count = kCmdRecs;
        ASSERT_EQ(soc_attach(), 0u);
        ASSERT_NE(pdev, nullptr);
        /* The tests count the list's records from an empty list: the
         * connection pause's and the coex engine's own handlers of the
         * attach go. */
        ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, wal_conn_pause_pdev_event_hdlr, nullptr), 0u);
        (void)wal_pdev_unregister_event_handler(pdev, wal_coex_pdev_power_evt, nullptr);

        deliveries_reset();
        run_row_init();
        cmnos_thread_msg_data_handler_set(WAL_PDEV_EVT_MSG_ID, wal_pdev_event_msg_handler, nullptr);
        /* Room for several full-size events in each receiving FIFO: a
         * thread frees a message's slots only when its drain ends, which
         * may come after the test has already seen the callback run. */
        def(kBeId, "WLAN BE").main_msgs = 64;
        def(kOwnerId, "WLAN RT0").main_msgs = 64;
        def(kSecondId, "WLAN TAC0").main_msgs = 64;
        def(kRegId, "T3").own.push_back({kRunBit, run_row, nullptr});
        start();
        pdev->owner = cmnos_thread_get_by_id(kOwnerId);
        pdev->secondary_thread = cmnos_thread_get_by_id(kSecondId);
    }
    void TearDown() override
    {
        Threads::TearDown();
        soc_restore();
    }
    /* Runs fn on the thread that registers in the tests ("T3"). */
    void on_reg_thread(std::function<void()> fn)
    {
        run_on(cmnos_thread_get_by_id(kRegId), kRunBit, std::move(fn));
    }
    void publish(uint32_t event, uint8_t fill = 0)
    {
        wal_pdev_event e;
        memset(&e, fill, sizeof(e));
        wal_pdev_notify_event(pdev, &e, event);
    }
    /* A marker delivered on "WLAN BE": everything posted there before it
     * has been handled once it arrives. */
    void expect_only_marker_next()
    {
        ASSERT_EQ(wal_pdev_register_event_handler(pdev, other_cb, (void *)0xEEu, WAL_PDEV_EVT_ON_BE | 0x10u), 0u);
        publish(0x10u);
        delivery d = next_delivery();
        EXPECT_EQ(d.arg, 0xEEu) << "an event arrived before the marker: event 0x" << std::hex << d.rec.event_id;
        EXPECT_EQ(d.rec.event_id, 0x10u);
    }
};

/* ---- registration --------------------------------------------------------------------- */

TEST_F(PdevEvt, SameCallbackAndArgKeepsOneRecordAndTakesTheNewMask)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, 0x2), 0u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, 0x2), 0u);
    EXPECT_EQ(list_len(pdev), 1u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, 0x4), 0u);
    EXPECT_EQ(list_len(pdev), 1u);
    EXPECT_EQ(pdev->evt_union_mask, 0x4u);
    /* Another arg, or another callback, is another registration. */
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)2, 0x8), 0u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, other_cb, (void *)1, 0x100), 0u);
    EXPECT_EQ(list_len(pdev), 3u);
    EXPECT_EQ(pdev->evt_union_mask, 0x10Cu);
    wal_event_handler *h = wal_event_handler_find(pdev, record_cb, (void *)1, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, (wal_event_handler *)pdev->evt_list) << "kept in registration order";
    EXPECT_EQ(h->event_mask, 0x4u);
    EXPECT_EQ(h->thread_id, 0xFFFFu) << "registered outside the WLAN threads";

    EXPECT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)3), 3u);
    EXPECT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)2), 0u);
    EXPECT_EQ(pdev->evt_union_mask, 0x104u);
    EXPECT_EQ(list_len(pdev), 2u);
    /* The tail follows an unlink: a new record still lands at the end. */
    EXPECT_EQ(wal_pdev_unregister_event_handler(pdev, other_cb, (void *)1), 0u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, other_cb, (void *)7, 0x1), 0u);
    EXPECT_EQ(((wal_event_handler *)pdev->evt_list)->next->arg, (void *)7);
    EXPECT_EQ(list_len(pdev), 2u);
}

TEST_F(PdevEvt, AnExhaustedHandlerPoolRefusesWithTwo)
{
    uint32_t ok = 0;
    while (ok <= kCmdRecs && wal_pdev_register_event_handler(pdev, record_cb, (void *)(uintptr_t)ok, 0x2) == 0)
        ok++;
    EXPECT_EQ(ok, kCmdRecs);
    EXPECT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)999, 0x2), 2u);
    /* A freed record can be taken again. */
    ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)0), 0u);
    EXPECT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)999, 0x2), 0u);
}

/* ---- delivery thread ------------------------------------------------------------------- */

TEST_F(PdevEvt, TheMaskChoosesTheDeliveryThread)
{
    struct row {
        uint32_t mask;
        uint32_t event;
        uint32_t thread_id;
    };
    const row rows[] = {
        {WAL_PDEV_EVT_ON_BE | 0x1, 0x1, kBeId},
        {WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_ON_SECONDARY | 0x2, 0x2, kBeId},
        {WAL_PDEV_EVT_ON_SECONDARY | 0x1, 0x1, kSecondId},
        {WAL_PDEV_EVT_ON_SECONDARY | 0x2, 0x2, kSecondId},
        {0x2, 0x2, kOwnerId},
        {0x4, 0x4, kOwnerId},
        {0x800, 0x800, kOwnerId},
        {0x1000, 0x1000, kOwnerId},
        {0x8000, 0x8000, kOwnerId},
        {0x2000000, 0x2000000, kOwnerId},
        {0x8000000, 0x8000000, kOwnerId},
        {0x10000000, 0x10000000, kOwnerId},
        /* any owner bit moves every event of the mask to the owner */
        {0x1 | 0x2, 0x1, kOwnerId},
        {0x1, 0x1, kRegId},
        {0x8, 0x8, kRegId},
        {0x100, 0x100, kRegId},
        {0x4000, 0x4000, kRegId},
        {0x400000, 0x400000, kRegId},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << r.mask);
        uint32_t rc = 1;
        on_reg_thread([&] { rc = wal_pdev_register_event_handler(pdev, record_cb, (void *)0x55, r.mask); });
        ASSERT_EQ(rc, 0u);
        publish(r.event);
        delivery d = next_delivery();
        EXPECT_EQ(d.thread_id, r.thread_id);
        EXPECT_EQ(d.pdev, pdev);
        EXPECT_EQ(d.arg, 0x55u);
        EXPECT_EQ(d.rec.event_id, r.event);
        ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)0x55), 0u);
    }
    /* Without a secondary thread, bit 30 falls back to the owner. */
    pdev->secondary_thread = nullptr;
    EXPECT_EQ(wal_pdev_evt_thread_select(pdev, WAL_PDEV_EVT_ON_SECONDARY | 1, kRegId), pdev->owner);
    /* A registrant outside the WLAN threads has no thread to receive on. */
    EXPECT_EQ(wal_pdev_evt_thread_select(pdev, 0x1, 0xFFFF), nullptr);
}

TEST_F(PdevEvt, EachMatchingHandlerGetsItsOwnMessageInListOrder)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, WAL_PDEV_EVT_ON_BE | 0x2 | 0x4), 0u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)2, WAL_PDEV_EVT_ON_BE | 0x8), 0u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)3, WAL_PDEV_EVT_ON_BE | 0x4), 0u);
    publish(0x4);
    EXPECT_EQ(next_delivery().arg, 1u);
    EXPECT_EQ(next_delivery().arg, 3u);
    /* Nobody wants 0x20: nothing is posted. */
    publish(0x20);
    expect_only_marker_next();
}

/* ---- what message 14 carries ---------------------------------------------------------- */

TEST_F(PdevEvt, MessageSizesFollowTheEventTable)
{
    struct row {
        uint32_t event, payload, msg;
    };
    const row rows[] = {
        {0x1, 0, 16},      {0x2, 4, 20},        {0x8, 8, 24},          {0x100, 8, 24},
        {0x200, 8, 24},    {0x800, 12, 28},     {0x1000, 132, 148},    {0x2000, 4, 20},
        {0x4000, 0, 16},   {0x10000, 2, 18},    {0x40000, 1, 17},      {0x2000000, 12, 28},
        {0x4000000, 8, 24}, {0x8000000, 140, 156}, {0x10000000, 24, 156}, {0x20000000, 4, 20},
        {0x200000, 140, 156}, {0x40000000, 140, 156},
    };
    for (const row &r : rows) {
        EXPECT_EQ(wal_pdev_evt_payload_bytes(r.event), r.payload) << std::hex << r.event;
        EXPECT_EQ(wal_pdev_evt_msg_bytes(r.event), r.msg) << std::hex << r.event;
    }
}

TEST_F(PdevEvt, ListedEventsCopyTheirPayloadAndWholeRecordEventsTheFullRecord)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)9, WAL_PDEV_EVT_ON_BE | 0x8 | 0x200000), 0u);
    wal_pdev_event e;
    for (uint32_t i = 0; i < sizeof(e); i++)
        ((uint8_t *)&e)[i] = (uint8_t)(0x80 + i);
    wal_pdev_notify_event(pdev, &e, 0x8);
    EXPECT_EQ(e.event_id, 0x8u) << "the dispatcher writes the event id into the record";
    delivery d = next_delivery();
    EXPECT_EQ(d.rec.event_id, 0x8u);
    EXPECT_EQ(d.rec.spare, 0u);
    for (uint32_t i = 0; i < WAL_PDEV_EVT_PAYLOAD_BYTES; i++)
        ASSERT_EQ(d.rec.payload[i], i < 8 ? (uint8_t)(0x88 + i) : 0u) << i;

    /* An unlisted event carries the record from its start, all 140 bytes
     * of it (the last byte included), and nothing beyond it. */
    wal_pdev_notify_event(pdev, &e, 0x200000);
    d = next_delivery();
    EXPECT_EQ(d.rec.event_id, 0x200000u);
    EXPECT_EQ(memcmp(&d.rec.spare, &e.spare, 4), 0);
    EXPECT_EQ(memcmp(d.rec.payload, e.payload, sizeof(e.payload)), 0);
    EXPECT_EQ(d.rec.payload[WAL_PDEV_EVT_PAYLOAD_BYTES - 1], (uint8_t)(0x80 + 139));
}

TEST_F(PdevEvt, MessageHandlerReadsTheMessageLayoutAndDropsMalformedOnes)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)0, 0x2000), 0u);
    /* {pdev, event id, payload (4), callback, arg}, little-endian words. */
    uint8_t m[20];
    const uint32_t words[5] = {(uint32_t)(uintptr_t)pdev, 0x2000, 0x00070005,
                               (uint32_t)(uintptr_t)&record_cb, 0xABCD};
    memcpy(m, words, sizeof(m));
    const uint8_t golden_ev[8] = {0x00, 0x20, 0x00, 0x00, 0x05, 0x00, 0x07, 0x00};
    EXPECT_EQ(memcmp(m + 4, golden_ev, 8), 0);

    wal_pdev_event_msg_handler(nullptr, m, sizeof(m));
    ASSERT_EQ(g_deliveries.size(), 1u) << "called in place on the handling thread";
    delivery d = next_delivery();
    EXPECT_EQ(d.arg, 0xABCDu);
    EXPECT_EQ(d.rec.event_id, 0x2000u);
    EXPECT_EQ(d.rec.payload[0], 5u);
    EXPECT_EQ(d.rec.payload[2], 7u);

    wal_pdev_event_msg_handler(nullptr, m, sizeof(m) - 1);   /* not this event's size */
    wal_pdev_event_msg_handler(nullptr, m, 8);               /* shorter than any message */
    uint32_t other = 0x4;                                    /* 20 bytes, but 0x4 is unwanted */
    memcpy(m + 4, &other, 4);
    wal_pdev_event_msg_handler(nullptr, m, sizeof(m));
    EXPECT_TRUE(g_deliveries.empty());
}

/* ---- unsubscribing ---------------------------------------------------------------------- */

TEST_F(PdevEvt, UnregisterDuringADispatchMarksAndTheDispatchFreesAtItsEnd)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, WAL_PDEV_EVT_ON_BE | 0x2), 0u);
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)2, WAL_PDEV_EVT_ON_BE | 0x2), 0u);
    wal_event_handler *h2 = wal_event_handler_find(pdev, record_cb, (void *)2, 0);
    /* As from a callback while a dispatch of this pdev is running. */
    pdev->evt_dispatch_depth = 1;
    ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)2), 0u);
    EXPECT_EQ(h2->deleted, 1u);
    EXPECT_EQ(list_len(pdev), 2u);
    publish(0x2);   /* nested in the "running" one: skips, frees nothing */
    EXPECT_EQ(next_delivery().arg, 1u);
    EXPECT_EQ(list_len(pdev), 2u);
    /* Registering again revives the marked record. */
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)2, WAL_PDEV_EVT_ON_BE | 0x2), 0u);
    EXPECT_EQ(h2->deleted, 0u);
    ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)2), 0u);

    pdev->evt_dispatch_depth = 0;
    publish(0x2);   /* the outermost dispatch purges */
    EXPECT_EQ(next_delivery().arg, 1u);
    EXPECT_EQ(list_len(pdev), 1u);
    EXPECT_EQ(pdev->evt_dispatch_depth, 0u);
    EXPECT_EQ(wal_event_handler_find(pdev, record_cb, (void *)2, 0), nullptr);
    expect_only_marker_next();
}

TEST_F(PdevEvt, AnEventWhoseLastSubscriberLeftBeforeDeliveryIsDropped)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, WAL_PDEV_EVT_ON_BE | 0x2), 0u);
    block(cmnos_thread_get_by_id(kBeId));
    publish(0x2);
    ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)1), 0u);
    unblock();
    expect_only_marker_next();
}

/* ---- the "no vdev" event --------------------------------------------------------------- */

TEST_F(PdevEvt, WantingTheNoVdevEventBridgesVdevEvent0x800OfEveryVdev)
{
    static wal_vdev v;
    v = wal_vdev{};
    v.pdev = pdev;
    void *saved_head = pdev->vdev_list_head;
    pdev->vdev_list_head = &v;

    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)4, WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_NO_VDEV),
              0u);
    ASSERT_NE(v.handler_head, nullptr);
    EXPECT_EQ(v.handler_head->callback, (void (*)(void *, void *, void *))wal_pdev_vdev_evt_bridge);
    EXPECT_EQ(v.handler_head->arg, (void *)pdev);
    EXPECT_EQ(v.handler_head->event_mask, WAL_PDEV_VDEV_EVT_BRIDGE_MASK);
    EXPECT_EQ(v.handler_head->next, nullptr);

    /* A mask change that keeps 0x4000 does not register again. */
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)4,
                                              WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_NO_VDEV | 0x2),
              0u);
    EXPECT_EQ(v.handler_head->next, nullptr);

    /* The bridge publishes 0x4000 on vdev event 0x800 while no vdev counts. */
    wal_vdev_event ve = {};
    ve.event = 0x800;
    wal_pdev_vdev_evt_bridge(&v, &ve, pdev);
    delivery d = next_delivery();
    EXPECT_EQ(d.rec.event_id, WAL_PDEV_EVT_NO_VDEV);
    ve.event = 0x400;
    wal_pdev_vdev_evt_bridge(&v, &ve, pdev);
    expect_only_marker_next();

    ASSERT_EQ(wal_pdev_unregister_event_handler(pdev, record_cb, (void *)4), 0u);
    EXPECT_EQ(v.handler_head, nullptr) << "the last 0x4000 subscriber left";
    pdev->vdev_list_head = saved_head;
}

/* ---- power state -------------------------------------------------------------------------- */

TEST_F(PdevEvt, PowerStateChangesPublishOnceWithPreviousAndNewState)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1,
                                              WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_POWER_DOWN | WAL_PDEV_EVT_POWER_UP),
              0u);
    const char *fmt = "SET_POWER_STATE pdev = %d current = 0x%x desired = 0x%x nested(ret) = %d";
    const char *dur_fmt = "mac:%d event:%d callback:0x%x duration:%d";
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t before = pdev->power_state;
    ASSERT_NE(before, 2u);

    EXPECT_EQ(wal_pdev_set_power_state(pdev, 2), 0u);
    delivery d = next_delivery();
    EXPECT_EQ(d.rec.event_id, WAL_PDEV_EVT_POWER_UP);
    uint32_t prev_new[2];
    memcpy(prev_new, d.rec.payload, 8);
    EXPECT_EQ(prev_new[0], before);
    EXPECT_EQ(prev_new[1], 2u);
    EXPECT_EQ(pdev->power_state, 2u);
    EXPECT_EQ(pdev->power_state_done, 2u);

    /* The same state again: no log, no event. */
    EXPECT_EQ(wal_pdev_set_power_state(pdev, 2), 0u);
    expect_only_marker_next();

    EXPECT_EQ(wal_pdev_set_power_state(pdev, 1), 0u);
    d = next_delivery();
    EXPECT_EQ(d.rec.event_id, WAL_PDEV_EVT_POWER_DOWN);
    memcpy(prev_new, d.rec.payload, 8);
    EXPECT_EQ(prev_new[0], 2u);
    EXPECT_EQ(prev_new[1], 1u);

    /* State 3 publishes nothing, but completes. */
    EXPECT_EQ(wal_pdev_set_power_state(pdev, 3), 0u);
    EXPECT_EQ(pdev->power_state_done, 3u);
    expect_only_marker_next();

    std::vector<wlan_log_mem_rec> logs;
    ASSERT_EQ(log_count_since(seq, fmt, &logs), 3u);
    const uint32_t want[3][4] = {{0, before, 2, 0}, {0, 2, 1, 0}, {0, 1, 3, 0}};
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_EQ(logs[i].nargs, 4u);
        for (uint32_t a = 0; a < 4; a++)
            EXPECT_EQ(logs[i].args[a], want[i][a]) << i << "," << a;
    }
    std::vector<wlan_log_mem_rec> durs;
    ASSERT_EQ(log_count_since(seq, dur_fmt, &durs), 2u) << "only the power events are timed";
    EXPECT_EQ(durs[0].args[1], WAL_PDEV_EVT_POWER_UP);
    EXPECT_EQ(durs[0].args[2], (uint32_t)(uintptr_t)&record_cb);
    EXPECT_EQ(durs[1].args[1], WAL_PDEV_EVT_POWER_DOWN);
}

TEST_F(PdevEvt, GoingDownIsAnnouncedOnlyByThePdevWhoseFirstWordIsZero)
{
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, record_cb, (void *)1, WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_POWER_DOWN),
              0u);
    pdev->power_state = 2;
    pdev->mac_id = 1;
    EXPECT_EQ(wal_pdev_set_power_state(pdev, 1), 0u);
    pdev->mac_id = 0;
    EXPECT_EQ(pdev->power_state_done, 1u);
    expect_only_marker_next();
}

}  // namespace
