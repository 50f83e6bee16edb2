// libFuzzer target of the service-class commands: the first byte picks
// configure (0x49001) or disable (0x49002), the rest is the command's TLV
// stream as the host sends it, parsed by the image's WMI parser against
// its definitions and handed to the handler.  Any class id, TID and target
// words; the class table must only be written inside its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/sawf.h"
#include "wlan/sawf_cfg.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[1u << 20];
wmi_parsed_ent g_tbl[WMI_TLV_PARSED_CAPACITY];

void setup()
{
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
    sawf_init();
    wmi_tlv_parsed_tbl_set(g_tbl, WMI_TLV_PARSED_CAPACITY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = (setup(), true);
    (void)once;
    if (size < 1 || size > 4096)
        return 0;
    const bool cfg = (data[0] & 1) == 0;
    const uint32_t id = cfg ? 0x49001u : 0x49002u;
    const uint32_t len = (uint32_t)(size - 1);
    /* The parser pads in place: the stream with room behind it. */
    std::vector<uint8_t> msg(data + 1, data + size);
    msg.resize(msg.size() + 512, 0);
    wmi_parsed_ent *ents = nullptr;
    if (wmi_tlv_parse_cmd(msg.data(), len, (uint32_t)msg.size(), id, &ents) != 0 || ents == nullptr)
        return 0;
    if (cfg)
        sawf_svc_class_cfg_hdlr(nullptr, id, ents, len);
    else
        sawf_svc_class_disable_hdlr(nullptr, id, ents, len);
    return 0;
}
