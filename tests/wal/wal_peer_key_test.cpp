/*
 * Peer keys: the key kind to cipher code table into the receive entry and
 * the address search entry, the key words at 148 + 32k (golden bytes), key
 * kind 0, the refused host input (key kind, length, key id, management
 * integrity keys) leaving the installed key untouched, the MIC length cap,
 * the unicast block on an access point and its completion, the postponed
 * key applied once message 4 is sent, the pending-key log, the WAPI packet
 * number, the station's group key history, the separate multicast entry,
 * the BSS peer's group key, and the small setters.
 *
 * A whole soc is attached on static arenas with an access-point and a
 * station vdev, and peers are made by peer creation.  Keys are set on a
 * task playing "WLAN BE"; peer events are read from its stand-in FIFO and
 * delivered by the test; the connection pause's requests and responses
 * run when the test pumps them (the owner thread is a stand-in too).
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_tqm.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/flush_requests.h"
#include "tests/support/wal_ml_hdr_notify_call_double.h"
#include "tests/support/wal_peer_param_call_double.h"
#include "tests/support/wal_tx_compl_dsr_double.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/data_rx_reorder.h"
#include "wal/wal_ast.h"
#include "wal/wal_key_entry.h"
#include "wal/wal_key_entry_testing.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_key_testing.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_block_testing.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_tx_pn.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

namespace {

using namespace wal_test;

const uint8_t kApMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kStaVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
const uint8_t kPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kApPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};

constexpr uint32_t kFifo = 513;
constexpr uint32_t kBe = 2;
constexpr uint32_t kTxDe = 3;       /* "WLAN_TX_DE" */
constexpr uint32_t kCipherAes = 4;  /* a host cipher that is neither WEP nor management integrity */

uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

key_info make_key(uint32_t type, uint32_t len, uint8_t first = 0x00)
{
    key_info k{};
    k.key_type = type;
    k.key_len = len;
    for (uint32_t i = 0; i < 32; i++)
        k.key[i] = (uint8_t)(first + i);
    return k;
}

class WalPeerKey : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    wal_vdev *sta = nullptr;
    wal_peer *peer = nullptr;      /* a station of the access point */
    std::vector<wal_peer *> made;

    void configure() override
    {
        peer_create_configure(*this);
        wal_tx_peer_asked_forget();
        wal_txctl_reset();
        wal_peer_tid_state_reset();
        wal_peer_key_reset();
        wal_key_entries_reset();
        wal_tx_block_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{0, "fake", kFifo},
                {kBe, "fake", kFifo},
                {kTxDe, "fake", kFifo},
                {7, "fake", kFifo},
                {kPauseOwner, "fake", kFifo}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        /* No TQM serves these tests: the soc skips the TQM's key updates
         * (the TQM tests below turn them on). */
        wal_peer_key_settings_get()->skip_tqm_key_update = 1;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta, kStaVdevMac, WAL_VDEV_TYPE_STA, 2, 0, 1), 0u);
        wlan_dbg_trace_init();
        peer = create(ap, kPeerMac, 0);
        ASSERT_NE(peer, nullptr);
        drain();
        pump();
    }
    void TearDown() override
    {
        wal_tx_block_reset();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(*it);
        for (wal_vdev *v : {sta, ap}) {
            if (v != nullptr) {
                v->peer_head = v->peer_tail = nullptr;
                wal_vdev_detach(v);
            }
        }
        WalSocTest::TearDown();
        peer_create_restore();
        wal_peer_key_reset();
    }
    void destroy(wal_peer *p)
    {
        wal_peer_unregister_all_events(p);
        wal_vdev *v = p->vdev;
        wal_peer_free_ast_entries(p);
        wal_peer *prev = nullptr;
        for (wal_peer *q = v->peer_head; q != nullptr; prev = q, q = q->next) {
            if (q == p) {
                (prev ? prev->next : v->peer_head) = q->next;
                if (v->peer_tail == q)
                    v->peer_tail = prev;
                break;
            }
        }
        while (p->tid_head != nullptr)
            wal_peer_tid_free_mem(p, p->tid_head);
        wal_peer_free_resources(p);
        wal_peer_free_records(p);
    }
    wal_peer *create(wal_vdev *v, const uint8_t *mac, uint32_t type)
    {
        wal_peer *p = nullptr;
        if (wal_peer_alloc(v, &p, mac, nullptr, this, type, pdev) != 0 || p == nullptr)
            return nullptr;
        made.push_back(p);
        return p;
    }
    /* Runs the connection pause's requests and their responses (and the
     * peer events) until none is left. */
    uint32_t pump() { return pause_pump(threads, {kBe, kTxDe, 7}); }
    /* The requests queued for the owner, taken (not run). */
    std::vector<wal_tx_pause_req> requests() { return pause_requests(threads); }
    /* The TIDs of mask that the peer has. */
    static uint32_t tids_of(wal_peer *p, uint32_t mask)
    {
        return _wal_get_qcache_peer(p->sw_peer_id)->tid_created_tidmask & mask;
    }
    void drain()
    {
        take(0);
        take(kBe);
        take(kTxDe);
        take(7);
    }
    uint32_t set_key(wal_peer *p, key_info k, uint32_t key_id, uint32_t mcast, uint32_t cipher, uint32_t flags)
    {
        uint32_t st = 0xDEAD;
        on_thread(kBe, [&] { st = _wal_peer_set_key(p, &k, key_id, mcast, cipher, flags); });
        return st;
    }
    /* Delivers the peer events queued for thread tid; the number delivered. */
    uint32_t deliver(uint32_t tid = kBe)
    {
        uint32_t n = 0;
        for (msg &m : take(tid)) {
            if (m.id != WAL_PEER_EVT_MSG_ID)
                continue;
            on_thread(tid, [&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
            n++;
        }
        return n;
    }
    static qcache_peer *qp(wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
    static uint8_t *spk(wal_peer *p) { return (uint8_t *)p->sw_peer_key; }
    static uint32_t w0(wal_peer *p) { return get32(spk(p)); }
    static uint32_t ast_cipher(wal_peer *p)
    {
        return (wal_ast_get_entry(0, p->ast_index)->w[1] >> WAL_AST_W1_CIPHER_SHIFT) & 0xFu;
    }
    static uint32_t txe_cipher(wal_peer *p) { return (get32(qp(p)->data + WAL_TXE_CIPHER_OFF) >> 4) & 0xFu; }
    static std::vector<uint8_t> entry_bytes(wal_peer *p)
    {
        return std::vector<uint8_t>(spk(p), spk(p) + WAL_SW_PEER_KEY_COPY_BYTES);
    }
    /* Parameters 21 (the key) and 14 (the key id) as the peer calls handed
     * them on, and how often. */
    struct key_params {
        uint32_t n_key, key, n_keyid, keyid;
    };
    static key_params params()
    {
        const wal_peer_param_asked *a = wal_peer_param_asked_get();
        return {a->count_of[WAL_PEER_PARAM_KEY],
                a->value_of[WAL_PEER_PARAM_KEY],
                a->count_of[WAL_PEER_PARAM_DEF_KEYID],
                a->value_of[WAL_PEER_PARAM_DEF_KEYID]};
    }
};

/* ---- the receive half ---------------------------------------------------------------- */

TEST_F(WalPeerKey, KeyKindMapsToItsCipherCodeInTheEntryAndTheAddressEntry)
{
    static const uint8_t kCode[WAL_KEY_TYPES] = {7, 3, 1, 0, 4, 2, 6, 5, 8, 9, 10, 11};
    static const uint32_t kLen[WAL_KEY_TYPES] = {0, 16, 13, 5, 16, 16, 16, 16, 32, 16, 32, 16};
    for (uint32_t type = 0; type < WAL_KEY_TYPES; type++) {
        SCOPED_TRACE(type);
        EXPECT_EQ(wal_key_cipher_code[type], kCode[type]);
        const uint32_t cipher = (type >= 1 && type <= 3) ? WAL_KEY_CIPHER_WEP : kCipherAes;
        const uint32_t key_id = type % 4;
        ASSERT_EQ(set_key(peer, make_key(type, kLen[type]), key_id, 0, cipher, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        const uint32_t w = w0(peer);
        EXPECT_EQ(w & 0xFu, kCode[type]);
        EXPECT_EQ((w >> 4) & 3u, key_id);
        EXPECT_TRUE(w & WAL_SPK_W0_KEY_CFG);
        EXPECT_TRUE(w & (1u << (9 + key_id)));
        EXPECT_EQ(ast_cipher(peer), kCode[type]);
        pump();
    }
}

TEST_F(WalPeerKey, KeyWordsAreLittleEndianInTheKeySlot)
{
    key_info k = make_key(WAL_KEY_TYPE_TKIP, 16, 0x10);
    k.tx_mic_len = 8;
    k.rx_mic_len = 8;
    for (uint32_t i = 0; i < 8; i++) {
        k.tx_mic_key[i] = (uint8_t)(0xA0 + i);
        k.rx_mic_key[i] = (uint8_t)(0xB0 + i);
    }
    ASSERT_EQ(set_key(peer, k, 2, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    const uint8_t *slot = spk(peer) + 148 + 32 * 2;
    const std::array<uint32_t, 8> golden = {0x13121110, 0x17161514, 0x1B1A1918, 0x1F1E1D1C,
                                            0xA3A2A1A0, 0xA7A6A5A4, 0xB3B2B1B0, 0xB7B6B5B4};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(get32(slot + 4 * i), golden[i]) << "word " << i;
    /* The access point's unicast key is copied into the transmit entry. */
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(get32(qp(peer)->data + WAL_TXE_KEY_OFF + 4 * i), golden[i]) << "copy word " << i;
    /* Word 0 golden: cipher 4, key id 2, slot 2 valid, key configured. */
    EXPECT_EQ(w0(peer) & 0x3FFFu, 4u | 2u << 4 | 1u << 11 | 1u << 13);
}

/* The host's key lengths: (len + 3) / 4 words written, bytes past len zero,
 * the rest of the slot untouched. */
TEST_F(WalPeerKey, KeyLengthsWriteTheirWordsOnly)
{
    struct row {
        uint32_t type, len, cipher, words;
        std::array<uint32_t, 8> golden;
    };
    const row rows[] = {
        {WAL_KEY_TYPE_WEP40, 5, WAL_KEY_CIPHER_WEP, 2, {0x03020100, 0x00000004}},
        {WAL_KEY_TYPE_WEP128, 13, WAL_KEY_CIPHER_WEP, 4, {0x03020100, 0x07060504, 0x0B0A0908, 0x0000000C}},
        {WAL_KEY_TYPE_AES_CCM, 16, kCipherAes, 4, {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C}},
        {WAL_KEY_TYPE_AES_GCM256, 32, kCipherAes, 8,
         {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C, 0x13121110, 0x17161514, 0x1B1A1918, 0x1F1E1D1C}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.len);
        uint8_t *slot = spk(peer) + 148 + 32;
        memset(slot, 0xEE, 32);
        ASSERT_EQ(set_key(peer, make_key(r.type, r.len), 1, 0, r.cipher, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        for (uint32_t i = 0; i < 8; i++)
            EXPECT_EQ(get32(slot + 4 * i), i < r.words ? r.golden[i] : 0xEEEEEEEEu) << "word " << i;
        pump();
    }
}

/* WEP key size selector, bits 26-27: 0 for 16 bytes, 2 for 13, unchanged for 5. */
TEST_F(WalPeerKey, WepKeySizeSelector)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_WEP128, 13), 0, 0, WAL_KEY_CIPHER_WEP, WAL_KEY_FLAG_TX), 0u);
    EXPECT_EQ((w0(peer) >> 26) & 3u, 2u);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_WEP40, 5), 0, 0, WAL_KEY_CIPHER_WEP, WAL_KEY_FLAG_TX), 0u);
    EXPECT_EQ((w0(peer) >> 26) & 3u, 2u);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_WEP104, 16), 0, 0, WAL_KEY_CIPHER_WEP, WAL_KEY_FLAG_TX), 0u);
    EXPECT_EQ((w0(peer) >> 26) & 3u, 0u);
    EXPECT_TRUE(qp(peer)->qpeer_flags & QPEER_F_WEP_KEY);
}

