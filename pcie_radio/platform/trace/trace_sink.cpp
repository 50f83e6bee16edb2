/*
 * Trace-sink control (see trace_sink.h).  The driver lock of this image is
 * empty: the calls run on the platform thread one at a time.
 */
#include "pcie_radio/platform/trace/trace_sink.h"

#include "pcie_radio/platform/trace/vdss_trace.h"

namespace {

int32_t index_of(uint32_t kind)
{
    if (kind > 2 || vdss_tmc_attach_all(true) != VDSS_OK)
        return -1;
    return vdss_tmc_index(kind);
}

}  // namespace

int32_t trace_sink_handle(uint32_t kind) { return index_of(kind); }

int trace_sink_stop(uint32_t kind) { return vdss_tmc_flush(index_of(kind), 2); }

int trace_sink_read(uint32_t kind, uint8_t *buffer, uint32_t length, uint32_t *count)
{
    return vdss_tmc_read(index_of(kind), buffer, length, count);
}

int trace_sink_arm(uint32_t kind)
{
    int32_t i = index_of(kind);
    int rc = vdss_tmc_disable(i);
    return rc == 0 ? vdss_tmc_enable(i) : rc;
}

int trace_sink_reg_read(uint32_t kind, uint32_t reg, uint32_t *value)
{
    return vdss_tmc_reg_read(index_of(kind), reg, value);
}

int trace_sink2_mode(uint32_t mode)
{
    if (vdss_trace_state() == 0)
        return 2;
    int rc = vdss_tmc_attach_all(true);
    if (rc != VDSS_OK)
        return rc;
    int32_t i = vdss_tmc_index(2);
    rc = vdss_tmc_set_mode(i, mode);
    return rc == 0 ? vdss_tmc_enable(i) : rc;
}
