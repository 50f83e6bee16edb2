/*
 * Peer fast path: message 4's length per event, the event that reaches a
 * peer at most once, the receive RSSI fold, the key words and the key-id
 * octet (checked against tshark's CCMP header decode), the multi-link link
 * lookups and the software MSDU queues.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/conn_pause_fixture.h"
#include "tests/support/shell.h"
#include "tests/support/wal_tx_setup_calls_double.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_compl.h"

namespace {

using namespace conn_pause_test;

std::vector<uint32_t> g_evt_seen;
void evt_a(wal_peer *, wal_peer_event *e) { g_evt_seen.push_back(e->event); }
void evt_b(wal_peer *, wal_peer_event *e) { g_evt_seen.push_back(e->event | 1u); }

class PeerFast : public ConnPause {
protected:
    void reg(wal_peer_evt_cb_t cb, uint32_t mask)
    {
        uint32_t st = 1;
        on_thread(kBe, [&] { st = wal_peer_register_event(peer, nullptr, cb, mask); });
        ASSERT_EQ(st, 0u);
    }
};

/* ---- event delivery --------------------------------------------------------------------------- */

TEST_F(PeerFast, MessageFourCarriesTheEventsTableLengthThenTheCallbackAndThePeer)
{
    reg(evt_a, 0x20000u);
    wal_peer_event e = {};
    for (uint32_t i = 0; i < sizeof(e.payload); i++)
        e.payload[i] = (uint8_t)(0x40 + i);
    on_thread(6, [&] { wal_peer_notify_event(peer, &e, wal_peer_event_size(0x20000u), 0x20000u); });
    const std::vector<msg> m = threads.take(kBe);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_PEER_EVT_MSG_ID);
    ASSERT_EQ(m[0].payload.size(), 28u + 6u);
    uint32_t w;
    memcpy(&w, m[0].payload.data(), 4);
    EXPECT_EQ(w, 0x20000u);
    for (uint32_t i = 8; i < 28; i++)
        EXPECT_EQ(m[0].payload[i], 0x40 + i - 8) << i;
    memcpy(&w, m[0].payload.data() + 28, 4);
    EXPECT_EQ(w, (uint32_t)(uintptr_t)evt_a);
    uint16_t id;
    memcpy(&id, m[0].payload.data() + 32, 2);
    EXPECT_EQ(id, peer->sw_peer_id);
}

/* The transmit frame event's 28 bytes: time, value, TID number, then the
 * 16-bit frame control and QoS control side by side. */
TEST_F(PeerFast, TheFrameCompletionEventCarriesFrameAndQosControlInItsLastWord)
{
    reg(evt_a, 0x20000u);
    wal_tid *t = tid(peer, 5);
    ASSERT_NE(t, nullptr);
    user_status u{};
    u.ts_lo = 0x11223344;
    u.ts_hi = 0x55667788;
    u.fc = 0x0288;
    u.qos_ctrl = 0x0085;
    on_thread(6, [&] { tx_send_frame_compl_event(peer->pdev, t, &u, nullptr, 0xA1u); });
    const std::vector<msg> m = threads.take(kBe);
    ASSERT_EQ(m.size(), 1u);
    const std::vector<uint8_t> want = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x33,
                                       0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xA1, 0x00, 0x00, 0x00,
                                       0x05, 0x00, 0x00, 0x00, 0x88, 0x02, 0x85, 0x00};
    ASSERT_EQ(m[0].payload.size(), want.size() + 6u);
    EXPECT_EQ(std::vector<uint8_t>(m[0].payload.begin(), m[0].payload.begin() + 28), want);
}

TEST_F(PeerFast, TheWatchedEventReachesAPeerOnceWhateverTheHandlers)
{
    g_evt_seen.clear();
    reg(evt_a, WAL_PEER_EVT_PRESEND_PS);
    reg(evt_b, WAL_PEER_EVT_PRESEND_PS);
    on_thread(6, [&] { wal_peer_notify_event(peer, nullptr, WAL_PEER_EVT_PRESEND_PS); });
    on_thread(6, [&] { wal_peer_notify_event(peer, nullptr, WAL_PEER_EVT_PRESEND_PS); });
    std::vector<msg> m = threads.take(kBe);
    ASSERT_EQ(m.size(), 1u) << "two handlers, two events: one message";
    on_thread(kBe, [&] { wal_peer_event_msg_hdlr(nullptr, m[0].payload.data(), (uint16_t)m[0].payload.size()); });
    EXPECT_EQ(g_evt_seen.size(), 1u);
    /* Once handled, the next one goes out again. */
    on_thread(6, [&] { wal_peer_notify_event(peer, nullptr, WAL_PEER_EVT_PRESEND_PS); });
    EXPECT_EQ(threads.take(kBe).size(), 1u);
}