/* Without the vdev's several-keys option a new key leaves only its own
 * slot valid; with it the slots add up. */
TEST_F(WalPeerKey, SlotValidBitsFollowTheVdevKeyOption)
{
    for (uint8_t multi : {0, 1}) {
        SCOPED_TRACE(multi);
        wal_peer_key_settings_get()->vdev_multi_key[ap->vdev_id] = multi;
        for (uint32_t id : {0u, 2u})
            ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), id, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
        EXPECT_EQ((w0(peer) >> 9) & 0xFu, multi ? 0x5u : 0x4u);
        pump();
    }
}

TEST_F(WalPeerKey, KindZeroWritesNoCipherWithKeyConfiguredAndClearsTheKeyParameter)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    ASSERT_GE(pump(), 2u) << "the block and its response";
    EXPECT_EQ(params().key, (uint32_t)(uintptr_t)peer->sw_peer_key);
    const uint32_t n = params().n_key;
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_NONE, 0), 0, 0, 0, 0), WAL_KEY_OK);
    EXPECT_EQ(w0(peer) & 0xFu, 7u);
    EXPECT_TRUE(w0(peer) & WAL_SPK_W0_KEY_CFG);
    EXPECT_EQ(ast_cipher(peer), 7u);
    EXPECT_EQ(txe_cipher(peer), 7u);
    EXPECT_GT(params().n_key, n);
    EXPECT_EQ(params().key, 0u);
    EXPECT_TRUE(requests().empty());
}

/* ---- refused input ------------------------------------------------------------------- */

TEST_F(WalPeerKey, ManagementIntegrityKeysAreIgnoredAndOtherHighIdsRefused)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x40), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    pump();
    const std::vector<uint8_t> before = entry_bytes(peer);
    const uint32_t ast_before = ast_cipher(peer);
    for (uint32_t key_id = 4; key_id <= 7; key_id++) {
        for (uint32_t cipher = 0; cipher <= 16; cipher++) {
            SCOPED_TRACE(key_id * 100 + cipher);
            const bool pmf = cipher <= 15 && ((0xF480u >> cipher) & 1u);
            const uint32_t seq = wlan_log_mem_written();
            EXPECT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x90), key_id, 1, cipher, WAL_KEY_FLAG_GROUP),
                      pmf ? WAL_KEY_EINVAL : WAL_KEY_ENOENT);
            const auto logs = logs_since(seq, "_wal_peer_set_key: key_id:%d ignored, PMF");
            ASSERT_EQ(logs.size(), pmf ? 1u : 0u);
            if (pmf) {
                EXPECT_EQ(logs[0].args[0], key_id);
            }
        }
        /* Without the group flag the same key id is refused as out of range. */
        EXPECT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), key_id, 1, 7, 0), WAL_KEY_ENOENT);
    }
    EXPECT_EQ(entry_bytes(peer), before);
    EXPECT_EQ(ast_cipher(peer), ast_before);
}

/* A refused key leaves the installed key, the address entry and the
 * transmit side exactly as they were. */
TEST_F(WalPeerKey, RefusedHostInputLeavesTheInstalledKeyIntact)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x40), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    pump();
    struct row {
        uint32_t type, len, key_id, status;
    };
    const row rows[] = {
        {12, 16, 0, WAL_KEY_EINVAL},          {255, 16, 0, WAL_KEY_EINVAL},
        {0xFFFFFFFFu, 16, 0, WAL_KEY_EINVAL}, {WAL_KEY_TYPE_AES_CCM, 33, 0, WAL_KEY_EINVAL},
        {WAL_KEY_TYPE_AES_CCM, 0xFFFFFFFFu, 0, WAL_KEY_EINVAL},
        {WAL_KEY_TYPE_AES_CCM, 16, 4, WAL_KEY_ENOENT}, {WAL_KEY_TYPE_AES_CCM, 16, 8, WAL_KEY_ENOENT},
        {WAL_KEY_TYPE_AES_CCM, 16, 0xFFFFFFFFu, WAL_KEY_ENOENT},
        {WAL_KEY_TYPE_NONE, 16, 4, WAL_KEY_ENOENT},
    };
    const std::vector<uint8_t> before = entry_bytes(peer);
    const uint32_t ast_before = wal_ast_get_entry(0, peer->ast_index)->w[1];
    const uint32_t txe_before = get32(qp(peer)->data + WAL_TXE_CIPHER_OFF);
    const uint32_t blocks = wal_tx_block_counts_get()->blocks;
    const uint32_t qflags = qp(peer)->qpeer_flags;
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        SCOPED_TRACE(r.len);
        SCOPED_TRACE(r.key_id);
        EXPECT_EQ(set_key(peer, make_key(r.type, r.len, 0x70), r.key_id, 0, kCipherAes, WAL_KEY_FLAG_TX), r.status);
        EXPECT_EQ(entry_bytes(peer), before);
        EXPECT_EQ(wal_ast_get_entry(0, peer->ast_index)->w[1], ast_before);
        EXPECT_EQ(get32(qp(peer)->data + WAL_TXE_CIPHER_OFF), txe_before);
        EXPECT_EQ(wal_tx_block_counts_get()->blocks, blocks);
        EXPECT_EQ(qp(peer)->qpeer_flags, qflags);
    }
}

/* The beamforming word takes the low three bits of the value into the top
 * of the address entry's word 1 and leaves the cipher and MAC bits there. */
TEST_F(WalPeerKey, TheBeamformingWordTakesTheTopThreeBitsOfTheAddressEntryOnly)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x40), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    pump();
    volatile uint32_t *w1 = &wal_ast_get_entry(0, peer->ast_index)->w[1];
    const uint32_t rest = *w1 & 0x1FFFFFFFu;
    const uint32_t cipher = ast_cipher(peer);
    struct row {
        uint32_t value, top;
    };
    const row rows[] = {{5, 5}, {0xFFFFFFFAu, 2}, {7, 7}, {8, 0}, {0, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.value);
        wal_peer_set_key_params(peer, r.value);
        EXPECT_EQ(*w1 >> 29, r.top);
        EXPECT_EQ(*w1 & 0x1FFFFFFFu, rest);
        EXPECT_EQ(ast_cipher(peer), cipher);
    }
    wal_peer_set_key_params(nullptr, 7); /* no peer: nothing */
}

/* The MIC keys are two words each, whatever length the host gives. */
TEST_F(WalPeerKey, MicLengthsAreCappedAtTwoWords)
{
    for (uint32_t len : {9u, 16u, 64u, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(len);
        uint8_t *slot1 = spk(peer) + 148 + 32;
        uint8_t *slot2 = slot1 + 32;
        memset(slot1, 0xEE, 64);
        key_info k = make_key(WAL_KEY_TYPE_TKIP, 16);
        k.tx_mic_len = len;
        k.rx_mic_len = len;
        memset(k.tx_mic_key, 0xA5, 8);
        memset(k.rx_mic_key, 0x5A, 8);
        ASSERT_EQ(set_key(peer, k, 1, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        EXPECT_EQ(get32(slot1 + 16), 0xA5A5A5A5u);
        EXPECT_EQ(get32(slot1 + 20), 0xA5A5A5A5u);
        EXPECT_EQ(get32(slot1 + 24), 0x5A5A5A5Au);
        EXPECT_EQ(get32(slot1 + 28), 0x5A5A5A5Au);
        for (uint32_t i = 0; i < 32; i++)
            ASSERT_EQ(slot2[i], 0xEE) << "next slot byte " << i;
        pump();
    }
}

TEST_F(WalPeerKey, DeletingAndStationSelfPeersAreRefused)
{
    qp(peer)->type_flags |= QPEER_T_DELETING;
    const std::vector<uint8_t> before = entry_bytes(peer);
    EXPECT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_EINVAL);
    EXPECT_EQ(entry_bytes(peer), before);
    qp(peer)->type_flags &= ~QPEER_T_DELETING;
    wal_peer *self = sta->own_peer[0] != nullptr ? sta->own_peer[0] : nullptr;
    if (self == nullptr) {
        self = create(sta, kStaVdevMac, WAL_PEER_TYPE_SELF_81);
        ASSERT_NE(self, nullptr);
    }
    ASSERT_TRUE(qp(self)->type_flags & QPEER_T_SELF);
    EXPECT_EQ(set_key(self, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_EINVAL);
    EXPECT_EQ(set_key(nullptr, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, 0), WAL_KEY_EINVAL);
}

/* ---- the transmit half ---------------------------------------------------------------- */

TEST_F(WalPeerKey, AccessPointUnicastKeyBlocksAndItsCompletionAppliesTheKey)
{
    /* Two data TIDs and the management TID to hold. */
    for (uint32_t t : {16u, 24u}) {
        wal_tid *tid = nullptr;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, t, &tid, 0), WAL_TID_ALLOC_OK);
    }
    pump();
    struct row {
        uint32_t type, key_id, authorized;
    };
    for (const row &r : {row{WAL_KEY_TYPE_AES_CCM, 1, 0}, row{WAL_KEY_TYPE_AES_GCM256, 3, 1},
                         row{WAL_KEY_TYPE_TKIP, 0, 1}}) {
        SCOPED_TRACE(r.type);
        if (r.authorized)
            qp(peer)->type_flags |= QPEER_T_AUTH;
        else
            qp(peer)->type_flags &= ~QPEER_T_AUTH;
        const uint32_t code = wal_key_cipher_code[r.type];
        txe_cipher(peer);
        ASSERT_EQ(set_key(peer, make_key(r.type, 16), r.key_id, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        /* A block request of "WLAN BE" for the owner thread. */
        const std::vector<wal_tx_pause_req> reqs = requests();
        ASSERT_EQ(reqs.size(), 1u);
        const wal_tx_pause_req &req = reqs[0];
        EXPECT_EQ(req.req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ);
        EXPECT_EQ(req.thread_id, kBe);
        EXPECT_EQ(req.u.peer.module_id, 19u);
        EXPECT_EQ(req.u.peer.tids_on, 0x101FFFFu);
        EXPECT_EQ(req.cb, ar_wal_peer_set_key_block_cb);
        EXPECT_EQ(req.cb_arg, r.type + 256u * r.key_id + 0x400u);
        EXPECT_EQ(req.u.peer.sw_peer_id, peer->sw_peer_id);
        EXPECT_TRUE(qp(peer)->qpeer_flags & QPEER_F_SET_KEY_PENDING);
        const uint32_t n_key = params().n_key;
        const uint32_t flushes = flush_requests::mark();
        /* The old key's packet numbers run on until the new key applies. */
        const uint32_t old_pn[4] = {0x55, 0, 0, 0};
        pn_alloc_peer_ctr_set(peer->sw_peer_id, 0x77, 0);
        wal_peer_tid_set_pn(peer, old_pn, 16);
        pause_run(req);
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, 19), tids_of(peer, 0x101FFFFu));
        EXPECT_NE(wal_tx_block_mask(peer->sw_peer_id, 19), 0u);
        EXPECT_EQ(params().n_key, n_key) << "the key waits for the completion";
        uint64_t lo = 0, hi = 0;
        uint32_t pn[4] = {};
        pn_alloc_peer_ctr_get(peer->sw_peer_id, &lo, &hi);
        wal_peer_tid_get_pn(peer, pn, 16);
        EXPECT_EQ(lo, 0x77u);
        EXPECT_EQ(pn[0], 0x55u);

        ASSERT_GE(pump(), 1u);
        EXPECT_EQ(txe_cipher(peer), code);
        /* The new key numbers its frames from 1, the peer's counter and
         * each TID's. */
        pn_alloc_peer_ctr_get(peer->sw_peer_id, &lo, &hi);
        wal_peer_tid_get_pn(peer, pn, 16);
        EXPECT_EQ(lo, 1u);
        EXPECT_EQ(hi, 0u);
        EXPECT_EQ(pn[0], 1u);
        EXPECT_EQ(params().n_key, n_key + 1);
        EXPECT_EQ(params().key, (uint32_t)(uintptr_t)peer->sw_peer_key);
        EXPECT_EQ(params().keyid, r.key_id);
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, 19), 0u);
        if (r.authorized) {
            const std::vector<flush_requests::req> asked = flush_requests::since(flushes);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].sw_peer_id, peer->sw_peer_id);
            EXPECT_EQ(asked[0].tid_mask, 0x101FFFFu);
            EXPECT_EQ(asked[0].reason, 8u);
        } else {
            EXPECT_TRUE(flush_requests::since(flushes).empty());
            EXPECT_FALSE(qp(peer)->qpeer_flags & QPEER_F_SET_KEY_PENDING);
        }
    }
}

