/*
 * The station's receive side of power save: which frames of its access
 * point (or TDLS peer) the offload layer hears of, outside power save (the
 * first frame counted after sleeping) and in it (an access point that
 * keeps sending unicast data past the leaky-AP threshold), and the
 * message the peer event handler posts for them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/wal_rx_data_record.h"
#include "wal/wal_powersave_sta.h"
#include "wal/wal_ps_msg.h"
#include "wal/wal_tx.h"

namespace {

using namespace conn_pause_test;

constexpr uint32_t kOwner = 6;
constexpr uint8_t kApOfSta[6] = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
constexpr uint8_t kTdlsMac[6] = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x1F};
constexpr uint32_t kData = 0x08, kQosData = 0x88, kQosNull = 0xC8, kBeacon = 0x80;
const char *const kLeaky = "wal_ps_sta_process_rx_event: leaky AP detected";

class StaPs : public ConnPause {
protected:
    wal_peer *bss = nullptr;
    wal_ps_sta_ctx *h = nullptr;
    cmnos_thread_blk *saved_owner = nullptr;

    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        /* The clock starts at 0, which reads as "never entered". */
        kora_sim::advance_ticks(19200ull * 5000);
        bss = create(sta, kApOfSta);
        ASSERT_NE(bss, nullptr);
        h = wal_ps_sta_ctx_attach(sta);
        ASSERT_NE(h, nullptr);
        saved_owner = pdev->owner;
        pdev->owner = cmnos_thread_get_by_id(kOwner);
    }
    void TearDown() override
    {
        pdev->owner = saved_owner;
        wal_ps_sta_ctx_release(h);
        ConnPause::TearDown();
    }
    uint32_t now_ms() const { return (uint32_t)(cmnos_time_us() / 1000); }
    static uint32_t count(uint32_t from, const char *fmt)
    {
        uint32_t n = 0;
        for (uint32_t i = from; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
                n++;
        }
        return n;
    }
};

/* Leaky-AP detection: 10 ms after entering power save with a 50 ms
 * threshold unicast data is counted but not leaky; at 60 ms it is, once;
 * later frames give 0; multicast is neither counted nor leaky. */
