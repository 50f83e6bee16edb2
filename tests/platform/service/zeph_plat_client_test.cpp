/*
 * The firmware service's client table and indications.
 *
 * The tests play the ZEPH framework: they call the connect, disconnect and
 * indication-register callbacks with client handles of their own.  Those
 * handles are unknown to the framework, so every indication attempt comes
 * back with ZEPH_CSI_INVALID_HANDLE; which clients were attempted shows in
 * the result, the event history and the per-attempt log lines.  What the
 * service sends is read back from its debug record of sends.  The last
 * tests register the service with the framework over a transport of their
 * own and read the indication's bytes on the wire.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/zeph/zeph_csi_xport.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/debug/hw_tracer_common.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/service/zeph_plat_test_util.h"

/* The last memory request the service built (zeph_plat_client.cpp). */
extern wlfw_request_mem_ind_msg g_zeph_plat_mem_req_ind;

using zeph_test::log_mark;
using zeph_test::logs_since;
using zeph_test::g_wire;
using zeph_test::wlfw_wire;

namespace {

/* Client handles far above any the framework hands out in this process. */
constexpr zeph_csi_client_handle H1 = 0xF0000001u, H2 = 0xF0000002u, H3 = 0xF0000003u;

// The enable flags stay zero, so a client registered with this alone has an ID to be found by but
// asks for no indication.
wlfw_ind_register_req_msg reg_with_id(uint32_t id)
{
    wlfw_ind_register_req_msg r = {};
    r.client_id_valid = 1;
    r.client_id = id;
    return r;
}

// Tests drive the callbacks directly and share the global client table, the registration count and
// plat_ctx, so each test starts and ends by emptying them. A connection pointer is the address of
// the slot given at connect, but the record in use can later be another slot; go through
// wlfw_client_find when the two may differ.
class ZephPlatClient : public ::testing::Test {
protected:
    /* Every slot's connection goes, so no slot stays reserved for a
     * connection of an earlier test. */
    static void drop_all()
    {
        for (auto &c : g_zeph_plat_clients)
            zeph_plat_disconnect_cb(&c, nullptr);
        // Disconnect keeps a record's request so that the client can return. The wipe must
        // therefore follow the disconnects, or a client ID left by one test would be matched by a
        // registration in the next.
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
    }
    void SetUp() override
    {
        drop_all();
        // Reset after drop_all, because disconnecting a registered client changes the count.
        g_zeph_plat_client_count = 0;
        // Kind 2 in state 0 refuses the memory request that a new registration tries. Most tests
        // can thus register clients without a 0x35 send among their own; those that want one set
        // state 3 first.
        plat_ctx.kind = PLAT_KIND_2;
        plat_ctx.svc_state = 0;
        plat_ctx.special_client = 0;
        plat_ctx.cal_ready = 0;
        plat_ctx.mem_req_ind_sent = 0;
        memset(&plat_ctx.host_cap, 0, sizeof(plat_ctx.host_cap));
        wlfw_sent_clear();
    }
    void TearDown() override
    {
        drop_all();
        g_zeph_plat_client_count = 0;
        wlfw_sent_clear();
        // The memory mode and the multi-link configuration word are set by the memory request
        // tests and are put back here, so that later tests don't build extra or different entries.
        platform_host_mem_mode_set(0);
        g_platform_mlo_cfg_buf.cfg_word = 0;
    }

    // Uses EXPECT because the helper returns a value, and gtest's ASSERT macros need a void
    // function. A refused connect is reported as a failure and the caller gets whatever the
    // callback left in conn, which starts as null.
    void *connect(zeph_csi_client_handle h)
    {
        void *conn = nullptr;
        EXPECT_EQ(zeph_plat_connect_cb(h, &g_zeph_plat_svc, &conn), 0);
        return conn;
    }
    // Hands the decoded structure straight to the handler with a fixed transaction handle of 1, so
    // no TLV decoding takes part. The wire tests at the end cover that path.
    int reg(void *conn, const wlfw_ind_register_req_msg &r)
    {
        return wlfw_handle_ind_register_req(conn, 1, &r, sizeof(r));
    }
    // The copy takes the smaller of the two lengths into a zeroed message, so a short response
    // reads as zeros at its end and a long one can't overrun the structure.
    wlfw_ind_register_resp_msg last_reg_resp()
    {
        uint32_t len = 0;
        const uint8_t *b = wlfw_last_resp(&len);
        wlfw_ind_register_resp_msg m = {};
        memcpy(&m, b, len < sizeof(m) ? len : sizeof(m));
        return m;
    }
    // Counts calls to send, not deliveries: the record also notes an indication that no client was
    // attempted for. The comparison adds 0 or 1 per entry.
    uint32_t sent_of(uint32_t msg_id)
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < wlfw_sent_count(); i++)
            n += wlfw_sent_get(i)->msg_id == msg_id;
        return n;
    }

    zeph_test::plat_ctx_guard guard_;
};

/* ---- connections ----------------------------------------------------------------------- */

