"""The Debian packages `make package` builds, olma and olma-window, looked at with dpkg-deb: their
files and modes, the command as a relative link, dependencies that name the package of every
library the programs in each link, as this system's dpkg knows them (and no SDL2 for olma), the
licence and changelog Debian asks for, lintian (where it is installed) with no error or warning
and no missing hardening. Then unpacked: olma alone runs, draws and says which package
`olma --window` needs; with olma-window the window opens under Xvfb; bash-completion finds the
completion and it offers the options and their values."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import gzip

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402


def run(*command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    e2e.check(result.returncode == 0, None,
              f"{' '.join(command)} failed:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def build_packages(build):
    out = pathlib.Path(tempfile.mkdtemp(prefix="olma-package-"))
    e2e.atexit.register(shutil.rmtree, out, True)
    run("cpack", "-G", "DEB", "--config", str(build / "CPackConfig.cmake"), "-B", str(out))
    found = {}
    for name in ("olma", "olma-window"):
        packages = list(out.glob(f"{name}_*.deb"))
        e2e.check(len(packages) == 1, None, f"one package {name}: {packages}")
        found[name] = packages[0]
    e2e.check(len(list(out.glob("*.deb"))) == 2, None, f"two packages: {list(out.glob('*.deb'))}")
    return found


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


def check_files(entries, window_entries):
    folder = "/usr/lib/olma/"
    for name in ("olma", "d505_000.exe", "d505_001.exe", "d505_002.exe"):
        mode = entries.get(folder + name, ("", None))[0]
        e2e.check(mode.startswith("-rwxr-xr-x"), None, f"{folder}{name} executable: {mode!r}")
    for path in (folder + "d505.hlp", folder + "olma_algorithm.py", folder + "olma.installed",
                 "/usr/share/doc/olma/copyright", "/usr/share/doc/olma/changelog.gz",
                 "/usr/share/man/man1/olma.1.gz", "/usr/share/doc/olma/algorithm-programs.md",
                 "/usr/share/doc/olma/olma_algorithm.h", "/usr/share/doc/olma/olma_algorithm.py",
                 "/usr/include/olma/olma_algorithm.h",
                 "/usr/share/bash-completion/completions/olma"):
        mode = entries.get(path, ("", None))[0]
        e2e.check(mode.startswith("-rw-r--r--"), None, f"olma: {path} a readable file: {mode!r}")
    mode, target = entries.get("/usr/bin/olma", ("", None))
    e2e.check(mode.startswith("l") and target == "../lib/olma/olma", None,
              f"/usr/bin/olma a relative link to the program: {mode!r} -> {target!r}")
    # The window display is the other package's, and only it.
    window_files = {p for p, (m, _) in window_entries.items() if not m.startswith("d")}
    e2e.check(window_files == {folder + "window/olma-window.so",
                               "/usr/share/applications/olma.desktop",
                               "/usr/share/icons/hicolor/scalable/apps/olma.svg",
                               "/usr/share/doc/olma-window/copyright",
                               "/usr/share/doc/olma-window/changelog.gz",
                               "/usr/share/lintian/overrides/olma-window"}, None,
              f"olma-window's files: {sorted(window_files)}")
    for path in window_files:
        mode = window_entries[path][0]
        e2e.check(mode.startswith("-rw-r--r--"), None, f"olma-window: {path}: {mode!r}")
        e2e.check(path not in entries, None, f"{path} in both packages")
    e2e.check(not any("olma-window.so" in p for p in entries), None, "olma has no window module")
    for listed in (entries, window_entries):
        outside = [p for p in listed if p.rstrip("/") and not p.startswith("/usr/")]
        e2e.check(outside == [], None, f"only files below /usr: {outside}")
        # What the build writes or runs beside the program does not belong in a package.
        for stray in ("d505.wrk", "olma_tests", "CMakeCache.txt"):
            e2e.check(not any(p.endswith("/" + stray) for p in listed), None, f"no {stray}")


def check_licence(package, name):
    """The copyright file in Debian's machine-readable format names the MIT (Expat) licence of
    LICENSE, and the changelog's newest entry is this version."""
    unpacked = pathlib.Path(tempfile.mkdtemp(prefix="olma-unpacked-"))
    e2e.atexit.register(shutil.rmtree, unpacked, True)
    run("dpkg-deb", "-x", str(package), str(unpacked))
    docs = unpacked / "usr/share/doc" / name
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


