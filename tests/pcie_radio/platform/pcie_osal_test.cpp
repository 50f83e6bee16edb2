// The PCIe windows onto the radio chip and the OSAL under the MHI client:
// the windows map at their fixed addresses and serve the chip's registers
// through hwio, every refused mapping stops the domain with its own text,
// and the OSAL's memory, cache, time and timer operations keep their
// contracts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "hw/hwio.h"
#include "tests/support/pcie_chip.h"

using pcie_test::fatal_child;
using pcie_test::fixture;
using pcie_test::map_windows;
using pcie_test::reset_chip;

namespace {

struct PcieWindows : fixture {};

TEST_F(PcieWindows, RootPort1MapsBothRegionsAndHwioLandsOnTheChipOffsets)
{
    map_windows(1);
    auto maps = kora_sim::fixed_mappings();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].name, "PCIE_1_AXI_BASE_0");
    EXPECT_EQ(maps[0].va, 0x18000000u);
    EXPECT_EQ(maps[0].bytes, 0x03B21000u);
    EXPECT_EQ(maps[0].attr, 3u);
    EXPECT_EQ(maps[0].perm, 0x14u);
    EXPECT_EQ(maps[0].offset, 0u);
    EXPECT_EQ(maps[1].name, "PCIE_1_AXI_BASE_2");
    EXPECT_EQ(maps[1].va, 0x1BB40000u);
    EXPECT_EQ(maps[1].bytes, 0x004C0000u);
    EXPECT_EQ(pcie_axi_base, 0x18000000u);

    // The root domain was asked for this domain's port: (pid, output byte).
    auto calls = rootpd_pcie_calls();
    bool asked = false;
    for (const auto &c : calls)
        if (c.dev == "pcie_host" && c.method == 259) {
            ASSERT_EQ(c.args.size(), 2u);
            EXPECT_EQ(c.args[0], 3u);
            asked = true;
        }
    EXPECT_TRUE(asked);

    hwio_write(0x18000820, 0xA5A50001u);
    EXPECT_EQ(hw_chip::reg_read(0x820), 0xA5A50001u);
    hwio_write(0x1BB40000, 0x12345678u);
    EXPECT_EQ(hw_chip::reg_read(0x03B40000), 0x12345678u);
    hw_chip::reg_write(0x03FFFFFC, 0xCAFEF00Du);
    EXPECT_EQ(hwio_read(0x1BB40000 + 0x4BFFFC), 0xCAFEF00Du);
    // A masked write keeps the other bits, as one bus cycle.
    hwio_write_masked(0x18000820, 0x0000FF00u, 0x00003300u);
    EXPECT_EQ(hw_chip::reg_read(0x820), 0xA5A53301u);
}

TEST_F(PcieWindows, ConcurrentMaskedWritesOfOneRegisterLoseNothing)
{
    map_windows(2);
    ASSERT_EQ(pcie_axi_base, 0x10000000u);
    hw_chip::reg_write(0x100, 0);
    std::vector<std::thread> t;
    for (uint32_t bit = 0; bit < 8; bit++)
        t.emplace_back([bit] {
            for (int i = 0; i < 2000; i++) {
                hwio_write_masked(0x10000100, 1u << bit, 1u << bit);
                hwio_write_masked(0x10000100, 1u << bit, 0);
            }
            hwio_write_masked(0x10000100, 1u << bit, 1u << bit);
        });
    for (auto &th : t)
        th.join();
    EXPECT_EQ(hw_chip::reg_read(0x100), 0xFFu);
}

TEST_F(PcieWindows, ProtectionDomain2AttachesAndMapsNothing)
{
    reset_chip(2);
    map_windows(1);
    EXPECT_EQ(pcie_axi_base, 0u);
    EXPECT_TRUE(rootpd_pcie_calls().empty());
    EXPECT_TRUE(kora_sim::fixed_mappings().empty());
    EXPECT_EQ(pcie_osal_ctx.timetick, nullptr);
    EXPECT_EQ(pcie_osal_ctx.initialised, 0u);
}

