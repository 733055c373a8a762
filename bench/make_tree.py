"""Benchmark content: a client-like tree of SIZE_MB under ROOT, three quarters in large
data files (32-96 MiB), the rest in many small files of 1 KiB to SMALL_MAX KiB, each a mix
of incompressible and text-like bytes. Deterministic for a given size.
    python3 bench/make_tree.py ROOT SIZE_MB [SMALL_MAX_KIB]   (default 256)"""
import os
import random
import sys


def main():
    root, size_mb = sys.argv[1], int(sys.argv[2])
    small_max = int(sys.argv[3]) if len(sys.argv) > 3 else 256
    rng = random.Random(1)
    total = size_mb << 20
    noise = rng.randbytes(8 << 20)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 9)))
             for _ in range(2000)]
    text = b" ".join(rng.choice(words) for _ in range(1 << 20))[:4 << 20]

    def piece(n):
        src = noise if rng.choice(["noise", "noise", "text"]) == "noise" else text
        start = rng.randrange(len(src) - n + 1)
        return src[start:start + n]

    written, i = 0, 0
    while written < total * 3 // 4:  # large data files
        n = min(rng.randint(32, 96) << 20, total * 3 // 4 - written)
        path = os.path.join(root, "data", "big%02d.grf" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            left = n
            while left:
                step = min(left, 4 << 20)
                f.write(piece(step))
                left -= step
        written += n
        i += 1
    while written < total:  # many small files
        n = min(rng.randint(1, small_max) << 10, total - written)
        path = os.path.join(root, "files", "%03d" % (i % 100), "f%06d.dat" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(piece(n))
        written += n
        i += 1


if __name__ == "__main__":
    main()
