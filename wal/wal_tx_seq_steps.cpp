/*
 * Sequence step programs (see wal_tx_seq.h): the commands that tell the
 * hardware scheduler how a frame exchange runs, appended by the sequence
 * construction on "WLAN TAC0".
 *
 * tx_send_seq_build_steps appends the ordinary data end (0x4063: a data
 * PPDU with step option bit 14); it does not build the prefix, MU
 * response, trigger or acknowledgement programs of the other situations.
 * The acknowledgement, prefix, MU-response and ending builders append
 * nothing.
 */
#include "wal/wal_tx_seq.h"

#define SEQ_STEP_DATA_END 0x4063u

bool tx_send_seq_build_steps(wal_pdev *pdev, sched_user_rec *user, seq_ctrl *seq)
{
    (void)pdev, (void)user;
    return tx_seq_cmd_append(seq, SEQ_STEP_DATA_END, (uint32_t)SEQ_WALK_NEXT_FOLLOWING << 24);
}

bool tx_send_seq_ack_step(seq_ctrl *seq)
{
    (void)seq;
    return true;
}

bool tx_send_seq_ack_step_alt(seq_ctrl *seq)
{
    (void)seq;
    return true;
}

bool tx_send_seq_prefix_steps(seq_ctrl *seq)
{
    (void)seq;
    return true;
}

bool tx_send_seq_steps_mu_resp(wal_pdev *pdev, seq_ctrl *seq)
{
    (void)pdev, (void)seq;
    return true;
}

bool tx_send_seq_end_step(seq_ctrl *seq)
{
    (void)seq;
    return true;
}