/* An authorised station's pairwise key flushes the frames queued under
 * the old key.  Its block and then its flush run later on the owner
 * thread; a frame the host sends once it has the installation's answer,
 * and that is queued before the flush runs, is the new key's and stays
 * queued.  Unicast and group keys alike (the group key on the BSS peer). */
TEST_F(WalPeerKey, AKeysFlushTakesTheFramesQueuedBeforeItsInstallationOnly)
{
    struct row {
        const char *name;
        bool mcast;
        uint32_t key_id, flags;
    };
    for (const row &r :
         {row{"pairwise", false, 1u, WAL_KEY_FLAG_TX}, row{"group", true, 2u, WAL_KEY_FLAG_GROUP | WAL_KEY_FLAG_TX}}) {
        SCOPED_TRACE(r.name);
        wal_peer *p = peer;
        if (r.mcast) {
            p = ap->bss_peer != nullptr ? ap->bss_peer : create(ap, kApMac, WAL_PEER_TYPE_SELF);
            ASSERT_NE(p, nullptr);
            qp(p)->type_flags |= QPEER_T_BSS;
            drain();
        }
        wal_tid *tid = wal_peer_get_tid(p, 16);
        if (tid == nullptr)
            ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(p, 16, &tid, 0), WAL_TID_ALLOC_OK);
        ASSERT_NE(tid, nullptr);
        pump();
        qp(p)->type_flags |= QPEER_T_AUTH;
        /* Two frames of the old key, then the host's frame after the
         * answer. */
        std::vector<wal_tid_frame> frames(3);
        const auto link = [&](uint32_t n) {
            for (uint32_t i = 0; i < n; i++) {
                frames[i].bytes = 100;
                frames[i].next = i + 1 < n ? &frames[i + 1] : nullptr;
            }
            tid->frq = wal_tid_frq{};
            tid->frq.head = &frames[0];
            tid->frq.tail = &frames[n - 1];
            tid->frq.num_mpdus = (int16_t)n;
            tid->frq.per_frame = 1;
            tid->frq.bytes = 100 * n;
        };
        link(2);
        ASSERT_EQ(set_key(p, make_key(WAL_KEY_TYPE_AES_CCM, 16), r.key_id, r.mcast ? 1u : 0u, kCipherAes, r.flags),
                  WAL_KEY_OK);
        link(3);
        /* The block, its answer on "WLAN BE" (the key's completion, which
         * asks the flush), then the owner's messages. */
        const std::vector<wal_tx_pause_req> reqs = requests();
        ASSERT_EQ(reqs.size(), 1u);
        pause_run(reqs[0]);
        for (msg &m : take(kBe))
            if (m.id == WAL_TX_PAUSE_RSP_MSG_ID)
                on_thread(kBe,
                          [&] { wal_tx_pause_rsp_handler(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        const uint32_t dsr = wal_tx_compl_dsr_asked_get()->count;
        uint32_t flushes = 0;
        for (msg &m : take(kPauseOwner)) {
            if (m.id != WAL_TID_FLUSH_MSG_ID)
                continue;
            flushes++;
            on_thread(kPauseOwner,
                      [&] { _wal_peer_flush_tids_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
        }
        EXPECT_EQ(flushes, 1u);
        EXPECT_EQ(wal_tx_compl_dsr_asked_get()->count, dsr + 1) << "the old key's frames completed as flushed";
        EXPECT_EQ(wal_tx_compl_dsr_asked_get()->frames, &frames[0]);
        EXPECT_EQ(tid->frq.head, &frames[2]) << "the host's frame after the answer stays queued";
        EXPECT_EQ(tid->frq.tail, &frames[2]);
        EXPECT_EQ(tid->frq.num_mpdus, 1);
        pump();
        tid->frq = wal_tid_frq{};
    }
}

/* A completion for a peer that went away or is being deleted does nothing. */
TEST_F(WalPeerKey, CompletionForAPeerBeingDeletedChangesNothing)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    const uint32_t cipher = get32(qp(peer)->data + WAL_TXE_CIPHER_OFF);
    const uint32_t n = params().n_key;
    /* The block runs; the peer starts its deletion before the response. */
    for (const wal_tx_pause_req &r : requests())
        pause_run(r);
    __atomic_fetch_or(&qp(peer)->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    pump();
    EXPECT_EQ(get32(qp(peer)->data + WAL_TXE_CIPHER_OFF), cipher);
    EXPECT_EQ(params().n_key, n);
    __atomic_fetch_and(&qp(peer)->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    wal_tx_pause_rsp gone = {};
    gone.rsp_id = WAL_TX_PAUSE_RSP_PEER_BLOCK;
    gone.cb_arg = 0x406;
    gone.u.peer.sw_peer_id = 0xFFFF;
    ar_wal_peer_set_key_block_cb(&gone);
    ar_wal_peer_set_mcast_key_block_cb(&gone);
    EXPECT_EQ(params().n_key, n);
}

/* A station's unicast key while message 4 is awaited: postponed, then
 * applied by the event that the message-4 completion raises. */
TEST_F(WalPeerKey, KeyWaitingForMessageFourIsAppliedAfterItIsSent)
{
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    drain();
    __atomic_fetch_or(&ap_peer->peer_flgs, WAL_PEER_FLGS_WAIT_M4, __ATOMIC_SEQ_CST);
    qp(ap_peer)->type_flags |= QPEER_T_AUTH;
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 2, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    const auto logs = logs_since(seq, "security: postponing set key for peer_id:%d peer_flags:%02x");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], ap_peer->sw_peer_id);
    EXPECT_EQ(logs[0].args[1], ap_peer->peer_flgs);
    EXPECT_TRUE(qp(ap_peer)->qpeer_flags & QPEER_F_SET_KEY_PENDING);
    EXPECT_NE(txe_cipher(ap_peer), 6u);
    EXPECT_EQ(params().n_keyid, 0u);
    EXPECT_NE(wal_peer_event_find(ap_peer, sta, wal_peer_set_key_event_handler), nullptr);
    EXPECT_EQ(deliver(), 0u);

    wal_peer_event done{};
    on_thread(7, [&] { wal_peer_pm4_sent_handler(ap_peer, &done); });
    EXPECT_TRUE(ap_peer->peer_flgs & WAL_PEER_FLGS_PTK_M4_SENT);
    ASSERT_EQ(deliver(), 1u);
    EXPECT_EQ(txe_cipher(ap_peer), 6u);
    EXPECT_EQ(params().key, (uint32_t)(uintptr_t)ap_peer->sw_peer_key);
    EXPECT_EQ(params().keyid, 2u);
    EXPECT_FALSE(qp(ap_peer)->qpeer_flags & QPEER_F_SET_KEY_PENDING);
    EXPECT_EQ(wal_peer_event_find(ap_peer, sta, wal_peer_set_key_event_handler), nullptr);
}

/* Without the wait, the station's key applies at once. */
TEST_F(WalPeerKey, StationKeyWithoutWaitAppliesAtOnce)
{
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_GCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    EXPECT_EQ(txe_cipher(ap_peer), 9u);
    EXPECT_EQ(params().keyid, 1u);
    EXPECT_FALSE(qp(ap_peer)->qpeer_flags & QPEER_F_SET_KEY_PENDING);
    for (const wal_tx_pause_req &r : requests())
        EXPECT_NE(r.req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ) << "no block";
    EXPECT_EQ(wal_peer_event_find(ap_peer, sta, wal_peer_set_key_event_handler), nullptr);
}

TEST_F(WalPeerKey, SecondKeyWhilePendingIsLoggedAndStaysPending)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    const uint32_t seq = wlan_log_mem_written();
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x33), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    const auto logs = logs_since(seq, "_wal_peer_set_key: is_already_set_key_pending:%d");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[0], 1u);
    EXPECT_TRUE(qp(peer)->qpeer_flags & QPEER_F_SET_KEY_PENDING);
    uint32_t blocks = 0;
    for (const wal_tx_pause_req &r : requests())
        blocks += r.req_id == WAL_PEER_TX_BLOCK_UNBLOCK_REQ && r.u.peer.module_id == 19u ? 1u : 0u;
    EXPECT_EQ(blocks, 2u);
}

