# Cross-builds the Windows programs with Debian's MinGW-w64 (the POSIX-threads
# variant, which std::thread and std::jthread need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KVUPDATE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVUPDATE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVUPDATE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KVUPDATE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVUPDATE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run on a bare Windows: the C++ runtime and the threads library
# go into the executable, so that only Windows' own DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, in the prefix the build folder keeps.
find_program(KVUPDATE_WINE wine)
if(KVUPDATE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVUPDATE_WINE})
endif()
