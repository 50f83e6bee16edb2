# Sources that do not share a unit with the other files of their test
# executable (see fw_unity in cmake/fw.cmake), by file name wherever the file
# sits: each defines a name of file scope (a static function or variable, a
# name of an anonymous namespace, a macro) that another file of its test
# executable defines otherwise.  They compile in units of their own, each
# file in the first such unit that holds none of its names.
set(FW_UNITY_SKIP
    air_e2e_test.cpp aon_err_test.cpp aon_mhi_test.cpp ap_group_tx_e2e_test.cpp
    ap_scenario_e2e_test.cpp bcn_resync_e2e_test.cpp bcn_swba_e2e_test.cpp bcn_tmpl_e2e_test.cpp
    bcn_unit_test_e2e_test.cpp blockack_e2e_test.cpp channel_mgr_test.cpp
    chip_clock_gpio_procinfo_test.cpp cmnos_allocram_test.cpp cmnos_dbglog_buf_test.cpp
    cmnos_helpers_test.cpp cmnos_hist_test.cpp cmnos_intrinf_e2e_test.cpp cmnos_intrinf_test.cpp
    cmnos_ring_buf_test.cpp cmnos_timer_test.cpp conn_pause_e2e_test.cpp dal_interrupt_test.cpp
    dal_workloop_test.cpp dalsys_event_test.cpp dbglog_e2e_test.cpp dbglog_flush_test.cpp
    dbglog_test.cpp diag_client_test.cpp diag_msg_test.cpp diagbuf_test.cpp diagpkt_test.cpp
    dog_test.cpp eic_test.cpp err_kvi_pd_test.cpp genpipe_test.cpp he_air_e2e_test.cpp
    hif_ce_test.cpp host_access_e2e_test.cpp htc_test.cpp htc_wmi_e2e_test.cpp htt_e2e_test.cpp
    htt_stats_e2e_test.cpp htt_tgt_tx_test.cpp hw_air_test.cpp hw_ce_test.cpp hw_chip_bhi_test.cpp
    hw_chip_ie_test.cpp hw_coex_test.cpp hw_host_data_test.cpp hw_hwsch_test.cpp
    hw_mac_bcn_rssi_test.cpp hw_mac_intr_test.cpp hw_mac_recv_test.cpp hw_mac_reset_test.cpp
    hw_mac_state_test.cpp hw_mac_tim_test.cpp hw_mac_tsf_test.cpp hw_mac_xmit_test.cpp
    hw_mlo_test.cpp hw_ppdu_desc_test.cpp hw_rx_host_test.cpp hw_rx_status_test.cpp hw_tqm_test.cpp
    hw_umac_blocks_test.cpp kora_kvi_copy_test.cpp kora_kvi_test.cpp kora_process_test.cpp
    kora_signal_test.cpp kora_thread_test.cpp kora_time_test.cpp livedump_test.cpp mgmt_e2e_test.cpp
    mhi_bringup_test.cpp mhi_core.cpp mhi_kvi_client_test.cpp mhi_sm.cpp mlo_e2e_test.cpp
    mlo_ipc_e2e_test.cpp offldmgr_test.cpp pdev_cmd_e2e_test.cpp peer_cmd_e2e_test.cpp
    peer_delete_queued_e2e_test.cpp peer_reo_e2e_test.cpp phy_m3_dump_test.cpp pktlog_e2e_test.cpp
    plat_bitmap_pool_test.cpp plat_lm_enable_test.cpp plat_lm_test.cpp plat_run_pool_test.cpp
    platform_bdf_and_cal_test.cpp platform_mem_region_test.cpp platform_mlo_test.cpp
    platform_pd_exit_test.cpp platform_regulatory_auth_oracle_test.cpp
    platform_regulatory_auth_test.cpp platform_thread_test.cpp ratectrl_e2e_test.cpp rcevt_test.cpp
    resmgr_concurrency_test.cpp resmgr_mlo_mgr_test.cpp ring_if_test.cpp rssi_monitor_e2e_test.cpp
    rx_replay_e2e_test.cpp rx_run_e2e_test.cpp rx_status_e2e_test.cpp rx_unit_test_e2e_test.cpp
    sawf_e2e_test.cpp scan_e2e_test.cpp sched_algo_compl_test.cpp sched_algo_qos_pass_test.cpp
    sched_algo_round_test.cpp sched_algo_rr_qos_test.cpp sched_rotation_e2e_test.cpp
    swba_e2e_test.cpp timer_client_notify_test.cpp timer_client_test.cpp tx_key_e2e_test.cpp
    ul_resp_e2e_test.cpp ulog_fmt_test.cpp ulog_test.cpp umac_recovery_e2e_test.cpp
    umac_rings_e2e_test.cpp vdev_bw_e2e_test.cpp vdev_e2e_test.cpp vdev_misc_e2e_test.cpp
    wal_blockack_test.cpp wal_chain_test.cpp wal_dev_reset_test.cpp wal_dstall_test.cpp
    wal_hif_prio_mgr_test.cpp wal_htt_ppdu_stats_test.cpp wal_intr_e2e_test.cpp
    wal_mac_panic_e2e_test.cpp wal_ml_blockack_test.cpp wal_ml_connection_pause_test.cpp
    wal_pdev_param_test.cpp wal_peer_control_test.cpp wal_peer_create_test.cpp
    wal_peer_delete_test.cpp wal_peer_evt_test.cpp wal_peer_key_test.cpp wal_peer_migrate_test.cpp wal_peer_services_test.cpp
    wal_peer_test.cpp wal_rx_phy_decode_test.cpp wal_rx_status_test.cpp wal_soc_dev_hw_test.cpp
    wal_swba_test.cpp wal_thermal_test.cpp wal_tid_test.cpp wal_tqm_test.cpp wal_tsf_slot_test.cpp
    wal_tx_abort_test.cpp wal_tx_de_test.cpp wal_tx_enque_test.cpp wal_tx_flush_test.cpp
    wal_tx_kickout_test.cpp wal_tx_send_ppdu_test.cpp wal_tx_seq_test.cpp wal_vdev_param_test.cpp
    wal_vdev_test.cpp wal_wmm_prot_test.cpp wds_e2e_test.cpp whal_hwsch_control_test.cpp
    whal_hwsch_test.cpp whal_recv_filter_test.cpp whal_recv_recipes_test.cpp
    whal_xmit_chain_test.cpp whal_xmit_ppdu_test.cpp whal_xmit_rate_test.cpp
    wlan_beacon_air_test.cpp wlan_beacon_build_test.cpp wlan_beacon_core_test.cpp
    wlan_beacon_prb_test.cpp wlan_beacon_swba_test.cpp wlan_dev_test.cpp wlan_dev_wmi_test.cpp
    wlan_emlsr_omn_test.cpp wlan_framegen_probe_test.cpp wlan_mgmt_local_test.cpp
    wlan_mgmt_txrx_test.cpp wlan_offload_unit_test_test.cpp wlan_peer_assoc_test.cpp
    wlan_peer_rate_test.cpp wlan_peer_test.cpp wlan_peer_wmi_test.cpp wlan_pm_arbiter_test.cpp
    wlan_powersave_ap_test.cpp wlan_powersave_sta_test.cpp wlan_resource_test.cpp
    wlan_rssi_monitor_test.cpp wlan_scan_eng_test.cpp wlan_scan_sm_test.cpp wlan_scan_wmi_test.cpp
    wlan_smps_test.cpp wlan_startup_e2e_test.cpp wlan_startup_test.cpp wlan_stats_test.cpp
    wlan_swbmiss_test.cpp wlan_vdev_bw_change_test.cpp wlan_vdev_cmd_test.cpp
    wlan_vdev_keepalive_test.cpp wlan_vdev_mgr_test.cpp wlan_vdev_migrate_test.cpp
    wlan_vdev_misc_cmds_test.cpp wlan_vdev_mlo_test.cpp wlan_vdev_pause_test.cpp
    wlan_vdev_start_test.cpp wlanfw_pcie_mhi_test.cpp wlanfw_pcie_start_test.cpp
    wlanhost_beacon_e2e_test.cpp wlanhost_debug_e2e_test.cpp wlanhost_probe_e2e_test.cpp wlanhost_test.cpp
    wlanhost_two_ap_beacon_e2e_test.cpp wlfw_service_host_test.cpp wmi_cmd_table_e2e_test.cpp
    wmi_dispatch_test.cpp wmi_evt_senders_test.cpp wmi_evt_test.cpp wmi_host_beacon_test.cpp
    wmi_host_dcs_test.cpp wmi_host_mgmt_test.cpp wmi_host_pdev_test.cpp wmi_host_peer_cmds_test.cpp
    wmi_host_scan_test.cpp wmi_init_host_test.cpp wmi_stats_e2e_test.cpp wmi_svc_host_test.cpp
    wmi_svc_test.cpp wmmac_e2e_test.cpp xmit_reset_e2e_test.cpp zeph_csi_host_test.cpp
    zeph_plat_state_test.cpp zeph_platform_test.cpp)
