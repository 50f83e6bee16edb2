/*
 * Peer parameters: where each store family lands and that nothing else of
 * the peer's records changes, the ids that change nothing, and the
 * procedures (QoS capability on the peer thread and its routing by
 * message, association state, TID flags, four-address headers, the M4
 * mark, the halfword with its 0xFFFF case).
 *
 * The peer is laid by hand on pools made without a soc: QoS peer 7 of
 * access-point vdev 1 with its own data block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "tests/support/phyrf_bb_peer_param_double.h"
#include "tests/support/wal_peer_key_params_call_double.h"
#include "tests/support/wal_tx_peer_calls_double.h"
#include "tests/support/wal_tx_vdev_up_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_key_testing.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"

namespace {

using namespace wal_test;

// QoS capability takes effect only in a call made on this thread. A call from another thread
// leaves the peer alone and posts a message here, so the tests use on_thread with this id to apply
// the parameter directly.
constexpr uint32_t kPeerThread = WAL_PEER_PARAM_THREAD;

/* A copy of everything a parameter may write. */
struct records {
    // The copy is shallow: pointers such as tid_head and ml_peer are kept as addresses. A change
    // inside a TID or multi-link record does not show in a comparison of two copies.
    qcache_peer e;
    wal_peer h;
    std::vector<uint8_t> data;
};

// Each test starts from the peer that the base fixture lays out and calls
// wal_peer_set_param_active on it, then reads the queue-cache entry q_, the handle peer_ and the
// block data_ directly. Whatever a test installs or switches outside these records has to be
// undone in TearDown.
class WalPeerParam : public WalHandPeerTest {
protected:
    void SetUp() override
    {
        WalHandPeerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so the flag is
        // checked here before going on with a half-made fixture.
        if (HasFatalFailure())
            return;
        // Some expectations compare recorded calls with absolute numbers, such as one assoc_block
        // call, so what an earlier test left recorded must be dropped first.
        wal_tx_peer_asked_forget();
        wal_tx_ul_resp_reset();
    }
    void TearDown() override
    {
        // The real threads and firmware mode come back before the base class takes the peer apart.
        // The association test leaves the mode of its last row behind, and later tests would
        // inherit it.
        threads_.restore();
        platform_set_fw_mode(0);
        WalHandPeerTest::TearDown();
    }
    // data_ is an array, so sizeof covers the whole block and a write at any offset in it is seen.
    records snap() const { return {q_, peer_, std::vector<uint8_t>(data_, data_ + sizeof(data_))}; }
    /* The records differ from s only inside the bits of mask at the named place. */
    void expect_only(const records &s, const char *what, uint32_t id)
    {
        // The comparison is bytewise over all three records and allows no difference at all. The
        // name and id only label the message, since the callers run many ids through the same
        // three lines.
        EXPECT_EQ(memcmp(&s.e, &q_, sizeof(q_)), 0) << what << " id 0x" << std::hex << id;
        EXPECT_EQ(memcmp(&s.h, &peer_, sizeof(peer_)), 0) << what << " id 0x" << std::hex << id;
        EXPECT_EQ(memcmp(s.data.data(), data_, sizeof(data_)), 0) << what << " id 0x" << std::hex << id;
    }
    stand_in_threads threads_;
};

// Reads a field of 1, 2 or 4 bytes at any alignment. The value starts at 0, so on a little-endian
// host a short field is zero-extended; more than 4 bytes would overrun v.
uint32_t rd(const uint8_t *p, uint32_t bytes)
{
    uint32_t v = 0;
    memcpy(&v, p, bytes);
    return v;
}

/* ---- ids that do nothing ------------------------------------------------------------------------ */

TEST_F(WalPeerParam, NoOpIdsAndIdsAbove125ChangeNothing)
{
    // 0x100 guards the range check as well: cut to eight bits it would become id 0x00, the QoS
    // capability, which does change the peer or post a message.
    const uint32_t ids[] = {0x05, 0x08, 0x0C, 0x0F, 0x10, 0x11, 0x12, 0x16, 0x1C, 0x25, 0x2D, 0x2E,  0x2F,
                            0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x43, 0x4B, 126,  127,  0xFF, 0x100, 0xFFFFFFFF};
    for (uint32_t id : ids) {
        for (uint32_t value : {0u, 1u, 0xFFFFFFFFu}) {
            // The copy is taken anew for each call, so a stray write is reported for the id and
            // value that made it and not for all that follow.
            const records s = snap();
            wal_peer_set_param_active(&peer_, id, value);
            expect_only(s, "no-op", id);
        }
    }
    /* No peer, or a handle whose slot holds another entry. */
    wal_peer_set_param_active(nullptr, 0x03, 1);
    wal_peer stranger{};
    // The stranger has the same peer id as the live peer but is another object. A lookup by id
    // alone would find the live entry and write to it; the handle must also be the one the slot
    // holds.
    stranger.sw_peer_id = 7;
    const records s = snap();
    wal_peer_set_param_active(&stranger, 0x03, 1);
    expect_only(s, "foreign handle", 0x03);
}

/* ---- store families ---------------------------------------------------------------------------- */

