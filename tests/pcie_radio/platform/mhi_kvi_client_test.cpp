// The MHI client against the root domain's "mhi" stand-in: registrations
// fill and free their slots as the driver answers, notifications and MSIs
// arrive on the driver's callback thread through the trampolines, and an
// index or vector the tables cannot hold stops the domain.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/pcie_chip.h"

using pcie_test::fatal_child;
using pcie_test::fixture;
using pcie_test::map_windows;
using pcie_test::reset_chip;

namespace {

struct seen_note {
    mhi_notification n;
    std::thread::id thread;
};
std::mutex g_seen_lock;
std::vector<seen_note> g_seen;

void record_cb(mhi_notification *n)
{
    std::lock_guard<std::mutex> g(g_seen_lock);
    g_seen.push_back({*n, std::this_thread::get_id()});
}

std::vector<seen_note> seen()
{
    rootpd_mhi_flush();
    std::lock_guard<std::mutex> g(g_seen_lock);
    return g_seen;
}

struct MhiClient : fixture {
    void SetUp() override
    {
        fixture::SetUp();
        mhi_kvi_open();
        std::lock_guard<std::mutex> g(g_seen_lock);
        g_seen.clear();
    }
    int ctx = 0;
    mhi_cb_info info{&ctx, record_cb};
};

size_t mhi_calls(uint32_t method)
{
    size_t n = 0;
    for (const auto &c : rootpd_pcie_calls())
        n += c.dev == "mhi" && c.method == method;
    return n;
}

TEST_F(MhiClient, TheWlanClientHearsDeviceReadyOnTheDriversThreadWithItsUserData)
{
    rootpd_mhi_set_identity(0xD1, 0xD2);
    ASSERT_EQ(mhi_register(MHI_CLIENT_WLAN, &info), 0);
    auto calls = rootpd_pcie_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, 256u);
    EXPECT_EQ(calls.back().args[0], MHI_CLIENT_WLAN | 3u << 28) << "client id with the domain's id";
    auto s = seen();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NE(s[0].thread, std::this_thread::get_id()) << "never on the caller's thread";
    EXPECT_EQ(s[0].n.user_data, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ctx)));
    EXPECT_EQ(s[0].n.type, 3u);
    EXPECT_EQ(s[0].n.status, 0u);
    EXPECT_EQ(s[0].n.event, 0u);
    EXPECT_EQ(s[0].n.dev_id[0], 0xD1u);
    EXPECT_EQ(s[0].n.dev_id[1], 0xD2u);

    // A status report comes after the device-ready one.
    ASSERT_TRUE(rootpd_mhi_notify_client(0, {8, 0, 0, 0, 0x77, 2}));
    s = seen();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].n.type, 8u);
    EXPECT_EQ(s[1].n.status_value, 0x77u);
    EXPECT_EQ(s[1].n.status_value2, 2u);
}

TEST_F(MhiClient, ASixteenthClientGetsOneAndChangesNothing)
{
    for (int i = 0; i < MHI_CB_SLOTS; i++)
        ASSERT_EQ(mhi_register(0x2000 + i, &info), 0) << i;
    auto before = mhi_kvi_cb_table;
    size_t calls = rootpd_pcie_calls().size();
    EXPECT_EQ(mhi_register(0x3000, &info), 1);
    EXPECT_EQ(rootpd_pcie_calls().size(), calls) << "no method invoked";
    EXPECT_EQ(memcmp(&before, &mhi_kvi_cb_table, sizeof before), 0);
    EXPECT_TRUE(seen().empty()) << "only the WLAN client is told of the device";
}

