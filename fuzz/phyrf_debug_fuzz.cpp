// libFuzzer target: the host's PHY debug command words as unit-test module
// 67 hands them to the dispatcher, with any count up to the unit-test
// table's maximum and any words, several commands per input on the PHY
// layer as its start-up leaves it, PHY 0 up or down.
//
// Input: byte 0 bit 0 PHY 0 up, bits 1-3 the number of commands; each
// command a count byte (taken modulo the maximum + 1), a sub-command byte
// (0-255) and count - 1 32-bit little-endian words.  The words are held in
// an array of exactly count words: a handler that reads or writes past
// them, or past a table, is an ASan finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/timer/timer_client.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "tests/support/hca_rig.h"
#include "wlan/offload/wlan_unit_test.h"

namespace {

struct reader {
    const uint8_t *d;
    size_t n, at = 0;
    uint32_t u8() { return at < n ? d[at++] : 0u; }
    uint32_t u32() { return u8() | (u8() << 8) | (u8() << 16) | (u8() << 24); }
};

}  // namespace

/* The image starts its timer client in the first init group, long before
 * a host command arrives: so does the target, before the fuzzer's memory
 * grows, so that a handler that waits (the PHY on/off sequence) finds the
 * client's worker thread running. */
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    timer_client_user_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader r{data, size};
    hca_rig::components_lay();
    (void)phyrf_init_Init();
    const uint32_t head = r.u8();
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = head & 1u;
    const uint32_t cmds = (head >> 1) & 7u;
    for (uint32_t c = 0; c < cmds; c++) {
        const uint32_t n = r.u8() % (WLAN_UNIT_TEST_MAX_ARGS + 1);
        std::vector<uint32_t> w(n);
        if (n != 0)
            w[0] = r.u8();
        for (uint32_t i = 1; i < n; i++)
            w[i] = r.u32();
        phyrf_debug_HalphyDebugDispatch(n, n != 0 ? w.data() : nullptr);
    }
    return 0;
}