enum place : uint8_t { TYPE, LOC, FEAT, PFLGS, QFLGS, D8, D16, D32 };

// One row names a bit field: width bits starting at shift in the word that where selects. For
// example, id 0x79 has shift 20 and width 4, so 0xA5A5A5A5 must leave 5 in bits 20-23 of the
// feature word, and the bits around them must stay.
struct store_row {
    uint32_t id;
    place where;
    // Read for the D8, D16 and D32 places alone; the other places name a whole struct member, and
    // their rows hold 0.
    uint16_t off; /* data block */
    uint8_t shift;
    // In mode 'b' the field takes this many low bits of the value. A width of 32 goes with shift 0
    // and is handled apart wherever a mask is built.
    uint8_t width;
    char mode; /* 'b' bit := value, 'n' bit := value != 0, 's' set whatever the value */
};

/* Part of the peer-parameter tables: where each id writes. */
const store_row kStores[] = {
    {0x03, TYPE, 0, 2, 1, 'b'},
    {0x0A, TYPE, 0, 5, 1, 'b'},
    {0x0B, TYPE, 0, 6, 1, 'b'},
    {0x1A, TYPE, 0, 15, 1, 'b'},
    {0x1B, TYPE, 0, 13, 1, 'b'},
    {0x24, TYPE, 0, 0, 1, 'b'},
    {0x48, TYPE, 0, 23, 1, 'b'},
    {0x4C, TYPE, 0, 20, 1, 'n'},
    {0x52, TYPE, 0, 26, 1, 'b'},
    {0x5A, TYPE, 0, 3, 1, 'n'},
    {0x63, TYPE, 0, 25, 1, 'b'},
    {0x64, TYPE, 0, 24, 1, 'b'},
    {0x6B, TYPE, 0, 27, 1, 'b'},
    {0x22, LOC, 0, 26, 1, 'b'},
    {0x3B, LOC, 0, 9, 1, 'b'},
    {0x3C, LOC, 0, 10, 1, 'b'},
    {0x53, LOC, 0, 27, 1, 'b'},
    {0x54, LOC, 0, 28, 1, 'b'},
    {0x56, LOC, 0, 30, 1, 'b'},
    {0x57, LOC, 0, 29, 1, 'b'},
    {0x59, LOC, 0, 12, 1, 'b'},
    {0x5B, LOC, 0, 31, 1, 'b'},
    {0x60, LOC, 0, 5, 1, 'n'},
    {0x6D, FEAT, 0, 1, 1, 'b'},
    {0x6E, FEAT, 0, 2, 1, 'b'},
    {0x67, FEAT, 0, 3, 1, 'b'},
    {0x66, FEAT, 0, 4, 1, 'b'},
    {0x68, FEAT, 0, 5, 1, 'b'},
    {0x6A, FEAT, 0, 6, 1, 'b'},
    {0x69, FEAT, 0, 7, 1, 'b'},
    {0x77, FEAT, 0, 8, 8, 'b'},
    {0x78, FEAT, 0, 16, 1, 'b'},
    {0x79, FEAT, 0, 20, 4, 'b'},
    {0x7B, FEAT, 0, 30, 1, 'b'},
    {0x7C, FEAT, 0, 31, 1, 'b'},
    {0x13, PFLGS, 0, 0, 1, 'n'},
    {0x14, PFLGS, 0, 1, 1, 'n'},
    {0x38, PFLGS, 0, 14, 1, 'n'},
    {0x50, PFLGS, 0, 25, 1, 'n'},
    {0x51, PFLGS, 0, 26, 1, 'n'},
    {0x31, PFLGS, 0, 11, 1, 'n'},
    {0x39, PFLGS, 0, 15, 1, 's'},
    {0x3A, PFLGS, 0, 16, 1, 's'},
    {0x27, QFLGS, 0, 25, 1, 'n'},
    {0x28, QFLGS, 0, 26, 1, 'n'},
    {0x29, QFLGS, 0, 27, 1, 'n'},
    {0x2A, QFLGS, 0, 28, 1, 'n'},
    {0x01, D8, WAL_PEER_DATA_P01_OFF, 0, 8, 'b'},
    {0x02, D8, WAL_PEER_DATA_P02_OFF, 0, 8, 'b'},
    {0x04, D16, WAL_PEER_DATA_P04_OFF, 0, 16, 'b'},
    {0x06, D16, WAL_PEER_DATA_P06_OFF, 0, 16, 'b'},
    {0x1E, D16, WAL_PEER_DATA_P1E_OFF, 0, 16, 'b'},
    {0x2B, D8, WAL_PEER_DATA_P2B_OFF, 0, 8, 'b'},
    {0x42, D32, WAL_PEER_DATA_P42_OFF, 0, 32, 'b'},
    {0x4A, D32, WAL_PEER_DATA_P4A_OFF, 0, 32, 'b'},
    {0x55, D8, WAL_PEER_DATA_P55_OFF, 0, 8, 'b'},
    {0x5E, D8, WAL_PEER_DATA_P5E_OFF, 0, 8, 'b'},
    {0x5F, D16, WAL_PEER_DATA_P5F_OFF, 0, 16, 'b'},
    {0x62, D32, WAL_PEER_DATA_P62_OFF, 19, 1, 'b'},
    {0x65, D16, WAL_PEER_DATA_P65_OFF, 1, 1, 'b'},
    {0x6F, D8, WAL_PEER_DATA_P6F_OFF, 0, 3, 'b'},
    {0x70, D8, WAL_PEER_DATA_P6F_OFF, 3, 3, 'b'},
    {0x47, D32, WAL_PEER_DATA_PMODE_OFF, 19, 1, 'b'},
    {0x21, D32, WAL_PEER_DATA_PPHY_OFF, 3, 3, 'b'},
    {0x3D, D32, WAL_PEER_DATA_PPHY_OFF, 6, 3, 'b'},
    {0x3E, D32, WAL_PEER_DATA_PPHY_OFF, 9, 3, 'b'},
    {0x26, D32, WAL_PEER_DATA_PPHY_OFF, 0, 3, 'b'},
    {0x41, D32, WAL_PEER_DATA_POPT_OFF, 0, 32, 'b'},
};