TEST_F(WalPeerKey, WapiCounterIsStoredByteReversed)
{
    key_info k = make_key(WAL_KEY_TYPE_WAPI, 16);
    for (uint32_t i = 0; i < 16; i++)
        k.tx_counter[i] = (uint8_t)i;
    ASSERT_EQ(set_key(peer, k, 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    const uint8_t *txe = qp(peer)->data;
    const uint8_t *pn = (const uint8_t *)(uintptr_t)get32(txe + WAL_TXE_WAPI_PN_PTR_OFF);
    ASSERT_EQ(pn, txe + WAL_TXE_WAPI_PN_OFF);
    const uint8_t golden[16] = {0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08,
                                0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00};
    EXPECT_EQ(memcmp(pn, golden, 16), 0);
    EXPECT_TRUE(peer->peer_flgs & WAL_PEER_FLGS_WAPI_KEY);
    EXPECT_TRUE(get32(spk(peer) + WAL_SPK_W276) & WAL_SPK_W276_ALT_MUTE);
    EXPECT_TRUE(get32(txe + WAL_TXE_ALT_MUTE_OFF) & WAL_TXE_ALT_MUTE_BIT);
}

TEST_F(WalPeerKey, StationGroupKeyHistoryKeepsTheLastTwoIds)
{
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    struct row {
        std::vector<uint32_t> ids;
        uint8_t valid1;
        uint32_t id0, id1;
    };
    for (const row &r : {row{{1, 2, 1}, 1, 1, 2}, row{{1, 1}, 0, 1, 0}}) {
        memset((uint8_t *)ap_peer->ext + WAL_PEER_EXT_MCAST_KEY_HIST_OFF, 0, 2);
        for (uint32_t id : r.ids)
            ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), id, 1, kCipherAes, WAL_KEY_FLAG_GROUP), 0u);
        const wal_peer_mcast_key_hist h = wal_peer_mcast_key_hist_get(ap_peer);
        EXPECT_EQ(h.valid[0], 1);
        EXPECT_EQ(h.key_id[0], r.id0);
        EXPECT_EQ(h.valid[1], r.valid1);
        EXPECT_EQ(h.key_id[1], r.id1);
    }
}

/* The first group key of a peer without a separate multicast entry makes
 * one from the peer's entry; the next group key uses it.  A station's
 * ordinary peer (the access point it joined) is such a peer: creation makes
 * the multicast entry only on IBSS vdevs and for a vdev's own peers. */
TEST_F(WalPeerKey, FirstGroupKeyMakesTheMulticastEntryAndTheNextReusesIt)
{
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    ASSERT_FALSE(qp(ap_peer)->type_flags & QPEER_T_MCAST_ENTRY) << "creation made the multicast entry";
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 1, kCipherAes, WAL_KEY_FLAG_GROUP), 0u);
    ASSERT_TRUE(qp(ap_peer)->type_flags & QPEER_T_MCAST_ENTRY);
    uint16_t idx = WAL_AST_INDEX_NONE;
    uint8_t *mkey = (uint8_t *)wal_ast_find_peer_key(pdev, kApPeerMac, 1, &idx, 0);
    ASSERT_NE(mkey, nullptr);
    EXPECT_NE(mkey, spk(ap_peer));
    EXPECT_EQ(get32(mkey) & 0xFu, 6u);
    EXPECT_EQ(get32(mkey + 148 + 32), 0x03020100u);
    /* The peer's own entry keeps no group key. */
    EXPECT_NE(get32(spk(ap_peer) + 148 + 32), 0x03020100u);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x50), 2, 1, kCipherAes, WAL_KEY_FLAG_GROUP), 0u);
    uint16_t idx2 = WAL_AST_INDEX_NONE;
    EXPECT_EQ(wal_ast_find_peer_key(pdev, kApPeerMac, 1, &idx2, 0), mkey);
    EXPECT_EQ(idx2, idx);
    EXPECT_EQ(get32(mkey + 148 + 64), 0x53525150u);
}

/* What the frame builders read of an installed key: the IV length of the
 * pairwise cipher (item 21 and 50 of the peer's key state beside it); a
 * group key of the peer leaves them as the pairwise key set them. */
TEST_F(WalPeerKey, InstalledPairwiseKeyGivesItsIvLengthAndKeyState)
{
    uint32_t v = 7;
    EXPECT_EQ(wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_UCAST_KEY, &v), WAL_KEY_OK);
    EXPECT_EQ(v, 0u) << "no key yet";
    EXPECT_EQ(wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_CIPHER, &v), WAL_KEY_OK);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(wal_peer_get_iv_len(peer->sw_peer_id), 0u);
    const struct {
        uint32_t type, len, cipher, iv, item50;
    } keys[] = {
        {WAL_KEY_TYPE_WEP40, 5, WAL_KEY_CIPHER_WEP, 4, 3},
        {WAL_KEY_TYPE_WEP104, 16, WAL_KEY_CIPHER_WEP, 4, 1},
        {WAL_KEY_TYPE_TKIP, 16, kCipherAes, 8, 4},
        {WAL_KEY_TYPE_AES_CCM, 16, kCipherAes, 8, 6},
        {WAL_KEY_TYPE_AES_GCM256, 32, kCipherAes, 8, 10},
        {WAL_KEY_TYPE_WAPI, 16, kCipherAes, 18, 7},
        {WAL_KEY_TYPE_NONE, 0, kCipherAes, 0, 0},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.type);
        ASSERT_EQ(set_key(peer, make_key(k.type, k.len), 0, 0, k.cipher, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        pump();
        EXPECT_EQ(wal_peer_get_iv_len(peer->sw_peer_id), k.iv);
        ASSERT_EQ(wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_UCAST_KEY, &v), WAL_KEY_OK);
        EXPECT_EQ(v, 1u);
        ASSERT_EQ(wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_CIPHER, &v), WAL_KEY_OK);
        EXPECT_EQ(v, k.item50);
    }
    /* A station's group key goes to an entry of its own. */
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_TKIP, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_WAPI, 16), 1, 1, kCipherAes, WAL_KEY_FLAG_GROUP), WAL_KEY_OK);
    EXPECT_EQ(wal_peer_get_iv_len(ap_peer->sw_peer_id), 8u);
    EXPECT_EQ(wal_peer_lookup_tid_info(peer, 99, &v), WAL_KEY_EINVAL);
    EXPECT_EQ(wal_peer_lookup_tid_info(nullptr, WAL_PEER_INFO_CIPHER, &v), WAL_KEY_EINVAL);
    EXPECT_EQ(wal_peer_get_iv_len(0xFFFF), 0u);
}

/* A pairwise key gives the peer's receive replay check its cipher and key
 * id and a fresh packet-number space; a group key leaves them. */
TEST_F(WalPeerKey, PairwiseKeyReachesTheReceiveReplayCheck)
{
    data_rx_peer_state *st = peer->rx_dup_state;
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->cipher, 0u);
    st->word0 |= 1u << DATA_RX_PN_VALID_SHIFT;
    st->tid[0].last_pn[0] = 9;
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_GCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    pump();
    EXPECT_EQ(st->cipher, WAL_KEY_TYPE_AES_GCM);
    EXPECT_EQ(st->cur_key_id, 1u);
    EXPECT_EQ(st->word0 & 1u << DATA_RX_PN_VALID_SHIFT, 0u) << "no last PN for the new key";
    EXPECT_EQ(st->tid[0].last_pn[0], 0u);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_TKIP, 16), 2, 1, kCipherAes, WAL_KEY_FLAG_GROUP), WAL_KEY_OK);
    pump();
    EXPECT_EQ(st->cipher, WAL_KEY_TYPE_AES_GCM);
    EXPECT_EQ(st->cur_key_id, 1u);
}

/* The access point's group key on its BSS peer blocks for module 20; the
 * flush-done event lifts the block. */
TEST_F(WalPeerKey, BssPeerGroupKeyBlocksForModuleTwenty)
{
    wal_peer *bss = ap->bss_peer;
    if (bss == nullptr)
        bss = create(ap, kApMac, WAL_PEER_TYPE_SELF);
    ASSERT_NE(bss, nullptr);
    qp(bss)->type_flags |= QPEER_T_BSS;
    drain();
    pump();
    const uint32_t group_from = flush_requests::mark();
    ASSERT_EQ(set_key(bss, make_key(WAL_KEY_TYPE_AES_CCM, 16), 2, 1, kCipherAes, WAL_KEY_FLAG_GROUP | WAL_KEY_FLAG_TX),
              0u);
    const std::vector<wal_tx_pause_req> reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ);
    EXPECT_EQ(reqs[0].u.peer.module_id, 20u);
    EXPECT_EQ(reqs[0].u.peer.tids_on, 0x1FFFFu);
    EXPECT_EQ(reqs[0].cb_arg, WAL_KEY_TYPE_AES_CCM + 256u * 2);
    pause_run(reqs[0]);
    ASSERT_GE(pump(), 1u);
    EXPECT_EQ(txe_cipher(bss), 6u);
    EXPECT_EQ(params().keyid, 2u);
    const std::vector<flush_requests::req> group = flush_requests::since(group_from);
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(group.back().sw_peer_id, bss->sw_peer_id);
    EXPECT_EQ(group.back().tid_mask, 0x1FFFFu);
    EXPECT_EQ(group.back().reason, 0x200u);
    EXPECT_EQ(wal_tx_block_mask(bss->sw_peer_id, 20), tids_of(bss, 0x1FFFFu));
    /* The completion ran on "WLAN BE", the requester: the flush-done
     * handler it registered runs there too. */
    on_thread(7, [&] { wal_peer_notify_event(bss, nullptr, WAL_PEER_EVT_FLUSH_DONE); });
    ASSERT_EQ(deliver(kBe), 1u);
    pump();
    EXPECT_EQ(wal_tx_block_mask(bss->sw_peer_id, 20), 0u);
    EXPECT_TRUE(qp(bss)->qpeer_flags & QPEER_F_KEY_UPD3);
}

wal_peer_event g_key_evt;
uint32_t g_key_evts;
void key_evt_cb(wal_peer *, wal_peer_event *evt)
{
    g_key_evt = *evt;
    g_key_evts++;
}

/* Registrants of event 0x1000 get the key record, the key id, the
 * direction and the address entry's index. */
