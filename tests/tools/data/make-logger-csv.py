#!/usr/bin/env python3
"""Writes logger.csv: ten minutes of a data logger at 1 Hz, as such loggers write it (ISO times
on the recorder's clock without a zone, a text status column), the same bytes every time."""
import math

with open("logger.csv", "w", newline="") as out:
    out.write("timestamp,voltage,current,temperature,status\n")
    for second in range(600):
        start = 11 * 3600 + 58 * 60 + 30
        clock = start + second
        hours, rest = divmod(clock, 3600)
        fraction = (second * 37) % 1000
        time = f"2024-05-01 {hours:02d}:{rest // 60:02d}:{rest % 60:02d}.{fraction:03d}"
        voltage = 230 + 3 * math.sin(second / 40)
        current = 1.5 + ((second * 7919) % 101) / 500
        dropped = 300 <= second < 330
        temperature = "" if dropped else f"{21 + second / 200 + math.cos(second / 17) / 4:.2f}"
        status = "sensor lost" if dropped else ("HIGH" if voltage > 232.5 else "OK")
        out.write(f"{time},{voltage:.3f},{current:.3f},{temperature},{status}\n")
