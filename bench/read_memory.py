"""Peak memory of a read against a peer's, for the shapes that cost readers
most: each read runs in a fresh interpreter, which builds its text, resets
its peak resident memory, reads, and takes the peak (VmHWM) less what it
held before the read (the text included). The peer is tomllib for TOML and
json.loads of the same data as JSON for Nix. Printed: the text's size, each
reader's peak, their ratio, and what each read gave (the value's type, or
the exception).

    .venv/bin/python bench/read_memory.py [--scale S]

--scale multiplies every size (0.1 for a quick run).
"""

import argparse
import subprocess
import sys

# Each shape: its name, the reader, and the Python expressions that build the
# text of quarn's read and of the peer's, of about `size` bytes.
SHAPES = [
    ("Nix list of empty lists", "nix", int(9.5 * 2**20),
     '"[ " + "[] " * (size // 3) + "]"',
     '"[" + ",".join(["[]"] * (size // 3)) + "]"'),
    ("Nix attribute set of flat bindings", "nix", 20_000_000,
     '"{ " + "".join(f"k{i} = {i}; " for i in range(size // 20)) + "}"',
     '"{" + ",".join(f\'"k{i}": {i}\' for i in range(size // 20)) + "}"'),
    ("strict TOML of NUL bytes", "toml-strict", 100_000_000,
     '"\\0" * size', '"\\0" * size'),
    ("Nix error at byte 0", "nix", 20_000_000,
     '"let" + " [ 1 2 3 ]" * (size // 10)', '"[" + ",[1,2,3]" * (size // 10)'),
    ("TOML a = [1,1,...]", "toml", 20_000_000,
     '"a = [" + "1," * (size // 2) + "1]\\n"', '"a = [" + "1," * (size // 2) + "1]\\n"'),
    ("TOML flat pairs", "toml", 74_000_000,
     '"".join(f"k{i} = {i}\\n" for i in range(size // 19))',
     '"".join(f"k{i} = {i}\\n" for i in range(size // 19))'),
]

CHILD = r"""
import sys

def status(field):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(field):
                return int(line.split()[1]) * 1024

reader, size, build = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if reader == "json":
    import json
    read = json.loads
elif reader == "tomllib":
    import tomllib
    read = tomllib.loads
else:
    from quarn import nixcodec, tomlcodec
    read = {
        "nix": nixcodec.loads,
        "toml": tomlcodec.loads,
        "toml-strict": lambda text: tomlcodec.loads(text, strict=True),
    }[reader]
text = eval(build)
# The peak so far is the text's making; from here on it is the read's.
with open("/proc/self/clear_refs", "w") as clear_refs:
    clear_refs.write("5")
before = status("VmRSS:")
try:
    outcome = type(read(text)).__name__
except Exception as error:
    outcome = type(error).__name__
print(len(text), status("VmHWM:") - before, outcome)
"""

PEERS = {"nix": "json", "toml": "tomllib", "toml-strict": "tomllib"}


def measure(reader, size, build):
    out = subprocess.run([sys.executable, "-c", CHILD, reader, str(size), build],
                         check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1]), out[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1.0)
    scale = parser.parse_args().scale
    mib = 2**20
    print("| shape | text, MiB | quarn, MiB | peer | peer, MiB | quarn over peer |"
          " quarn gave | peer gave |")
    print("|---|---:|---:|---|---:|---:|---|---|")
    for name, reader, size, quarn_text, peer_text in SHAPES:
        size = int(size * scale)
        length, quarn, quarn_gave = measure(reader, size, quarn_text)
        peer_name = PEERS[reader]
        _, peer, peer_gave = measure(peer_name, size, peer_text)
        ratio = f"{quarn / peer:.2f}x" if peer >= mib else "-"
        print(f"| {name} | {length / mib:.1f} | {quarn / mib:.0f} | {peer_name} |"
              f" {peer / mib:.0f} | {ratio} | {quarn_gave} | {peer_gave} |", flush=True)


if __name__ == "__main__":
    main()
