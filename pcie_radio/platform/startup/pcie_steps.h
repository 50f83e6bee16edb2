/*
 * The start-up steps of the PCIe-radio image that its own modules own, in
 * one place so the runner's lists and the modules agree on their names.
 */
#pragma once

/* group 0 */
void pcie_osal_init(void);
void mhi_kvi_open(void);
int mhi_bringup_and_image_transfer(void);
int IE_InitMHI(void);
/* group 1 */
void tsens_loader_init(void);
void vdss_tmc_init(void);
void vdss_etm_init(void);
void vdss_stm_init(void);
/* group 2 */
void chipinfo_init(void);
void ce_drvinit(void);
/* platform step */
void platform_thread_init(void);
