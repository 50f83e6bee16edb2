// libFuzzer target: the PCIe-radio image's hardware tracer configuration
// as the host downloads it: any bytes, normalised in place in a buffer of
// exactly the text's length and its terminator, then read by the section
// parsers.  The parse must never stop the image nor read or write outside
// the text and its pool, and answers 0 or -1; the section list is walked
// afterwards and every record's links, kinds and settings checked, so that
// a record outside the pool or a broken list is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "platform/debug/hw_trc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > HW_TRC_CFG_MAX)
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const uint32_t n = hw_trc_text_normalise(text.data(), static_cast<uint32_t>(size));
    if (n > size || text[n] != 0)
        abort();
    for (uint32_t i = 0; i < n; i++)
        if (text[i] == ' ' || text[i] == '\t' || (text[i] >= 'A' && text[i] <= 'Z'))
            abort();
    const int r = hw_trc_cfg_parse(text.data(), n);
    if (r != 0 && r != -1)
        abort();
    uint32_t count = 0;
    const hw_trc_section *prev = nullptr;
    for (const hw_trc_section *s = hw_trc_sections(); s != nullptr; s = s->next) {
        if (s->index >= HW_TRC_KINDS || s->prev != prev || (s->sink >= 8 && s->sink != HW_TRC_SINK_UNSET))
            abort();
        if (s->index == HW_TRC_MAC_EVENT || s->index == HW_TRC_MAC_OBO) {
            const auto *m = static_cast<const hw_trc_mac_event *>(s->settings);
            for (const hw_trc_subsys *ss = m != nullptr ? m->subsys : nullptr; ss != nullptr; ss = ss->next) {
                if (ss->index > 3)
                    abort();
                (void)static_cast<const hw_trc_block *>(ss->blocks)[0].w[0];
            }
        }
        if (s->index >= HW_TRC_UMAC_NOC && s->index <= HW_TRC_PCNOC) {
            const auto *noc = static_cast<const hw_trc_noc *>(s->settings);
            if (noc->count > (s->index == HW_TRC_SNOC ? 10u : 4u))
                abort();
        }
        prev = s;
        if (++count > HW_TRC_POOL_BYTES / sizeof(hw_trc_section))
            abort();
    }
    return 0;
}