/* The word the row names, read from the live records or from a copy. */
uint32_t word_of(const store_row &r, const qcache_peer &e, const wal_peer &h, const uint8_t *data)
{
    // The live records and a copy go through the same switch, so the before and after words are
    // always read alike. It has no default, which lets a compiler warn when a new place is added
    // without a case.
    switch (r.where) {
    case TYPE: return e.type_flags;
    case LOC: return e.location;
    case FEAT: return e.feature_word;
    case PFLGS: return h.peer_flgs;
    case QFLGS: return e.qpeer_flags;
    case D8: return rd(data + r.off, 1);
    case D16: return rd(data + r.off, 2);
    case D32: return rd(data + r.off, 4);
    }
    return 0;
}

// Rows run one after another on the same peer with no reset, so each store also meets the bits
// that earlier rows left set.
TEST_F(WalPeerParam, EachStoreWritesItsFieldAndNothingElse)
{
    for (const store_row &r : kStores) {
        // Width 32 needs its own case because shifting a 32-bit value by 32 is undefined. For id
        // 0x6F, width 3 and shift 0 give 7; id 0x70 shares that byte with shift 3, giving 0x38.
        const uint32_t mask = (r.width == 32 ? 0xFFFFFFFFu : (1u << r.width) - 1u) << r.shift;
        // The first two values are complements, so each bit of a wide field is written both ways.
        // The value 2 tells the modes apart: a one-bit 'b' field takes its bit 0 and becomes 0,
        // while an 'n' field becomes 1. With 0, only an 's' field still reads 1.
        for (uint32_t value : {0xA5A5A5A5u, 0x5A5A5A5Au, 2u, 0u}) {
            const records s = snap();
            wal_peer_set_param_active(&peer_, r.id, value);
            uint32_t want_field;
            if (r.mode == 's')
                want_field = 1;
            else if (r.mode == 'n')
                want_field = value != 0;
            else
                want_field = r.width == 32 ? value : value & ((1u << r.width) - 1u);
            const uint32_t now = word_of(r, q_, peer_, data_);
            const uint32_t before = word_of(r, s.e, s.h, s.data.data());
            EXPECT_EQ((now & mask) >> r.shift, want_field) << std::hex << "id 0x" << r.id << " value 0x" << value;
            // This covers neighbours in the same word, such as the 3-bit fields of ids 0x26, 0x21,
            // 0x3D and 0x3E in the one PPHY word.
            EXPECT_EQ(now & ~mask, before & ~mask) << std::hex << "id 0x" << r.id;
            /* Everything outside that word is as it was. */
            records cmp = snap();
            // The written word was judged above, so it is set back to its old value in the second
            // copy. After that the two copies must match byte for byte, and any store that landed
            // elsewhere shows up.
            switch (r.where) {
            case TYPE: cmp.e.type_flags = s.e.type_flags; break;
            case LOC: cmp.e.location = s.e.location; break;
            case FEAT: cmp.e.feature_word = s.e.feature_word; break;
            case PFLGS: cmp.h.peer_flgs = s.h.peer_flgs; break;
            case QFLGS: cmp.e.qpeer_flags = s.e.qpeer_flags; break;
            // The number of bytes put back follows the place: 1, 2 or 4. Putting back more would
            // hide a store that spilled into the next field.
            default: memcpy(cmp.data.data() + r.off, s.data.data() + r.off, r.where == D8 ? 1 : r.where == D16 ? 2 : 4);
            }
            EXPECT_EQ(memcmp(&cmp.e, &s.e, sizeof(q_)), 0) << std::hex << "id 0x" << r.id;
            EXPECT_EQ(memcmp(&cmp.h, &s.h, sizeof(peer_)), 0) << std::hex << "id 0x" << r.id;
            EXPECT_EQ(cmp.data, s.data) << std::hex << "id 0x" << r.id;
        }
    }
}

/* The peer's HE and EHT flags, which its block-ack windows and rates
 * follow, are no parameter's bits: no type-bit store clears or sets them. */
