#!/usr/bin/env python3
"""Rebuilds the small fuzz seed corpus (committed) from real tools.

archive/: tiny zips, one per method plus odd layouts; deflate64/: raw
Deflate64 streams taken out of 7z-made zips."""
import os, random, shutil, struct, subprocess, sys, tempfile, zipfile, zlib

here = os.path.dirname(os.path.abspath(__file__))
out_archive = os.path.join(here, 'corpus', 'archive')
out_deflate64 = os.path.join(here, 'corpus', 'deflate64')

rng = random.Random(5)
block = bytes(rng.randrange(256) for _ in range(3000))
content = block + b'\0' * 5000 + b'texto ' * 300 + block

def raw_entry_data(path):
    """Compressed bytes of the first file entry of a zip."""
    with zipfile.ZipFile(path) as z:
        info = next(i for i in z.infolist() if not i.is_dir())
    with open(path, 'rb') as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_len, extra_len = struct.unpack('<HH', header[26:30])
        f.seek(info.header_offset + 30 + name_len + extra_len)
        return f.read(info.compress_size)

with tempfile.TemporaryDirectory() as tmp:
    os.makedirs(os.path.join(tmp, 'top', 'd'))
    with open(os.path.join(tmp, 'top', 'd', 'f.bin'), 'wb') as f:
        f.write(content)
    for method in ['Copy', 'Deflate', 'Deflate64', 'BZip2', 'LZMA']:
        target = os.path.join(out_archive, '7z-%s.zip' % method.lower())
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(['7z', 'a', '-bd', '-tzip', '-mm=' + method, target, 'top'],
                       cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        if method == 'Deflate64':
            with open(os.path.join(out_deflate64, 'content.d64'), 'wb') as f:
                f.write(raw_entry_data(target))
    for name, method in [('py-lzma', zipfile.ZIP_LZMA), ('py-deflate', zipfile.ZIP_DEFLATED)]:
        with zipfile.ZipFile(os.path.join(out_archive, name + '.zip'), 'w', method) as z:
            z.writestr('caf\u00e9/x.txt', content[:2000])
            z.writestr('dir/', b'')
    for tool, method, ext in [('zstd', 93, 'zst'), ('xz', 95, 'xz')]:
        src = os.path.join(tmp, 'plain')
        with open(src, 'wb') as f:
            f.write(content)
        packed = subprocess.run([tool, '-c', '-q', src], check=True, stdout=subprocess.PIPE).stdout
        # Write a stored entry, then patch in the method and real sizes.
        target = os.path.join(out_archive, tool + '.zip')
        with zipfile.ZipFile(target, 'w', zipfile.ZIP_STORED) as z:
            z.writestr('f.bin', packed)
        data = bytearray(open(target, 'rb').read())
        crc = zlib.crc32(content)
        for sig, method_at, crc_at, usize_at in [(b'PK\3\4', 8, 14, 22), (b'PK\1\2', 10, 16, 24)]:
            at = data.find(sig)
            struct.pack_into('<H', data, at + method_at, method)
            struct.pack_into('<I', data, at + crc_at, crc)
            struct.pack_into('<I', data, at + usize_at, len(content))
        open(target, 'wb').write(bytes(data))
    # Raw Deflate64 with a stored block and a fixed block, written by hand.
    with open(os.path.join(out_deflate64, 'stored.d64'), 'wb') as f:
        f.write(b'\x01\x05\x00\xfa\xffhello')
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    with open(os.path.join(out_deflate64, 'fixed.d64'), 'wb') as f:
        f.write(packer.compress(b'abcabcabc' * 50) + packer.flush())
print('corpus written')
