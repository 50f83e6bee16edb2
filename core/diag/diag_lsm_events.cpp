/*
 * The diag client's event-structure set-up in the integrated-radio image:
 * the driver gets the shared buffer, the structures' size and this
 * protection domain's process id.
 */
#include "core/diag/diag_lsm.h"
#include "core/diag/diagpkt.h"
#include "kora/kora.h"

int diag_lsm_setup_events(uint32_t shared)
{
    if (diag_kvi_handle < 0)
        return -1;
    const uint32_t args[3] = {shared, DIAG_EVENT_STRUCT_SIZE, diag_process_id};
    return kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_SETUP_EVENTS, args, 3);
}
