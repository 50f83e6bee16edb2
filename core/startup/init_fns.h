/*
 * The init functions that start-up calls from its groups, in one place so
 * the group table and the modules agree on their names.  Each takes no
 * arguments; start-up ignores what it does on failure (it stops the image
 * itself or carries on).
 */
#pragma once

/* group 0 */
void core_global_lock_init(void);
void smp2p_init(void);
void timer_client_user_init(void);
void DALSYS_InitMod_group(void);
void tms_utils_msg_init(void);
void dog_vir_task_init(void);
void dog_hb_init(void);
void gen_cb_init(void);
void ipc_router_client_init(void);
void zeph_csi_xport_ipc_init(void);
void smem_init(void);
void procinfo_init(void);
void gsli_init(void);
void image_version_set_own(void);
void image_build_id_copy(void);
void osal_init(void);
/* group 1 */
void wlsx_pd_user_init(void);
/* group 2 */
void chipinfo_init(void);
void eic_init(void);
void ulog_diag_init(void);
void ce_drvinit(void);
/* group 7 */
void platform_thread_start(void);
