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
#include "types/le_bytes.h"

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

}  // namespace

void wlan_log_forget(void)
{
    cmnos_dbglog_close();
    memset(&wlan_log_st, 0, sizeof wlan_log_st);
}

void wlan_log_init(void)
{
    if (wlan_log_st.inited)
        return;
    wlan_log_st.inited = 1;
    if (platform_get_fw_mode() == 1) {
        note("wlan_log:wlan_log_init, ftm mode, will not initialize wlan log");
        return;
    }
    note("wlan_log:wlan_log_init, mission mode");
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
