// libFuzzer target: what reaches the PHY chip layer from outside: the PHY
// debug command record, the set-parameter ids with their value bytes and
// the debug print's control word.
//
// Input: byte 0 the kind (0 debug command, 1 set parameter, 2 print),
// then: for 0, a 32-bit num_args and the argument words (num_args is
// bounded by the words given); for 1, the parameter id byte and its value
// bytes (the record is at least the 8 bytes the widest parameter has); for
// 2, the control word and the text to print.  Nothing may read past the
// record, write past the ring or stop the image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "kora/kora.h"
#include "phy/phydev.h"
#include "phy/phydev_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"

namespace {

alignas(64) uint8_t g_arena[PHY_DBG_PRINT_BYTES + 256];

void lay_print(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G);
    cmnos_allocram_arena_set(0, g_arena, sizeof(g_arena), 8, 0);
    platform_mem_region_row_set(
        MEM_REGION_SLOT8,
        mem_region{.vaddr = (uint32_t)(uintptr_t)g_arena, .paddr = 0x40000000u, .size = sizeof(g_arena)});
    const uint32_t args[1] = {0};
    phyDbgCmdInput c{1, args};
    phyDevApiCall(nullptr, &c, nullptr, 83);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    lay_print();
    const uint8_t kind = data[0] % 3;
    data++;
    size--;
    if (kind == 0) {
        if (size < 4)
            return 0;
        uint32_t n;
        memcpy(&n, data, 4);
        std::vector<uint32_t> args((size - 4) / 4);
        if (!args.empty())
            memcpy(args.data(), data + 4, args.size() * 4);
        phyDbgCmdInput c{n < args.size() ? n : (uint32_t)args.size(), args.empty() ? nullptr : args.data()};
        phyDevApiCall(nullptr, &c, nullptr, 83);
    } else if (kind == 1) {
        if (size < 1)
            return 0;
        const uint32_t id = data[0];
        std::vector<uint8_t> value(size - 1 < 8 ? 8 : size - 1);
        memcpy(value.data(), data + 1, size - 1);
        /* The control word comes through kind 2.  Any bus address, 0
         * included, leaves the print on its one ring. */
        if (id == 7)
            return 0;
        phyDevApiCall(nullptr, (void *)(uintptr_t)id, value.data(), 365);
        uint8_t out[8] = {};
        phyDevApiCall(nullptr, (void *)(uintptr_t)id, out, 364);
        if (id == 8)
            phyDbgPrint("%s", "bus");
    } else {
        if (size < 4)
            return 0;
        uint8_t ctrl[8] = {};
        memcpy(ctrl, data, 4);
        phyDevApiCall(nullptr, (void *)7, ctrl, 365);
        const std::string text((const char *)data + 4, size - 4);
        phyDbgPrint("%s", text.c_str());
    }
    return 0;
}
