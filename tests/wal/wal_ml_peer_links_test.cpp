/*
 * Small multi-link operations on a link peer: giving up partner link
 * records, and the multi-link bits of the peer's address entry.  The
 * access point's peer is link 0 of multi-link peer 2 with partner links
 * 1 (chip 1) and 2 (chip 1).
 */
#include <gtest/gtest.h>

#include "tests/support/conn_pause_fixture.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_mgmt.h"

namespace {

using namespace conn_pause_test;

constexpr uint32_t kMlId = 2;

class MlLinks : public ConnPause {
protected:
    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        ml_link third;
        third.chip = 1, third.hw = 5, third.vdev = 3;
        ml_links(kMlId, &third);
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    uint32_t valid() { return wal_ml_peer_valid_links(ml()); }
};

TEST_F(MlLinks, PartnerLinksAreGivenUpAndTheMaskIsKept)
{
    ASSERT_EQ(valid(), 0x7u);
    struct row {
        const char *what;
        uint32_t sw_peer_id;
        uint32_t mask;
        uint32_t status;
        uint32_t valid_after;
    } rows[] = {
        {"its own link", 0, 0x1, WAL_ML_E_BAD_CFG, 0x7},
        {"own link among others", 0, 0x3, WAL_ML_E_BAD_CFG, 0x7},
        {"an index above 3", 0, 0x10, WAL_ML_E_BAD_CFG, 0x7},
        {"a peer that is no link", 0x3FF, 0x2, WAL_ML_E_BAD_CFG, 0x7},
        {"link 2", 0, 0x4, WAL_ML_OK, 0x3},
        {"link 1 then", 0, 0x2, WAL_ML_OK, 0x1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t id = r.sw_peer_id == 0 ? peer->sw_peer_id : r.sw_peer_id;
        const int8_t trace = trace_index();
        EXPECT_EQ(wal_ml_peer_links_invalidate(id, 1, r.mask), r.status);
        EXPECT_EQ(valid(), r.valid_after);
        if (r.status == WAL_ML_OK)
            EXPECT_EQ((ml()->links[0].link_word >> 7) & 0xFFu, r.mask);
        else
            EXPECT_NE(trace_index(), trace);
    }
}

TEST_F(MlLinks, TheAddressEntryCarriesTheMultiLinkBits)
{
    wal_ast_entry *a = wal_ast_peer_entry(peer);
    ASSERT_NE(a, nullptr);
    a->w[11] |= 1u << 22; /* another field of the word stays */
    ASSERT_EQ(wal_peer_ast_ml_bits_set(peer, 1, 0x2A5), WAL_AST_OK);
    EXPECT_EQ(a->w[11] & 0x7FFu, 0x2A5u | 1u << 10);
    EXPECT_TRUE(a->w[11] & 1u << 22);
    ASSERT_EQ(wal_peer_ast_ml_bits_set(peer, 0, 0x003), WAL_AST_OK);
    EXPECT_EQ(a->w[11] & 0x7FFu, 0x003u);
    const int8_t trace = trace_index();
    EXPECT_EQ(wal_peer_ast_ml_bits_set(peer, 1, 0x400), WAL_AST_EINVAL) << "an id of 11 bits";
    EXPECT_EQ(a->w[11] & 0x7FFu, 0x003u);
    EXPECT_NE(trace_index(), trace);
    EXPECT_EQ(wal_peer_ast_ml_bits_set(nullptr, 1, 1), WAL_AST_EINVAL);
}

}  // namespace

namespace {

/* A link that leaves while another of this chip stays takes its hardware
 * link's bit out of the key-pending bitmap, and only that bit. */
TEST_F(MlLinks, ALeavingLinkTakesItsHardwareLinksKeyBitOnly)
{
    const uint8_t mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
    wal_peer *p2 = create(ap, mac2);
    ASSERT_NE(p2, nullptr);
    /* The second peer joins as link 3 on this chip, hardware link 2. */
    ml_cfg c(3, kMlId, 3);
    ml_link l3;
    l3.hw = 2, l3.vdev = ap->vdev_id;
    c.link(3, l3);
    ASSERT_EQ(wal_peer_init_ml_peer(p2, c.get(), 0), WAL_ML_OK);
    ASSERT_EQ(ml()->links[3].link_word & WAL_ML_LINK_VALID, WAL_ML_LINK_VALID);
    ml()->mlo->set_key_pending_bmap = (uint8_t)(1u << 1 | 1u << 2 | 1u << 4);
    wal_ml_peer_detach_link(qp(p2));
    ASSERT_NE(wal_get_ml_peer_noassert(kMlId), nullptr) << "link 0 stays";
    EXPECT_EQ(ml()->mlo->set_key_pending_bmap, 1u << 1 | 1u << 4);
}

}  // namespace