/* ---- receive RSSI ------------------------------------------------------------------------------- */

TEST_F(PeerFast, RssiFold)
{
    struct row {
        int8_t avg, rssi, want;
    };
    const row rows[] = {
        {0, -60, -60},   /* a first value sets the average */
        {-60, -40, -55}, /* -60 + 15 - 10 */
        {-60, -60, -60},
        {-7, -128, -7 + 2 - 32}, /* arithmetic shifts: -7 >> 2 is -2 */
        {40, 20, 40 - 10 + 5},
    };
    for (const row &r : rows)
        EXPECT_EQ(wal_rssi_avg_fold(r.avg, r.rssi), r.want) << (int)r.avg << " " << (int)r.rssi;
}

TEST_F(PeerFast, RssiOfAPeersFramesGoesToItsStatisticsAndThePdev)
{
    wal_peer_rssi_stats *s = wal_peer_rssi_stats_get(peer);
    ASSERT_NE(s, nullptr);
    memset(s, 0, sizeof(*s));
    wal_pdev_rssi *p = wal_pdev_rssi_get(pdev);
    ASSERT_NE(p, nullptr);
    p->chain_a[0][0] = -50;
    p->chain_a[1][0] = WAL_RSSI_INVALID;
    p->chain_words[0] = 0x1122334455667788ull;
    wal_peer_rx_rssi_update(pdev, peer, -60, 1, 0);
    EXPECT_EQ(s->data_avg, -60) << "a first value sets the average";
    EXPECT_EQ(s->data_updates, 1u);
    EXPECT_EQ(s->chain_avg[0], -50);
    EXPECT_EQ(s->chain_avg[1], 0) << "-128 is read as 0";
    EXPECT_EQ(s->chain_words[0], 0x1122334455667788ull);
    EXPECT_EQ(p->vdev_chain_words[0], 0x1122334455667788ull);
    EXPECT_EQ(p->vdev_id, ap->vdev_id);
    wal_peer_rx_rssi_update(pdev, peer, -40, 1, 1);
    EXPECT_EQ(s->data_avg, -55);
    EXPECT_EQ(s->last_data_rssi, -40);
    EXPECT_EQ(s->data_updates, 2u);
    /* An invalid RSSI changes nothing. */
    const wal_peer_rssi_stats before = *s;
    const wal_pdev_rssi pbefore = *p;
    wal_peer_rx_rssi_update(pdev, peer, WAL_RSSI_INVALID, 1, 0);
    wal_peer_rx_rssi_update(pdev, nullptr, WAL_RSSI_INVALID, 0, 0);
    EXPECT_EQ(memcmp(&before, s, sizeof(before)), 0);
    EXPECT_EQ(memcmp(&pbefore, p, sizeof(pbefore)), 0);
    /* Management frames: their own fields, no average. */
    wal_peer_rx_rssi_update(pdev, peer, -70, 0, 0);
    EXPECT_EQ(s->last_mgmt_rssi, -70);
    EXPECT_EQ(s->peer_last_mgmt_rssi, -70);
    EXPECT_EQ(p->last_mgmt_rssi, -70);
    EXPECT_EQ(s->data_avg, -55);
    /* Without a peer only the pdev keeps it. */
    wal_peer_rx_rssi_update(pdev, nullptr, -30, 1, 0);
    EXPECT_EQ(p->last_rssi, -30);
    EXPECT_EQ(p->last_data_rssi, -30);
    EXPECT_EQ(s->last_data_rssi, -40);
}

/* ---- key words ------------------------------------------------------------------------------------- */

