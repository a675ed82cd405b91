#!/usr/bin/env bash
# The cmake arguments of the build that the package is made from: a Release build with
# Debian's hardening flags (bind-now included). ./test.sh builds with them, and the package
# tests pack that build. Prints one argument a line.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
echo "-DCMAKE_BUILD_TYPE=Release"
# The optimisation is Debian's (-O2, in CXXFLAGS), not CMake's -O3 for Release.
echo "-DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG"
echo "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
echo "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