TEST_F(StaPs, UnicastDataPastTheThresholdMarksTheAccessPointLeakyOnce)
{
    wal_ps_sta_set_leaky_thresh(h, 50);
    wal_ps_sta_set_ps_state(h, 1);
    const uint32_t t0 = (uint32_t)h->ps_entry_ms;
    ASSERT_NE(t0, 0u);
    const uint32_t from = wlan_log_mem_written();
    struct row {
        const char *name;
        uint32_t fc, dt, mc;
        uint32_t result, uc_count;
        bool leaky;
    } const rows[] = {
        {"multicast data", kData, 70, 1, 0, 0, false},
        {"a beacon", kBeacon, 70, 0, 0, 0, false},
        {"a QoS Null", kQosNull, 70, 0, 0, 0, false},
        {"unicast data at 10 ms", kData, 10, 0, 0, 1, false},
        {"a frame stamped before the entry", kQosData, (uint32_t)-5, 0, 0, 2, false},
        {"unicast data at 60 ms", kData, 60, 0, 1, 3, true},
        {"later unicast data", kQosData, 200, 0, 0, 4, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(_wal_ps_sta_process_rx_event(bss, r.fc, 0, t0 + r.dt, r.mc), r.result);
        EXPECT_EQ(h->uc_count, r.uc_count);
        EXPECT_EQ((h->flags & WAL_PS_STA_F_LEAKY_AP) != 0, r.leaky);
    }
    EXPECT_EQ(count(from, kLeaky), 1u);
    /* Entering power save again clears the mark and the counts. */
    wal_ps_sta_set_ps_state(h, 1);
    EXPECT_EQ(h->uc_count, 0u);
    EXPECT_EQ(h->flags & WAL_PS_STA_F_LEAKY_AP, 0u);
}

/* Outside power save: multicast and frames of a service period the
 * station expects are not told; the first other frame is, once, while
 * counting is on, every one while it is off. */
TEST_F(StaPs, OutsidePowerSaveOnlyTheFirstCountedFrameIsTold)
{
    wal_ps_sta_set_uapsd(h, 3, 1, 1); /* VO delivers: TIDs 6 and 7 */
    wal_ps_sta_set_first_rx_count(h, 1);
    const uint32_t t = now_ms();
    struct row {
        const char *name;
        uint32_t fc, qos, mc, result;
    } const rows[] = {
        {"multicast", kData, 0, 1, 0},
        {"QoS data on a delivery TID", kQosData, 6, 0, 0},
        {"QoS Null on a delivery TID", kQosNull, 7, 0, 0},
        {"QoS Null with EOSP on a delivery TID: the first counted", kQosNull, 0x16, 0, 1},
        {"data, counted after the first", kData, 0, 0, 0},
        {"QoS data on a legacy TID, counted after the first", kQosData, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(_wal_ps_sta_process_rx_event(bss, r.fc, r.qos, t, r.mc), r.result);
    }
    wal_ps_sta_set_ps_state(h, 0);
    EXPECT_EQ(_wal_ps_sta_process_rx_event(bss, kData, 0, t, 0), 1u) << "counting starts again";
    wal_ps_sta_set_first_rx_count(h, 0);
    EXPECT_EQ(_wal_ps_sta_process_rx_event(bss, kData, 0, t, 0), 1u);
    EXPECT_EQ(_wal_ps_sta_process_rx_event(bss, kData, 0, t, 0), 1u);
    /* Every TID delivers: non-QoS data is expected too. */
    for (uint32_t ac = 0; ac < 4; ac++)
        wal_ps_sta_set_uapsd(h, ac, 1, 0);
    EXPECT_EQ(_wal_ps_sta_process_rx_event(bss, kData, 0, t, 0), 0u);
}

/* Peers the hook does not know: none, one without a queue-cache entry,
 * one of a vdev without a context, a TDLS peer without its own context
 * (told, logged) and with one (its own rules). */
TEST_F(StaPs, PeersWithoutAContextAreNotTrustedButATdlsPeerIsTold)
{
    EXPECT_EQ(_wal_ps_sta_process_rx_event(nullptr, kData, 0, 1, 0), 0u);
    wal_peer stray{};
    stray.sw_peer_id = WAL_SW_PEER_ID_NONE;
    EXPECT_EQ(_wal_ps_sta_process_rx_event(&stray, kData, 0, 1, 0), 0u);
    EXPECT_EQ(_wal_ps_sta_process_rx_event(peer, kData, 0, 1, 0), 0u) << "the access point's vdev has none";
    wal_peer *tdls = create(sta, kTdlsMac);
    ASSERT_NE(tdls, nullptr);
    qpeer_type_update(qp(tdls), 0, QPEER_T_TDLS_ON_STA);
    const uint32_t from = wlan_log_mem_written();
    EXPECT_EQ(_wal_ps_sta_process_rx_event(tdls, kData, 0, 1, 1), 1u);
    EXPECT_EQ(count(from, "sta_handle is NULL for tdls case"), 1u);
    wal_ps_sta_ctx *th = wal_ps_sta_ctx_attach_tdls(sta, tdls);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(_wal_ps_sta_process_rx_event(tdls, kData, 0, 1, 1), 0u) << "multicast, by its own context";
    EXPECT_EQ(wal_ps_sta_ctx_of_peer(bss, false), h);
    wal_ps_sta_ctx_release(th);
}

/* The event handler: a data-PPDU record and a received frame reach the
 * rules with their fields; a told frame goes out as message 10 carrying
 * the peer and the event; short frames and other events do nothing. */
TEST_F(StaPs, TheEventHandlerPostsMessage10ForAToldFrame)
{
    wal_ps_sta_set_leaky_thresh(h, 50);
    wal_ps_sta_set_ps_state(h, 1);
    kora_sim::advance_ticks(19200ull * 80);
    (void)take(kOwner);

    const std::vector<uint8_t> rec = wal_rx_data::record(kQosData, 5, 16u << 4, 123456u);
    wal_peer_event ev{};
    memcpy(&ev, rec.data(), rec.size());
    wal_ps_sta_rx_event_handler(bss, &ev);
    std::vector<msg> m = take(kOwner);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_PS_MSG_ID_OFFLD);
    ASSERT_EQ(m[0].payload.size(), wal_ps_msg_size(WAL_PS_MSG_STA_RX));
    uint32_t type;
    void *subject;
    memcpy(&type, m[0].payload.data(), 4);
    memcpy(&subject, m[0].payload.data() + 8, sizeof subject);
    EXPECT_EQ(type, WAL_PS_MSG_STA_RX);
    EXPECT_EQ(subject, bss);
    EXPECT_EQ(memcmp(m[0].payload.data() + 12, &ev, WAL_PS_MSG_DATA_MAX), 0);

    /* Leaky already: the next one is not told. */
    wal_ps_sta_rx_event_handler(bss, &ev);
    EXPECT_TRUE(take(kOwner).empty());

    /* A received frame, outside power save: the first counted is told. */
    wal_ps_sta_set_ps_state(h, 0);
    wal_ps_sta_set_first_rx_count(h, 1);
    wal_peer_event fr{};
    fr.event = WAL_PEER_EVT_MGMT_RX;
    const uint8_t frame[26] = {kQosData, 0, 0, 0, 0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
    for (uint32_t len : {9u, 26u, 26u}) {
        SCOPED_TRACE(len);
        memcpy(fr.payload, &len, 4);
        memcpy(fr.payload + WAL_PEER_EVT_MGMT_FRAME_OFF, frame, sizeof frame);
        wal_ps_sta_rx_event_handler(bss, &fr);
    }
    EXPECT_EQ(take(kOwner).size(), 1u) << "the short one ignored, the second counted not told";
    wal_peer_event other{};
    other.event = WAL_PEER_EVT_BA;
    wal_ps_sta_set_ps_state(h, 0);
    wal_ps_sta_rx_event_handler(bss, &other);
    EXPECT_TRUE(take(kOwner).empty());
}

/* The access point's data frames reach the station's power save through
 * the data-PPDU event the receive status raises and its registration
 * asks for: a unicast data frame past the threshold after entering power
 * save marks the access point leaky and is told (message 10), and
 * without the registration nothing is heard. */
TEST_F(StaPs, TheAccessPointsDataFramesReachTheRegisteredReceiveHandler)
{
    constexpr uint32_t kReg = kBe;
    auto frame = [](uint16_t fc) { return wal_rx_data::record((uint16_t)(fc | 0x0200u), 5, 16u << 4, 4242u); };
    auto heard = [&](const std::vector<uint8_t> &f) {
        wal_peer_notify_event(bss, f.data(), (uint32_t)f.size(), WAL_PEER_EVT_RX_DATA);
        uint32_t n = 0;
        for (msg &m : take(kReg))
            if (m.id == WAL_PEER_EVT_MSG_ID) {
                on_thread(kReg,
                          [&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
                n++;
            }
        return n;
    };
    on_thread(kReg, [&] {
        EXPECT_EQ(wal_peer_register_event(bss, nullptr, wal_ps_sta_rx_event_handler, WAL_PEER_EVT_RX_DATA), 0u);
    });
    wal_ps_sta_set_leaky_thresh(h, 50);
    wal_ps_sta_set_ps_state(h, 1);
    kora_sim::advance_ticks(19200ull * 60);
    (void)take(kOwner);
    const uint32_t from = wlan_log_mem_written();
    EXPECT_EQ(heard(frame(kQosData)), 1u);
    EXPECT_EQ(count(from, kLeaky), 1u);
    std::vector<msg> m = take(kOwner);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_PS_MSG_ID_OFFLD);
    uint32_t type = 0, event = 0;
    memcpy(&type, m[0].payload.data(), 4);
    memcpy(&event, m[0].payload.data() + 12, 4);
    EXPECT_EQ(type, WAL_PS_MSG_STA_RX);
    EXPECT_EQ(event, WAL_PEER_EVT_RX_DATA);
    /* Unregistered: the frames reach no one. */
    on_thread(kReg, [&] { EXPECT_EQ(wal_peer_unregister_event(bss, nullptr, wal_ps_sta_rx_event_handler), 0u); });
    wal_ps_sta_set_ps_state(h, 1);
    kora_sim::advance_ticks(19200ull * 60);
    EXPECT_EQ(heard(frame(kData)), 0u);
    EXPECT_EQ(count(from, kLeaky), 1u);
}

/* A BSS peer carrying both the receive hook and the frame filter tells
 * the offload layer of each received frame once, whichever registered
 * first: a frame the hook tells of goes as message 10 only, one only the
 * filter lets through as message 9.  Two data frames with More Data from
 * the access point, while no TID is paused. */
TEST_F(StaPs, AFrameBothReceiveRegistrationsTellOfGoesToTheOffloadLayerOnce)
{
    constexpr uint32_t kReg = kBe;
    /* From the distribution system, More Data. */
    const std::vector<uint8_t> f = wal_rx_data::record((uint16_t)(kData | 0x2200u), 0, 16u << 4, 4242u);
    struct row {
        const char *name;
        bool filter_first;          /* the frame filter registered before the hook */
        bool counting;              /* first-frame counting on */
        bool leaky;                 /* in power save, past the leaky-AP threshold */
        std::vector<uint32_t> want; /* the message types, frame by frame */
    };
    const row rows[] = {
        {"hook_first", false, false, false, {WAL_PS_MSG_STA_RX, WAL_PS_MSG_STA_RX}},
        {"filter_first", true, false, false, {WAL_PS_MSG_STA_RX, WAL_PS_MSG_STA_RX}},
        {"first_frame_counting", false, true, false, {WAL_PS_MSG_STA_RX, WAL_PS_MSG_STA_RX_BUF}},
        {"leaky_access_point", true, false, true, {WAL_PS_MSG_STA_RX, WAL_PS_MSG_STA_RX_BUF}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        on_thread(kReg, [&] {
            const wal_peer_evt_cb_t first = r.filter_first ? wal_ps_sta_frame_event : wal_ps_sta_rx_event_handler;
            const wal_peer_evt_cb_t second = r.filter_first ? wal_ps_sta_rx_event_handler : wal_ps_sta_frame_event;
            EXPECT_EQ(wal_peer_register_event(bss, nullptr, first, WAL_PEER_EVT_RX_DATA | WAL_PEER_EVT_MGMT_RX), 0u);
            EXPECT_EQ(wal_peer_register_event(bss, nullptr, second, WAL_PEER_EVT_RX_DATA), 0u);
        });
        wal_ps_sta_set_first_rx_count(h, r.counting ? 1 : 0);
        wal_ps_sta_set_leaky_thresh(h, 50);
        wal_ps_sta_set_ps_state(h, r.leaky ? 1 : 0);
        kora_sim::advance_ticks(19200ull * 60);
        (void)take(kOwner);
        std::vector<uint32_t> types;
        for (int frame = 0; frame < 2; frame++) {
            wal_peer_notify_event(bss, f.data(), (uint32_t)f.size(), WAL_PEER_EVT_RX_DATA);
            for (msg &m : take(kReg))
                if (m.id == WAL_PEER_EVT_MSG_ID)
                    on_thread(kReg,
                              [&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            for (const msg &m : take(kOwner)) {
                uint32_t type = 0;
                memcpy(&type, m.payload.data(), 4);
                types.push_back(type);
            }
        }
        EXPECT_EQ(types, r.want);
        on_thread(kReg, [&] {
            EXPECT_EQ(wal_peer_unregister_event(bss, nullptr, wal_ps_sta_rx_event_handler), 0u);
            EXPECT_EQ(wal_peer_unregister_event(bss, nullptr, wal_ps_sta_frame_event), 0u);
        });
    }
    wal_ps_sta_set_first_rx_count(h, 0);
    wal_ps_sta_set_ps_state(h, 0);
}

/* The station's frame filter: a PS-Poll always, a QoS Null only when the
 * handle asks for them, data while no TID is paused, QoS data on a
 * delivery-enabled TID; what passes goes out as message 9 with the
 * event.  A pending power-management request first takes the frame's PM
 * bit as its state. */
TEST_F(StaPs, TheFrameFilterTellsOfPollsNullsAndDataByTheStationsRules)
{
    wal_ps_sta_set_uapsd(h, 2, 1, 0); /* VI delivers: TIDs 4 and 5 */
    qp(bss)->type_flags |= QPEER_T_QOS;
    wal_tid *t0 = tid(bss, 0);
    ASSERT_NE(t0, nullptr);
    const auto frame_evt = [](uint32_t fc, uint32_t qos) {
        wal_peer_event e{};
        e.event = WAL_PEER_EVT_MGMT_RX;
        uint8_t f[26] = {(uint8_t)fc, (uint8_t)(fc >> 8), 0, 0, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};
        f[24] = (uint8_t)qos;
        const uint32_t len = sizeof f;
        memcpy(e.payload, &len, 4);
        memcpy(e.payload + WAL_PEER_EVT_MGMT_FRAME_OFF, f, sizeof f);
        return e;
    };
    struct row {
        const char *name;
        uint32_t fc, qos;
        bool nulls, paused;
        uint32_t told;
    } const rows[] = {
        {"a PS-Poll", 0x10A4, 0, false, true, 1},
        {"a QoS Null the handle does not ask for", 0x11C8, 5, false, false, 0},
        {"a QoS Null the handle asks for", 0x11C8, 5, true, false, 1},
        {"data while no TID is paused", 0x0108, 0, false, false, 1},
        {"data while a TID is paused", 0x0108, 0, false, true, 0},
        {"QoS data on a delivery-enabled TID", 0x0188, 4, false, true, 1},
        {"QoS data on another TID", 0x0188, 6, false, false, 0},
        {"a beacon", 0x0080, 0, true, false, 0},
    };
    (void)take(kOwner);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_ps_sta_set_qos_null_evt(h, r.nulls ? 1 : 0);
        if (r.paused)
            pause(bss, kModA, 1u << 0);
        pump();
        ASSERT_EQ(tp(t0).pause_module_id_map != 0, r.paused);
        wal_peer_event e = frame_evt(r.fc, r.qos);
        EXPECT_EQ(wal_ps_sta_frame_event_filter(bss, &e), r.told);
        wal_ps_sta_frame_event(bss, &e);
        std::vector<msg> m = take(kOwner);
        ASSERT_EQ(m.size(), r.told);
        if (r.told) {
            EXPECT_EQ(m[0].id, WAL_PS_MSG_ID_OFFLD);
            ASSERT_EQ(m[0].payload.size(), wal_ps_msg_size(WAL_PS_MSG_STA_RX_BUF));
            uint32_t type;
            void *subject;
            memcpy(&type, m[0].payload.data(), 4);
            memcpy(&subject, m[0].payload.data() + 8, sizeof subject);
            EXPECT_EQ(type, WAL_PS_MSG_STA_RX_BUF);
            EXPECT_EQ(subject, bss);
            EXPECT_EQ(memcmp(m[0].payload.data() + 8 + sizeof subject, &e, WAL_PS_MSG_DATA_MAX), 0);
        }
        if (r.paused)
            unpause(bss, kModA, 1u << 0);
        pump();
    }
    /* A pending request takes the PM bit of the station's next frame, told or not. */
    wal_ps_sta_set_qos_null_evt(h, 0);
    wal_peer_event asleep = frame_evt(0x11C8, 5), awake = frame_evt(0x0188, 6);
    (void)wal_ps_sta_frame_event_filter(bss, &asleep);
    EXPECT_EQ(h->pm_req_state, 0u) << "no request pending";
    wal_ps_sta_pm_req_set(h, 1);
    (void)wal_ps_sta_frame_event_filter(bss, &asleep);
    EXPECT_EQ(h->pm_req_state, WAL_PS_STA_PM_REQ_SLEEP);
    (void)wal_ps_sta_frame_event_filter(bss, &awake);
    EXPECT_EQ(h->pm_req_state, WAL_PS_STA_PM_REQ_AWAKE);
    /* Peers without a handle, other events, a short frame. */
    wal_peer_event poll = frame_evt(0x10A4, 0);
    EXPECT_EQ(wal_ps_sta_frame_event_filter(peer, &poll), 0u) << "the access point's vdev has no handle";
    wal_peer_event other{};
    other.event = WAL_PEER_EVT_BA;
    EXPECT_EQ(wal_ps_sta_frame_event_filter(bss, &other), 0u);
    const uint32_t len = 9;
    memcpy(poll.payload, &len, 4);
    EXPECT_EQ(wal_ps_sta_frame_event_filter(bss, &poll), 0u);
    (void)take(kOwner);
}

}  // namespace
