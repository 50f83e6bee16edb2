// libFuzzer target of the factory test's unified command (0x1D002): the
// input is a run of commands, each {length (two bytes), that many bytes of
// the command's TLV stream}, every one checked by the WMI parser against
// the image's definition in a heap block of exactly its length and handed
// to utf_wmi_cmd_handler, which joins the segments and runs the complete
// test messages through the TLV2 processor into the command table's
// handlers.  Every response segment the image hands to its send operation
// must be a whole test message the host peer decodes, checksum included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ftm/ftm_testing.h"
#include "ftm/tcmd.h"
#include "ftm/wmi_ftm_attach.h"
#include "host/ftm_host.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
alignas(64) uint8_t g_arena0[1u << 20];

void check_segment(tcmd_ctx *, uint16_t len, const uint8_t *data)
{
    if (len < 28 || len > 28 + 2176)
        abort();
    host::tlv2_rsp_seg s;
    std::string why;
    if (!host::tlv2_rsp_seg_decode(data, len, s, &why))
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        cmnos_allocram_arena_set(0, g_arena0, sizeof g_arena0, 8, 0);
        wmi_tlv_parsed_tbl_setup();
        cmnos_thread_register_current(WLAN_THREAD_ID_RT0, "WLAN RT0");
        return true;
    }();
    (void)once;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    ftm_testing_reset_all();
    tcmdCtx.rx_op = ftm_parse_unifiedcmd;
    tcmdCtx.tx_op = check_segment;
    size_t at = 0;
    while (size - at >= 2) {
        size_t n = (size_t)data[at] | (size_t)data[at + 1] << 8;
        at += 2;
        if (n > size - at)
            n = size - at;
        std::unique_ptr<uint8_t[]> buf(new uint8_t[n ? n : 1]);
        memcpy(buf.get(), data + at, n);
        at += n;
        wmi_parsed_ent *tlvs = nullptr;
        if (wmi_tlv_parse_cmd(buf.get(), (uint32_t)n, (uint32_t)n, WMI_PDEV_UTF_CMDID, &tlvs) != 0 || tlvs == nullptr)
            continue;
        utf_wmi_cmd_handler(nullptr, WMI_PDEV_UTF_CMDID, tlvs, (uint32_t)n);
    }
    return 0;
}
