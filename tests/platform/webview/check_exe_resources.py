#!/usr/bin/env python3
"""check_exe_resources.py EXE ICON: reads the resources of a built Windows program back
with icoutils (wrestool) and binutils (objdump) and checks them against what the patcher
must carry: icon group 32512 holding ICON's images byte for byte, the version strings,
the manifest, the GUI subsystem, and imports from Windows' own DLLs only."""
import re
import struct
import subprocess
import sys

SYSTEM_DLLS = re.compile(
    r"^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|shlwapi|ws2_32|crypt32|bcrypt|"
    r"secur32|normaliz|iphlpapi|comctl32|comdlg32|version|uxtheme|dwmapi|msvcrt|"
    r"api-ms-win-[a-z0-9-]+)\.dll$", re.I)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def resource(exe, kind, name):
    data = subprocess.run(["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}", exe],
                          check=True, capture_output=True).stdout
    if not data:
        sys.exit(f"{exe} has no resource of type {kind} named {name}")
    return data


def ico_images(data):
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[offset:offset + size])
    return images


def group_ids(group):
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    assert kind == 1, "not an icon group"
    # GRPICONDIRENTRY: 12 bytes as in a file entry, then a 16-bit resource id.
    return [struct.unpack_from("<H", group, 6 + 14 * i + 12)[0] for i in range(count)]


def version_strings(blob):
    text = blob.decode("utf-16-le", errors="replace")
    return {key: re.search(key + "\0+([^\0]*)", text).group(1) if key in text else None
            for key in ("CompanyName", "FileDescription", "FileVersion", "ProductName",
                        "ProductVersion")}, text


def main(exe, icon):
    with open(icon, "rb") as f:
        wanted = ico_images(f.read())
    group = resource(exe, 14, 32512)
    found = [resource(exe, 3, number) for number in group_ids(group)]
    check(found == wanted, f"icon group 32512 holds {len(found)} images that differ from {icon}")

    strings, text = version_strings(resource(exe, 16, 1))
    check(strings == {"CompanyName": "vandel", "FileDescription": "Vandel", "FileVersion": "0.1.3",
                      "ProductName": "Vandel", "ProductVersion": "0.1.3"},
          f"version strings: {strings}")
    check("000004b0" in text.lower(), "version strings are not language neutral, Unicode")

    manifest = resource(exe, 24, 1).decode("utf-8")
    check(re.search(r'level="requireAdministrator"\s+uiAccess="false"', manifest) is not None,
          "the manifest does not ask for administrator rights")
    check('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' in
          re.sub(r"\s+", " ", manifest), "the manifest lacks Common Controls 6.0.0.0")
    check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in manifest,
          "the manifest does not declare Windows 10")

    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True,
                             capture_output=True, text=True).stdout
    check(re.search(r"^Subsystem\s+00000002", headers, re.M) is not None,
          "not a windowed (GUI subsystem) program")
    dlls = re.findall(r"^\s*DLL Name: (\S+)", headers, re.M)
    check(dlls and all(SYSTEM_DLLS.match(d) for d in dlls), f"imports: {dlls}")

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
