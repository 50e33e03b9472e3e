#pragma once
// The flash batch the engine carries: it replaces the older batch of a BIOS package (known by
// its size and MD5) and runs the maker's flash tool, explaining its exit code.
#include <cstdint>

namespace tw::bios {

// The older batch that may be replaced (a copy of it is kept with the tests).
inline constexpr uint64_t kOldBatchSize = 126;
inline constexpr const char* kOldBatchMd5 = "d95688c78108742b1ba1c5c937884506";

inline constexpr const char* kRomtideBatch = R"BATCH(#!/bin/sh
# RomTide2.bat: flashes the BIOS with the maker's flash tool and explains its exit code.
embedded=no
[ "$1" = "EMBEDDED" ] && embedded=yes
if [ $embedded = no ]; then
  echo "The BIOS update starts now. Do not interrupt it: it takes several minutes."
  echo "Do not use the keyboard or the mouse meanwhile."
fi
ROMTIDEPATH=./ROMTIDE.exe
if [ -n "$sentrel" ] && [ -f "$sentrel/romtide/ROMTIDE.exe" ]; then
  echo "Sentrel is already installed"
  ROMTIDEPATH="$sentrel/romtide/ROMTIDE.exe"
fi
# A tool unpacked without its program mark is started through the shell.
run() { if [ -x "$1" ]; then "$@"; else sh "$@"; fi; }
if [ $embedded = yes ] && [ -n "$2" ]; then
  run "$ROMTIDEPATH" /UPD /OV "$2"
else
  run "$ROMTIDEPATH" /UPD /OV /ARB
fi
code=$?
[ -n "$TARNWELL_EXIT_CODE_FILE" ] && [ -s "$TARNWELL_EXIT_CODE_FILE" ] && code=$(cat "$TARNWELL_EXIT_CODE_FILE")
echo "done with return code $code"
case $code in
  1024) echo "No update action possible with Bitlocker protected drives" ;;
  1025) echo "The remaining battery capacity is too low. Please charge the battery or"; echo "do not use /W parameter." ;;
  1035) echo "Downgrading to this BIOS version is prohibited." ;;
  1036) echo "The BIOS version in the file is not update compatible with the version installed." ;;
  0) echo "The BIOS update has finished successfully and it will take effect after reboot." ;;
  1) echo "The BIOS update has finished but reported a warning."; echo "The BIOS update has finished successfully and it will take effect after reboot." ;;
  *) echo "The flash tool ended with code $code." ;;
esac
echo "This window can be closed now."
[ -n "$TARNWELL_EXIT_CODE_FILE" ] && echo "$code" > "$TARNWELL_EXIT_CODE_FILE"
exit $((code % 256))
)BATCH";

}  // namespace tw::bios
