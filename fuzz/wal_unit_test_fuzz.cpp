// libFuzzer target of the WAL's unit-test commands: module 0x22 of the
// host's unit-test command (0x1F003), built as the host builds it and run
// through the image's WMI parser and the unit-test dispatcher into
// wal_unit_test, on an attached WAL soc with one access-point vdev (id 0).
// Byte 0 is the vdev id (0-7, only 0 exists), byte 1 a claimed argument
// count (255: the count of the words sent), the rest the argument words.
// Each input starts from the knobs, address slots, monitor slots and
// beacon engine at their start values; the pool table keeps what earlier
// inputs gave it (once per entry, so bounded).  The rig runs no TQM
// threads, so it keeps no TQM context and commands 9 and 10 send nothing.  A crash wait the command
// accepts (at most a second) is cut to a few milliseconds, so that inputs
// stay fast; longer ones reach the refusal as sent.  Every input lies in a
// heap block of exactly its length, so a read past it is a finding; so is
// any assertion or stop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wal_soc_fuzz_rig.h"
#include "host/wmi_host_unit_test.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/wmi_cmd_parse.h"
#include "wal/wal_unit_test.h"
#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"
#include "wlan/offload/wlan_unit_test.h"

namespace {

fuzz_rig::wal_soc_rig g_rig;
constexpr uint32_t kParseThread = 1;

void setup()
{
    if (!g_rig.setup())
        abort();
    wlan_unit_test_wmi_register();
    /* The WMI parser runs on "WLAN RT0", as in the image. */
    cmnos_thread_register_current(kParseThread, "WLAN RT0");
}

/* Command 47's wait, cut when the command would take it. */
constexpr uint32_t kCrashCmd = 47, kCrashWaitMax = 1000, kCrashWaitKept = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 2)
        return 0;
    wal_unit_test_reset();
    memset(wal_ut_addr_table_get(), 0, sizeof(wal_ut_addr_slot) * WAL_UT_ADDR_SLOTS);
    whal_beacon_reset();
    const uint32_t vdev = data[0] & 7u;
    const size_t words = (size - 2) / 4;
    uint32_t *args = static_cast<uint32_t *>(malloc(words != 0 ? words * 4 : 1));
    memcpy(args, data + 2, words * 4);
    if (words == 3 && args[0] == kCrashCmd && args[2] <= kCrashWaitMax)
        args[2] %= kCrashWaitKept;
    std::vector<uint8_t> msg =
        host::wmi_unit_test_tlvs(vdev, WAL_UNIT_TEST_MODULE, std::vector<uint32_t>(args, args + words));
    /* num_args is the fixed part's last word (after the TLV header, vdev
     * id and module id). */
    if (data[1] != 255 && msg.size() >= 16) {
        const uint32_t claimed = data[1];
        memcpy(msg.data() + 12, &claimed, 4);
    }
    (void)test_support::wmi_parse_and_run(host::WMI_HOST_CMD_UNIT_TEST, msg, wlan_unit_test_gen_cmd);
    free(args);
    return 0;
}
