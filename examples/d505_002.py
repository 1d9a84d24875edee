#!/usr/bin/env python3
"""Algorithm 002: the steady temperature of a plate, by successive over-relaxation.

Solves Laplace's equation u_xx + u_yy = 0 on [0, 2] x [0, 1.5] with the edge y = 1.5 held at
sin(pi x / 2) and the other edges at 0, by the five-point difference scheme on a uniform 41 x 31
grid, iterated with successive over-relaxation (Gauss-Seidel sweeps with the optimal
relaxation factor of this grid) from a plate at 0 inside. Output set begin + m is the iterate
after 10 m sweeps, so the sets show the iteration converging to the steady state, whose exact
value sin(pi x / 2) sinh(pi y / 2) / sinh(3 pi / 4) the last line of each set's header compares
with.

Written with the standard library only, through olma_algorithm.py beside it, which it finds
because Python looks for modules in the script's own folder first.
"""

import math

import olma_algorithm as olma

WIDTH, HEIGHT = 2.0, 1.5
NX, NY = 41, 31
H = WIDTH / (NX - 1)
SWEEPS_PER_SET = 10


def exact(x, y):
    return math.sin(math.pi * x / 2) * math.sinh(math.pi * y / 2) / math.sinh(math.pi * HEIGHT / 2)


class Relaxation(olma.Solver):
    name = "Plate temperature"

    def __init__(self):
        self.u = [[0.0] * NX for _ in range(NY)]
        for j in range(NX):
            self.u[NY - 1][j] = math.sin(math.pi * j * H / 2)
        # The spectral radius of the Jacobi iteration on this grid gives the best factor.
        rho = (math.cos(math.pi / (NX - 1)) + math.cos(math.pi / (NY - 1))) / 2
        self.omega = 2 / (1 + math.sqrt(1 - rho * rho))
        self.sweeps = 0
        self.level = 0

    def sweep(self):
        u, omega = self.u, self.omega
        for i in range(1, NY - 1):
            below, row, above = u[i - 1], u[i], u[i + 1]
            for j in range(1, NX - 1):
                average = 0.25 * (row[j - 1] + row[j + 1] + below[j] + above[j])
                row[j] += omega * (average - row[j])
        self.sweeps += 1

    def advance_to(self, level):
        while self.level < level:
            for _ in range(SWEEPS_PER_SET):
                self.sweep()
            self.level += 1

    def progress(self):
        return f"after {self.sweeps} sweeps"

    def largest_error(self):
        return max(abs(self.u[i][j] - exact(j * H, i * H)) for i in range(NY) for j in range(NX))

    def output(self, number):
        header = [
            "OLMA sample algorithm 002",
            "Steady temperature of a plate by successive over-relaxation",
            "Laplace equation on [0 2] x [0 1.5]",
            "Edge y = 1.5 held at sin(pi x / 2) and the other edges at 0",
            f"Grid {NX} x {NY} uniform with h = {H:g}",
            f"Relaxation factor {self.omega:.6f}",
            f"Output number {number}",
            f"Sweeps done {self.sweeps}",
            "Rows run from y = 0 to y = 1.5 and columns from x = 0 to x = 2",
            f"Largest difference from the exact steady state {self.largest_error():.3E}",
        ]
        steps = [H] * (NX - 1) + [0.0]
        y_steps = [H] * (NY - 1) + [0.0]
        return olma.DataSet(steps, y_steps, self.u, header, columns_note="temperature u(x y)",
                            x_comment="x spacings of the plate grid (uniform)",
                            y_comment="y spacings of the plate grid (uniform)")


if __name__ == "__main__":
    raise SystemExit(olma.run(Relaxation()))
