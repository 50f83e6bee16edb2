/*
 * Diag F3 message sends.  The channel to the host diag tool is not opened by
 * this image, so the masks stay clear and a send costs one test.  The diag
 * client, when built, opens the channel and fills the record here.
 */
#include "core/diag/diag_msg.h"

uint32_t msg_any_enabled;

void diag_msg_send_n(const msg_const *desc, uint32_t count, ...)
{
    if (!(msg_any_enabled & 1) || !desc)
        return;
    (void)count;
}