TEST_F(WalPeerParam, NoTypeBitStoreTouchesTheHeAndEhtFlags)
{
    // Both starting states are needed: with the flags set, a store that clears them shows; with
    // the flags clear, one that sets them does.
    for (const uint32_t flags : {QPEER_T_HE | QPEER_T_EHT, 0u})
        for (const store_row &r : kStores) {
            if (r.where != TYPE)
                continue;
            for (uint32_t value : {0u, 0xFFFFFFFFu}) {
                // Only the two flags are put back for each call. The remaining type bits carry
                // over from the stores before.
                q_.type_flags = (q_.type_flags & ~(QPEER_T_HE | QPEER_T_EHT)) | flags;
                wal_peer_set_param_active(&peer_, r.id, value);
                EXPECT_EQ(q_.type_flags & (QPEER_T_HE | QPEER_T_EHT), flags)
                    << std::hex << "id 0x" << r.id << " value 0x" << value;
            }
        }
}

TEST_F(WalPeerParam, HandleStoresAndTheHalfwordWithItsAllOnesCase)
{
    const struct {
        uint32_t id, value, want;
        // Points into the live peer, with bytes as the size of the member, so handle members of
        // different widths share one loop.
        const void *field;
        uint32_t bytes;
    } rows[] = {
        {0x0D, 0xCAFEF00D, 0xCAFEF00D, &peer_.param_0d, 4},
        {0x61, 7, 7, &peer_.param_61, 4},
        {0x73, 9, 1, &peer_.param_73, 4},
        {0x74, 0x11, 0x11, &peer_.param_74, 4},
        {0x75, 0x22, 0x22, &peer_.param_75, 4},
        {0x76, 0x33, 0x33, &peer_.param_76, 4},
        {0x7A, 0x80000001, 0x80000001, &peer_.param_7a, 8},
        {0x7D, 0x12345, 0x2345, &peer_.param_7d, 2},
        {0x72, 1, 0x8, &peer_.param_flag_byte, 1},
        {0x5C, 5, WAL_PEER_SEC_P5C, &peer_.sec_word, 4},
    };
    // The rows show how each value is narrowed: 0x7D keeps the low 16 bits (0x12345 gives 0x2345),
    // 0x73 turns 9 into 1, and 0x7A extends 0x80000001 to 64 bits with zeros, not with its sign.
    // For 0x72 and 0x5C the whole member is compared, so no other bit of the flag byte or of
    // sec_word may be set.
    for (const auto &r : rows) {
        wal_peer_set_param_active(&peer_, r.id, r.value);
        // The variable is as wide as the largest member and starts at 0, so the upper bytes of a
        // narrower one compare as zero.
        uint64_t v = 0;
        memcpy(&v, r.field, r.bytes);
        EXPECT_EQ(v, r.want) << std::hex << "id 0x" << r.id;
    }
    // Id 0x5C sets this bit and 0x5D is a separate id that clears it, here with the value 0.
    wal_peer_set_param_active(&peer_, 0x5D, 0);
    EXPECT_EQ(peer_.sec_word & WAL_PEER_SEC_P5C, 0u);

    // The value is cut to 16 bits before it is tested for all ones: 0x1FFFF becomes 0xFFFF and is
    // stored as 0x200, while 0x10005 becomes 5 and is stored as it is. 0xFFFE shows that only the
    // exact all-ones halfword is replaced.
    const struct {
        uint32_t value, want;
    } halfword[] = {{0x1234, 0x1234}, {0xFFFF, 0x200}, {0x1FFFF, 0x200}, {0xFFFE, 0xFFFE}, {0x10005, 5}};
    for (const auto &h : halfword) {
        wal_peer_set_param_active(&peer_, 0x4D, h.value);
        EXPECT_EQ(rd(data_ + WAL_PEER_DATA_P4D_OFF, 2), h.want) << std::hex << h.value;
    }
}

/* ---- procedures ---------------------------------------------------------------------------------- */

TEST_F(WalPeerParam, PtkM4MarkAndSetOnlyFlags)
{
    // The log position is taken before the call, so logs_since returns only lines written by it.
    const uint32_t seq = wlan_log_mem_written();
    wal_peer_set_param_active(&peer_, 0x4F, 1);
    EXPECT_TRUE(peer_.peer_flgs & WAL_PEER_FLGS_PTK_M4_SENT);
    const auto logs = logs_since(seq, "wal_peer_set_ptk_m4_sent, peer:%x, peer-flags=%x");
    // This has to stop the test on failure, because the next lines index the first entry.
    ASSERT_EQ(logs.size(), 1u);
    // Log arguments are 32 bits wide, so only the low half of the handle's address is logged on a
    // 64-bit host.
    EXPECT_EQ(logs[0].args[0], (uint32_t)(uintptr_t)&peer_);
    // The flags word logged already contains the new mark, so the line is written after the store.
    EXPECT_EQ(logs[0].args[1], peer_.peer_flgs);
    wal_peer_set_param_active(&peer_, 0x4F, 0);
    EXPECT_FALSE(peer_.peer_flgs & WAL_PEER_FLGS_PTK_M4_SENT);
    /* 0x39 sets bit 15 even for 0. */
    wal_peer_set_param_active(&peer_, 0x39, 0);
    EXPECT_TRUE(peer_.peer_flgs & (1u << 15));
}