TEST_F(ZephPlatClient, FiveClientsConnectTheSixthIsRefusedWithTwo)
{
    uint32_t mark = log_mark();
    // Slots are handed out from the lowest free index, so connection i must be record i.
    for (uint32_t i = 0; i < WLFW_MAX_CLIENTS; i++) {
        void *conn = connect(0xF0000100u + i);
        EXPECT_EQ(conn, &g_zeph_plat_clients[i]);
        EXPECT_EQ(wlfw_client_find(conn), &g_zeph_plat_clients[i]);
    }
    void *conn = nullptr;
    // The table is full, so the callback returns 2 and leaves conn as it was. The mark was taken
    // before the first connect, so the log count below also shows that the refused client logs no
    // connected line.
    EXPECT_EQ(zeph_plat_connect_cb(0xF0000200u, nullptr, &conn), 2);
    EXPECT_EQ(conn, nullptr);
    auto logs = logs_since(mark, "Client with handle");
    ASSERT_EQ(logs.size(), WLFW_MAX_CLIENTS);
    EXPECT_EQ(logs[0].fmt, "Client with handle 0x%x connected");
    EXPECT_EQ(logs[4].args, (std::vector<uint32_t>{0xF0000104u}));
}

TEST_F(ZephPlatClient, ConnectClearsAStaleRecordAndDisconnectKeepsTheRequest)
{
    void *conn = connect(H1);
    auto r = reg_with_id(0x1234);
    r.fw_ready_enable_valid = r.fw_ready_enable = 1;
    EXPECT_EQ(reg(conn, r), 0);
    // The count follows registrations, not connections: it rises when the request is accepted, and
    // a client that is merely connected doesn't show in it.
    EXPECT_EQ(g_zeph_plat_client_count, 1);

    uint32_t mark = log_mark();
    zeph_plat_disconnect_cb(conn, nullptr);
    EXPECT_EQ(g_zeph_plat_clients[0].handle, 0u);
    EXPECT_EQ(g_zeph_plat_clients[0].req.client_id, 0x1234u) << "kept for the client's return";
    EXPECT_EQ(g_zeph_plat_client_count, 0);
    auto logs = logs_since(mark, "Client with handle");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, "Client with handle 0x%x disconnected");
    EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{H1}));

    /* The reserved record is skipped; the next record is cleared for use. */
    g_zeph_plat_clients[1].fw_status_mask = 0xFF;
    // Slot 0 has no handle now but still holds the ID 0x1234, so the search passes over it to slot
    // 1. The 0xFF planted there must be gone, since a leftover mask would be reported to the new
    // client as its own status.
    void *c2 = connect(H2);
    EXPECT_EQ(c2, &g_zeph_plat_clients[1]);
    EXPECT_EQ(g_zeph_plat_clients[1].fw_status_mask, 0u);
}

// The client connects but never registers, so the count is 0 when it leaves. Disconnect may lower
// the count only for a registered client, and must accept a connection that has already gone.
TEST_F(ZephPlatClient, UnregisteredDisconnectDoesNotUnderflowTheCount)
{
    void *conn = connect(H1);
    zeph_plat_disconnect_cb(conn, nullptr);
    EXPECT_EQ(g_zeph_plat_client_count, 0);
    zeph_plat_disconnect_cb(conn, nullptr);   /* a second one finds nothing */
    EXPECT_EQ(g_zeph_plat_client_count, 0);
}

// The flag is raised by the client ID in the request, not by connecting, and has to fall when that
// client goes.
TEST_F(ZephPlatClient, SpecialClientFlagFollowsRegistrationAndDisconnect)
{
    void *conn = connect(H1);
    EXPECT_EQ(reg(conn, reg_with_id(WLFW_SPECIAL_CLIENT_ID)), 0);
    EXPECT_EQ(plat_ctx.special_client, 1u);
    zeph_plat_disconnect_cb(conn, nullptr);
    EXPECT_EQ(plat_ctx.special_client, 0u);
}

TEST_F(ZephPlatClient, UnknownConnectionHasNoRecord)
{
    connect(H1);
    // This copy carries a live handle, H1, so its address is the one thing that can disqualify it.
    // A lookup that compared handles alone would wrongly accept it.
    zeph_plat_client_rec outside = {};
    outside.handle = H1;
    EXPECT_EQ(wlfw_client_find(nullptr), nullptr);
    EXPECT_EQ(wlfw_client_find(&outside), nullptr) << "not a record of the table";
}

/* ---- indication register ---------------------------------------------------------------- */

