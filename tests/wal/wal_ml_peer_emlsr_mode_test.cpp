/*
 * The EMLSR mode of a multi-link station's link: the access point's peer
 * is link 0 (hardware link 1, the primary) of multi-link peer 3, the
 * station's link 1 (hardware link 4) lives on partner chip 1.  The MLO
 * manager's call, and a partner's type-46 message through it, store the
 * delays, mark the link and recompute the sub-states; with the platform's
 * EMLSR hardware option the peer's address entry takes the enable and the
 * ml_peer_id.
 */
#include <gtest/gtest.h>

#include "platform/platform_mlo.h"
#include "tests/support/conn_pause_fixture.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_mgmt.h"

namespace {

using namespace conn_pause_test;

constexpr uint32_t kMlId = 3;
constexpr uint32_t kPartnerChip = 1, kPartnerHw = 4, kOwnHw = 1;
const uint8_t kStaMld[6] = {0x02, 0x53, 0x54, 0x41, 0x00, 0x06};
const char kLog[] = "wal_peer_emlsr_mode_enable_diable  ml_peer = 0x%x en_dis = %d link_idx = %d padding_delay %d "
                    "tranition_delay %d";

class EmlsrMode : public ConnPause {
protected:
    void SetUp() override
    {
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        ml_cfg c(2, kMlId, 0);
        ml_link me;
        me.hw = kOwnHw, me.vdev = ap->vdev_id, me.primary = true, me.assoc = true, me.master = true;
        ml_link other;
        other.chip = kPartnerChip, other.hw = kPartnerHw, other.vdev = 2;
        c.link(0, me).link(1, other).mld(kStaMld, kStaMld);
        ASSERT_EQ(wal_peer_init_ml_peer(peer, c.get(), 0), WAL_ML_OK);
        ASSERT_NE(ml(), nullptr);
    }
    void TearDown() override
    {
        platform_mlo_emlsr_hw_option_set(0);
        ConnPause::TearDown();
    }
    wal_ml_peer *ml() { return wal_get_ml_peer_noassert(kMlId); }
    uint32_t padding() { return (ml()->emlsr >> WAL_ML_EMLSR_PAD_SHIFT) & WAL_ML_EMLSR_PAD_MASK; }
    uint32_t transition() { return (ml()->emlsr >> WAL_ML_EMLSR_TRANS_SHIFT) & WAL_ML_EMLSR_TRANS_MASK; }
    uint32_t link(uint32_t i) { return ml()->links[i].link_word; }
    uint32_t ast_w11() { return wal_ast_peer_entry(peer)->w[11]; }
};

struct mode_case {
    const char *name;
    uint32_t hw_link_id;
    uint32_t padding, transition;
    int link;           /* the link marked, -1 none */
    uint32_t sub_state; /* its sub-state bits once enabled */
};

class EmlsrModeCase : public EmlsrMode, public ::testing::WithParamInterface<mode_case> {};

TEST_P(EmlsrModeCase, StoresTheDelaysAndMarksOnlyTheNamedLink)
{
    const mode_case &c = GetParam();
    const uint32_t before[2] = {link(0), link(1)};
    const uint32_t seq = wlan_log_mem_written();
    wal_peer_emlsr_mode_enable_diable(ml(), 1, c.hw_link_id, c.padding, c.transition);
    EXPECT_EQ(padding(), c.padding & 0xFFFFu);
    EXPECT_EQ(transition(), c.transition & 0x1FFu);
    const auto logs = logs_since(seq, kLog);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].args[2], c.link < 0 ? 255u : (uint32_t)c.link);
    for (uint32_t i = 0; i < 2; i++) {
        if ((int)i != c.link) {
            EXPECT_EQ(link(i), before[i]) << "link " << i;
            continue;
        }
        EXPECT_TRUE(link(i) & (1u << 31));
        EXPECT_EQ(link(i) & (7u << 27), c.sub_state);
    }
    /* Disabling the same link clears its bit and its sub-state. */
    wal_peer_emlsr_mode_enable_diable(ml(), 0, c.hw_link_id, c.padding, c.transition);
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_EQ(link(i), before[i]) << "link " << i;
}

const mode_case k_modes[] = {
    {"OwnPrimaryLink", kOwnHw, 100, 64, 0, 1u << 27},
    {"PartnersLink", kPartnerHw, 7, 3, 1, 1u << 28},
    {"DelaysKeepTheirWidths", kPartnerHw, 0x12345, 0x3FF, 1, 1u << 28},
    {"UnknownHardwareLink", 2, 55, 9, -1, 0},
    {"HardwareLinkOutOfRange", 200, 55, 9, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, EmlsrModeCase, ::testing::ValuesIn(k_modes),
                         [](const ::testing::TestParamInfo<mode_case> &i) { return std::string(i.param.name); });

/* The address entry of the link's peer takes the enable and the
 * ml_peer_id only with the platform's EMLSR hardware option. */
TEST_F(EmlsrMode, TheAddressEntryFollowsWithTheHardwareOptionOnly)
{
    ASSERT_NE(wal_ast_peer_entry(peer), nullptr);
    const uint32_t w11 = ast_w11();
    wal_peer_emlsr_mode_enable_diable(ml(), 1, kOwnHw, 1, 1);
    EXPECT_EQ(ast_w11(), w11) << "no hardware option";
    platform_mlo_emlsr_hw_option_set(1);
    wal_peer_emlsr_mode_enable_diable(ml(), 1, kOwnHw, 1, 1);
    EXPECT_EQ(ast_w11() & (WAL_AST_W11_ML_ID_MASK | WAL_AST_W11_ML_EN), kMlId | WAL_AST_W11_ML_EN);
    wal_peer_emlsr_mode_enable_diable(ml(), 0, kOwnHw, 1, 1);
    EXPECT_EQ(ast_w11() & (WAL_AST_W11_ML_ID_MASK | WAL_AST_W11_ML_EN), kMlId);
    /* An unknown hardware link writes no entry. */
    const uint32_t now = ast_w11();
    wal_peer_emlsr_mode_enable_diable(ml(), 1, 2, 1, 1);
    EXPECT_EQ(ast_w11(), now);
}

/* A link a partner's link delete removed still answers for its hardware
 * link. */
TEST_F(EmlsrMode, ADeletedLinkIsStillFound)
{
    ml()->links[1].link_word &= ~WAL_ML_LINK_VALID;
    wal_peer_emlsr_mode_enable_diable(ml(), 1, kPartnerHw, 1, 1);
    EXPECT_FALSE(link(1) & (1u << 31)) << "neither valid nor deleted";
    ml()->mlo->deleted_links |= 1u << 1;
    wal_peer_emlsr_mode_enable_diable(ml(), 1, kPartnerHw, 1, 1);
    EXPECT_TRUE(link(1) & (1u << 31));
}

TEST_F(EmlsrMode, NoRecordIsAnErrorTraceAndNothingElse)
{
    const int8_t t = trace_index();
    wal_peer_emlsr_mode_enable_diable(nullptr, 1, kOwnHw, 1, 1);
    EXPECT_NE(trace_index(), t);
}

}  // namespace
