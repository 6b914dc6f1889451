# Cross build for 64-bit ARM on Debian: the aarch64-linux-gnu compilers, the arm64 libraries
# of Debian's multiarch packages (qt6-base-dev:arm64 and the rest), Qt's tools (moc, uic,
# rcc) from the build machine, and the built programs run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Tests, and the listing of a test binary's tests, run under the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# The host's Qt provides the code generators.
set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Qt for the build machine")
