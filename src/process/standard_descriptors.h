// The standard descriptors 0, 1 and 2 of a POSIX program, made sure of at its
// start. Implemented in standard_descriptors_posix.cpp. Windows needs
// nothing: the port is a handle there, and the C runtime keeps numbers 0, 1
// and 2 for the standard streams even when they are missing.
#pragma once

namespace kv {

// Opens /dev/null as each of descriptors 0, 1 and 2 that the program was
// started without (`kvupdate-cli open >&-`). Otherwise the first file or
// port the program opens would take the lowest free number, and texts meant
// for standard output or error would go into it: onto the serial line
// between protocol frames, say. Call it first thing in main, before anything
// is opened. Ends the program when /dev/null cannot be opened.
void keepStandardDescriptorsOpen();

}  // namespace kv