TEST_F(PcieWindows, WlanSramMapsAtItsPhysicalAddressAndTheChipReadsWhatTheImageWrote)
{
    uint32_t va = 0x4E400000u;
    ASSERT_EQ(kora_mem_region_map_fixed("WLAN_SRAM", va, 0x20000, 3, 0x14, va - 0x4BE00000u), va);
    volatile uint32_t *p = reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(va));
    p[1] = 0x600DF00Du;
    const uint8_t *dma = hw_chip::sram(0x4E400004u, 4);
    ASSERT_NE(dma, nullptr);
    uint32_t got;
    memcpy(&got, dma, 4);
    EXPECT_EQ(got, 0x600DF00Du);
    // A taken address, or a range past the region, is refused.
    EXPECT_EQ(kora_mem_region_map_fixed("WLAN_SRAM", va, 0x1000, 3, 0x14, 0), 0xFFFFFFFFu);
    EXPECT_EQ(kora_mem_region_map_fixed("WLAN_SRAM", 0x4F000000u, 0x2000, 3, 0x14, 0x041FF000u), 0xFFFFFFFFu);
    EXPECT_EQ(kora_mem_region_map_fixed("NO_SUCH_REGION", 0x4F000000u, 0x1000, 3, 0x14, 0), 0xFFFFFFFFu);
}

struct map_case {
    uint8_t index;
    const char *name;  // the region answered with another address
    bool region2;
    const char *text;
};

TEST(PcieWindowsDeath, AMappingAnsweredElsewhereOrAnUnknownPortStopsTheDomain)
{
    const map_case cases[] = {
        {0, "PCIE_0_AXI_BASE_0", false, "pcie axi region 0 map failed"},
        {1, "PCIE_1_AXI_BASE_0", false, "pcie axi region 0  map failed"},
        {2, "PCIE_2_AXI_BASE_0", false, "pcie axi region 0 map failed"},
        {1, "PCIE_1_AXI_BASE_2", true, "pcie axi region 2 map failed"},
    };
    for (const map_case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = fatal_child([&] {
            reset_chip();
            kora_sim::fixed_map_answer_next(c.name, 0x30000000u);
            map_windows(c.index);
        });
        EXPECT_EQ(s.msg, c.text);
        EXPECT_EQ(s.file, "pcie_osal");
        EXPECT_EQ(s.param1, 0x30000000u) << "the call's result";
        EXPECT_EQ(s.param2, 3u) << "the domain's id";
    }
    auto s = fatal_child([] {
        reset_chip();
        map_windows(3);
    });
    EXPECT_EQ(s.msg, "No map for pcie axi region ");
    EXPECT_EQ(s.param1, 3u);
    EXPECT_EQ(s.param2, 3u) << "the index";
}

/* ---- OSAL ------------------------------------------------------------------ */

TEST(PcieOsal, MemcpyWordsCopiesWholeWordsAndExactlyTheTailBytes)
{
    for (uint32_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 13u}) {
        SCOPED_TRACE(n);
        uint8_t src[16], dst[20];
        for (int i = 0; i < 16; i++)
            src[i] = static_cast<uint8_t>(0x10 + i);
        memset(dst, 0xEE, sizeof dst);
        alignas(4) uint8_t a_src[16], a_dst[20];
        memcpy(a_src, src, 16);
        memcpy(a_dst, dst, 20);
        pcie_osal_memcpy_words(a_dst, a_src, n);
        for (uint32_t i = 0; i < 20; i++)
            EXPECT_EQ(a_dst[i], i < n ? a_src[i] : 0xEE) << "byte " << i;
    }
}

