"""The Debian package `make package` builds, looked at with dpkg-deb without installing it: its
files and their modes, the command as a relative link, dependencies that name the package of
every library the programs in it link, as this system's dpkg knows them, the licence and
changelog Debian asks for, and lintian (where it is installed) with no error or warning and no
missing hardening."""

import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import gzip

import olma_e2e as e2e


def run(*command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    e2e.check(result.returncode == 0, None,
              f"{' '.join(command)} failed:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def build_package(build):
    out = pathlib.Path(tempfile.mkdtemp(prefix="olma-package-"))
    e2e.atexit.register(shutil.rmtree, out, True)
    run("cpack", "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(out))
    packages = list(out.glob("olma_*.deb"))
    e2e.check(len(packages) == 1, None, f"one package built: {packages}")
    return packages[0]


def listing(package):
    """path -> (mode string, link target or None) from dpkg-deb -c."""
    entries = {}
    for line in run("dpkg-deb", "-c", str(package)).splitlines():
        fields = line.split(None, 5)
        mode, name = fields[0], fields[5]
        target = None
        if " -> " in name:
            name, target = name.split(" -> ", 1)
        entries[name.removeprefix(".")] = (mode, target)
    return entries


def check_files(entries):
    folder = "/usr/lib/olma/"
    for name in ("olma", "d505_000.exe", "d505_001.exe", "d505_002.exe"):
        mode = entries.get(folder + name, ("", None))[0]
        e2e.check(mode.startswith("-rwxr-xr-x"), None, f"{folder}{name} executable: {mode!r}")
    for path in (folder + "d505.hlp", folder + "olma_algorithm.py", folder + "olma.installed",
                 folder + "window/olma-window.so",
                 "/usr/share/doc/olma/copyright", "/usr/share/doc/olma/changelog.gz",
                 "/usr/share/man/man1/olma.1.gz", "/usr/share/doc/olma/algorithm-programs.md",
                 "/usr/share/doc/olma/olma_algorithm.h", "/usr/share/doc/olma/olma_algorithm.py",
                 "/usr/include/olma/olma_algorithm.h"):
        mode = entries.get(path, ("", None))[0]
        e2e.check(mode.startswith("-rw-r--r--"), None, f"{path} a readable file: {mode!r}")
    mode, target = entries.get("/usr/bin/olma", ("", None))
    e2e.check(mode.startswith("l") and target == "../lib/olma/olma", None,
              f"/usr/bin/olma a relative link to the program: {mode!r} -> {target!r}")
    outside = [p for p in entries if p.rstrip("/") and not p.startswith("/usr/")]
    e2e.check(outside == [], None, f"only files below /usr: {outside}")
    # What the build writes or runs beside the program does not belong in the package.
    for stray in ("d505.wrk", "olma_tests", "CMakeCache.txt"):
        e2e.check(not any(p.endswith("/" + stray) for p in entries), None, f"no {stray}")


def check_licence(package):
    """The copyright file in Debian's machine-readable format names the MIT (Expat) licence of
    LICENSE, and the changelog's newest entry is this version."""
    unpacked = pathlib.Path(tempfile.mkdtemp(prefix="olma-unpacked-"))
    e2e.atexit.register(shutil.rmtree, unpacked, True)
    run("dpkg-deb", "-x", str(package), str(unpacked))
    docs = unpacked / "usr/share/doc/olma"
    copyright_text = (docs / "copyright").read_text()
    e2e.check(copyright_text.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), None,
        "the copyright file's format line")
    e2e.check(re.search(r"^Files: \*\nCopyright: .*the OLMA project team\nLicense: Expat$",
                        copyright_text, re.MULTILINE), None, "every file under the Expat licence")
    licence = (pathlib.Path(__file__).resolve().parents[2] / "LICENSE").read_text()
    grant = " ".join(licence.split("Permission is hereby granted", 1)[1].split())
    e2e.check(grant in " ".join(copyright_text.replace("\n .\n", "\n").split()), None,
              "the copyright file carries LICENSE's own text")
    changelog = gzip.decompress((docs / "changelog.gz").read_bytes()).decode()
    version = run("dpkg-deb", "-f", str(package), "Version").strip()
    e2e.check(changelog.startswith(f"olma ({version}) "), None,
              f"the changelog's newest entry is {version}: {changelog[:40]!r}")
    e2e.check(run("dpkg-deb", "-f", str(package), "Maintainer").strip() in changelog, None,
              "the changelog is signed by the maintainer")


def check_lintian(package):
    if not shutil.which("lintian"):
        print("SKIP lintian: not installed (make test installs it)")
        return
    result = subprocess.run(["lintian", "--display-info", str(package)], capture_output=True,
                            text=True, timeout=300)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    bad = [t for t in tags if t.startswith(("E:", "W:")) or " hardening-" in t]
    e2e.check(bad == [], None, f"lintian found errors, warnings or missing hardening: {bad}")
    print(f"lintian {package.name}: {len(tags)} informational tags, no error or warning")


def needed_packages(build):
    """The Debian packages holding the shared libraries the built programs link directly."""
    names = set()
    for program in ("olma", "olma-window.so", "d505_000.exe", "d505_001.exe"):
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]",
                            run("readelf", "-d", str(build / program)))
        e2e.check(needed, None, f"{program} links shared libraries")
        listed = run("ldd", str(build / program))
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", listed, re.MULTILINE))
        # The dynamic loader is listed by its path alone.
        found.update((os.path.basename(path), path)
                     for path in re.findall(r"^\s*(/\S+) \(", listed, re.MULTILINE))
        for soname in needed:
            e2e.check(soname in found, None, f"{program}: {soname} not found by ldd")
            path = os.path.realpath(found[soname])
            owner = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True)
            if owner.returncode != 0:
                # Debian 12 merged /usr: dpkg may know the library under /lib.
                owner = subprocess.run(["dpkg", "-S", path.removeprefix("/usr")],
                                       capture_output=True, text=True)
            e2e.check(owner.returncode == 0, None, f"no package holds {path}")
            names.add(owner.stdout.split(":", 1)[0])
    return names


def check_control(package, build):
    def field(name):
        return run("dpkg-deb", "-f", str(package), name).strip()

    e2e.check(field("Package") == "olma", None, "package name")
    architecture = run("dpkg", "--print-architecture").strip()
    e2e.check(field("Architecture") == architecture, None, f"architecture {field('Architecture')}")
    e2e.check(field("Maintainer") != "", None, "a maintainer")
    e2e.check(field("Description").startswith("menu-driven terminal front end"), None,
              f"description: {field('Description')!r}")
    depends = {d.strip().split(" ")[0] for d in field("Depends").split(",") if d.strip()}
    needed = needed_packages(build)
    e2e.check(needed and needed <= depends, None,
              f"Depends {sorted(depends)} names every library's package {sorted(needed)}")
    # libchafa is loaded at run time to tell terminals apart, so no link names it.
    e2e.check("libchafa0" in depends, None, f"Depends names libchafa0: {sorted(depends)}")
    # The Python sample needs python3; the program runs without it.
    e2e.check("python3" in field("Recommends") + field("Depends"), None,
              "python3 recommended for the Python sample")


def main():
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            print(f"SKIP the Debian package: no {tool}")
            return
    build = e2e.build_dir_from_argv()
    package = build_package(build)
    e2e.check(package.name.startswith("olma_") and package.name.endswith(
        f"_{run('dpkg', '--print-architecture').strip()}.deb"), None, package.name)
    check_files(listing(package))
    check_control(package, build)
    check_licence(package)
    check_lintian(package)


if __name__ == "__main__":
    e2e.run(main)
