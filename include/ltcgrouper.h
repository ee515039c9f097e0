/*
 * ltcgrouper: patient grouping for long-term care hospitals.
 *
 * One call groups one assessment line (fixed-width CP949 text, one of the
 * form versions 089/010, 090/011, 091/012, 092/013 or the unversioned
 * 258-character line) into a payment group "A11" .. "A73", or rejects it
 * with one Korean message (CP949) naming the form item that is wrong.
 *
 * The library allocates nothing, does no I/O and keeps no state between
 * calls; calls from several threads at once are safe.
 */
#ifndef LTCGROUPER_H
#define LTCGROUPER_H

#include <stdint.h>

/* Calling convention and export of the library's functions.  On 32-bit
 * Windows the functions are stdcall and exported by their plain names;
 * elsewhere they use the platform's default convention. */
#if defined(_WIN32)
#  define LTC_CALL __stdcall
#  if defined(LTCGROUPER_BUILDING_DLL)
#    define LTC_API __declspec(dllexport)
#  else
#    define LTC_API
#  endif
#else
#  define LTC_CALL
#  if defined(LTCGROUPER_BUILDING_DLL)
#    define LTC_API __attribute__((visibility("default")))
#  else
#    define LTC_API
#  endif
#endif

/* Buffer sizes the caller provides. */
#define LTC_CODE_SIZE 3          /* out_code: exactly 3 bytes are written, no NUL */
#define LTC_MESSAGE_SIZE 135     /* out_error: the longest message is 134 bytes + NUL */
#define LTC_MAX_LINE 600         /* bytes of input_line looked at, at most */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Groups one assessment.
 *
 *   input_line  NUL-terminated CP949 text; at most its first 600 bytes are
 *               read.  A trailing CR LF and trailing blanks are allowed.
 *               NULL is treated as an empty text.
 *   out_code    at least 3 bytes.  On success receives the 3 characters of
 *               the group code (three NUL bytes if no group applies); bytes
 *               after the third are never written.
 *   out_error   at least 135 bytes.  On failure receives the message and
 *               its terminating NUL.
 *
 * Returns 1 when the assessment is accepted (out_error untouched) and -1
 * when it is rejected (out_code untouched).  A NULL out_code or out_error
 * makes the call return -1 without writing anything.
 */
LTC_API int32_t LTC_CALL kx_cf_getcode12(const char *input_line, char *out_code,
                                         char *out_error);

#ifdef __cplusplus
}
#endif

#endif /* LTCGROUPER_H */