TEST(PcieOsal, AlignedBlocksCarryTheirPadAndRefuseAlignmentsTheByteCannotHold)
{
    for (uint32_t align : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u}) {
        SCOPED_TRACE(align);
        uint8_t *p = static_cast<uint8_t *>(pcie_osal_malloc_aligned(40, align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        uint8_t pad = p[-1];
        EXPECT_GE(pad, 1u);
        EXPECT_LE(pad, align);
        for (uint32_t i = 1; i <= pad; i++)
            EXPECT_EQ(p[-static_cast<int>(i)], pad);
        memset(p, 0x5A, 40);
        pcie_osal_free_aligned(p);
    }
    for (uint32_t align : {0u, 3u, 12u, 256u, 512u, 0x80000000u})
        EXPECT_EQ(pcie_osal_malloc_aligned(40, align), nullptr) << align;
    EXPECT_EQ(pcie_osal_malloc_aligned(0xFFFFFFF0u, 64), nullptr);
    pcie_osal_free_aligned(nullptr);
}

TEST(PcieOsal, AtomicWordsAndBitmap)
{
    volatile uint32_t w = 5, map[2] = {0, 0};
    EXPECT_EQ(pcie_osal_atomic_inc(&w), 6u);
    EXPECT_EQ(pcie_osal_atomic_dec(&w), 5u);
    EXPECT_EQ(pcie_osal_atomic_exchange(&w, 9), 5u);
    EXPECT_EQ(pcie_osal_atomic_read(&w), 9u);
    pcie_osal_atomic_set_bit(map, 33);
    pcie_osal_atomic_set_bit(map, 1);
    pcie_osal_atomic_clear_bit(map, 1);
    EXPECT_EQ(map[0], 0u);
    EXPECT_EQ(map[1], 2u);
}

TEST(PcieOsal, APeriodicTimerReloadsAndAStoppedOneIsSilent)
{
    timer_client_user_init();
    static std::atomic<int> fired;
    fired = 0;
    pcie_osal_timer t;
    pcie_osal_timer_init(&t);
    pcie_osal_timer_start(
        &t, [](void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(1); }, &fired, 5, 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fired < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(fired.load(), 3) << "a periodic timer fires again and again";
    pcie_osal_timer_stop(&t);
    int seen = fired;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fired.load(), seen);

    // A one-shot timer fires once.
    fired = 0;
    pcie_osal_timer_start(
        &t, [](void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(1); }, &fired, 5, 0);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fired < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(fired.load(), 1);
}

TEST(PcieOsal, EventWaitReturnsOnASignalFromAnotherThread)
{
    static pcie_osal_event ev;
    pcie_osal_event_init(&ev);
    std::thread t([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pcie_osal_event_signal(&ev);
    });
    pcie_osal_event_wait(&ev);
    t.join();
    pcie_osal_event_deinit(&ev);
    EXPECT_EQ(ev.handle, nullptr);
}

TEST(PcieOsalDeath, RequestsNoCallerMayMakeStopTheDomain)
{
    auto s = fatal_child([] { pcie_osal_cache_ctrl(3, 0x1000, 32); });
    EXPECT_EQ(s.msg, "PCIe OSAL: pcie_osal_cache_ctrl - invalid cache op");
    EXPECT_EQ(s.param1, 3u);

    s = fatal_child([] {
        uint8_t *p = static_cast<uint8_t *>(pcie_osal_malloc_aligned(16, 16));
        p[-1] ^= 0x40;
        pcie_osal_free_aligned(p);
    });
    EXPECT_EQ(s.msg, "PCIe OSAL: pcie_osal_free_aligned - pad corrupted");

    s = fatal_child([] {
        uint8_t *p = static_cast<uint8_t *>(pcie_osal_malloc_aligned(16, 64));
        uint8_t pad = p[-1];
        if (pad > 1)
            p[-static_cast<int>(pad)] ^= 1;  // the first pad byte, the last one read
        else
            p[-1] = 0;
        pcie_osal_free_aligned(p);
    });
    EXPECT_EQ(s.msg, "PCIe OSAL: pcie_osal_free_aligned - pad corrupted");

    s = fatal_child([] {
        uint64_t out;
        pcie_osal_timetick_diff(0, 19200, 3, &out);
    });
    EXPECT_EQ(s.msg, "PCIe OSAL: unsupported unit");
    EXPECT_EQ(s.param1, 3u);
}

TEST_F(PcieWindows, TimetickDifferencesConvertThroughTheSystemTimer)
{
    map_windows(0);
    uint64_t us = 0, ms = 0, sec = 0;
    pcie_osal_timetick_diff(1000, 1000 + 19200000ull * 2, PCIE_OSAL_UNIT_USEC, &us);
    pcie_osal_timetick_diff(1000, 1000 + 19200000ull * 2, PCIE_OSAL_UNIT_MSEC, &ms);
    pcie_osal_timetick_diff(1000, 1000 + 19200000ull * 2, PCIE_OSAL_UNIT_SEC, &sec);
    EXPECT_EQ(us, 2000000u);
    EXPECT_EQ(ms, 2000u);
    EXPECT_EQ(sec, 2u);
}

}  // namespace