TEST_F(WalPeerKey, KeySetEventCarriesTheKeyRecord)
{
    g_key_evts = 0;
    uint32_t st = 1;
    on_thread(kBe, [&] { st = wal_peer_register_event(peer, nullptr, key_evt_cb, WAL_PEER_EVT_KEY_SET); });
    ASSERT_EQ(st, 0u);
    const key_info k = make_key(WAL_KEY_TYPE_AES_CCM, 16, 0x20);
    ASSERT_EQ(set_key(peer, k, 3, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    ASSERT_EQ(deliver(), 1u);
    ASSERT_EQ(g_key_evts, 1u);
    EXPECT_EQ(g_key_evt.event, WAL_PEER_EVT_KEY_SET);
    EXPECT_EQ(memcmp(g_key_evt.payload, &k, sizeof(k)), 0);
    EXPECT_EQ(get32(g_key_evt.payload + 100), 3u);
    EXPECT_EQ(get32(g_key_evt.payload + 104), 0u);
    EXPECT_EQ(get32(g_key_evt.payload + 108), peer->ast_index);
    wal_peer_unregister_event(peer, nullptr, key_evt_cb);
}

/* A station's WEP key that is not a transmit key gets no transmit copy. */
TEST_F(WalPeerKey, StationWepReceiveKeyLeavesTheTransmitCopy)
{
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    pump();
    uint8_t *copy = qp(ap_peer)->data + WAL_TXE_KEY_OFF;
    memset(copy, 0xEE, 32);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_WEP104, 16), 1, 0, WAL_KEY_CIPHER_WEP, 0), WAL_KEY_OK);
    for (uint32_t i = 0; i < 32; i++)
        ASSERT_EQ(copy[i], 0xEE) << i;
    EXPECT_EQ(get32(spk(ap_peer) + 148 + 32), 0x03020100u);
    EXPECT_TRUE(requests().empty());
}

TEST_F(WalPeerKey, SetKeyTraceRecord)
{
    const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    const uint32_t code = 0x3000Au + (kBe << 8) + ((pdev->mac_id & 3u) << 28);
    uint32_t found = 0;
    for (uint32_t n = before; n < c->wr_cnt; n++) {
        const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
        if (get32(r + 4) != code || get32(r + 8) != 5u)
            continue;
        found++;
        EXPECT_EQ(get32(r + 20), peer->sw_peer_id);
        EXPECT_EQ(get32(r + 24), 0u + WAL_KEY_TYPE_AES_CCM * 256u);
    }
    EXPECT_EQ(found, 1u);
}

/* With TQM key-update commands, the unblock waits for the TQM's
 * confirmation; with the soc's flag that skips them it runs at once. */
class WalPeerKeyTqm : public WalPeerKey {
protected:
    dma_ring tqm_cmd, tqm_status;

    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        auto v = WalPeerKey::stand_ins();
        v.push_back({4, "fake", kFifo});
        return v;
    }
    void SetUp() override
    {
        WalPeerKey::SetUp();
        if (HasFatalFailure())
            return;
        attach_tqm_rings(&tqm_cmd, &tqm_status);
    }
    void TearDown() override
    {
        /* The rings' memory came from this test's soc arena: the next test
         * must not find them attached. */
        whal_detach();
        WalPeerKey::TearDown();
    }
};

TEST_F(WalPeerKeyTqm, UnblockWaitsForTheTqmUnlessTheSocSkipsKeyUpdates)
{
    for (uint32_t skip : {0u, 1u}) {
        SCOPED_TRACE(skip);
        wal_peer_key_settings_get()->skip_tqm_key_update = skip;
        ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
        /* The block and its completion on "WLAN BE", the requester. */
        ASSERT_GE(pump(), 2u);
        /* "WLAN_TQM" writes the command; the TQM takes it. */
        on_thread(4, [] {
            uint32_t more = 0;
            wal_tqm_dispatch_cmd(0, 0, &more);
        });
        std::vector<uint32_t> cmds;
        const uint32_t n = hw_tqm::tqm_complete(tqm_cmd.m, tqm_status.m, 0, &cmds);
        if (skip) {
            EXPECT_EQ(n, 0u);
            pump();
            EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, 19), 0u);
            continue;
        }
        ASSERT_EQ(n, 1u);
        EXPECT_EQ((cmds[0] >> 1) & 0x1FFu, 300u);
        EXPECT_EQ(cmds[4], peer->sw_peer_id);
        EXPECT_EQ(cmds[7], WAL_TQM_CMD_KEY_UPDATE);
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, 19), tids_of(peer, 0x101FFFFu));
        /* The status completes the command; the flush notification runs
         * the unblock on "WLAN BE" (where the block's completion sent the
         * command) as message 50. */
        on_thread(4, [] {
            uint32_t more = 0;
            wal_tqm_process_status_ring(0, 0, &more);
        });
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, 19), tids_of(peer, 0x101FFFFu));
        EXPECT_EQ(run_tqm_callbacks(kBe), 1u);
        pump();
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, 19), 0u);
    }
}

/* ---- transmit-header update ------------------------------------------------------- */

const char kMlKeyHdrLog[] =
    "security: call wal_ml_peer_set_key_header_update from wal_tqm_setkey_update_sync_cb_func peer_id %d\n";

class WalPeerHdrUpdate : public WalPeerKey {
protected:
    void SetUp() override
    {
        WalPeerKey::SetUp();
        if (HasFatalFailure())
            return;
        qp(peer)->type_flags |= QPEER_T_QOS;
        for (uint32_t t : {0u, 16u}) {
            wal_tid *tid = nullptr;
            ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, t, &tid, 0), WAL_TID_ALLOC_OK);
        }
        pump();
        ap->qos = 1;
    }
    void TearDown() override
    {
        wal_txctl_mask_bit_set(0, 0);
        WalPeerKey::TearDown();
    }
    void param(wal_peer *p, uint32_t id, uint32_t value)
    {
        on_thread(kBe, [&] { wal_peer_set_param_active(p, id, value); });
    }
    void confirm(wal_peer *p, uint32_t reasons)
    {
        on_thread(kBe, [&] {
            wal_tqm_setkey_update_sync_cb_func(
                nullptr, nullptr, p->sw_peer_id | reasons << WAL_HDR_COOKIE_REASON_SHIFT);
        });
    }
    static uint32_t reasons(const wal_peer *p) { return p->sec_word & WAL_PEER_SEC_HDR_REASONS; }
    uint32_t blocked(wal_peer *p) { return wal_tx_block_mask(p->sw_peer_id, WAL_HDR_PAUSE_MODULE); }
};

TEST_F(WalPeerHdrUpdate, TheHeaderUpdateBlocksTheTidsUntilTheTqmConfirmsThenRecomputesTheirHeaders)
{
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        t->hdr_len = 0x77;
    const uint32_t seq = wlan_log_mem_written();
    param(peer, 0x19, 1);
    EXPECT_EQ(reasons(peer), 1u << WAL_HDR_REASON_KEY_PENDING);
    const std::vector<wal_tx_pause_req> reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].u.peer.module_id, WAL_HDR_PAUSE_MODULE);
    EXPECT_EQ(reqs[0].u.peer.tids_on, 0x101FFFFu);
    EXPECT_EQ(reqs[0].u.peer.sw_peer_id, peer->sw_peer_id);
    /* The same reason while its update runs starts no second one. */
    param(peer, 0x19, 1);
    EXPECT_TRUE(requests().empty());

    pause_run(reqs[0]);
    EXPECT_EQ(blocked(peer), tids_of(peer, 0x101FFFFu));
    EXPECT_NE(blocked(peer), 0u);
    EXPECT_EQ(wal_peer_get_tid(peer, 0)->hdr_len, 0x77u) << "nothing moves before the confirmation";

    /* The block's completion asks the TQM (which this soc skips): the
     * confirmation recomputes the headers and releases the peer. */
    ASSERT_GE(pump(), 1u);
    EXPECT_EQ(reasons(peer), 0u);
    EXPECT_EQ(blocked(peer), 0u);
    const qcache_peer *e = qp(peer);
    for (uint32_t t : {0u, 16u}) {
        const wal_tid *tid = wal_peer_get_tid(peer, t);
        EXPECT_EQ(tid->hdr_len, wal_tid_hdr_len(e, t, tid->flags)) << "TID " << t;
    }
    const auto lens = logs_since(seq, "update MPDUq hdrlen, peer=%x,tid_num=%x,tid_flg=%x %x,orig=%x,new=%x,wow=%x");
    ASSERT_GE(lens.size(), 2u);
    for (const wlan_log_mem_rec &r : lens) {
        EXPECT_EQ(r.args[0], peer->sw_peer_id);
        if (r.args[1] == 0 || r.args[1] == 16) {
            EXPECT_EQ(r.args[4], 0x77u);
            EXPECT_EQ(r.args[5], wal_peer_get_tid(peer, r.args[1])->hdr_len);
        }
    }
    const auto done = logs_since(
        seq, "security:pdev(%x)peer %x,flag %x, unblocked for tidLen update,refcnt=%x,htc=%x,remap=%x,security=%x");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].args[1], peer->sw_peer_id);
    EXPECT_EQ(logs_since(seq,
                         "security: wal_tqm_setkey_update_sync_cb_func: sw_peer_id:%d peer_flags:0x%x, "
                         "qpeer_flags=0x%x")
                  .size(),
              1u);
    EXPECT_TRUE(logs_since(seq, kMlKeyHdrLog).empty()) << "a single-link peer";
    EXPECT_EQ(wal_ml_hdr_notified_get().count, 0u);
}

TEST_F(WalPeerHdrUpdate, OnlyTheLastReasonsConfirmationReleasesThePeer)
{
    on_thread(kBe, [&] { EXPECT_EQ(wal_peer_tid_hdr_update(peer, WAL_HDR_REASON_SEC_STATE), WAL_KEY_OK); });
    param(peer, 0x19, 2);
    EXPECT_EQ(reasons(peer), (1u << WAL_HDR_REASON_SEC_STATE) | (1u << WAL_HDR_REASON_KEY_PENDING));
    EXPECT_TRUE(qp(peer)->qpeer_flags & (1u << 24)) << "the key-pending mark";
    EXPECT_EQ((qp(peer)->feature_word >> 16) & 3u, 2u);
    const std::vector<wal_tx_pause_req> reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const wal_tx_pause_req &r : reqs)
        pause_run(r);
    const uint32_t seq = wlan_log_mem_written();
    confirm(peer, 1u << WAL_HDR_REASON_SEC_STATE);
    EXPECT_EQ(reasons(peer), 1u << WAL_HDR_REASON_KEY_PENDING);
    EXPECT_NE(blocked(peer), 0u) << "one reason is left";
    confirm(peer, 1u << WAL_HDR_REASON_KEY_PENDING);
    EXPECT_EQ(reasons(peer), 0u);
    /* The unblock runs; the block completions that follow answer reasons
     * already cleared. */
    pump();
    EXPECT_EQ(blocked(peer), 0u);
    EXPECT_EQ(
        logs_since(
            seq, "security:pdev(%x)peer %x,flag %x, unblocked for tidLen update,refcnt=%x,htc=%x,remap=%x,security=%x")
            .size(),
        1u);
}