TEST_F(ZephPlatClient, ReconnectWithTheSameIdGetsItsOldRecordAndMaskBack)
{
    void *c1 = connect(H1);
    auto r = reg_with_id(0xABCD);
    r.fw_ready_enable_valid = r.fw_ready_enable = 1;
    ASSERT_EQ(reg(c1, r), 0);
    plat_ctx.kind = PLAT_KIND_0;   /* FW ready allowed in any state */
    zeph_plat_send_fw_ready_ind(); /* marks bit 1 whatever the send returns */
    // Bit 0 comes from the registration and bit 1 from FW ready: 0x1 | 0x2 = 0x3.
    EXPECT_EQ(g_zeph_plat_clients[0].fw_status_mask, 0x3u);
    zeph_plat_disconnect_cb(c1, nullptr);

    void *c2 = connect(H2);
    ASSERT_EQ(c2, &g_zeph_plat_clients[1]);
    uint32_t mark = log_mark();
    // H2 connected into slot 1, but ID 0xABCD belongs to slot 0. Registration moves the handle to
    // slot 0 and empties slot 1, while the framework keeps passing the pointer to slot 1. From
    // here on c2 and its record are different slots, and every lookup has to translate.
    ASSERT_EQ(reg(c2, reg_with_id(0xABCD)), 0);

    EXPECT_EQ(g_zeph_plat_clients[0].handle, H2) << "the old record takes the client over";
    EXPECT_EQ(g_zeph_plat_clients[1].handle, 0u);
    EXPECT_EQ(wlfw_client_find(c2), &g_zeph_plat_clients[0]) << "the connection finds its record";
    auto resp = last_reg_resp();
    EXPECT_EQ(resp.resp.result, 0u);
    EXPECT_EQ(resp.fw_status_valid, 1);
    EXPECT_EQ(resp.fw_status, 0x3u) << "the old mask answers";
    EXPECT_EQ(g_zeph_plat_clients[0].fw_status_mask, 0x3u);
    auto logs = logs_since(mark, "Client with unique ID");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].fmt, "Client with unique ID 0x%x registering");
    EXPECT_EQ(logs[1].fmt, "Client with unique ID 0x%x found in client_list");
    EXPECT_EQ(logs[1].args, (std::vector<uint32_t>{0xABCD}));

    /* The connection's own slot stays reserved while it lives... */
    void *c3 = connect(H3);
    EXPECT_EQ(c3, &g_zeph_plat_clients[2]);
    /* ...and the client's leaving frees the record it uses. */
    zeph_plat_disconnect_cb(c2, nullptr);
    EXPECT_EQ(g_zeph_plat_clients[0].handle, 0u);
    EXPECT_EQ(wlfw_client_find(c3), &g_zeph_plat_clients[2]);
    // Disconnecting c2 released slot 1, its connection's own slot. Slot 0 has no handle either,
    // but its kept client ID still reserves it, so the new connection gets slot 1.
    void *c4 = connect(0xF0000004u);
    EXPECT_EQ(c4, &g_zeph_plat_clients[1]);
}

// The second registration finds the record by ID and that record is already the connection's own.
// Taking over must not clear the handle in this case, as it does when the old and new slots
// differ.
TEST_F(ZephPlatClient, SameConnectionRegisteringTwiceKeepsItsHandle)
{
    void *c1 = connect(H1);
    ASSERT_EQ(reg(c1, reg_with_id(0x55)), 0);
    ASSERT_EQ(reg(c1, reg_with_id(0x55)), 0);
    EXPECT_EQ(g_zeph_plat_clients[0].handle, H1);
    EXPECT_EQ(wlfw_client_find(c1), &g_zeph_plat_clients[0]);
    EXPECT_EQ(last_reg_resp().fw_status, 0x1u) << "bit 0 from the first registration";
}

// The response is filled before bit 0 is set. With calibration ready the client is told 0xC (bits
// 2 and 3), and the stored mask then becomes 0xC | 0x1 = 0xD. Swapping the two steps would change
// what the client sees.
TEST_F(ZephPlatClient, CalibrationReadyAnswersBitsTwoAndThreeThenBitZeroIsSet)
{
    plat_ctx.cal_ready = 1;
    void *c1 = connect(H1);
    ASSERT_EQ(reg(c1, wlfw_ind_register_req_msg{}), 0);
    EXPECT_EQ(last_reg_resp().fw_status, 0xCu);
    EXPECT_EQ(g_zeph_plat_clients[0].fw_status_mask, 0xDu);
}

TEST_F(ZephPlatClient, MissingOrEmptyRequestAnswersFortyEight)
{
    void *c1 = connect(H1);
    wlfw_ind_register_req_msg r = reg_with_id(7);
    // The first pass gives a null request with a plausible length, the second a valid request with
    // length 0. Either must be refused before anything is stored, so the count stays 0 and ID 7
    // never reaches the record.
    for (int k = 0; k < 2; k++) {
        wlfw_sent_clear();
        if (k == 0)
            wlfw_handle_ind_register_req(c1, 1, nullptr, sizeof(r));
        else
            wlfw_handle_ind_register_req(c1, 1, &r, 0);
        auto resp = last_reg_resp();
        EXPECT_EQ(resp.resp.result, 1u);
        EXPECT_EQ(resp.resp.error, 48u);
        EXPECT_EQ(resp.fw_status_valid, 0);
    }
    EXPECT_EQ(g_zeph_plat_client_count, 0);
    EXPECT_EQ(g_zeph_plat_clients[0].req.client_id_valid, 0);
}

