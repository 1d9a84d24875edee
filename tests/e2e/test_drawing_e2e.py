"""Output > Drawing lines on a real terminal, after Work > Run algoritm with the initial values:
the scan's progress box, the two questions, the key request, every set drawn (each saved as a
picture), and the menu screen back exactly with the bar active on Output."""

import tempfile
import time

import olma_e2e as e2e


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    e2e.check((folder / "d505_000.exe").exists(), None, "the sample program d505_000.exe is not built")
    pictures = e2e.pathlib.Path(tempfile.mkdtemp(prefix="olma-pictures-"))
    e2e.atexit.register(e2e.shutil.rmtree, pictures, True)
    env = {"OLMA_GRAPHICS": "symbols", "OLMA_SAVE_PICTURES": str(pictures)}
    with e2e.Session(folder / "olma", env=env) as s:
        s.close_about()

        # The algorithm with the initial values writes the sets 201 to 211.
        s.send(e2e.alt("w"))
        s.wait_for_text("Run algoritm")
        s.send("r")
        s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
                   timeout=30, what="the prompt after the run")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu screen after the run")
        for n in range(201, 212):
            e2e.check((folder / f"d505_{n}.2").exists(), s, f"field file of set {n} written")

        # The bar active on Output with its pull-down closed: the screen the drawing comes back to.
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("ESC")
        s.wait_for(lambda s: "Drawing lines" not in s.dump(), what="the pull-down to close")
        s.pump(0.3)
        before = s.screen_cells()

        s.send("ENTER")
        s.wait_for_text("Drawing lines")
        s.send("ENTER")
        s.wait_for_text("Will you set window ?", timeout=30)
        s.send("ENTER")
        s.wait_for_text("Choose type of display:")
        e2e.check("VGA [640 x 480 x 16]" in s.dump(), s, "the display list")
        s.send("ENTER")
        s.wait_for_text("Press any key to draw lines !")
        s.send("x")

        # Every set is drawn and saved once complete; the last one ends the drawing.
        last = pictures / "d505_211.png"
        deadline = time.monotonic() + 60
        while not last.exists() and time.monotonic() < deadline:
            s.pump(0.2)
        e2e.check(last.exists(), s, "the picture of set 211 saved")
        # The last pause and the final message before the key.
        s.pump(1.0)
        for n in range(201, 212):
            picture = pictures / f"d505_{n}.png"
            e2e.check(picture.exists() and picture.stat().st_size > 0, s,
                      f"the picture of set {n} saved and not empty")
            e2e.check(picture.read_bytes()[1:4] == b"PNG", s, f"the picture of set {n} is a PNG")
        e2e.check(len(set(p.read_bytes() for p in pictures.glob("d505_*.png"))) > 1, s,
                  "the sets give different pictures")

        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), timeout=10,
                   what="the menu screen after the drawing")
        s.pump(0.5)
        after = s.screen_cells()
        for r in range(25):
            e2e.check(after[r] == before[r], s, f"row {r + 1} as before the drawing")
        e2e.check(s.cursor_hidden(), s, "cursor hidden after the drawing")

        # The bar is active on Output: Enter opens its pull-down again.
        s.send("ENTER")
        s.wait_for_text("Drawing lines")
        s.send("ESC")
        s.send(e2e.alt("x"))
        status = s.wait_exit(5)
        e2e.check(status == 0, s, f"exit status {status}")


if __name__ == "__main__":
    e2e.run(main)