TEST_F(MhiClient, AFailedRegistrationLeavesItsSlotFree)
{
    rootpd_mhi_set_result(256, 7);
    EXPECT_EQ(mhi_register(0x2000, &info), 7);
    EXPECT_EQ(mhi_kvi_cb_table.client[0].in_use, 0u);
    rootpd_mhi_set_result(256, 0x1FE);
    EXPECT_EQ(mhi_register(0x2000, &info), 0xFE) << "the low 8 bits of the result";
    rootpd_mhi_set_result(256, 0);
    ASSERT_EQ(mhi_register(0x2000, &info), 0);
    EXPECT_EQ(mhi_kvi_cb_table.client[0].in_use, 1u) << "the next caller takes the same slot";
    EXPECT_EQ(mhi_kvi_cb_table.client[1].in_use, 0u);

    rootpd_mhi_set_result(257, 9);
    uint32_t id[2] = {1, 2}, handle = 0xFFFF;
    EXPECT_EQ(mhi_register_device(id, &info, &handle), 9);
    EXPECT_EQ(mhi_kvi_cb_table.device[0].in_use, 0u);
    EXPECT_EQ(handle, 0xFFFFu);
}

TEST_F(MhiClient, ADeviceHandleIsWrittenBeforeTheCallReturnsAndACloseReleasesTheSlot)
{
    uint32_t id[2] = {0xD1, 0xD2};
    uint32_t handle = 0xFFFF;
    ASSERT_EQ(mhi_register_device(id, &info, &handle), 0);
    EXPECT_LE(handle, 14u);
    EXPECT_EQ(mhi_kvi_cb_table.device[0].handle, &handle);
    // The driver reports on the device's slot.
    ASSERT_TRUE(rootpd_mhi_notify_device(handle, {1, 0, 1, 0, 0, 0}));
    auto s = seen();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].n.type, 1u);
    EXPECT_EQ(s[0].n.channel, 1u);

    EXPECT_EQ(mhi_register_close(15, &info), 1) << "a handle above 14";
    EXPECT_EQ(mhi_register_close(handle + 1, &info), 1) << "a device that is not registered";
    mhi_cb_info no_cb{&ctx, nullptr};
    EXPECT_EQ(mhi_register_close(handle, &no_cb), 1);
    ASSERT_EQ(mhi_register_close(handle, &info), 0);
    EXPECT_EQ(mhi_kvi_cb_table.device[0].in_use, 0u);
    EXPECT_EQ(mhi_kvi_cb_table.device[0].handle, nullptr);
    EXPECT_EQ(mhi_kvi_cb_table.close[0].in_use, 1u);
    EXPECT_EQ(mhi_kvi_cb_table.close[0].index, handle);
    // The close trampoline frees its slot before the callback.
    mhi_kvi_client_close_cb(handle);
    EXPECT_EQ(mhi_kvi_cb_table.close[0].in_use, 0u);
    EXPECT_EQ(seen().size(), 2u);
}

std::atomic<uint32_t> g_msi_vector{0xFFFF};
std::atomic<void *> g_msi_arg{nullptr};
void msi_handler(uint32_t vector, void *arg)
{
    g_msi_arg = arg;
    g_msi_vector = vector;
}

TEST_F(MhiClient, AnMsiReachesItsHandlerAndUnregisteringLeavesNoVector)
{
    ASSERT_EQ(mhi_int_register(0, 645, msi_handler, &ctx, 0), 0);
    ASSERT_TRUE(rootpd_mhi_raise_msi(645));
    rootpd_mhi_flush();
    EXPECT_EQ(g_msi_vector.load(), 645u);
    EXPECT_EQ(g_msi_arg.load(), &ctx);
    ASSERT_EQ(mhi_int_unregister(0, 645), 0);
    EXPECT_EQ(mhi_kvi_cb_table.msi[0].vector, static_cast<uint32_t>(MHI_NO_VECTOR));
    EXPECT_EQ(mhi_kvi_cb_table.msi[0].in_use, 0u);
    EXPECT_FALSE(rootpd_mhi_raise_msi(645)) << "the driver dropped the binding";
    // The MSI trampoline takes every index up to 31.
    mhi_kvi_client_msi_cb(31);
}