TEST_F(ZephPlatClient, NewClientTriesTheMemoryRequestUnlessKindZero)
{
    // State 3 lets the memory request go and moves on to 4. One client is enough here, so with
    // kind 0 the kind alone holds the request back, and the state stays at 3.
    plat_ctx.svc_state = 3;
    zeph_plat_host_num_clients_set(1);
    plat_ctx.kind = PLAT_KIND_0;
    void *c1 = connect(H1);
    ASSERT_EQ(reg(c1, wlfw_ind_register_req_msg{}), 0);
    EXPECT_EQ(sent_of(0x35), 0u);
    EXPECT_EQ(plat_ctx.svc_state, 3);

    plat_ctx.kind = PLAT_KIND_2;
    void *c2 = connect(H2);
    ASSERT_EQ(reg(c2, wlfw_ind_register_req_msg{}), 0);
    EXPECT_EQ(sent_of(0x35), 1u);
    EXPECT_EQ(plat_ctx.svc_state, 4);
    EXPECT_EQ(plat_ctx.mem_req_ind_sent, 1);
}

// The first registration with ID 9 is new and sends the request. Before the second, the sent flag
// is cleared, and state 4 still passes the state check, so the match by ID is what keeps the
// request from going again.
TEST_F(ZephPlatClient, RegistrationFoundByIdDoesNotTryTheMemoryRequest)
{
    plat_ctx.svc_state = 3;
    zeph_plat_host_num_clients_set(1);
    void *c1 = connect(H1);
    ASSERT_EQ(reg(c1, reg_with_id(9)), 0);
    EXPECT_EQ(sent_of(0x35), 1u);
    plat_ctx.mem_req_ind_sent = 0;
    ASSERT_EQ(reg(c1, reg_with_id(9)), 0);
    EXPECT_EQ(sent_of(0x35), 1u) << "found by id: not tried";
}

/* ---- indication gating ------------------------------------------------------------------ */

struct gate_case {
    // One combination of the TLV's presence byte and its enable value, with whether the client
    // should be attempted. Only presence and a nonzero enable together count as asking.
    uint8_t valid;
    uint32_t enable;
    bool attempted;
};

class IndGate : public ZephPlatClient, public ::testing::WithParamInterface<gate_case> {};

TEST_P(IndGate, InitDoneIsAttemptedOnlyWithValidAndEnable)
{
    const gate_case &g = GetParam();
    void *c1 = connect(H1);
    wlfw_ind_register_req_msg r = {};
    r.fw_init_done_enable_valid = g.valid;
    r.fw_init_done_enable = (uint8_t)g.enable;
    ASSERT_EQ(reg(c1, r), 0);
    uint8_t before = 0;
    // Gives the index the next history entry will be written to. It must be read before the send:
    // an attempt fills h[before] and moves the index on by one, wrapping at the end of the ring.
    zeph_event_history(&before);
    uint32_t mark = log_mark();

    wlfw_fw_init_done_ind_msg ind = {};
    int rc = wlfw_send_ind(ZEPH_WLFW_FW_INIT_DONE_IND_V01, &ind, sizeof(ind));

    uint8_t after = 0;
    const zeph_event_hist_ent *h = zeph_event_history(&after);
    auto sent = logs_since(mark, "Ind with id");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (std::vector<uint32_t>{0x38, H1}));
    if (g.attempted) {
        EXPECT_EQ(rc, ZEPH_CSI_INVALID_HANDLE);
        EXPECT_EQ(sent[0].fmt, "Ind with id 0x%x sent to client handle 0x%x");
        ASSERT_EQ(after, (before + 1) % ZEPH_EVENT_HISTORY_LEN);
        EXPECT_EQ(h[before].msg_id, 0x38);
        EXPECT_EQ(h[before].event, ZEPH_HIST_IND_SENT);
        EXPECT_EQ(h[before].result, ZEPH_CSI_INVALID_HANDLE);
    } else {
        // The value 9 means that no client asked, which differs from an attempt the framework
        // refused. The client is still logged, with the "not sent" text.
        EXPECT_EQ(rc, 9) << "no client attempted";
        EXPECT_EQ(sent[0].fmt, "Ind with id 0x%x not sent to client handle 0x%x");
        EXPECT_EQ(after, before) << "no history without an attempt";
    }
    EXPECT_EQ(sent_of(0x38), 1u) << "the debug record notes every call";
}

INSTANTIATE_TEST_SUITE_P(Bytes, IndGate,
                         ::testing::Values(gate_case{0, 0, false}, gate_case{1, 0, false},
                                           gate_case{0, 1, false}, gate_case{1, 1, true}));

// In 0x100 the lowest byte is zero, so on a little-endian machine a check of the first byte alone
// would see the indication as disabled and return 9. An attempt shows that all four bytes are
// tested.
TEST_F(ZephPlatClient, RejuvenateEnableIsAWholeWord)
{
    void *c1 = connect(H1);
    wlfw_ind_register_req_msg r = {};
    r.rejuvenate_enable_valid = 1;
    r.rejuvenate_enable = 0x100;   /* only its second byte set */
    ASSERT_EQ(reg(c1, r), 0);
    wlfw_rejuvenate_ind_msg ind = {};
    EXPECT_EQ(wlfw_send_ind(ZEPH_WLFW_REJUVENATE_IND_V01, &ind, sizeof(ind)), ZEPH_CSI_INVALID_HANDLE);
}

