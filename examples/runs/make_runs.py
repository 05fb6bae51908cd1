#!/usr/bin/env python3
"""Makes sample robot runs (.run files) on the Willow Garage map.

Each run is a tour through a few random free places: the robot follows a shortest 8-connected
path that keeps 300 mm off obstacles and unknown space, at 0.5 m/s, and its position is logged
every 100 ms of travel with Gaussian noise (20 mm), together with its heading in degrees.

Cell (x, y) of the map is image column x and row H - 1 - y (the image's bottom-left pixel is the
cell of the origin), and a run position in millimetres is the cell times 100 plus 50 for its
middle, so the runs line up with the map as Vintrel loads willow-2010-02-18-0.10.yaml.

Usage: make_runs.py [MAP.pgm] [OUT_DIR]   (defaults: the shared Willow map, this folder)
"""

import heapq
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_MAP = os.path.join(HERE, "..", "..", "..", "shared", "data", "ros", "willow-2010-02-18-0.10.pgm")

CELL_MM = 100.0
SPEED_MM_PER_S = 500.0
SAMPLE_S = 0.1
NOISE_MM = 20.0
KEEP_OFF_CELLS = 3
FREE_PIXEL = 250        # 254 is free in the ROS trinary image, 205 unknown, 0 occupied
RUNS = 5
STOPS_PER_RUN = 3


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P5" or int(fields[3]) > 255:
        raise SystemExit("only 8-bit binary PGM images are read")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height]
    return width, height, pixels


def passable_cells(width, height, pixels):
    """Free cells at least KEEP_OFF_CELLS away from anything not free, as a set of (x, y)."""
    blocked = set()
    for r in range(height):
        row = pixels[r * width:(r + 1) * width]
        for c in range(width):
            if row[c] < FREE_PIXEL:
                blocked.add((c, height - 1 - r))
    grown = set()
    k = KEEP_OFF_CELLS
    for (x, y) in blocked:
        for dx in range(-k, k + 1):
            for dy in range(-k, k + 1):
                if dx * dx + dy * dy <= k * k:
                    grown.add((x + dx, y + dy))
    return {(x, y) for x in range(width) for y in range(height) if (x, y) not in grown}


def largest_component(cells):
    best = set()
    seen = set()
    for start in cells:
        if start in seen:
            continue
        part = {start}
        stack = [start]
        seen.add(start)
        while stack:
            x, y = stack.pop()
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in cells and n not in seen:
                    seen.add(n)
                    part.add(n)
                    stack.append(n)
        if len(part) > len(best):
            best = part
    return best


def shortest_path(cells, start, goal):
    steps = [(dx, dy, math.hypot(dx, dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1) if dx or dy]
    frontier = [(0.0, start)]
    cost = {start: 0.0}
    parent = {start: None}
    while frontier:
        _, here = heapq.heappop(frontier)
        if here == goal:
            break
        for dx, dy, length in steps:
            there = (here[0] + dx, here[1] + dy)
            if there not in cells:
                continue
            new_cost = cost[here] + length
            if new_cost < cost.get(there, math.inf):
                cost[there] = new_cost
                parent[there] = here
                guess = math.hypot(goal[0] - there[0], goal[1] - there[1])
                heapq.heappush(frontier, (new_cost + guess, there))
    path = []
    node = goal
    while node is not None:
        path.append(node)
        node = parent[node]
    return path[::-1]


def sample(path, rng):
    """Positions every 100 ms of travel along the cell path, in millimetres, with noise."""
    points = [(x * CELL_MM + 50.0, y * CELL_MM + 50.0) for x, y in path]
    step = SPEED_MM_PER_S * SAMPLE_S
    records = []
    carried = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        heading = math.degrees(math.atan2(y1 - y0, x1 - x0))
        d = carried
        while d < length:
            f = d / length
            records.append((x0 + f * (x1 - x0) + rng.gauss(0, NOISE_MM),
                            y0 + f * (y1 - y0) + rng.gauss(0, NOISE_MM), heading))
            d += step
        carried = d - length
    return records


def main():
    map_path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_MAP
    out_dir = sys.argv[2] if len(sys.argv) > 2 else HERE
    width, height, pixels = read_pgm(map_path)
    cells = largest_component(passable_cells(width, height, pixels))
    places = sorted(cells)
    rng = random.Random(20100218)
    for run in range(1, RUNS + 1):
        stops = [rng.choice(places) for _ in range(STOPS_PER_RUN + 1)]
        records = []
        for start, goal in zip(stops, stops[1:]):
            records += sample(shortest_path(cells, start, goal), rng)
        name = os.path.join(out_dir, "willow-%d.run" % run)
        with open(name, "w") as out:
            for x, y, heading in records:
                out.write("%.0f %.0f %.1f\n" % (x, y, heading))
        print("%s: %d records" % (name, len(records)))


if __name__ == "__main__":
    main()
