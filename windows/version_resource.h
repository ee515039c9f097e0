// The version resource of a DLL or program, read back as Windows reads it.
// Shared by dll_harness (the DLL under test) and version_resource_check (any
// file, e.g. a program).
#pragma once

// Reads FILE's version resource and requires, for the number X.Y.Z that
// reported_version ("ltcgrouper X.Y.Z ...", ltc_version()'s text) gives: the
// fixed FILEVERSION and PRODUCTVERSION X,Y,Z,0; the texts FileVersion and
// ProductVersion "X.Y.Z", ProductName "ltcgrouper", OriginalFilename FILE's
// own name, a FileDescription, and the ltcgrouper authors in LegalCopyright.
// Prints what it reads and each mismatch to stdout; returns their number.
int check_version_resource(const char *file, const char *reported_version);