// Crosses each of the 17 indications with each of the 17 enable TLVs, so a swapped pair in the
// service's mapping fails both ways. Rejuvenate is left out because its enable is a word rather
// than a byte.
TEST_F(ZephPlatClient, EveryMappedIndicationFollowsItsOwnTlv)
{
    struct map_row {
        uint32_t ind;
        size_t valid_off;
    };
    const map_row rows[] = {
        {0x21, offsetof(wlfw_ind_register_req_msg, fw_ready_enable_valid)},
        {0x28, offsetof(wlfw_ind_register_req_msg, initiate_cal_download_enable_valid)},
        {0x2A, offsetof(wlfw_ind_register_req_msg, initiate_cal_update_enable_valid)},
        {0x2B, offsetof(wlfw_ind_register_req_msg, msa_ready_enable_valid)},
        {0x2C, offsetof(wlfw_ind_register_req_msg, pin_connect_result_enable_valid)},
        {0x35, offsetof(wlfw_ind_register_req_msg, request_mem_enable_valid)},
        {0x37, offsetof(wlfw_ind_register_req_msg, fw_mem_ready_enable_valid)},
        {0x38, offsetof(wlfw_ind_register_req_msg, fw_init_done_enable_valid)},
        {0x3D, offsetof(wlfw_ind_register_req_msg, xo_cal_enable_valid)},
        {0x3E, offsetof(wlfw_ind_register_req_msg, cal_done_enable_valid)},
        {0x3F, offsetof(wlfw_ind_register_req_msg, qdss_trace_req_mem_enable_valid)},
        {0x41, offsetof(wlfw_ind_register_req_msg, qdss_trace_save_enable_valid)},
        {0x46, offsetof(wlfw_ind_register_req_msg, qdss_trace_free_enable_valid)},
        {0x4B, offsetof(wlfw_ind_register_req_msg, respond_get_info_enable_valid)},
        {0x4D, offsetof(wlfw_ind_register_req_msg, m3_dump_upload_req_enable_valid)},
        {0x51, offsetof(wlfw_ind_register_req_msg, wfc_call_twt_config_enable_valid)},
        {0x52, offsetof(wlfw_ind_register_req_msg, qdss_mem_ready_enable_valid)},
    };
    void *c1 = connect(H1);
    for (const auto &row : rows) {
        for (const auto &other : rows) {
            wlfw_ind_register_req_msg r = {};
            auto *b = reinterpret_cast<uint8_t *>(&r);
            b[other.valid_off] = 1;
            // In these TLVs the enable byte directly follows its valid byte, which is why one
            // offset per row is enough.
            b[other.valid_off + 1] = 1;
            // Registering again on the same connection must replace the earlier request whole. If
            // old enables were kept, the passes that expect 9 would attempt the client.
            ASSERT_EQ(reg(c1, r), 0);
            uint8_t scratch[8] = {};
            int rc = wlfw_send_ind(row.ind, scratch, 0);
            EXPECT_EQ(rc, row.ind == other.ind ? ZEPH_CSI_INVALID_HANDLE : 9)
                << std::hex << "ind 0x" << row.ind << " with the TLV of 0x" << other.ind;
        }
    }
}

TEST_F(ZephPlatClient, UnmappedIndicationIsNeverSent)
{
    void *c1 = connect(H1);
    wlfw_ind_register_req_msg r;
    // Sets every byte to 1, so every valid and enable field is on. Indication 0x54 is still
    // refused, because it has no enable that it follows.
    memset(&r, 1, sizeof(r));
    ASSERT_EQ(reg(c1, r), 0);
    uint32_t mark = log_mark();
    uint8_t scratch[8] = {};
    EXPECT_EQ(wlfw_send_ind(0x54, scratch, 0), 9);
    auto logs = logs_since(mark, "Ind with id");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].fmt, "Ind with id 0x%x not sent to client handle 0x%x");
}

