/*
 * The setter cases of the scheduler's unit-test command: one case per
 * setting of the scheduler's configuration blocks, numbered from
 * SCHED_UT_SETTER_FIRST in the order of the table below.  A scalar setting
 * takes {case, value} (count 2), an array setting {case, index, value}
 * (count 3); the value is stored at the setting's own width (a float
 * setting takes the integer value).  Any other count, or an index beyond
 * the array, stores nothing.
 */
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "sched/ru_alloc.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_dbg.h"
#include "sched/sched_algo_hold.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_rr.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_sawf.h"
#include "sched/sched_algo_twt.h"
#include "sched/sched_algo_txmode.h"
#include "sched/sched_algo_ul_tpc.h"
#include "sched/sched_algo_unit_test.h"
#include "sched/sched_atf.h"
#include "sched/sched_muedca.h"
#include "sched/sched_txbf.h"

namespace {

// Lets a test command overwrite live scheduler settings by number through one table of rows. Each
// row holds the address and shape of a setting, taken from its declaration by the S and A macros.
// A caller can turn a setting's name into a case number with sched_algo_ut_setter_case, then pass
// that number and the argument words to sched_algo_ut_setter_run. That function finds the row by
// subtraction, checks the argument count and any index, and leaves the write to store, which
// checks neither. Nothing is kept between calls except the changed settings, and no old value is
// saved for putting back.
struct setter_row {
    // The key for sched_algo_ut_setter_case, spelled "object.field" as in the source. The object
    // part is needed because field names repeat: dbg exists in g_sched_qos_cfg,
    // g_sched_qos_run_cfg and g_sched_muedca_cfg.
    const char *name;
    // Address of the configuration global itself, not of a copy, so a store takes effect for
    // whatever reads that global next. For an array it is the address of element 0.
    void *field;
    // Also the step between array elements. store writes integers of 1, 2 or 4 bytes only; a row
    // with another width is accepted but never changes its field.
    uint8_t width; /* bytes of one element */
    // Needed because width cannot tell a float from a 32-bit integer: both take 4 bytes, but the
    // same number has different bits in each.
    uint8_t is_float;
    // This alone picks the argument form in sched_algo_ut_setter_run, so an array declared with a
    // single element is set like a scalar, with no index.
    uint16_t elems; /* 1 for a scalar */
};

// Lets the compiler deduce the type of a setting from the field named in the macro, so a row
// follows its declaration when a field changes between integer and float. The parameter is a
// reference and is never used, so building a row does not read the setting.
template <typename T>
constexpr uint8_t is_float_of(const T &)
{
    return std::is_floating_point_v<T> ? 1 : 0;
}

// Builds the row of a scalar. Use it only for fields that are not arrays: on a uint8_t[4] it would
// give width 4 and elems 1, and one store would overwrite all four elements together. A bit-field
// cannot be listed, since it has neither an address nor a sizeof.
#define S(obj, f)                                                                                                      \
    {                                                                                                                  \
#obj "." #f, &obj.f, (uint8_t)sizeof(obj.f), is_float_of(obj.f), 1                                             \
    }
// Builds the row of an array, taking width and type from element 0 and the length from the two
// sizes: a uint16_t[4] gives 8 / 2 = 4 elements of width 2. The field must be a true array,
// because for a pointer the division would use the size of the pointer.
#define A(obj, f)                                                                                                      \
    {                                                                                                                  \
#obj "." #f,                                                                                                   \
            &obj.f[0], (uint8_t)sizeof(obj.f[0]), is_float_of(obj.f[0]), (uint16_t)(sizeof(obj.f) / sizeof(obj.f[0]))  \
    }

// A row's position is its case number: user_limit is SCHED_UT_SETTER_FIRST + 0 and reduced_batch
// is SCHED_UT_SETTER_FIRST + 2. Removing or reordering a row therefore renumbers the rows after
// it. An array uses one number whatever its length. Renaming a field keeps the number but changes
// the name that the lookup accepts.
const setter_row k_setters[] = {
    A(g_sched_attach_cfg, user_limit),
    S(g_sched_compl_cfg, compl_time_budget_ms),
    S(g_sched_compl_cfg, reduced_batch),
    S(g_sched_compl_cfg, run_to_completion),
    S(g_sched_compl_cfg, chan_acc_lat_count_all),
    S(g_sched_compl_cfg, chan_acc_lat_dlofdma_low_us),
    S(g_sched_compl_cfg, chan_acc_lat_dlofdma_floor_us),
    S(g_sched_compl_cfg, chan_acc_lat_dlofdma_rise_us),
    S(g_sched_compl_cfg, chan_acc_lat_dlofdma_hold_ms),
    S(g_sched_compl_cfg, chan_acc_lat_dbg),
    S(g_sched_compl_cfg, chan_acc_lat_min_samples),
    S(g_sched_compl_cfg, mlo_stako_thresh_ms),
    S(g_sched_compl_cfg, mlo_stako_min_count),
    S(g_sched_compl_cfg, mu_fail_streak_en),
    S(g_sched_compl_cfg, rc_short_ppdu_skip_us),
    S(g_sched_compl_cfg, dbg_force_all_failed),
    S(g_sched_compl_cfg, short_ppdu_hist_us),
    S(g_sched_compl_cfg, su_short_ppdu_us),
    S(g_sched_compl_cfg, airtime_on),
    S(g_sched_compl_cfg, pmlo_est_on),
    S(g_sched_compl_cfg, multi_ac_qos),
    S(g_sched_compl_cfg, debug),
    S(g_sched_compl_cfg, cmd_fail_latency_us),
    S(g_sched_compl_cfg, bsr_miss_limit),
    S(g_sched_compl_cfg, bsr_dbg),
    S(g_sched_compl_cfg, trig_timeout_cap_ms),
    S(g_sched_compl_cfg, pmlo_unit_cap),
    S(g_sched_compl_cfg, manual_trig_log),
    S(g_sched_compl_cfg, ru_factor_off),
    S(g_sched_compl_cfg, pmlo_dbg),
    S(g_sched_hold_cfg, enable),
    S(g_sched_hold_cfg, thresh_us),
    S(g_sched_hold_cfg, thresh_pending_us),
    S(g_sched_hold_cfg, depth_limit),
    S(g_sched_hold_cfg, hold_target),
    A(g_sched_hold_cfg, su_counts),
    A(g_sched_hold_cfg, mu_counts),
    S(g_sched_qos_cfg, sort_age_ms),
    S(g_sched_qos_cfg, sort_need_conts),
    S(g_sched_qos_cfg, sort_need_tids),
    S(g_sched_qos_cfg, timed_resort),
    S(g_sched_qos_cfg, always_incremental),
    S(g_sched_qos_cfg, skip_elig_in_sort),
    S(g_sched_qos_cfg, alt_scale),
    S(g_sched_qos_cfg, container_cap),
    S(g_sched_qos_cfg, window_ewma),
    S(g_sched_qos_cfg, window_len_ms),
    S(g_sched_qos_cfg, txop_factor_ul),
    S(g_sched_qos_cfg, txop_factor_dl),
    S(g_sched_qos_cfg, ul_removal_feature),
    S(g_sched_qos_cfg, ul_removal_en),
    S(g_sched_qos_cfg, ul_idle_ms),
    S(g_sched_qos_cfg, ul_dbg),
    S(g_sched_qos_cfg, dbg),
    S(g_sched_qos_cfg, dbg_txq_mask),
    S(g_sched_qos_cfg, share_by_users),
    S(g_sched_qos_cfg, no_ru_ratio),
    S(g_sched_qos_cfg, pending_thresh),
    S(g_sched_qos_cfg, drained_kind),
    S(g_sched_qos_cfg, atf_compl_skip),
    S(g_sched_qos_cfg, mumimo_compl),
    S(g_sched_qos_cfg, mumimo_seq0),
    S(g_sched_qos_cfg, mumimo_any),
    S(g_sched_qos_cfg, mumimo_pct),
    S(g_sched_qos_cfg, compl_pct),
    S(g_sched_qos_cfg, repeat_cnt),
    S(g_sched_qos_cfg, repeat_pct),
    S(g_sched_qos_cfg, svc_stamp),
    S(g_sched_req_cfg, az_log),
    S(g_sched_req_cfg, ranging_param),
    S(g_sched_rr_cfg, single_ppdu),
    S(g_sched_rr_cfg, max_pending),
    S(g_sched_rr_cfg, txtime_opt),
    S(g_sched_rr_cfg, txtime_rate_mbps),
    S(g_sched_rr_cfg, txtime_default_us),
    S(g_sched_rr_cfg, txtime_pending_us),
    S(g_sched_rr_cfg, txtime_idle_us),
    S(g_sched_round_cfg, start_done_log),
    S(g_sched_round_cfg, paused_log),
    S(g_sched_round_cfg, two_list_pdev_mask),
    S(g_sched_round_cfg, twt_dbg_log),
    A(g_sched_round_cfg, ac_cmd_limit),
    A(g_sched_round_cfg, dis_mode_dbg),
    S(g_sched_round_cfg, yield_enable),
    S(g_sched_round_cfg, yield_window_ms),
    A(g_sched_round_cfg, yield_period),
    S(g_sched_round_cfg, combined_total),
    S(g_sched_round_cfg, tqm_update),
    S(g_sched_round_cfg, credit_sharing),
    S(g_sched_round_cfg, shared_credit),
    S(g_sched_round_cfg, relaxed_credit),
    S(g_sched_round_cfg, txop_limit),
    S(g_sched_round_cfg, txop_cap),
    S(g_sched_round_cfg, airtime_avg),
    S(g_sched_round_cfg, multi_ppdu_opt),
    S(g_sched_round_cfg, airtime_low_us),
    S(g_sched_round_cfg, airtime_high_us),
    S(g_sched_round_cfg, kind6_keep_single),
    S(g_sched_round_cfg, alt_queue),
    S(g_sched_round_cfg, early_term),
    S(g_sched_round_cfg, delim_mult),
    S(g_sched_round_cfg, extra_symbols),
    S(g_sched_round_cfg, early_term_log),
    S(g_sched_round_cfg, delim_fixed_us),
    S(g_sched_round_cfg, ul_prot),
    S(g_sched_round_cfg, ul_prot_adaptive),
    S(g_sched_round_cfg, ul_prot_override),
    S(g_sched_round_cfg, ul_rts_log),
    S(g_sched_round_cfg, ul_rts_fixed),
    S(g_sched_round_cfg, ul_prot_value),
    S(g_sched_round_cfg, rts_dur_param),
    S(g_sched_round_cfg, probe_entry_us),
    S(g_sched_round_cfg, probe_dur_fixed),
    S(g_sched_round_cfg, probe_mpdu_info),
    S(g_sched_round_cfg, probe_log),
    S(g_sched_round_cfg, mbssid_log),
    S(g_sched_round_cfg, qnull_peer_id),
    S(g_sched_round_cfg, mode4_users),
    S(g_sched_round_cfg, mode5_users),
    A(g_sched_round_cfg, extra_cap_en),
    A(g_sched_round_cfg, extra_cap),
    S(g_sched_round_cfg, mode_8_10_11_users),
    S(g_sched_round_cfg, mode9_users),
    S(g_sched_elig_cfg, fake_sleep_chk),
    S(g_sched_elig_cfg, short_ppdu_limit),
    S(g_sched_elig_cfg, dbg_excluded_tid),
    A(g_sched_elig_cfg, fake_sleep_retry_ms),
    S(g_sched_elig_cfg, tid_pending_limit),
    S(g_sched_elig_cfg, idle_limit),
    S(g_sched_elig_cfg, ul_sched_mode),
    S(g_sched_elig_cfg, small_backlog_limit),
    S(g_sched_elig_cfg, ul_period_us),
    S(g_sched_elig_cfg, ul_pending_limit),
    S(g_sched_elig_cfg, small_backlog_opt),
    S(g_sched_elig_cfg, ul_ofdma_en),
    S(g_sched_elig_cfg, ul_disable_opt),
    S(g_sched_elig_cfg, ul_disable_log),
    S(g_sched_elig_cfg, basic_trig_floor),
    S(g_sched_elig_cfg, tx_mode_opt),
    S(g_sched_elig_cfg, lowq_opt),
    S(g_sched_elig_cfg, dl_frame_sel),
    S(g_sched_elig_cfg, dl_lowq_bytes),
    S(g_sched_elig_cfg, dl_frame_limit),
    S(g_sched_aggr_cfg, mpdu_budget),
    S(g_sched_aggr_cfg, small_budget),
    S(g_sched_aggr_cfg, small_mpdu_limit),
    S(g_sched_aggr_cfg, aggr_log),
    S(g_sched_aggr_cfg, two_msdu_kbps),
    S(g_sched_aggr_cfg, zero_targets),
    S(g_sched_sawf_txop_cfg, fixed_class),
    S(g_sched_sawf_txop_cfg, prox_off),
    S(g_sched_twt_cfg, sched_enable),
    S(g_sched_twt_cfg, dbg_log),
    S(g_sched_twt_cfg, hist_bin),
    S(g_sched_twt_cfg, hist_enable),
    S(g_sched_twt_cfg, dbg_disable_wmm_trig),
    S(g_sched_twt_cfg, ul_trig_enable),
    S(g_sched_twt_cfg, ul_nonprio_mask),
    S(g_sched_twt_cfg, alt_frame_count),
    S(g_sched_twt_cfg, eosp_min_elapsed_us),
    S(g_sched_twt_cfg, eosp_min_left_us),
    S(g_sched_twt_cfg, eosp_inactive_us),
    S(g_sched_twt_cfg, eosp_short_inact_us),
    S(g_sched_twt_cfg, eosp_peer_limit),
    S(g_sched_twt_cfg, eosp_sp_counter_max),
    S(g_sched_twt_cfg, eosp_refresh_max),
    S(g_sched_txmode_cfg, ovs_en),
    S(g_sched_txmode_cfg, ovs_log),
    S(g_sched_txmode_cfg, ovs_min_users),
    S(g_sched_txmode_cfg, ovs_max_users),
    S(g_sched_txmode_cfg, chan_lat_thresh_us),
    S(g_sched_txmode_cfg, avg_psdu_thresh_us),
    S(g_sched_txmode_cfg, ovs_rate_limit),
    A(g_sched_txmode_cfg, min_cnt),
    S(g_sched_txmode_cfg, su_ul_ofdma_keep),
    S(g_sched_txmode_cfg, bsrp_list_cap),
    S(g_sched_txmode_cfg, bsrp_min_clear),
    S(g_sched_txmode_cfg, ul_worth_en),
    S(g_sched_txmode_cfg, dl_mumimo_period),
    S(g_sched_txmode_cfg, dl_hist_min),
    S(g_sched_txmode_cfg, max_consec_ul),
    S(g_sched_txmode_cfg, ul_pref_pct),
    S(g_sched_txmode_cfg, su_burst_max),
    S(g_sched_txmode_cfg, su_burst_ac_chk),
    S(g_sched_txmode_cfg, su_burst_qv_thr),
    S(g_sched_txmode_cfg, su_burst_cnt_thr),
    S(g_sched_txmode_cfg, dur_log),
    S(g_sched_txmode_cfg, no_ul_double),
    S(g_sched_txmode_cfg, link_check),
    S(g_sched_txmode_cfg, mix_opt11),
    S(g_sched_txmode_cfg, mix_opt12),
    S(g_sched_txmode_cfg, ul_skip_log),
    S(g_sched_txmode_cfg, ul_low_bound),
    S(g_sched_txmode_cfg, ul_flag_bound),
    S(g_sched_txmode_cfg, ul_min_users),
    S(g_sched_txmode_cfg, ul_time_thr_us),
    S(g_sched_txmode_cfg, ul_depth_thr),
    S(g_sched_txmode_cfg, ul_rate_chk),
    S(g_sched_qos_run_cfg, ppdu_cap),
    S(g_sched_qos_run_cfg, ul_qos_en),
    S(g_sched_qos_run_cfg, ul_pdev_mask),
    S(g_sched_qos_run_cfg, freq_bsrp_en),
    S(g_sched_qos_run_cfg, freq_bsrp_mode),
    S(g_sched_qos_run_cfg, min_ul_tids),
    S(g_sched_qos_run_cfg, min_ul_en),
    S(g_sched_qos_run_cfg, comb_cap_ax),
    S(g_sched_qos_run_cfg, comb_cap_be),
    S(g_sched_qos_run_cfg, small_payload_cap),
    S(g_sched_qos_run_cfg, mode12_max),
    S(g_sched_qos_run_cfg, link_occ),
    S(g_sched_qos_run_cfg, dbg),
    S(g_sched_qos_run_cfg, dbg_txq_mask),
    S(g_sched_qos_run_cfg, defer_pending),
    S(g_sched_qos_run_cfg, comb_with_ul),
    S(g_sched_qos_run_cfg, hist_log),
    S(g_sched_qos_run_cfg, freq_bsrp_log),
    S(g_sched_qos_run_cfg, ul_bit2),
    S(g_sched_qos_run_cfg, ml_signed_cnt),
    A(g_sched_qos_run_cfg, phy_cap),
    S(g_sched_qos_run_cfg, ofdma_max_users),
    S(g_sched_qos_run_cfg, short_payload_cnt),
    S(g_sched_qos_run_cfg, short_payload_us),
    S(g_sched_qos_run_cfg, low_mcs_cnt),
    S(g_sched_qos_run_cfg, mu_fixed_budget),
    S(g_sched_qos_run_cfg, mlo_su_opt),
    S(g_sched_qos_run_cfg, mlo_mu_opt),
    A(g_sched_qos_run_cfg, su_ru_opt),
    S(g_sched_qos_run_cfg, he_mu_mcs_cap),
    S(g_sched_qos_run_cfg, dur_default),
    S(g_sched_atf_cfg, grp_pri_en),
    S(g_sched_atf_cfg, grp_pri_bypass),
    S(g_sched_atf_cfg, grp_log),
    S(g_sched_atf_cfg, dyn_win_en),
    S(g_sched_atf_cfg, dyn_win_growth),
    S(g_sched_atf_cfg, grp_mode_value),
    S(g_sched_atf_cfg, recent_us),
    S(g_sched_atf_cfg, min_consumed_us),
    S(g_sched_atf_cfg, pending_ceiling),
    S(g_sched_atf_cfg, small_flow),
    A(g_sched_atf_cfg, idle_pattern),
    S(g_sched_atf_cfg, coeff_improve),
    S(g_sched_atf_cfg, ac_redistrib),
    S(g_sched_atf_cfg, pri_limit),
    S(g_sched_atf_cfg, grp_pri_ac_pct),
    S(g_sched_atf_cfg, atf_cfg),
    S(g_sched_muedca_cfg, period_ms),
    S(g_sched_muedca_cfg, update_ticks),
    S(g_sched_muedca_cfg, min_passes),
    S(g_sched_muedca_cfg, default_status),
    S(g_sched_muedca_cfg, sec_enable),
    S(g_sched_muedca_cfg, heavy_table1),
    S(g_sched_muedca_cfg, obss_enable),
    S(g_sched_muedca_cfg, sec_pass_limit),
    S(g_sched_muedca_cfg, disable_thr_low),
    S(g_sched_muedca_cfg, disable_thr_high),
    S(g_sched_muedca_cfg, disable_cfg),
    S(g_sched_muedca_cfg, disable_dbg),
    S(g_sched_muedca_cfg, onset_enable),
    S(g_sched_muedca_cfg, dbg),
    S(g_sched_muedca_cfg, ul_hist_limit),
    S(g_sched_muedca_cfg, min_ulmu_ppdu),
    S(g_sched_muedca_cfg, legacy_limit),
    S(g_sched_muedca_cfg, ul_ppdu_limit),
    S(g_sched_muedca_cfg, obss_limit),
    S(g_sched_muedca_cfg, chan_lat_limit),
    S(g_sched_muedca_cfg, dl_hist_limit),
    S(g_sched_muedca_cfg, bidi_pass_limit),
    S(g_sched_muedca_cfg, load_limit),
    S(g_sched_muedca_cfg, onset_prev),
    S(g_sched_muedca_cfg, onset_cur),
    S(g_sched_txbf_cfg, su_sounding),
    S(g_sched_txbf_cfg, mu_sounding),
    S(g_sched_txbf_cfg, expiry_on),
    S(g_sched_txbf_cfg, su_lifetime_override_ms),
    S(g_sched_txbf_cfg, mu_lifetime_override_ms),
    A(g_sched_txbf_cfg, params),
    S(g_sched_txbf_cfg, sched_options),
    S(g_sched_dbg_cfg, pktlog_flags),
    S(g_sched_dbg_cfg, rec_mask),
    S(g_sched_ul_tpc_cfg, mumimo_err_hi),
    S(g_sched_ul_tpc_cfg, mumimo_err_lo),
    S(g_sched_ul_tpc_cfg, ul_tpc_log),
    S(g_sched_ul_tpc_cfg, pktlog_mask),
    S(g_sched_ul_tpc_cfg, airtime_on),
    S(g_sched_ul_tpc_cfg, manual_trig_log),
    S(g_sched_txmode_cfg, psd_boost_mcs),
    S(g_sched_txmode_cfg, ul_ofdma_age_ms),
    /* New setters go last: a case number the host uses never moves. */
    S(g_sched_qos_run_cfg, comb_bsrp_opt),
    A(g_ru_alloc_cfg, aid_target_rssi),
    S(g_ru_alloc_cfg, ul_tpc_log),
    S(g_sched_qos_cfg, elig_cache),
    S(g_sched_cfg, trigger_log),
    S(g_sched_cfg, debug_log),
    S(g_sched_cfg, sched_run_all_active_txqs),
    S(g_sched_cfg, idle_sweep_base_ms),
    S(g_sched_cfg, idle_sweep_twt_ms),
    S(g_sched_cfg, tid_idle_limit),
};
#undef S
#undef A

// Writes one element with a single atomic store, so a concurrent atomic load of the same width
// sees the old or the new value and never a mix. Two settings that belong together still change
// one after the other. The caller must already have checked index against r.elems.
void store(const setter_row &r, uint32_t index, uint32_t value)
{
    // The offset is counted in bytes, which is why the field is first cast to a byte pointer:
    // index 3 of a 2-byte array lands 6 bytes in. A scalar passes index 0 and stays at the field's
    // own address.
    uint8_t *at = static_cast<uint8_t *>(r.field) + (size_t)index * r.width;
    // Floats must be handled before the switch, where width 4 would store the plain integer bits.
    // This branch does not look at width and writes exactly four bytes, so a listed floating-point
    // setting has to be a 4-byte float, not a double.
    if (r.is_float) {
        // The conversion is by value: 5 becomes 5.0f, stored as the bits 0x40A00000. Fractions and
        // negative numbers cannot be given, and above 2^24 the value may be rounded, as 16777217
        // becomes 16777216.
        const float f = (float)value;
        uint32_t bits;
        // The bits are copied to an integer because __atomic_store_n takes integer or pointer
        // types, not float. memcpy does this without breaking the aliasing rules.
        memcpy(&bits, &f, sizeof(bits));
        __atomic_store_n(reinterpret_cast<uint32_t *>(at), bits, __ATOMIC_SEQ_CST);
        return;
    }
    switch (r.width) {
    // Narrow settings keep the low bits, without clamping or an error: 300 in a one-byte setting
    // becomes 300 - 256 = 44, and 256 becomes 0.
    case 1: __atomic_store_n(at, (uint8_t)value, __ATOMIC_SEQ_CST); return;
    // Same rule for two bytes: 65537 is stored as 1. A signed setting gets the same bit pattern,
    // so 0xFFFFFFFF reads back as -1.
    case 2: __atomic_store_n(reinterpret_cast<uint16_t *>(at), (uint16_t)value, __ATOMIC_SEQ_CST); return;
    case 4: __atomic_store_n(reinterpret_cast<uint32_t *>(at), value, __ATOMIC_SEQ_CST); return;
    // Other widths, such as an 8-byte integer, are left unchanged, and the caller is not told. A
    // new row of such a width needs its own case here.
    default: return;
    }
}

}  // namespace

