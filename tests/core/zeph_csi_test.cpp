// The ZEPH service framework against a transport of the test's own: what
// the framework hands a transport (open arguments, server name, the bytes
// of every answer), registration rules, the handler table's order, common
// handlers and the binary search.  The IPC-router transport and the host
// peer are exercised end to end in tests/hostlink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memheap/lusk_heap.h"
#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport.h"
#include "tests/core/zeph_idl_test.h"

namespace {

struct sent {
    std::vector<uint8_t> addr;
    std::vector<uint8_t> bytes;
    uint32_t flags;
};

struct fake {
    zeph_csi_xport *xp = nullptr;
    uint32_t rx_limit = 0;
    const zeph_csi_ind_block *ind = nullptr;
    uint32_t service = 0, instance = 0;
    uint32_t reg_rc = 0;
    std::vector<sent> out;
    int closes = 0;
};
fake g_fake;
std::vector<std::string> g_calls;

void *f_open(void *, zeph_csi_xport *xp, uint32_t rx_limit, const zeph_csi_os_params *,
             const zeph_csi_ind_block *ind)
{
    g_fake.xp = xp;
    g_fake.rx_limit = rx_limit;
    g_fake.ind = ind;
    return xp;
}
uint32_t f_reg(void *, uint32_t s, uint32_t i)
{
    g_fake.service = s;
    g_fake.instance = i;
    return g_fake.reg_rc;
}
uint32_t f_send(void *, const void *addr, const uint8_t *buf, uint32_t len, uint32_t flags, void *)
{
    const uint8_t *a = static_cast<const uint8_t *>(addr);
    g_fake.out.push_back({{a, a + 4}, {buf, buf + len}, flags});
    return 0;
}
void f_close(void *h)
{
    g_fake.closes++;
    zeph_csi_xport_closed(static_cast<zeph_csi_xport *>(h)); /* closes at once */
}
uint32_t f_addr_len(void) { return 4; }

const zeph_csi_xport_ops k_ops = {nullptr, f_reg,      nullptr, nullptr, nullptr,
                                  f_close, f_addr_len, f_open,  f_send,  nullptr};

int on_connect(zeph_csi_client_handle, void *, void **conn)
{
    *conn = nullptr;
    return 0;
}
void on_disconnect(void *, void *) { g_calls.push_back("disconnect"); }
int on_request(void *, zeph_csi_txn_handle, uint32_t msg_id, void *, uint32_t, void *)
{
    g_calls.push_back("req:" + std::to_string(msg_id));
    return 4;
}
int h_first(void *, zeph_csi_txn_handle, uint32_t, void *, uint32_t, void *)
{
    g_calls.push_back("first");
    return 1;
}
int h_second(void *, zeph_csi_txn_handle, uint32_t, void *, uint32_t, void *)
{
    g_calls.push_back("second");
    return 1;
}
int g_common_rc;
int common_ok(const zeph_idl_service_object *, uint32_t instance, uint32_t msg_id,
              zeph_csi_txn_handle, void *req, uint32_t len, zeph_csi_client_handle)
{
    g_calls.push_back("common:" + std::to_string(msg_id) + "/" + std::to_string(instance) +
                      (req != nullptr && len == sizeof(zeph_test::req20) ? "/decoded" : ""));
    return g_common_rc;
}

const zeph_idl_service_object k_svc = zeph_test::make_service();
const uint8_t k_addr[4] = {1, 2, 3, 4};

class ZephCsi : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeph_csi_reset_for_test();
        g_fake = fake();
        g_calls.clear();
        zeph_csi_xport_start(&k_ops, nullptr);
    }
    void TearDown() override
    {
        if (h_ != 0) {
            EXPECT_EQ(zeph_csi_unregister(h_), 0);
        }
        EXPECT_EQ(zeph_csi_live_services(), 0u);
        zeph_csi_reset_for_test();
    }
    int reg(const zeph_csi_options *o, zeph_csi_process_req_cb req = on_request)
    {
        return zeph_csi_register_with_options(&k_svc, on_connect, on_disconnect, req, nullptr,
                                              &os_, o, &h_);
    }
    std::vector<uint8_t> answer(const std::vector<uint8_t> &msg)
    {
        g_fake.out.clear();
        zeph_csi_xport_recv(g_fake.xp, k_addr, msg.data(), static_cast<uint32_t>(msg.size()));
        return g_fake.out.empty() ? std::vector<uint8_t>{} : g_fake.out.back().bytes;
    }
    zeph_csi_os_params os_ = {0, nullptr, 0};
    zeph_csi_service_handle h_ = 0;
};

TEST(ZephCsiWire, ErrorResponseGoldenBytes)
{
    uint8_t out[ZEPH_ERR_RESP_LEN];
    zeph_csi_build_err_resp(out, 0xBEEF, 0x0123, 94);
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out),
              (std::vector<uint8_t>{0x02, 0xEF, 0xBE, 0x23, 0x01, 0x07, 0x00, 0x02, 0x04, 0x00,
                                    0x01, 0x00, 0x5E, 0x00}));
}