TEST_F(WalPeerHdrUpdate, KeyPendingNeedsAQosVdevAndTheOptionWordAQosStationWithTransmitControl)
{
    ap->qos = 0;
    const uint32_t q0 = qp(peer)->qpeer_flags, f0 = qp(peer)->feature_word;
    param(peer, 0x19, 3);
    EXPECT_EQ(qp(peer)->qpeer_flags, q0);
    EXPECT_EQ(qp(peer)->feature_word, f0);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(reasons(peer), 0u);

    wal_peer *bss = create(sta, kApMac, 0);
    ASSERT_NE(bss, nullptr);
    drain();
    pump();
    struct row {
        uint32_t value, type_bits;
        bool txctl, starts;
    };
    const uint32_t both = QPEER_T_QOS | QPEER_T_TYPE1;
    for (const row &r : {row{1, both, true, true},
                         row{0, both, true, false},
                         row{1, both, false, false},
                         row{1, QPEER_T_QOS, true, false},
                         row{1, QPEER_T_TYPE1, true, false}}) {
        SCOPED_TRACE(testing::Message() << r.value << " " << r.type_bits << " " << r.txctl);
        qcache_peer *e = qp(bss);
        e->type_flags = (e->type_flags & ~both) | r.type_bits;
        wal_txctl_mask_bit_set(0, r.txctl ? 1u : 0u);
        param(bss, 0x41, r.value);
        EXPECT_EQ(get32(e->data + WAL_PEER_DATA_POPT_OFF), r.value) << "the option word is stored";
        EXPECT_EQ(reasons(bss), r.starts ? 1u << WAL_HDR_REASON_OPTION : 0u);
        const std::vector<wal_tx_pause_req> reqs = requests();
        EXPECT_EQ(reqs.size(), r.starts ? 1u : 0u);
        for (const wal_tx_pause_req &q : reqs)
            pause_run(q);
        pump();
        EXPECT_EQ(reasons(bss), 0u);
        EXPECT_EQ(blocked(bss), 0u);
    }
    /* On the access point's vdev the option word is only stored. */
    wal_txctl_mask_bit_set(0, 1);
    qp(peer)->type_flags |= both;
    param(peer, 0x41, 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(WalPeerHdrUpdate, AMultiLinkLinksConfirmationUpdatesItsKeyHeaderAndTellsThePartners)
{
    qcache_peer *e = qp(peer);
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    peer->sec_word |= 1u << WAL_HDR_REASON_OPTION;
    const uint32_t seq = wlan_log_mem_written();
    confirm(peer, 1u << WAL_HDR_REASON_OPTION);
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_ml_hdr_notified_get().count, 1u);
    EXPECT_EQ(wal_ml_hdr_notified_get().sw_peer_id, peer->sw_peer_id);
    const auto ml = logs_since(seq, kMlKeyHdrLog);
    ASSERT_EQ(ml.size(), 1u);
    EXPECT_EQ(ml[0].args[0], peer->sw_peer_id);
    /* A key installation's confirmation updates the key header and tells
     * no partner. */
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    confirm(peer, 0);
    __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    EXPECT_EQ(logs_since(seq, kMlKeyHdrLog).size(), 2u);
    EXPECT_EQ(wal_ml_hdr_notified_get().count, 1u);
}

TEST_F(WalPeerHdrUpdate, ATidWithScheduleCommandsInFlightStopsTheHeaderRecomputation)
{
    wal_peer_get_tid(peer, 0)->sched_cmds = 1;
    PLAT_EXPECT_STOP(confirm(peer, 0), "msg=<Assertion TID_NUM_SCHED_CMDS_PENDING_ALL\\(tid\\) == 0 failed>");
    wal_peer_get_tid(peer, 0)->sched_cmds = 0;
}

/* The TIDs whose header the key sets (0 to 16 and 24) are the key's
 * block's: one with a command in flight stops the recomputation.  The
 * management TID and an uplink TID are not held by it and may carry a
 * frame meanwhile (a block-ack request, a trigger): the recomputation
 * runs on, their header length stays 0, and the key takes effect. */
TEST_F(WalPeerHdrUpdate, OnlyATidWhoseHeaderTheKeySetsMayNotHaveACommandInFlight)
{
    struct row {
        uint32_t tidno;
        bool stops;
        uint32_t key_type, key_len; /* each running row installs another kind */
    };
    for (const row &r : {row{16, true, 0, 0},
                         row{24, true, 0, 0},
                         row{17, false, WAL_KEY_TYPE_AES_CCM, 16},
                         row{28, false, WAL_KEY_TYPE_AES_GCM256, 32}}) {
        SCOPED_TRACE(r.tidno);
        const uint32_t code = wal_key_cipher_code[r.key_type];
        wal_tid *tid = wal_peer_get_tid(peer, r.tidno);
        if (tid == nullptr)
            on_thread(kBe,
                      [&] { ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, r.tidno, &tid, 0), WAL_TID_ALLOC_OK); });
        ASSERT_NE(tid, nullptr);
        pump();
        tid->sched_cmds = 1;
        if (r.stops) {
            PLAT_EXPECT_STOP(confirm(peer, 0), "msg=<Assertion TID_NUM_SCHED_CMDS_PENDING_ALL\\(tid\\) == 0 failed>");
            tid->sched_cmds = 0;
            continue;
        }
        /* The whole key installation, from the host's key to its unblock,
         * with the frame in flight: in a child first, which must not stop. */
        qp(peer)->type_flags |= QPEER_T_AUTH;
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                errPdInit();
                (void)set_key(peer, make_key(r.key_type, r.key_len), 0, 0, kCipherAes, WAL_KEY_FLAG_TX);
                pump();
                exit(txe_cipher(peer) == code ? 0 : 1);
            },
            testing::ExitedWithCode(0),
            "");
        if (HasFailure())
            return;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_NE(txe_cipher(peer), code);
        ASSERT_EQ(set_key(peer, make_key(r.key_type, r.key_len), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        pump();
        EXPECT_EQ(txe_cipher(peer), code);
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, WAL_KEY_PAUSE_UCAST), 0u);
        EXPECT_EQ(tid->hdr_len, 0u);
        uint32_t lines = 0;
        for (const auto &l :
             logs_since(seq, "update MPDUq hdrlen, peer=%x,tid_num=%x,tid_flg=%x %x,orig=%x,new=%x,wow=%x"))
            lines += l.args[1] == r.tidno;
        EXPECT_EQ(lines, 1u) << "its header length is recomputed too";
        tid->sched_cmds = 0;
    }
}

