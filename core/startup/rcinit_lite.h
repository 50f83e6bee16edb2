#pragma once

#include <cstdint>

/* The integrated-radio image's runner (images/wlanfw_int/rcinit_groups.cpp), for inspection
 * in a memory dump: the init function running now (0 after the last group)
 * and how far start-up came (1, 2, 3 after groups 0 to 2, 8 after group 7,
 * 9 when the runner has finished). */
extern volatile uint32_t rcinit_current_init;
extern volatile uint8_t rcinit_state;

namespace fw {
/* The image's main, called once by the runtime on the initial thread. */
int main(void);
}

typedef void (*rcinit_fn)(void);
#define RCINIT_GROUP0_COUNT 16
#define RCINIT_GROUP1_COUNT 1
#define RCINIT_GROUP2_COUNT 4
#define RCINIT_GROUP7_COUNT 1
extern const rcinit_fn rcinit_group0[RCINIT_GROUP0_COUNT];
extern const rcinit_fn rcinit_group1[RCINIT_GROUP1_COUNT];
extern const rcinit_fn rcinit_group2[RCINIT_GROUP2_COUNT];
extern const rcinit_fn rcinit_group7[RCINIT_GROUP7_COUNT];

void rcinit_lite_init(void);
/* Each image's runner of its init groups, called once by main. */
uint32_t initGroupsRun(void);
void initGroup0(void);
void initGroup1(void);
void initGroup2(void);
void initGroup3(void);
void initGroup4(void);
void initGroup5(void);
void initGroup6(void);
void initGroup7(void);

/* The "initgroups" event as each init-event family holds it. */
struct rcevt_handle;
extern rcevt_handle *rcinit_rcecb_initgroups;
extern rcevt_handle *rcinit_rcesn_initgroups;
extern rcevt_handle *rcinit_rcevt_initgroups;
