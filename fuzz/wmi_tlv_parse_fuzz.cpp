// libFuzzer target of the WMI command TLV parser: the first three bytes
// are a 24-bit command id (the low two bits of the first pick one of the
// defined commands half of the time, so the walk gets deep), the fourth
// byte the room the buffer leaves for growth (0-63), the rest the TLV
// stream.  The stream lies in a heap block of exactly its capacity, so any
// write or read past it is a sanitizer finding.  On success every entry's
// value must lie inside the buffer with the full current layout of a fixed
// field, and the elements of a variable one, readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

alignas(64) uint8_t g_arena[16u << 10];

const uint32_t k_cmds[] = {WMI_VDEV_CREATE_CMDID, WMI_VDEV_START_REQUEST_CMDID,
                           WMI_VDEV_SET_WMM_PARAMS_CMDID, WMI_PEER_CREATE_CMDID};

void check_entries(uint32_t cmd, const uint8_t *buf, uint32_t cap, const wmi_parsed_ent *tbl)
{
    wmi_tlv_field_desc d;
    if (wmi_tlv_def_find(WMI_TLV_DEFS_CMDS, cmd, &d) != 0)
        abort();
    for (uint32_t i = 0; i < d.field_count; i++) {
        const wmi_parsed_ent &e = tbl[i];
        if (e.value == nullptr)
            continue;
        wmi_tlv_field_desc f;
        if (wmi_tlv_def_lookup(WMI_TLV_DEFS_CMDS, cmd, (int32_t)i, &f) != 0)
            abort();
        const uint8_t *v = (const uint8_t *)e.value;
        if (v < buf || v > buf + cap)
            abort();
        uint64_t need = f.variable ? (uint64_t)e.count * f.elem_size
                                   : (uint64_t)f.elem_size * (f.count == WMI_TLV_ANY_COUNT ? 1 : f.count);
        if ((uint64_t)(v - buf) + need > cap)
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_thread_register_foreign(1, "WLAN RT0");
        wmi_tlv_parsed_tbl_setup();
        return true;
    }();
    (void)ready;
    if (size < 4)
        return 0;
    uint32_t cmd = data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16;
    if (data[1] & 0x80)
        cmd = k_cmds[data[0] & 3];
    uint32_t room = data[3] & 63;
    uint32_t len = (uint32_t)(size - 4);
    uint32_t cap = len + room;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[cap ? cap : 1]);
    memcpy(buf.get(), data + 4, len);
    wmi_parsed_ent *out = nullptr;
    int rc = wmi_tlv_parse_cmd(buf.get(), len, cap, cmd, &out);
    if (rc == 0) {
        if (out == nullptr)
            abort();
        check_entries(cmd, buf.get(), cap, out);
    }
    std::vector<uint8_t> evt(data + 4, data + size);
    (void)wmi_tlv_check_event(evt.data(), len, cmd);
    return 0;
}
