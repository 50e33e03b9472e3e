#!/usr/bin/env bash
# Starts or stops the Linux twservice beside the Windows tests under Wine, which reach it on
# 127.0.0.1. "start" writes <folder>/service.txt: the HTTPS address, the HTTP address, the
# repository and the service's certificate as a Windows program names them (Wine's drive Z: is
# the Linux root).
# Usage: service.sh start <folder> <twservice> <repository> | service.sh stop <folder>
set -euo pipefail
folder=$2
case $1 in
start)
  rm -rf "$folder" && mkdir -p "$folder"
  setsid "$3" --repository "$4" --cert-out "$folder/twservice.pem" --http-port 0 --allow-faults \
    </dev/null >"$folder/urls" 2>"$folder/log" &
  echo $! >"$folder/pid"
  for _ in $(seq 300); do
    [ "$(wc -l <"$folder/urls")" -ge 2 ] && break
    sleep 0.1
  done
  [ "$(wc -l <"$folder/urls")" -ge 2 ] || { cat "$folder/log"; exit 1; }
  { cat "$folder/urls"; echo "Z:$(realpath "$4")"; echo "Z:$(realpath "$folder")/twservice.pem"; } \
    >"$folder/service.txt"
  ;;
stop)
  [ -f "$folder/pid" ] && kill "$(cat "$folder/pid")" 2>/dev/null || true
  ;;
esac
