#!/usr/bin/env python3
"""Writes the registry of the Windows test machine: the demo machine profile's devices, their
installed drivers and its registry, as a .reg file for `wine regedit /S`.

Wine keeps a device's instance under Enum\\<enumerator>\\<device>\\<instance> and lists it as
present when its key is there, so the demo's devices are written as keys there, with the driver
values the profile gives them. The file first deletes what an earlier run added or installed, so
every import gives the same machine.

Usage: make_registry.py <machine profile folder> <.reg file to write> [--reset KEY ...]
"""
import argparse
import json

ROOT = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet"
# Instance names of the demo's devices, and a range of driver keys Wine's own devices do not use.
INSTANCE = "TW{}"
DRIVER_KEY_BASE = 100


def multi_string(values):
    data = "".join(value + "\0" for value in values) + "\0"
    return "hex(7):" + ",".join("%02x" % byte for byte in data.encode("utf-16-le"))


def text(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def device_keys(devices):
    lines = []
    classes = {}
    for number, device in enumerate(devices):
        enumerator = device["enumerator"]
        # The device part of an instance path is the first hardware ID without its enumerator.
        first = device["hardwareIds"][0]
        name = first.split("\\", 1)[1] if "\\" in first else first
        instance = "\\".join([ROOT, "Enum", enumerator, name.replace("\\", "#"),
                              INSTANCE.format(number)])
        lines.append("[-%s]" % instance)
        lines.append("[%s]" % instance)
        lines.append('"HardwareID"=' + multi_string(device["hardwareIds"]))
        if device.get("compatibleIds"):
            lines.append('"CompatibleIDs"=' + multi_string(device["compatibleIds"]))
        if device.get("description"):
            lines.append('"DeviceDesc"=' + text(device["description"]))
        guid = device["classGuid"]
        lines.append('"ClassGUID"=' + text(guid))
        if device.get("classDescription"):
            classes[guid.lower()] = (guid, device["classDescription"])
        if device.get("driver"):
            driver = "%s\\%04d" % (guid, DRIVER_KEY_BASE + number)
            lines.append('"Driver"=' + text(driver))
            lines.append("")
            driver_key = "\\".join([ROOT, "Control", "Class", driver])
            lines.append("[-%s]" % driver_key)
            lines.append("[%s]" % driver_key)
            for value, field in (("DriverDate", "driverDate"), ("DriverVersion", "driverVersion"),
                                 ("MatchingDeviceId", "matchingDeviceId")):
                if device.get(field):
                    lines.append('"%s"=%s' % (value, text(device[field])))
        lines.append("")
    for guid, description in classes.values():
        lines.append("[%s]" % "\\".join([ROOT, "Control", "Class", guid]))
        lines.append("@=" + text(description))
        lines.append("")
    return lines


def profile_registry(path, resets):
    """The profile's own .reg file, after deleting the trees named in `resets` (what setup
    programs of an earlier run added there) and every key the file names."""
    with open(path, encoding="utf-8-sig") as file:
        body = file.read().splitlines()[1:]
    lines = []
    for tree in resets:
        lines += ["[-%s]" % tree, ""]
    for line in body:
        if line.startswith("[") and not line.startswith("[-"):
            lines += ["[-" + line[1:], ""]
    return lines + body


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("profile")
    parser.add_argument("output")
    parser.add_argument("--reset", action="append", default=[], metavar="KEY",
                        help="a registry tree deleted before the import (repeatable)")
    arguments = parser.parse_args()
    with open(arguments.profile + "/machine.json", encoding="utf-8") as file:
        machine = json.load(file)
    lines = ["Windows Registry Editor Version 5.00", ""]
    lines += device_keys(machine.get("devices", []))
    lines += profile_registry(arguments.profile + "/registry.reg", arguments.reset)
    with open(arguments.output, "w", encoding="utf-16", newline="\r\n") as file:
        file.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