TEST_F(PeerFast, KeyWordsPackTheKeyLittleEndianAndLeaveTheRest)
{
    wal_ppdu_key keys[2] = {};
    for (uint32_t i = 0; i < 5; i++)
        keys[1].key[i] = (uint8_t)(0xA0 + i);
    keys[1].key_len = 5;
    keys[1].cipher = 1;
    keys[1].key_id = 2;
    std::array<uint32_t, WAL_PPDU_KEY_WORDS> w;
    w.fill(0xEEEEEEEEu);
    EXPECT_EQ(wal_ppdu_key_words(keys, 2, w.data(), 1), 0x80u);
    EXPECT_EQ(w[0], 0xA3A2A1A0u);
    EXPECT_EQ(w[1], 0x000000A4u) << "the fifth byte in the low byte of word 1";
    for (uint32_t i = 2; i < WAL_PPDU_KEY_WORDS; i++)
        EXPECT_EQ(w[i], 0xEEEEEEEEu) << i;
    /* A 16-byte key with its MIC keys fills words 0-7. */
    for (uint32_t i = 0; i < 16; i++)
        keys[0].key[i] = (uint8_t)i;
    keys[0].key_len = 16;
    memset(keys[0].mic_tx, 0x11, 8);
    memset(keys[0].mic_rx, 0x22, 8);
    keys[0].cipher = 3;
    w.fill(0xEEEEEEEEu);
    wal_ppdu_key_words(keys, 2, w.data(), 0);
    const uint32_t golden[8] = {
        0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C, 0x11111111, 0x11111111, 0x22222222, 0x22222222};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(w[i], golden[i]) << i;
    /* An index outside the table writes nothing. */
    w.fill(0);
    EXPECT_EQ(wal_ppdu_key_words(keys, 2, w.data(), 2), 0u);
    EXPECT_EQ(w[0], 0u);
}

TEST_F(PeerFast, KeyIdOctetByCipher)
{
    struct row {
        uint32_t cipher, key_id, octet;
    };
    const row rows[] = {{4, 1, 0x60},
                        {5, 3, 0xE0},
                        {6, 0, 0x20},
                        {8, 2, 0xA0},
                        {9, 1, 0x60},
                        {10, 1, 0x60},
                        {1, 1, 0x40},
                        {2, 3, 0xC0},
                        {3, 0, 0x00},
                        {7, 2, 2},
                        {11, 3, 3},
                        {0, 1, 0},
                        {12, 1, 0},
                        {0xFF, 1, 0}};
    for (const row &r : rows)
        EXPECT_EQ(wal_key_id_octet(r.cipher, r.key_id), r.octet) << r.cipher << "/" << r.key_id;
}

/* The octet of cipher 4 (CCMP) with key id 1 as a protocol analyser reads
 * it in a protected frame's CCMP header: key index 1, extended IV set. */
TEST_F(PeerFast, CcmpKeyIdOctetDecodesAsKeyIndexOneWithExtendedIv)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const uint8_t octet = (uint8_t)wal_key_id_octet(4, 1);
    ASSERT_EQ(octet, 0x60u);
    std::vector<uint8_t> f = {0x88, 0x41, 0x00, 0x00};
    f.insert(f.end(), kApMac, kApMac + 6);
    f.insert(f.end(), kPeerMac, kPeerMac + 6);
    f.insert(f.end(), kApMac, kApMac + 6);
    const uint8_t tail[] = {0x00,
                            0x00,
                            0x05,
                            0x00, /* sequence, QoS control */
                            0x07,
                            0x00,
                            0x00,
                            octet,
                            0x00,
                            0x00,
                            0x00,
                            0x00}; /* CCMP header, PN 7 */
    f.insert(f.end(), tail, tail + sizeof(tail));
    f.insert(f.end(), 24, 0xAA); /* data and MIC */
    const std::string path = ::testing::TempDir() + "/ccmp_keyid.pcap";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const uint32_t gh[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 105};
    const uint32_t ph[4] = {0, 0, (uint32_t)f.size(), (uint32_t)f.size()};
    fwrite(gh, 1, sizeof(gh), out);
    fwrite(ph, 1, sizeof(ph), out);
    fwrite(f.data(), 1, f.size(), out);
    fclose(out);
    EXPECT_EQ(
        test_support::shell_output("tshark -r " + path + " -T fields -e wlan.wep.key -e wlan.ccmp.extiv 2>/dev/null"),
        "1\t0x000000000007\n");
}

/* ---- multi-link lookups -------------------------------------------------------------------------- */

