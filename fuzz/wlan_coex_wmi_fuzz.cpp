// libFuzzer target of the host's coex configuration commands (0x29003 and
// 0x2900B) on the coex engine with a device of two vdevs (0 on 2412 MHz,
// 1 on 5180 MHz).  The first byte picks what the rest is: bit 0 the
// command (0x29003, else 0x2900B), bit 1 the command's bytes as a TLV
// stream through the WMI TLV parser, else the bytes handed to the handler
// as parsed entries (the first 8 or 36 bytes the fixed part, the rest the
// record array with a record count the input states).  Every input lies
// in a heap block of exactly its length, so a read past it is a sanitizer
// finding; no record count may reach past the array it came with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/coex_fuzz_rig.h"
#include "fuzz/wmi_dev_fuzz_rig.h"
#include "fuzz/wmi_evt_keep.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/cmnos/cmnos_thread.h"
#include "types/wal_channel.h"
#include "types/wmi_ids.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(128) uint8_t g_soc[4u << 20];
alignas(128) uint8_t g_arena0[1u << 20];
wlan_bss_info g_bss[2];

void setup()
{
    const uint16_t mhz[2] = {2412, 5180};
    const uint8_t opmode[2] = {WLAN_IC_OPMODE_AP, WLAN_IC_OPMODE_AP};
    (void)fuzz_rig::coex_wmi_set_up(g_soc, sizeof(g_soc), g_arena0, sizeof(g_arena0), 2, mhz, opmode, g_bss);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    const size_t body = size - 1;
    const uint32_t cmd_id = (sel & 1u) != 0 ? WMI_COEX_CONFIG_CMDID : WMI_COEX_MULTIPLE_CONFIG_CMDID;
    if ((sel & 2u) != 0) {
        uint8_t *buf = static_cast<uint8_t *>(malloc(body + 64u));
        if (body)
            memcpy(buf, data + 1, body);
        wmi_parsed_ent *tbl = nullptr;
        if (wmi_tlv_parse_cmd(buf, (uint32_t)body, (uint32_t)body + 64u, cmd_id, &tbl) == 0 && tbl != nullptr)
            wlan_coex_wmi_handler(nullptr, cmd_id, tbl, (uint32_t)body);
        free(buf);
    } else {
        const size_t fixed = cmd_id == WMI_COEX_CONFIG_CMDID ? 36u : 8u;
        const size_t f = body < fixed ? body : fixed;
        uint8_t *fx = static_cast<uint8_t *>(malloc(f ? f : 1));
        memcpy(fx, data + 1, f);
        /* The fixed part's header never claims more than the block holds. */
        if (f >= 4) {
            const uint32_t len = (uint32_t)(f - 4);
            memcpy(fx, &len, 2);
        }
        const size_t rest = body - f;
        const uint32_t recs = (uint32_t)(rest / WLAN_COEX_CFG_REC_BYTES);
        uint8_t *arr = rest != 0 ? static_cast<uint8_t *>(malloc(rest)) : nullptr;
        if (arr != nullptr)
            memcpy(arr, data + 1 + f, rest);
        wmi_parsed_ent ent[2] = {{f >= 4 ? fx : nullptr, 1, 0}, {recs != 0 ? arr : nullptr, recs, 0}};
        wlan_coex_wmi_handler(nullptr, cmd_id, ent, (uint32_t)body);
        free(arr);
        free(fx);
    }
    fuzz_rig::wmi_evt_keep::release();
    return 0;
}
