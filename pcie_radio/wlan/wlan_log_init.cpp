/*
 * The binary log's start in the PCIe-radio image (see wlan_log_init.h).
 */
#include "pcie_radio/wlan/wlan_log_init.h"

#include <cstring>

#include "core/diag/diag_msg.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "types/le_bytes.h"
#include "types/wmi_ids.h"

wlan_log_state wlan_log_st;

using le::rd32;
using le::wr32;

namespace {

void note(const char *text)
{
    static msg_const desc;
    desc = {__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, text};
    diag_msg_send0(&desc);
    wlan_log_st.notes[wlan_log_st.note_count % WLAN_LOG_NOTES] = text;
    wlan_log_st.note_count++;
}

/* The bitmap comes as an array of words: the host's word-array tag, or
 * the array tag this image's other commands carry. */
constexpr uint32_t k_tag_cfg = 0x96, k_tag_words = 0x10, k_tag_array = 0x12;
constexpr uint32_t k_cfg_fixed = 8; /* parameter and value behind the header */

const wmi_pcie_entry k_cfg_entries[] = {{WMI_DBGLOG_CFG_CMDID, wlan_log_cfg_cmd_handler, 4 + k_cfg_fixed}};
wmi_pcie_dispatch_tbl g_cfg_tbl = {nullptr, 0, 1, k_cfg_entries, 0};

void levels_lay(void)
{
    if (wlan_log_st.levels.active != nullptr)
        return;
    const uint32_t bytes = 4 * WLAN_LOG_LEVEL_WORDS;
    uint32_t *active = static_cast<uint32_t *>(cmnos_allocram_soc_arena(bytes));
    uint32_t *saved = static_cast<uint32_t *>(cmnos_allocram_soc_arena(bytes));
    wlan_log_levels_lay(&wlan_log_st.levels, active, saved);
    __atomic_store_n(&cmnos_log_levels, &wlan_log_st.levels, __ATOMIC_RELEASE);
}

}  // namespace

int wlan_log_cfg_cmd_handler(void *, uint32_t, const uint8_t *data, uint32_t len)
{
    if (wlan_log_st.levels.active == nullptr || len < 4)
        return 0;
    const uint32_t h = rd32(data), flen = h & 0xFFFFu;
    if (h >> 16 != k_tag_cfg || flen < k_cfg_fixed || flen > len - 4)
        return 0;
    wlan_log_cfg_cmd cmd = {rd32(data + 4), rd32(data + 8), nullptr, 0};
    const uint32_t at = 4 + flen;
    const uint32_t tag = len - at >= 4 ? rd32(data + at) >> 16 : 0;
    if (tag == k_tag_words || tag == k_tag_array) {
        const uint32_t alen = rd32(data + at) & 0xFFFFu;
        cmd.bitmap = data + at + 4;
        cmd.words = (alen < len - at - 4 ? alen : len - at - 4) / 4;
    }
    if (cmd.param == WLAN_LOG_CFG_PARAM_BITMAP)
        PCIE_LOG(0, 5, "dbglog_dispatch_WMI_cmd param = 0x%X, value=0x%x\n", 5u, cmd.value);
    (void)wlan_log_cfg_cmd_apply(&wlan_log_st.levels, &cmd);
    return 0;
}

void wlan_log_forget(void)
{
    cmnos_dbglog_close();
    __atomic_store_n(&cmnos_log_levels, nullptr, __ATOMIC_RELEASE);
    memset(&wlan_log_st, 0, sizeof wlan_log_st);
}

void wlan_log_init(void)
{
    if (wlan_log_st.inited) {
        if (wlan_log_st.levels.active != nullptr)
            wmi_register_dispatch_table(&g_cfg_tbl);
        return;
    }
    wlan_log_st.inited = 1;
    if (platform_get_fw_mode() == 1) {
        note("wlan_log:wlan_log_init, ftm mode, will not initialize wlan log");
        return;
    }
    note("wlan_log:wlan_log_init, mission mode");
    levels_lay();
    wmi_register_dispatch_table(&g_cfg_tbl);
    wlan_log_st.hdr_words = 5;
    for (uint32_t i = 0; i < WLAN_LOG_BUFS; i++) {
        uint8_t *b = static_cast<uint8_t *>(
            cmnos_allocram_base_with_alignment_recurse(CMNOS_ALLOCRAM_MAY_REFUSE, WLAN_LOG_BUF_BYTES, 4));
        if (b == nullptr) {
            note("wlan_log:Buffer allocation for wlan log buffer failed");
            break;
        }
        uint32_t at = 4 * WLAN_LOG_BUF_SKIP_WORDS;
        auto put = [&](uint32_t v) {
            wr32(b + at, v);
            at += 4;
        };
        put(0);
        put(4);
        put(0x140C864Bu);
        if (wlan_log_st.option_word != 0) {
            put(0);
            put(0x20004u);
            put(wlan_log_st.option_word);
        }
        const uint64_t now = kora_timer_get_ticks();
        put(0);
        put(0x10008u);
        put((uint32_t)now);
        put((uint32_t)(now >> 32));
        wlan_log_st.bufs[wlan_log_st.nbufs++] = b;
        wlan_log_st.write_pos = at;
    }
    uint32_t *words[WLAN_LOG_BUFS];
    for (uint32_t i = 0; i < wlan_log_st.nbufs; i++)
        words[i] = reinterpret_cast<uint32_t *>(wlan_log_st.bufs[i]);
    (void)cmnos_dbglog_open(words, wlan_log_st.nbufs, wlan_log_st.write_pos / 4);
    if (wlan_log_st.nbufs == WLAN_LOG_BUFS)
        note("wlan_log:wlan_log_init, wlan log initialized");
}