TEST_F(PeerFast, LinkIndexByHardwareLink)
{
    ml_links(3);
    ASSERT_FALSE(HasFatalFailure());
    const wal_ml_peer *ml = wal_get_ml_peer_noassert(3);
    ASSERT_NE(ml, nullptr);
    EXPECT_EQ(wal_ml_peer_link_idx_by_hw_link(ml, 1), 0u);
    EXPECT_EQ(wal_ml_peer_link_idx_by_hw_link(ml, 4), 1u);
    const int8_t before = trace_index();
    EXPECT_EQ(wal_ml_peer_link_idx_by_hw_link(ml, 3), 0xFFu);
    EXPECT_NE(trace_index(), before);
    EXPECT_EQ(wal_ml_peer_link_idx_by_hw_link(nullptr, 1), 0xFFu);
    /* A received PPDU of the multi-link peer finds this chip's link. */
    wal_rx_ml_peer_hook_set([](const void *) { return 3u; });
    EXPECT_EQ(wal_ml_rx_link_peer_get(nullptr, pdev), peer->sw_peer_id);
    wal_rx_ml_peer_hook_set([](const void *) { return 0xFFFu; });
    EXPECT_EQ(wal_ml_rx_link_peer_get(nullptr, pdev), WAL_SW_PEER_ID_NONE);
    wal_rx_ml_peer_hook_set(nullptr);
    EXPECT_EQ(wal_ml_rx_link_peer_get(nullptr, pdev), WAL_SW_PEER_ID_NONE);
    /* The address search table's dump names the same link by the id. */
    EXPECT_EQ(wal_ast_ml_link_sw_peer_id(pdev, 3), peer->sw_peer_id);
    EXPECT_EQ(wal_ast_ml_link_sw_peer_id(pdev, 0xFFF), WAL_SW_PEER_ID_NONE);
    EXPECT_EQ(wal_ast_ml_link_sw_peer_id(nullptr, 3), WAL_SW_PEER_ID_NONE);
}

/* ---- software MSDU queues --------------------------------------------------------------------------- */

TEST_F(PeerFast, SoftwareMsduQueuesMirrorTheHardwareQueuesOfTheirTypes)
{
    wal_tid *t = tid(peer, 3);
    const uint32_t hq0 = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 3, 0);
    const uint32_t hq4 = wal_tqm_alloc_msduq_info(peer->sw_peer_id, 3, 4);
    ASSERT_NE(hq0, WAL_TQM_MSDUQ_INFO_NONE);
    ASSERT_NE(hq4, WAL_TQM_MSDUQ_INFO_NONE);
    sw_msduq *q0 = wal_peer_sw_msduq_create(t, hq0, 0);
    sw_msduq *q4 = wal_peer_sw_msduq_create(t, hq4, 4);
    ASSERT_NE(q0, nullptr);
    ASSERT_NE(q4, nullptr);
    EXPECT_EQ(q0->flags, WAL_SW_MSDUQ_F_VALID);
    EXPECT_EQ(q4->flags, WAL_SW_MSDUQ_F_VALID | 4u << 8 | WAL_SW_MSDUQ_F_NOT_TYPE0 | WAL_SW_MSDUQ_F_TYPE4);
    EXPECT_EQ(q0->size & 0xFFFu, 1518u);
    EXPECT_EQ(q0->timeout >> 16, 15000u);
    EXPECT_EQ(q0->weight, 1.0f);
    EXPECT_EQ(q0->tid, t);
    EXPECT_EQ(wal_tid_sw_msduq_mask(t), 0x11u);
    EXPECT_EQ(wal_tid_sw_msduq_get(t, 4), q4);
    EXPECT_EQ(peer->msduq_flow[0], hq0 + 1) << "type 0 names the peer's first flow";
    EXPECT_EQ(wal_peer_sw_msduq_create(t, hq0, 5), nullptr);

    const uint32_t tickles = wal_tx_setup_asked_get().tickle;
    wal_peer_sw_msduq_release(q0);
    EXPECT_EQ(wal_tx_setup_asked_get().tickle, tickles + 1);
    EXPECT_EQ(wal_tx_setup_asked_get().tickle_msduq, hq0);
    EXPECT_EQ(wal_tid_sw_msduq_mask(t), 0x10u);
    EXPECT_EQ(wal_tid_sw_msduq_get(t, 0), nullptr);
    EXPECT_EQ(peer->msduq_flow[0], 0u) << "no link uses the queue any more";
    /* A type above 4 is no queue of the TID: nothing is released. */
    sw_msduq odd = *q4;
    odd.flags = WAL_SW_MSDUQ_F_VALID | 7u << 8;
    wal_peer_sw_msduq_release(&odd);
    EXPECT_EQ(wal_tid_sw_msduq_mask(t), 0x10u);
    wal_peer_sw_msduq_release(q4);
    EXPECT_EQ(wal_tid_sw_msduq_mask(t), 0u);
    /* The queue records go back, so a later test's peer of this id finds
     * none of them in the peer-TID table. */
    wal_tqm_free_msduq_info(hq0);
    wal_tqm_free_msduq_info(hq4);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(peer->sw_peer_id, 3, 4), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
}

}  // namespace