// The unblock call needs three things together: state 2, mission mode, and location bit 12 clear.
// Rows two to four each take one of them away.
TEST_F(WalPeerParam, AssociationStateUnblocksAnAssociationBlockedPeerAndIsLogged)
{
    const struct {
        uint32_t value;
        uint8_t mode;
        uint32_t no_block_loc; /* location bit 12: the peer is not blocked until association */
        uint32_t want_state;
        bool want_bit4;
        bool want_unblock;
    } rows[] = {
        {2, PLAT_FW_MODE_MISSION, 0, 2, true, true},
        {1, PLAT_FW_MODE_MISSION, 0, 1, false, false},
        {2, PLAT_FW_MODE_FTM, 0, 2, true, false},
        {2, PLAT_FW_MODE_MISSION, QPEER_LOC_NO_ASSOC_BLOCK, 2, true, false},
        {6, PLAT_FW_MODE_MISSION, 0, 2, true, true}, /* bits 0-1 of the value */
    };
    for (const auto &r : rows) {
        // The association state field starts at 0, so neither wanted state, 1 or 2, is there
        // before the call.
        q_.type_flags = QPEER_T_QOS;
        // Data permission starts opposite to the result the row wants, so the call has to change
        // it: granted in state 2, withdrawn in state 1.
        q_.qpeer_flags = r.want_bit4 ? 0u : QPEER_F_DATA_ALLOWED;
        q_.location = r.no_block_loc;
        platform_set_fw_mode(r.mode);
        wal_tx_peer_asked_forget();
        const uint32_t seq = wlan_log_mem_written();
        wal_peer_set_param_active(&peer_, 0x07, r.value);
        // Only the two low bits count: 6 is binary 110, which gives state 2.
        EXPECT_EQ((q_.type_flags >> QPEER_T_ASSOC_SHIFT) & 3u, r.want_state) << r.value;
        EXPECT_EQ((q_.type_flags & QPEER_T_AUTHORIZED) != 0, r.want_bit4) << r.value;
        /* Authorised, the peer may send data; any other state takes it back. */
        EXPECT_EQ((q_.qpeer_flags & QPEER_F_DATA_ALLOWED) != 0, r.want_bit4) << r.value;
        // The record was cleared for this row, so the count is 0 or exactly 1, and a second
        // unblock in one call would fail too.
        EXPECT_EQ(wal_tx_peer_asked_get()->assoc_block, r.want_unblock ? 1u : 0u) << r.value;
        if (r.want_unblock) {
            EXPECT_EQ(wal_tx_peer_asked_get()->assoc_block_peer, &peer_);
            EXPECT_EQ(wal_tx_peer_asked_get()->assoc_block_value, 0u);
        }
        const auto logs = logs_since(
            seq, "wal_peer_set_param_active: peerId %d, param_type %d, val 0x%x info data 0x%x 0x%x 0x%x 0x%x");
        ASSERT_EQ(logs.size(), 1u);
        // Both of these are 7: the first is the peer id, the second the parameter id 0x07.
        EXPECT_EQ(logs[0].args[0], 7u);
        EXPECT_EQ(logs[0].args[1], 7u);
        // The raw value is logged, not the two bits kept: the last row logs 6 here and 2 as the
        // state in args[4].
        EXPECT_EQ(logs[0].args[2], r.value);
        EXPECT_EQ(logs[0].args[4], r.want_state);
    }
}

TEST_F(WalPeerParam, TidFlagsFollowTheFourLowValueBits)
{
    wal_tid *t0 = nullptr, *t5 = nullptr;
    // The parameter is written into TIDs that exist, so two are made first; a change that reached
    // only one of them would fail.
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &t0, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 5, &t5, 0), 0u);
    // The low four bits land in flag bits 4-7, so 0xA gives 0xA0. 0xFFFFFFF0 must clear them all,
    // which shows that the higher bits of the value are dropped.
    for (uint32_t value : {0xAu, 0x5u, 0xFFFFFFF0u, 0xFu}) {
        wal_peer_set_param_active(&peer_, 0x17, value);
        for (wal_tid *t : {t0, t5})
            EXPECT_EQ(t->flags & 0xF0u, (value & 0xFu) << 4) << std::hex << value;
    }
}

