#pragma once
/* Exports of the controller link library. */
#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
