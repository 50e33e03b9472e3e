#!/usr/bin/env python3
"""Writes a synthetic product folder, repository and machine profile for scan benchmarks.

generate_catalog.py OUT --descriptions P --devices D [--models N] [--seed S]

The machine's board is the first model; it lists every description, so a scan reads them all.
Descriptions carry 1-4 INFDATA with 5-50 devices and several OS entries; the machine has D
devices with 2-6 hardware and 2-6 compatible IDs, a share of them known to the catalog.
"""
import argparse
import json
import os
import random

OSES = ["Win7x64", "Win81x64", "Win10x64", "Win10", "Win8x64"]


def device_id(rng, bus):
    if bus == "PCI":
        return "PCI\\VEN_%04X&DEV_%04X" % (rng.randrange(0x8000, 0x8100), rng.randrange(0, 0x400))
    if bus == "USB":
        return "USB\\VID_%04X&PID_%04X" % (rng.randrange(0x0400, 0x0480), rng.randrange(0, 0x400))
    return "HDAUDIO\\FUNC_01&VEN_%04X&DEV_%04X" % (rng.randrange(0x1000, 0x1040), rng.randrange(0, 0x400))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--descriptions", type=int, default=1000)
    parser.add_argument("--devices", type=int, default=400)
    parser.add_argument("--models", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    xml = os.path.join(args.out, "repository", "html", "xml")
    drivers = os.path.join(args.out, "repository", "driver")
    os.makedirs(xml, exist_ok=True)
    os.makedirs(drivers, exist_ok=True)

    # The machine: devices with specific and generic IDs.
    devices = []
    known_ids = []
    for i in range(args.devices):
        bus = rng.choice(["PCI", "USB", "HDAUDIO"])
        base = device_id(rng, bus)
        hardware = [base + "&SUBSYS_%08X&REV_%02X" % (rng.randrange(1 << 32), i % 256), base + "&SUBSYS_%08X" % i, base]
        hardware += [base + "&X%d" % k for k in range(rng.randrange(0, 4))]
        compatible = ["%s\\CC_%04X" % (bus, rng.randrange(0, 0x40)) for _ in range(rng.randrange(2, 7))]
        hardware = hardware[: rng.randrange(2, 7)]
        known_ids += hardware[-2:]
        matching = rng.choice(hardware + compatible)
        devices.append({"enumerator": bus, "hardwareIds": hardware, "compatibleIds": compatible,
                        "driver": "{bench}\\%04d" % i, "driverDate": "%d-%d-%d" % (rng.randrange(1, 13), rng.randrange(1, 28), rng.randrange(2010, 2016)),
                        "driverVersion": "1.0.%d" % i, "matchingDeviceId": matching.lower(),
                        "classGuid": "{bench}", "classDescription": "Bench devices"})

    packages = []
    for p in range(args.descriptions):
        pid = "%07d" % (3000000 + p)
        name = "BENCH_%s.zip" % pid
        parts = ['<?xml version="1.0" encoding="iso-8859-1"?>\n<DRIVER>\n  <PACKAGENAME>%s</PACKAGENAME>\n  <PACKAGEID>%s</PACKAGEID>\n'
                 '  <SETUPFILE></SETUPFILE>\n  <SETUPPARAMETER></SETUPPARAMETER>\n  <REBOOT>0</REBOOT>\n  <CRC></CRC>\n' % (name, pid)]
        for i in range(rng.randrange(1, 5)):
            parts.append("  <INFDATA>\n    <DATE>%d/%d/%d</DATE>\n    <VERSION>%d.%d.%d</VERSION>\n    <INSTALLATIONFILE>inf\\drv%d.inf</INSTALLATIONFILE>\n"
                         "    <MANUFACTURER>\n      <NAME>Bench Devices</NAME>\n" % (rng.randrange(1, 13), rng.randrange(1, 28), rng.randrange(2010, 2017), i, p % 100, rng.randrange(1000), i))
            for _ in range(rng.randrange(5, 51)):
                hid = rng.choice(known_ids) if rng.random() < 0.02 else device_id(rng, rng.choice(["PCI", "USB", "HDAUDIO"]))
                parts.append("      <DEVICE>\n        <PCIID>%s</PCIID>\n        <DESCRIPTION>Bench device %s</DESCRIPTION>\n      </DEVICE>\n"
                             % (hid.replace("&", "&amp;"), hid.replace("&", "&amp;")))
            parts.append("    </MANUFACTURER>\n    <OPERATINGSYSTEMS>\n")
            for os_name in rng.sample(OSES, rng.randrange(2, 5)):
                parts.append('      <OS SEQUENCE="%d">%s</OS>\n' % (rng.randrange(1, 100), os_name))
            parts.append("    </OPERATINGSYSTEMS>\n  </INFDATA>\n")
        parts.append("</DRIVER>\n")
        with open(os.path.join(xml, pid + ".xml"), "w") as f:
            f.write("".join(parts))
        open(os.path.join(drivers, name), "w").close()
        packages.append(pid)

    catalog = ['<?xml version="1.0" encoding="iso-8859-1"?>\n<TARNWELL>\n  <SYSTEMS>\n']
    for m in range(args.models):
        board = "VB-BENCH" if m == 0 else "VB-OTHER%d" % m
        listed = packages if m == 0 else rng.sample(packages, min(len(packages), 200))
        catalog.append("    <SYSTEM>\n      <WMI1>%s</WMI1>\n      <MARKETINGNAME>Bench %d</MARKETINGNAME>\n      <UNIQUEID>U%d</UNIQUEID>\n" % (board, m, m))
        for pid in listed:
            catalog.append('      <PACKAGE>\n        <PACKAGEID TYPE="" METHOD="dynamic">%s</PACKAGEID>\n        <DEPENDENCIES />\n      </PACKAGE>\n' % pid)
        catalog.append("    </SYSTEM>\n")
    catalog.append("  </SYSTEMS>\n</TARNWELL>\n")
    with open(os.path.join(xml, "twmain.xml"), "w") as f:
        f.write("".join(catalog))

    machine = os.path.join(args.out, "machine")
    os.makedirs(machine, exist_ok=True)
    profile = {"wmi": {"root\\cimv2": {
        "Win32_BaseBoard": [{"Manufacturer": "Veyra", "Product": "VB-BENCH"}],
        "Win32_ComputerSystem": [{"Manufacturer": "Veyra", "Name": "BENCH"}],
        "Win32_SystemEnclosure": [{"SerialNumber": "VX7Q000001", "ChassisTypes": [3]}]}},
        "devices": devices}
    with open(os.path.join(machine, "machine.json"), "w") as f:
        json.dump(profile, f)

    product = os.path.join(args.out, "product")
    os.makedirs(product, exist_ok=True)
    with open(os.path.join(product, "config.ini"), "w") as f:
        f.write("[PATHS]\r\nXML_PATH=..\\repository\\html\\xml\r\nDRIVER_PATH=..\\repository\\driver\r\n"
                "[twcmd.exe]\r\nLOG_ENABLED=0\r\n")


if __name__ == "__main__":
    main()