TEST_F(WalPeerParam, FourAddressHeadersTurnOnAndAreRestored)
{
    wal_tid *t0 = nullptr, *t16 = nullptr, *t17 = nullptr;
    // TIDs 16 and 17 stand on either side of the limit: the change reaches TIDs up to 16 and
    // leaves 17 alone.
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 0, &t0, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 16, &t16, 0), 0u);
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(&peer_, 17, &t17, 0), 0u);
    // Lengths and flags are noted before the change, because the restore is judged against them.
    const uint16_t len0 = t0->hdr_len, len16 = t16->hdr_len, len17 = t17->hdr_len;
    const uint32_t f0 = t0->flags, f17 = t17->flags;
    // Turning the mode on writes 0 to this byte, so it must start as something else for the
    // restore to be visible.
    ASSERT_EQ(vdev_.qos, 1);
    ASSERT_NE(len0, 0u);

    wal_peer_set_param_active(&peer_, 0x30, 1);
    EXPECT_TRUE(peer_.peer_flgs & WAL_PEER_FLGS_DEL_PARAM30);
    EXPECT_EQ(vdev_.qos, 0);
    for (wal_tid *t : {t0, t16}) {
        EXPECT_TRUE(t->flags & WAL_TID_F_NO_HDR);
        // The header length depends on the flags, so it must have been worked out again after the
        // no-header flag was set. The helper is called with the new flags to get the expected
        // value.
        EXPECT_EQ(t->hdr_len, wal_tid_hdr_len(&q_, WAL_TID_NO(t), t->flags));
    }
    EXPECT_EQ(t17->flags, f17); /* above TID 16: untouched */
    EXPECT_EQ(t17->hdr_len, len17);
    /* A second "on" keeps the saved QoS byte. */
    wal_peer_set_param_active(&peer_, 0x30, 1);

    wal_peer_set_param_active(&peer_, 0x30, 0);
    // If the second "on" had saved the byte again, it would have saved the 0 written by the first,
    // and 0 would come back here.
    EXPECT_EQ(vdev_.qos, 1);
    EXPECT_EQ(t0->hdr_len, len0);
    EXPECT_EQ(t16->hdr_len, len16);
    EXPECT_EQ(t0->flags & WAL_TID_F_NO_HDR, f0 & WAL_TID_F_NO_HDR);
    /* A second restore (the deletion runs one per thread) keeps the byte. */
    vdev_.qos = 3;
    // The first restore used up the saved value. Were it applied again, the 3 would turn back into
    // 1 and overwrite a setting made since.
    wal_peer_set_param_active(&peer_, 0x30, 0);
    EXPECT_EQ(vdev_.qos, 3);
}

TEST_F(WalPeerParam, QosCapabilityRebuildsTheDefaultTidOnceOnThePeerThread)
{
    on_thread(kPeerThread, [&] { wal_peer_set_param_active(&peer_, 0x00, 1); });
    EXPECT_TRUE(q_.type_flags & QPEER_T_QOS);
    // This mark says that the capability has been set at least once. A later test clears it
    // together with the QoS bit to make the same value count as new.
    EXPECT_TRUE(peer_.sec_word & WAL_PEER_SEC_QOS_SET);
    EXPECT_TRUE((q_.qpeer_flags & ((1u << 21) | (1u << 24))) == ((1u << 21) | (1u << 24)));
    ASSERT_NE(wal_peer_get_tid(&peer_, 0), nullptr);
    // Kept to show that the TID list is left standing when the same value comes again.
    const wal_tid *head = peer_.tid_head;

    /* The same value again: nothing is rebuilt. */
    const records s = snap();
    on_thread(kPeerThread, [&] { wal_peer_set_param_active(&peer_, 0x00, 1); });
    expect_only(s, "same QoS", 0);
    EXPECT_EQ(peer_.tid_head, head);

    /* Off: TID 16 becomes the default. */
    on_thread(kPeerThread, [&] { wal_peer_set_param_active(&peer_, 0x00, 0); });
    EXPECT_FALSE(q_.type_flags & QPEER_T_QOS);
    EXPECT_NE(wal_peer_get_tid(&peer_, WAL_NON_QOS_TID), nullptr);

    /* An own-address peer keeps its state. */
    q_.type_flags |= QPEER_T_TYPE1;
    // The copy is taken after the type bit is set, so that bit is part of the expected state. QoS
    // is off at this point and the call asks for on, so the peer stays unchanged because of its
    // type and not because the value is the same.
    const records own = snap();
    on_thread(kPeerThread, [&] { wal_peer_set_param_active(&peer_, 0x00, 1); });
    expect_only(own, "own-address", 0);
}

