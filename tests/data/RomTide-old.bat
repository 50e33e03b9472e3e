#!/bin/sh
# RomTide.bat of older BIOS packages: flashes without telling what the exit code means.
./ROMTIDE.exe /UPD /OV /ARB