// Computed from the table's size, so it follows when rows are added. Both the name search and the
// range check in sched_algo_ut_setter_run depend on it.
uint32_t sched_algo_ut_setter_count(void) { return sizeof k_setters / sizeof k_setters[0]; }

// Finds a case number by an exact, case-sensitive comparison with the full name, for example
// "g_sched_hold_cfg.enable"; the field name alone does not match. Looking numbers up this way
// spares a caller from counting rows.
uint32_t sched_algo_ut_setter_case(const char *name)
{
    // A linear scan in table order, so if a setting were listed twice the lower number would be
    // returned. The null test comes before strcmp, which must not be given a null pointer.
    for (uint32_t i = 0; i < sched_algo_ut_setter_count(); i++)
        if (name != nullptr && strcmp(k_setters[i].name, name) == 0)
            return SCHED_UT_SETTER_FIRST + i;
    // Returned for a null or unknown name. This can be told from a real case only while
    // SCHED_UT_SETTER_FIRST is greater than 0.
    return 0;
}

// The result says whether case_id belongs to this table, not whether something was stored.
// num_args counts the case word too, so args[0] is the case again and is not read here; the
// operands start at args[1].
bool sched_algo_ut_setter_run(uint32_t case_id, uint32_t num_args, const uint32_t *args)
{
    // The lower bound is tested first so that the subtraction cannot wrap below zero.
    // SCHED_UT_SETTER_FIRST plus the row count is one past the last row and is refused.
    if (case_id < SCHED_UT_SETTER_FIRST || case_id - SCHED_UT_SETTER_FIRST >= sched_algo_ut_setter_count())
        return false;
    const setter_row &r = k_setters[case_id - SCHED_UT_SETTER_FIRST];
    if (r.elems == 1) {
        // The count must match exactly and is tested before args is read, so a short argument list
        // is never read past its end. Three words sent to a scalar store nothing.
        if (num_args == 2)
            store(r, 0, args[1]);
    } else if (num_args == 3 && args[1] < r.elems) {
        // Here args[1] is the index and args[2] the value. The index check just made is the only
        // bound on the write: with 4 elements, 0 to 3 pass and 4 is dropped.
        store(r, args[1], args[2]);
    }
    // Also reached when the count or index was wrong, so a caller that must know whether the value
    // was taken has to read the setting back.
    return true;
}