TEST_F(WalPeerParam, QosCapabilityLeavesNoEnabledFlowSlotWithoutAFlowInTheHardwarePeerRecord)
{
    // The flow slot groups follow the queue blocks in the key record, so the buffer holds both. It
    // starts as zeros: all slots not filled below are disabled and have no flow.
    alignas(8) uint8_t key[WAL_SW_PEER_KEY_QBLOCKS + WAL_FLOW_SLOT_GROUPS * WAL_FLOW_SLOT_GROUP_BYTES] = {};
    // Slot pos of a group lies after the queue blocks, group whole groups and pos slots.
    const auto slot = [&](uint32_t group, uint32_t pos) {
        return (wal_flow_slot *)(key + WAL_SW_PEER_KEY_QBLOCKS + group * WAL_FLOW_SLOT_GROUP_BYTES +
                                 pos * sizeof(wal_flow_slot));
    };
    /* One slot with a flow, one with only its second address, and one
     * enabled with none; all three carry owner 7. */
    const uint32_t owner = 7u << WAL_FLOW_SLOT_OWNER_SHIFT;
    wal_flow_slot *held = slot(0, 4), *second = slot(2, 1), *empty = slot(1, 0);
    held->addr_lo[0] = 0x00C01000u;
    held->ctrl = owner | WAL_FLOW_SLOT_ENABLE | 0x01u << WAL_FLOW_SLOT_HI0_SHIFT;
    // Only the high part of the second address is set here and both low words stay 0. A check of
    // the low words alone would take this slot for empty and disable it.
    second->ctrl = owner | WAL_FLOW_SLOT_ENABLE | 0x02u << WAL_FLOW_SLOT_HI1_SHIFT;
    empty->ctrl = owner | WAL_FLOW_SLOT_ENABLE;
    const wal_flow_slot held_before = *held, second_before = *second;
    peer_.sw_peer_key = key;
    on_thread(kPeerThread, [&] { wal_peer_set_param_active(&peer_, 0x00, 1); });
    // The key is a local array, so the handle must let go of it before the test returns and
    // TearDown uses the peer.
    peer_.sw_peer_key = nullptr;

    EXPECT_EQ(memcmp(held, &held_before, sizeof(*held)), 0);
    EXPECT_EQ(memcmp(second, &second_before, sizeof(*second)), 0);
    // Only the enable bit goes; the owner stays in the control word.
    EXPECT_EQ(empty->ctrl, owner);
    // The sweep covers the slots not named above too, so a slot that the rebuild enabled without a
    // flow would be found.
    for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
        for (uint32_t i = 0; i < WAL_FLOW_SLOT_GROUP_BYTES / sizeof(wal_flow_slot); i++) {
            const wal_flow_slot *sl = slot(g, i);
            // A slot holds a flow if either low address word or the upper half of the control
            // word, with the high address parts, is not 0.
            const bool has_flow = sl->addr_lo[0] != 0 || sl->addr_lo[1] != 0 || (sl->ctrl >> 16) != 0;
            if (!has_flow) {
                EXPECT_EQ(sl->ctrl & WAL_FLOW_SLOT_ENABLE, 0u) << "group " << g << " slot " << i;
            }
        }
    }
}

