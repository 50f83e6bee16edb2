// The attached radio's bring-up in init group 0: the driver calls and the
// PCIe-window accesses in their order with this build's values (golden),
// and its variants: domain 2 does nothing, a window at the top of the space
// walks no page, a refused or negative "pcie_host" answer only skips the
// boot marker, and a failed enumeration, a refused transfer or an image
// that does not fit its heap stop the image, after the stop's wait, with
// what went wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/ext_chip_rig.h"

namespace ext_bringup_test {

using ext_rig::win_access;

struct Bringup : ext_rig::fixture {};

/* The driver calls but the opens (a driver stays open once opened), each
 * as "dev method first-argument". */
std::vector<std::string> calls()
{
    std::vector<std::string> out;
    for (const rootpd_pcie_call &c : rootpd_pcie_calls()) {
        if (c.method == 0)
            continue;
        char b[64];
        snprintf(b, sizeof b, "%s %u 0x%x", c.dev.c_str(), c.method, c.args.empty() ? 0u : c.args[0]);
        out.push_back(b);
    }
    return out;
}

bool marker_written() { return hw_ext::window_peek(EXT_PCIE_BOOT_MARKER) == EXT_BOOT_MARKER_VALUE; }

bool transferred() { return hw_ext::image_recorded(nullptr, nullptr); }

TEST_F(Bringup, GoldenTraceOfDriverCallsAndWindowAccesses)
{
    ASSERT_EQ(mhi_bringup_and_image_transfer(), 0);
    const std::vector<std::string> want_calls = {
        "mhi 259 0x4",        /* the domain's earlier payload */
        "pcie_host 256 0x4",  /* enumeration */
        "mhi 256 0x4000110c", /* client 0x110C of domain 4 */
        "mhi 257 0x" +
            [] { /* the device, from the callback thread */
                 char b[16];
                 snprintf(b, sizeof b, "%x", (uint32_t)(uintptr_t)plat_bringup_client.dev_id);
                 return std::string(b);
            }(),
        "mhi 361 0x0", /* MSI configuration of handle 0 */
        "mhi 358 0x0", /* resources */
        "pcie_host 261 0x4",
        "pcie_host 260 0x1",
        "mhi 357 0x0", /* the transfer */
    };
    EXPECT_EQ(calls(), want_calls);
    const std::vector<win_access> want_window = {
        {EXT_PCIE_MSI_WORD, ROOTPD_MHI_MSI_WORD, true},
        {EXT_PCIE_RES_DONE, EXT_PCIE_RES_DONE_VALUE, true},
        {EXT_PCIE_BOOT_MARKER, 0, true},
        {EXT_PCIE_BOOT_MARKER, EXT_BOOT_MARKER_VALUE, true},
    };
    EXPECT_EQ(ext_rig::window_log(), want_window);
    // The word at offset 8 of the space is read through the reported
    // mapping, between the MSI word and the resources' acknowledgement.
    const std::vector<hw_ext::access> log = hw_ext::log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1].addr, ext_rig::k_v + 8);
    EXPECT_FALSE(log[1].write);
    // The page walk: every 4 KB page of the 64 MB window.
    uint32_t last = 0;
    EXPECT_EQ(kora_sim::mem_page_maps(&last), EXT_PCIE_WIN_SIZE / 4096);
    EXPECT_EQ(last, ext_rig::k_slot_b.pcie_window + EXT_PCIE_WIN_SIZE - 4096);
    // The carried image went over whole.
    uint32_t bytes = 0, hash = 0;
    ASSERT_TRUE(hw_ext::image_recorded(&bytes, &hash));
    EXPECT_EQ(bytes, static_cast<uint32_t>(ext_chip_image_end - ext_chip_image_start));
    uint32_t fnv = 2166136261u;
    for (const uint8_t *p = ext_chip_image_start; p < ext_chip_image_end; p++)
        fnv = (fnv ^ *p) * 16777619u;
    EXPECT_EQ(hash, fnv);
    EXPECT_EQ(hw_ext::violations(), 0u);
}

TEST(BringupVariants, WhatEachVariantLeavesBehind)
{
    static const fw_image_slot k_pd2 = {2, 1, 1, 0, 0x18000000u, 98};
    static const fw_image_slot k_top = {4, 1, 1, 2, 0xFC000000u, 98};
    struct row {
        const char *name;
        const fw_image_slot *slot;
        int q261, q260;
        uint8_t byte260;
        bool any_call;
        uint32_t want_pages;
        bool marker, transfer;
    };
    const row rows[] = {
        {"domain 2", &k_pd2, 0, 0, 1, false, 0, false, false},
        {"window at 0xFC000000", &k_top, 0, 0, 1, true, 0, true, true},
        {"query 261 fails", &ext_rig::k_slot_b, 7, 0, 1, true, EXT_PCIE_WIN_SIZE / 4096, false, true},
        {"query 260 fails", &ext_rig::k_slot_b, 0, 7, 1, true, EXT_PCIE_WIN_SIZE / 4096, false, true},
        {"query 260 gives 2", &ext_rig::k_slot_b, 0, 0, 2, true, EXT_PCIE_WIN_SIZE / 4096, false, true},
        {"query 260 gives 0", &ext_rig::k_slot_b, 0, 0, 0, true, EXT_PCIE_WIN_SIZE / 4096, false, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ext_rig::install(*r.slot);
        rootpd_pcie_host_set_query(261, r.q261, 1);
        rootpd_pcie_host_set_query(260, r.q260, r.byte260);
        EXPECT_EQ(mhi_bringup_and_image_transfer(), 0);
        EXPECT_EQ(!rootpd_pcie_calls().empty(), r.any_call);
        if (!r.any_call)
            EXPECT_TRUE(hw_ext::log().empty());
        EXPECT_EQ(kora_sim::mem_page_maps(), r.want_pages);
        EXPECT_EQ(marker_written(), r.marker);
        EXPECT_EQ(transferred(), r.transfer);
        if (r.transfer && !r.marker)
            EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_BOOT_MARKER), 0u);
        ext_rig::uninstall();
    }
}

TEST(BringupStops, EachStopCarriesWhatWentWrong)
{
    struct row {
        const char *name;
        void (*arrange)();
        const char *msg;
        uint32_t p1, p2;
    };
    const row rows[] = {
        {"enumeration status 5", [] { rootpd_pcie_host_set_enum_status(5); }, "PCIE enumerate failure", 4, 5},
        {"refused transfer", [] { rootpd_mhi_set_result(357, 9); }, "mhi_transfer_image failed", 9, 0},
        {"image larger than its heap",
         [] { ext_chip_image_end = ext_chip_image_start + EXT_PD_HEAP_BYTES + 4; },
         "does not fit",
         0,
         0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto t0 = std::chrono::steady_clock::now();
        const heap_test::fatal_stop s = ext_rig::fatal_child([&] {
            ext_rig::install();
            r.arrange();
            (void)mhi_bringup_and_image_transfer();
        });
        /* Every stop waits its 2 s before the error-fatal path. */
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_NE(s.msg.find(r.msg), std::string::npos) << s.msg;
        if (r.p1 != 0)
            EXPECT_EQ(s.param1, r.p1);
        if (r.p2 != 0)
            EXPECT_EQ(s.param2, r.p2);
    }
}

}  // namespace ext_bringup_test