TEST_F(MhiClient, ResourcesNameTheWindowsTheImageMappedAndMsiSettingComesBack)
{
    map_windows(1);
    mhi_resources r{};
    ASSERT_EQ(mhi_get_resources(0, &r), 0);
    EXPECT_EQ(r.main_window, pcie_axi_base);
    EXPECT_EQ(r.second_window, 0x1BB40000u);
    EXPECT_EQ(r.bar_hi, 0x10u);
    EXPECT_EQ(r.bar_size, 0x04000000u);
    rootpd_mhi_set_msi(0xABCD, 700);
    mhi_msi_config m{};
    ASSERT_EQ(mhi_get_msi_config(0, &m), 0);
    EXPECT_EQ(m.msi_word, 0xABCDu);
    EXPECT_EQ(m.base_vector, 700u);
    uint32_t id[2] = {1, 2};
    EXPECT_EQ(mhi_ee_client_notify(id), 0);
    EXPECT_EQ(mhi_payload_deinit(3), 0);
    EXPECT_EQ(mhi_calls(363), 1u);
}

TEST(MhiClientSetup, ProtectionDomain2OpensNothingAndTheWlanClientOpensTheDriverItself)
{
    reset_chip(2);
    mhi_kvi_opened = 0;
    mhi_kvi_open();
    EXPECT_EQ(mhi_kvi_opened, 0u);
    EXPECT_TRUE(rootpd_pcie_calls().empty());
    reset_chip(3);
    mhi_kvi_opened = 0;
    int ctx = 0;
    mhi_cb_info info{&ctx, nullptr};
    ASSERT_EQ(mhi_register(0x2000, &info), 0);
    EXPECT_EQ(mhi_kvi_opened, 1u);
    auto calls = rootpd_pcie_calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].dev, "mhi");
    EXPECT_EQ(calls[0].method, 0u) << "the open first";
    EXPECT_EQ(mhi_register(0x2001, nullptr), 1) << "a missing callback pair";
    rootpd_mhi_flush();
}

TEST(MhiClientSetup, APayloadIsReleasedOnlyThroughAnOpenDriver)
{
    reset_chip(3);
    mhi_kvi_opened = 0;
    EXPECT_EQ(mhi_kvi_close(3), 1);
    EXPECT_TRUE(rootpd_pcie_calls().empty()) << "no call before the open";
    mhi_kvi_open();
    rootpd_pcie_reset();
    EXPECT_EQ(mhi_kvi_close(3), 0);
    rootpd_mhi_set_result(259, 6);
    EXPECT_EQ(mhi_payload_deinit(4), 6);
    const auto calls = rootpd_pcie_calls();
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < calls.size(); i++) {
        EXPECT_EQ(calls[i].dev, "mhi");
        EXPECT_EQ(calls[i].method, 259u);
        EXPECT_EQ(calls[i].args, std::vector<uint32_t>{3u + static_cast<uint32_t>(i)});
    }
}

/* Each second name reaches what its first name does: the window word, the
 * client registration, the enumeration. */
TEST_F(MhiClient, TheSecondNamesReachTheSameObjects)
{
    pcie_win_base = 0x18000000u;
    EXPECT_EQ(pcie_axi_base, 0x18000000u);
    map_windows(0);
    EXPECT_EQ(pcie_win_base, 0x20000000u);
    ASSERT_EQ(mhi_client_register(0x110C, &info), 0);
    EXPECT_EQ(mhi_kvi_cb_table.client[0].in_use, 1u);
    rootpd_pcie_host_set_enum_status(7);
    EXPECT_EQ(pcie_host_kvi_invoke(3), 7);
    rootpd_pcie_host_set_enum_status(0);
    EXPECT_EQ(pcie_host_enumerate(3), 0);
    EXPECT_EQ(mhi_calls(256), 1u);
}