TEST_F(WalPeerParam, QosCapabilityOfAMultiLinkLinkMakesItsManagementTidsAndOnlyThePrimaryTheDefaultTid)
{
    // No TID exists yet, so those found after the first pass were made by the call.
    ASSERT_EQ(peer_.tid_head, nullptr);
    // The pass without the primary link comes first, so that TID 0 can be checked as absent before
    // the primary pass creates it.
    for (const bool primary : {false, true}) {
        SCOPED_TRACE(primary);
        // Both bits are cleared because a value equal to the current one rebuilds nothing, and the
        // second pass would then be skipped.
        peer_.sec_word &= ~WAL_PEER_SEC_QOS_SET;
        q_.type_flags &= ~QPEER_T_QOS;
        wal_ml_peer ml{};
        ml.links[1].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | (primary ? WAL_ML_LINK_PRIMARY : 0u);
        // The multi-link record names its primary by index, and that index has to agree with the
        // primary flag of the link. In the first pass it points at link 0, so the peer's link 1 is
        // not the primary.
        ml.id_word = (primary ? 1u : 0u) << WAL_ML_ID_PRIMARY_IDX_SHIFT; /* the peer's link is link 1 */
        q_.ml_peer = &ml;
        q_.type_flags = (q_.type_flags & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | 1u << QPEER_T_ML_LINK_IDX_SHIFT;
        q_.qpeer_flags = q_.qpeer_flags | QPEER_F_ML_LINK;
        on_thread(kPeerThread, [&] { wal_peer_set_param_active(&peer_, 0x00, 1); });
        EXPECT_NE(wal_peer_get_tid(&peer_, 31), nullptr);
        EXPECT_NE(wal_peer_get_tid(&peer_, 17), nullptr);
        EXPECT_EQ(wal_peer_get_tid(&peer_, 0) != nullptr, primary);
        EXPECT_TRUE(q_.type_flags & QPEER_T_QOS);
        // The multi-link record lives only for this pass, so the peer must stop being a link and
        // drop the pointer before the record goes out of scope.
        q_.qpeer_flags = q_.qpeer_flags & ~QPEER_F_ML_LINK;
        q_.ml_peer = nullptr;
    }
}

TEST_F(WalPeerParam, QosCapabilityFromAnotherThreadIsPostedToThePeerThread)
{
    threads_.install({kPeerThread});
    const records s = snap();
    on_thread(6, [&] { wal_peer_set_param_active(&peer_, 0x00, 1); });
    // Nothing may change on the calling thread; the whole effect waits for the handler.
    expect_only(s, "posted", 0);
    uint32_t posted = 0;
    for (const msg &m : threads_.take(kPeerThread)) {
        // Other messages to this thread are skipped, so only parameter messages are counted.
        if (m.id != WAL_PEER_PARAM_MSG)
            continue;
        posted++;
        uint64_t p1 = 0;
        // Both start at 0xFF so that the expected 0 and 1 can only come from the payload.
        uint32_t p2 = 0xFF, p3 = 0xFF;
        // The three arguments take 8 + 4 + 4 bytes; a shorter payload must stop the test before it
        // is read.
        ASSERT_GE(m.payload.size(), 16u);
        memcpy(&p1, m.payload.data(), 8);
        memcpy(&p2, m.payload.data() + 8, 4);
        memcpy(&p3, m.payload.data() + 12, 4);
        EXPECT_EQ(p1, (uint64_t)(uintptr_t)&peer_);
        EXPECT_EQ(p2, 0u);
        EXPECT_EQ(p3, 1u);
    }
    EXPECT_EQ(posted, 1u);
    /* The message's handler applies it there. */
    on_thread(kPeerThread, [&] { wal_peer_set_param_msg_hdlr(nullptr, (uint64_t)(uintptr_t)&peer_, 0, 1); });
    EXPECT_TRUE(peer_.sec_word & WAL_PEER_SEC_QOS_SET);
    EXPECT_NE(wal_peer_get_tid(&peer_, 0), nullptr);
    /* A message for a peer that has gone changes nothing. */
    wal_peer gone{};
    // The handle in the message has the live peer's id but not its address. Its value is 0, so a
    // handler that went by the id would turn QoS off on the live peer.
    gone.sw_peer_id = 7;
    on_thread(kPeerThread, [&] { wal_peer_set_param_msg_hdlr(nullptr, (uint64_t)(uintptr_t)&gone, 0, 0); });
    EXPECT_TRUE(q_.type_flags & QPEER_T_QOS);
}

TEST_F(WalPeerParam, OperatingModeIndicationFields)
{
    wal_peer_set_param_active(&peer_, 0x44, 2);
    EXPECT_EQ((rd(data_ + WAL_PEER_DATA_POMI_OFF, 2) >> 3) & 3u, 2u);
    EXPECT_TRUE(q_.feature_word & QPEER_FEAT_OMI);
    wal_peer_set_param_active(&peer_, 0x45, 3);
    // 0x45 fills bits 0-2 and the field from bit 6 with 3 and keeps the 2 that 0x44 put in bits
    // 3-4, so the halfword is 3 + 16 + 192 = 0xD3.
    EXPECT_EQ(rd(data_ + WAL_PEER_DATA_POMI_OFF, 2), 3u | 2u << 3 | 3u << 6);
    wal_peer_set_param_active(&peer_, 0x46, 0xABCDEF);
    EXPECT_EQ(rd(data_ + WAL_PEER_DATA_PACTRL_OFF, 4), 0xABCDEFu);
    wal_peer_set_param_active(&peer_, 0x4E, (5u << 6) | (3u << 18));
    // 0x4E ends in a call to the transmit side, which the double counts; the test looks for
    // exactly one.
    EXPECT_EQ(wal_tx_vdev_up_asked_get().omi, 1u);
}

TEST_F(WalPeerParam, PhyParametersSetThePeersValueOverTheBasebandsCurrentOnesAndMoveTheKeyParameters)
{
    struct row {
        uint32_t id, value;
        // Tells whether the id must also cause one key parameter call for the peer.
        bool key_params;
    };
    const row rows[] = {{0x1F, 5, false}, {0x20, 9, true}, {0x26, 0x13, false}, {0x3F, 1, true}, {0x71, 2, true}};
    wal_peer_key_reset();
    // The test's own picture of the four words the baseband double hands out as current values,
    // all 0 at the start.
    uint32_t words[4] = {};
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        // A copy, not a pointer: the double updates its record in place, and the counts are
        // compared with those from before the call.
        const phyrf_bb_peer_param_rec before = *phyrf_bb_peer_param_get();
        const uint32_t keys = wal_peer_key_params_asked_get()->count;
        wal_peer_set_param_active(&peer_, r.id, r.value);
        const phyrf_bb_peer_param_rec &after = *phyrf_bb_peer_param_get();
        EXPECT_EQ(after.n908, before.n908 + 1) << "the current values are read first";
        EXPECT_EQ(after.n_set, before.n_set + 1);
        EXPECT_EQ(after.sw_peer_id, 7u);
        EXPECT_EQ(after.param, r.id);
        EXPECT_EQ(after.value, r.value);
        // The words read must be those from before this row's value, so the picture is updated
        // only afterwards.
        EXPECT_EQ(0, memcmp(after.cur, words, sizeof words)) << "over the values the baseband gave";
        // The word is chosen by id modulo 4. 0x1F and 0x3F both fall on word 3, so the 5 stored
        // first is replaced by 1, and the row for 0x71 expects 9, 0, 0x13, 1 as current values.
        words[r.id % 4] = r.value;
        EXPECT_EQ(wal_peer_key_params_asked_get()->count, keys + (r.key_params ? 1u : 0u));
    }
    EXPECT_EQ(wal_peer_key_params_asked_get()->sw_peer_id, 7u);
    /* 0x26 also stores bits 0-2 of the PHY word. */
    EXPECT_EQ(rd(data_ + WAL_PEER_DATA_PPHY_OFF, 4) & 7u, 3u);
}

}  // namespace
