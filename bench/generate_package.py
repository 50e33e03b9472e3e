#!/usr/bin/env python3
"""A large synthetic package archive for the extraction benchmark: a few thousand files in
nested folders, part text that compresses well, part binary that does not."""
import argparse
import os
import random
import zipfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("archive")
    parser.add_argument("--megabytes", type=int, default=200)
    parser.add_argument("--files", type=int, default=3000)
    args = parser.parse_args()
    rng = random.Random(4120)
    per_file = args.megabytes * 1024 * 1024 // args.files
    words = [b"driver", b"device", b"install", b"section", b"veyra", b"PCI\\VEN_8086", b"=", b"\r\n"]
    with zipfile.ZipFile(args.archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(args.files):
            folder = f"pkg/{i % 17:02d}/{i % 5}"
            size = max(1, int(per_file * rng.uniform(0.2, 1.8)))
            if i % 3 == 0:
                name = f"{folder}/file{i:05d}.inf"
                chunk = b" ".join(rng.choice(words) for _ in range(4096))
                data = (chunk * (size // len(chunk) + 1))[:size]
            else:
                name = f"{folder}/file{i:05d}.bin"
                data = os.urandom(size)
            z.writestr(name, data)


if __name__ == "__main__":
    main()