TEST_F(WalPeerHdrUpdate, BadReasonsAndGonePeersAreRefused)
{
    EXPECT_EQ(wal_peer_tid_hdr_update(nullptr, 0), WAL_KEY_EINVAL);
    EXPECT_EQ(wal_peer_tid_hdr_update(peer, WAL_PEER_HDR_REASONS), WAL_KEY_EINVAL);
    __atomic_fetch_or(&qp(peer)->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_peer_tid_hdr_update(peer, 0), WAL_KEY_EINVAL);
    __atomic_fetch_and(&qp(peer)->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    EXPECT_EQ(reasons(peer), 0u);
    EXPECT_TRUE(requests().empty());
}

/* ---- small setters ------------------------------------------------------------------- */

TEST_F(WalPeerKey, PpeRoutingModes)
{
    uint8_t *k = spk(peer);
    struct row {
        uint32_t mode, status, bits;
    };
    for (const row &r : {row{1, 0, 3}, row{2, 0, 2}, row{0, 0, 0}, row{3, 3, 0}, row{0xFFFFFFFFu, 3, 0}}) {
        SCOPED_TRACE(r.mode);
        const uint32_t w276 = get32(k + 276);
        wal_peer_ppe_ds_cfg cfg{0, r.mode, 0x1FF, 1, 0xABC};
        EXPECT_EQ(wal_peer_set_ppe_ds(k, &cfg), r.status);
        EXPECT_EQ((get32(k + 8) >> 20) & 3u, r.bits);
        if (r.status == 0) {
            EXPECT_EQ(get32(k + 276) & 0x7FFFFE00u, 0x1FFu << 9 | 1u << 18 | 0xABCu << 19);
        } else {
            EXPECT_EQ(get32(k + 276), w276);
        }
    }
}

TEST_F(WalPeerKey, PacketNumbersKeyOptionsAndMfp)
{
    const uint32_t tx[2] = {0x01020304, 0x0506};
    wal_peer_set_tx_pn(peer, tx, 1);
    EXPECT_TRUE(qp(peer)->location & QPEER_LOC_TX_PN);
    EXPECT_EQ(get32(qp(peer)->data + 352), 0x01020304u);
    EXPECT_EQ(get32(qp(peer)->data + 356), 0x0506u);
    wal_peer_set_key_cfg_1(peer, 1);
    wal_peer_set_key_cfg_0(peer, 1);
    EXPECT_EQ(get32(qp(peer)->data + 352), 0x91020304u);
    wal_peer_set_key_cfg_1(peer, 2);
    EXPECT_EQ(get32(qp(peer)->data + 352), 0x11020304u);
    wal_peer_set_tx_pn(peer, tx, 0);
    EXPECT_FALSE(qp(peer)->location & QPEER_LOC_TX_PN);

    const uint32_t rx[2] = {0xCAFEBABE, 0x1234};
    wal_peer_set_rx_pn(peer, rx);
    uint32_t out[2] = {};
    wal_peer_get_rx_pn(peer->sw_peer_id, out);
    EXPECT_EQ(out[0], rx[0]);
    EXPECT_EQ(out[1], rx[1]);
    EXPECT_TRUE(qp(peer)->feature_word & QPEER_FEAT_RX_PN);
    EXPECT_EQ(get32(qp(peer)->data + 864 + 136), 0xCAFEBABEu);

    wal_peer_set_flag_mfp(peer, 1);
    EXPECT_TRUE(qp(peer)->type_flags & QPEER_T_MFP);
    wal_peer_set_flag_mfp(peer, 2);
    EXPECT_FALSE(qp(peer)->type_flags & QPEER_T_MFP);

    EXPECT_EQ(wal_peer_mac_short_dbg(peer), 0x55441100u);
    wal_peer_ast_set_recovery_flag(peer);
    EXPECT_TRUE(wal_ast_get_entry(0, peer->ast_index)->w[11] & WAL_AST_W11_RECOVERY);

    const uint32_t vlan[4] = {0, 0, 0, 2u | 1u << 5 | 1u << 8};
    wal_peer_vlan_config(peer, vlan);
    EXPECT_EQ((w0(peer) >> 18) & 0xFu, 0x9u);
}

/* ---- the key entries the transmit path reads ----------------------------------------------- */

/* Golden words: word 8 bits 16-23 and 24-31 are the high bytes of the two
 * 40-bit addresses. */
TEST(WalKeyEntryWords, FortyBitAddressesFromTheLowWordsAndTheHighBytes)
{
    const wal_key_entry_words w = {0x11223344u, 0x55667788u, 0xABCD0005u};
    EXPECT_EQ(wal_key_entry_words_addr(&w, false), 0xCD11223344ull);
    EXPECT_EQ(wal_key_entry_words_addr(&w, true), 0xAB55667788ull);
    EXPECT_EQ(wal_key_entry_words_addr(nullptr, false), 0u);
    EXPECT_EQ(wal_key_rec_slot(0), 0u);
    EXPECT_EQ(wal_key_rec_slot(7), 7u);
    EXPECT_EQ(wal_key_rec_slot(16), 8u);
    EXPECT_EQ(wal_key_rec_slot(8), WAL_KEY_REC_SLOTS);
    EXPECT_EQ(wal_key_rec_slot(15), WAL_KEY_REC_SLOTS);
}

class WalKeyEntry : public WalPeerKey {
protected:
    static uint64_t bus(const void *p) { return platform_virt_to_phys((uint32_t)(uintptr_t)p); }
    static uint8_t *slot(wal_peer *p, uint32_t id) { return spk(p) + WAL_SPK_SLOT0 + id * WAL_SPK_SLOT_BYTES; }
    static uint32_t key_state(wal_peer *p) { return wal_peer_key_state(qp(p)); }
    static void *desc(wal_peer *p, uint32_t group, uint32_t group_ok, uint32_t flags, uint32_t key_idx = 0)
    {
        return tx_send_frame_key_desc(wal_soc_get(), nullptr, p, key_idx, group, group_ok, flags, 0, 0);
    }
};

/* The pairwise key's slot becomes the peer's entry (key id 1 the second
 * one), and the key kind sets the key state the enqueue reads. */
TEST_F(WalKeyEntry, PairwiseKeysNameTheirSlotAndSetTheKeyState)
{
    EXPECT_EQ(key_state(peer), WAL_PEER_KEY_STATE_NONE);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    const wal_key_entry_words *w = wal_peer_key_words(peer->sw_peer_id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(wal_key_entry_words_addr(w, false), bus(slot(peer, 0)));
    EXPECT_EQ(w->lo, (uint32_t)bus(slot(peer, 0)));
    EXPECT_EQ((w->hi >> 16) & 0xFFu, (uint32_t)(bus(slot(peer, 0)) >> 32));
    EXPECT_EQ(w->alt_lo, 0u);
    EXPECT_EQ(key_state(peer), WAL_PEER_KEY_STATE_PTK_FW_PN);
    /* Bit 6 of the word: the enqueue's firmware packet numbers. */
    EXPECT_TRUE(get32(qp(peer)->data + WAL_PEER_DATA_SEC_FLAGS_OFF) & (1u << 6));
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    EXPECT_EQ(wal_key_entry_words_addr(w, true), bus(slot(peer, 1)));
    EXPECT_EQ(wal_key_entry_words_addr(w, false), bus(slot(peer, 0)));

    const struct {
        uint32_t type, len, cipher, state;
    } rows[] = {
        {WAL_KEY_TYPE_WEP40, 5, WAL_KEY_CIPHER_WEP, WAL_PEER_KEY_STATE_PTK},
        {WAL_KEY_TYPE_TKIP, 16, kCipherAes, WAL_PEER_KEY_STATE_PTK_FW_PN},
        {WAL_KEY_TYPE_AES_GCM256, 32, kCipherAes, WAL_PEER_KEY_STATE_PTK_FW_PN},
        {WAL_KEY_TYPE_NONE, 0, kCipherAes, WAL_PEER_KEY_STATE_NONE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.type);
        ASSERT_EQ(set_key(peer, make_key(r.type, r.len), 0, 0, r.cipher, WAL_KEY_FLAG_TX), WAL_KEY_OK);
        pump();
        EXPECT_EQ(key_state(peer), r.state);
    }
    EXPECT_EQ(wal_key_entry_words_addr(w, false), 0u) << "kind none forgets the entry";
    EXPECT_EQ(wal_peer_key_words(WAL_PEER_MAX_SW_KEYS), nullptr);
}

/* tx_send_frame_key_desc: nothing without the encryption bits; the
 * pairwise slot (or with flags bit 12 the second) as a virtual address;
 * a unicast frame before the pairwise key gets none with an error trace
 * and never stops the image. */
TEST_F(WalKeyEntry, FrameKeyIsThePairwiseSlotOrNoneBeforeTheKey)
{
    const int8_t traces = cmnos_error_trace_get()->index;
    EXPECT_EQ(desc(peer, 0, 0, TX_KEY_F_ENCRYPT), nullptr);
    EXPECT_EQ(cmnos_error_trace_get()->index, (traces + 1) % CMNOS_ERROR_TRACE_ENTRIES) << "no pairwise key yet";
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    EXPECT_EQ(desc(peer, 0, 0, 0x1Eu), nullptr) << "neither bit 0 nor bit 5";
    EXPECT_EQ(desc(peer, 0, 0, TX_KEY_F_ENCRYPT), slot(peer, 0));
    EXPECT_EQ(desc(peer, 0, 0, TX_KEY_F_ENCRYPT_ALT), slot(peer, 0));
    EXPECT_EQ(desc(peer, 0, 0, TX_KEY_F_ENCRYPT | TX_KEY_F_ALT_ENTRY), slot(peer, 1));
    /* Group frames and other combinations: the vdev's group entry, none
     * while the vdev has no group key. */
    EXPECT_EQ(desc(peer, 1, 1, TX_KEY_F_ENCRYPT), nullptr);
    EXPECT_EQ(desc(peer, 1, 0, TX_KEY_F_ENCRYPT), nullptr);
    EXPECT_EQ(cmnos_error_trace_get()->index, (traces + 1) % CMNOS_ERROR_TRACE_ENTRIES) << "none refused since";
    EXPECT_EQ(desc(nullptr, 0, 0, TX_KEY_F_ENCRYPT), nullptr);
}

/* A group key becomes the vdev's group entry (the last one its default);
 * a station's access point with its group key but no pairwise key is in
 * key state 7: its group frames log that, its unicast frames find none. */
TEST_F(WalKeyEntry, GroupKeysAreTheVdevsEntriesAndAStationsGroupFirstStateIsSeven)
{
    wal_peer *ap_peer = create(sta, kApPeerMac, 0);
    ASSERT_NE(ap_peer, nullptr);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 1, kCipherAes, WAL_KEY_FLAG_GROUP), 0u);
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 2, 1, kCipherAes, WAL_KEY_FLAG_GROUP), 0u);
    EXPECT_EQ(key_state(ap_peer), WAL_PEER_KEY_STATE_GTK_ONLY);
    uint16_t idx = WAL_AST_INDEX_NONE;
    auto *mkey = (uint8_t *)wal_ast_find_peer_key(pdev, kApPeerMac, 1, &idx, 0);
    ASSERT_NE(mkey, nullptr);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(desc(ap_peer, 1, 1, TX_KEY_F_ENCRYPT, 1), mkey + WAL_SPK_SLOT0 + 32);
    EXPECT_EQ(desc(ap_peer, 1, 1, TX_KEY_F_ENCRYPT, 2), mkey + WAL_SPK_SLOT0 + 64);
    EXPECT_EQ(desc(ap_peer, 1, 0, TX_KEY_F_ENCRYPT, 9), mkey + WAL_SPK_SLOT0 + 64) << "the default: the last";
    const auto logged = logs_since(seq, "Received GTK frame for Qpeer=%p, but PTK not set");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].args[0], (uint32_t)(uintptr_t)qp(ap_peer));
    EXPECT_EQ(desc(ap_peer, 0, 0, TX_KEY_F_ENCRYPT), nullptr);
    /* The pairwise key ends the state; the group entries stay. */
    ASSERT_EQ(set_key(ap_peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    EXPECT_EQ(key_state(ap_peer), WAL_PEER_KEY_STATE_PTK_FW_PN);
    EXPECT_EQ(desc(ap_peer, 0, 0, TX_KEY_F_ENCRYPT), slot(ap_peer, 0));
    const uint32_t seq2 = wlan_log_mem_written();
    EXPECT_EQ(desc(ap_peer, 1, 1, TX_KEY_F_ENCRYPT, 1), mkey + WAL_SPK_SLOT0 + 32);
    EXPECT_TRUE(logs_since(seq2, "Received GTK frame for Qpeer=%p, but PTK not set").empty());
    /* An access point's own group key leaves its BSS peer's state alone. */
    wal_peer *bss = ap->bss_peer != nullptr ? ap->bss_peer : create(ap, kApMac, WAL_PEER_TYPE_SELF);
    ASSERT_NE(bss, nullptr);
    ASSERT_EQ(set_key(bss, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 1, kCipherAes, WAL_KEY_FLAG_GROUP), 0u);
    pump();
    EXPECT_EQ(key_state(bss), WAL_PEER_KEY_STATE_NONE);
    EXPECT_NE(desc(bss, 1, 1, TX_KEY_F_ENCRYPT), nullptr);
}

/* Freeing a hardware peer record forgets the entries inside it. */
TEST_F(WalKeyEntry, FreedRecordLeavesNoEntryBehind)
{
    wal_peer *other = create(ap, kApPeerMac, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(set_key(other, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    ASSERT_EQ(set_key(other, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    pump();
    const uint32_t id = other->sw_peer_id;
    wal_key_entries_forget(other->sw_peer_key);
    EXPECT_EQ(wal_key_entry_words_addr(wal_peer_key_words(id), false), 0u);
    EXPECT_EQ(wal_key_entry_words_addr(wal_peer_key_words(id), true), 0u);
    EXPECT_EQ(desc(peer, 0, 0, TX_KEY_F_ENCRYPT), slot(peer, 0)) << "another peer's entry stays";
}

/* A multi-link peer's entry is its link block's; a zero entry is installed
 * from the link peer's pairwise entry with its classify banks (the
 * record's own mask, else 1 << link with flags bit 15, else 3) and read
 * again.  Indexes 8-15 and 17 and above have no entry. */
TEST_F(WalKeyEntry, MultiLinkPeerInstallsItsLinkEntryOnFirstUse)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 1, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    pump();
    wal_ml_peer ml{};
    for (wal_ml_link &l : ml.links)
        l.peer_word = 0xFFFFu;
    ml.links[2].peer_word = peer->sw_peer_id;
    qcache_peer *q = qp(peer);
    q->ml_peer = &ml;
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    wal_key_rec *rec = wal_ml_peer_key_rec(&ml);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(wal_ml_peer_key_rec(&ml), rec) << "one record per multi-link peer";
    const uint32_t link2 = 2u << TX_KEY_F_LINK_SHIFT;
    struct row {
        uint32_t idx, idx16, flags, own_mask;
        const uint8_t *entry;
        uint32_t slot, banks;
    };
    const row rows[] = {
        {0, 0, link2 | TX_KEY_F_LINK_BANK, 0, slot(peer, 0), 0, 1u << 2},
        {1, 0, link2, 0, slot(peer, 1), 1, 3},
        {7, 0, link2, 0x9u, slot(peer, 0), 7, 0x9u},
        {5, 1, link2, 0, slot(peer, 0), 8, 3},
        {8, 0, link2, 0, nullptr, 0, 0},
        {17, 0, link2, 0, nullptr, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.idx);
        rec->bank_mask = r.own_mask;
        const uint64_t a = tx_send_mlo_key_addr(pdev, peer, rec, r.idx, r.idx16, r.flags);
        EXPECT_EQ(a, r.entry != nullptr ? bus(r.entry) : 0u);
        if (r.entry != nullptr) {
            EXPECT_EQ(wal_key_entry_words_addr(&rec->blk[2][r.slot], false), a);
            EXPECT_EQ(rec->blk[2][r.slot].hi & WAL_KEY_EW_BANKS_MASK, r.banks);
        }
    }
    /* Installed once: a later change of the record's mask leaves it. */
    rec->bank_mask = 0x4u;
    EXPECT_EQ(tx_send_mlo_key_addr(pdev, peer, rec, 0, 0, link2), bus(slot(peer, 0)));
    EXPECT_EQ(rec->blk[2][0].hi & WAL_KEY_EW_BANKS_MASK, 1u << 2);
    /* The install fills the block of the pdev's link: link 1 stays without
     * an entry. */
    EXPECT_EQ(tx_send_mlo_key_addr(pdev, peer, rec, 0, 0, 1u << TX_KEY_F_LINK_SHIFT), 0u);
    EXPECT_EQ(wal_key_entry_words_addr(&rec->blk[1][0], false), 0u);
    EXPECT_EQ(wal_peer_key_install(pdev, peer, rec, 3, 1, 3), 0u);
    EXPECT_EQ(wal_peer_key_install(nullptr, peer, rec, 3, 1, 3), WAL_KEY_EINVAL);
    /* The frame's choice goes through the link block. */
    EXPECT_EQ(tx_send_frame_key_desc(wal_soc_get(), nullptr, peer, 0, 0, 0, TX_KEY_F_ENCRYPT | link2, pdev->mac_id, 0),
              slot(peer, 0));
    /* A link peer without a pairwise key: none, never a stop. */
    wal_key_entries_forget(peer->sw_peer_key);
    memset(rec, 0, sizeof *rec);
    EXPECT_EQ(tx_send_frame_key_desc(wal_soc_get(), nullptr, peer, 0, 0, 0, TX_KEY_F_ENCRYPT | link2, pdev->mac_id, 0),
              nullptr);
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    q->ml_peer = nullptr;
}

/* On a partner chip the station's link names that chip's sw_peer_id, which
 * may be the id of this chip's link peer too: the install fills the block
 * of this chip's link (the frame's link), never the partner link's. */
TEST_F(WalKeyEntry, MultiLinkInstallTakesThisChipsLinkWhenAPartnerLinkNamesTheSameId)
{
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
    pump();
    const uint32_t this_chip = platform_mlo_this_chip_id(), partner_chip = this_chip ^ 1u;
    wal_ml_peer ml{};
    for (wal_ml_link &l : ml.links)
        l.peer_word = 0xFFFFu;
    ml.links[0].link_word = WAL_ML_LINK_VALID | partner_chip << WAL_ML_LINK_CHIP_SHIFT;
    ml.links[0].peer_word = peer->sw_peer_id;
    ml.links[1].link_word = WAL_ML_LINK_VALID | this_chip << WAL_ML_LINK_CHIP_SHIFT;
    ml.links[1].peer_word = peer->sw_peer_id;
    qcache_peer *q = qp(peer);
    q->ml_peer = &ml;
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    wal_key_rec *rec = wal_ml_peer_key_rec(&ml);
    ASSERT_NE(rec, nullptr);
    const uint32_t link1 = 1u << TX_KEY_F_LINK_SHIFT;
    EXPECT_EQ(tx_send_frame_key_desc(wal_soc_get(), nullptr, peer, 0, 0, 0, TX_KEY_F_ENCRYPT | link1, pdev->mac_id, 0),
              slot(peer, 0));
    EXPECT_EQ(wal_key_entry_words_addr(&rec->blk[1][0], false), bus(slot(peer, 0)));
    EXPECT_EQ(wal_key_entry_words_addr(&rec->blk[0][0], false), 0u) << "the partner chip's link keeps no entry here";
    /* With only the partner chip's link, this pdev has no link peer. */
    memset(rec, 0, sizeof *rec);
    ml.links[1].peer_word = 0xFFFFu;
    EXPECT_EQ(wal_peer_key_install(pdev, peer, rec, 0, 1, 3), 10u);
    EXPECT_EQ(tx_send_frame_key_desc(wal_soc_get(), nullptr, peer, 0, 0, 0, TX_KEY_F_ENCRYPT, pdev->mac_id, 0),
              nullptr);
    memset(rec, 0, sizeof *rec);
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    q->ml_peer = nullptr;
}

}  // namespace

/* An authorised station's key blocks its TIDs; a TID made while the
 * block is in force (the host's first datagram right after the key, on
 * any thread, the TQM's too) takes the block, so nothing of it is
 * scheduled until the key's TQM update ends and its header update runs
 * without finding it scheduled.  Without a block a TID made on "WLAN_TQM"
 * asks nothing of the connection pause. */
TEST_F(WalPeerKey, ATidMadeDuringTheKeysBlockTakesTheBlockUntilTheKeysUpdateEnds)
{
    constexpr uint32_t kTqm = 4;
    qp(peer)->type_flags |= QPEER_T_QOS | QPEER_T_AUTH;
    /* The association's hold is gone: the peer's TIDs are scheduled. */
    on_thread(kBe, [&] { wal_peer_tx_unblock_with_cb(peer, WAL_TX_PAUSE_MOD_ASSOC, 0xFFFFFFFFu, nullptr, nullptr); });
    pump();
    struct row {
        uint32_t tidno, thread;
        bool keyed;
    };
    for (const row &r : {row{0, kBe, true}, row{1, kTqm, true}, row{2, kTxDe, true}, row{3, kTqm, false}}) {
        SCOPED_TRACE(testing::Message() << "TID " << r.tidno << " on thread " << r.thread);
        if (r.keyed) {
            ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), 0u);
            const std::vector<wal_tx_pause_req> reqs = requests();
            ASSERT_EQ(reqs.size(), 1u);
            pause_run(reqs[0]);
        }
        wal_tid *tid = nullptr;
        on_thread(r.thread,
                  [&] { ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, r.tidno, &tid, 0), WAL_TID_ALLOC_OK); });
        ASSERT_NE(tid, nullptr);
        const std::vector<wal_tx_pause_req> made = requests();
        if (!r.keyed) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].req_id, WAL_TX_PAUSE_TID_CREATE);
        pause_run(made[0]);
        EXPECT_TRUE(wal_tx_block_mask(peer->sw_peer_id, WAL_KEY_PAUSE_UCAST) & (1u << r.tidno));
        EXPECT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_BLOCKED);
        /* The block's answer, the key's TQM update (skipped here) with its
         * header update, then the unblock. */
        pump();
        EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, WAL_KEY_PAUSE_UCAST), 0u);
        EXPECT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_ACTIVE);
    }
}