def check_lintian(*packages):
    if not shutil.which("lintian"):
        print("SKIP lintian: not installed (make test installs it)")
        return
    result = subprocess.run(["lintian", "--display-info", *map(str, packages)],
                            capture_output=True, text=True, timeout=300)
    tags = [line for line in result.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    bad = [t for t in tags if t.startswith(("E:", "W:")) or " hardening-" in t]
    e2e.check(bad == [], None, f"lintian found errors, warnings or missing hardening: {bad}")
    print(f"lintian {' '.join(p.name for p in packages)}: {len(tags)} informational tags, "
          "no error or warning")


def needed_packages(build, programs):
    """The Debian packages holding the shared libraries the built programs link directly."""
    names = set()
    for program in programs:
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


def depends_of(package):
    field = run("dpkg-deb", "-f", str(package), "Depends").strip()
    return {d.strip().split(" ")[0] for d in field.split(",") if d.strip()}


def check_control(packages, build):
    def field(package, name):
        return run("dpkg-deb", "-f", str(package), name).strip()

    architecture = run("dpkg", "--print-architecture").strip()
    for name, package in packages.items():
        e2e.check(field(package, "Package") == name, None, f"package name {name}")
        e2e.check(field(package, "Architecture") == architecture, None,
                  f"{name}: architecture {field(package, 'Architecture')}")
        e2e.check(field(package, "Maintainer") != "", None, f"{name}: a maintainer")
        e2e.check(package.name == f"{name}_{field(package, 'Version')}_{architecture}.deb", None,
                  package.name)
    olma, window = packages["olma"], packages["olma-window"]
    e2e.check(field(olma, "Description").startswith("menu-driven terminal front end"), None,
              f"description: {field(olma, 'Description')!r}")
    e2e.check(field(window, "Description").startswith("desktop window display"), None,
              f"olma-window's description: {field(window, 'Description')!r}")
    depends = depends_of(olma)
    needed = needed_packages(build, ("olma", "d505_000.exe", "d505_001.exe"))
    e2e.check(needed and needed <= depends, None,
              f"Depends {sorted(depends)} names every library's package {sorted(needed)}")
    # The terminal program does not depend on the window display's libraries.
    e2e.check(not any(d.startswith(("libsdl2", "libvterm")) for d in depends), None,
              f"olma depends on no window library: {sorted(depends)}")
    # libchafa is loaded at run time to tell terminals apart, so no link names it.
    e2e.check("libchafa0" in depends, None, f"Depends names libchafa0: {sorted(depends)}")
    # The Python sample needs python3; the program runs without it.
    e2e.check("python3" in field(olma, "Recommends") + field(olma, "Depends"), None,
              "python3 recommended for the Python sample")
    e2e.check("olma-window" in field(olma, "Suggests"), None, "olma suggests olma-window")
    window_depends = depends_of(window)
    window_needed = needed_packages(build, ("olma-window.so",))
    e2e.check(window_needed <= window_depends and
              any(d.startswith("libsdl2") for d in window_depends), None,
              f"olma-window's Depends {sorted(window_depends)} names {sorted(window_needed)}")
    version = field(olma, "Version")
    e2e.check(f"olma (= {version})" in field(window, "Depends"), None,
              f"olma-window depends on olma {version}: {field(window, 'Depends')}")


def unpack(package, root):
    run("dpkg-deb", "-x", str(package), str(root))


def check_olma_alone(root, home):
    """The terminal program from olma alone: --version, a drawing, and --window naming the
    package it needs."""
    program = root / "usr/bin/olma"
    env = e2e.base_environment({"HOME": str(home)})
    # An installed program works in the user's own folder.
    own = home / ".local/share/olma"
    own.mkdir(parents=True)
    e2e.write_sets(own, 201, 201)
    for args, expect in ((["--version"], "olma 1.0\n"),
                         (["--render", "--begin", "201", "--end", "201", "--out", "-"],
                          "\x89PNG")):
        done = subprocess.run([str(program), *args], capture_output=True, env=env, cwd=home,
                              timeout=60, stdin=subprocess.DEVNULL)
        e2e.check(done.returncode == 0 and done.stdout.decode("latin-1").startswith(expect),
                  None, f"olma alone: {args}: {done.returncode} {done.stderr!r}")
    for display in (None, ":0"):
        done = subprocess.run([str(program), "--window"], capture_output=True, text=True,
                              env=dict(env, **({"DISPLAY": display} if display else {})),
                              cwd=home, timeout=60, stdin=subprocess.DEVNULL)
        e2e.check(done.returncode == 1 and done.stderr.splitlines() == [
            "olma: the window display is not installed: install the package olma-window "
            "(apt-get install olma-window)"], None,
            f"olma --window without olma-window: {done.returncode} {done.stderr!r}")


def check_window_opens(root, home):
    import real_terminals as rt
    import window_e2e as we
    try:
        rt.require_tools("Xvfb", "xdotool", "xwininfo")
    except rt.SkipCase as why:
        print(f"SKIP the window from the package: {why}")
        return
    with we.Window(root / "usr/lib/olma", env={"HOME": str(home)}, name="package-window") as w:
        shot = w.wait_still()
        w.keep(shot, "opened")
        e2e.check((shot.width, shot.height) == (720, 400), None,
                  f"the packaged window display opens at 720 x 400: {shot.width} x {shot.height}")
        w.close()
        e2e.check(w.wait_exit() == 0, None, "closing the window ends the program")


def check_completion(root):
    """bash-completion, looking where XDG_DATA_DIRS says, finds the completion, which offers
    the options and the values of --format and --mode."""
    loader = pathlib.Path("/usr/share/bash-completion/bash_completion")
    if not loader.exists():
        print("SKIP the completion: no bash-completion (make test installs it)")
        return
    script = f"""
source {loader}
__load_completion olma || echo not-found
complete -p olma
words() {{ COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=(); _olma; echo "${{COMPREPLY[*]}}"; }}
words olma --re
words olma --render --format ''
words olma --render --mode 1
words olma --render -- ''
"""
    env = e2e.base_environment({"XDG_DATA_DIRS": str(root / "usr/share"),
                                "HOME": tempfile.mkdtemp(prefix="olma-home-")})
    e2e.atexit.register(shutil.rmtree, env["HOME"], True)
    done = subprocess.run(["bash", "--norc", "-i"], input=script, capture_output=True,
                          text=True, env=env, timeout=60)
    lines = done.stdout.splitlines()
    e2e.check(lines == ["complete -F _olma olma", "--render", "png svg sixel gif", "11 12", ""],
              None, f"the completion: {lines} {done.stderr[-300:]!r}")


def main():
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
        if not shutil.which(tool):
            print(f"SKIP the Debian package: no {tool}")
            return
    build = e2e.build_dir_from_argv()
    packages = build_packages(build)
    check_files(listing(packages["olma"]), listing(packages["olma-window"]))
    check_control(packages, build)
    for name, package in packages.items():
        check_licence(package, name)
    check_lintian(*packages.values())
    root = pathlib.Path(tempfile.mkdtemp(prefix="olma-root-"))
    home = pathlib.Path(tempfile.mkdtemp(prefix="olma-home-"))
    for folder in (root, home):
        e2e.atexit.register(shutil.rmtree, folder, True)
        folder.chmod(0o755)
    unpack(packages["olma"], root)
    check_olma_alone(root, home)
    check_completion(root)
    unpack(packages["olma-window"], root)
    if shutil.which("desktop-file-validate"):
        run("desktop-file-validate", str(root / "usr/share/applications/olma.desktop"))
    check_window_opens(root, home)


if __name__ == "__main__":
    e2e.run(main)
