// libFuzzer target: the hardware tracer's configuration parser, which reads
// the text the host downloads (any bytes, long statements, unknown names,
// hex numbers).  The parse must never stop the image or read or write
// outside the text (sized exactly: length plus its 0 byte) and its work
// area; an over-long statement must be refused with -1.  Afterwards the
// sequence list is walked and every record's links and fields checked, so
// that a record outside the work area or a broken list is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/debug/hw_tracer_cfg_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20480)
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    int r = hw_tracer_cfg_parse(text.data(), (uint32_t)size);
    if (r != 0 && r != -1)
        abort();
    hw_tracer_seq *head = hw_tracer_cfg_seq_list();
    hw_tracer_seq *s = head;
    uint32_t n = 0;
    if (s != nullptr) {
        do {
            if (s->kind >= HW_TRACER_MAX_SEQ_KINDS || s->sink >= HW_TRACER_MAX_SINKS || s->next->prev != s)
                abort();
            if (s->kind == HW_TRACER_SEQ_MAC_EVENT) {
                for (auto *m = static_cast<hw_tracer_mac_event_data *>(s->data)->subsys; m; m = m->next)
                    for (uint32_t i = 0; i < m->n_bus; i++)
                        (void)m->bus[i].w[0];
            }
            s = s->next;
            if (++n > HW_TRACER_CFG_WORK_SIZE / sizeof(hw_tracer_seq))
                abort();
        } while (s != head);
    }
    return 0;
}