/* The root domain's queries: what each sends, and what a refusal, a null
 * out or an answer gives back. */
TEST_F(MhiClient, PcieHostQueriesSendTheirArgumentsAndPassTheAnswerOn)
{
    rootpd_pcie_host_set_query(261, 0, 5);
    rootpd_pcie_host_set_query(260, 9, 1);
    uint8_t b = 0;
    EXPECT_EQ(pcie_host_kvi_query_261(1, &b), 0);
    EXPECT_EQ(b, 5u);
    b = 0;
    EXPECT_EQ(pcie_host_kvi_query_260(5, &b), 9) << "the driver's refusal";
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(pcie_host_kvi_query_261(1, nullptr), 1);
    EXPECT_EQ(pcie_host_kvi_query_260(1, nullptr), 1);
    EXPECT_EQ(pcie_host_bdf_ver_get(nullptr), 1);
    EXPECT_EQ(pcie_host_bdf_ver_set(0x1234), 0);
    EXPECT_EQ(rootpd_pcie_host_bdf_ver(), 0x1234u);
    uint32_t v = 0;
    EXPECT_EQ(pcie_host_bdf_ver_get(&v), 0);
    EXPECT_EQ(v, 0x1234u);
    std::vector<std::pair<uint32_t, uint32_t>> sent; /* method, first argument */
    for (const auto &c : rootpd_pcie_calls())
        if (c.dev == "pcie_host" && c.method != 0)
            sent.push_back({c.method, c.args.empty() ? 0u : c.args[0]});
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{261, 1}, {260, 5}, {264, 0x1234}, {263, 0}};
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(sent[i].first, want[i].first) << i;
        if (want[i].first != 263)
            EXPECT_EQ(sent[i].second, want[i].second) << i;
    }
}

TEST(MhiClientDeath, IndexesAndVectorsBeyondTheTablesStopTheDomain)
{
    struct tramp_case {
        void (*tramp)(uint32_t);
        uint32_t index;
        const char *text;
    };
    const tramp_case cases[] = {
        {mhi_kvi_client_register_cb, 15, "mhi_kvi_client_register_cb: Invalid index %d"},
        {mhi_kvi_client_dev_cb, 15, "mhi_kvi_client_dev_cb: Invalid index %d"},
        {mhi_kvi_client_close_cb, 0xFFFFFFFFu, "mhi_kvi_client_close_cb: Invalid index %d"},
        {mhi_kvi_client_msi_cb, 32, "mhi_kvi_client_msi_cb: Invalid index %d"},
    };
    for (const tramp_case &c : cases) {
        SCOPED_TRACE(c.text);
        auto s = fatal_child([&] { c.tramp(c.index); });
        EXPECT_EQ(s.msg, c.text);
        EXPECT_EQ(s.param1, c.index);
    }

    auto s = fatal_child([] {
        reset_chip();
        mhi_kvi_open();
        for (uint32_t v = 0; v < MHI_MSI_SLOTS; v++)
            mhi_int_register(0, 600 + v, msi_handler, nullptr, 0);
        mhi_int_register(0, 999, msi_handler, nullptr, 0);
    });
    EXPECT_EQ(s.msg, "mhi_int_register: Invalid vector number %d");
    EXPECT_EQ(s.param1, 999u);

    s = fatal_child([] {
        reset_chip();
        mhi_kvi_open();
        rootpd_mhi_set_result(359, 4);
        mhi_int_register(0, 640, msi_handler, nullptr, 0);
    });
    EXPECT_EQ(s.msg, "mhi_int_register: Interrupt registration failed for %d");
    EXPECT_EQ(s.param1, 640u);

    s = fatal_child([] {
        reset_chip();
        mhi_kvi_open();
        mhi_int_unregister(0, 640);
    });
    EXPECT_EQ(s.msg, "mhi_int_unregister: Invalid vector number %d");
}

}  // namespace