/* A key's block settles only once no schedule command of its TIDs is in
 * flight, however late an earlier drain's report comes.  Here a sleeping
 * station's TID drains; the station wakes, the key is installed and the
 * command's completion reports the drain, in this order, all queued for
 * the owner.  The owner lets the TID go, the scheduler gives it a new
 * command, the key's block finds that command, and then the late report
 * arrives: it must not end the key's drain, or the key's header update
 * would meet the command. */
TEST_F(WalPeerKey, ALateDrainReportLeavesTheKeysBlockWaitingForTheCommandInFlight)
{
    constexpr uint32_t kCompl = 7;
    qp(peer)->type_flags |= QPEER_T_QOS | QPEER_T_AUTH;
    on_thread(kBe, [&] { wal_peer_tx_unblock_with_cb(peer, WAL_TX_PAUSE_MOD_ASSOC, 0xFFFFFFFFu, nullptr, nullptr); });
    wal_tid *tid = nullptr;
    on_thread(kBe, [&] { ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(peer, 0, &tid, 0), WAL_TID_ALLOC_OK); });
    ASSERT_NE(tid, nullptr);
    pump();
    ASSERT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_ACTIVE);
    /* The station sleeps with a command of its TID in flight. */
    tid->sched_cmds = 1;
    on_thread(kBe, [&] { wal_peer_tx_pause_tids(peer, WAL_TX_PAUSE_MOD_AP_PS, 1u, 0, nullptr, 0); });
    pump();
    ASSERT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_DRAINING);
    /* It wakes; the host installs the key; the command completes. */
    on_thread(kBe, [&] { wal_peer_tx_unpause_tids(peer, WAL_TX_PAUSE_MOD_AP_PS, 1u, nullptr, 0); });
    ASSERT_EQ(set_key(peer, make_key(WAL_KEY_TYPE_AES_CCM, 16), 0, 0, kCipherAes, WAL_KEY_FLAG_TX), WAL_KEY_OK);
    tid->sched_cmds = 0;
    on_thread(kCompl, [&] { wal_tid_tx_pause_sched_drained(tid); });
    const std::vector<wal_tx_pause_req> reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].req_id, WAL_PEER_TX_PAUSE_UNPAUSE_REQ);
    EXPECT_EQ(reqs[1].req_id, WAL_PEER_TX_BLOCK_UNBLOCK_REQ);
    EXPECT_EQ(reqs[2].req_id, WAL_TX_PAUSE_HWQ_EMPTY);
    pause_run(reqs[0]);
    ASSERT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_ACTIVE);
    tid->sched_cmds = 1;
    pause_run(reqs[1]);
    ASSERT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_DRAINING);
    const uint32_t code = wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM];
    pause_run(reqs[2]);
    /* Settled now, the block's answer would run the key's header update
     * with the command in flight. */
    ASSERT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_DRAINING) << "the late report ends nothing";
    pump();
    EXPECT_NE(txe_cipher(peer), code) << "the key waits for the command";
    EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, WAL_KEY_PAUSE_UCAST), tids_of(peer, WAL_KEY_UCAST_TID_MASK));
    /* The command's completion ends the drain: the key takes effect and
     * its block goes. */
    tid->sched_cmds = 0;
    on_thread(kCompl, [&] { wal_tid_tx_pause_sched_drained(tid); });
    pump();
    EXPECT_EQ(txe_cipher(peer), code);
    EXPECT_EQ(wal_tx_block_mask(peer->sw_peer_id, WAL_KEY_PAUSE_UCAST), 0u);
    EXPECT_EQ(wal_tid_tx_pause_state(tid), TX_PAUSE_ACTIVE);
}
