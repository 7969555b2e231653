/*
 * The three scanner-library entry points that the capture layer binds but
 * never calls. Their argument lists are this library's choice:
 *
 *   IBSU_EnableTraceLog(BOOL on)                       1 word; always 0
 *   IBSU_AsyncOpenDevice(int index)                    1 word; the open finishes on the
 *       library's thread after OpenDelayMs (event 8 reports 0, 25, 50, 75, 100 in
 *       automatic mode); IBSU_BGetInitProgress then reports the handle
 *   IBSU_GetIBSM_ResultImageInfo(int handle, int* image_type, int* finger_count)
 *                                                      3 words; type and finger count
 *       of the last result delivered on that handle (IBSIM_ERR_CAPTURE_NOT_ACTIVE
 *       before the first one)
 */
#ifndef IBSU_EXTRA_H
#define IBSU_EXTRA_H
#include "ibsu_vendor.h"

#ifdef __cplusplus
extern "C" {
#endif
typedef int (IBSU_CALL *PFN_IBSU_EnableTraceLog)(BOOL on);                                           /* 1 */
typedef int (IBSU_CALL *PFN_IBSU_AsyncOpenDevice)(int index);                                        /* 1 */
typedef int (IBSU_CALL *PFN_IBSU_GetIBSM_ResultImageInfo)(int handle, int* image_type, int* finger_count); /* 3 */
#ifdef __cplusplus
}
#endif
#endif