TEST_F(ZephPlatClient, AttemptLogsInOrderAndMarksFwReadyWhateverTheStatus)
{
    void *c1 = connect(H1);
    wlfw_ind_register_req_msg r = {};
    r.fw_ready_enable_valid = r.fw_ready_enable = 1;
    ASSERT_EQ(reg(c1, r), 0);
    uint32_t mark = log_mark();
    wlfw_empty_msg ind = {};
    EXPECT_EQ(wlfw_send_ind(ZEPH_WLFW_FW_READY_IND_V01, &ind, sizeof(ind)), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(g_zeph_plat_clients[0].fw_status_mask, 0x3u);

    std::vector<std::string> fmts;
    // Takes all log lines since the mark, unfiltered, so an extra line anywhere in the send path
    // fails the comparison as well as a changed order. The mask lines come after the failed
    // attempt, which shows that the bit is set without regard to the result.
    for (const auto &l : logs_since(mark))
        fmts.push_back(l.fmt);
    const std::vector<std::string> want = {
        "zeph_csi_send_ind returns error %d, msg_id = 0x%x, len = %d",
        "Ind with id 0x%x sent to client handle 0x%x",
        "zeph_event_history_log: msg_id = 0x%x, event = 0x%x, tick = 0x%x",
        "Setting fw_status_mask in handle 0x%x with FW READY; new value = 0x%x",
        "Handle 0x%x, fw_status_mask = 0x%x",
        "Indication sent failed. Err code = 0x%x id = 0x%x",
    };
    EXPECT_EQ(fmts, want);
}

// The third client is connected but not registered, and comes last in the table. Being skipped
// must not turn the result back to 9. The two attempted clients end with bit 0 from registration
// and bit 3 from this indication: 0x1 | 0x8 = 0x9.
TEST_F(ZephPlatClient, MemReadyMarksBitThreeAndTheResultIsTheLastAttempt)
{
    void *c1 = connect(H1);
    void *c2 = connect(H2);
    connect(H3);   /* asks for nothing */
    wlfw_ind_register_req_msg r = {};
    r.fw_mem_ready_enable_valid = r.fw_mem_ready_enable = 1;
    ASSERT_EQ(reg(c1, r), 0);
    ASSERT_EQ(reg(c2, r), 0);
    wlfw_empty_msg ind = {};
    EXPECT_EQ(wlfw_send_ind(ZEPH_WLFW_FW_MEM_READY_IND_V01, &ind, sizeof(ind)), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(g_zeph_plat_clients[0].fw_status_mask, 0x9u);
    EXPECT_EQ(g_zeph_plat_clients[1].fw_status_mask, 0x9u);
    EXPECT_EQ(g_zeph_plat_clients[2].fw_status_mask, 0x0u);
}

/* ---- indication senders ----------------------------------------------------------------- */

TEST_F(ZephPlatClient, SendersCheckTheStateFirst)
{
    // Two failures are told apart here: -1 means the state check refused and nothing was recorded,
    // while 9 means the send ran and found no client to attempt. FW ready in state 14 also moves
    // the state to 12.
    plat_ctx.kind = PLAT_KIND_2;
    plat_ctx.svc_state = 5;
    EXPECT_EQ(zeph_plat_send_fw_ready_ind(), -1);
    EXPECT_EQ(zeph_plat_send_fw_init_done_ind(), -1);
    EXPECT_EQ(zeph_plat_send_cal_done_ind(), -1);
    EXPECT_EQ(wlfw_sent_count(), 0u) << "nothing sent on a refusal";

    plat_ctx.svc_state = 14;
    EXPECT_EQ(zeph_plat_send_fw_ready_ind(), 9);
    EXPECT_EQ(sent_of(0x21), 1u);
    EXPECT_EQ(plat_ctx.svc_state, 12);
}

TEST_F(ZephPlatClient, CalDoneCarriesTheCalibrationAddressWidened)
{
    // The address has its top bit set on purpose. Widened as a signed value it would become
    // 0xFFFFFFFF90001000.
    platform_cal_area_set(0x90001000u, 0x1000);
    plat_ctx.svc_state = 14;
    EXPECT_EQ(zeph_plat_send_cal_done_ind(), 9);
    // Cleared before the ASSERT below, which would leave the test early on failure and let the
    // area carry over into later tests.
    platform_cal_area_set(0, 0);
    ASSERT_EQ(sent_of(0x3E), 1u);
    wlfw_cal_done_ind_msg m = {};
    memcpy(&m, wlfw_sent_get(0)->head, sizeof(m));
    EXPECT_EQ(m.value_valid, 1);
    EXPECT_EQ(m.value, 0x90001000ull) << "zero-extended";
}

TEST_F(ZephPlatClient, TraceMemoryRequestIsOneEntryOfTypeSix)
{
    EXPECT_EQ(zeph_plat_send_trace_req_mem_ind(3), 9);
    ASSERT_EQ(sent_of(0x3F), 1u);
    wlfw_request_mem_ind_msg m;
    // Copies up to the end of the first entry's size and type, 8 bytes, and leaves the rest of m
    // unset. Only the length and entry 0 may be read afterwards.
    memcpy(&m, wlfw_sent_get(0)->head, offsetof(wlfw_request_mem_ind_msg, mem_seg) + 8);
    EXPECT_EQ(m.mem_seg_len, 1u);
    // The argument counts units of 1024 bytes: 3 gives 3072. The 0x400000 below would give exactly
    // 2^32, one more than a 32-bit size can hold, so it is refused.
    EXPECT_EQ(m.mem_seg[0].size, 3072u);
    EXPECT_EQ(m.mem_seg[0].type, 6u);
    EXPECT_EQ(zeph_plat_send_trace_req_mem_ind(0x400000u), -1) << "does not fit 32 bits";
}

/* ---- memory request ------------------------------------------------------------------------ */

struct seg {
    uint32_t size, type;
    bool operator==(const seg &o) const { return size == o.size && type == o.type; }
};
// Lets gtest print a readable list when two segment vectors differ. It sits in the same namespace
// as seg so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const seg &s)
{
    return os << "{0x" << std::hex << s.size << ", " << std::dec << s.type << "}";
}

class MemReq : public ZephPlatClient {
protected:
    void SetUp() override
    {
        ZephPlatClient::SetUp();
        // The simulated process number outlives a test, so the original is saved here and put back
        // in TearDown.
        pid_ = kora_process_get_id();
        plat_ctx.svc_state = 3;
        zeph_plat_host_num_clients_set(1);
    }
    void TearDown() override
    {
        kora_sim::set_process_id(pid_);
        ZephPlatClient::TearDown();
    }
    // Reads the request the service last built rather than the debug record of sends, so it is
    // meaningful only after a call that got as far as building one.
    std::vector<seg> segs()
    {
        std::vector<seg> v;
        for (uint32_t i = 0; i < g_zeph_plat_mem_req_ind.mem_seg_len; i++)
            v.push_back({g_zeph_plat_mem_req_ind.mem_seg[i].size, g_zeph_plat_mem_req_ind.mem_seg[i].type});
        return v;
    }
    int pid_ = 0;
};

TEST_F(MemReq, EntriesByMemoryModeAndProcess)
{
    struct row {
        uint8_t mode;
        int pid;
        bool name;
        std::vector<seg> want;
    };
    const uint32_t MB = 1024 * 1024, KB = 1024;
    // The type 4 size follows the memory mode (4 MB, 3 MB, or no entry in mode 2) and the type 2
    // size follows the process (256 KB for 2, 360 KB for 3 and 4). Process 5 keeps its type 2
    // entry with size 0 instead of dropping it. Type 10 appears for processes other than 2, and
    // type 1 when the host gave a platform name.
    const row rows[] = {
        {0, 2, false, {{4 * MB, 4}, {256 * KB, 2}, {MB, 3}}},
        {1, 3, false, {{3 * MB, 4}, {360 * KB, 2}, {MB, 3}, {0x2000, 10}}},
        {2, 4, false, {{360 * KB, 2}, {MB, 3}, {0x2000, 10}}},
        {0, 5, false, {{4 * MB, 4}, {0, 2}, {MB, 3}, {0x2000, 10}}},
        {1, 2, true, {{3 * MB, 4}, {256 * KB, 2}, {MB, 3}, {platform_mem_mode_total_size(1), 1}}},
    };
    for (const auto &r : rows) {
        // The previous row moved the state to 4 and set the sent flag, and a set flag would refuse
        // this row's request. Both go back for each row.
        plat_ctx.svc_state = 3;
        plat_ctx.mem_req_ind_sent = 0;
        plat_ctx.host_cap.platform_name_valid = r.name;
        platform_host_mem_mode_set(r.mode);
        kora_sim::set_process_id(r.pid);
        // The 0xEE pattern makes untouched bytes visible. Zeros in the bytes checked below can
        // then only come from the service, and 0xEE left in enable shows that it wrote nothing
        // there.
        memset(&hw_tracer_mem_req, 0xEE, sizeof(hw_tracer_mem_req));
        EXPECT_EQ(zeph_plat_send_mem_req_ind(1), 9);
        EXPECT_EQ(segs(), r.want) << "mode " << (int)r.mode << " pid " << r.pid;
        if (r.pid != 2) {
            EXPECT_EQ(hw_tracer_mem_req.enable, 1);
            EXPECT_EQ(hw_tracer_mem_req.size, 8192u);
            const auto *b = reinterpret_cast<const uint8_t *>(&hw_tracer_mem_req);
            EXPECT_EQ(b[1] | b[2] | b[3] | b[8] | b[23], 0) << "the record is cleared first";
        } else {
            EXPECT_EQ(hw_tracer_mem_req.enable, 0xEE) << "process 2 leaves the tracer alone";
        }
    }
}

TEST_F(MemReq, MultiLinkEntryNeedsTheCapabilityAndAGroupBit)
{
    // Process 2 in mode 2 has neither the type 10 nor the type 4 entry, so a multi-link entry,
    // when present, is the last one. The check on v.back() relies on this.
    kora_sim::set_process_id(2);
    platform_host_mem_mode_set(2);
    struct row {
        uint8_t valid, capable;
        uint32_t cfg;
        // Bits 7 and 9 of the configuration word bring the entry and bit 6 doesn't. The last two
        // rows set bit 8 but clear one of the two capability bytes, so the entry must be missing
        // for that reason.
        bool entry;
    } rows[] = {{1, 1, 1u << 7, true}, {1, 1, 1u << 9, true}, {1, 1, 1u << 6, false},
                {0, 1, 1u << 8, false}, {1, 0, 1u << 8, false}};
    for (const auto &r : rows) {
        plat_ctx.svc_state = 3;
        plat_ctx.mem_req_ind_sent = 0;
        plat_ctx.host_cap.mlo_capable_valid = r.valid;
        plat_ctx.host_cap.mlo_capable = r.capable;
        g_platform_mlo_cfg_buf.cfg_word = r.cfg;
        EXPECT_EQ(zeph_plat_send_mem_req_ind(1), 9);
        const uint32_t mlo = platform_mlo_size_uncached_regions() + platform_mlo_size_cached_regions();
        auto v = segs();
        bool has = !v.empty() && v.back() == seg{mlo, 8};
        EXPECT_EQ(has, r.entry) << "cfg 0x" << std::hex << r.cfg;
    }
}

// The order of the checks shows in what each refusal leaves behind: the kind check comes before
// the state move, while the client count and the sent flag are looked at after it. Moving a check
// changes which state a refused call ends in.
TEST_F(MemReq, ChecksRunInOrderAndTheFlagIsSetOnce)
{
    /* Kind 3: nothing at all, not even the state move. */
    plat_ctx.kind = PLAT_KIND_3;
    EXPECT_EQ(zeph_plat_send_mem_req_ind(1), -1);
    EXPECT_EQ(plat_ctx.svc_state, 3);

    /* A wrong state refuses with its warning. */
    plat_ctx.kind = PLAT_KIND_2;
    plat_ctx.svc_state = 0;
    uint32_t mark = log_mark();
    EXPECT_EQ(zeph_plat_send_mem_req_ind(1), -1);
    EXPECT_EQ(logs_since(mark, "zeph_plat_check_state: WARNING").size(), 1u);

    /* Too few clients: the state moves, nothing is sent, the flag stays clear. */
    plat_ctx.svc_state = 3;
    zeph_plat_host_num_clients_set(2);
    EXPECT_EQ(zeph_plat_send_mem_req_ind(1), -1);
    EXPECT_EQ(plat_ctx.svc_state, 4);
    EXPECT_EQ(plat_ctx.mem_req_ind_sent, 0);
    EXPECT_EQ(sent_of(0x35), 0u);

    /* Enough clients: sent once, flag set although no client got it. */
    EXPECT_EQ(zeph_plat_send_mem_req_ind(2), 9);
    EXPECT_EQ(plat_ctx.mem_req_ind_sent, 1);
    EXPECT_EQ(sent_of(0x35), 1u);

    /* Already sent: the state check still runs and moves, nothing more goes. */
    plat_ctx.svc_state = 3;
    EXPECT_EQ(zeph_plat_send_mem_req_ind(2), -1);
    EXPECT_EQ(plat_ctx.svc_state, 4);
    EXPECT_EQ(sent_of(0x35), 1u);
}

}  // namespace

/* ---- real sends through the framework ------------------------------------------------------ */

namespace {

// The handler's own result isn't passed on, since a bad request is answered in the response
// message. Any message other than the registration is turned down.
int w_request(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t len, void *)
{
    if (msg_id != ZEPH_WLFW_IND_REGISTER_V01)
        return ZEPH_CSI_CB_UNSUPPORTED_ERR;
    wlfw_handle_ind_register_req(conn, txn, static_cast<const wlfw_ind_register_req_msg *>(req), len);
    return ZEPH_CSI_CB_NO_ERR;
}

class ZephPlatWire : public ZephPlatClient {
protected:
    void SetUp() override
    {
        ZephPlatClient::SetUp();
        // The transport is brought up only after the base SetUp has emptied the client table, and
        // TearDown removes it before the table is wiped again. A failed ASSERT in SetUp makes
        // gtest skip the test body.
        wire_ = std::make_unique<wlfw_wire>(w_request);
        ASSERT_TRUE(wire_->ok());
    }
    void TearDown() override
    {
        wire_.reset();
        ZephPlatClient::TearDown();
    }
    static void register_from(uint8_t addr, const std::vector<uint8_t> &tlvs) { wlfw_wire::register_from(addr, tlvs); }
    std::unique_ptr<wlfw_wire> wire_;
};

TEST_F(ZephPlatWire, InitDoneReachesOnlyTheClientThatAskedForIt)
{
    // Each TLV is a type byte, a two-byte length with the low byte first, and the value: 0x18,
    // length 1, value 1.
    register_from(1, {0x18, 1, 0, 1});   /* fw_init_done_enable_valid = 1, enable = 1 */
    register_from(2, {0x10, 1, 0, 1});   /* asks for FW ready only */
    ASSERT_EQ(g_zeph_plat_client_count, 2);
    // Drops what the two registrations put on the wire, so the single message expected below can
    // only be the indication.
    g_wire.clear();

    wlfw_fw_init_done_ind_msg ind = {};
    // These clients have handles the framework knows, so the send succeeds, unlike in the tests
    // above. The client that is skipped doesn't alter the result.
    EXPECT_EQ(wlfw_send_ind(ZEPH_WLFW_FW_INIT_DONE_IND_V01, &ind, sizeof(ind)), ZEPH_CSI_NO_ERR);

    ASSERT_EQ(g_wire.size(), 1u);
    EXPECT_EQ(g_wire[0].addr, 1);
    /* An indication header with no TLVs: {4, txn id, 0x0038, 0}. */
    const std::vector<uint8_t> &b = g_wire[0].bytes;
    // Seven bytes are the header alone: one type byte, two for the transaction ID, two for the
    // message ID and two for the length, low byte first. The transaction ID in bytes 1 and 2 isn't
    // compared.
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[3], 0x38);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 0);
}

}  // namespace
