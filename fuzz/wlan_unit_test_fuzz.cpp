// libFuzzer target of the host's unit-test command (0x1F003) for the coex,
// TWT, power-save, empty, vdev-manager and CFR modules, on the coex engine with a device of
// two vdevs (0 an access point on 5180 MHz, 1 a station on 2437 MHz).
// Byte 0 picks the module (2, 8, 10, 18, 22, 4 or 9), byte 1 the vdev (0-3,
// two of them free), byte 2 a claimed argument count (255: the count of
// the words sent), the rest are the argument words.  The command is built
// as the host builds it and runs through the image's WMI parser; the coex
// sub-commands, which the image runs on the MAC's scheduler thread, also
// run here in place.  Every input lies in a heap block of exactly its
// length, so a read past it is a sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/coex_fuzz_rig.h"
#include "fuzz/wmi_dev_fuzz_rig.h"
#include "host/wmi_host_unit_test.h"
#include "tests/support/wmi_cmd_parse.h"
#include "types/wal_channel.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_unit_test.h"
#include "wlan/offload/wlan_unit_test.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(128) uint8_t g_soc[4u << 20];
alignas(128) uint8_t g_arena0[1u << 20];
wlan_bss_info g_bss[2];

void setup()
{
    const uint16_t mhz[2] = {5180, 2437};
    const uint8_t opmode[2] = {WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_STA};
    (void)fuzz_rig::coex_wmi_set_up(g_soc, sizeof(g_soc), g_arena0, sizeof(g_arena0), 4, mhz, opmode, g_bss);
    wlan_unit_test_wmi_register();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 3)
        return 0;
    static const uint32_t modules[7] = {0x2, 0x8, 0xA, WLAN_COEX_UT_MODULE, 0x16, WLAN_UNIT_TEST_MODULE_VDEV, 0x9};
    const uint32_t module = modules[data[0] % 7u], vdev = data[1] & 3u;
    const size_t words = (size - 3) / 4;
    uint32_t *args = static_cast<uint32_t *>(malloc(words != 0 ? words * 4 : 1));
    memcpy(args, data + 3, words * 4);
    std::vector<uint8_t> msg = host::wmi_unit_test_tlvs(vdev, module, std::vector<uint32_t>(args, args + words));
    /* num_args is the fixed part's last word (after the TLV header,
     * vdev id and module id). */
    if (data[2] != 255 && msg.size() >= 16) {
        const uint32_t claimed = data[2];
        memcpy(msg.data() + 12, &claimed, 4);
    }
    (void)test_support::wmi_parse_and_run(host::WMI_HOST_CMD_UNIT_TEST, msg, wlan_unit_test_gen_cmd);
    if (module == WLAN_COEX_UT_MODULE)
        wlan_coex_test_dispatch((uint32_t)words, args);
    free(args);
    return 0;
}
