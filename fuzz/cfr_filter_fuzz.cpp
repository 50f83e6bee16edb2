// libFuzzer target of the host's CFR filter command (0x44001): any bytes
// as the command's TLV stream through the image's WMI parser into the
// filter handler, on an attached WAL soc with its one pdev and one
// access-point vdev.  Byte 0 picks the header: bit 0 keeps the bytes as
// sent, else the first TLV's tag is set to the filter's and its length to
// the rest (bit 1 instead: the length byte 1 claims); the rest is the
// command.  Each input starts with no capture request and no arbiter
// vote; a request left queued after filter type 0, or a read outside the
// TLV, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wal_soc_fuzz_rig.h"
#include "host/wmi_host_cfr.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/wmi_cmd_parse.h"
#include "types/wmi_ids.h"
#include "wlan/rtt/wlan_cfr.h"

namespace {

fuzz_rig::wal_soc_rig g_rig;

void setup()
{
    if (!g_rig.setup())
        abort();
    cmnos_thread_register_current(1, "WLAN RT0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 2)
        return 0;
    wlan_cfr_reset();
    std::vector<uint8_t> msg(data + 2, data + size);
    if ((data[0] & 1u) == 0 && msg.size() >= 4) {
        const uint32_t len = (data[0] & 2u) != 0 ? data[1] : (uint32_t)(msg.size() - 4);
        const uint32_t hdr = (uint32_t)host::WMI_HOST_TAG_CFR_FILTER << 16 | (len & 0xFFFFu);
        memcpy(msg.data(), &hdr, 4);
    }
    const bool ran =
        test_support::wmi_parse_and_run(WMI_PEER_CFR_CAPTURE_FILTER_CMDID, msg, wlan_peer_cfr_capture_cmd_handler);
    if (ran && msg.size() >= 12 && (msg[8] & 0x7Fu) == 0 && wlan_cfr_capture_queued(0))
        abort();
    wlan_cfr_reset();
    return 0;
}