TEST(ZephCsiWire, BinarySearchFindsByTheFirstSixteenBitsOrNothing)
{
    struct row {
        uint16_t key;
        uint16_t v;
        uint32_t w;
    };
    const row rows[] = {{1, 10, 0}, {5, 50, 0}, {9, 90, 0}, {0xFFFF, 7, 0}};
    for (const row &r : rows) {
        auto *hit = static_cast<const row *>(zeph_csi_bsearch(rows, 4, sizeof(row), r.key));
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->v, r.v);
    }
    for (uint16_t miss : {0, 2, 6, 10, 0xFFFE})
        EXPECT_EQ(zeph_csi_bsearch(rows, 4, sizeof(row), miss), nullptr) << miss;
    EXPECT_EQ(zeph_csi_bsearch(rows, 0, sizeof(row), 1), nullptr);
    EXPECT_EQ(zeph_csi_bsearch(nullptr, 4, sizeof(row), 1), nullptr);
}

TEST_F(ZephCsi, OpenGetsTheReceiveLimitAndTheIndicationBlockAndRegisterTheName)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_INSTANCE_ID | ZEPH_CSI_OPT_MAX_IND;
    o.instance_id = 0x07;
    o.max_outstanding_inds = 12;
    ASSERT_EQ(reg(&o), 0);
    EXPECT_EQ(g_fake.rx_limit, k_svc.max_msg_len + 7);
    ASSERT_NE(g_fake.ind, nullptr);
    EXPECT_EQ(g_fake.ind->max_outstanding_inds, 12u);
    EXPECT_EQ(g_fake.ind->port_opt_valid, 0u);
    EXPECT_EQ(g_fake.service, k_svc.service_id);
    EXPECT_EQ(g_fake.instance, 0x0702u);
    EXPECT_EQ(g_fake.xp->addr_len, 4u);
}

TEST_F(ZephCsi, AZeroMaxIndicationsKeepsTheDefault)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_MAX_IND;
    ASSERT_EQ(reg(&o), 0);
    EXPECT_EQ(g_fake.ind->max_outstanding_inds, ZEPH_CSI_DEFAULT_MAX_IND);
}

TEST_F(ZephCsi, NoTransportAcceptingTheNameFailsWithEightAndLeavesNothing)
{
    g_fake.reg_rc = 8;
    EXPECT_EQ(reg(nullptr), ZEPH_CSI_INTERNAL_ERR);
    EXPECT_EQ(g_fake.closes, 1) << "the opened transport is closed again";
    EXPECT_EQ(zeph_csi_live_services(), 0u);
}

TEST_F(ZephCsi, DeferringNeedsEveryTransportToConfirmConnections)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_DEFER_CONN;
    EXPECT_EQ(reg(&o), ZEPH_CSI_UNSUPPORTED);
    EXPECT_EQ(zeph_csi_live_services(), 0u);
}

TEST_F(ZephCsi, TransportsWithoutOpenOrSendAreIgnoredAndTheTableHoldsTen)
{
    zeph_csi_xport_ops no_send = k_ops;
    no_send.send_ex = nullptr;
    zeph_csi_xport_start(&no_send, nullptr);
    zeph_csi_xport_ops no_open = k_ops;
    no_open.open_ex = nullptr;
    zeph_csi_xport_start(&no_open, nullptr);
    ASSERT_EQ(reg(nullptr), 0);
    EXPECT_EQ(zeph_csi_service_of(h_)->n_xports, 1u);
    EXPECT_EQ(zeph_csi_unregister(h_), 0);
    h_ = 0;
    for (int i = 0; i < 12; i++)
        zeph_csi_xport_start(&k_ops, nullptr);
    ASSERT_EQ(reg(nullptr), 0);
    EXPECT_EQ(zeph_csi_service_of(h_)->n_xports, ZEPH_CSI_MAX_XPORTS);
    g_fake.closes = 0;
    ASSERT_EQ(zeph_csi_unregister(h_), 0);
    h_ = 0;
    EXPECT_EQ(g_fake.closes, 10);
}

TEST_F(ZephCsi, TheHandlerTableIsSortedStablyAndAMissIsNinetyFour)
{
    const zeph_csi_msg_handler table[] = {
        {0x21, 0, h_second}, {0x20, 0, h_first}, {0x21, 0, h_first}};
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_HANDLERS;
    o.handlers = table;
    o.n_handlers = 3;
    ASSERT_EQ(reg(&o, nullptr), 0);
    zeph_csi_service *s = zeph_csi_service_of(h_);
    ASSERT_EQ(s->n_handlers, 3u);
    EXPECT_EQ(s->handlers[0].msg_id, 0x20);
    EXPECT_EQ(s->handlers[1].handler, h_second) << "equal ids keep their order";
    EXPECT_EQ(s->handlers[2].handler, h_first);
    auto a = answer({0, 1, 0, 0x44, 0, 0, 0});
    ASSERT_EQ(a.size(), ZEPH_ERR_RESP_LEN);
    EXPECT_EQ(a[12], 94);
    a = answer({0, 2, 0, 0x20, 0, 0, 0});
    EXPECT_EQ(a[12], 7) << "handler result 1";
    EXPECT_EQ(g_calls.back(), "first");
}

