/* The C harness (examples/harness/c/ltc_harness.c) as a DLL: its main, under
 * the name ltc_harness_main, for dll_harness to call in its own process.
 * Linked like the program, against the DLL's import library, so the DLL is
 * loaded through this one's import table when dll_harness loads it.
 *
 *   int ltc_harness_main(int argc, char **argv)    argv: ltc_harness DECK RESULTS
 */
#define main ltc_harness_program_main
#include "../examples/harness/c/ltc_harness.c"
#undef main

__declspec(dllexport) int ltc_harness_main(int argc, char **argv);

int ltc_harness_main(int argc, char **argv) {
    return ltc_harness_program_main(argc, argv);
}
