/*
 * The entry of the composite local sequences (wal_local_composite_seq_send
 * in wal_local_frames.h).  No composite sequence runs in this image: a
 * request whose parameters fit is taken and never completes, one whose
 * parameters do not fit is refused.  It sits in a file of its own so that
 * a test can link its own entry ahead of the WAL's library and play the
 * MAC's side.
 */
#include "wal/wal_local_frames.h"

uint32_t wal_local_composite_seq_send(void *lf_ctx, uint32_t kind, void *ctx, wal_local_composite_cb_t completion,
                                      const void *params, uint32_t params_len)
{
    (void)lf_ctx, (void)kind, (void)ctx, (void)completion, (void)params;
    return params_len > WAL_LOCAL_COMPOSITE_PARAM_BYTES ? 2u : 0u;
}