/* The test service with request 0x05 (request 0x20's layout) added, so that
 * a common handler has a low id the object lists. */
const zeph_idl_msg_entry k_reqs_low[] = {{0x05, 0, 100}, {0x20, 0, 100}, {0x21, 1, 20}};

TEST_F(ZephCsi, ACommonHandlerServesLowIdsThatTheObjectLists)
{
    EXPECT_EQ(zeph_csi_register_common_handler(32, common_ok), ZEPH_CSI_INTERNAL_ERR);
    EXPECT_EQ(zeph_csi_register_common_handler(3, nullptr), ZEPH_CSI_INTERNAL_ERR);
    ASSERT_EQ(zeph_csi_register_common_handler(0x05, common_ok), 0);
    zeph_idl_service_object svc = k_svc;
    svc.req = k_reqs_low;
    svc.n_req = 3;
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_INSTANCE_ID;
    o.instance_id = 9;
    ASSERT_EQ(zeph_csi_register_with_options(&svc, on_connect, on_disconnect, on_request, nullptr,
                                             &os_, &o, &h_),
              0);
    const std::vector<uint8_t> req5 = {0, 2, 0, 0x05, 0, 7, 0, 0x01, 0x04, 0, 1, 0, 0, 0};
    g_common_rc = 0;
    EXPECT_TRUE(answer(req5).empty()) << "served: the transaction stays open";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"common:5/9/decoded"}));
    g_calls.clear();
    g_common_rc = 1;
    auto a = answer(req5);
    EXPECT_EQ(a.at(12), 94) << "no table: the process callback, result 4";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"common:5/9/decoded", "req:5"}));
    EXPECT_EQ(zeph_csi_unregister(h_), 0);
    h_ = 0;
}

TEST_F(ZephCsi, AResponseToAnEndedTransactionSendsNothing)
{
    ASSERT_EQ(reg(nullptr), 0);
    answer({0, 2, 0, 0x20, 0, 7, 0, 0x01, 0x04, 0, 1, 0, 0, 0});
    EXPECT_EQ(zeph_csi_send_resp(1, 0x20, "x", 1), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_TRUE(g_fake.out.size() == 1) << "only the error response";
}

TEST_F(ZephCsi, UnregisterRemovesClientsWithoutTheDisconnectCallback)
{
    ASSERT_EQ(reg(nullptr), 0);
    answer({0, 2, 0, 0x20, 0, 7, 0, 0x01, 0x04, 0, 1, 0, 0, 0});
    EXPECT_EQ(zeph_csi_xport_client_known(g_fake.xp, k_addr), 1);
    ASSERT_EQ(zeph_csi_unregister(h_), 0);
    h_ = 0;
    EXPECT_EQ(zeph_csi_live_services(), 0u);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "disconnect"), 0);
}

}  // namespace

namespace {

TEST_F(ZephCsi, EveryAnswerPathFreesWhatItTookOnceTheClientGoes)
{
    const zeph_csi_msg_handler table[] = {{0x21, 1, h_first}, {0x20, 0, h_second}};
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_HANDLERS;
    o.handlers = table;
    o.n_handlers = 2;
    ASSERT_EQ(reg(&o, nullptr), 0);
    const std::vector<std::vector<uint8_t>> msgs = {
        {0, 0, 0, 0x20, 0, 0, 0},                                  /* raw handler */
        {0, 0, 0, 0xC0, 0, 0, 0},                                  /* table miss */
        {0, 0, 0, 0xC1, 0, 0, 0},                                  /* table miss */
        {0, 0, 0, 0x21, 0, 0, 0},                                  /* decode fails */
        {2, 0, 0, 0x21, 0, 0, 0},                                  /* not a request */
    };
    /* The heap keeps a block of its own when it first grows: warm it up. */
    answer(msgs[0]);
    zeph_csi_xport_disconnect(g_fake.xp, k_addr);
    for (const auto &m : msgs) {
        uint32_t before = lusk_heap_used_blocks();
        EXPECT_EQ(answer(m).size(), ZEPH_ERR_RESP_LEN);
        zeph_csi_xport_disconnect(g_fake.xp, k_addr);
        EXPECT_EQ(lusk_heap_used_blocks(), before) << "message id " << int(m[3]);
    }
}

}  // namespace
