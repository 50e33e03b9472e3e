/*
 * Holds, as text, the shell script that replaces a BIOS package's older flash batch, together with
 * the size and MD5 that identify that older batch. The script picks the flash tool, either the one
 * beside it or the one under $sentrel when present. It runs the tool with a given BIOS file in
 * embedded mode, or with /ARB otherwise, and then prints a message for the exit code. A number in
 * the file named by TARNWELL_EXIT_CODE_FILE takes precedence over the tool's exit status, and the
 * final code is written back there.
 */
#pragma once
// The flash batch the engine carries: it replaces the older batch of a BIOS package (known by
// its size and MD5) and runs the maker's flash tool, explaining its exit code.
#include <cstdint>

namespace tw::bios {

// The older batch that may be replaced (a copy of it is kept with the tests).
inline constexpr uint64_t kOldBatchSize = 126;
inline constexpr const char* kOldBatchMd5 = "d95688c78108742b1ba1c5c937884506";

// The BATCH raw-string delimiter keeps the script's quotes and parentheses unescaped, and a first
// argument of EMBEDDED suppresses the opening warnings. The code table tests from the highest
// threshold down, so each -ge covers a range that ends at the previous test: 309 gives "Execution
// interrupted", and 12 gives "No valid BIOS file found!". A shell exit status holds only 0 to 255,
// so the script exits with code % 256 (1036 exits as 12); this is why the full number also goes to
// the exit-code file.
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
# The flash tool's own table of exit codes.
say() { for line in "$@"; do echo "$line"; done; }
if [ "$code" -ge 1037 ]; then say "Access denied."
elif [ "$code" -eq 1036 ]; then say "The BIOS version in the file is not update compatible with the version installed."
elif [ "$code" -eq 1035 ]; then say "Downgrading to this BIOS version is prohibited."
elif [ "$code" -eq 1034 ]; then say "/IGNOREAC parameter is not supported on this system."
elif [ "$code" -eq 1033 ]; then say "The battery capacity couldn't be recognized. Please connect AC adapter " "and do not use /W parameter."
elif [ "$code" -eq 1032 ]; then say "Could not recognize AC adapter on the notebook system. Please contact " "support helpdesk."
elif [ "$code" -eq 1031 ]; then say "AC adapter is not connected on the notebook system. Please plug in AC " "adapter cable."
elif [ "$code" -eq 1030 ]; then say "The battery is not attached. Please plug in charged battery and " "try again."
elif [ "$code" -eq 1029 ]; then say "Could not recognize battery capacity on the notebook system. Please " "contact support helpdesk."
elif [ "$code" -eq 1028 ]; then say "The remaining battery capacity is too low. Please charge the battery " "and try again."
elif [ "$code" -eq 1027 ]; then say "The battery is not attached. Please plug in charged battery or do not " "use /W parameter."
elif [ "$code" -eq 1026 ]; then say "The battery capacity couldn't be recognized. Please do not " "use /W parameter."
elif [ "$code" -eq 1025 ]; then say "The remaining battery capacity is too low. Please charge the battery or" "do not use /W parameter."
elif [ "$code" -eq 1024 ]; then say "No update action possible with Bitlocker protected drives"
elif [ "$code" -ge 310 ]; then say "Internal error."
elif [ "$code" -ge 307 ]; then say "Execution interrupted without system modifications"
elif [ "$code" -eq 306 ]; then say "Insufficient privileges"
elif [ "$code" -eq 305 ]; then say "Unsupported operating system."
elif [ "$code" -eq 304 ]; then say "Romtide cannot run on a computer with Sentrel 5 installed."
elif [ "$code" -eq 303 ]; then say "An incompatible application is currently running. Try again later."
elif [ "$code" -eq 302 ]; then say "An instance of 'Sentrel Instant' is already running. Try again later."
elif [ "$code" -eq 301 ]; then say "Computer needs to be restarted before Romtide can run."
elif [ "$code" -eq 300 ]; then say "The Romtide installation on this system seems to be damaged!" "Please uninstall or reinstall Romtide."
elif [ "$code" -ge 64 ]; then say "Insufficient privileges"
elif [ "$code" -ge 32 ]; then say "Missing confirmations for action"
elif [ "$code" -ge 22 ]; then say "The requested operation requires elevation."
elif [ "$code" -ge 16 ]; then say "Insufficient disk space"
elif [ "$code" -ge 8 ]; then say "No valid BIOS file found!"
elif [ "$code" -ge 4 ]; then say "Syntax error in command line"
elif [ "$code" -ge 2 ]; then say "General error" "The BIOS file may not fit this hardware. The maker's service pages or the Tarnwell tool offer a suitable update."
elif [ "$code" -eq 1 ]; then say "The BIOS update has finished but reported a warning." "The BIOS update has finished successfully and it will take effect after reboot."
else say "The BIOS update has finished successfully and it will take effect after reboot."
fi
echo "This window can be closed now."
[ -n "$TARNWELL_EXIT_CODE_FILE" ] && echo "$code" > "$TARNWELL_EXIT_CODE_FILE"
exit $((code % 256))
)BATCH";

}  // namespace tw::bios
